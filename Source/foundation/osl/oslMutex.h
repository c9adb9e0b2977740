// Platform-neutral re-entrant mutex. The owning thread may lock it again and must unlock it as often.
#pragma once

#include "foundation/util/oslStatus.h"

class oslMutex {
public:
    virtual ~oslMutex() = default;
    virtual oslStatus Lock() = 0;
    virtual oslStatus Unlock() = 0;

    // A new platform mutex; null with status 2 when memory runs out.
    static oslMutex* Create(oslStatus* status);
};

// Holds an oslMutex for one scope. Locked() tells whether the lock was obtained.
class oslMutexLock {
public:
    explicit oslMutexLock(oslMutex* mutex) : m_mutex(mutex), m_status(mutex ? mutex->Lock() : OSL_BAD_PARAMETER) {}
    ~oslMutexLock()
    {
        if (m_status == OSL_OK)
            m_mutex->Unlock();
    }
    oslMutexLock(const oslMutexLock&) = delete;
    oslMutexLock& operator=(const oslMutexLock&) = delete;
    bool Locked() const { return m_status == OSL_OK; }
    oslStatus Status() const { return m_status; }

private:
    oslMutex* m_mutex;
    oslStatus m_status;
};
