/*
 * Passes a host object's calls on to the telnet engine it owns, and supplies the answers for
 * engine callbacks that a host object does not override. The methods share m_engine: it is null
 * when the engine could not be created and again after Destroy, and each forwarder tests it before
 * use. Terminal input and data for the host also go through WaitForEngine, which may hold the
 * caller until the engine is ready; the other forwarders go straight to the engine or answer at
 * once.
 */
#include "hostemu/telnet/telnetInterface.h"

#include <new>

#include "foundation/osl/oslPlatform.h"
#include "hostemu/telnet/TelnetModule.h"

// The nothrow form leaves m_engine null on failure instead of throwing. The engine gets this
// pointer before the derived class is constructed, so its constructor must not call back: the
// overrides are not in place yet.
telnetInterface::telnetInterface() : m_engine(new (std::nothrow) TelnetModule(this)), m_controlSessions(0) {}

// Inside a destructor the virtual call reaches this class's Destroy, not an override, so a derived
// class has to do its own cleanup in its own destructor.
telnetInterface::~telnetInterface() { Destroy(); }

void telnetInterface::Destroy()
{
    // An engine whose network thread is left running stays in memory: the thread still uses it.
    if (m_engine && !m_engine->EndNetworkThread()) {
        // With the pointer cleared, a second Destroy does nothing and the forwarders answer as if
        // no engine existed.
        m_engine = nullptr;
        return;
    }
    // Reached when the network thread has ended or when there is no engine; deleting null does
    // nothing.
    delete m_engine;
    m_engine = nullptr;
}

// Without an engine there is no thread to wait for, so the answer is true and the caller may go on
// freeing.
bool telnetInterface::EndNetworkThread() { return m_engine ? m_engine->EndNetworkThread() : true; }

// The callbacks with a status refuse by default rather than report a success that did not happen.
oslStatus telnetInterface::OnHostData(uint16_t, uint8_t, const uint8_t*, uint32_t, int, int) { return OSL_NOT_SUPPORTED; }
oslStatus telnetInterface::ToTerminal(uint16_t, uint8_t, const char*, uint32_t) { return OSL_NOT_SUPPORTED; }
oslStatus telnetInterface::LineModeInput(uint16_t, uint8_t, const uint8_t*, uint32_t) { return OSL_NOT_SUPPORTED; }
oslStatus telnetInterface::OnSessionConnected(uint16_t, uint8_t) { return OSL_NOT_SUPPORTED; }
oslStatus telnetInterface::OnSessionClosed(uint16_t, uint8_t, uint32_t) { return OSL_NOT_SUPPORTED; }
oslStatus telnetInterface::OnSessionDetached(uint16_t, uint8_t) { return OSL_NOT_SUPPORTED; }
bool telnetInterface::UsesControlSession(uint16_t) { return false; }
uint8_t telnetInterface::GetTerminalFlag(uint16_t) { return 0; }
// The value is dropped, so GetTerminalFlag keeps answering 0 unless a host object overrides both.
void telnetInterface::SetTerminalFlag(uint16_t, uint8_t) {}
void telnetInterface::SetControlState(uint16_t, uint32_t) {}
bool telnetInterface::IsScreenTerminal() { return false; }
// Unlike the other yes/no defaults here, this one is true: a host object must override it to turn
// the conversion off.
bool telnetInterface::ConvertControlText() { return true; }
uint16_t telnetInterface::GetDeviceNumberBase() { return 0; }
const telControlScreenTemplate* telnetInterface::GetControlScreenTemplate(uint16_t) { return nullptr; }
oslStatus telnetInterface::SendNegotiation(uint16_t, uint8_t, uint8_t) { return OSL_NOT_SUPPORTED; }

void telnetInterface::CloseHostConnections(uint16_t terminal, int n)
{
    if (m_engine)
        m_engine->CloseHostConnections(terminal, n);
}

bool telnetInterface::WaitForEngine()
{
    if (!m_engine)
        return false;
    // Readiness is tested before the first sleep, so a ready engine costs no delay. Otherwise
    // waited grows by 1000 for each sleep, and at 30000, after 30 sleeps, the wait is given up.
    // HasFailed ends it sooner, because a failed engine is not worth the full wait.
    for (uint32_t waited = 0; !m_engine->IsReady(); waited += 1000) {
        if (waited >= kReadyWaitMs || m_engine->HasFailed())
            return false;
        osl_Sleep(1000);
    }
    return true;
}

