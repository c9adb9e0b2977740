/*
 * Shares serial ports among sessions by splitting the work between the callers' threads and one
 * task thread. Calls from sessions change port items and handles under m_mutex and queue SerialMsg
 * requests; the task thread takes these up and does the device work, which can block, without
 * holding that mutex. Ports must be registered before the task starts. Output gathers in a port's
 * buffer until the buffer fills, a timer runs out or the port is closed, and input travels back
 * through the task to the receiver stored in the port item. The order of queued requests matters:
 * buffered data has to precede a close, and a close has to precede the open that follows it.
 */
#include "foundation/serial/oslSerialTask.h"

#include <cstring>
#include <new>

#include "foundation/osl/oslSingleService.h"

namespace {

oslSingleService<oslSerialTask> g_instance;
oslSerialTaskLinks g_noLinks;
// Never null, because SetLinks replaces null with g_noLinks; callers therefore use it without a
// test.
std::atomic<oslSerialTaskLinks*> g_links{&g_noLinks};
// Supplies handle values; advanced past values still in use.
uint32_t g_handleCounter = 0;

const char kWriteError[] = "Error writing to serial port.";
const char kReprint[] = "Would you like to reprint?";
enum : uint32_t { kPopupRetryCancel = 0, kPopupYesNoDefaultNo = 4 };

}  // namespace

// ---- port items --------------------------------------------------------------------------------------------

oslSerialTask::PortDataItem::PortDataItem(oslStatus* status, oslSerialPort* p, uint32_t cs, uint32_t d,
                                          oslTimer::TimeoutMsg::Receiver* timerReceiver)
    : port(p), charset(cs), delay(d) {
    *status = OSL_OK;
    port->GetBufferSize(&bufferSize);
    // With a buffer size of 0 one byte is still allocated, but Write never collects anything,
    // since no sum is less than 0, and sends each block at once.
    buffer = new (std::nothrow) uint8_t[bufferSize ? bufferSize : 1];
    if (!buffer) {
        *status = OSL_OUT_OF_MEMORY;
        return;
    }
    // The 500 stays only if the getter fails; a configured time of 0 becomes 1.
    uint32_t bufferTime = 500;
    port->GetBufferTime(&bufferTime);
    oslStatus st = OSL_OK;
    bufferTimer = new (std::nothrow) oslTimer(&st, timerReceiver, oslTimer::OneShot, bufferTime ? bufferTime : 1);
    if (!bufferTimer) st = OSL_OUT_OF_MEMORY;
    *status = st;
}

// The item owns its port, so deleting an item also deletes the port unless the pointer was cleared
// first.
oslSerialTask::PortDataItem::~PortDataItem() {
    delete bufferTimer;
    delete closeDelayTimer;
    delete[] buffer;
    delete port;
}

// ---- the single task ---------------------------------------------------------------------------------------

oslSerialTask* oslSerialTask::GetInstance(oslStatus* status) {
    return g_instance.Get(status, [](oslStatus* made) { return new (std::nothrow) oslSerialTask(made); });
}

void oslSerialTask::SetLinks(oslSerialTaskLinks* links) { g_links.store(links ? links : &g_noLinks); }

oslStatus oslSerialTask::MessagePopup(const char* text, uint32_t length, uint32_t kind)
{
    return g_links.load()->MessagePopup(text, length, kind);
}

oslSerialTask::oslSerialTask(oslStatus* status)
    : oslThread(oslThread::PriorityNormal, 0, "oslSerialTask"), oslReceiver(status) {
    oslStatus st = OSL_OK;
    m_mutex = oslMutex::Create(&st);
    // The first failure is the one reported: a later check never replaces a status that is already
    // an error.
    if (*status == OSL_OK && !m_mutex) *status = st != OSL_OK ? st : OSL_OUT_OF_MEMORY;
    if (*status == OSL_OK && !GetControl()) *status = OSL_OUT_OF_MEMORY;
}

oslSerialTask::~oslSerialTask() {
    for (oslList& list : m_ports) {
        while (oslListItem* item = list.First()) {
            list.Remove(item);
            delete item;
        }
    }
    while (oslListItem* item = m_handles.First()) {
        m_handles.Remove(item);
        delete item;
    }
    delete m_mutex;
    g_instance.Forget(this);
}

