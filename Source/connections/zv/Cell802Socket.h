// The one link socket of the 802.ZV stack: whole 802.ZV frames to and from the base, over UDP multicast or over
// the link driver. The retransmission layer owns it, opens it and closes it at a link reset.
#pragma once

#include <cstdint>
#include <mutex>

#include "connections/Socket.h"
#include "connections/zv/C802Stack.h"

class Cell802Socket {
public:
    // Clears the stack's link-socket pointer when it names this socket.
    virtual ~Cell802Socket();
    // true = failed.
    virtual bool Open() = 0;
    // Bytes of one frame, 0 when none waits, -1 on an error.
    virtual int Recv(uint8_t* buffer, int size) = 0;
    // 0 = sent.
    virtual int Send(const uint8_t* frame, int length) = 0;
    virtual int Close() = 0;
};

// The UDP link: one datagram per frame, to the base's unicast address once a broadcast frame (a beacon) has
// revealed it; the socket is bound to the group's port and joined to the group.
class Cell802UDPSocket : public Cell802Socket {
public:
    static Cell802UDPSocket* GetInstance();
    ~Cell802UDPSocket() override;

    bool Open() override;
    int Recv(uint8_t* buffer, int size) override;
    int Send(const uint8_t* frame, int length) override;
    int Close() override;

    // The base's address and port (network order) as learned from its beacons; 0 until one arrived.
    uint32_t PeerAddress();
    uint16_t PeerPort();

private:
    Cell802UDPSocket();
    bool OpenLocked();

    Cell802Config m_config;
    bool m_configured = false;
    std::mutex m_mutex;
    Socket* m_socket = nullptr;
    uint32_t m_peerAddress = 0;
    uint16_t m_peerPort = 0;
    uint8_t m_datagram[65536];
};

// The first network adapter's MAC address (and its name, UTF-16) as the platform lists it; 4 when it lists none
// or the name does not fit. The platform answer lives in the socket layer.
int GetAdapterMac(uint8_t mac[6], wchar_t* name, int capacity);

// Where the stack gets its link socket. The default chooses by the settings; the driver link's substitute and
// tests install their own.
typedef Cell802Socket* (*Cell802SocketFactory)(bool ndisLink);
Cell802SocketFactory Cell802SetSocketFactory(Cell802SocketFactory factory);
Cell802Socket* Cell802ChooseSocket();
