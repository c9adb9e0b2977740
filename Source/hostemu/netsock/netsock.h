// Thin layer over the platform's socket interface: every call answers 0 (success) or -1 (failure), and
// addresses travel in host byte order with their length (4 for IPv4). Keeps no state; any thread may call.
// The address conversions are shared with the foundation and live below it.
#pragma once

#include <cstdint>

#include "foundation/netconv/netsockConversions.h"

// Readiness flags of netsock_select.
enum : uint32_t {
    NETSOCK_READ = 1,
    NETSOCK_WRITE = 2,
    NETSOCK_EXCEPT = 4,
};

constexpr uint32_t NETSOCK_SOCKADDR_LENGTH = 16;
// Sockets a descriptor set of netsock_select holds; further ones are left out of that set.
constexpr uint32_t NETSOCK_SET_SIZE = 4096;

// Starts the socket library (version 1.1); may be called more than once.
int netsock_startup();
// kind 0: an IPv4 stream socket; any other kind fails without a call.
int netsock_socket(int32_t* socket, int kind);
int netsock_bind(int32_t socket, const void* address, uint32_t length);
int netsock_listen(int32_t socket, int backlog);
// On success the new socket and the length of the peer address are written back.
int netsock_accept(int32_t socket, void* address, uint32_t* length, int32_t* accepted);
// "Already connected" counts as success, so a non-blocking connect is polled by calling it again.
int netsock_connect(int32_t socket, const void* address, uint32_t length);
// "Would block" gives success with count 0; so does a graceful close by the peer (the caller tells the two
// apart by the readiness netsock_select reported). A failure leaves the count unwritten.
int netsock_recv(int32_t socket, void* buffer, uint32_t size, int flags, uint32_t* count);
int netsock_send(int32_t socket, const void* data, uint32_t length, int flags, uint32_t* count);
int netsock_close(int32_t socket);
int netsock_set_nonblocking(int32_t socket);
int netsock_set_linger(int32_t socket, uint16_t on, uint16_t seconds);
int netsock_set_nodelay(int32_t socket);
// Waits up to timeoutMs for the sockets' flags (NETSOCK_*); rewrites every flag word with what is ready and
// stores the number of ready sockets. A count of 0 returns at once. A failure leaves the flags unchanged.
int netsock_select(const int32_t* sockets, uint32_t* flags, uint32_t count, uint32_t timeoutMs, uint32_t* ready);
// addressLength 4, or 0 for the any-address; port 0 .. 65535; outLength must be 16.
int netsock_make_sockaddr(uint32_t address, uint32_t addressLength, uint32_t port, void* out, uint32_t outLength);
int netsock_parse_sockaddr(const void* sockaddr, uint32_t length, uint32_t* address, uint32_t* addressLength,
                           uint32_t* port);
// The first IPv4 address of the name.
int netsock_gethostbyname(const char* name, uint32_t* address, uint32_t* length);
// kind 0 only; the name buffer holds 256 bytes (a longer name is cut to 255 characters). Emptied first.
int netsock_gethostbyaddr(int kind, uint32_t address, uint32_t length, char* name);
