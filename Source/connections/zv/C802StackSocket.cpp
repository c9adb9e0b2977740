/*
 * Carries frames between the 802.ZV stack and a link driver device. Open finds the adapter's MAC
 * address and binds the device to it, and Recv and Send work only while that binding stands.
 * Results differ by method: Open returns true on failure, Recv gives -1, and Send gives 1.
 */
#include "connections/zv/C802StackSocket.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "connections/RmanDebug.h"
#include "connections/WinCESocket.h"

#define ZLOG(level, ...) RmanLog(RMAN_MOD_CELLULAR802, level, __VA_ARGS__)

namespace {
void Sleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
}  // namespace

C802StackSocket::C802StackSocket(NdisDevice* device) : m_device(device) {}

C802StackSocket::~C802StackSocket()
{
    Close();
    delete m_device;
}

bool C802StackSocket::Open()
{
    Cell802Config config;
    oslStatus r = ReadCellularConfig(&config);
    if (r != OSL_OK) {
        ZLOG(1, "C802StackSocket: Params failed: %s\n", oslStatusName(r));
        return true;
    }
    m_protocolType = static_cast<uint16_t>(config.protocolType);
    uint8_t mac[6];
    wchar_t name[260];
    int found = GetAdapterMac(mac, name, 260);
    // The adapter may appear late: 40 tries 500 ms apart wait up to about 20 seconds.
    for (int i = 0; found != 0 && i < 40; ++i) {
        Sleep(500);
        found = GetAdapterMac(mac, name, 260);
    }
    static const uint8_t none[6] = {};
    // On a reopen, an address unlike the one held gets 2 seconds to settle and is read again; the
    // second reading is then taken, changed or not.
    if (found == 0 && std::memcmp(m_mac, none, 6) != 0 && std::memcmp(m_mac, mac, 6) != 0) {
        Sleep(2000);
        found = GetAdapterMac(mac, name, 260);
    }
    if (found != 0) {
        ZLOG(1, "C802StackSocket: MAC failed: %s\n", oslStatusName(OSL_NOT_FOUND));
        return true;
    }
    std::memcpy(m_mac, mac, 6);
    ZLOG(1, "C802StackSocket: MacAddress=%02X:%02X:%02X:%02X:%02X:%02X\n", mac[0], mac[1], mac[2], mac[3], mac[4],
         mac[5]);
    if (!m_device)
        return true;
    int b = m_device->Bind(m_protocolType, m_mac);
    // One more try after a pause; a second failure is final.
    if (b != 0) {
        Sleep(500);
        b = m_device->Bind(m_protocolType, m_mac);
    }
    if (b != 0) {
        ZLOG(1, "C802StackSocket: NDIS bind failed: %s\n", oslStatusName(static_cast<oslStatus>(b)));
        return true;
    }
    m_bound = true;
    return false;
}

int C802StackSocket::Recv(uint8_t* buffer, int size)
{
    // m_bound is set only after Open has checked the device for null, so it also guards the
    // pointer.
    if (!m_bound)
        return -1;
    int n = 0;
    if (m_device->Read(buffer, size, &n) != 0) {
        ZLOG(1, "C802StackSocket: Read failed: %s\n", oslStatusName(OSL_READ_FAILED));
        return -1;
    }
    return n;
}

int C802StackSocket::Send(const uint8_t* frame, int length)
{
    if (!m_bound)
        return 1;
    const int r = m_device->Write(frame, length);
    if (r != 0) {
        ZLOG(1, "C802StackSocket: Write failed: %s\n", oslStatusName(static_cast<oslStatus>(r)));
        return 1;
    }
    return 0;
}

int C802StackSocket::Close()
{
    // Repeated calls do nothing. The device object is kept, so Open can bind it again.
    if (m_bound) {
        m_device->Close();
        m_bound = false;
    }
    return 0;
}
