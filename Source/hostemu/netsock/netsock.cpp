/*
 * Wraps Winsock for IPv4 TCP behind plain integers, so that callers need no Winsock types. Results
 * are 0 or -1, with values passed back through pointers; addresses and ports cross the interface
 * in host byte order and are swapped only inside the socket address helpers and name look-ups.
 * netsock_startup has to succeed before the other calls can work. On a non-blocking socket, send
 * and receive report "would block" as success with a count of 0, and netsock_select tells when to
 * try again.
 */
#include "hostemu/netsock/netsock.h"

// The descriptor sets of netsock_select hold NETSOCK_SET_SIZE sockets.
#define FD_SETSIZE 4096
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <new>

// AddToSet limits itself by NETSOCK_SET_SIZE while the arrays in fd_set are sized by FD_SETSIZE;
// if the two differed, it could write past an array.
static_assert(FD_SETSIZE == NETSOCK_SET_SIZE, "the descriptor sets must hold what netsock_select puts in");
static_assert(sizeof(sockaddr_in) == NETSOCK_SOCKADDR_LENGTH, "an IPv4 socket address is 16 bytes");

// Asks for Winsock 1.1. Each successful call needs its own WSACleanup.
int netsock_startup()
{
    WSADATA data;
    return WSAStartup(MAKEWORD(1, 1), &data) == 0 ? 0 : -1;
}

// Kind 0, a TCP stream over IPv4, is the only kind accepted. The handle is narrowed to 32 bits for
// the caller and widened again in the other functions.
int netsock_socket(int32_t* out, int kind)
{
    if (!out || kind != 0)
        return -1;
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return -1;
    *out = static_cast<int32_t>(s);
    return 0;
}

int netsock_bind(int32_t s, const void* address, uint32_t length)
{
    if (!address || length != NETSOCK_SOCKADDR_LENGTH)
        return -1;
    return ::bind(static_cast<SOCKET>(s), static_cast<const sockaddr*>(address), static_cast<int>(length)) == 0
               ? 0
               : -1;
}

int netsock_listen(int32_t s, int backlog) { return ::listen(static_cast<SOCKET>(s), backlog) == 0 ? 0 : -1; }

// The peer's address is asked for only when both address and length are given. length is read as
// the size of the buffer and then overwritten with the size used.
int netsock_accept(int32_t s, void* address, uint32_t* length, int32_t* accepted)
{
    if (!accepted)
        return -1;
    int n = length ? static_cast<int>(*length) : 0;
    SOCKET a = ::accept(static_cast<SOCKET>(s), static_cast<sockaddr*>(address), address && length ? &n : nullptr);
    if (a == INVALID_SOCKET)
        return -1;
    *accepted = static_cast<int32_t>(a);
    if (length)
        *length = static_cast<uint32_t>(n);
    return 0;
}

int netsock_connect(int32_t s, const void* address, uint32_t length)
{
    if (!address || length != NETSOCK_SOCKADDR_LENGTH)
        return -1;
    if (::connect(static_cast<SOCKET>(s), static_cast<const sockaddr*>(address), static_cast<int>(length)) == 0)
        return 0;
    // A socket that is already connected counts as success, so a caller can repeat the call on a
    // non-blocking socket until the connection stands.
    return WSAGetLastError() == WSAEISCONN ? 0 : -1;
}

// A null buffer is accepted only with size 0. When nothing has arrived on a non-blocking socket
// the call succeeds with a count of 0.
int netsock_recv(int32_t s, void* buffer, uint32_t size, int flags, uint32_t* count)
{
    if (!count || (size > 0 && !buffer))
        return -1;
    int n = ::recv(static_cast<SOCKET>(s), static_cast<char*>(buffer), static_cast<int>(size), flags);
    if (n == SOCKET_ERROR) {
        if (WSAGetLastError() != WSAEWOULDBLOCK)
            return -1;
        n = 0;
    }
    *count = static_cast<uint32_t>(n);
    return 0;
}

