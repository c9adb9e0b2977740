// Winsock implementation of Socket: non-blocking connects completed over the callers' polls, Winsock errors
// mapped to result codes, one shared Winsock start-up for all socket objects.
#pragma once

#include <cstddef>

#include "connections/RmanSendQueue.h"
#include "connections/Socket.h"

class WinCESocket : public Socket {
public:
    enum Type { UDP = 0, TCP_CLIENT = 1, TCP_SERVER = 2 };

    static oslStatus Create(WinCESocket** out, int type);
    ~WinCESocket() override;

    oslStatus Connect() override;
    oslStatus ConnectTo(const char* host, uint16_t port) override;
    oslStatus Disconnect() override;
    oslStatus Recv(void* buffer, uint32_t size, uint32_t* length) override;
    oslStatus RecvFrom(void* buffer, uint32_t size, uint32_t* length, uint32_t* address, uint16_t* port) override;
    oslStatus Send(const void* data, uint32_t length, uint32_t* sent) override;
    oslStatus Flush() override;
    uint32_t SendRoom() override;
    oslStatus SendTo(const void* data, uint32_t length, uint32_t address, uint16_t port, uint32_t* sent) override;
    oslStatus GetLastError() override { return m_lastError; }
    bool IsStream() override { return m_stream; }
    bool IsConnected() override { return m_connected; }
    oslStatus Bind(uint16_t port) override;
    oslStatus JoinMulticastGroup(uint32_t group) override;
    oslStatus DropMulticastGroup(uint32_t group) override;
    oslStatus Listen() override;
    WinCESocket* Accept() override;
    uintptr_t HandleToWatch() override;
    void NothingToRead(uintptr_t handle) override;
    // One look, without waiting, at the given handles (from HandleToWatch; 0 entries are skipped): readable[i]
    // tells whether handle i has something to read (data or the end of the stream). False when the look failed;
    // everything counts as readable then.
    static bool LookForData(const uintptr_t* handles, size_t count, bool* readable);
    // Waits at most ms until one of the given handles (from HandleToWatch, none 0) has something to read. False
    // when there is nothing to wait on or the wait failed (a handle closed meanwhile): the caller waits its time
    // by other means.
    static bool WaitForData(const uintptr_t* handles, size_t count, uint32_t ms);
    // Waits at most ms until the socket has something to read (data, an end of stream, or on a listening socket
    // a connection to accept): 0 then, 5 when the time ran out, 17 without a socket.
    oslStatus WaitReadable(uint32_t ms);

    static oslStatus MapWsaError(int wsaError);
    // How many socket objects hold Winsock, and how often it was started and cleaned up (for tests).
    static unsigned WinsockUsers();
    static unsigned WinsockStartups();
    static unsigned WinsockCleanups();

    // Traffic lamps of the indicator bar: the front end installs the hook that lights them (0 transmit,
    // 1 receive); without one, nothing is lit.
    enum Activity { ACTIVITY_TRANSMIT = 0, ACTIVITY_RECEIVE = 1 };
    typedef void (*ActivityHook)(int activity);
    static void SetActivityHook(ActivityHook hook);

    // A host that leaves bytes in the pending queue for this long (the queue never empties) has stopped reading:
    // the connection is closed.
    static constexpr unsigned SEND_STALL_MS = 5000;
    // A pending connect is given up after this many checks, and not before this much time has passed (the
    // checks do not wait, so a fast poller would otherwise give a slow host no time at all).
    static constexpr unsigned CONNECT_RETRIES = 30;
    static constexpr unsigned CONNECT_TIMEOUT_MS = CONNECT_RETRIES * 100;

    // A stream socket takes what the kernel holds in receives of this size and hands it out to Recv calls of
    // any size: a protocol that reads its small buffer again and again costs one platform call per read-ahead,
    // not one per buffer. What it holds is the connection's: a Disconnect drops it with the connection.
    static constexpr uint32_t READ_AHEAD_SIZE = 16 * 1024;

    uint32_t PendingLength() const { return m_pending.Length(); }
    // For tests of the stall: a shorter limit than SEND_STALL_MS.
    void SetSendStallLimit(unsigned ms) { m_stallLimitMs = ms; }

private:
    WinCESocket(int type, uintptr_t acceptedHandle, bool accepted);
    oslStatus SetConnection();
    oslStatus DoSelect();
    oslStatus Fail(const char* format);
    void CloseHandleOnly();
    oslStatus SendNow(const uint8_t* data, uint32_t length, uint32_t* taken);

    bool m_stream = false;
    bool m_server = false;
    uintptr_t m_socket;
    bool m_connected = false;
    oslStatus m_lastError = OSL_OK;
    void* m_addresses = nullptr;  // addrinfo list of the last resolution
    uint8_t m_retriesLeft = 0;
    bool m_connectFailed = false;  // the pending connect was refused: no select can succeed any more
    bool m_holdsWinsock = false;
    uint32_t m_connectStart = 0;  // tick of the last connect() that went pending
    RmanSendQueue m_pending;      // stream bytes accepted but not yet taken by the socket
    uint8_t* m_readAhead = nullptr;  // READ_AHEAD_SIZE bytes, made with the first stream receive
    uint32_t m_readAheadStart = 0;   // the bytes not yet handed out: [start, end)
    uint32_t m_readAheadEnd = 0;
    uintptr_t m_nothingToRead = 0;   // the handle a look found nothing on, until the next Recv
    uint32_t m_stallStart = 0;    // tick when the pending queue last stopped being empty
    unsigned m_stallLimitMs = SEND_STALL_MS;
};
