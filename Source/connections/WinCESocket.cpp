/*
 * Wraps one Winsock TCP or UDP socket and turns platform errors into oslStatus codes. ConnectTo
 * looks up addresses and SetConnection starts a non-blocking connect; while that is pending, the
 * owner polls Connect, which looks once through DoSelect. Incoming stream data passes through a
 * read-ahead buffer, and outgoing data the platform does not take waits in m_pending until Flush
 * sends it. A server goes through Bind, Listen and Accept instead. All objects share one counted
 * Winsock start-up, and failed receives and sends close the connection, so owners must expect it
 * to end inside either call.
 */
#include "connections/WinCESocket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "connections/RmanDebug.h"

namespace {

// The Winsock reference count, guarded by its own lock (socket objects live on several threads).
std::mutex g_winsockLock;
// Live objects holding a reference. While it is above 0, start-ups exceed clean-ups by exactly 1;
// at 0 the two are equal.
unsigned g_winsockUsers = 0;
unsigned g_winsockStartups = 0;
unsigned g_winsockCleanups = 0;

constexpr int TRACE_LEVEL = 2;

// Atomic because the hook can be replaced while sockets on other threads report activity.
std::atomic<WinCESocket::ActivityHook> g_activityHook{nullptr};

void Light(int activity)
{
    // Loaded once into a local, so the null test and the call use the same pointer even if the
    // hook changes in between.
    if (WinCESocket::ActivityHook hook = g_activityHook.load())
        hook(activity);
}

// The attribute lets the compiler check the arguments against the format string.
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Trace(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    RmanLogV(RMAN_MOD_RMANTASK, TRACE_LEVEL, format, args);
    va_end(args);
}

void AddressText(const sockaddr* addr, int len, char* out, size_t size)
{
    out[0] = 0;
    // NI_NUMERICHOST keeps this to formatting, with no name look-up. On failure the text becomes
    // "?", so callers can print it without a check.
    if (getnameinfo(addr, len, out, static_cast<DWORD>(size), nullptr, 0, NI_NUMERICHOST) != 0)
        std::snprintf(out, size, "?");
}

addrinfo* List(void* p) { return static_cast<addrinfo*>(p); }

}  // namespace

// Folds many platform codes into few, so the original number is traced beside the result. A
// refused connect becomes OSL_ACCESS_DENIED; codes without a case, including look-up failures such
// as an unknown host, become OSL_ERROR.
oslStatus WinCESocket::MapWsaError(int e)
{
    switch (e) {
    case 0: return OSL_OK;
    case WSAEACCES: return OSL_NOT_ENABLED;
    case WSAEFAULT: case WSAEINVAL: case WSAENOTSOCK: case WSAEPROTOTYPE: case WSAEADDRNOTAVAIL:
        return OSL_BAD_PARAMETER;
    case WSAEMFILE: case WSAEPROCLIM: return OSL_REACHED_LIMIT;
    case WSAEWOULDBLOCK: case WSAENETRESET: case WSAETIMEDOUT: return OSL_TIMED_OUT;
    case WSAEINPROGRESS: case WSAENOPROTOOPT: case WSAEPROTONOSUPPORT: case WSAESOCKTNOSUPPORT:
    case WSAEOPNOTSUPP: case WSAEAFNOSUPPORT:
        return OSL_NOT_SUPPORTED;
    case WSAEALREADY: case WSAEADDRINUSE: case WSAEISCONN: case WSAECONNREFUSED: return OSL_ACCESS_DENIED;
    case WSAEMSGSIZE: return OSL_WRONG_SIZE;
    case WSAENETDOWN: case WSAENETUNREACH: case WSAEHOSTUNREACH: return OSL_CONNECTION_ATTEMPT_FAILED;
    case WSAECONNABORTED: case WSAECONNRESET: case WSAENOTCONN: case WSAESHUTDOWN: return OSL_CONNECTION_CLOSED;
    case WSAENOBUFS: return OSL_OUT_OF_MEMORY;
    case WSASYSNOTREADY: return OSL_SERVICE_UNAVAILABLE;
    case WSAVERNOTSUPPORTED: return OSL_UNKNOWN_VERSION;
    case WSANOTINITIALISED: return OSL_NOT_CONFIGURED;
    default: return OSL_ERROR;
    }
}

// A null hook turns the reports off.
void WinCESocket::SetActivityHook(ActivityHook hook) { g_activityHook.store(hook); }

