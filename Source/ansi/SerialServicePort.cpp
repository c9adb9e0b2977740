/*
 * Owns one serial port built from its stored settings and sends blocks through the shared write
 * rule. Create comes first, then Open; until Create succeeds, Open answers
 * OSL_SERVICE_UNAVAILABLE, and so does Write for a block with data. Write wraps the object in a
 * short-lived target whose callbacks lead back to Close and Open around the operator's question,
 * which is why the receiver and the access mode are remembered here.
 */
#include "ansi/SerialServicePort.h"

#include <cstring>

#include "ansi/SerialWriteRetry.h"
#include "foundation/serial/oslSerialSettings.h"
#include "foundation/serial/oslSerialTask.h"

SerialServicePort::~SerialServicePort()
{
    Close();
    delete m_port;
}

oslStatus SerialServicePort::Create(uint32_t p, bool reprint)
{
    if (m_port != nullptr)
        return OSL_OK;
    const oslSerialPortSettings s = oslSerial_ReadPortSettings(p);
    oslStatus status = OSL_OK;
    // p counts from 1 while GetDeviceId takes an index from 0: port 2 passes 1.
    m_port = oslSerialPort::Create(oslSerialPort::GetDeviceId(p - 1), s.baud, s.databits, s.parity, s.stopbits,
                                   s.flowctrl, s.inputtmo, s.outputtmo, s.buffer, s.buffertime, s.retries,
                                   reprint ? s.reprint : 0, 0, &status);
    if (m_port == nullptr)
        return status != OSL_OK ? status : OSL_OUT_OF_MEMORY;
    // A port object may come back together with a failure status. It is dropped so that m_port
    // stays null and a later Create tries again instead of returning OSL_OK early.
    if (status != OSL_OK) {
        delete m_port;
        m_port = nullptr;
        return status;
    }
    m_bufferSize = s.buffer > 0 ? s.buffer : 2048;
    return OSL_OK;
}

void SerialServicePort::SetReceiver(oslSerialPort::SerialPortInputMsg::Receiver* receiver)
{
    m_receiver = receiver;
    if (m_port != nullptr)
        m_port->SetReceiver(receiver);
}

oslStatus SerialServicePort::Open(uint32_t access)
{
    if (m_port == nullptr)
        return OSL_SERVICE_UNAVAILABLE;
    m_access = access;
    return m_port->Open(access);
}

void SerialServicePort::Close()
{
    // Does nothing without a port or on one already closed, so the destructor can call it after an
    // earlier Close.
    if (m_port != nullptr && m_port->IsOpen())
        m_port->Close();
}

namespace {

// The service's port and the serial task's message box as the write rule sees them.
class PortWriteTarget : public SerialWriteTarget {
public:
    PortWriteTarget(SerialServicePort& port, oslSerialPort::SerialPortInputMsg::Receiver* receiver, uint32_t access)
        : m_port(port), m_receiver(receiver), m_access(access)
    {
    }
    oslStatus WriteOnce(const uint8_t* data, uint32_t length, uint32_t* written) override
    {
        return m_port.Port()->Write(data, length, written);
    }
    uint32_t Retries() override
    {
        uint32_t retries = 0;
        m_port.Port()->GetRetries(&retries);
        return retries;
    }
    void CloseForQuestion() override { m_port.Close(); }
    oslStatus AskWriteError() override
    {
        return oslSerialTask::MessagePopup(SerialServicePort::kWriteError, strlen(SerialServicePort::kWriteError), 0);
    }
    void ReopenAfterQuestion() override
    {
        // The receiver is set again before the port opens, so it is in place when input can
        // arrive.
        if (m_receiver != nullptr)
            m_port.Port()->SetReceiver(m_receiver);
        m_port.Open(m_access);
    }

private:
    SerialServicePort& m_port;
    oslSerialPort::SerialPortInputMsg::Receiver* m_receiver;
    uint32_t m_access;
};

}  // namespace

oslStatus SerialServicePort::Write(const uint8_t* data, uint32_t length, uint32_t* written)
{
    *written = 0;
    if (length == 0)
        return OSL_OK;
    if (data == nullptr)
        return OSL_BAD_PARAMETER;
    if (m_port == nullptr)
        return OSL_SERVICE_UNAVAILABLE;
    PortWriteTarget target(*this, m_receiver, m_access);
    return Serial_WriteWithRetries(target, data, length, written);
}
