#include "foundation/osl/MarkTime.h"

#include <windows.h>

#include <new>

namespace {
// A wait without events still wakes now and then, so the clock's wraps are always seen (one wrap is 49.7 days).
const uint32_t kIdleWaitMs = 6u * 60u * 60u * 1000u;
// How long the destructor waits for a running callback to finish before it gives up on the thread.
const DWORD kStopWaitMs = 10000;

uint32_t DefaultClock()
{
    return osl_ClockToMs(osl_Clock());
}
}  // namespace

MarkTime::MarkTime(int32_t callbackLock) : m_clock(DefaultClock)
{
    Init(callbackLock);
}

MarkTime::MarkTime(int32_t callbackLock, ClockSource clock) : m_clock(clock ? clock : DefaultClock)
{
    Init(callbackLock);
}

void MarkTime::Init(int32_t callbackLock)
{
    m_head = nullptr;
    m_free = nullptr;
    m_callbackLock = callbackLock;
    m_thread = nullptr;
    m_wake = nullptr;
    m_listMutex = nullptr;
    m_callbackMutex = nullptr;
    m_listChanged = false;
    m_stopping = false;
    m_lastClock = m_clock();
    m_epoch = 0;
    if (osl_CreateEventSem(0, &m_wake) != OSL_OK)
        return;
    if (osl_CreateUnownedMutex(&m_listMutex) != OSL_OK)
        return;
    if (callbackLock && osl_CreateUnownedMutex(&m_callbackMutex) != OSL_OK)
        return;
    osl_StartThread("SetMarkTimeThread", THREAD_PRIORITY_HIGHEST, 4096, 0, ThreadEntry, this, &m_thread);
}

MarkTime::~MarkTime()
{
    // A thread that does not end (a callback that never returns) keeps the service: freeing the list and the
    // locks under it would corrupt the heap, so the stop is tried again, each round reported, until it has ended.
    // An owner that must not wait calls StopService first and keeps the object when it fails.
    while (StopService() == OSL_TIMED_OUT) {
    }
    if (m_wake != nullptr)
        osl_DeleteEventSem(m_wake);
    if (m_listMutex != nullptr)
        osl_CloseHandle(m_listMutex);
    if (m_callbackMutex != nullptr)
        osl_CloseHandle(m_callbackMutex);
    for (Entry* list : {m_head, m_free}) {
        while (list != nullptr) {
            Entry* next = list->next;
            delete list;
            list = next;
        }
    }
}

oslStatus MarkTime::StopService()
{
    if (m_thread == nullptr)
        return OSL_OK;
    osl_TakeMutex(m_listMutex, OSL_WAIT_FOREVER);
    m_stopping = true;
    WakeThread();
    osl_GiveMutex(m_listMutex);
    // A callback that stops its own service is not waited for: the thread ends once the callback returns.
    if (GetCurrentThreadId() != GetThreadId(m_thread) && !osl_JoinThread(m_thread, kStopWaitMs, "SetMarkTimeThread"))
        return OSL_TIMED_OUT;  // reported; the thread and everything it uses stay
    osl_CloseHandle(m_thread);
    m_thread = nullptr;
    return OSL_OK;
}

oslStatus MarkTime::TakeCallbackMutex(uint32_t ms)
{
    return m_callbackMutex ? osl_TakeMutex(m_callbackMutex, ms) : OSL_NOT_SUPPORTED;
}

oslStatus MarkTime::GiveCallbackMutex()
{
    return m_callbackMutex ? osl_GiveMutex(m_callbackMutex) : OSL_NOT_SUPPORTED;
}

uint64_t MarkTime::Now()
{
    const uint32_t clock = m_clock();
    if (clock < m_lastClock)
        ++m_epoch;
    m_lastClock = clock;
    return (m_epoch << 32) | clock;
}