oslStatus oslSerialTask::Start() { return StartTask(&m_stop); }

oslStatus oslSerialTask::End() {
    if (!GetControl() || !GetControl()->IsRunning()) return OSL_SERVICE_UNAVAILABLE;
    // The handle is copied out under the lock and the lock released before ClosePort takes it
    // again. Each successful close removes the first handle, so the loop ends when the list is
    // empty.
    for (;;) {
        uint32_t handle;
        {
            oslMutexLock lock(m_mutex);
            oslListItem* first = m_handles.First();
            if (!first) break;
            handle = static_cast<PortHandleItem*>(first)->handle;
        }
        // A handle that could not be closed stays first in the list, so going on would loop
        // forever.
        if (ClosePort(handle) != OSL_OK) break;
    }
    // A port left open for its close delay may still hold print data: it goes out before the thread stops,
    // so that ending the task loses no print job.
    {
        oslMutexLock lock(m_mutex);
        for (oslList& list : m_ports) {
            for (oslListItem* i = list.First(); i; i = list.Next()) QueueBuffered(static_cast<PortDataItem*>(i));
        }
    }
    return EndTask(static_cast<ShutdownMsg::Receiver*>(this));
}

uint32_t oslSerialTask::Main() {
    oslStatus st = OSL_OK;
    m_periodic = new (std::nothrow) oslTimer(&st, this, oslTimer::Periodic, 2000);
    // Without a working timer the task still serves requests; only the regular low-memory check is
    // missing.
    if (m_periodic && st == OSL_OK) m_periodic->Start();
    while (!m_stop) ProcessNextMsg();
    if (m_periodic) {
        if (m_periodic->IsRunning()) m_periodic->Stop();
        delete m_periodic;
        m_periodic = nullptr;
    }
    return 0;
}

oslStatus oslSerialTask::Handle(ShutdownMsg* msg) {
    // Main tests this flag after each message, so the thread leaves its loop once this handler
    // returns.
    m_stop = true;
    delete msg;
    return OSL_OK;
}

// ---- registration and look-up ------------------------------------------------------------------------------

oslStatus oslSerialTask::RegisterPort(oslSerialPort* port, uint32_t list, uint32_t charset, uint32_t closeDelay) {
    // Ports are added only while the thread is stopped.
    if (IsRunning()) return OSL_SERVICE_UNAVAILABLE;
    if (!port || list > 1) return OSL_BAD_PARAMETER;
    oslStatus st = OSL_OK;
    PortDataItem* item = new (std::nothrow) PortDataItem(&st, port, charset, closeDelay, this);
    if (!item) return OSL_OUT_OF_MEMORY;
    if (st != OSL_OK) {
        item->port = nullptr;  // the caller keeps a port that could not be registered
        delete item;
        return st;
    }
    oslMutexLock lock(m_mutex);
    // The order of registration sets the port number: the first port registered in a list is
    // number 1 for FindPort.
    m_ports[list].Append(item);
    ++m_portCounts[list];
    return OSL_OK;
}

oslStatus oslSerialTask::GetPortCount(uint32_t list, uint32_t* count) {
    if (list > 1 || !count) return OSL_BAD_PARAMETER;
    oslMutexLock lock(m_mutex);
    *count = m_portCounts[list];
    return OSL_OK;
}

oslSerialTask::PortDataItem* oslSerialTask::FindPort(uint32_t list, uint32_t number) {
    if (list > 1 || number == 0) return nullptr;
    uint32_t n = 1;
    // The list itself keeps the position of First and Next, so the caller must hold the mutex and
    // must not start another walk of the same list inside this one.
    for (oslListItem* i = m_ports[list].First(); i; i = m_ports[list].Next(), ++n) {
        if (n == number) return static_cast<PortDataItem*>(i);
    }
    return nullptr;
}

oslSerialTask::PortHandleItem* oslSerialTask::FindHandle(uint32_t handle) {
    for (oslListItem* i = m_handles.First(); i; i = m_handles.Next()) {
        if (static_cast<PortHandleItem*>(i)->handle == handle) return static_cast<PortHandleItem*>(i);
    }
    return nullptr;
}