unsigned WinCESocket::WinsockUsers()
{
    std::lock_guard<std::mutex> lock(g_winsockLock);
    return g_winsockUsers;
}
unsigned WinCESocket::WinsockStartups()
{
    std::lock_guard<std::mutex> lock(g_winsockLock);
    return g_winsockStartups;
}
unsigned WinCESocket::WinsockCleanups()
{
    std::lock_guard<std::mutex> lock(g_winsockLock);
    return g_winsockCleanups;
}

oslStatus WinCESocket::Create(WinCESocket** out, int type)
{
    if (!out)
        return OSL_BAD_PARAMETER;
    *out = new (std::nothrow) WinCESocket(type, static_cast<uintptr_t>(INVALID_SOCKET), false);
    // OSL_OK says that the object exists. A failed Winsock start-up shows in m_lastError instead.
    return *out ? OSL_OK : OSL_OUT_OF_MEMORY;
}

WinCESocket::WinCESocket(int type, uintptr_t handle, bool accepted) : m_socket(handle)
{
    int startError = 0;
    {
        // The lock covers the test, the start-up and the count together; otherwise two threads
        // could both see 0 and both start Winsock.
        std::lock_guard<std::mutex> lock(g_winsockLock);
        if (g_winsockUsers == 0) {
            WSADATA data;
            startError = WSAStartup(MAKEWORD(1, 1), &data);
            if (startError == 0)
                ++g_winsockStartups;
        }
        if (startError == 0) {
            ++g_winsockUsers;
            // Remembers that this object owns a reference, so the destructor gives back just what
            // was taken.
            m_holdsWinsock = true;
        }
    }
    if (startError != 0) {
        m_lastError = MapWsaError(startError);
        Trace("WinCESocket: WSAStartup failed. Error: %s(%d)", oslStatusName(m_lastError), startError);
        return;
    }
    m_stream = type == TCP_CLIENT || type == TCP_SERVER;
    m_server = type == TCP_SERVER;
    // A handle from Accept is already connected and needs no Connect.
    m_connected = accepted;
}

// Winsock calls are valid only while a reference is held, so the handle is closed and the address
// list freed before the count drops.
WinCESocket::~WinCESocket()
{
    Disconnect();
    delete[] m_readAhead;
    if (m_addresses)
        freeaddrinfo(List(m_addresses));
    if (m_holdsWinsock) {
        std::lock_guard<std::mutex> lock(g_winsockLock);
        // With two objects the first destructor takes 2 to 1 and leaves Winsock running; the
        // second reaches 0 and shuts it down.
        if (--g_winsockUsers == 0) {
            WSACleanup();
            ++g_winsockCleanups;
        }
    }
}

// Records, clears and traces the last platform error. The format must take a status name and then
// a number. Call it right after the failing call, since another Winsock call may overwrite the
// code.
oslStatus WinCESocket::Fail(const char* format)
{
    int e = WSAGetLastError();
    m_lastError = MapWsaError(e);
    WSASetLastError(0);
    Trace(format, oslStatusName(m_lastError), e);
    return m_lastError;
}

// Drops the handle and the buffered bytes but leaves the retry state and m_lastError alone, so
// SetConnection can move to the next address without losing the reason for the last failure.
void WinCESocket::CloseHandleOnly()
{
    if (m_socket != static_cast<uintptr_t>(INVALID_SOCKET)) {
        closesocket(static_cast<SOCKET>(m_socket));
        m_socket = static_cast<uintptr_t>(INVALID_SOCKET);
    }
    m_connected = false;
    m_pending.Clear();  // bytes for the old connection never reach a new one
    m_readAheadStart = m_readAheadEnd = 0;
}

