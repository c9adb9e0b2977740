// The serial port of a serial service (the print server, the RF-modem bridge): made from the settings of
// serial.<p>, opened and closed by its service's thread, and written with the retries and the write-error
// question both services share.
#pragma once

#include <cstdint>

#include "foundation/serial/oslSerialPort.h"

class SerialServicePort {
public:
    static constexpr const char* kWriteError = "Error writing to serial port.";

    SerialServicePort() = default;
    ~SerialServicePort();
    SerialServicePort(const SerialServicePort&) = delete;
    SerialServicePort& operator=(const SerialServicePort&) = delete;

    // Makes the port object of serial.<p> (the p-th device found) with its settings, shared off. 0, or the
    // status of the port's creation (the object is then gone again).
    oslStatus Create(uint32_t p, bool reprint);
    // Who gets what the port reads (kept for the reopen after a write error).
    void SetReceiver(oslSerialPort::SerialPortInputMsg::Receiver* receiver);
    oslStatus Open(uint32_t access);
    void Close();
    bool Exists() const { return m_port != nullptr; }
    oslSerialPort* Port() const { return m_port; }
    uint32_t BufferSize() const { return m_bufferSize; }

    // Writes all bytes. A write that times out with part written goes on with the rest while fewer than the
    // port's retries setting attempts were made; any other failure, or the retries used up, closes the port, asks
    // "Error writing to serial port." (retry or cancel), and opens the port again. 0 once everything is written
    // (*written = length); else the answer (26 for cancel) or 17 without a port, with *written the bytes that
    // did go out. Never 0 for bytes that were not written.
    oslStatus Write(const uint8_t* data, uint32_t length, uint32_t* written);

private:
    oslSerialPort* m_port = nullptr;
    oslSerialPort::SerialPortInputMsg::Receiver* m_receiver = nullptr;
    uint32_t m_access = 0;
    uint32_t m_bufferSize = 2048;
};
