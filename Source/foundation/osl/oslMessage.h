// Base of every message, and the receiver interface that every message class X carries as X::Receiver.
//
// Ownership: Send stores the receiver and returns its QueueMsg result. On 0 the message belongs to the
// receiver; on any other result it stays with the sender, which deletes it and passes the code on. Every
// Handle deletes its message before returning. Owned payload buffers are allocated with new[]; a buffer taken
// out of a message with the release flag is freed by the caller with delete[].
#pragma once

#include "foundation/util/oslStatus.h"

class oslMessage {
public:
    virtual ~oslMessage() = default;
    // Hands the message to the receiver stored in it, on the thread that took it from a queue.
    virtual oslStatus Dispatch() = 0;

protected:
    oslMessage() = default;
    oslMessage(const oslMessage&) = delete;
    oslMessage& operator=(const oslMessage&) = delete;
};

// X::Receiver for a message class X.
template <class M>
class oslMessageReceiver {
public:
    // Accepts the message for later handling (0), or refuses it and leaves it with the sender.
    virtual oslStatus QueueMsg(oslMessage* msg) = 0;
    // Acts on the message and deletes it, whether it succeeds or fails.
    virtual oslStatus Handle(M* msg) = 0;

protected:
    ~oslMessageReceiver() = default;
};

// Common part of a message class M: its receiver field, Send and Dispatch.
template <class M, class R = oslMessageReceiver<M>>
class oslMessageOf : public oslMessage {
public:
    typedef R Receiver;

    // 3 for a null receiver (nothing queued, the message stays with the sender).
    oslStatus Send(Receiver* receiver)
    {
        if (receiver == nullptr)
            return OSL_BAD_PARAMETER;
        m_receiver = receiver;
        return receiver->QueueMsg(this);
    }

    oslStatus Dispatch() override
    {
        if (m_receiver == nullptr) {
            delete this;  // never sent: nobody can handle it, and Dispatch ends its life like Handle would
            return OSL_SOFTWARE_ERROR;
        }
        return m_receiver->Handle(static_cast<M*>(this));
    }

    Receiver* GetReceiver() const { return m_receiver; }

protected:
    oslMessageOf() : m_receiver(nullptr) {}

private:
    Receiver* m_receiver;
};
