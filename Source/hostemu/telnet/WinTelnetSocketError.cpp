/*
 * Gives the calling thread's most recent Winsock error as an integer.
 */
#include <winsock2.h>

#include "hostemu/telnet/TelnetSocketError.h"

int32_t tel_lastSocketError() { return WSAGetLastError(); }