oslStatus WinCESocket::ConnectTo(const char* host, uint16_t port)
{
    // An empty name is refused, but null is passed on: getaddrinfo then returns the loopback
    // address.
    if (host && !*host)
        return OSL_BAD_PARAMETER;
    // Room for the five digits of 65535 and the terminator.
    char service[8];
    std::snprintf(service, sizeof(service), "%u", static_cast<unsigned>(port));
    addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    // Streams may use IPv4 or IPv6. Datagrams stay on IPv4, matching the sockaddr_in that SendTo
    // builds.
    if (m_stream) {
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_protocol = IPPROTO_TCP;
    } else {
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_DGRAM;
        hints.ai_protocol = IPPROTO_UDP;
    }
    Trace("Connecting...");
    // The old list is freed and the pointer cleared before the look-up, so a failed look-up leaves
    // an empty list and not a dangling one.
    if (m_addresses) {
        freeaddrinfo(List(m_addresses));
        m_addresses = nullptr;
    }
    addrinfo* result = nullptr;
    // A numeric address never needs the name service; only names pay for a look-up.
    hints.ai_flags = AI_NUMERICHOST;
    int r = getaddrinfo(host, service, &hints, &result);
    // The second, slower call is for names. A null host has nothing to look up, so its first
    // failure is final.
    if (r != 0 && host) {
        hints.ai_flags = 0;
        r = getaddrinfo(host, service, &hints, &result);
    }
    if (r != 0) {
        // The detailed code stays in m_lastError, while the caller gets a plain OSL_ERROR.
        m_lastError = MapWsaError(r);
        WSASetLastError(0);
        Trace("Error: getaddrinfo() fails: %s(%d)", oslStatusName(m_lastError), r);
        return OSL_ERROR;
    }
    m_addresses = result;
    return SetConnection();
}

// Tries the listed addresses in order until one connects or stays pending. OSL_OK covers both
// outcomes; m_connected tells them apart.
oslStatus WinCESocket::SetConnection()
{
    if (m_connected)
        return OSL_OK;
    // The result for an empty list, as when Connect is called without a successful look-up before
    // it.
    oslStatus last = OSL_ERROR;
    bool pending = false;
    for (addrinfo* ai = List(m_addresses); ai; ai = ai->ai_next) {
        // One handle at a time: whatever an earlier try left open is closed before m_socket is
        // overwritten.
        CloseHandleOnly();
        SOCKET s = socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
        if (s == INVALID_SOCKET)
            return Fail("Error: socket() fails: %s(%d)");
        m_socket = static_cast<uintptr_t>(s);
        // Linger on with 0 seconds makes closesocket drop unsent data and reset the connection at
        // once, so closing does not wait for the peer.
        linger lg;
        lg.l_onoff = 1;
        lg.l_linger = 0;
        setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&lg), sizeof(lg));
        if (m_stream) {
            BOOL on = TRUE;
            // Sends small writes at once instead of holding them back to be merged with later
            // ones.
            setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof(on));
        }
        u_long nonBlocking = 1;
        ioctlsocket(s, FIONBIO, &nonBlocking);
        // A datagram socket has no handshake, so it counts as connected as soon as it exists.
        if (!m_stream) {
            m_connected = true;
            return OSL_OK;
        }
        char text[64];
        AddressText(ai->ai_addr, static_cast<int>(ai->ai_addrlen), text, sizeof(text));
        Trace("SetConnection() connect to %s", text);
        if (connect(s, ai->ai_addr, static_cast<int>(ai->ai_addrlen)) == SOCKET_ERROR) {
            // On a non-blocking socket this means the connect is under way. The loop has to stop
            // here, since another round would close the pending handle.
            if (WSAGetLastError() == WSAEWOULDBLOCK) {
                WSASetLastError(0);
                pending = true;
                break;
            }
            // Fail reads the platform error first; the close after it could change that error.
            last = Fail("Error Connect errno is %s(%d) ");
            CloseHandleOnly();
            continue;
        }
        Trace("SetConnection() Success.");
        m_connected = true;
        return OSL_OK;
    }
    if (!pending)
        return last;
    Trace("SetConnection() blocked, retry DoSelect");
    // Starts the count and the clock that DoSelect runs down together.
    m_retriesLeft = CONNECT_RETRIES;
    m_connectStart = GetTickCount();
    m_connectFailed = false;
    if (DoSelect() == OSL_OK) {
        m_connected = true;
        Trace("SetConnection() Success.");
    } else if (m_connectFailed) {
        m_retriesLeft = 1;  // the next Connect reports the failure; the one after starts again
    }
    return OSL_OK;
}

