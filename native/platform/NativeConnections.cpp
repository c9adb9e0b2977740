// The connection layer's platform answers in the native build, which has no network: a socket can be made but
// never connects, and no session has settings. Enough for the protocols' host-data receivers to be fuzzed;
// the Winsock socket lives in connections/WinCESocket.cpp.
#include "connections/RmanConfig.h"
#include "connections/RmanDebug.h"
#include "connections/WinCESocket.h"

#include <cstdarg>
#include <cstdio>
#include <new>

WinCESocket::WinCESocket(int type, uintptr_t acceptedHandle, bool accepted)
    : m_stream(type != UDP), m_socket(acceptedHandle)
{
}

WinCESocket::~WinCESocket() = default;

oslStatus WinCESocket::Create(WinCESocket** out, int type)
{
    if (!out)
        return OSL_BAD_PARAMETER;
    *out = new (std::nothrow) WinCESocket(type, 0, false);
    return *out ? OSL_OK : OSL_OUT_OF_MEMORY;
}

oslStatus WinCESocket::Connect() { return OSL_NOT_SUPPORTED; }
oslStatus WinCESocket::ConnectTo(const char*, uint16_t) { return OSL_NOT_SUPPORTED; }
oslStatus WinCESocket::Disconnect() { return OSL_OK; }
oslStatus WinCESocket::Recv(void*, uint32_t, uint32_t* length)
{
    if (length)
        *length = 0;
    return OSL_NOT_SUPPORTED;
}
oslStatus WinCESocket::RecvFrom(void*, uint32_t, uint32_t* length, uint32_t*, uint16_t*) { return Recv(nullptr, 0, length); }
oslStatus WinCESocket::Send(const void*, uint32_t, uint32_t* sent)
{
    if (sent)
        *sent = 0;
    return OSL_NOT_SUPPORTED;
}
oslStatus WinCESocket::Flush() { return OSL_NOT_SUPPORTED; }
uint32_t WinCESocket::SendRoom() { return 0; }
oslStatus WinCESocket::SendTo(const void* data, uint32_t length, uint32_t, uint16_t, uint32_t* sent)
{
    return Send(data, length, sent);
}
oslStatus WinCESocket::Bind(uint16_t) { return OSL_NOT_SUPPORTED; }
oslStatus WinCESocket::JoinMulticastGroup(uint32_t) { return OSL_NOT_SUPPORTED; }
oslStatus WinCESocket::DropMulticastGroup(uint32_t) { return OSL_NOT_SUPPORTED; }
oslStatus WinCESocket::Listen() { return OSL_NOT_SUPPORTED; }
WinCESocket* WinCESocket::Accept() { return nullptr; }
uintptr_t WinCESocket::HandleToWatch() { return 0; }
void WinCESocket::NothingToRead(uintptr_t) {}

oslStatus RmanCfg_GetInt(const char*, int32_t*) { return OSL_NOT_FOUND; }
oslStatus RmanCfg_GetBool(const char*, bool*) { return OSL_NOT_FOUND; }
oslStatus RmanCfg_GetString(const char*, char* buffer, uint32_t size)
{
    if (buffer && size)
        buffer[0] = '\0';
    return OSL_NOT_FOUND;
}
oslStatus RmanCfg_CheckBranch(const char*) { return OSL_NOT_FOUND; }

// Traces are formatted, so a format that does not match its arguments still shows, and then dropped.
int RmanLogV(int module, int level, const char* format, va_list args)
{
    char line[512];
    return std::vsnprintf(line, sizeof line, format, args);
}

int RmanLog(int module, int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = RmanLogV(module, level, format, args);
    va_end(args);
    return n;
}