// The count may be smaller than length, and is 0 when the send buffer is full on a non-blocking
// socket; the caller has to send the rest again.
int netsock_send(int32_t s, const void* data, uint32_t length, int flags, uint32_t* count)
{
    if (!count || (length > 0 && !data))
        return -1;
    int n = ::send(static_cast<SOCKET>(s), static_cast<const char*>(data), static_cast<int>(length), flags);
    if (n == SOCKET_ERROR) {
        if (WSAGetLastError() != WSAEWOULDBLOCK)
            return -1;
        n = 0;
    }
    *count = static_cast<uint32_t>(n);
    return 0;
}

int netsock_close(int32_t s) { return ::closesocket(static_cast<SOCKET>(s)) == 0 ? 0 : -1; }

int netsock_set_nonblocking(int32_t s)
{
    u_long on = 1;
    ::ioctlsocket(static_cast<SOCKET>(s), FIONBIO, &on);
    return 0;
}

// With on set and seconds 0, closing the socket drops unsent data and resets the connection at
// once.
int netsock_set_linger(int32_t s, uint16_t on, uint16_t seconds)
{
    linger l;
    l.l_onoff = on;
    l.l_linger = seconds;
    return ::setsockopt(static_cast<SOCKET>(s), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l),
                        sizeof(l)) == 0
               ? 0
               : -1;
}

// Turns off the Nagle algorithm, so small writes go out without waiting for earlier ones to be
// acknowledged.
int netsock_set_nodelay(int32_t s)
{
    BOOL on = TRUE;
    return ::setsockopt(static_cast<SOCKET>(s), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on),
                        sizeof(on)) == 0
               ? 0
               : -1;
}

namespace {
// Winsock's FD_SET stops adding at FD_SETSIZE itself; this keeps that bound visible and exact.
void AddToSet(fd_set* set, SOCKET s)
{
    if (set->fd_count < NETSOCK_SET_SIZE)
        set->fd_array[set->fd_count++] = s;
}
}  // namespace

// flags works both ways: it names the conditions to wait for and is overwritten with those that
// hold, so it must be filled again before each call. On failure it is left as it was.
int netsock_select(const int32_t* sockets, uint32_t* flags, uint32_t count, uint32_t timeoutMs, uint32_t* ready)
{
    if (!ready)
        return -1;
    // Tested before the arrays, so that null arrays are fine with a count of 0. This returns at
    // once, without waiting for the timeout.
    if (count == 0) {
        *ready = 0;
        return 0;
    }
    if (!sockets || !flags)
        return -1;
    // Three sets of 4096 sockets are 48 KB: kept off the caller's stack.
    struct Sets {
        fd_set read, write, except;
    };
    Sets* sets = new (std::nothrow) Sets;
    if (!sets)
        return -1;
    // Setting the counts to 0 is enough to empty the sets, since the arrays are read only up to
    // fd_count.
    sets->read.fd_count = sets->write.fd_count = sets->except.fd_count = 0;
    int32_t highest = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const SOCKET s = static_cast<SOCKET>(sockets[i]);
        if (flags[i] & NETSOCK_READ)
            AddToSet(&sets->read, s);
        if (flags[i] & NETSOCK_WRITE)
            AddToSet(&sets->write, s);
        if (flags[i] & NETSOCK_EXCEPT)
            AddToSet(&sets->except, s);
        if (sockets[i] > highest)
            highest = sockets[i];
    }
    timeval tv;
    tv.tv_sec = 0;
    tv.tv_usec = static_cast<long>(timeoutMs) * 1000;
    // An empty set is passed as null: Winsock refuses a call whose three sets are all empty.
    fd_set* r = sets->read.fd_count ? &sets->read : nullptr;
    fd_set* w = sets->write.fd_count ? &sets->write : nullptr;
    fd_set* e = sets->except.fd_count ? &sets->except : nullptr;
    int n;
    if (!r && !w && !e) {
        // With no condition asked for, the call still takes its time, so a polling loop around it
        // does not spin.
        Sleep(timeoutMs);
        n = 0;
    } else {
        // Winsock ignores the first argument. On return each set holds only its ready sockets,
        // which is what the membership tests below rely on.
        n = ::select(highest + 1, r, w, e, &tv);
    }
    if (n == SOCKET_ERROR) {
        delete sets;
        return -1;
    }
    *ready = static_cast<uint32_t>(n);
    for (uint32_t i = 0; i < count; ++i) {
        const SOCKET s = static_cast<SOCKET>(sockets[i]);
        uint32_t f = 0;
        if (r && FD_ISSET(s, r))
            f |= NETSOCK_READ;
        if (w && FD_ISSET(s, w))
            f |= NETSOCK_WRITE;
        if (e && FD_ISSET(s, e))
            f |= NETSOCK_EXCEPT;
        flags[i] = f;
    }
    delete sets;
    return 0;
}

