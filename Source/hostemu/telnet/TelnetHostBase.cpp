/*
 * Links the telnet engine to an emulation. Terminal input comes in with the emulation's number and
 * goes to the engine with an index, while the engine's session and data callbacks wait until the
 * emulation runs and come out as OnHostEvent. Per-terminal arrays steer the automatic session:
 * input in CONTROL_WAIT_ENTER sends a "tel" command, a connect clears the start counter, and a
 * detach resets the state and may start again. Until SetupEngine has allocated the arrays, m_count
 * is 0 and ValidIndex rejects every index.
 */
#include "hostemu/telnet/TelnetHostBase.h"

#include <cstdio>
#include <cstdlib>

TelnetHostBase::TelnetHostBase(uint8_t requestKey, uint8_t cycleKey, uint8_t lastKey, uint32_t negotiateFirst,
                               uint16_t terminalBase)
    : m_requestKey(requestKey), m_cycleKey(cycleKey), m_lastKey(lastKey), m_negotiateFirst(negotiateFirst),
      m_terminalBase(terminalBase), m_template{}, m_count(0), m_controlState(nullptr), m_startCounter(nullptr),
      m_terminalFlag(nullptr), m_autoStarted(nullptr)
{
}

TelnetHostBase::~TelnetHostBase()
{
    // The engine's thread calls back into this object: it goes first.
    Destroy();
    // free accepts null, so a host that was never set up, or whose allocation failed halfway,
    // needs no check.
    std::free(m_controlState);
    std::free(m_startCounter);
    std::free(m_terminalFlag);
    std::free(m_autoStarted);
}

bool TelnetHostBase::SetupEngine(uint16_t count, int8_t sessionsPerTerminal, uint32_t listenPortBase,
                                 uint32_t localPortBase, uint32_t localAddress, uint32_t hostPort, uint8_t hostNumber,
                                 bool controlSessions)
{
    SetControlSessionsEnabled(controlSessions ? 1 : 0);
    // Index 1 uses element 0, so count elements are enough; the extra one keeps the size above
    // zero for a count of 0, where calloc may return null and look like a failure.
    m_controlState = static_cast<uint32_t*>(std::calloc(count + 1u, sizeof(uint32_t)));
    m_startCounter = static_cast<uint32_t*>(std::calloc(count + 1u, sizeof(uint32_t)));
    m_terminalFlag = static_cast<uint8_t*>(std::calloc(count + 1u, sizeof(uint8_t)));
    m_autoStarted = static_cast<uint8_t*>(std::calloc(count + 1u, sizeof(uint8_t)));
    if (!m_controlState || !m_startCounter || !m_terminalFlag || !m_autoStarted)
        return false;
    // Makes indexes valid, so it comes after the allocation check and before Initialize, from
    // which callbacks may arrive.
    m_count = count;
    for (uint16_t i = 0; i < count; ++i)
        m_controlState[i] = controlSessions ? CONTROL_WAIT_ENTER : CONTROL_NONE;
    Initialize(m_template, hostNumber, count, sessionsPerTerminal, 1, count, listenPortBase, localPortBase,
               localAddress, hostPort, 0, 0, m_negotiateFirst);
    return true;
}

uint32_t TelnetHostBase::ControlState(uint16_t index) const
{
    return ValidIndex(index) ? m_controlState[index - 1] : CONTROL_NONE;
}

uint32_t TelnetHostBase::StartCounter(uint16_t index) const
{
    return ValidIndex(index) ? m_startCounter[index - 1] : 0;
}

oslStatus TelnetHostBase::DataFromTerminal(uint16_t terminal, uint8_t session, const char* text)
{
    // With a base of 100, terminal 101 becomes index 1 and uses element 0; terminal 100 becomes 0,
    // which ValidIndex rejects.
    const uint16_t index = ToEngine(terminal);
    if (!ControlSessionsEnabled() || !ValidIndex(index) || m_controlState[index - 1] != CONTROL_WAIT_ENTER)
        return telnetInterface::DataFromTerminal(index, session, text);
    if (m_startCounter[index - 1] >= 1) {
        // A start that never connected: this input is dropped, the next one starts again.
        m_startCounter[index - 1] = 0;
        return OSL_ERROR;
    }
    const char* address = ConfiguredHostAddress();
    char command[81];
    std::snprintf(command, sizeof command, "tel %s", address ? address : "");
    // The command replaces what the user typed and goes to session 0, the control session. If it
    // fails, the state stays CONTROL_WAIT_ENTER and the counter stays 0.
    if (telnetInterface::DataFromTerminal(index, 0, command) != OSL_OK)
        return OSL_ERROR;
    m_controlState[index - 1] = CONTROL_STARTING;
    ++m_startCounter[index - 1];
    m_autoStarted[index - 1] = 1;
    MessageToTerminal(index, "[Starting Session]\n");
    return OSL_OK;
}

