// Local screens: host screens that the terminal stores as local procedures, filled by the operator at any
// time and answered to the host with the input gathered meanwhile.
#include <cstring>

#include "hostemu/emvorn/Vorn.h"

bool Vorn::LocalScreen(VornTerm* term)
{
    HostScreenRecord* rec = &m_buffer->record;
    const bool candidate = m_settings.localScreenEntry && term->reported && (rec->status & HSR_LOCAL);
    rec->status &= ~HSR_LOCAL;
    if (!candidate)
        return false;
    return false;
}

void Vorn::LocalInput(VornTerm* term, const uint8_t* p, uint32_t length)
{
    Oops("Local input from %d not taken", term->number);
}

void Vorn::MoreLocalMarker(VornTerm* term, HostScreenRecord* rec) {}

void Vorn::RedefineLocals(VornTerm* term) {}

void Vorn::FreeLocals(VornTerm* term, bool screensToo)
{
    VornLocalScreen* l = term->locals;
    while (l) {
        VornLocalScreen* following = l->next;
        FreePage(l->page);
        l->page = nullptr;
        if (screensToo) {
            while (l->pending) {
                VornReplyText* r = l->pending;
                l->pending = r->next;
                delete r;
            }
            FreeAttributeList(&l->record);
            delete l;
        }
        l = following;
    }
    if (screensToo)
        term->locals = nullptr;
}
