// The program's network socket interface. Protocol engines use it without seeing any platform header.
//
// Nothing here waits for the network but a name look-up in ConnectTo: a pending connect is checked by Connect
// without waiting, and a stream Send that finds the socket's buffer full keeps the rest in the socket's bounded
// pending queue, which Flush (called by the owner's next poll) sends on, oldest bytes first.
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
    // Takes all bytes or none: 7 "Out Of Space" (nothing taken, the connection stays) when they do not fit the
    // pending queue.
    virtual oslStatus Send(const void* data, uint32_t length, uint32_t* sent) = 0;
    // Sends on what the pending queue holds. A host that leaves bytes pending for a long time loses the
    // connection (5 "Timed Out", the socket is closed).
    virtual oslStatus Flush() = 0;
    // Bytes the next Send takes without refusing.
    virtual uint32_t SendRoom() = 0;
    virtual oslStatus SendTo(const void* data, uint32_t length, uint32_t address, uint16_t port, uint32_t* sent) = 0;
    virtual oslStatus GetLastError() = 0;
    virtual bool IsStream() = 0;
    virtual bool IsConnected() = 0;
    virtual oslStatus Bind(uint16_t port) = 0;
    virtual oslStatus JoinMulticastGroup(uint32_t group) = 0;
    virtual oslStatus DropMulticastGroup(uint32_t group) = 0;
    virtual oslStatus Listen() = 0;
    virtual WinCESocket* Accept() = 0;

    // For one look at many sockets at once (WinCESocket::LookForData): the platform handle of a connected stream
    // socket whose read-ahead is empty, 0 for any other.
    virtual uintptr_t HandleToWatch() = 0;
    // The look found nothing to read on this handle: the next Recv answers "nothing waiting" without asking the
    // platform again (the radio manager gives the hint just before a poll and takes it back with 0 after it). A
    // hint for another handle (the socket was closed or connected anew since) is ignored.
    virtual void NothingToRead(uintptr_t handle) = 0;
};
