// Timed-event service: a subclass schedules events (an id and a user value) to fire after a delay; one thread
// per object ("SetMarkTimeThread") sleeps until the earliest is due and calls Expired(userValue, id) on it.
// Scheduling an id again replaces its pending event. No message queue is involved.
//
// The service clock is osl_Clock in milliseconds, which wraps at 2^32. Expiries are kept on a 64-bit
// timeline extended from it (each reading that is smaller than the last one counts a wrap), so events keep
// their order across the wrap whenever they were scheduled.
//
// A subclass whose Expired uses members of its own calls StopService() first in its destructor; the base
// destructor does it too, but by then the subclass part is gone. The object must not be deleted from inside
// its own Expired.
#pragma once

#include "foundation/osl/oslPlatform.h"
#include "foundation/util/oslStatus.h"

#include <atomic>
#include <cstdint>

class MarkTime {
public:
    typedef uint32_t (*ClockSource)();

    // callbackLock: hold a second mutex while Expired runs (see TakeCallbackMutex).
    explicit MarkTime(int32_t callbackLock);
    // Stops the thread cooperatively (wake, bounded wait); frees every entry.
    virtual ~MarkTime();
    MarkTime(const MarkTime&) = delete;
    MarkTime& operator=(const MarkTime&) = delete;

    // Called on the service thread when an event is due.
    virtual void Expired(int32_t userValue, int32_t id) = 0;

    // Drops pending events with this id, then schedules it after delayMs. 0, or 2 when no entry can be had.
    // Callable from any thread, also from inside Expired. The id -1 is never scheduled (3).
    oslStatus Schedule(int32_t userValue, int32_t id, uint32_t delayMs);
    // Removes events with the id (and the user value, unless it is -1: then only the first match goes).
    void Cancel(int32_t id, int32_t userValue = -1);
    // Number of pending events.
    int32_t PendingCount();

    bool IsValid() const { return m_thread != nullptr; }

protected:
    // For tests: a service whose clock is read through the given source instead of osl_Clock.
    MarkTime(int32_t callbackLock, ClockSource clock);

    // Ends the service thread: asks it to stop, waits for it (a callback under way finishes first). Safe to call
    // more than once. Returns 0, or 5 when the thread did not end in time: it is reported and left running, with
    // everything it uses, and a later call tries again (the destructor keeps trying).
    oslStatus StopService();

    // Exclude a running callback (only with the callback-lock flag; otherwise 12).
    oslStatus TakeCallbackMutex(uint32_t ms);
    oslStatus GiveCallbackMutex();

private:
    struct Entry {
        int32_t id;
        uint64_t expiry;  // on the extended timeline
        int32_t userValue;
        Entry* prev;
        Entry* next;
    };

    void Init(int32_t callbackLock);
    uint64_t Now();  // with the list mutex held
    void Insert(Entry* entry);
    void Unlink(Entry* entry);
    void CancelLocked(int32_t id, int32_t userValue);
    void WakeThread();
    static unsigned long __stdcall ThreadEntry(void* parameter);
    void Run();

    // The list mutex guards the lists, the clock bookkeeping and m_stopping.
    Entry* m_head;
    Entry* m_free;
    int32_t m_callbackLock;
    osl_Handle m_thread;
    CountingEventSemaphoreIntf* m_wake;
    osl_Handle m_listMutex;
    osl_Handle m_callbackMutex;
    bool m_listChanged;
    bool m_stopping;
    ClockSource m_clock;
    uint32_t m_lastClock;
    uint64_t m_epoch;  // wraps seen, in units of 2^32 ms
};
