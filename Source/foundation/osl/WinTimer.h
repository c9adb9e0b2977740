// Win32 timer control: a thread that waits out the period on an auto-reset stop event.
#pragma once

#include "foundation/osl/oslThread.h"
#include "foundation/osl/oslTimer.h"

#include <windows.h>

class WinTimer : public oslTimer::TimerControl {
public:
    // Creates both events (2 when either fails) and starts the thread (its Start result).
    WinTimer(oslStatus* status, oslTimer* timer);
    // Ends the loop and joins the thread, then closes the events.
    ~WinTimer() override;

    // 17 when already running; otherwise starts counting a period from now.
    oslStatus Start() override;
    // 5 when not running; otherwise stops counting and wakes the thread (SetEvent on the auto-reset stop
    // event: a stop given while the thread is not waiting is kept for its next wait, never lost).
    oslStatus Stop() override;
    bool IsRunning() override;

private:
    // The waiting thread. A member rather than a base, since oslThread's Start and End would otherwise share
    // names with the timer control's Start and Stop.
    class Thread : public oslThread {
    public:
        explicit Thread(WinTimer* owner) : oslThread(PriorityNormal, 0, "WinTimer"), m_owner(owner) {}
        oslStatus Start() override { return oslThread::Start(); }
        oslStatus End() override;
        uint32_t Main() override { return m_owner->Loop(); }

    private:
        WinTimer* m_owner;
    };

    uint32_t Loop();

    HANDLE m_stopEvent;
    HANDLE m_startEvent;
    // m_lock guards the flags, the run bookkeeping and the signalling of the events in Start and Stop.
    CRITICAL_SECTION m_lock;
    bool m_running;
    bool m_alive;
    uint32_t m_run;        // run number of the current (or last) Start
    DWORD m_runStartTick;  // when that Start was made
    Thread m_thread;
};
