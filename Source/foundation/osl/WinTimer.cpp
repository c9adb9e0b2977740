#include "foundation/osl/WinTimer.h"

#include <new>

oslTimer::TimerControl* oslTimer::TimerControl::Create(oslStatus* status, oslTimer* timer)
{
    oslStatus result = OSL_OK;
    WinTimer* control = new (std::nothrow) WinTimer(&result, timer);
    if (control == nullptr) {
        result = OSL_OUT_OF_MEMORY;
    } else if (result != OSL_OK) {
        delete control;
        control = nullptr;
    }
    if (status != nullptr)
        *status = result;
    return control;
}

WinTimer::WinTimer(oslStatus* status, oslTimer* timer)
    : TimerControl(timer), m_stopEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_startEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)), m_running(false), m_alive(true), m_run(0),
      m_runStartTick(0), m_thread(this)
{
    InitializeCriticalSection(&m_lock);
    oslStatus result = OSL_OK;
    if (m_stopEvent == nullptr || m_startEvent == nullptr)
        result = OSL_OUT_OF_MEMORY;
    else
        result = m_thread.Start();
    if (status != nullptr)
        *status = result;
}

WinTimer::~WinTimer()
{
    // The thread only waits for its events and sends: it ends at once. One that still does not end within the
    // join's bound (reported there) keeps its events and lock, which are not closed under it: the end is tried
    // again until it has ended.
    while (m_thread.IsRunning() && m_thread.End() == OSL_TIMED_OUT) {
    }
    if (m_stopEvent != nullptr)
        CloseHandle(m_stopEvent);
    if (m_startEvent != nullptr)
        CloseHandle(m_startEvent);
    DeleteCriticalSection(&m_lock);
}

oslStatus WinTimer::Start()
{
    EnterCriticalSection(&m_lock);
    if (m_running) {
        LeaveCriticalSection(&m_lock);
        return OSL_SERVICE_UNAVAILABLE;
    }
    m_running = true;
    m_run = m_timer->BeginRun();
    m_runStartTick = GetTickCount();
    SetEvent(m_startEvent);
    LeaveCriticalSection(&m_lock);
    return OSL_OK;
}

oslStatus WinTimer::Stop()
{
    EnterCriticalSection(&m_lock);
    if (!m_running) {
        LeaveCriticalSection(&m_lock);
        return OSL_TIMED_OUT;
    }
    m_running = false;
    m_run = m_timer->BeginRun();  // expiries already sent become stale
    SetEvent(m_stopEvent);
    LeaveCriticalSection(&m_lock);
    return OSL_OK;
}

bool WinTimer::IsRunning()
{
    EnterCriticalSection(&m_lock);
    const bool running = m_running;
    LeaveCriticalSection(&m_lock);
    return running;
}

oslStatus WinTimer::Thread::End()
{
    EnterCriticalSection(&m_owner->m_lock);
    m_owner->m_alive = false;
    m_owner->m_running = false;
    SetEvent(m_owner->m_stopEvent);
    SetEvent(m_owner->m_startEvent);
    LeaveCriticalSection(&m_owner->m_lock);
    return GetControl() ? GetControl()->Join() : OSL_OUT_OF_MEMORY;
}

uint32_t WinTimer::Loop()
{
    // The period of a run is counted from its Start, later ones from the end of the previous expiry's send.
    // Counting from the Start (not from when this thread saw it) keeps a stop and restart timed from the restart
    // even when a stale stop signal makes the first wait return at once.
    uint32_t seenRun = 0;
    DWORD base = 0;
    for (;;) {
        EnterCriticalSection(&m_lock);
        const bool alive = m_alive;
        const bool running = m_running;
        const uint32_t run = m_run;
        const DWORD runStart = m_runStartTick;
        LeaveCriticalSection(&m_lock);
        if (!alive)
            break;
        if (!running) {
            WaitForSingleObject(m_startEvent, INFINITE);
            continue;  // read the flags again
        }
        if (run != seenRun) {
            seenRun = run;
            base = runStart;
        }
        const uint32_t period = m_timer->GetPeriod();
        const DWORD elapsed = GetTickCount() - base;  // unsigned: right across the tick counter's wrap
        const DWORD wait = elapsed >= period ? 0 : period - elapsed;
        if (WaitForSingleObject(m_stopEvent, wait) != WAIT_TIMEOUT)
            continue;  // stopped (or a stop kept from earlier): nothing is sent
        EnterCriticalSection(&m_lock);
        const bool fire = m_alive && m_running && m_run == run;
        if (fire && m_timer->GetMode() == oslTimer::OneShot)
            m_running = false;  // before the send, so the receiver may start it again at once
        LeaveCriticalSection(&m_lock);
        if (fire) {
            m_timer->SendTimeoutMsg(run);
            base = GetTickCount();
        }
    }
    return 0;
}