oslStatus TelnetHostBase::LineModeInput(uint16_t, uint8_t, const uint8_t*, uint32_t) { return OSL_NOT_SUPPORTED; }

oslStatus TelnetHostBase::OnSessionConnected(uint16_t index, uint8_t session)
{
    WaitUntilRunning();
    OnHostEvent(ToEmulation(index), session, EVENT_ATTACH, nullptr, 0, 0);
    if (ValidIndex(index))
        m_startCounter[index - 1] = 0;
    return OSL_OK;
}

oslStatus TelnetHostBase::OnSessionClosed(uint16_t index, uint8_t session, uint32_t autoFlag)
{
    // Must precede OnSessionDetached, which reads this mark: once cleared, a close in
    // CONTROL_HOST_CLOSED no longer restarts the session.
    if (ValidIndex(index) && session != 0 && !autoFlag)
        m_autoStarted[index - 1] = 0;
    return OnSessionDetached(index, session);
}

// The close is delivered first; then an automatic session that the host (or the user) ended is started again
// at once. The engine marks a host close with control state 1 before it reports the close; that counts as a
// session started automatically as much as state 7 does.
oslStatus TelnetHostBase::OnSessionDetached(uint16_t index, uint8_t session)
{
    WaitUntilRunning();
    OnHostEvent(ToEmulation(index), session, EVENT_DETACH, nullptr, 0, 0);
    if (!ValidIndex(index) || !UsesControlSession(index))
        return OSL_OK;
    // Both are read before the reset, and the reset must precede the restart, because
    // DataFromTerminal starts a session only from CONTROL_WAIT_ENTER.
    const uint32_t before = m_controlState[index - 1];
    const bool automatic = m_autoStarted[index - 1] != 0;
    m_controlState[index - 1] = CONTROL_WAIT_ENTER;
    m_autoStarted[index - 1] = 0;
    // A previous state of 7, or 1 with the automatic mark, restarts; 2 just waits for input. If
    // the start never connected, its counter is still 1, so this call only clears it and returns
    // an error. A failing host is therefore not dialled in an endless loop.
    if (session != 0 && AutoConnect() &&
        (before == CONTROL_STARTING || (before == CONTROL_HOST_CLOSED && automatic)))
        DataFromTerminal(ToEmulation(index), TEL_NO_SESSION, "");
    return OSL_OK;
}

oslStatus TelnetHostBase::OnHostData(uint16_t index, uint8_t session, const uint8_t* data, uint32_t length, int eor,
                                     int active)
{
    WaitUntilRunning();
    const uint16_t terminal = ToEmulation(index);
    // The data goes first, so the status events that follow refer to bytes already delivered. The
    // pointer is good only during the call: create_tel passes a local buffer.
    OnHostEvent(terminal, session, EVENT_DATA, data, length, 0);
    if (!active)
        OnHostEvent(terminal, session, EVENT_STATUS, nullptr, 0, STATUS_NOT_SHOWN);
    if (eor)
        OnHostEvent(terminal, session, EVENT_STATUS, nullptr, 0, STATUS_END_OF_RECORD);
    return OSL_OK;
}

void TelnetHostBase::OnActiveSessionChanged(uint16_t index, uint8_t session)
{
    WaitUntilRunning();
    OnHostEvent(ToEmulation(index), session, EVENT_REFRESH, nullptr, 0, 0);
}

bool TelnetHostBase::UsesControlSession(uint16_t index)
{
    // The flags start at zero, so terminals use the control session until SetTerminalFlag stores a
    // nonzero value.
    return ControlSessionsEnabled() && ValidIndex(index) && m_terminalFlag[index - 1] == 0;
}

uint8_t TelnetHostBase::GetTerminalFlag(uint16_t index) { return ValidIndex(index) ? m_terminalFlag[index - 1] : 0; }

void TelnetHostBase::SetTerminalFlag(uint16_t index, uint8_t value)
{
    if (ValidIndex(index))
        m_terminalFlag[index - 1] = value;
}

void TelnetHostBase::SetControlState(uint16_t index, uint32_t state)
{
    if (ValidIndex(index))
        m_controlState[index - 1] = state;
}

const telControlScreenTemplate* TelnetHostBase::GetControlScreenTemplate(uint16_t index)
{
    return UsesControlSession(index) ? AutomaticTemplate() : ManualTemplate();
}

oslStatus TelnetHostBase::SendNegotiation(uint16_t terminal, uint8_t verb, uint8_t option)
{
    return SendNegotiationToHost(ToEngine(terminal), verb, option);
}
