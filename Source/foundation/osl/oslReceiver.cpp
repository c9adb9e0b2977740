/*
 * Hands messages from sending threads to one handling thread. QueueMsg appends to the list and
 * then signals; ProcessNextMsg waits for a unit, takes the oldest message and dispatches it. Each
 * semaphore unit stands for one listed message, and the failure paths restore that balance.
 */
#include "foundation/osl/oslReceiver.h"
#include "foundation/osl/oslLockOrder.h"

#include <new>

oslReceiver::oslReceiver(oslStatus* status) : m_count(0), m_semaphore(nullptr), m_mutex(nullptr)
{
    oslStatus result = OSL_OK;
    m_semaphore = oslCountingSemaphore::Create(&result, 0);
    // If the semaphore failed, the mutex stays null, and that is what makes QueueMsg and
    // ProcessNextMsg refuse later.
    if (result == OSL_OK)
        m_mutex = oslMutex::Create(&result, OSL_LOCK_RECEIVER_QUEUE, "task message queue");
    if (status != nullptr)
        *status = (result == OSL_OK) ? OSL_OK : OSL_OUT_OF_MEMORY;
}

oslReceiver::oslReceiver(oslStatus* status, oslCountingSemaphore* semaphore)
    : m_count(0), m_semaphore(semaphore), m_mutex(nullptr)
{
    oslStatus result = semaphore ? OSL_OK : OSL_OUT_OF_MEMORY;
    if (result == OSL_OK)
        m_mutex = oslMutex::Create(&result, OSL_LOCK_RECEIVER_QUEUE, "task message queue");
    if (status != nullptr)
        *status = (result == OSL_OK) ? OSL_OK : OSL_OUT_OF_MEMORY;
}

oslReceiver::~oslReceiver()
{
    // Nothing is locked here, so no thread may still be queueing or waiting when the queue is
    // destroyed.
    delete m_mutex;
    delete m_semaphore;
    // m_list's destructor deletes every remaining MsgItem and with it its message.
}

oslStatus oslReceiver::QueueMsg(oslMessage* msg)
{
    if (msg == nullptr)
        return OSL_BAD_PARAMETER;
    if (m_mutex == nullptr || m_semaphore == nullptr)
        return OSL_SERVICE_UNAVAILABLE;
    oslStatus status = m_mutex->Lock();
    if (status != OSL_OK)
        return status;
    // Listed before the signal, so whoever receives the unit finds a message for it.
    status = AddMsg(msg);
    if (status == OSL_OK) {
        status = m_semaphore->Signal();
        if (status != OSL_OK) {
            // Undo, so the message goes back to the sender and the count matches the semaphore again.
            oslMessage* taken = nullptr;
            // The last item is still this message, because the lock has been held since it was
            // appended. The pointer is dropped: the sender has its own copy and remains the owner.
            TakeLastMsg(&taken);
        }
    }
    m_mutex->Unlock();
    return status;
}

oslStatus oslReceiver::ProcessNextMsg()
{
    if (m_mutex == nullptr || m_semaphore == nullptr)
        return OSL_SERVICE_UNAVAILABLE;
    // Waits before locking; waiting with the mutex held would keep out the senders that could end
    // the wait.
    oslStatus status = m_semaphore->Wait();
    if (status != OSL_OK)
        return status;
    status = m_mutex->Lock();
    if (status != OSL_OK) {
        m_semaphore->Signal();  // give back the unit taken above
        return status;
    }
    oslMessage* msg = TakeFirstMsg();
    m_mutex->Unlock();
    if (msg == nullptr)
        return OSL_NOT_FOUND;
    // The queue has let go of the message, so the handler must delete it. With the lock released,
    // the handler may itself queue messages or ask for the count.
    return msg->Dispatch();
}

int32_t oslReceiver::GetMsgCount()
{
    // Without a mutex nothing could ever be queued, so the count is still 0.
    if (m_mutex == nullptr)
        return m_count;
    oslMutexLock lock(m_mutex);
    return m_count;
}

oslStatus oslReceiver::AddMsg(oslMessage* msg)
{
    MsgItem* item = new (std::nothrow) MsgItem(msg);
    if (item == nullptr)
        return OSL_OUT_OF_MEMORY;
    m_list.Append(item);
    ++m_count;
    return OSL_OK;
}

oslMessage* oslReceiver::TakeFirstMsg()
{
    MsgItem* item = static_cast<MsgItem*>(m_list.First());
    if (item == nullptr)
        return nullptr;
    m_list.Remove(item);
    --m_count;
    // Empties the item first, as deleting it would otherwise delete the message too.
    oslMessage* msg = item->TakeMsg();
    delete item;
    return msg;
}

oslStatus oslReceiver::TakeLastMsg(oslMessage** msg)
{
    MsgItem* item = static_cast<MsgItem*>(m_list.Last());
    if (item == nullptr)
        return OSL_NOT_FOUND;
    m_list.Remove(item);
    --m_count;
    oslMessage* taken = item->TakeMsg();
    delete item;
    if (msg != nullptr)
        *msg = taken;
    return OSL_OK;
}
