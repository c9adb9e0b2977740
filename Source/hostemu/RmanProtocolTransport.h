// The terminal transport of an emulation: at the same time the radio manager's connection protocol of the
// Vorn session that the emulation serves. The session's sends arrive here ('R' replies, 'I' and 'A') and go
// to the Vorn library; the library's records go to the session's receiver ('I', and 'H' with a Vorn command
// stream). One transport serves one terminal: the emulation's first terminal.
//
// Sends are passed on on the emulation's terminal thread (connections/EmulationProtocol.h); a reply ('R') is
// confirmed to the session only when the library took it, and Send answers what the library answered. The
// session's receiver is reached under a lock of its own, so that CutOffSession can make sure that no thread of
// the emulation (network, mark-time, console, terminal) reaches the session once it returns.
#pragma once

#include <atomic>
#include <cstdint>

#include "connections/RmanAPI_Receiver.h"
#include "connections/RmanProtocol.h"
#include "foundation/osl/oslLockOrder.h"
#include "hostemu/TerminalTransportIntf.h"

class ConsoleDebug;
class DebugBase;

class RmanProtocolTransport : public TerminalTransportIntf, public RmanProtocol {
public:
    // The debug object is taken over (may be null: nothing is printed). terminal: the absolute number the
    // transport's terminal has in the emulation (its first terminal), under which the library knows it.
    RmanProtocolTransport(RmanAPI_Receiver* receiver, uint8_t openFlags, DebugBase* debug, uint16_t terminal = 1);
    ~RmanProtocolTransport() override;

    // TerminalTransportIntf
    oslStatus RegisterCallback(TerminalTransportCbIntf* callback) override;
    oslStatus UnregisterCallback() override;
    oslStatus Connect() override { return OSL_OK; }
    oslStatus Disconnect() override { return OSL_OK; }
    const char* GetName() override { return "Rman Protocol Transport Layer"; }
    oslStatus Abort(uint16_t terminal) override;
    oslStatus Initialize(uint16_t terminal) override;
    oslStatus SendMessage(uint16_t terminal, const uint8_t* data, uint32_t length) override;
    void ConsoleCommand(const char* text) override;

    // RmanProtocol
    oslStatus Poll() override { return OSL_OK; }
    oslStatus Send(const char* data, int length, int type) override;
    void SendNullPollResponse() override {}
    void OnInitMessage() override {}
    void Reserved5() override {}
    void OnHostMessage() override {}
    void OnResetMessage() override {}
    void OnBMessage() override {}
    oslStatus GetStatistics(char* buffer, int size, int zero) override { return OSL_NOT_SUPPORTED; }
    oslStatus GetStatusText(char* buffer, int size) override;

    uint16_t GetTerminal() const { return m_terminal; }
    void SetTerminal(uint16_t terminal) { m_terminal = terminal; }
    // Waits for a call to the session's receiver in progress; afterwards nothing reaches the session (host data
    // and events are dropped, sends are no longer confirmed).
    void CutOffSession();

private:
    // One call to the session's receiver; null when cut off.
    void* ToSession(int type, void* buffer, uint32_t length);

    std::atomic<TerminalTransportCbIntf*> m_callback{nullptr};  // not owned
    oslOrderedMutex m_sessionLock{OSL_LOCK_TRANSPORT_SESSION, "emulation transport's session"};
    RmanAPI_Receiver* m_receiver;                               // not owned; guarded by m_sessionLock
    uint32_t m_openFlags;
    DebugBase* m_debug;                                         // owned
    uint16_t m_terminal;
};
