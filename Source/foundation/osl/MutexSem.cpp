#include "foundation/osl/MutexSem.h"

#include <windows.h>

MutexSem::MutexSem() : m_mutex(CreateMutexW(nullptr, FALSE, nullptr)), m_valid(0), m_lockCount(0)
{
    m_valid = m_mutex != nullptr ? 1 : 0;
}

MutexSem::~MutexSem()
{
    m_valid = 0;
    if (m_mutex != nullptr) {
        ReleaseMutex(m_mutex);  // fails unless this thread holds it; that is expected and ignored
        CloseHandle(m_mutex);
    }
}

oslStatus MutexSem::Lock(uint32_t ms, uint32_t tries)
{
    if (!m_valid)
        return OSL_SOFTWARE_ERROR;
    if (tries == 0)
        return OSL_ACCESS_DENIED;
    for (uint32_t i = 0; i < tries; ++i) {
        const DWORD result = WaitForSingleObject(m_mutex, ms);
        if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) {
            InterlockedIncrement(&m_lockCount);
            return OSL_OK;
        }
        if (result != WAIT_TIMEOUT)
            break;
    }
    return OSL_ACCESS_DENIED;
}

oslStatus MutexSem::Unlock()
{
    if (!m_valid)
        return OSL_SOFTWARE_ERROR;
    // Only the holder can release a Win32 mutex, so a failed release also keeps other threads off the count.
    // The count goes down after the release; the interlocked operations keep it right when another thread
    // takes the mutex in between.
    if (!ReleaseMutex(m_mutex))
        return OSL_ACCESS_DENIED;
    for (;;) {
        const long count = InterlockedCompareExchange(&m_lockCount, 0, 0);
        if (count == 0)
            return OSL_ACCESS_DENIED;
        if (InterlockedCompareExchange(&m_lockCount, count - 1, count) == count)
            return OSL_OK;
    }
}

bool MutexSem::IsLocked()
{
    return InterlockedCompareExchange(&m_lockCount, 0, 0) != 0;
}
