// The stack's shared state, tick, adapter MAC and link socket choice for the native build (see NativeZvLink.h);
// the program's own live in C802Stack.cpp, Cellular802Timer.cpp and Cell802UDPSocket.cpp.
#include "NativeZvLink.h"

#include <atomic>
#include <cstring>

#include "connections/zv/C802Stack.h"
#include "connections/zv/Cell802Socket.h"

namespace {
C802Stack g_stack;
uint32_t g_tick = 0;
uint8_t g_mac[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
std::atomic<Cell802SocketFactory> g_factory{nullptr};
}  // namespace

void NativeZv_SetTick(uint32_t ms) { g_tick = ms; }
void NativeZv_SetAdapterMac(const uint8_t mac[6]) { std::memcpy(g_mac, mac, 6); }

C802Stack& Cell802State() { return g_stack; }
uint32_t Cell802Tick() { return g_tick; }

int GetAdapterMac(uint8_t mac[6], wchar_t* name, int capacity)
{
    std::memcpy(mac, g_mac, 6);
    if (name && capacity > 0)
        name[0] = 0;
    return 0;
}

Cell802Socket::~Cell802Socket()
{
    C802Stack& st = Cell802State();
    if (st.linkSocket == this)
        st.linkSocket = nullptr;
}

Cell802SocketFactory Cell802SetSocketFactory(Cell802SocketFactory factory) { return g_factory.exchange(factory); }

Cell802Socket* Cell802ChooseSocket()
{
    const Cell802SocketFactory f = g_factory.load();
    return f ? f(Cell802State().config.ndisLink != 0) : nullptr;
}
