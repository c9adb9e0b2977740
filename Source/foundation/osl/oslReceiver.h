// The message queue of one task: messages are handled one at a time, oldest first, on the task's thread.
#pragma once

#include "foundation/osl/oslCountingSemaphore.h"
#include "foundation/osl/oslList.h"
#include "foundation/osl/oslMessage.h"
#include "foundation/osl/oslMutex.h"

#include <cstdint>

// One queued message. The item owns it: deleting an item that still holds a message deletes the message.
class MsgItem : public oslListItem {
public:
    explicit MsgItem(oslMessage* msg) : m_msg(msg) {}
    ~MsgItem() override { delete m_msg; }
    // Takes the message out; the item can then be deleted without touching it.
    oslMessage* TakeMsg()
    {
        oslMessage* msg = m_msg;
        m_msg = nullptr;
        return msg;
    }
    oslMessage* GetMsg() const { return m_msg; }

private:
    oslMessage* m_msg;
};

class oslReceiver {
public:
    // Creates the counting semaphore (count 0) and then the mutex; 2 when either fails (then unusable).
    explicit oslReceiver(oslStatus* status);
    // Deletes the mutex and the semaphore, then every queued message without handling it.
    virtual ~oslReceiver();
    oslReceiver(const oslReceiver&) = delete;
    oslReceiver& operator=(const oslReceiver&) = delete;

    // Every derived class implements this by calling the base's queueing operation oslReceiver::QueueMsg.
    virtual oslStatus QueueMsg(oslMessage* msg) = 0;

    // Blocks until a message is queued, takes the oldest and dispatches it on the calling thread, outside the
    // queue's lock. The handler's result, or the code of the wait or the lock.
    oslStatus ProcessNextMsg();
    // Messages waiting; inside a handler, those behind the one being handled.
    int32_t GetMsgCount();

protected:
    // For a queue over a semaphore of the caller's (tests); takes ownership. Creates the mutex only.
    oslReceiver(oslStatus* status, oslCountingSemaphore* semaphore);

    // The next three are called with m_mutex held.
    oslStatus AddMsg(oslMessage* msg);
    oslMessage* TakeFirstMsg();
    oslStatus TakeLastMsg(oslMessage** msg);

private:
    // m_mutex guards m_list and m_count; m_count always equals the list's length. Lock order: m_mutex, then the
    // semaphore's own lock (QueueMsg signals with m_mutex held). Handlers run with neither held.
    oslList m_list;
    int32_t m_count;
    oslCountingSemaphore* m_semaphore;
    oslMutex* m_mutex;
};
