// Platform-neutral re-entrant mutex. The owning thread may lock it again and must unlock it as often.
#pragma once

#include "foundation/util/oslStatus.h"

#include <cstdint>

class oslMutex {
public:
    virtual ~oslMutex() = default;
    virtual oslStatus Lock() = 0;
    virtual oslStatus Unlock() = 0;

    // A new platform mutex; null with status 2 when memory runs out.
    static oslMutex* Create(oslStatus* status);
    // The same, with its place in the program's lock order (foundation/osl/oslLockOrder.h) and its name.
    static oslMutex* Create(oslStatus* status, int32_t level, const char* name);

    // Gives the mutex its place in the lock order; set before any thread uses it. The name is not copied.
    void SetOrder(int32_t level, const char* name)
    {
        m_level = level;
        m_name = name;
    }

protected:
    int32_t m_level = 0;  // 0: not checked
    const char* m_name = nullptr;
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
