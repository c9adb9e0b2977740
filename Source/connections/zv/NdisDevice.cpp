/*
 * Finds the adapter with a given MAC among the driver's bindings, then reads and writes whole
 * frames through it. Bind comes first, as it leaves the device open and sets the type filter that
 * Read applies.
 */
#include "connections/zv/NdisDevice.h"

#include <cstdio>
#include <cstring>

int NdisDevice::Bind(uint16_t protocolType, const uint8_t mac[6])
{
    for (int index = 0; index < BINDINGS; ++index) {
        if (!OpenFile()) {
            std::printf("Failed to open %s\n", Path());
            return 1;
        }
        // Code 4, past the last binding, reaches the caller unchanged.
        const int r = GetDeviceName(index);
        if (r != 0) {
            Close();
            return r;
        }
        if (!OpenNdisDevice()) {
            std::printf("Failed to access NDIS device %s\n", m_binding);
            Close();
            return 1;
        }
        uint8_t found[6];
        if (!GetSrcMac(found)) {
            std::printf("Failed to obtain network card MAC address\n");
            Close();
            return 1;
        }
        // On a match the device stays open for Read and Write.
        if (std::memcmp(found, mac, 6) == 0) {
            std::memcpy(m_mac, found, 6);
            m_filter = protocolType;
            return 0;
        }
        Close();
    }
    return 1;
}

int NdisDevice::Read(uint8_t* buffer, int size, int* length)
{
    *length = 0;
    int n = 0;
    if (ReadFrame(buffer, size, &n) != 0)
        return 1;
    // With filter 0x0999, bytes 08 00 give 0x0800, so the frame reads as length 0, not as an
    // error.
    if (n >= 14 && m_filter != 0 && static_cast<uint16_t>((buffer[12] << 8) | buffer[13]) != m_filter)
        n = 0;
    if (n > 0 && n < 14)
        n = 0;
    *length = n;
    return 0;
}

int NdisDevice::Write(const uint8_t* frame, int length)
{
    if (length > WRITE_MAX) {
        std::printf("write: Packet size is too big: %ul\n", static_cast<unsigned>(length));
        return 20;
    }
    return WriteFrame(frame, length);
}
