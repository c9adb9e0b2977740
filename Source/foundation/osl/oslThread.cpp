/*
 * Runs an oslThread's Main on a Windows thread and carries out the Start and End steps that
 * queue-driven tasks share. An oslThread owns one control, made in its constructor and possibly
 * null, so its own methods test for null before they delegate. The control keeps the thread's
 * handle and id in atomics: Start publishes both before the thread runs, and Join or Exit takes
 * them back, after which the control can be started again. Whichever call swaps a handle out is
 * the one that closes it.
 */
#include "foundation/osl/oslThread.h"

#include "foundation/osl/WinThreadControl.h"

#include <windows.h>
#include <process.h>

#include <new>

#include "foundation/osl/oslPlatform.h"

oslThread::oslThread(int32_t priorityClass, uint32_t stackSize, const char* name)
    : m_control(ThreadControl::Create(priorityClass, stackSize, name))
{
}

oslThread::~oslThread()
{
    delete m_control;
}

oslStatus oslThread::Start()
{
    if (m_control == nullptr)
        return OSL_OUT_OF_MEMORY;
    return m_control->Start(this);
}

oslStatus oslThread::StartTask(bool* stop)
{
    if (m_control == nullptr)
        return OSL_OUT_OF_MEMORY;
    if (m_control->IsRunning())
        return OSL_SERVICE_UNAVAILABLE;
    *stop = false;
    return m_control->Start(this);
}

oslStatus oslThread::EndTask(ShutdownMsg::Receiver* self, oslStatus whenIdle)
{
    if (m_control == nullptr || !m_control->IsRunning())
        return whenIdle;
    const oslStatus sent = SendShutdown(self);
    // With no shutdown queued the task would keep looping, so a Join here would only use up its
    // bound; the caller gets the send's code at once.
    if (sent != OSL_OK)
        return sent;
    return m_control->Join();
}

oslStatus oslThread::SendShutdown(ShutdownMsg::Receiver* self)
{
    ShutdownMsg* msg = new (std::nothrow) ShutdownMsg();
    if (msg == nullptr)
        return OSL_OUT_OF_MEMORY;
    const oslStatus sent = msg->Send(self);
    if (sent != OSL_OK)
        delete msg;  // not queued: it is still ours
    return sent;
}

oslThread::ThreadControl* oslThread::ThreadControl::Create(int32_t priorityClass, uint32_t stackSize, const char* name)
{
    return new (std::nothrow) WinThreadControl(priorityClass, stackSize, name);
}

namespace {
unsigned __stdcall ThreadEntry(void* parameter)
{
    oslThread* thread = static_cast<oslThread*>(parameter);
    // The cast holds because Create builds nothing but WinThreadControl, and a thread gets here
    // only through its control's Start.
    osl_ThreadStarted(static_cast<WinThreadControl*>(thread->GetControl())->GetName());
    return thread->Main();
}

// Gives false for a class outside 0 to 3 and leaves *priority alone; Start then refuses before any
// thread exists.
bool MapPriority(int32_t priorityClass, int* priority)
{
    switch (priorityClass) {
    case oslThread::PriorityTimeCritical: *priority = THREAD_PRIORITY_TIME_CRITICAL; return true;
    case oslThread::PriorityAboveNormal: *priority = THREAD_PRIORITY_ABOVE_NORMAL; return true;
    case oslThread::PriorityNormal: *priority = THREAD_PRIORITY_NORMAL; return true;
    case oslThread::PriorityIdle: *priority = THREAD_PRIORITY_IDLE; return true;
    default: return false;
    }
}
}  // namespace

WinThreadControl::WinThreadControl(int32_t priorityClass, uint32_t stackSize, const char* name)
    : ThreadControl(priorityClass, stackSize), m_name(name), m_handle(nullptr), m_threadId(0)
{
}

WinThreadControl::~WinThreadControl()
{
    // Closing the handle does not end a thread that still runs.
    void* handle = m_handle.exchange(nullptr);
    if (handle != nullptr)
        CloseHandle(handle);
}

oslStatus WinThreadControl::Start(oslThread* thread)
{
    if (IsRunning())
        return OSL_ACCESS_DENIED;
    int priority = 0;
    if (!MapPriority(GetPriorityClass(), &priority))
        return OSL_BAD_PARAMETER;
    if (thread == nullptr)
        return OSL_BAD_PARAMETER;
    unsigned id = 0;
    // The stack size is the reserve (0: the program's measured reserve); the platform commits it as it grows.
    const uint32_t reserve = GetStackSize() ? GetStackSize() : OSL_THREAD_STACK_RESERVE;
    // Created suspended so that handle, id and priority are in place before Main's first
    // instruction: IsCurrentThread and Exit, called from Main, compare against the stored id.
    uintptr_t created =
        _beginthreadex(nullptr, reserve, ThreadEntry, thread, CREATE_SUSPENDED | STACK_SIZE_PARAM_IS_A_RESERVATION, &id);
    if (created == 0)
        return OSL_OUT_OF_MEMORY;
    HANDLE handle = reinterpret_cast<HANDLE>(created);
    void* previous = m_handle.exchange(handle);
    if (previous != nullptr)
        CloseHandle(previous);  // a thread that was never joined and has since been restarted
    m_threadId.store(id);
    // A refused priority does not stop the start: the thread is resumed all the same, so after
    // OSL_SETPRIORITY_FAILED it still has to be joined.
    const bool priorityFailed = !SetThreadPriority(handle, priority);
    const DWORD suspendCount = ResumeThread(handle);
    // ResumeThread gives the previous suspend count, 1 for a thread created suspended, and
    // 0xFFFFFFFF when it fails.
    if (suspendCount != 0 && suspendCount != 1) {
        // It has not run a single instruction and never will: it stays suspended, touching nothing of ours.
        m_threadId.store(0);
        CloseHandle(m_handle.exchange(nullptr));
        return OSL_OUT_OF_MEMORY;
    }
    return priorityFailed ? OSL_SETPRIORITY_FAILED : OSL_OK;
}

oslStatus WinThreadControl::Join(uint32_t waitMs)
{
    void* handle = m_handle.load();
    if (handle == nullptr)
        return OSL_ACCESS_DENIED;
    if (m_threadId.load() == GetCurrentThreadId())
        return OSL_SOFTWARE_ERROR;  // a thread cannot wait for itself
    if (!osl_JoinThread(handle, waitMs, m_name))
        return OSL_TIMED_OUT;
    // If the handle was swapped out during the wait, the exchange fails and it is not closed a
    // second time.
    if (m_handle.compare_exchange_strong(handle, nullptr))
        CloseHandle(handle);
    m_threadId.store(0);
    return OSL_OK;
}

void WinThreadControl::Exit()
{
    if (m_threadId.load() != GetCurrentThreadId())
        return;  // only the control's own thread may end itself this way
    // Id and handle are given back first because _endthreadex does not return and leaves the
    // handle open.
    m_threadId.store(0);
    void* handle = m_handle.exchange(nullptr);
    if (handle != nullptr)
        CloseHandle(handle);
    _endthreadex(static_cast<unsigned>(-1));
}

oslStatus WinThreadControl::IsCurrentThread(bool* isCurrent)
{
    // Id 0 means no thread, and *isCurrent is then left as it was.
    const uint32_t id = m_threadId.load();
    if (id == 0)
        return OSL_ACCESS_DENIED;
    if (isCurrent != nullptr)
        *isCurrent = (id == GetCurrentThreadId());
    return OSL_OK;
}