// Checks a pending connect once. OSL_OK means connected; any other result leaves m_retriesLeft
// above 0 if polling may go on and at 0 if this attempt is over.
oslStatus WinCESocket::DoSelect()
{
    SOCKET s = static_cast<SOCKET>(m_socket);
    if (s == INVALID_SOCKET) {
        m_retriesLeft = 0;
        return OSL_ERROR;
    }
    // The failure was found by an earlier look, so its stored reason is returned without asking
    // the platform again.
    if (m_connectFailed) {
        m_retriesLeft = 0;
        return m_lastError;
    }
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    // A look, not a wait: the callers poll under their session's protocol lock.
    timeval tv;
    tv.tv_sec = 0;
    tv.tv_usec = 0;
    int r = select(0, nullptr, &writable, &failed, &tv);
    if (r > 0) {
        int soError = 0;
        int len = sizeof(soError);
        // The socket's own error tells a finished connect from a failed one and gives the cause of
        // a failure.
        getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &len);
        if (FD_ISSET(s, &writable) && soError == 0) {
            Trace("DoSelect: select() OK");
            m_retriesLeft = 0;
            return OSL_OK;
        }
        // The connect was refused or failed: no later select can succeed on this socket, so the next
        // Connect starts over at once instead of waiting out the remaining retries.
        m_retriesLeft = 0;
        m_connectFailed = true;
        // If the socket is flagged but names no error, a refused connection is assumed, which maps
        // to OSL_ACCESS_DENIED.
        m_lastError = MapWsaError(soError ? soError : WSAECONNREFUSED);
        Trace("DoSelect: socket=0x%X select=%d retries left=%u last error=%s(%d)", static_cast<unsigned>(s), r,
              0u, oslStatusName(m_lastError), soError);
        return m_lastError;
    }
    // Counts down to 1 and then holds there until CONNECT_TIMEOUT_MS has passed, so fast polling
    // cannot use up the attempt early. From 3 the looks give 2, 1, 1 and so on, then 0 after the
    // time-out. The unsigned difference survives the tick counter's wrap: 0x10 - 0xFFFFFFF0 is 32
    // ms.
    if (m_retriesLeft > 1 || (m_retriesLeft == 1 && GetTickCount() - m_connectStart >= CONNECT_TIMEOUT_MS))
        --m_retriesLeft;
    if (r == SOCKET_ERROR) {
        int e = WSAGetLastError();
        m_lastError = MapWsaError(e);
        WSASetLastError(0);
        Trace("DoSelect: socket=0x%X select=%d retries left=%u last error=%s(%d)", static_cast<unsigned>(s), r,
              static_cast<unsigned>(m_retriesLeft), oslStatusName(m_lastError), e);
        return m_lastError;
    }
    Trace("DoSelect: socket=0x%X select=%d retries left=%u timeout", static_cast<unsigned>(s), r,
          static_cast<unsigned>(m_retriesLeft));
    return OSL_TIMED_OUT;
}

// Called repeatedly by the owner. While retries remain it polls; the call in which they run out
// returns OSL_ERROR, and the one after that starts over with SetConnection.
oslStatus WinCESocket::Connect()
{
    Trace("Connecting...");
    if (m_connected)
        return OSL_OK;
    if (m_retriesLeft > 0) {
        if (DoSelect() == OSL_OK) {
            Trace("Connect() Success.");
            m_connected = true;
            return OSL_OK;
        }
        // OSL_OK with retries left means still trying, not connected.
        return m_retriesLeft > 0 ? OSL_OK : OSL_ERROR;
    }
    Trace("Connect() fails. Trying another socket.");
    return SetConnection();
}

// May be called repeatedly: without a handle it just returns OSL_OK. Pending output and read-ahead
// bytes are discarded, not sent or delivered.
oslStatus WinCESocket::Disconnect()
{
    if (m_socket == static_cast<uintptr_t>(INVALID_SOCKET)) {
        m_connected = false;
        return OSL_OK;
    }
    Trace("Disconnecting...");
    oslStatus result = OSL_OK;
    if (closesocket(static_cast<SOCKET>(m_socket)) == SOCKET_ERROR)
        result = Fail("Error Close errno is %s (%d)");
    // The handle is given up even if the close failed, so it is never closed a second time.
    m_socket = static_cast<uintptr_t>(INVALID_SOCKET);
    m_connected = false;
    m_nothingToRead = 0;  // the platform gives the handle's number to the next socket
    m_retriesLeft = 0;
    m_pending.Clear();
    m_readAheadStart = m_readAheadEnd = 0;
    return result;
}

