/*
 * Wraps the platform's IPv4 text and byte-order calls; the two text conversions swap between the
 * network order those calls use and the host order callers hold.
 */
#include "foundation/netconv/netsockConversions.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#endif

#include <cstring>

namespace {
const size_t kTextSize = 16;  // "255.255.255.255" and its terminator
}

int netsock_inet_addr(const char* text, uint32_t* address, uint32_t* length)
{
    if (address)
        *address = 0;
    if (length)
        *length = 4;  // written whatever the outcome
    if (!text || !address || !length)
        return -1;
    const uint32_t value = static_cast<uint32_t>(inet_addr(text));
    // The error value is all ones, so it reads the same in either byte order and can be tested
    // before the swap.
    if (value == INADDR_NONE)
        return -1;
    *address = ntohl(value);
    return 0;
}

int netsock_inet_ntoa(const uint32_t* address, uint32_t length, char* text)
{
    if (!text)
        return -1;
    text[0] = '\0';
    if (!address || length != 4)
        return -1;
    in_addr network;
    network.s_addr = htonl(*address);
    const char* dotted = inet_ntoa(network);  // per-thread buffer of the platform
    if (!dotted || std::strlen(dotted) >= kTextSize)
        return -1;
    std::memcpy(text, dotted, std::strlen(dotted) + 1);
    return 0;
}

uint32_t netsock_htonl(uint32_t value)
{
    return htonl(value);
}

uint32_t netsock_ntohl(uint32_t value)
{
    return ntohl(value);
}
