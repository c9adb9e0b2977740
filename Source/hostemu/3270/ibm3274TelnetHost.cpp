/*
 * Fits the shared telnet host to the 3270 emulation: the constructor passes on its configuration
 * and control screens, and SetDeviceOptions adds the device names and the TN3270E choice. The
 * calls by terminal first turn the number into the engine's with ToEngine. The emulation must not
 * be null, as it is used while the base class is being constructed.
 */
#include "hostemu/3270/ibm3274TelnetHost.h"

#include <cstring>

#include "hostemu/3270/ControlScreens3274.h"
#include "hostemu/3270/Emulation3274.h"

ibm3274TelnetHost::ibm3274TelnetHost(Emulation3274* emulation, uint8_t application, uint8_t requestKey,
                                     uint8_t cycleKey, uint8_t lastKey, uint32_t negotiateFirst)
    : EmulationTelnetHost(emulation, emulation->Configuration(), application, requestKey, cycleKey, lastKey,
                          negotiateFirst, emulation->TerminalBaseNumber(), &ControlScreen3274Manual(),
                          &ControlScreen3274Automatic()),
      m_3274(emulation)
{
}

void ibm3274TelnetHost::SetDeviceOptions(telOption& t)
{
    Cfg_3274* cfg = m_3274->Configuration();
    t.deviceNames = cfg->GetDeviceNames();
    t.deviceNameCount = cfg->GetDeviceNameCount();
    // The comparison is exact, so a null or differently written terminal type gets 0.
    t.tn3270e = t.terminalType && std::strcmp(t.terminalType, "IBM-3278-2-E") == 0 ? 0x11 : 0;
}

oslStatus ibm3274TelnetHost::SendCommand(uint16_t terminal, int8_t session, uint8_t command)
{
    return SendNegotiationToHost(ToEngine(terminal), static_cast<uint8_t>(session), command);
}

bool ibm3274TelnetHost::IsTN3270E3274(uint16_t terminal, int8_t session, uint8_t* functions)
{
    return IsTN3270E(ToEngine(terminal), static_cast<uint8_t>(session), functions);
}
