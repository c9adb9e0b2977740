/*
 * Passes the 2392 control screens and the emulation's own values to the shared telnet host; the
 * emulation must already answer Configuration() and TerminalBaseNumber(), as both are called
 * before the base is constructed.
 */
#include "hostemu/2392/hp2392TelnetHost.h"

#include "hostemu/2392/ControlScreens2392.h"
#include "hostemu/2392/Emulation2392.h"

hp2392TelnetHost::hp2392TelnetHost(Emulation2392* emulation, uint8_t application, uint8_t requestKey,
                                   uint8_t cycleKey, uint8_t lastKey, uint32_t negotiateFirst)
    : EmulationTelnetHost(emulation, emulation->Configuration(), application, requestKey, cycleKey, lastKey,
                          negotiateFirst, emulation->TerminalBaseNumber(), &ControlScreen2392Manual(),
                          &ControlScreen2392Automatic())
{
}
