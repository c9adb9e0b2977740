// Base of an emulation's connection towards the real host (its telnet host object). The base answers every
// operation as a connection that can do nothing; the telnet hosts of the emulations override what they do.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/osl/oslPlatform.h"
#include "foundation/util/oslStatus.h"

class HostBase;

class ConnectBase {
public:
    ConnectBase(HostBase* host, uint8_t application);

    // 1 connected, 0 failure.
    virtual int Connect(const char* hostName) { return 0; }
    // 1 when the receive thread runs.
    virtual int StartReceivingThread() { return 1; }
    // 1 success.
    virtual int Setup(const char* hostName) { return 1; }
    // Clears the connected flag. A receive thread still running is waited for (bounded) and, when it does not
    // end, reported and left: it is never ended by force.
    virtual ~ConnectBase();
    virtual int Disconnect()
    {
        m_connected.store(0);
        return 1;
    }
    virtual oslStatus CloseAllSessions(uint16_t terminal) { return OSL_SERVICE_UNAVAILABLE; }
    virtual int DataFromTerminal(uint16_t terminal, int8_t session, const char* data) { return 1; }
    virtual bool TerminalStateQuery(uint16_t terminal) { return false; }
    virtual int IsSessionActive(uint16_t terminal) { return 0; }
    virtual int IsConnected() { return m_connected.load(); }
    // 1 when the receive thread was started, else 0 with a message.
    virtual int StartReceiving();
    virtual int SendToHost(uint16_t terminal, int8_t session, const uint8_t* data, uint32_t length) { return 0; }
    virtual oslStatus GetSessionHostName(uint16_t terminal, char* buffer, int length) { return OSL_NOT_SUPPORTED; }
    virtual oslStatus GetSessionPort(uint16_t terminal, uint32_t* port) { return OSL_NOT_SUPPORTED; }
    // Asks the receive thread to end and waits for it with a bound (RECEIVE_END_WAIT_MS). False when it did not
    // end: it was reported and keeps running, and the emulation must not be freed under it.
    virtual bool EndReceiving();

    static constexpr uint32_t RECEIVE_END_WAIT_MS = 2000;

    // Disconnects first when connected, then Setup and Connect; 1 connected, else 0 with a message.
    int Open(const char* name);
    HostBase* GetHost() const { return m_host; }
    uint8_t GetHostNumber() const { return m_application; }

    ConnectBase(const ConnectBase&) = delete;
    ConnectBase& operator=(const ConnectBase&) = delete;

protected:
    uint8_t m_application;
    HostBase* m_host;                       // not owned
    std::atomic<int32_t> m_connected{0};
    osl_Handle m_receiveThread = nullptr;   // set by the implementation that starts a thread
};