// Fills the 16 byte form that bind and connect expect. An address length of 0 means any local
// address and the address value is then ignored; with length 4, 0x7F000001 becomes the bytes 127,
// 0, 0, 1.
int netsock_make_sockaddr(uint32_t address, uint32_t addressLength, uint32_t port, void* out, uint32_t outLength)
{
    // The whole 16-bit port range: the settings that give ports allow up to 65535.
    if (!out || outLength != NETSOCK_SOCKADDR_LENGTH || port > 0xFFFF || (addressLength != 4 && addressLength != 0))
        return -1;
    sockaddr_in a;
    std::memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<u_short>(port));
    a.sin_addr.s_addr = addressLength == 0 ? htonl(INADDR_ANY) : htonl(address);
    std::memcpy(out, &a, sizeof(a));
    return 0;
}

// The reverse of netsock_make_sockaddr; each output may be null if it is not wanted. The address
// family is not looked at.
int netsock_parse_sockaddr(const void* sockaddr, uint32_t length, uint32_t* address, uint32_t* addressLength,
                           uint32_t* port)
{
    if (!sockaddr || length != NETSOCK_SOCKADDR_LENGTH)
        return -1;
    sockaddr_in a;
    // Copied rather than cast, so the caller's bytes need no particular alignment.
    std::memcpy(&a, sockaddr, sizeof(a));
    if (address)
        *address = ntohl(a.sin_addr.s_addr);
    if (addressLength)
        *addressLength = 4;
    if (port)
        *port = ntohs(a.sin_port);
    return 0;
}

// Hands back the first IPv4 address in host byte order, with length 4. On failure neither output
// is written.
int netsock_gethostbyname(const char* name, uint32_t* address, uint32_t* length)
{
    if (!name || !address || !length)
        return -1;
    addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    // Without a socket type the same address could be listed once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &list) != 0 || !list)
        return -1;
    int result = -1;
    for (addrinfo* p = list; p; p = p->ai_next) {
        if (p->ai_family == AF_INET && p->ai_addrlen >= sizeof(sockaddr_in)) {
            *address = ntohl(reinterpret_cast<sockaddr_in*>(p->ai_addr)->sin_addr.s_addr);
            *length = 4;
            result = 0;
            break;
        }
    }
    // The list belongs to this function and is released whether or not an address was found.
    freeaddrinfo(list);
    return result;
}

// name must have room for 256 bytes. It is emptied before the other arguments are checked, so
// after a failure it holds an empty string.
int netsock_gethostbyaddr(int kind, uint32_t address, uint32_t length, char* name)
{
    if (name)
        name[0] = 0;
    if (!name || kind != 0 || length != 4)
        return -1;
    sockaddr_in a;
    std::memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    char host[NI_MAXHOST];
    // NI_NAMEREQD makes an address without a name an error; otherwise its dotted form would come
    // back as if it were a name.
    if (getnameinfo(reinterpret_cast<sockaddr*>(&a), sizeof(a), host, sizeof(host), nullptr, 0, NI_NAMEREQD) != 0)
        return -1;
    // Longer names are cut to 255 characters, and strncpy adds no zero in that case, so the last
    // byte is set by hand.
    std::strncpy(name, host, 255);
    name[255] = 0;
    return 0;
}
