#include "hostemu/2392/hp2392TelnetHost.h"

#include <cstring>

#include "hostemu/2392/ControlScreens2392.h"
#include "hostemu/2392/Emulation2392.h"

hp2392TelnetHost::hp2392TelnetHost(Emulation2392* emulation, uint8_t application, uint8_t requestKey,
                                   uint8_t cycleKey, uint8_t lastKey, uint32_t negotiateFirst)
    : EmulationTelnetHost(emulation, application, requestKey, cycleKey, lastKey, negotiateFirst,
                          emulation->TerminalBaseNumber()),
      m_hp(emulation)
{
    SetScreenTerminalOptions();
}

int hp2392TelnetHost::Setup(const char* name)
{
    telOption& t = OptionTemplate();
    t.terminalType = name;
    t.newEnviron = 0;
    t.virtualDevicePrefix = nullptr;
    t.virtualDeviceName = nullptr;
    t.deviceNames = nullptr;
    t.deviceNameCount = 0;
    t.tn3270e = 0;
    t.tn3270eFunctions = 0;
    Cfg_2392* cfg = m_hp->Configuration();
    if (!cfg) {
        return 0;
    }
    return SetupFromSettings(static_cast<int8_t>(cfg->GetSessionsPerTerminal()), cfg->GetFirstTermListenPort(),
                             cfg->GetFirstLocalTermPort(), cfg->GetLocalIpAddressToBind(), cfg->GetHostPort(),
                             cfg->IsHostAddressConfigured())
               ? 1
               : 0;
}

const char* hp2392TelnetHost::ConfiguredHostAddress()
{
    Cfg_2392* cfg = m_hp->Configuration();
    return cfg ? cfg->GetHostAddress() : "";
}

bool hp2392TelnetHost::AutoConnect()
{
    Cfg_2392* cfg = m_hp->Configuration();
    return cfg && cfg->AutoConnect();
}

const telControlScreenTemplate* hp2392TelnetHost::ManualTemplate()
{
    return &ControlScreen2392Manual();
}

const telControlScreenTemplate* hp2392TelnetHost::AutomaticTemplate()
{
    return &ControlScreen2392Automatic();
}
