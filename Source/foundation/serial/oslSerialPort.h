// A serial port: the settings of one port, open, close and write. Data read from the port arrives as
// oslSerialPort::SerialPortInputMsg messages at the port's input receiver.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/osl/oslMessage.h"
#include "foundation/osl/oslMutex.h"
#include "foundation/serial/oslSerialSettings.h"
#include "foundation/util/oslStatus.h"

class oslSerialPort {
public:
    // Data read by a port's reader thread: the port, and the bytes (owned, allocated with new[]).
    class SerialPortInputMsg : public oslMessageOf<SerialPortInputMsg> {
    public:
        SerialPortInputMsg(oslSerialPort* port, uint8_t* data, uint32_t length)
            : m_port(port), m_length(length), m_data(data) {}
        ~SerialPortInputMsg() override { delete[] m_data; }
        oslSerialPort* GetPort() const { return m_port; }
        uint32_t GetLength() const { return m_length; }
        // 15 when the message holds no data (out-parameter untouched); with release the caller now frees it.
        oslStatus GetData(uint8_t** data, bool release) {
            if (!m_data) return OSL_ACCESS_DENIED;
            *data = m_data;
            if (release) m_data = nullptr;
            return OSL_OK;
        }

    private:
        oslSerialPort* m_port;
        uint32_t m_length;
        uint8_t* m_data;
    };

    // The platform's port for a device id with the twelve settings; status 2 when it cannot be allocated,
    // 19 when the id has no device name. The caller deletes a port whose status is not 0.
    static oslSerialPort* Create(uint32_t portId, uint32_t baud, uint32_t dataBits, uint32_t parity,
                                 uint32_t stopBits, uint32_t flowControl, uint32_t inputTimeout,
                                 uint32_t outputTimeout, uint32_t bufferSize, uint32_t bufferTime,
                                 uint32_t retries, uint32_t reprint, uint32_t shared, oslStatus* status);
    // Number of serial devices found on the system; serial port n of the configuration is the device at
    // index n - 1.
    static uint32_t GetDeviceCount();
    // Device id of the entry at an index from 0; 0 outside the list.
    static uint32_t GetDeviceId(uint32_t index);

    oslSerialPort(uint32_t portId, uint32_t baud, uint32_t dataBits, uint32_t parity, uint32_t stopBits,
                  uint32_t flowControl, uint32_t inputTimeout, uint32_t outputTimeout, uint32_t bufferSize,
                  uint32_t bufferTime, uint32_t retries, uint32_t reprint, uint32_t shared, oslStatus* status);
    virtual ~oslSerialPort();
    oslSerialPort(const oslSerialPort&) = delete;
    oslSerialPort& operator=(const oslSerialPort&) = delete;

    // access: 1 read, 2 write, 3 both.
    virtual oslStatus Open(uint32_t access) = 0;
    virtual void Close() = 0;
    virtual oslStatus GetBaud(uint32_t* value);
    virtual oslStatus GetDataBits(uint32_t* value);
    virtual oslStatus GetParity(uint32_t* value);
    virtual oslStatus GetStopBits(uint32_t* value);
    virtual oslStatus GetFlowControl(uint32_t* value);
    virtual oslStatus GetInputTimeout(uint32_t* value);
    virtual oslStatus GetOutputTimeout(uint32_t* value);
    virtual oslStatus GetBufferSize(uint32_t* value);
    virtual oslStatus GetBufferTime(uint32_t* value);
    virtual oslStatus GetRetries(uint32_t* value);
    virtual oslStatus GetReprint(uint32_t* value);
    virtual oslStatus GetShared(uint32_t* value);
    virtual void SetDeviceName(const wchar_t* name) {}
    virtual oslStatus Write(const uint8_t* bytes, uint32_t length, uint32_t* written) = 0;
    virtual oslStatus WriteByte(uint8_t byte);

    // Who gets the data read from the port (null: nobody; it is then dropped).
    void SetReceiver(SerialPortInputMsg::Receiver* receiver);
    uint32_t GetAccess() const { return m_access.load(); }
    bool IsOpen() const { return m_open.load(); }
    uint32_t GetPortId() const { return m_portId; }

    // Close requests the serial task has queued for this port and the port has not yet carried out. Only the
    // serial task counts it up (under its mutex); Close counts it down on the task's thread.
    std::atomic<int32_t> m_pendingCloses{0};

protected:
    uint32_t m_portId;
    uint32_t m_baud, m_dataBits, m_stopBits, m_parity, m_flowControl;
    uint32_t m_inputTimeout, m_outputTimeout, m_bufferSize, m_bufferTime, m_retries, m_reprint, m_shared;
    // Read by other threads (the serial task asks from the sessions' threads); written by Open, Close and the
    // reader's reopen.
    std::atomic<bool> m_open{false};
    std::atomic<uint32_t> m_access{0};
    // m_mutex guards m_receiver (and, in the platform port, what the reader does with the device).
    SerialPortInputMsg::Receiver* m_receiver = nullptr;
    oslMutex* m_mutex = nullptr;
};
