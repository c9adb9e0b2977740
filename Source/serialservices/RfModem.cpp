/*
 * Carries data between a serial device and a host session. Host data enters through ToSession,
 * which wraps it in a SerialMsg for the bridge, and Handle writes it to the device. Device bytes
 * are collected in m_batch and go to the host when m_xmitCount of them are there or the one-shot
 * timer expires. The device path, the timer and the answer to the host's announcement share
 * m_batch and m_fill, so each takes m_mutex before it uses them and calls SendBatch.
 */
#include "serialservices/RfModem.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "connections/RmanSession.h"
#include "foundation/config/cfgKeywords.h"
#include "foundation/config/oslBranch.h"
#include "foundation/config/oslKey.h"
#include "foundation/osl/oslMutex.h"
#include "foundation/osl/oslPlatform.h"

namespace {
constexpr size_t kAnswerLength = 10;  // the nine characters of the answer and the zero that ends them
}

// ---- the radio-manager receiver -----------------------------------------------------------------------------

void* RfModem::RfModemRmanReceiver::ToSession(int type, void* buffer, uint32_t length)
{
    int32_t command = -1;
    switch (type) {
    case RMAN_MSG_HOST:
        // A host message without a buffer is a request for one, and a length of 0 still gets one
        // byte. Buffers handed in are freed here with delete[], so they must come from new
        // uint8_t[] as this one does.
        if (buffer == nullptr)
            return new (std::nothrow) uint8_t[length > 0 ? length : 1];
        command = SerialMsg::Write;
        break;
    case RMAN_MSG_RESET: command = SerialMsg::Close; break;
    case RMAN_MSG_INIT: command = SerialMsg::Open; break;
    default:
        // The buffer is owned here even when its type is not handled, so it must be freed.
        delete[] static_cast<uint8_t*>(buffer);
        return nullptr;
    }
    uint8_t* data = command == SerialMsg::Write ? static_cast<uint8_t*>(buffer) : nullptr;
    // Reset and init messages carry no data to the bridge, so their buffer is freed now and their
    // length set to 0 below.
    if (command != SerialMsg::Write)
        delete[] static_cast<uint8_t*>(buffer);
    SerialMsg* msg = new (std::nothrow) SerialMsg(command, data);
    if (msg == nullptr) {
        delete[] data;  // the host data is lost: nothing can carry it
        return nullptr;
    }
    msg->SetLength(data != nullptr ? length : 0);
    // Once sent, the message belongs to the bridge, whose Handle deletes it; a refused one is
    // deleted here.
    if (msg->Send(static_cast<SerialMsg::Receiver*>(m_bridge)) != OSL_OK)
        delete msg;
    return nullptr;
}

// ---- the bridge ---------------------------------------------------------------------------------------------

RfModem::RfModem(oslStatus* status, int port) : SerialService(status, "RfModem", port)
{
    if (*status != OSL_OK)
        return;
    oslStatus st = OSL_OK;
    oslBranch branch(&st);  // an empty branch is no path yet: only the root's status counts
    *status = SettingsBranch(&branch, cfgID_rfmodem);
    if (*status != OSL_OK)
        return;
    for (auto [id, value] : {std::pair<int32_t, uint32_t*>{cfgID_xmitwait, &m_xmitWait}, {cfgID_xmitcount, &m_xmitCount}}) {
        oslKey key(&st, &branch, id);
        uint32_t read = 0;
        // A key that cannot be read leaves the member at its preset value.
        if (st == OSL_OK && key.GetValue(&read) == OSL_OK)
            *value = read;
        // Reset so that a failure on the first key does not keep the second from being read.
        st = OSL_OK;
    }
    // A count of 0 becomes 1, which sends each device byte on its own.
    if (m_xmitCount == 0)
        m_xmitCount = 1;
    // At least 10, because HostData puts its ten-byte answer into m_batch whatever the configured
    // count: a count of 4 gives 10 bytes, a count of 64 gives 64.
    m_capacity = m_xmitCount > 10 ? m_xmitCount : 10;
    m_batch = new (std::nothrow) uint8_t[m_capacity];
    if (m_batch == nullptr) {
        *status = OSL_OUT_OF_MEMORY;
        return;
    }
    // The 1000 is just a starting value; DeviceData sets the period from m_xmitWait before each
    // start.
    m_batchTimer = new (std::nothrow) oslTimer(status, this, oslTimer::OneShot, 1000);
    if (m_batchTimer == nullptr)
        *status = OSL_OUT_OF_MEMORY;
}

