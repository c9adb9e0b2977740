/*
 * Helpers shared by the connection protocols: the status text, and the steps that hand host data
 * to a session's receiver.
 */
#include "connections/RmanProtocol.h"

#include <cstdio>
#include <cstring>

#include "connections/RmanAPI_Receiver.h"

oslStatus RmanFormatSocketStatus(char* buffer, int size, const char* host, int port, bool connected)
{
    if (!buffer || size <= 0)
        return OSL_BAD_PARAMETER;
    std::snprintf(buffer, static_cast<size_t>(size), "Host: %s\n\rPort: %d\n\r%s", host ? host : "", port,
                  connected ? "Connected.\n\r" : "Not Connected.\n\r");
    return OSL_OK;
}

// Having no receiver counts as room, so it never holds up reading; RmanDeliver then returns false.
bool RmanReceiverHasRoom(RmanAPI_Receiver* receiver, uint32_t worst)
{
    return receiver == nullptr || receiver->HostDataRoom() >= worst;
}

// Calls ToSession twice: with a null buffer to obtain one of the given length, then with that
// buffer filled. No buffer means nothing was delivered.
bool RmanDeliver(RmanAPI_Receiver* receiver, int type, const void* data, uint32_t length)
{
    if (!receiver)
        return false;
    void* buffer = receiver->ToSession(type, nullptr, length);
    if (!buffer)
        return false;
    if (length > 0)
        std::memcpy(buffer, data, length);
    receiver->ToSession(type, buffer, length);
    return true;
}