// Reads once without keeping anything back. OSL_OK with a length of 0 means nothing was waiting
// (or, on a datagram socket, an empty datagram), so callers must look at the length.
oslStatus WinCESocket::RecvFrom(void* buffer, uint32_t size, uint32_t* length, uint32_t* address, uint16_t* port)
{
    // Outputs are zeroed before the checks, so early returns do not leave old values in them.
    if (length)
        *length = 0;
    if (address)
        *address = 0;
    if (port)
        *port = 0;
    if (!m_connected || m_socket == static_cast<uintptr_t>(INVALID_SOCKET))
        return OSL_CONNECTION_CLOSED;
    if (!buffer || size == 0)
        return OSL_BAD_PARAMETER;
    sockaddr_storage from;
    int fromLen = sizeof(from);
    // If the platform fills in no sender, as on a connected stream, the family stays 0 and address
    // and port remain 0.
    std::memset(&from, 0, sizeof(from));
    int n = recvfrom(static_cast<SOCKET>(m_socket), static_cast<char*>(buffer), static_cast<int>(size), 0,
                     reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n == SOCKET_ERROR) {
        if (WSAGetLastError() == WSAEWOULDBLOCK) {
            WSASetLastError(0);
            return OSL_OK;
        }
        // The code is kept in a local because Disconnect can record an error of its own.
        oslStatus code = Fail("Error Recv errno is %s(%d)");
        Disconnect();
        return code;
    }
    // On a stream, 0 bytes means the peer closed its side; on a datagram socket it is a valid
    // message.
    if (n == 0 && m_stream) {
        Trace("Server socket has been closed");
        Disconnect();
        // Set after Disconnect, whose own failing close would otherwise replace it.
        m_lastError = OSL_CONNECTION_CLOSED;
        return OSL_CONNECTION_CLOSED;
    }
    if (length)
        *length = static_cast<uint32_t>(n);
    Light(ACTIVITY_RECEIVE);
    if (from.ss_family == AF_INET) {
        const sockaddr_in* in = reinterpret_cast<const sockaddr_in*>(&from);
        // Address and port stay in network byte order, the form SendTo expects, so a reply can use
        // them as they are.
        if (address)
            *address = in->sin_addr.s_addr;
        if (port)
            *port = in->sin_port;
    }
    return OSL_OK;
}

oslStatus WinCESocket::Recv(void* buffer, uint32_t size, uint32_t* length)
{
    // Datagrams bypass the read-ahead, which would lose the borders between messages. Bad
    // arguments go the same way because RecvFrom does the checking.
    if (!m_stream || !buffer || size == 0)
        return RecvFrom(buffer, size, length, nullptr, nullptr);
    if (length)
        *length = 0;
    // The hint is used up by this call whatever happens, so it can save one look at most.
    const uintptr_t quiet = m_nothingToRead;
    m_nothingToRead = 0;
    // Comparing handles makes sure that a hint given for another socket is ignored.
    if (m_readAheadStart == m_readAheadEnd && m_connected && quiet != 0 && quiet == m_socket)
        return OSL_OK;  // a look a moment ago found nothing: no second look at the platform
    // The platform is asked again once the buffer is used up. If 300 bytes came in and the caller
    // takes 100 at a time, three calls are served from memory and the fourth reads the socket.
    if (m_readAheadStart == m_readAheadEnd) {
        if (!m_readAhead) {
            m_readAhead = new (std::nothrow) uint8_t[READ_AHEAD_SIZE];
            // Without memory for the buffer, reading still works, one platform call per Recv.
            if (!m_readAhead)
                return RecvFrom(buffer, size, length, nullptr, nullptr);
        }
        uint32_t got = 0;
        const oslStatus r = RecvFrom(m_readAhead, READ_AHEAD_SIZE, &got, nullptr, nullptr);
        if (r != OSL_OK)
            return r;
        m_readAheadStart = 0;
        m_readAheadEnd = got;
    }
    const uint32_t n = std::min(size, m_readAheadEnd - m_readAheadStart);
    std::memcpy(buffer, m_readAhead + m_readAheadStart, n);
    m_readAheadStart += n;
    if (length)
        *length = n;
    return OSL_OK;
}

// One non-waiting pass: as much as the socket takes now. A full buffer is no error (taken < length); any other
// failure closes the socket.
oslStatus WinCESocket::SendNow(const uint8_t* data, uint32_t length, uint32_t* taken)
{
    *taken = 0;
    // With 1000 bytes where the platform takes 600 and then reports a full buffer, this returns
    // OSL_OK with *taken at 600; the caller deals with the other 400.
    while (*taken < length) {
        int n = send(static_cast<SOCKET>(m_socket), reinterpret_cast<const char*>(data) + *taken,
                     static_cast<int>(length - *taken), 0);
        if (n == SOCKET_ERROR) {
            if (WSAGetLastError() == WSAEWOULDBLOCK) {
                WSASetLastError(0);
                return OSL_OK;
            }
            oslStatus code = Fail("Error Send errno is %s(%d)");
            Disconnect();
            return code;
        }
        *taken += static_cast<uint32_t>(n);
    }
    return OSL_OK;
}

