// The telnet host engine of one host emulation (IBM 3270, IBM 5250 or HP 2392): for every terminal of the
// emulation a list of telnet sessions (the terminal's own record, session 0, which is also its control session,
// and the user sessions 1 and up, each on one TCP socket), one network thread that waits on all sockets,
// completes connects, accepts host-initiated connections, parses and negotiates, and hands host data to the
// owner's callbacks. Terminal data goes the other way through host_deliver.
//
// Terminals are numbered 1 to the terminal count here; the telnet host objects translate to the emulation's
// own numbers. Session 0 names the terminal's own record, 0xFF its active session, others a user session.
//
// Locking: the network thread holds the owner's host lock (telnetInterface::TakeHostLock) for each pass; the
// emulation calls in with that lock held. The lookup table has a mutex of its own, taken inside the host lock.
// Nothing here sleeps with the host lock held: what a host's socket cannot take now waits in the session's
// bounded pending queue (taken whole or refused whole, sent on in order by the network thread), and a host
// that leaves bytes pending for SEND_STALL_MS has stopped reading: its session is closed (HClose).
#pragma once

#include <cstdint>

#include "foundation/util/ByteBuffer.h"
#include "foundation/util/oslStatus.h"
#include "hostemu/telnet/telOption.h"

class Console;
class RmanSendQueue;
class telnetInterface;
class HostTable;
class DnsLookupBase;
class CfgHostTableBase;

// Session states, as the console names them.
enum : uint16_t {
    TEL_STATE_CLOSE = 0,
    TEL_STATE_CONN = 1,
    TEL_STATE_TELNET = 2,
    TEL_STATE_ACTIVE = 16,
    TEL_STATE_ESTAB = 17,
    TEL_STATE_HCLOSE = 128,
};
const char* tel_stateName(uint16_t state);

// Session number that names the terminal's active session.
constexpr uint8_t TEL_ACTIVE_SESSION = 0xFF;

// Trace mask bits.
enum : uint8_t {
    TEL_TRACE_SEMAPHORE = 1,
    TEL_TRACE_FUNCTIONS = 2,
    TEL_TRACE_DETAILS = 4,
    TEL_TRACE_SUMMARY = 8,
    TEL_TRACE_TO_HOST = 16,
    TEL_TRACE_TO_EMULATION = 32,
    TEL_TRACE_TELNET = 64,
    TEL_TRACE_MISC = 128,
};

// Text of a socket error code (the Winsock numbers), "unknown error" for the rest.
const char* tel_socketErrorText(int32_t code);

// One telnet session; the terminal's own record heads its list, new user sessions go directly behind it.
struct TcpSession {
    TcpSession* next;
    uint8_t lastSession;      // own record: the user session shown before the control session came forward
    uint16_t terminal;
    uint8_t session;          // 0 for the own record
    uint16_t state;
    uint16_t type;            // 0 control session (own record), 1 user session
    uint32_t autoFlag;        // telnetInterface::UsesControlSession when the session connected
    int8_t userSessCount;     // own record: user sessions of the terminal
    uint8_t hostAddress[16];  // IPv4 socket address of the peer
    int16_t hostAddressLength;
    char* hostName;           // owned; null when opened by address
    uint32_t port;
    int32_t socket;
    uint32_t connectAttempts;
    uint32_t emptyReceives;
    uint32_t negotiated;
    telOption options;
    char inputLine[81];
    char statusLine[81];
    uint32_t inputLength;
    ByteBuffer* remainder;    // received bytes not processed yet
    telDeviceNameState deviceName;
    uint8_t skippingSub;      // an overlong sub-negotiation is being skipped
    // Bytes accepted for the host that its socket could not take yet (null until the first such send); the
    // network thread sends them on before anything newer.
    RmanSendQueue* pending;
    uint32_t pendingSince;    // ms clock when the queue last stopped being empty
    uint8_t sendBroken;       // part of a block went out and the rest could not be kept: closed by the network thread
};

// Socket -> (terminal, session), hashed by the socket value; its own mutex.
class SocketLookupTable {
public:
    struct Entry {
        uint16_t terminal;
        uint8_t session;
        uint32_t socket;  // 0 = free
    };
    // size below 0 or above 32767 becomes 32767. Check Valid() afterwards.
    explicit SocketLookupTable(int32_t size);
    ~SocketLookupTable();
    SocketLookupTable(const SocketLookupTable&) = delete;
    SocketLookupTable& operator=(const SocketLookupTable&) = delete;
    bool Valid() const;
    // 0, -2 when full, -6 when the mutex cannot be taken.
    int32_t Insert(uint32_t socket, uint16_t terminal, uint8_t session);
    // 0 found, -1 not found, -6 mutex.
    int32_t Lookup(uint32_t socket, uint16_t* terminal, uint8_t* session);
    int32_t Remove(uint32_t socket);
    uint32_t Size() const { return m_size; }
    // The two hash positions of a key.
    uint32_t Position1(uint32_t key) const;
    uint32_t Position2(uint32_t key) const;

private:
    int32_t Find(uint32_t key, uint32_t match, uint32_t* index) const;  // caller holds the mutex
    // Runs use(entry) on the socket's entry under the mutex: 0, -1 when there is none, -6 when the mutex failed.
    template <typename Use> int32_t Locate(uint32_t socket, Use use);
    Entry* m_entries;
    uint32_t m_size;
    void* m_mutex;
};

