#include "hostemu/5250/ibm5250TelnetHost.h"

#include <cstring>

#include "hostemu/5250/ControlScreens5250.h"
#include "hostemu/5250/Emulation5250.h"

namespace {

// The most a control screen can be: sixteen pieces and the engine's lines, each up to 81 bytes.
constexpr uint32_t kControlScreenMax = 16 * 81 * 2;

}  // namespace

ibm5250TelnetHost::ibm5250TelnetHost(Emulation5250* emulation, uint8_t application, uint8_t requestKey,
                                     uint8_t cycleKey, uint8_t lastKey)
    : EmulationTelnetHost(emulation, application, requestKey, cycleKey, lastKey, 0, emulation->TerminalBaseNumber()),
      m_emulation(emulation)
{
    telOption& t = OptionTemplate();
    std::memset(&t, 0, sizeof t);
    t.echo = TELOPT_ASK;
    t.sga = TELOPT_ASK;
    t.terminalTypeOpt = TELOPT_OFFER;
    t.naws = TELOPT_OFFER;
    t.binary = TELOPT_OFFER | TELOPT_ASK;
    t.eor = TELOPT_OFFER | TELOPT_ASK;
    t.windowSize = m_windowSize;
    t.lettersForSingleSession = 1;
}

ibm5250TelnetHost::~ibm5250TelnetHost()
{
    // The engine's thread calls back into this object and the emulation: it ends first.
    Destroy();
}

int ibm5250TelnetHost::Setup(const char* name)
{
    Cfg_5250* cfg = m_emulation->Configuration();
    telOption& t = OptionTemplate();
    t.terminalType = name;
    if (!cfg) {
        return 0;
    }
    t.newEnviron = cfg->IsVirtualDeviceEnabled() ? TELOPT_OFFER : 0;
    t.virtualDevicePrefix = cfg->GetVirtualDevicePrefix();
    t.virtualDeviceName = cfg->GetVirtualDeviceName();
    t.deviceNameLetters = cfg->IsVirtualDeviceSessionLetter() ? 1 : 0;
    t.lettersForSingleSession = 1;
    t.negotiationCount = 0;
    t.deviceNames = cfg->GetVirtualDeviceNames();
    t.deviceNameCount = cfg->GetVirtualDeviceNameCount();
    // The 5250 host never sends first offers: active negotiations are not handed to the engine.
    return SetupFromSettings(static_cast<int8_t>(cfg->GetSessionsPerTerminal()), cfg->GetFirstTermListenPort(),
                          cfg->GetFirstLocalTermPort(), cfg->GetLocalIpAddress(), cfg->GetHostPort(),
                          cfg->HasHostAddress())
               ? 1
               : 0;
}

void ibm5250TelnetHost::OnHostEvent(uint16_t terminal, uint8_t session, int event, const uint8_t* data,
                                    uint32_t length, uint32_t status)
{
    if (event == EVENT_DATA && session == 0 && data && length >= 2 && length <= kControlScreenMax) {
        uint8_t screen[kControlScreenMax];
        std::memcpy(screen, data, length);
        screen[0] = static_cast<uint8_t>(length >> 8);
        screen[1] = static_cast<uint8_t>(length);
        EmulationTelnetHost::OnHostEvent(terminal, session, event, screen, length, status);
        return;
    }
    EmulationTelnetHost::OnHostEvent(terminal, session, event, data, length, status);
}

const char* ibm5250TelnetHost::ConfiguredHostAddress()
{
    Cfg_5250* cfg = m_emulation->Configuration();
    return cfg ? cfg->GetHostAddress() : "";
}

bool ibm5250TelnetHost::AutoConnect()
{
    Cfg_5250* cfg = m_emulation->Configuration();
    return cfg && cfg->IsAutoConnect();
}

const telControlScreenTemplate* ibm5250TelnetHost::ManualTemplate()
{
    return &ControlScreen5250Manual();
}

const telControlScreenTemplate* ibm5250TelnetHost::AutomaticTemplate()
{
    return &ControlScreen5250Automatic();
}