RfModem::~RfModem()
{
    // The task ends first, then the timer, and the batch memory goes last, because both of them
    // lead to code that uses it.
    if (IsRunning())
        End();
    if (m_batchTimer != nullptr)
        m_batchTimer->Stop();
    delete m_batchTimer;
    delete[] m_batch;
}

oslStatus RfModem::OpenSession()
{
    const oslStatus opened = m_rman->Open(m_portIndex, RMAN_APP_RFMODEM, 0, m_receiver);
    // Main ignores the result, so after a failed open the task runs on without a session until a
    // Close message makes Handle try again.
    m_sessionOpen.store(opened == OSL_OK);
    if (opened != OSL_OK)
        Log("the host session cannot be opened: %s", oslStatusName(opened));
    return opened;
}

uint32_t RfModem::Main()
{
    oslStatus status = m_device.Create(static_cast<uint32_t>(m_portIndex), false);
    if (status == OSL_OK) {
        // Set before Open, so that input arriving as soon as the port is open already has a
        // receiver.
        m_device.SetReceiver(this);
        status = m_device.Open(OSL_SERIAL_READ_WRITE);
    }
    if (status != OSL_OK) {
        Log("the device cannot be opened: %s", oslStatusName(status));
        return 1;
    }
    m_rman = new (std::nothrow) RmanSession;
    m_receiver = new (std::nothrow) RfModemRmanReceiver(this);
    // Both objects are needed. If either is missing, the loop is skipped and the cleanup below,
    // which copes with null pointers, ends the task.
    if (m_rman != nullptr && m_receiver != nullptr) {
        m_rman->Init();
        OpenSession();
        while (!m_stop)
            ProcessNextMsg();
    } else {
        Log("no memory for the host session");
    }
    if (m_batchTimer != nullptr)
        m_batchTimer->Stop();
    if (m_rman != nullptr)
        m_rman->Close();
    m_sessionOpen.store(false);
    delete m_rman;
    m_rman = nullptr;
    // Freed after the session, which was given this pointer in OpenSession.
    delete m_receiver;
    m_receiver = nullptr;
    m_device.Close();
    return 0;
}

oslStatus RfModem::Handle(SerialMsg* msg)
{
    oslStatus result = OSL_OK;
    switch (msg->GetCommand()) {
    case SerialMsg::Open:
        break;
    case SerialMsg::Close:
        // A Close message comes from a host reset and means reopen, not stop: the session is
        // closed and opened again at once.
        if (m_rman != nullptr) {
            m_rman->Close();
            result = OpenSession();
        }
        break;
    case SerialMsg::Write: {
        uint8_t* data = nullptr;
        // A failed device write is logged in HostData but does not change the result, which stays
        // OSL_OK.
        if (msg->GetData(&data, false) == OSL_OK)
            HostData(data, msg->GetLength());
        break;
    }
    default:
        result = OSL_BAD_DATA;
        break;
    }
    delete msg;
    return result;
}

