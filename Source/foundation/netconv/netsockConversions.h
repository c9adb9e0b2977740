// The address conversions of the netsock family: every call answers 0 (success) or -1 (failure), and
// addresses travel in host byte order with their length (4 for IPv4). Keeps no state; any thread may call.
// They sit below the foundation's utilities (the IPv4 address value parses and formats through them); the
// socket operations of the family live with the host emulations in hostemu/netsock.
#pragma once

#include <cstdint>

// Dotted IPv4 text -> address in host order. Both outputs are cleared first and the length is 4 in every
// case; -1 when the text is no dotted address, which includes "255.255.255.255" (the platform conversion
// cannot tell that address from its error value).
int netsock_inet_addr(const char* text, uint32_t* address, uint32_t* length);

// Address in host order (length must be 4) -> dotted text, terminated, in a buffer of at least 16 bytes.
// The buffer is emptied first; -1 when the length is not 4.
int netsock_inet_ntoa(const uint32_t* address, uint32_t length, char* text);

uint32_t netsock_htonl(uint32_t value);
uint32_t netsock_ntohl(uint32_t value);