oslSerialTask::PortDataItem* oslSerialTask::FindItemOfPort(oslSerialPort* port) {
    for (oslList& list : m_ports) {
        for (oslListItem* i = list.First(); i; i = list.Next()) {
            if (static_cast<PortDataItem*>(i)->port == port) return static_cast<PortDataItem*>(i);
        }
    }
    return nullptr;
}

oslStatus oslSerialTask::GetPortCharset(uint32_t list, uint32_t number, uint16_t* charset) {
    oslMutexLock lock(m_mutex);
    PortDataItem* item = FindPort(list, number);
    if (!item) return OSL_NOT_FOUND;
    *charset = static_cast<uint16_t>(item->charset);
    return OSL_OK;
}

oslStatus oslSerialTask::GetCharset(uint32_t handle, uint16_t* charset) {
    oslMutexLock lock(m_mutex);
    PortHandleItem* h = FindHandle(handle);
    if (!h) return OSL_NOT_FOUND;
    *charset = static_cast<uint16_t>(h->item->charset);
    return OSL_OK;
}

// ---- requests ----------------------------------------------------------------------------------------------

oslStatus oslSerialTask::QueueRequest(int32_t command, oslSerialPort* port, uint32_t access, uint8_t* data,
                                      uint32_t length) {
    // Takes over data whatever the outcome: it is freed here if no message can be made, by the
    // message's destructor if sending fails, and otherwise when the handler deletes the message.
    // Callers must not free it after an error.
    SerialMsg* msg = new (std::nothrow) SerialMsg(command, data);
    if (!msg) {
        delete[] data;
        return OSL_OUT_OF_MEMORY;
    }
    msg->SetPort(port);
    msg->SetAccess(access);
    msg->SetLength(length);
    oslStatus st = msg->Send(static_cast<SerialMsg::Receiver*>(this));
    if (st != OSL_OK) delete msg;
    return st;
}

// Called with the mutex held: queues the buffered bytes as one write and empties the buffer.
oslStatus oslSerialTask::QueueBuffered(PortDataItem* item) {
    if (item->buffered == 0) return OSL_OK;
    // The task thread writes later, while sessions may already be filling the buffer again, so the
    // message needs its own copy.
    uint8_t* block = new (std::nothrow) uint8_t[item->buffered];
    if (!block) return OSL_OUT_OF_MEMORY;
    memcpy(block, item->buffer, item->buffered);
    oslStatus st = QueueRequest(SerialMsg::Write, item->port, 0, block, item->buffered);
    // The bytes stay in the buffer when queuing fails, so a later flush can still send them.
    if (st == OSL_OK) item->buffered = 0;
    return st;
}

