/*
 * Connects a host object to the telnet engine, with the engine parameters supplied by the caller
 * of SetupEngineFor instead of read from a settings object. Outgoing calls turn the host's
 * terminal number into an engine index with ToEngine, except DataFromTerminal, which passes it on
 * unchanged. Events from the engine go through OnHostEvent to the host's OnHost. SendToHost and
 * DataFromTerminal reduce the engine's status to 0 for success and 1 for failure.
 */
#include "hostemu/telnet/TelnetConnectHost.h"

#include "hostemu/HostBase.h"

TelnetConnectHost::TelnetConnectHost(HostBase* host, uint8_t application, uint8_t requestKey, uint8_t cycleKey,
                                     uint8_t lastKey, uint32_t negotiateFirst, uint16_t terminalBase)
    : TelnetHostBase(requestKey, cycleKey, lastKey, negotiateFirst, terminalBase), ConnectBase(host, application),
      m_host(host)
{
}

TelnetConnectHost::~TelnetConnectHost()
{
    // Done in this destructor because the overrides here, such as OnHostEvent, can no longer be
    // reached by virtual calls once it has finished.
    Destroy();
}

int TelnetConnectHost::StartReceivingThread()
{
    StartNetworkThread();
    return 1;
}

bool TelnetConnectHost::SetupEngineFor(int8_t sessionsPerTerminal, uint32_t firstTermListenPort,
                                       uint32_t localPortBase, uint32_t localAddress, uint32_t hostPort,
                                       bool controlSessions)
{
    uint16_t first = 0, last = 0;
    m_host->GetTerminalRange(&first, &last);
    // An inclusive range: 3 to 3 gives one terminal, and a last below first gives none.
    const uint16_t count = last >= first ? static_cast<uint16_t>(last - first + 1) : 0;
    const uint8_t hostNumber = GetHostNumber() > 0 ? static_cast<uint8_t>(GetHostNumber() - 1) : 0;
    // The switch is set before SetupEngine runs, and the same value is passed to it again as its
    // last argument, so the two agree.
    SetControlSessionsEnabled(controlSessions ? 1 : 0);
    // firstTermListenPort is the port of terminal 1. With 3000 and a range starting at 3, the
    // first port is 3002.
    return SetupEngine(count, sessionsPerTerminal, firstTermListenPort + first - 1, localPortBase, localAddress,
                       hostPort, hostNumber, controlSessions);
}

oslStatus TelnetConnectHost::CloseAllSessions(uint16_t terminal)
{
    return CloseAllUserSessions(ToEngine(terminal));
}

int TelnetConnectHost::DataFromTerminal(uint16_t terminal, int8_t session, const char* data)
{
    // Negative sessions become 0 before the cast, which would otherwise turn -1 into 255.
    return TelnetHostBase::DataFromTerminal(terminal, static_cast<uint8_t>(session < 0 ? 0 : session), data) ==
                   OSL_OK
               ? 0
               : 1;
}

int TelnetConnectHost::IsSessionActive(uint16_t terminal)
{
    return telnetInterface::IsSessionActive(ToEngine(terminal));
}

int TelnetConnectHost::SendToHost(uint16_t terminal, int8_t session, const uint8_t* data, uint32_t length)
{
    return SendMasked(terminal, session, data, length, nullptr) == OSL_OK ? 0 : 1;
}

oslStatus TelnetConnectHost::SendMasked(uint16_t terminal, int8_t session, const uint8_t* data, uint32_t length,
                                        const uint8_t* secretMask)
{
    // The base is named explicitly because this class's own SendToHost hides the engine's. A null
    // secretMask, as SendToHost passes, marks no bytes.
    return telnetInterface::SendToHost(ToEngine(terminal), static_cast<uint8_t>(session), data, length, secretMask);
}

oslStatus TelnetConnectHost::SendCommand(uint16_t terminal, int8_t session, uint8_t command)
{
    return SendNegotiationToHost(ToEngine(terminal), static_cast<uint8_t>(session), command);
}

oslStatus TelnetConnectHost::GetSessionHostName(uint16_t terminal, char* buffer, int length)
{
    // A length of 0 or less is refused before the cast, which would turn a negative one into a
    // huge buffer size.
    return length > 0 ? telnetInterface::GetSessionHostName(ToEngine(terminal), buffer, static_cast<uint32_t>(length))
                      : OSL_BAD_PARAMETER;
}

oslStatus TelnetConnectHost::GetSessionPort(uint16_t terminal, uint32_t* port)
{
    return telnetInterface::GetSessionPort(ToEngine(terminal), port);
}

void TelnetConnectHost::GiveHostLock(const char* owner)
{
    m_host->SemaphoreGive(owner);
}

void TelnetConnectHost::TakeHostLock(const char* owner)
{
    m_host->SemaphoreTake(owner);
}

void TelnetConnectHost::OnHostEvent(uint16_t terminal, uint8_t session, int event, const uint8_t* data,
                                    uint32_t length, uint32_t status)
{
    if (event == EVENT_STATUS) {
        // A status event carries its value in the third field of a local record; data and length
        // are not used. The host must read the record before OnHost returns.
        const HostStatusRecord record = {0, 0, status};
        m_host->OnHost(terminal, static_cast<int8_t>(session), HOST_EVENT_STATUS,
                       reinterpret_cast<const uint8_t*>(&record), sizeof record);
        return;
    }
    m_host->OnHost(terminal, static_cast<int8_t>(session), event, data, length);
}

void TelnetConnectHost::WaitUntilRunning()
{
    m_host->WaitUntilRunning();
}