// The longest Send that will not be refused for lack of space. It is 0 without a connection and
// for datagrams.
uint32_t WinCESocket::SendRoom() { return m_connected && m_stream ? m_pending.Room() : 0; }

// Accepts all of the data or none of it. *sent counts bytes taken over, including those still in
// m_pending, so it does not prove that they left the machine.
oslStatus WinCESocket::Send(const void* data, uint32_t length, uint32_t* sent)
{
    if (sent)
        *sent = 0;
    if (!m_connected || m_socket == static_cast<uintptr_t>(INVALID_SOCKET))
        return OSL_CONNECTION_CLOSED;
    // Tested before the pointer, so null data with length 0 is accepted.
    if (length == 0)
        return OSL_OK;
    if (!data)
        return OSL_BAD_PARAMETER;
    // Refused before the first byte goes out, so the stream stays whole, the connection stays open
    // and the caller can repeat the same data later.
    if (length > m_pending.Room()) {
        Trace("Send: %u bytes do not fit beside the %u still pending", static_cast<unsigned>(length),
              static_cast<unsigned>(m_pending.Length()));
        m_lastError = OSL_OUT_OF_SPACE;
        return OSL_OUT_OF_SPACE;
    }
    Light(ACTIVITY_TRANSMIT);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t taken = 0;
    // With older bytes still waiting, new ones must queue behind them; sending directly would put
    // them ahead in the stream.
    if (m_pending.Empty()) {
        oslStatus r = SendNow(p, length, &taken);
        if (r != OSL_OK)
            return r;
        if (taken == length) {
            if (sent)
                *sent = length;
            return OSL_OK;
        }
        if (!m_stream) {
            // A datagram is sent whole or not at all; there is nothing to keep for later.
            Trace("Error Send errno is %s(%d)", oslStatusName(OSL_TIMED_OUT), WSAEWOULDBLOCK);
            m_lastError = OSL_TIMED_OUT;
            Disconnect();
            return OSL_TIMED_OUT;
        }
        // The stall clock starts when the queue goes from empty to filled. Later sends that join
        // the queue do not restart it.
        m_stallStart = GetTickCount();
    }
    // Queues the part the platform left: with 600 of 1000 taken, the 400 bytes from offset 600.
    oslStatus r = m_pending.Append(p + taken, length - taken);
    if (r != OSL_OK) {
        // Part of it may be on the wire already: the stream is broken, so the connection goes.
        m_lastError = r;
        Trace("Send: no memory for %u pending bytes", static_cast<unsigned>(length - taken));
        Disconnect();
        return r;
    }
    if (sent)
        *sent = length;
    return OSL_OK;
}

// Moves queued bytes on to the platform. Send only adds to a queue that is not empty, so the owner
// has to keep calling this until it drains.
oslStatus WinCESocket::Flush()
{
    if (m_pending.Empty())
        return OSL_OK;
    if (!m_connected || m_socket == static_cast<uintptr_t>(INVALID_SOCKET)) {
        m_pending.Clear();
        return OSL_CONNECTION_CLOSED;
    }
    uint32_t taken = 0;
    oslStatus r = SendNow(m_pending.Data(), m_pending.Length(), &taken);
    if (r != OSL_OK)
        return r;
    // Removes just what the platform took; the remainder keeps its order for the next call.
    m_pending.Consume(taken);
    // A host that leaves bytes pending this long, beyond all the socket's own buffers hold, is not reading: a
    // trickle of progress (the peer's kernel compacting its full buffer) does not keep it alive.
    if (!m_pending.Empty() && GetTickCount() - m_stallStart >= m_stallLimitMs) {
        Trace("Send: %u bytes pending for %u ms, the host is not reading; closing",
              static_cast<unsigned>(m_pending.Length()), m_stallLimitMs);
        Disconnect();
        // Set after Disconnect so that an error from closing cannot hide the time-out.
        m_lastError = OSL_TIMED_OUT;
        return OSL_TIMED_OUT;
    }
    return OSL_OK;
}

