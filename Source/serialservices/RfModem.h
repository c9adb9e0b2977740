// The RF-modem bridge: a device on serial port p reaches a host through the radio manager as if it sat on the
// radio network. What the device sends is collected in batches (serial.<p>.rfmodem.xmitcount bytes, or
// serial.<p>.rfmodem.xmitwait ms after a batch's first byte) and sent as 'R' messages of a radio-manager
// session of application type 7 (application index p, connection settings under serial.<p>.rfmodem.host);
// host data is written to the device. The bridge answers the base-station announcement itself.
//
// One task, "RfModem"; the radio-manager receiver only posts messages to it from the radio manager's thread.
// The mutex guards the batch and its fill count.
#pragma once

#include <atomic>
#include <cstdint>

#include "serialservices/SerialService.h"
#include "serialservices/SerialServicePort.h"
#include "connections/RmanAPI_Receiver.h"
#include "foundation/osl/Messages.h"
#include "foundation/osl/oslReceiver.h"
#include "foundation/osl/oslThread.h"
#include "foundation/osl/oslTimer.h"
#include "foundation/serial/oslSerialPort.h"
#include "foundation/serial/oslSerialTask.h"

class RmanSession;

class RfModem : public SerialService,
                public oslSerialPort::SerialPortInputMsg::Receiver,
                public oslTimer::TimeoutMsg::Receiver {
public:
    static constexpr const char* kAnnouncement = "Ef000ABase Initializing!";

    class RfModemRmanReceiver : public RmanAPI_Receiver {
    public:
        explicit RfModemRmanReceiver(RfModem* bridge) : m_bridge(bridge) {}
        // Radio manager's thread: posts host data ('H', command 2), resets ('A', command 1) and
        // initialisations ('I', command 0) to the bridge.
        void* ToSession(int type, void* buffer, uint32_t length) override;

    private:
        RfModem* m_bridge;
    };

    // A new bridge for serial port p (1 to 9), or null with *error set.
    static RfModem* Create(uint32_t* error, int port) { return CreateService<RfModem>(error, port); }
    ~RfModem() override;

    uint32_t Main() override;

    oslStatus QueueMsg(oslMessage* msg) override { return oslReceiver::QueueMsg(msg); }
    using SerialService::Handle;
    oslStatus Handle(SerialMsg* msg) override;
    oslStatus Handle(oslSerialPort::SerialPortInputMsg* msg) override;
    oslStatus Handle(oslTimer::TimeoutMsg* msg) override;

    // Bytes from the device, into the batch (bridge's thread).
    oslStatus DeviceData(const uint8_t* data, uint32_t length);
    // The batch as one 'R' message; 0 for an empty batch, 17 without a session, else the send's result (the
    // batch is emptied whatever the result; a refused batch is reported on the console).
    oslStatus SendBatch();

    uint32_t XmitCount() const { return m_xmitCount; }
    uint32_t XmitWait() const { return m_xmitWait; }
    // For the console and the tests.
    bool SessionOpen() const { return m_sessionOpen.load(); }
    uint32_t RefusedBatches() const { return m_refusedBatches.load(); }

private:
    friend class SerialService;
    RfModem(oslStatus* status, int port);
    oslStatus OpenSession();
    void HostData(const uint8_t* data, uint32_t length);

    RmanSession* m_rman = nullptr;
    RfModemRmanReceiver* m_receiver = nullptr;
    SerialServicePort m_device;
    uint8_t* m_batch = nullptr;   // guarded by m_mutex, with m_fill
    uint32_t m_capacity = 0;
    uint32_t m_fill = 0;
    oslTimer* m_batchTimer = nullptr;
    uint32_t m_xmitCount = 100;
    uint32_t m_xmitWait = 100;
    std::atomic<bool> m_sessionOpen{false};
    std::atomic<uint32_t> m_refusedBatches{0};
};
