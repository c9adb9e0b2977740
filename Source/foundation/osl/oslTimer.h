// A timer owned by a task: each expiry is sent as an oslTimer::TimeoutMsg to the timer's receiver and so is
// handled on the receiving task's thread, in order with its other messages. Each timer has a waiting thread of
// its own (WinTimer).
//
// Receivers tell their timers apart with msg->GetTimer() == m_myTimer (or msg->IsFrom(m_myTimer)). A message
// answers GetTimer() with its timer only while that timer still exists and is still in the run (Start) that
// sent it; an expiry of a deleted timer, or one sent before the timer was stopped, answers null. So a
// message still queued for a deleted timer is never taken for a new timer allocated at the same address, and a
// timer stopped and started again is not fired early by an expiry of its previous run.
#pragma once

#include "foundation/osl/oslMessage.h"
#include "foundation/util/oslStatus.h"

#include <atomic>
#include <cstdint>

class oslTimer {
public:
    enum : int32_t { OneShot = 1, Periodic = 0 };

    class TimeoutMsg : public oslMessage {
    public:
        class Receiver {
        public:
            virtual oslStatus QueueMsg(oslMessage* msg) = 0;
            // Default: calls the timer's Expired (when the message is current) and deletes the message.
            virtual oslStatus Handle(TimeoutMsg* msg);

        protected:
            ~Receiver() = default;
        };

        // An expiry of the timer's current run.
        explicit TimeoutMsg(oslTimer* timer);
        // An expiry of the given run.
        TimeoutMsg(oslTimer* timer, uint32_t run);
        // 3 for a null receiver (the message stays with the sender).
        oslStatus Send(Receiver* receiver);
        oslStatus Dispatch() override;

        // The timer, while it exists and still runs the run that sent this expiry; otherwise null.
        oslTimer* GetTimer() const;
        bool IsFrom(const oslTimer* timer) const { return timer != nullptr && GetTimer() == timer; }
        Receiver* GetReceiver() const { return m_receiver; }

    private:
        oslTimer* m_timer;  // not owned; only compared, never followed unless the timer is known alive
        Receiver* m_receiver;
        uint32_t m_serial;  // the timer's identity, unique over the program's life
        uint32_t m_run;     // the timer's run at the time of sending
    };

    class TimerControl {
    public:
        explicit TimerControl(oslTimer* timer) : m_timer(timer) {}
        // Stops and joins the timer thread.
        virtual ~TimerControl() = default;
        virtual oslStatus Start() = 0;
        virtual oslStatus Stop() = 0;
        virtual bool IsRunning() = 0;

        // A new platform control with its thread started; null with the status on failure.
        static TimerControl* Create(oslStatus* status, oslTimer* timer);

    protected:
        oslTimer* m_timer;
    };

    // mode 1 one-shot, any other value periodic. With a non-zero status the timer has no control and must not
    // be started.
    oslTimer(oslStatus* status, TimeoutMsg::Receiver* receiver, int32_t mode, uint32_t periodMs);
    // Deletes the control, which ends its thread; nothing is sent after that.
    virtual ~oslTimer();
    oslTimer(const oslTimer&) = delete;
    oslTimer& operator=(const oslTimer&) = delete;

    // Called by the default TimeoutMsg handler; the base answers 12.
    virtual oslStatus Expired();

    // 17 when already running (2 without control).
    oslStatus Start();
    // 5 when not running.
    oslStatus Stop();
    bool IsRunning();
    // 17 while running, 3 for 0; used from the next wait on.
    oslStatus SetPeriod(uint32_t periodMs);

    uint32_t GetPeriod() const { return m_period.load(); }
    int32_t GetMode() const { return m_mode; }
    TimeoutMsg::Receiver* GetReceiver() const { return m_receiver; }

    // Called by the timer thread at each expiry of the given run.
    void SendTimeoutMsg(uint32_t run);
    // Called by the control when a run begins (Start) or ends (Stop): expiries sent before become stale.
    uint32_t BeginRun() { return m_run.fetch_add(1) + 1; }
    uint32_t CurrentRun() const { return m_run.load(); }
    uint32_t GetSerial() const { return m_serial; }

private:
    TimerControl* m_control;
    std::atomic<uint32_t> m_period;
    int32_t m_mode;
    TimeoutMsg::Receiver* m_receiver;
    uint32_t m_serial;
    std::atomic<uint32_t> m_run;
};