// Address and port are in network byte order, as RecvFrom returns them. Unlike Send, nothing is
// queued here.
oslStatus WinCESocket::SendTo(const void* data, uint32_t length, uint32_t address, uint16_t port, uint32_t* sent)
{
    if (sent)
        *sent = 0;
    if (!m_connected || m_socket == static_cast<uintptr_t>(INVALID_SOCKET))
        return OSL_CONNECTION_CLOSED;
    sockaddr_in to;
    std::memset(&to, 0, sizeof(to));
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    to.sin_port = port;
    Light(ACTIVITY_TRANSMIT);
    const char* p = static_cast<const char*>(data);
    uint32_t done = 0;
    while (done < length) {
        int n = sendto(static_cast<SOCKET>(m_socket), p + done, static_cast<int>(length - done), 0,
                       reinterpret_cast<const sockaddr*>(&to), sizeof(to));
        if (n == SOCKET_ERROR) {
            oslStatus code = Fail("Error Sendto errno is %s(%d)");
            Disconnect();
            return code;
        }
        done += static_cast<uint32_t>(n);
    }
    if (sent)
        *sent = length;
    return OSL_OK;
}

// A server socket gets its handle here; other kinds need one already open. The port is in host
// order, unlike the one SendTo takes.
oslStatus WinCESocket::Bind(uint16_t port)
{
    if (m_server && m_socket == static_cast<uintptr_t>(INVALID_SOCKET)) {
        SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (s == INVALID_SOCKET)
            return Fail("Error: socket() fails: %s(%d)");
        m_socket = static_cast<uintptr_t>(s);
    }
    sockaddr_in addr;
    std::memset(&addr, 0, sizeof(addr));
    addr.sin_family = AF_INET;
    // Accepts traffic on all local IPv4 addresses.
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(port);
    if (bind(static_cast<SOCKET>(m_socket), reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == SOCKET_ERROR) {
        int e = WSAGetLastError();
        m_lastError = MapWsaError(e);
        WSASetLastError(0);
        Trace("Error: Cannot bind to Port %d. %s(%d)", port, oslStatusName(m_lastError), e);
        return m_lastError;
    }
    return OSL_OK;
}

// Needs an open socket and a group address in network byte order. INADDR_ANY leaves the choice of
// interface to the system.
oslStatus WinCESocket::JoinMulticastGroup(uint32_t group)
{
    ip_mreq req;
    req.imr_multiaddr.s_addr = group;
    req.imr_interface.s_addr = htonl(INADDR_ANY);
    if (setsockopt(static_cast<SOCKET>(m_socket), IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<const char*>(&req),
                   sizeof(req)) == SOCKET_ERROR)
        return Fail("Error: Cannot JoinMulticastGroup. %s(%d)");
    return OSL_OK;
}

oslStatus WinCESocket::DropMulticastGroup(uint32_t group)
{
    ip_mreq req;
    // Names the same group and interface as the join did, which is how the platform finds the
    // membership to end.
    req.imr_multiaddr.s_addr = group;
    req.imr_interface.s_addr = htonl(INADDR_ANY);
    if (setsockopt(static_cast<SOCKET>(m_socket), IPPROTO_IP, IP_DROP_MEMBERSHIP, reinterpret_cast<const char*>(&req),
                   sizeof(req)) == SOCKET_ERROR)
        return Fail("Error: Cannot DropMulticastGroup. %s(%d)");
    return OSL_OK;
}

oslStatus WinCESocket::Listen()
{
    if (listen(static_cast<SOCKET>(m_socket), 2) == SOCKET_ERROR)
        return Fail("Error: Cannot listen on socket. %s(%d)");
    // For a server this flag means listening, and it is what keeps the loop in Accept running.
    m_connected = true;
    return OSL_OK;
}

// Gives the handle to pass to LookForData or WaitForData, or 0 if select cannot answer for this
// socket. Bytes in the read-ahead are one such case: they are ready to be read, but the platform
// no longer knows of them.
uintptr_t WinCESocket::HandleToWatch()
{
    if (!m_stream || m_server || !m_connected || m_readAheadStart < m_readAheadEnd ||
        m_socket == static_cast<uintptr_t>(INVALID_SOCKET))
        return 0;
    return m_socket;
}

// Takes the handle that a look found quiet; the next Recv on that same handle returns empty
// without a platform call.
void WinCESocket::NothingToRead(uintptr_t handle) { m_nothingToRead = handle; }

// One select for many sockets in place of a receive on each. An entry of 0 stays readable, so its
// owner goes on to check for itself.
bool WinCESocket::LookForData(const uintptr_t* handles, size_t count, bool* readable)
{
    fd_set set;
    FD_ZERO(&set);
    for (size_t i = 0; i < count; ++i) {
        readable[i] = true;
        if (handles[i] != 0 && set.fd_count < FD_SETSIZE)
            FD_SET(static_cast<SOCKET>(handles[i]), &set);
    }
    // Winsock's select fails on empty sets, so it is not called without a handle.
    if (set.fd_count == 0)
        return true;
    timeval now{0, 0};
    if (select(0, &set, nullptr, nullptr, &now) == SOCKET_ERROR) {
        WSASetLastError(0);  // a handle closed meanwhile: the protocols look for themselves this time
        return false;
    }
    for (size_t i = 0; i < count; ++i)
        if (handles[i] != 0)
            readable[i] = FD_ISSET(static_cast<SOCKET>(handles[i]), &set) != 0;
    return true;
}

// Sleeps until one of the handles has data or the time is up, and returns true for both. False
// means that no proper wait took place, so the caller must not count the time as spent.
bool WinCESocket::WaitForData(const uintptr_t* handles, size_t count, uint32_t ms)
{
    fd_set set;
    FD_ZERO(&set);
    for (size_t i = 0; i < count; ++i) {
        // One socket that cannot be watched rules out the wait, since data arriving there would go
        // unnoticed until the time-out.
        if (handles[i] == 0 || set.fd_count >= FD_SETSIZE)
            return false;
        FD_SET(static_cast<SOCKET>(handles[i]), &set);
    }
    if (set.fd_count == 0)
        return false;
    // Split into seconds and microseconds: 1500 ms becomes 1 and 500000.
    timeval wait{static_cast<long>(ms / 1000), static_cast<long>((ms % 1000) * 1000)};
    if (select(0, &set, nullptr, nullptr, &wait) == SOCKET_ERROR) {
        WSASetLastError(0);
        return false;
    }
    return true;
}

oslStatus WinCESocket::WaitReadable(uint32_t ms)
{
    if (m_socket == static_cast<uintptr_t>(INVALID_SOCKET))
        return OSL_SERVICE_UNAVAILABLE;
    // Bytes already read ahead count as readable; waiting on the platform could sleep although
    // data is at hand.
    if (m_readAheadStart < m_readAheadEnd)
        return OSL_OK;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(static_cast<SOCKET>(m_socket), &readable);
    timeval wait{static_cast<long>(ms / 1000), static_cast<long>((ms % 1000) * 1000)};
    const int n = select(0, &readable, nullptr, nullptr, &wait);
    if (n == SOCKET_ERROR) {
        m_lastError = MapWsaError(WSAGetLastError());
        WSASetLastError(0);
        return m_lastError;
    }
    // Readable also covers a connection the peer has closed; the Recv that follows reports which
    // it is.
    return n > 0 ? OSL_OK : OSL_TIMED_OUT;
}

// Blocks until a client arrives, the listener is disconnected or accept fails for good. The caller
// owns the returned object; null means there is none.
WinCESocket* WinCESocket::Accept()
{
    while (m_connected) {
        sockaddr_storage peer;
        int len = sizeof(peer);
        SOCKET s = accept(static_cast<SOCKET>(m_socket), reinterpret_cast<sockaddr*>(&peer), &len);
        if (s != INVALID_SOCKET) {
            char text[64];
            AddressText(reinterpret_cast<const sockaddr*>(&peer), len, text, sizeof(text));
            Trace("Accept connection from %s", text);
            WinCESocket* client = new (std::nothrow) WinCESocket(TCP_CLIENT, static_cast<uintptr_t>(s), true);
            // Without an object to own it, the accepted handle would leak, so it is closed here.
            if (!client)
                closesocket(s);
            return client;
        }
        int e = WSAGetLastError();
        // No client yet, or one that gave up before it was accepted: neither harms the listener,
        // so it pauses for a second and tries again.
        if (e == WSAEWOULDBLOCK || e == WSAECONNRESET) {
            WSASetLastError(0);
            Sleep(1000);
            continue;
        }
        m_lastError = MapWsaError(e);
        WSASetLastError(0);
        Trace("Error: Could not accept connection. %s(%d)", oslStatusName(m_lastError), e);
        return nullptr;
    }
    return nullptr;
}
