// The driver link: 802.ZV frames as whole Ethernet frames of the configured type through the link driver's
// device, attached to the binding of the first network adapter.
#pragma once

#include <cstdint>

#include "connections/zv/Cell802Socket.h"
#include "connections/zv/NdisDevice.h"

class C802StackSocket : public Cell802Socket {
public:
    static constexpr const char* DEVICE_PATH = "\\\\.\\ZVv1prot";

    // Owns the device (the platform driver's, or its stand-in).
    explicit C802StackSocket(NdisDevice* device);
    ~C802StackSocket() override;

    bool Open() override;
    int Recv(uint8_t* buffer, int size) override;
    int Send(const uint8_t* frame, int length) override;
    int Close() override;

    bool Bound() const { return m_bound; }

private:
    bool m_bound = false;
    NdisDevice* m_device;
    uint16_t m_protocolType = 0;
    uint8_t m_mac[6] = {};
};
