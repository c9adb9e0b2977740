#include "hostemu/ConnectBase.h"

#include <cstdio>

ConnectBase::ConnectBase(HostBase* host, uint8_t application) : m_application(application), m_host(host) {}

ConnectBase::~ConnectBase()
{
    // A telnet host stops its own receive thread cooperatively in its destructor and clears the handle; one
    // still set here is waited for with a bound, and when it has not ended it is reported and left, never
    // ended by force.
    if (m_receiveThread && osl_JoinThread(m_receiveThread, 5000, "ConnectBase receive thread")) {
        osl_CloseHandle(m_receiveThread);
        m_receiveThread = nullptr;
    }
    m_connected.store(0);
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
