#include <atomic>
#include <cstring>
#include <new>

#include "connections/RmanDebug.h"
#include "connections/WinCESocket.h"
#include "connections/zv/C802StackSocket.h"
#include "connections/zv/Cell802Frame.h"
#include "connections/zv/Cell802Socket.h"
#include "foundation/osl/oslSingleService.h"

#define ZLOG(level, ...) RmanLog(RMAN_MOD_CELLULAR802, level, __VA_ARGS__)

namespace {
// The one UDP link, built on first use under the single service's lock, as the other single services are: two
// 802.ZV sessions opening at once on two threads get the same socket.
oslSingleService<Cell802UDPSocket> g_udp;
std::atomic<Cell802SocketFactory> g_factory{nullptr};
}  // namespace

Cell802Socket::~Cell802Socket()
{
    C802Stack& st = Cell802State();
    if (st.linkSocket == this)
        st.linkSocket = nullptr;
}

Cell802SocketFactory Cell802SetSocketFactory(Cell802SocketFactory factory) { return g_factory.exchange(factory); }

Cell802Socket* Cell802ChooseSocket()
{
    const bool ndis = Cell802State().config.ndisLink != 0;
    if (Cell802SocketFactory f = g_factory.load()) {
        if (Cell802Socket* s = f(ndis))
            return s;
    }
    if (ndis) {
        if (NdisDevice* device = CreateWinNdisDevice(C802StackSocket::DEVICE_PATH)) {
            if (Cell802Socket* s = new (std::nothrow) C802StackSocket(device))
                return s;
            delete device;
        }
    }
    return Cell802UDPSocket::GetInstance();
}

Cell802UDPSocket* Cell802UDPSocket::GetInstance()
{
    return g_udp.Get(nullptr, [](oslStatus* status) {
        *status = OSL_OK;
        return new (std::nothrow) Cell802UDPSocket();
    });
}

Cell802UDPSocket::Cell802UDPSocket()
{
    if (ReadCellularConfig(&m_config) != OSL_OK)
        ZLOG(1, "Failed to retrieve the UDP ZV parameters\n");
    else
        m_configured = true;
}

Cell802UDPSocket::~Cell802UDPSocket()
{
    Close();
    g_udp.Forget(this);
}

bool Cell802UDPSocket::Open()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return OpenLocked();
}

bool Cell802UDPSocket::OpenLocked()
{
    if (m_socket)
        return false;
    WinCESocket* s = nullptr;
    if (WinCESocket::Create(&s, WinCESocket::UDP) != OSL_OK || !s) {
        ZLOG(1, "Cell802UDPSocket :: Failed to open a socket\n");
        return true;
    }
    m_socket = s;
    m_socket->ConnectTo(nullptr, 0);
    m_socket->Bind(static_cast<uint16_t>(m_config.port));
    m_socket->JoinMulticastGroup(m_config.group);
    return false;
}

int Cell802UDPSocket::Recv(uint8_t* buffer, int size)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_socket || !m_socket->IsConnected() || !buffer || size <= 0)
        return 0;
    uint32_t length = 0, address = 0;
    uint16_t port = 0;
    // Read into room for the largest datagram: one longer than a frame is dropped here, and never cut short
    // (a cut datagram is an error of the socket, which would close it and end the link).
    if (m_socket->RecvFrom(m_datagram, sizeof(m_datagram), &length, &address, &port) != OSL_OK) {
        // The socket layer closed the socket on the error: a new one keeps the link (and the peer).
        delete m_socket;
        m_socket = nullptr;
        OpenLocked();
        return -1;
    }
    if (length > static_cast<uint32_t>(size))
        return -1;
    std::memcpy(buffer, m_datagram, length);
    if (length >= 6 && zv::SameMac(buffer, zv::BROADCAST_MAC)) {
        m_peerAddress = address;
        m_peerPort = port;
    }
    return static_cast<int>(length);
}

int Cell802UDPSocket::Send(const uint8_t* frame, int length)
{
    if (!frame || length <= 0)
        return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_socket || !m_socket->IsConnected() || !m_peerAddress)
        return 1;
    uint32_t sent = 0;
    oslStatus r = m_socket->SendTo(frame, static_cast<uint32_t>(length), m_peerAddress, m_peerPort, &sent);
    if (r != OSL_OK)
        return r;
    return sent == static_cast<uint32_t>(length) ? 0 : 1;
}

int Cell802UDPSocket::Close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_socket) {
        m_socket->DropMulticastGroup(m_config.group);
        delete m_socket;
        m_socket = nullptr;
    }
    return 0;
}

uint32_t Cell802UDPSocket::PeerAddress()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_peerAddress;
}

uint16_t Cell802UDPSocket::PeerPort()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_peerPort;
}
