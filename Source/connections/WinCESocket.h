// Winsock implementation of Socket: non-blocking connects completed over the callers' polls, Winsock errors
// mapped to result codes, one shared Winsock start-up for all socket objects.
#pragma once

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
    oslStatus SendTo(const void* data, uint32_t length, uint32_t address, uint16_t port, uint32_t* sent) override;
    oslStatus GetLastError() override { return m_lastError; }
    bool IsStream() override { return m_stream; }
    bool IsConnected() override { return m_connected; }
    oslStatus Bind(uint16_t port) override;
    oslStatus JoinMulticastGroup(uint32_t group) override;
    oslStatus DropMulticastGroup(uint32_t group) override;
    oslStatus Listen() override;
    WinCESocket* Accept() override;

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

    // Longest time one Send waits for room in a full send buffer before it gives up.
    static constexpr unsigned SEND_WAIT_MS = 2000;
    static constexpr unsigned CONNECT_RETRIES = 30;

private:
    WinCESocket(int type, uintptr_t acceptedHandle, bool accepted);
    oslStatus SetConnection();
    oslStatus DoSelect();
    oslStatus Fail(const char* format);
    void CloseHandleOnly();
    bool WaitWritable(unsigned timeoutMs);

    bool m_stream = false;
    bool m_server = false;
    uintptr_t m_socket;
    bool m_connected = false;
    oslStatus m_lastError = OSL_OK;
    void* m_addresses = nullptr;  // addrinfo list of the last resolution
    uint8_t m_retriesLeft = 0;
    bool m_connectFailed = false;  // the pending connect was refused: no select can succeed any more
    bool m_holdsWinsock = false;
};