oslStatus MarkTime::Schedule(int32_t userValue, int32_t id, uint32_t delayMs)
{
    if (id == -1)
        return OSL_BAD_PARAMETER;
    if (m_listMutex == nullptr)
        return OSL_SERVICE_UNAVAILABLE;
    if (osl_TakeMutex(m_listMutex, OSL_WAIT_FOREVER) != OSL_OK)
        return OSL_ERROR;
    const uint64_t now = Now();
    CancelLocked(id, -1);
    Entry* entry = m_free;
    if (entry != nullptr)
        m_free = entry->next;
    else
        entry = new (std::nothrow) Entry;
    oslStatus result = OSL_OUT_OF_MEMORY;
    if (entry != nullptr) {
        entry->id = id;
        entry->userValue = userValue;
        entry->expiry = now + delayMs;
        Insert(entry);
        result = OSL_OK;
    }
    osl_GiveMutex(m_listMutex);
    return result;
}

void MarkTime::Cancel(int32_t id, int32_t userValue)
{
    if (m_listMutex == nullptr || osl_TakeMutex(m_listMutex, OSL_WAIT_FOREVER) != OSL_OK)
        return;
    CancelLocked(id, userValue);
    osl_GiveMutex(m_listMutex);
}

int32_t MarkTime::PendingCount()
{
    if (m_listMutex == nullptr || osl_TakeMutex(m_listMutex, OSL_WAIT_FOREVER) != OSL_OK)
        return 0;
    int32_t count = 0;
    for (Entry* e = m_head; e != nullptr; e = e->next)
        ++count;
    osl_GiveMutex(m_listMutex);
    return count;
}

void MarkTime::Insert(Entry* entry)
{
    // After every entry due at the same time or earlier: equal expiries fire in the order scheduled.
    Entry* before = nullptr;
    Entry* after = m_head;
    while (after != nullptr && after->expiry <= entry->expiry) {
        before = after;
        after = after->next;
    }
    entry->prev = before;
    entry->next = after;
    if (after != nullptr)
        after->prev = entry;
    if (before != nullptr) {
        before->next = entry;
    } else {
        m_head = entry;
        WakeThread();
    }
}

void MarkTime::Unlink(Entry* entry)
{
    if (entry->prev != nullptr)
        entry->prev->next = entry->next;
    else
        m_head = entry->next;
    if (entry->next != nullptr)
        entry->next->prev = entry->prev;
    entry->prev = nullptr;
    entry->next = m_free;
    m_free = entry;
}

void MarkTime::CancelLocked(int32_t id, int32_t userValue)
{
    if (id == -1)
        return;
    Entry* entry = m_head;
    while (entry != nullptr) {
        Entry* next = entry->next;
        if (entry->id == id && (userValue == -1 || entry->userValue == userValue)) {
            const bool wasHead = entry == m_head;
            Unlink(entry);
            if (wasHead)
                WakeThread();
            if (userValue != -1)
                return;
        }
        entry = next;
    }
}

void MarkTime::WakeThread()
{
    m_listChanged = true;
    osl_SignalEventSem(m_wake);
}

unsigned long __stdcall MarkTime::ThreadEntry(void* parameter)
{
    static_cast<MarkTime*>(parameter)->Run();
    return 0;
}

void MarkTime::Run()
{
    for (;;) {
        osl_TakeMutex(m_listMutex, OSL_WAIT_FOREVER);
        if (m_stopping) {
            osl_GiveMutex(m_listMutex);
            return;
        }
        bool haveCandidate = false;
        int32_t id = -1, userValue = 0;
        uint32_t wait = kIdleWaitMs;
        if (m_head != nullptr) {
            const uint64_t now = Now();
            if (m_head->expiry <= now) {
                haveCandidate = true;
                id = m_head->id;
                userValue = m_head->userValue;
                Unlink(m_head);
                wait = 0;
            } else {
                const uint64_t left = m_head->expiry - now;
                wait = left < kIdleWaitMs ? static_cast<uint32_t>(left) : kIdleWaitMs;
            }
        }
        // Cleared under the mutex: a schedule made after it is released signals again and cuts the wait short.
        m_listChanged = false;
        osl_ResetEventSem(m_wake);
        osl_GiveMutex(m_listMutex);

        if (!haveCandidate) {
            osl_WaitEventSem(m_wake, wait);
            continue;  // recompute from the list as it is now
        }
        if (m_callbackMutex != nullptr)
            osl_TakeMutex(m_callbackMutex, OSL_WAIT_FOREVER);
        Expired(userValue, id);
        if (m_callbackMutex != nullptr)
            osl_GiveMutex(m_callbackMutex);
    }
}