oslStatus oslSerialTask::OpenPort(uint32_t list, uint32_t number, uint32_t access, uint32_t* handle,
                                  SerialInputMsg::Receiver* receiver) {
    if (!handle) return OSL_BAD_PARAMETER;
    oslMutexLock lock(m_mutex);
    PortDataItem* item = FindPort(list, number);
    if (!item) return OSL_NOT_FOUND;
    if (access < OSL_SERIAL_READ || access > OSL_SERIAL_READ_WRITE) return OSL_BAD_PARAMETER;

    uint32_t shared = 0;
    item->port->GetShared(&shared);
    // This is the device's present state; requests still in the queue do not show in it, which is
    // why m_pendingCloses is looked at as well.
    bool open = item->port->IsOpen();
    uint32_t openAccess = open ? item->port->GetAccess() : 0;

    // A shared port's data goes to the presentation manager; without its answer the port is not opened.
    SerialInputMsg::Receiver* sharedReceiver = nullptr;
    if (shared && ((openAccess | access) & OSL_SERIAL_READ)) {
        oslStatus st = OSL_OK;
        sharedReceiver = g_links.load()->GetSharedPortReceiver(&st);
        if (st != OSL_OK) return st;
    }

    // Opening the port again during its close delay cancels the delayed close, so a device that is
    // still open can be used without a new open.
    if (item->closeDelayTimer) {
        if (item->closeDelayTimer->IsRunning()) item->closeDelayTimer->Stop();
        delete item->closeDelayTimer;
        item->closeDelayTimer = nullptr;
    }

    // A port that is open now but has a close waiting will be closed by the time a new request is
    // reached, so it needs an open queued behind that close.
    bool queueOpen = !open || item->port->m_pendingCloses > 0;
    if (open && item->port->m_pendingCloses == 0) {
        // A shared port that lacks some of the wanted access is closed and reopened with both sets
        // combined. Open for write (2) and asked for read (1), 1 & ~2 is 1, so a close is queued
        // and then an open with access 3.
        if (shared && (access & ~openAccess)) {
            // Counted before queuing, because the task thread may carry out the close before
            // QueueRequest returns; a failed request takes the count back.
            ++item->port->m_pendingCloses;
            oslStatus st = QueueRequest(SerialMsg::Close, item->port, 0, nullptr, 0);
            if (st != OSL_OK) {
                --item->port->m_pendingCloses;
                return st;
            }
            access |= openAccess;
            // A port that is not shared has one reader at a time, as its input can go to one
            // receiver only.
            queueOpen = true;
        } else if (!shared && (openAccess & OSL_SERIAL_READ) && item->openCount >= 1 && (access & OSL_SERIAL_READ)) {
            return OSL_ACCESS_DENIED;
        }
    }
    if (queueOpen) {
        oslStatus st = QueueRequest(SerialMsg::Open, item->port, access, nullptr, 0);
        if (st != OSL_OK) return st;
    }

    // The receiver is dropped when nobody reads. On a port that is not shared, an opener that asks
    // only for write leaves an existing reader's receiver in place.
    if (!((openAccess | access) & OSL_SERIAL_READ)) {
        item->inputReceiver = nullptr;
    } else if (shared) {
        item->inputReceiver = sharedReceiver;
    } else if (!(openAccess & OSL_SERIAL_READ) && (access & OSL_SERIAL_READ)) {
        item->inputReceiver = receiver;
    }

    uint32_t value = g_handleCounter++;
    while (FindHandle(value)) value = g_handleCounter++;
    PortHandleItem* h = new (std::nothrow) PortHandleItem(value, item, access);
    if (!h) return OSL_OUT_OF_MEMORY;
    m_handles.Append(h);
    ++item->openCount;
    *handle = value;
    return OSL_OK;
}

oslStatus oslSerialTask::Write(uint32_t handle, const uint8_t* bytes, uint32_t length) {
    if (m_lowMemory.load()) return OSL_OUT_OF_MEMORY;
    if (!bytes && length) return OSL_BAD_PARAMETER;
    oslMutexLock lock(m_mutex);
    PortHandleItem* h = FindHandle(handle);
    if (!h) return OSL_NOT_FOUND;
    if (!(h->access & OSL_SERIAL_WRITE)) return OSL_ACCESS_DENIED;
    PortDataItem* item = h->item;
    // Stopping and restarting the timer makes the buffer time count from the latest write, so a
    // steady stream of small writes is sent as one block.
    if (item->bufferTimer->IsRunning()) item->bufferTimer->Stop();
    // The buffer is never filled completely: with a size of 100 and 90 bytes held, 9 more are
    // kept, while 10 more send all 100 at once.
    if (item->buffered + length < item->bufferSize) {
        memcpy(item->buffer + item->buffered, bytes, length);
        item->buffered += length;
        item->bufferTimer->Start();
        return OSL_OK;
    }
    uint32_t total = item->buffered + length;
    uint8_t* block = new (std::nothrow) uint8_t[total ? total : 1];
    if (!block) return OSL_OUT_OF_MEMORY;
    // Older bytes go first in the same block, which keeps the output in the order it was written.
    memcpy(block, item->buffer, item->buffered);
    if (length) memcpy(block + item->buffered, bytes, length);
    oslStatus st = QueueRequest(SerialMsg::Write, item->port, 0, block, total);
    if (st == OSL_OK) item->buffered = 0;
    return st;
}

oslStatus oslSerialTask::WriteByte(uint32_t handle, uint8_t byte) { return Write(handle, &byte, 1); }

