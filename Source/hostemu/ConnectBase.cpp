#include "hostemu/ConnectBase.h"

#include <cstdio>

ConnectBase::ConnectBase(HostBase* host, uint8_t application) : m_application(application), m_host(host) {}

ConnectBase::~ConnectBase()
{
    // A telnet host ends its own receive thread before this; a thread still running here is waited for once
    // more and, when it does not end, reported and left running with its handle, never ended by force.
    EndReceiving();
    m_receiveThread = nullptr;
    m_connected.store(0);
}

bool ConnectBase::EndReceiving()
{
    if (!m_receiveThread)
        return true;
    if (!osl_JoinThread(m_receiveThread, RECEIVE_END_WAIT_MS, "ConnectBase receive thread"))
        return false;
    osl_CloseHandle(m_receiveThread);
    m_receiveThread = nullptr;
    return true;
}

int ConnectBase::Open(const char* name)
{
    if (IsConnected())
        Disconnect();
    if (!Setup(name)) {
        std::printf("ConnectBase: Failed to setup '%s'\n", name ? name : "");
        std::fflush(stdout);
        return 0;
    }
    if (!Connect(name)) {
        std::printf("ConnectBase: Failed to connect to '%s'\n", name ? name : "");
        std::fflush(stdout);
        return 0;
    }
    return 1;
}

int ConnectBase::StartReceiving()
{
    if (!StartReceivingThread()) {
        std::printf("ConnectBase: Failed to start receiving thread\n");
        std::fflush(stdout);
        return 0;
    }
    return 1;
}
