// Win32 oslCountingSemaphore built from a count, a waiter count, a mutex and a binary semaphore.
#pragma once

#include "foundation/osl/oslBinarySemaphore.h"
#include "foundation/osl/oslCountingSemaphore.h"
#include "foundation/osl/oslMutex.h"

#include <cstdint>

class oslWinCountingSemaphore : public oslCountingSemaphore {
public:
    // Takes ownership of both parts.
    oslWinCountingSemaphore(int32_t initialCount, oslMutex* mutex, oslBinarySemaphore* wake);
    ~oslWinCountingSemaphore() override;
    oslStatus Wait() override;
    oslStatus Signal() override;

private:
    // m_mutex guards m_available and m_waiters.
    int32_t m_available;
    int32_t m_waiters;
    oslMutex* m_mutex;
    oslBinarySemaphore* m_wake;
};