oslStatus oslSerialTask::ClosePort(uint32_t handle) {
    oslMutexLock lock(m_mutex);
    PortHandleItem* h = FindHandle(handle);
    if (!h) return OSL_NOT_FOUND;
    PortDataItem* item = h->item;
    // Only the last handle of a port leads to a close; earlier ones are merely removed.
    if (item->openCount == 1) {
        if (item->delay) {
            if (item->closeDelayTimer) {
                if (item->closeDelayTimer->IsRunning()) item->closeDelayTimer->Stop();
            } else {
                oslStatus st = OSL_OK;
                // The delay is in seconds and the timer takes milliseconds: 5 gives 5000. On
                // failure the function returns before the handle is removed, so the caller can try
                // the close again.
                item->closeDelayTimer = new (std::nothrow) oslTimer(&st, this, oslTimer::OneShot, item->delay * 1000);
                if (!item->closeDelayTimer) return OSL_OUT_OF_MEMORY;
                if (st != OSL_OK) {
                    delete item->closeDelayTimer;
                    item->closeDelayTimer = nullptr;
                    return st;
                }
            }
            item->closeDelayTimer->Start();
        } else {
            if (item->bufferTimer->IsRunning()) item->bufferTimer->Stop();
            // Queued ahead of the close, so that the bytes are written while the device is still
            // open.
            QueueBuffered(item);
            ++item->port->m_pendingCloses;
            oslStatus st = QueueRequest(SerialMsg::Close, item->port, 0, nullptr, 0);
            if (st != OSL_OK) {
                --item->port->m_pendingCloses;
                return st;
            }
            item->inputReceiver = nullptr;
        }
    }
    m_handles.Remove(h);
    delete h;
    if (item->openCount) --item->openCount;
    return OSL_OK;
}

// ---- the task's thread -------------------------------------------------------------------------------------

void oslSerialTask::CheckLowMemory() {
    std::lock_guard<std::mutex> hold(m_checkLock);
    bool low = false;
    if (g_links.load()->IsLowMemory(&low) == OSL_OK) m_lowMemory.store(low ? 1 : 0);
}

oslStatus oslSerialTask::Handle(oslTimer::TimeoutMsg* msg) {
    // The low-memory check has its own lock and runs before m_mutex is taken, so sessions are not
    // held up while the front end answers.
    if (m_periodic && msg->IsFrom(m_periodic)) {
        CheckLowMemory();
        delete msg;
        return OSL_OK;
    }
    oslStatus result = OSL_OK;
    {
        oslMutexLock lock(m_mutex);
        for (oslList& list : m_ports) {
            for (oslListItem* i = list.First(); i; i = list.Next()) {
                PortDataItem* item = static_cast<PortDataItem*>(i);
                bool buffer = msg->IsFrom(item->bufferTimer);
                bool closeDelay = item->closeDelayTimer && msg->IsFrom(item->closeDelayTimer);
                if (!buffer && !closeDelay) continue;
                // Both timers flush the buffer; for the close delay this also puts the last data
                // ahead of the close.
                result = QueueBuffered(item);
                if (closeDelay) {
                    if (item->openCount == 0) {
                        ++item->port->m_pendingCloses;
                        oslStatus st = QueueRequest(SerialMsg::Close, item->port, 0, nullptr, 0);
                        if (st != OSL_OK) {
                            --item->port->m_pendingCloses;
                            result = st;
                        }
                        item->inputReceiver = nullptr;
                    }
                    // The timer is one-shot and made anew by ClosePort; a null pointer tells
                    // OpenPort that no delay is running.
                    delete item->closeDelayTimer;
                    item->closeDelayTimer = nullptr;
                }
                goto done;
            }
        }
    done:;
    }
    delete msg;
    return result;
}

oslStatus oslSerialTask::OpenNow(oslSerialPort* port, uint32_t access) {
    // Set before the open, so that data arriving as soon as the device is open already has a
    // receiver.
    port->SetReceiver(this);
    return port->Open(access);
}

void oslSerialTask::CloseNow(oslSerialPort* port) { port->Close(); }

