// Win32 implementations of the lock interfaces and their factories.
#include "foundation/osl/oslWinBinarySemaphore.h"
#include "foundation/osl/oslWinCountingSemaphore.h"
#include "foundation/osl/oslWinMutex.h"
#include "foundation/osl/oslLockOrder.h"
#include "foundation/osl/oslRecursiveLock.h"

#include <new>

static_assert(sizeof(CRITICAL_SECTION) <= sizeof(oslRecursiveLock), "the section fits its place");

namespace {
// Only a cast: no constructor runs on these bytes, so InitializeCriticalSection must come before
// any other use and DeleteCriticalSection after the last.
CRITICAL_SECTION* Section(unsigned char* place) { return reinterpret_cast<CRITICAL_SECTION*>(place); }
}  // namespace

oslRecursiveLock::oslRecursiveLock() { InitializeCriticalSection(Section(m_section)); }

oslRecursiveLock::~oslRecursiveLock() { DeleteCriticalSection(Section(m_section)); }

void oslRecursiveLock::lock() { EnterCriticalSection(Section(m_section)); }

void oslRecursiveLock::unlock() { LeaveCriticalSection(Section(m_section)); }

// Also succeeds when the calling thread already holds the section; each success needs its own
// unlock().
bool oslRecursiveLock::try_lock() { return TryEnterCriticalSection(Section(m_section)) != 0; }

oslWinMutex::oslWinMutex()
{
    InitializeCriticalSection(&m_section);
}

oslWinMutex::~oslWinMutex()
{
    DeleteCriticalSection(&m_section);
}

oslStatus oslWinMutex::Lock()
{
    // Level 0 keeps a mutex out of the order tracking. The call comes before EnterCriticalSection,
    // so it is made even if the thread then blocks there for good.
    if (m_level)
        oslLockOrder_Enter(this, m_level, m_name);
    EnterCriticalSection(&m_section);
    return OSL_OK;
}

oslStatus oslWinMutex::Unlock()
{
    LeaveCriticalSection(&m_section);
    if (m_level)
        oslLockOrder_Leave(this);
    return OSL_OK;
}

oslMutex* oslMutex::Create(oslStatus* status)
{
    oslMutex* mutex = new (std::nothrow) oslWinMutex();
    if (status != nullptr)
        *status = mutex ? OSL_OK : OSL_OUT_OF_MEMORY;
    return mutex;
}

oslMutex* oslMutex::Create(oslStatus* status, int32_t level, const char* name)
{
    oslMutex* mutex = Create(status);
    // The level is set before the caller gets the pointer, so no thread can have locked the mutex
    // without it.
    if (mutex)
        mutex->SetOrder(level, name);
    return mutex;
}

oslWinBinarySemaphore::oslWinBinarySemaphore() : m_event(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

oslWinBinarySemaphore::~oslWinBinarySemaphore()
{
    if (m_event != nullptr)
        CloseHandle(m_event);
}

oslStatus oslWinBinarySemaphore::Wait()
{
    if (m_event == nullptr)
        return OSL_ERROR;
    return WaitForSingleObject(m_event, INFINITE) == WAIT_OBJECT_0 ? OSL_OK : OSL_ERROR;
}

oslStatus oslWinBinarySemaphore::Signal()
{
    if (m_event == nullptr)
        return OSL_ERROR;
    // Setting an event that is already set changes nothing: two signals before a wait release one
    // wait, not two.
    return SetEvent(m_event) ? OSL_OK : OSL_ERROR;
}

oslBinarySemaphore* oslBinarySemaphore::Create(oslStatus* status)
{
    oslWinBinarySemaphore* semaphore = new (std::nothrow) oslWinBinarySemaphore();
    // A failed CreateEventW shows only as a null handle, so it is tested here and reported as
    // OSL_OUT_OF_MEMORY, like a failed allocation.
    if (semaphore != nullptr && !semaphore->IsValid()) {
        delete semaphore;
        semaphore = nullptr;
    }
    if (status != nullptr)
        *status = semaphore ? OSL_OK : OSL_OUT_OF_MEMORY;
    return semaphore;
}

oslWinCountingSemaphore::oslWinCountingSemaphore(int32_t initialCount, oslMutex* mutex, oslBinarySemaphore* wake)
    : m_available(initialCount < 0 ? 0 : initialCount), m_waiters(0), m_mutex(mutex), m_wake(wake)
{
}

oslWinCountingSemaphore::~oslWinCountingSemaphore()
{
    delete m_wake;
    delete m_mutex;
}

oslStatus oslWinCountingSemaphore::Wait()
{
    oslStatus status = m_mutex->Lock();
    if (status != OSL_OK)
        return status;
    // A wake is only a hint: a thread that never slept may take the unit first, or the event may
    // still be set from an earlier signal, so the count is tested again each time.
    while (m_available == 0) {
        ++m_waiters;
        // Signal needs this mutex, so it must be free during the sleep. A signal arriving between
        // here and the wait is not lost, as the event stays set until a waiter consumes it.
        m_mutex->Unlock();
        const oslStatus waited = m_wake->Wait();
        status = m_mutex->Lock();
        if (status != OSL_OK)
            return status;  // the waiter count can no longer be corrected; the lock itself has failed
        --m_waiters;
        if (waited != OSL_OK) {
            m_mutex->Unlock();
            return waited;
        }
    }
    // With two sleepers and two merged signals, the first to wake finds 2 units, takes one and
    // sees 1 unit and 1 waiter left, so it sets the event again.
    --m_available;
    // Two signals can merge into one wake of the auto-reset event; pass the baton on so that a second waiter
    // is not left sleeping while units are there.
    if (m_available > 0 && m_waiters > 0)
        m_wake->Signal();
    m_mutex->Unlock();
    return OSL_OK;
}

oslStatus oslWinCountingSemaphore::Signal()
{
    oslStatus status = m_mutex->Lock();
    if (status != OSL_OK)
        return status;
    // The event may be set before the count rises because the woken thread must first get the
    // mutex held here. If setting it fails, no unit is added and the caller gets the error.
    if (m_waiters > 0) {
        status = m_wake->Signal();
        if (status == OSL_OK)
            ++m_available;  // the woken waiter takes it
    } else {
        ++m_available;
    }
    m_mutex->Unlock();
    return status;
}

oslCountingSemaphore* oslCountingSemaphore::Create(oslStatus* status, int32_t initialCount)
{
    oslStatus partStatus = OSL_OK;
    oslMutex* mutex = oslMutex::Create(&partStatus);
    oslBinarySemaphore* wake = nullptr;
    if (partStatus == OSL_OK)
        wake = oslBinarySemaphore::Create(&partStatus);
    oslCountingSemaphore* semaphore = nullptr;
    if (partStatus == OSL_OK) {
        semaphore = new (std::nothrow) oslWinCountingSemaphore(initialCount, mutex, wake);
        if (semaphore == nullptr)
            partStatus = OSL_OUT_OF_MEMORY;
    }
    // Until the constructor has run, the parts belong to this function; either may be null here,
    // which delete accepts.
    if (semaphore == nullptr) {
        delete wake;
        delete mutex;
    }
    if (status != nullptr)
        *status = partStatus;
    return semaphore;
}
