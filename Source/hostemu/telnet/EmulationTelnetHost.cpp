/*
 * Joins an emulation to the telnet engine in both directions. The constructor fills the engine's
 * option template, Setup completes it from the settings and sets the engine up, and
 * StartReceivingThread starts the network thread. Calls from the emulation have their terminal
 * number converted by ToEngine, except DataFromTerminal, which hands it to TelnetHostBase
 * unchanged; events come back through OnHostEvent. Results differ by method: Setup and
 * StartReceivingThread answer 1 for success, while SendToHost and DataFromTerminal answer 0.
 */
#include "hostemu/telnet/EmulationTelnetHost.h"

#include <cstring>

#include "hostemu/EmulationCfg.h"
#include "hostemu/HostBase.h"

EmulationTelnetHost::EmulationTelnetHost(HostBase* emulation, EmulationCfgCommon* settings, uint8_t application,
                                         uint8_t requestKey, uint8_t cycleKey, uint8_t lastKey,
                                         uint32_t negotiateFirst, uint16_t terminalBase,
                                         const telControlScreenTemplate* manualTemplate,
                                         const telControlScreenTemplate* automaticTemplate)
    : TelnetHostBase(requestKey, cycleKey, lastKey, negotiateFirst, terminalBase),
      ConnectBase(emulation, application), m_emulation(emulation), m_settings(settings),
      m_manualTemplate(manualTemplate), m_automaticTemplate(automaticTemplate)
{
    telOption& t = OptionTemplate();
    std::memset(&t, 0, sizeof t);
    t.echo = TELOPT_ASK;
    t.sga = TELOPT_ASK;
    t.terminalTypeOpt = TELOPT_OFFER;
    t.naws = TELOPT_OFFER;
    t.binary = TELOPT_OFFER | TELOPT_ASK;
    t.eor = TELOPT_OFFER | TELOPT_ASK;
    // The template gets a pointer to this object's own two bytes, not a copy. They are already
    // filled here, since member initialisers run before the constructor body.
    t.windowSize = m_windowSize;
}

EmulationTelnetHost::~EmulationTelnetHost()
{
    // Once this destructor has finished, virtual calls such as OnHostEvent no longer reach the
    // overrides of this class, so the engine must be ended here and not left to a base destructor.
    Destroy();
}

int EmulationTelnetHost::StartReceivingThread()
{
    StartNetworkThread();
    return 1;
}

int EmulationTelnetHost::Setup(const char* name)
{
    telOption& t = OptionTemplate();
    // Only the pointer is kept, so the text must stay valid for as long as the template is used.
    t.terminalType = name;
    t.newEnviron = 0;
    t.virtualDevicePrefix = nullptr;
    t.virtualDeviceName = nullptr;
    t.deviceNameLetters = 0;
    t.negotiationCount = 0;
    t.deviceNames = nullptr;
    t.deviceNameCount = 0;
    t.tn3270e = 0;
    t.tn3270eFunctions = 0;
    if (!m_settings) {
        return 0;
    }
    // Called after the device fields are cleared, so a second Setup does not inherit old values,
    // and before SetupEngine, so the engine is set up with the derived class's choices.
    SetDeviceOptions(t);
    uint16_t first = 0, last = 0;
    m_emulation->GetTerminalRange(&first, &last);
    // Both ends count: terminals 5 to 8 give 4. A range whose last is below its first gives 0.
    const uint16_t count = last >= first ? static_cast<uint16_t>(last - first + 1) : 0;
    const uint8_t hostNumber = GetHostNumber() > 0 ? static_cast<uint8_t>(GetHostNumber() - 1) : 0;
    // Terminal 1 belongs to the configured listen port itself, so a range that starts at 5 with
    // port 2000 begins at 2004. The host number is passed counted from 0: host 1 becomes 0.
    return SetupEngine(count, static_cast<int8_t>(m_settings->GetSessionsPerTerminal()),
                       m_settings->GetFirstTermListenPort() + first - 1, m_settings->GetFirstLocalTermPort(),
                       m_settings->GetLocalIpAddressToBind(), m_settings->GetHostPort(), hostNumber,
                       m_settings->IsHostAddressConfigured())
               ? 1
               : 0;
}

oslStatus EmulationTelnetHost::CloseAllSessions(uint16_t terminal)
{
    return CloseAllUserSessions(ToEngine(terminal));
}

int EmulationTelnetHost::DataFromTerminal(uint16_t terminal, int8_t session, const char* data)
{
    // A negative session is taken as session 0.
    return TelnetHostBase::DataFromTerminal(terminal, static_cast<uint8_t>(session < 0 ? 0 : session), data) ==
                   OSL_OK
               ? 0
               : 1;
}

int EmulationTelnetHost::IsSessionActive(uint16_t terminal)
{
    // The qualified name matters: unqualified, the call would find this method again and recurse
    // with an engine index.
    return telnetInterface::IsSessionActive(ToEngine(terminal));
}

int EmulationTelnetHost::SendToHost(uint16_t terminal, int8_t session, const uint8_t* data, uint32_t length)
{
    return SendMasked(terminal, session, data, length, nullptr) == OSL_OK ? 0 : 1;
}

oslStatus EmulationTelnetHost::SendMasked(uint16_t terminal, int8_t session, const uint8_t* data, uint32_t length,
                                          const uint8_t* secretMask)
{
    // The session is only cast here, not raised to 0 as in DataFromTerminal: -1 reaches the engine
    // as 255.
    return telnetInterface::SendToHost(ToEngine(terminal), static_cast<uint8_t>(session), data, length, secretMask);
}

oslStatus EmulationTelnetHost::GetSessionHostName(uint16_t terminal, char* buffer, int length)
{
    return length > 0 ? telnetInterface::GetSessionHostName(ToEngine(terminal), buffer, static_cast<uint32_t>(length))
                      : OSL_BAD_PARAMETER;
}

oslStatus EmulationTelnetHost::GetSessionPort(uint16_t terminal, uint32_t* port)
{
    return telnetInterface::GetSessionPort(ToEngine(terminal), port);
}

void EmulationTelnetHost::GiveHostLock(const char* owner)
{
    m_emulation->SemaphoreGive(owner);
}

bool EmulationTelnetHost::TakeHostLock(const char* owner)
{
    return m_emulation->SemaphoreTake(owner) == OSL_OK;
}

void EmulationTelnetHost::OnHostEvent(uint16_t terminal, uint8_t session, int event, const uint8_t* data,
                                      uint32_t length, uint32_t status)
{
    if (event == EVENT_STATUS) {
        const HostStatusRecord record = {0, 0, status};
        // The record lives on this stack frame, so the pointer passed to OnHost is good only until
        // that call returns.
        m_emulation->OnHost(terminal, static_cast<int8_t>(session), HostEvent::Status,
                            reinterpret_cast<const uint8_t*>(&record), sizeof record);
        return;
    }
    // The engine numbers its events as HostEvent does.
    m_emulation->OnHost(terminal, static_cast<int8_t>(session), static_cast<HostEvent>(event), data, length);
}

void EmulationTelnetHost::WaitUntilRunning()
{
    m_emulation->WaitUntilRunning();
}

const char* EmulationTelnetHost::ConfiguredHostAddress()
{
    return m_settings ? m_settings->GetHostAddress() : "";
}

bool EmulationTelnetHost::AutoConnect()
{
    return m_settings && m_settings->AutoConnect();
}
