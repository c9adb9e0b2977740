/*
 * Holds what a serial port has in common whatever the platform: its settings, fixed at
 * construction, and the receiver for incoming data. Opening, closing and writing are left to a
 * derived class, which reaches the settings through the protected fields, while callers use the
 * getters. The mutex made in the constructor guards the receiver, since it may be changed while
 * another thread delivers data.
 */
#include "foundation/serial/oslSerialPort.h"

#include "foundation/serial/oslSerialDevice.h"

oslSerialPort::oslSerialPort(uint32_t portId, uint32_t baud, uint32_t dataBits, uint32_t parity, uint32_t stopBits,
                             uint32_t flowControl, uint32_t inputTimeout, uint32_t outputTimeout,
                             uint32_t bufferSize, uint32_t bufferTime, uint32_t retries, uint32_t reprint,
                             uint32_t shared, oslStatus* status)
    : m_portId(portId), m_baud(baud), m_dataBits(dataBits), m_stopBits(stopBits), m_parity(parity),
      m_flowControl(flowControl), m_inputTimeout(inputTimeout), m_outputTimeout(outputTimeout),
      m_bufferSize(bufferSize), m_bufferTime(bufferTime), m_retries(retries), m_reprint(reprint),
      m_shared(shared) {
    oslStatus st = OSL_OK;
    m_mutex = oslMutex::Create(&st);
    // A null mutex without an error status is turned into an out-of-memory status, so OSL_OK means
    // the mutex exists.
    if (!m_mutex && st == OSL_OK) st = OSL_OUT_OF_MEMORY;
    if (status) *status = st;
}

oslSerialPort::~oslSerialPort() { delete m_mutex; }

uint32_t oslSerialPort::GetDeviceCount() { return osl_GetSerialDeviceCount(); }

uint32_t oslSerialPort::GetDeviceId(uint32_t index) {
    const oslSerialDeviceEntry* e = osl_GetSerialDeviceAt(index);
    return e ? e->id : 0;
}

#define OSL_SERIAL_GETTER(name, field)              \
    oslStatus oslSerialPort::name(uint32_t* value) { \
        if (!value) return OSL_BAD_PARAMETER;        \
        *value = field;                              \
        return OSL_OK;                               \
    }
OSL_SERIAL_GETTER(GetBaud, m_baud)
OSL_SERIAL_GETTER(GetDataBits, m_dataBits)
OSL_SERIAL_GETTER(GetParity, m_parity)
OSL_SERIAL_GETTER(GetStopBits, m_stopBits)
OSL_SERIAL_GETTER(GetFlowControl, m_flowControl)
OSL_SERIAL_GETTER(GetInputTimeout, m_inputTimeout)
OSL_SERIAL_GETTER(GetOutputTimeout, m_outputTimeout)
OSL_SERIAL_GETTER(GetBufferSize, m_bufferSize)
OSL_SERIAL_GETTER(GetBufferTime, m_bufferTime)
OSL_SERIAL_GETTER(GetRetries, m_retries)
OSL_SERIAL_GETTER(GetReprint, m_reprint)
OSL_SERIAL_GETTER(GetShared, m_shared)
#undef OSL_SERIAL_GETTER

oslStatus oslSerialPort::WriteByte(uint8_t byte) {
    uint32_t written = 0;
    // Write gets the address of this call's own parameter, so an implementation must finish with
    // the byte or copy it before returning.
    return Write(&byte, 1, &written);
}

void oslSerialPort::SetReceiver(SerialPortInputMsg::Receiver* receiver) {
    // The mutex is null when the constructor failed, hence the test.
    if (m_mutex) m_mutex->Lock();
    m_receiver = receiver;
    if (m_mutex) m_mutex->Unlock();
}
