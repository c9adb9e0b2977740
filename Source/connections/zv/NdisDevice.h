// The link driver's device as the 802.ZV stack asks it: open it, enumerate its bindings, attach to the one of
// the adapter in use, learn that adapter's MAC, read and write whole Ethernet frames. WinNdisDevice speaks to the
// platform's protocol driver with its control codes; the driver does not exist under Wine, where
// SubstituteNdisDevice stands in for it (see there for what it carries and what it cannot show).
#pragma once

#include <cstdint>

class NdisDevice {
public:
    static constexpr int BINDINGS = 12;          // only the first 12 bindings can be chosen
    static constexpr int WRITE_MAX = 2048;

    virtual ~NdisDevice() = default;
    // true = opened (and the driver's bindings are known).
    virtual bool OpenFile() = 0;
    // 0, 4 past the last binding, 1 on another error; the name is kept as the binding name.
    virtual int GetDeviceName(int index) = 0;
    virtual bool OpenNdisDevice() = 0;
    virtual bool GetSrcMac(uint8_t mac[6]) = 0;
    virtual void Close() = 0;

    // Attaches to the binding whose adapter has the MAC: 0, 1, or the binding enumeration's code.
    int Bind(uint16_t protocolType, const uint8_t mac[6]);
    // One frame: 0, or 1 on a failed read. A frame of another type than the filter reads as 0 bytes.
    int Read(uint8_t* buffer, int size, int* length);
    // 0; 20 for more than 2048 bytes; 1 when the write fails.
    int Write(const uint8_t* frame, int length);

    const char* BindingName() const { return m_binding; }
    const uint8_t* Mac() const { return m_mac; }

protected:
    virtual int ReadFrame(uint8_t* buffer, int size, int* length) = 0;
    virtual int WriteFrame(const uint8_t* frame, int length) = 0;
    virtual const char* Path() const = 0;

    char m_binding[256] = {};
    uint8_t m_mac[6] = {};
    uint16_t m_filter = 0;  // the frame's type field as it is on the wire; 0 = none
};

// The device of the platform's protocol driver (its control codes and buffer layouts).
NdisDevice* CreateWinNdisDevice(const char* path);