void RfModem::HostData(const uint8_t* data, uint32_t length)
{
    const size_t announcement = strlen(kAnnouncement);
    // The length is compared first, so memcmp does not read past the data. The whole message must
    // match; the announcement is then answered to the host and not written to the device.
    if (length == announcement && memcmp(data, kAnnouncement, announcement) == 0) {
        oslMutexLock lock(m_mutex);
        if (!lock.Locked())
            return;
        char answer[16];
        // Builds nine characters, the second being the model as a digit: model 3 gives '3'. The
        // copy below takes ten bytes, so the closing zero is sent too.
        snprintf(answer, sizeof answer, "!%c??0X<40", static_cast<char>(static_cast<uint8_t>('0' + osl_GetDeviceModel())));
        memcpy(m_batch, answer, kAnswerLength);
        m_fill = kAnswerLength;
        // Called with the lock held, as SendBatch expects; it takes none itself.
        SendBatch();
        return;
    }
    uint32_t written = 0;
    const oslStatus result = m_device.Write(data, length, &written);
    if (result != OSL_OK)
        Log("%u of %u bytes of host data written to the device, the rest dropped: %s",
            static_cast<unsigned>(written), static_cast<unsigned>(length), oslStatusName(result));
}

oslStatus RfModem::Handle(oslSerialPort::SerialPortInputMsg* msg)
{
    uint8_t* data = nullptr;
    oslStatus result = OSL_OK;
    if (msg->GetData(&data, false) == OSL_OK)
        result = DeviceData(data, msg->GetLength());
    delete msg;
    return result;
}

oslStatus RfModem::DeviceData(const uint8_t* data, uint32_t length)
{
    oslMutexLock lock(m_mutex);
    if (!lock.Locked())
        return OSL_ACCESS_DENIED;
    for (uint32_t i = 0; i < length; ++i) {
        // The index stays in range because m_fill is below m_xmitCount before each store, and
        // SendBatch sets it back to 0 when the count is reached. With a count of 4, ten bytes give
        // two batches and leave two bytes waiting.
        m_batch[m_fill++] = data[i];
        if (m_fill >= m_xmitCount)
            SendBatch();
    }
    if (m_fill >= m_xmitCount)
        SendBatch();
    // A running timer is not restarted, so further bytes do not put off the sending of those
    // already waiting. With m_xmitWait at 0 no timer starts, and a partial batch waits until more
    // bytes fill it.
    if (m_xmitWait != 0 && m_fill > 0 && m_batchTimer != nullptr && !m_batchTimer->IsRunning()) {
        m_batchTimer->SetPeriod(m_xmitWait);
        m_batchTimer->Start();
    }
    return OSL_OK;
}

oslStatus RfModem::SendBatch()
{
    if (m_rman == nullptr) {
        // Without a session object the bytes are discarded, so m_fill cannot grow past the buffer.
        m_fill = 0;
        return OSL_SERVICE_UNAVAILABLE;
    }
    if (m_fill == 0)
        return OSL_OK;
    const uint32_t count = m_fill;
    // Cleared before the send, so a refused batch is counted and logged but not sent again. The
    // bytes stay intact during Send because the caller holds the lock.
    m_fill = 0;
    const oslStatus sent = m_rman->Send(RMAN_MSG_SESSION, reinterpret_cast<const char*>(m_batch), static_cast<int>(count));
    if (sent != OSL_OK) {
        m_refusedBatches.fetch_add(1);
        Log("a batch of %u bytes was refused by the host session: %s", static_cast<unsigned>(count), oslStatusName(sent));
    }
    return sent;
}

oslStatus RfModem::Handle(oslTimer::TimeoutMsg* msg)
{
    // Has to be asked before the message is deleted. Timeouts from other timers are ignored.
    const bool ours = msg->IsFrom(m_batchTimer);
    delete msg;
    if (!ours)
        return OSL_OK;
    oslMutexLock lock(m_mutex);
    if (!lock.Locked())
        return OSL_ACCESS_DENIED;
    // If the batch filled up and went out before the timeout was handled, m_fill may be 0, and
    // SendBatch then returns OSL_OK without sending.
    return SendBatch();
}
