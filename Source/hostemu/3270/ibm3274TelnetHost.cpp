#include "hostemu/3270/ibm3274TelnetHost.h"

#include <cstring>

#include "hostemu/3270/ControlScreens3274.h"
#include "hostemu/3270/Emulation3274.h"

ibm3274TelnetHost::ibm3274TelnetHost(Emulation3274* emulation, uint8_t application, uint8_t requestKey,
                                     uint8_t cycleKey, uint8_t lastKey, uint32_t negotiateFirst)
    : EmulationTelnetHost(emulation, application, requestKey, cycleKey, lastKey, negotiateFirst,
                          emulation->TerminalBaseNumber()),
      m_3274(emulation)
{
    SetScreenTerminalOptions();
}

int ibm3274TelnetHost::Setup(const char* name)
{
    Cfg_3274* cfg = m_3274->Configuration();
    telOption& t = OptionTemplate();
    t.terminalType = name;
    t.deviceNames = cfg ? cfg->GetDeviceNames() : nullptr;
    t.deviceNameCount = cfg ? cfg->GetDeviceNameCount() : 0;
    t.newEnviron = 0;
    t.virtualDevicePrefix = nullptr;
    t.virtualDeviceName = nullptr;
    t.tn3270e = name && std::strcmp(name, "IBM-3278-2-E") == 0 ? 0x11 : 0;
    t.tn3270eFunctions = 0;
    if (!cfg) {
        return 0;
    }
    return SetupFromSettings(static_cast<int8_t>(cfg->GetSessionsPerTerminal()), cfg->GetFirstTermListenPort(),
                             cfg->GetFirstLocalTermPort(), cfg->GetLocalIpAddressToBind(), cfg->GetHostPort(),
                             cfg->IsHostAddressConfigured())
               ? 1
               : 0;
}

oslStatus ibm3274TelnetHost::SendCommand(uint16_t terminal, int8_t session, uint8_t command)
{
    return SendNegotiationToHost(ToEngine(terminal), static_cast<uint8_t>(session), command);
}

bool ibm3274TelnetHost::IsTN3270E3274(uint16_t terminal, int8_t session, uint8_t* functions)
{
    return IsTN3270E(ToEngine(terminal), static_cast<uint8_t>(session), functions);
}

const char* ibm3274TelnetHost::ConfiguredHostAddress()
{
    Cfg_3274* cfg = m_3274->Configuration();
    return cfg ? cfg->GetHostAddress() : "";
}

bool ibm3274TelnetHost::AutoConnect()
{
    Cfg_3274* cfg = m_3274->Configuration();
    return cfg && cfg->AutoConnect();
}

const telControlScreenTemplate* ibm3274TelnetHost::ManualTemplate()
{
    return &ControlScreen3274Manual();
}

const telControlScreenTemplate* ibm3274TelnetHost::AutomaticTemplate()
{
    return &ControlScreen3274Automatic();
}
