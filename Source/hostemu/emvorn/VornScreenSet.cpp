// Screen sets: the in-memory set of local, host and terminal screens and their copy rules.
#include <cstring>

#include "hostemu/emvorn/Vorn.h"

int Vorn::StartQwdo()
{
    return 0;
}

void Vorn::NumberCopyRules(VornSetScreen* set) {}

void Vorn::FreeScreenSet(VornSetScreen** set)
{
    VornSetScreen* host = *set;
    while (host) {
        VornSetScreen* nextHost = host->next;
        VornSetScreen* t = host->terminals;
        while (t) {
            VornSetScreen* nextTerminal = t->next;
            FreeAttributeList(&t->record);
            delete t;
            t = nextTerminal;
        }
        FreeAttributeList(&host->record);
        delete host;
        host = nextHost;
    }
    *set = nullptr;
}
