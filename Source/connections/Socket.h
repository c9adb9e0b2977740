// The program's network socket interface. Protocol engines use it without seeing any platform header.
#pragma once

#include <cstdint>

#include "foundation/util/oslStatus.h"

class WinCESocket;

class Socket {
public:
    virtual ~Socket() = default;
    virtual oslStatus Connect() = 0;
    virtual oslStatus ConnectTo(const char* host, uint16_t port) = 0;
    virtual oslStatus Disconnect() = 0;
    virtual oslStatus Recv(void* buffer, uint32_t size, uint32_t* length) = 0;
    virtual oslStatus RecvFrom(void* buffer, uint32_t size, uint32_t* length, uint32_t* address, uint16_t* port) = 0;
    virtual oslStatus Send(const void* data, uint32_t length, uint32_t* sent) = 0;
    virtual oslStatus SendTo(const void* data, uint32_t length, uint32_t address, uint16_t port, uint32_t* sent) = 0;
    virtual oslStatus GetLastError() = 0;
    virtual bool IsStream() = 0;
    virtual bool IsConnected() = 0;
    virtual oslStatus Bind(uint16_t port) = 0;
    virtual oslStatus JoinMulticastGroup(uint32_t group) = 0;
    virtual oslStatus DropMulticastGroup(uint32_t group) = 0;
    virtual oslStatus Listen() = 0;
    virtual WinCESocket* Accept() = 0;
};