oslStatus oslSerialTask::Handle(SerialMsg* msg) {
    oslStatus result = OSL_OK;
    switch (msg->GetCommand()) {
    case SerialMsg::Open:
        result = OpenNow(msg->GetPort(), msg->GetAccess());
        break;
    case SerialMsg::Close:
        CloseNow(msg->GetPort());
        break;
    case SerialMsg::Write: {
        uint8_t* data = nullptr;
        // The message keeps the data, which stays valid during the whole print job and is freed
        // with the message below.
        if (msg->GetData(&data, false) != OSL_OK) break;
        if (m_lowMemory.load()) {
            // Dropped for want of memory: counted and answered as such, never as a write that was made.
            m_droppedBytes.fetch_add(msg->GetLength());
            result = OSL_OUT_OF_MEMORY;
            break;
        }
        result = WritePrintJob(msg->GetPort(), data, msg->GetLength());
        break;
    }
    default:
        result = OSL_SOFTWARE_ERROR;
        break;
    }
    delete msg;
    return result;
}

oslStatus oslSerialTask::WritePrintJob(oslSerialPort* port, const uint8_t* data, uint32_t length) {
    // Used only if the port cannot tell its retry count.
    uint32_t retries = 5;
    port->GetRetries(&retries);
    uint32_t reprint = 0;
    port->GetReprint(&reprint);
    uint32_t tries = 0;
    uint32_t offset = 0;
    for (;;) {
        uint32_t written = 0;
        oslStatus st = port->Write(data + offset, length - offset, &written);
        if (st == OSL_TIMED_OUT) {
            ++tries;
            // A timeout may follow a partial write, so the offset moves on by what was written,
            // limited to what was left. With 100 bytes and 3 retries, timeouts after 40, 30 and 10
            // bytes bring the offset to 80 and tries to 3, and the user is asked.
            offset += written < length - offset ? written : length - offset;
            if (tries < retries && offset < length) continue;
            // A timeout that nevertheless got the last byte out counts as success.
            if (offset >= length) st = OSL_OK;
        }
        if (st != OSL_OK) {
            tries = 0;
            // Read before Close, so that the port can be reopened with the access it had.
            uint32_t access = port->GetAccess();
            port->Close();
            // The answer is awaited on the task thread, so requests for other ports wait too. The
            // port is reopened whatever the answer, because handles to it may still be in use.
            oslStatus answer = g_links.load()->MessagePopup(kWriteError, sizeof kWriteError - 1, kPopupRetryCancel);
            OpenNow(port, access ? access : OSL_SERIAL_WRITE);
            if (answer == OSL_OK) continue;  // retry the bytes not yet written
            return answer;
        }
        // Asked after every complete copy; yes sends the whole job again from the first byte, and
        // any other answer, including none, ends the job as successful.
        if (reprint && g_links.load()->MessagePopup(kReprint, sizeof kReprint - 1, kPopupYesNoDefaultNo) == OSL_OK) {
            offset = 0;
            tries = 0;
            continue;
        }
        return OSL_OK;
    }
}

oslStatus oslSerialTask::Handle(oslSerialPort::SerialPortInputMsg* msg) {
    if (m_lowMemory.load()) {
        m_droppedBytes.fetch_add(msg->GetLength());
        delete msg;
        return OSL_OUT_OF_MEMORY;
    }
    oslStatus result = OSL_OK;
    {
        oslMutexLock lock(m_mutex);
        PortHandleItem* first = nullptr;
        for (oslListItem* i = m_handles.First(); i; i = m_handles.Next()) {
            // Input is reported under the first handle in the list that belongs to the port.
            // During a close delay there is no such handle, and the data is dropped.
            if (static_cast<PortHandleItem*>(i)->item->port == msg->GetPort()) {
                first = static_cast<PortHandleItem*>(i);
                break;
            }
        }
        uint8_t* data = nullptr;
        // The data is released from the message only once a receiver is known; in all other cases
        // deleting the message frees it.
        if (first && first->item->inputReceiver && msg->GetData(&data, true) == OSL_OK) {
            SerialInputMsg* input = new (std::nothrow) SerialInputMsg(first->handle, data, msg->GetLength());
            if (!input) {
                delete[] data;
                result = OSL_OUT_OF_MEMORY;
            } else {
                result = input->Send(first->item->inputReceiver);
                // A message that could not be sent still belongs to this function, and deleting it
                // is meant to end its use of the data.
                if (result != OSL_OK) delete input;
            }
        }
    }
    delete msg;
    return result;
}
