// Stands in for the link driver, which does not exist under Wine: the same device operations, carried over a
// loopback TCP connection to the project's helper (zv/base/zv_ndis_helper.py), a native program that holds a
// raw packet socket (AF_PACKET) on each interface of the test's network namespace. Whole Ethernet frames go both
// ways; the bindings are the helper's interfaces with their MACs.
//
// What it cannot show: the driver's own behaviour (its bind wait, its queueing and filtering inside the kernel,
// the timing of a read on the real device); the control codes and buffer layouts are WinNdisDevice's alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connections/zv/NdisDevice.h"

class Socket;

class SubstituteNdisDevice : public NdisDevice {
public:
    explicit SubstituteNdisDevice(uint16_t helperPort);
    ~SubstituteNdisDevice() override;

    bool OpenFile() override;
    int GetDeviceName(int index) override;
    bool OpenNdisDevice() override;
    bool GetSrcMac(uint8_t mac[6]) override;
    void Close() override;

protected:
    int ReadFrame(uint8_t* buffer, int size, int* length) override;
    int WriteFrame(const uint8_t* frame, int length) override;
    const char* Path() const override { return "substitute"; }

private:
    struct Binding {
        std::string name;
        uint8_t mac[6];
    };
    bool SendMessage(char kind, const uint8_t* data, int length);
    // Takes one whole message from what arrived; false when none is complete.
    bool TakeMessage(char* kind, std::vector<uint8_t>* payload);
    bool Await(char kind, std::vector<uint8_t>* payload);
    void Pull();

    uint16_t m_port;
    Socket* m_socket = nullptr;
    std::vector<uint8_t> m_in;
    std::vector<Binding> m_bindings;
    int m_index = -1;
};
