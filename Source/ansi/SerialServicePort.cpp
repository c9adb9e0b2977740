#include "ansi/SerialServicePort.h"

#include <cstring>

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
    m_port = oslSerialPort::Create(oslSerialPort::GetDeviceId(p - 1), s.baud, s.databits, s.parity, s.stopbits,
                                   s.flowctrl, s.inputtmo, s.outputtmo, s.buffer, s.buffertime, s.retries,
                                   reprint ? s.reprint : 0, 0, &status);
    if (m_port == nullptr)
        return status != OSL_OK ? status : OSL_OUT_OF_MEMORY;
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
    if (m_port != nullptr && m_port->IsOpen())
        m_port->Close();
}

oslStatus SerialServicePort::Write(const uint8_t* data, uint32_t length, uint32_t* written)
{
    *written = 0;
    if (length == 0)
        return OSL_OK;
    if (data == nullptr)
        return OSL_BAD_PARAMETER;
    if (m_port == nullptr)
        return OSL_SERVICE_UNAVAILABLE;
    uint32_t retries = 0;
    m_port->GetRetries(&retries);
    uint32_t tries = 0;
    for (;;) {
        uint32_t n = 0;
        const oslStatus result = m_port->Write(data + *written, length - *written, &n);
        *written += n < length - *written ? n : length - *written;
        if (*written >= length && (result == OSL_OK || result == OSL_TIMED_OUT))
            return OSL_OK;
        if (result == OSL_TIMED_OUT && tries + 1 < retries) {
            ++tries;
            continue;
        }
        tries = 0;
        Close();
        const oslStatus answer = oslSerialTask::MessagePopup(kWriteError, strlen(kWriteError), 0);
        if (m_receiver != nullptr)
            m_port->SetReceiver(m_receiver);
        Open(m_access);
        if (answer != OSL_OK)
            return answer;
    }
}