oslStatus telnetInterface::DataFromTerminal(uint16_t terminal, uint8_t session, const char* text)
{
    if (!m_engine)
        return OSL_INITIALIZING;
    if (m_engine->TraceMask() & 2)
        m_engine->Trace(2, "DataFromTerminal");
    // The wait comes after the trace, so the call is recorded even if the engine never becomes
    // ready.
    if (!WaitForEngine())
        return OSL_INITIALIZING;
    // The engine's status goes back unchanged, whereas SendToHost reduces its result to OSL_OK or
    // OSL_ERROR.
    return m_engine->to_sess(terminal, session, text);
}

void telnetInterface::Initialize(const telOption& optionTemplate, uint8_t hostNumber, uint16_t terminalCount,
                                 int8_t maximumSessions, uint16_t firstListenTerminal, uint16_t lastListenTerminal,
                                 uint32_t listenPortBase, uint32_t localPortBase, uint32_t localAddress,
                                 uint32_t defaultRemotePort, uint8_t traceMask, uint16_t traceTerminal,
                                 uint32_t negotiateFirst)
{
    // Without an engine the settings are dropped silently; the caller learns of it from
    // StartNetworkThread, which then answers OSL_INITIALIZING.
    if (m_engine)
        m_engine->initialize_telnet_module(optionTemplate, hostNumber, terminalCount, maximumSessions,
                                           firstListenTerminal, lastListenTerminal, listenPortBase, localPortBase,
                                           localAddress, defaultRemotePort, traceMask, traceTerminal, negotiateFirst);
}

oslStatus telnetInterface::StartNetworkThread()
{
    if (!m_engine)
        return OSL_INITIALIZING;
    // Zero is the engine's success value; other values all become OSL_ERROR, so the exact cause is
    // not passed on.
    return m_engine->StartNetworkThread() == 0 ? OSL_OK : OSL_ERROR;
}

oslStatus telnetInterface::SendToHost(uint16_t terminal, uint8_t session, const uint8_t* data, uint32_t length,
                                      const uint8_t* secretMask)
{
    if (!m_engine)
        return OSL_INITIALIZING;
    m_engine->Trace(2, "\nSendToHost");
    if (!WaitForEngine())
        return OSL_INITIALIZING;
    return m_engine->host_deliver(terminal, session, data, length, secretMask) == 0 ? OSL_OK : OSL_ERROR;
}

oslStatus telnetInterface::SendNegotiationToHost(uint16_t terminal, uint8_t session, uint8_t command)
{
    if (!m_engine)
        return OSL_INITIALIZING;
    m_engine->Trace(2, "\nSendNegotiationToHost");
    if (!WaitForEngine())
        return OSL_INITIALIZING;
    return m_engine->SendNegToHost(terminal, session, command) == 0 ? OSL_OK : OSL_ERROR;
}

oslStatus telnetInterface::CloseAllUserSessions(uint16_t terminal)
{
    if (!m_engine)
        return OSL_INITIALIZING;
    // There is no wait for readiness here, so a close is not held up by an engine that is still
    // starting.
    return m_engine->closeAllUserSessions(terminal);
}

bool telnetInterface::IsTN3270E(uint16_t terminal, uint8_t session, uint8_t* functions)
{
    // The tests run from left to right, so tcp_isTN3270e is reached only with a ready engine.
    // Before that the answer is false at once and functions is not written, so the caller must not
    // rely on its contents after false.
    return m_engine && m_engine->IsReady() && m_engine->tcp_isTN3270e(terminal, session, functions);
}

oslStatus telnetInterface::MessageToTerminal(uint16_t terminal, const char* text)
{
    if (!m_engine)
        return OSL_INITIALIZING;
    return m_engine->messageToTerminal(terminal, text);
}

oslStatus telnetInterface::ConsoleCommand(const char* text, int length)
{
    if (!m_engine)
        return OSL_INITIALIZING;
    // Null or empty text is not passed on, yet the answer is still OSL_OK.
    if (text && length > 0)
        m_engine->ConsoleCommand(text, length);
    return OSL_OK;
}

void telnetInterface::SetOutput(Console* output)
{
    if (m_engine)
        m_engine->SetOutput(output);
}

oslStatus telnetInterface::GetSessionHostName(uint16_t terminal, char* buffer, uint32_t size)
{
    if (!m_engine)
        return OSL_INITIALIZING;
    return m_engine->GetSessionHostName(terminal, buffer, size);
}

oslStatus telnetInterface::GetSessionPort(uint16_t terminal, uint32_t* port)
{
    if (!m_engine)
        return OSL_INITIALIZING;
    return m_engine->GetSessionPort(terminal, port);
}

int telnetInterface::IsSessionActive(uint16_t terminal)
{
    return m_engine && m_engine->IsSessionActive(terminal) ? 1 : 0;
}
