/*
 * Passes messages from producer threads to the session thread through a linked list. ToSession
 * either hands out a buffer to fill or queues a message, and GetNextMsg blocks until one is there.
 * The mutex guards the list and its byte count, while the semaphore is raised once per appended
 * message and so paces the reader.
 */
#include "vorn/TermRmanReceiver.h"
#include "foundation/osl/oslLockOrder.h"

#include <cstdio>
#include <new>

#include "foundation/osl/oslBackLight.h"

TermRmanReceiver::TermRmanReceiver(oslStatus* status, uint8_t pid, LogSink log, void* owner)
    : m_log(log), m_owner(owner)
{
    std::snprintf(m_prefix, sizeof m_prefix, "%c>", pid);
    oslStatus s = OSL_OK;
    m_mutex = oslMutex::Create(&s, OSL_LOCK_RECEIVER_QUEUE, "Vorn session receiver");
    if (m_mutex)
        m_semaphore = oslCountingSemaphore::Create(&s, 0);
    m_backLight = oslBackLight::Create();
    *status = (m_mutex && m_semaphore && m_backLight) ? OSL_OK : OSL_OUT_OF_MEMORY;
}

// Takes no lock, so no other thread may still be using the object. Messages nobody fetched are
// freed here with their buffers.
TermRmanReceiver::~TermRmanReceiver()
{
    while (m_head) {
        Msg* next = m_head->next;
        delete[] m_head->buffer;
        delete m_head;
        m_head = next;
    }
    delete m_backLight;
    delete m_semaphore;
    delete m_mutex;
}

// The list owns the message only when this returns true; on false the caller must still free it.
bool TermRmanReceiver::Append(Msg* msg, const char* function)
{
    {
        oslMutexLock hold(m_mutex);
        if (!hold.Locked()) {
            if (m_log) {
                char text[64];
                std::snprintf(text, sizeof text, "%s%s(): Failed to enter mutex", m_prefix, function);
                m_log(m_owner, function, text);
            }
            return false;
        }
        msg->next = nullptr;
        if (m_tail)
            m_tail->next = msg;
        else
            m_head = msg;
        m_tail = msg;
        m_queuedBytes += msg->length;
    }
    // Signalled after the mutex is released, so the woken reader does not run straight into it. A
    // failed signal still returns true: the message is already linked, and a caller told false
    // would delete it.
    if (m_semaphore->Signal() != OSL_OK && m_log) {
        char text[64];
        std::snprintf(text, sizeof text, "%s%s(): Failed to signal semaphore", m_prefix, function);
        m_log(m_owner, function, text);
    }
    return true;
}

void* TermRmanReceiver::ToSession(int type, void* buffer, uint32_t length)
{
    // A null buffer for these types is a request for one: nothing is queued, and null means the
    // allocation failed.
    if ((type == RMAN_MSG_HOST || type == RMAN_MSG_B) && buffer == nullptr) {
        uint8_t* b = new (std::nothrow) uint8_t[length ? length : 1];
        if (b == nullptr && m_log) {
            char text[64];
            std::snprintf(text, sizeof text, "%sToSession(): Failed alloc buffer", m_prefix);
            m_log(m_owner, "ToSession", text);
        }
        return b;
    }
    // Counted before queueing, so the count can run ahead of what the session has fetched.
    if (type == RMAN_MSG_SESSION)
        m_confirmations.fetch_add(1);
    Msg* msg = new (std::nothrow) Msg;
    if (msg == nullptr) {
        delete[] static_cast<uint8_t*>(buffer);
        if (m_log) {
            char text[64];
            std::snprintf(text, sizeof text, "%sToSession(): Failed alloc message", m_prefix);
            m_log(m_owner, "ToSession", text);
        }
        return nullptr;
    }
    msg->type = type;
    msg->buffer = static_cast<uint8_t*>(buffer);
    msg->length = buffer ? length : 0;
    if (!Append(msg, "ToSession")) {
        delete[] msg->buffer;
        delete msg;
        return nullptr;
    }
    if (m_backLight)
        m_backLight->TurnOn();
    return nullptr;
}

// Messages leave in arrival order, and the caller then owns message and buffer. Null means a
// failed wait or lock, or an empty list.
TermRmanReceiver::Msg* TermRmanReceiver::GetNextMsg()
{
    if (m_semaphore->Wait() != OSL_OK) {
        if (m_log) {
            char text[64];
            std::snprintf(text, sizeof text, "%sGetNextMsg(): Failed to wait on semaphore", m_prefix);
            m_log(m_owner, "GetNextMsg", text);
        }
        return nullptr;
    }
    oslMutexLock hold(m_mutex);
    if (!hold.Locked()) {
        if (m_log) {
            char text[64];
            std::snprintf(text, sizeof text, "%sGetNextMsg(): Failed to enter mutex", m_prefix);
            m_log(m_owner, "GetNextMsg", text);
        }
        return nullptr;
    }
    Msg* msg = m_head;
    if (msg) {
        m_queuedBytes -= msg->length;
        m_head = msg->next;
        // Otherwise the next Append would write through a message its new owner may have deleted.
        if (m_head == nullptr)
            m_tail = nullptr;
        msg->next = nullptr;
    }
    return msg;
}

uint32_t TermRmanReceiver::HostDataRoom()
{
    oslMutexLock hold(m_mutex);
    if (!hold.Locked())
        return 0;
    // Append enforces no limit, so the total can pass the maximum; 10 bytes over must give 0, not
    // a wrapped huge number.
    return m_queuedBytes >= kMaxQueuedBytes ? 0 : kMaxQueuedBytes - m_queuedBytes;
}

bool TermRmanReceiver::InjectMsg(Msg* msg)
{
    return msg != nullptr && Append(msg, "InjectMsg");
}

// Queues a message without data to release a thread blocked in GetNextMsg.
bool TermRmanReceiver::InjectWake()
{
    Msg* msg = new (std::nothrow) Msg;
    if (msg == nullptr)
        return false;
    if (!InjectMsg(msg)) {
        delete msg;
        return false;
    }
    return true;
}
