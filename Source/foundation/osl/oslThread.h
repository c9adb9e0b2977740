// Base of every thread the program creates for a long-lived job, and the platform interface behind it.
//
// The task pattern (a thread with a queue) derives from oslThread, oslReceiver and the X::Receiver of every
// message it accepts, always ShutdownMsg::Receiver:
//   Start: 17 when the control IsRunning; else clear the stop flag and return the control's Start(this)
//          (StartTask).
//   End:   17 when not running; else Send a ShutdownMsg to itself (delete it when that fails and return the code),
//          then return the control's bounded Join (EndTask): 5 when the thread did not end in time.
//          Called from the controlling thread, never the task's own.
//   Main:  while the stop flag is clear, ProcessNextMsg (result ignored).
//   Handle(ShutdownMsg*): set the stop flag, delete the message, 0. Messages queued behind it are dropped with
//          the queue.
// Single services keep their instance and kept status in an oslSingleService; X::GetInstance(status) builds the
// object on first use (thread-safe, never starting its thread) and returns it with the kept status on every
// call, also when its constructor failed.
#pragma once

#include "foundation/osl/Messages.h"
#include "foundation/util/oslStatus.h"

#include <cstdint>

class oslThread {
public:
    // Priority classes.
    enum : int32_t { PriorityTimeCritical = 0, PriorityAboveNormal = 1, PriorityNormal = 2, PriorityIdle = 3 };

    class ThreadControl {
    public:
        virtual ~ThreadControl() = default;
        // Starts a thread running thread->Main().
        virtual oslStatus Start(oslThread* thread) = 0;
        // Waits at most waitMs for the thread to end and releases it; never from the thread itself. A thread
        // that has not ended by then is traced by name and keeps running (still IsRunning, still joinable):
        // the result is 5 "Timed Out", and its owner must not free what the thread may still use.
        virtual oslStatus Join(uint32_t waitMs) = 0;
        oslStatus Join() { return Join(kJoinWaitMs); }

        // The bound of every End: generous, since a thread's last work (closing sessions, a last write to a
        // serial line) may take a while on a slow machine; only a thread that is stuck exceeds it.
        static constexpr uint32_t kJoinWaitMs = 15000;
        // Ends the calling thread, which must be this control's thread.
        virtual void Exit() = 0;
        virtual oslStatus IsCurrentThread(bool* isCurrent) = 0;
        // From a successful Start until Join or Exit, also after Main has returned.
        virtual bool IsRunning() = 0;

        int32_t GetPriorityClass() const { return m_priorityClass; }
        uint32_t GetStackSize() const { return m_stackSize; }

        // A new platform control, or null when it cannot be allocated.
        static ThreadControl* Create(int32_t priorityClass, uint32_t stackSize, const char* name);

    protected:
        ThreadControl(int32_t priorityClass, uint32_t stackSize) : m_priorityClass(priorityClass), m_stackSize(stackSize) {}

    private:
        int32_t m_priorityClass;
        uint32_t m_stackSize;  // bytes; 0 = platform default
    };

    // The name is not copied: it must outlive the thread object.
    oslThread(int32_t priorityClass, uint32_t stackSize, const char* name);
    // Deletes the thread control; it neither stops nor joins the thread.
    virtual ~oslThread();
    oslThread(const oslThread&) = delete;
    oslThread& operator=(const oslThread&) = delete;

    // The plain body: the control's Start with this object (2 without control).
    virtual oslStatus Start() = 0;
    virtual oslStatus End() = 0;
    // The thread body; its result becomes the thread's exit code.
    virtual uint32_t Main() = 0;

    // Null when the control could not be allocated; such a thread cannot start.
    ThreadControl* GetControl() const { return m_control; }
    bool IsRunning() const { return m_control != nullptr && m_control->IsRunning(); }
    // Whether a thread that can reach this object may still run: its own, and those it owns (a session's window
    // and host threads). An owner deletes the object only once its End made this false; when a thread did not
    // end within its bound (reported by the join), the owner keeps the object for good rather than free it
    // under that thread.
    virtual bool HasLiveThreads() const { return IsRunning(); }

protected:
    // The task pattern's Start: 2 without control, 17 while the thread runs; else clears *stop (before the thread
    // exists, so no one else reads it) and returns the control's Start with this thread.
    oslStatus StartTask(bool* stop);
    // The task pattern's End: `whenIdle` without control or while no thread runs (nothing is sent); else
    // SendShutdown to `self`, and on success the control's Join.
    oslStatus EndTask(ShutdownMsg::Receiver* self, oslStatus whenIdle = OSL_SERVICE_UNAVAILABLE);
    // A new ShutdownMsg sent to `self`, the task's own receiver: 2 when it cannot be made; when the send fails
    // the message is deleted and the send's code returned.
    static oslStatus SendShutdown(ShutdownMsg::Receiver* self);

private:
    ThreadControl* m_control;
};
