// The library's debug console and the screen editor's commands.
#include <cstring>

#include "hostemu/emvorn/Vorn.h"

void Vorn::ConsoleCommand(const char* text)
{
    DebugCommand(text ? text : "");
}

void Vorn::DebugCommand(const char* text)
{
    if (text[0] == 'd') {
        if (text[1] >= '0' && text[1] <= '9')
            m_debug = text[1] - '0';
        Print("Debug level = %d\n", m_debug);
        return;
    }
    Print("EMVORN Debug commands:\n");
    Print("        d#     - set the debug level to # (0 to 9).\n");
    Print("        Pxv    - parameter update - value 'v' for parameter 'x'.\n");
}