class TelnetModule final : private telNegotiationCbIntf {
public:
    static constexpr uint32_t kSlots = 4096;
    static constexpr uint32_t kBufferSize = 4096;
    static constexpr uint32_t kLineLength = 81;
    static constexpr uint32_t kScreenLines = 16;
    static constexpr uint32_t SEND_STALL_MS = 5000;

    explicit TelnetModule(telnetInterface* owner);
    // destroy: ends the network thread (EndNetworkThread), closes every socket, frees everything. An owner
    // whose EndNetworkThread failed does not destroy the engine: the thread still uses it.
    ~TelnetModule();
    TelnetModule(const TelnetModule&) = delete;
    TelnetModule& operator=(const TelnetModule&) = delete;

    // Allocation failures are printed as fatal errors and leave the engine failed (HasFailed); they never end
    // the program.
    void initialize_telnet_module(const telOption& optionTemplate, uint8_t hostNumber, uint16_t terminalCount,
                                  int8_t maximumSessions, uint16_t firstListenTerminal, uint16_t lastListenTerminal,
                                  uint32_t listenPortBase, uint32_t localPortBase, uint32_t localAddress,
                                  uint32_t defaultRemotePort, uint8_t traceMask, uint16_t traceTerminal,
                                  uint32_t negotiateFirst);
    // 0 when the thread runs, 1 when it could not be started.
    int StartNetworkThread();
    // Asks the network thread to stop and waits for it, at most 2 s (it finishes its pass, with the host lock
    // taken, first). A thread that does not end is reported and left running, never ended by force: false.
    bool EndNetworkThread();
    bool IsReady() const;
    // The engine could not allocate what it needs to start: it stays unready and refuses every operation.
    bool HasFailed() const;

    // Opens a user session to address:port (host order); hostName (may be null) is kept. Null on failure (the
    // terminal has been told why).
    TcpSession* sess_conn(uint16_t terminal, uint32_t address, uint32_t port, const char* hostName);
    int closeAllUserSessions(uint16_t terminal);
    // 0 sent, 1 failed or rejected. secretMask (may be null): one byte per data byte, non-zero for bytes of
    // fields that do not display; the trace of outgoing data prints them as "**".
    int host_deliver(uint16_t terminal, uint8_t session, const uint8_t* data, uint32_t length,
                     const uint8_t* secretMask = nullptr);
    int SendNegToHost(uint16_t terminal, uint8_t session, uint8_t command);
    bool tcp_isTN3270e(uint16_t terminal, uint8_t session, uint8_t* functions);

    // Bytes waiting for the session's socket (for tests and the console); 0 for an unknown session.
    uint32_t PendingBytes(uint16_t terminal, uint8_t session);
    // For tests of the stall: a shorter limit than SEND_STALL_MS.
    void SetSendStallLimit(uint32_t ms);

    // Queries on the terminal's active session; 3 for an invalid terminal or buffer.
    oslStatus GetSessionHostName(uint16_t terminal, char* buffer, uint32_t size);
    oslStatus GetSessionPort(uint16_t terminal, uint32_t* port);
    bool IsSessionActive(uint16_t terminal);
    void CloseHostConnections(uint16_t terminal, int n);

    // The debug console (text after the emulation's console command).
    void ConsoleCommand(const char* text, int length);
    void SetOutput(Console* output) { m_output = output; }

    // Control sessions.
    oslStatus messageToTerminal(uint16_t terminal, const char* text);
    oslStatus screenToTerminal(uint16_t terminal, const char* const* lines, uint32_t count);
    oslStatus to_sess(uint16_t terminal, uint8_t session, const char* text);

    // Session lookup (session as in the selection rule above); null when none.
    TcpSession* FindSession(uint16_t terminal, uint8_t session);
    TcpSession* ActiveSession(uint16_t terminal);
    uint16_t TerminalCount() const { return m_terminalCount; }
    uint8_t TraceMask() const { return m_traceMask; }

    // A trace line at a level bit of the trace mask; level 0 is printed always, as an "oops" message.
    void Trace(uint8_t level, const char* format, ...) override;

private:
    // telNegotiationCbIntf
    uint16_t DeviceNumberBase() override;
    bool MultipleSessionsAllowed() override;
    uint32_t LettersInUse(uint16_t terminal, uint8_t session) override;
    void MessageToTerminal(uint16_t terminal, const char* text) override;

    struct Impl;
    friend struct Impl;
    Impl* m_impl;

    telnetInterface* m_owner;
    Console* m_output;
    uint8_t m_traceMask;
    uint16_t m_traceTerminal;
    uint16_t m_terminalCount;
};
