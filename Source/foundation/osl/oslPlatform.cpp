/*
 * Turns Win32 calls into plain functions that return an oslStatus. Creators hand out a handle or
 * semaphore that the caller later passes to the matching take, give, wait, delete or close
 * function. A thread made by osl_StartThread enters through StartedThread, which trims its stack
 * and names it in osl_ThreadStarted before the caller's entry runs. osl_JoinThread waits for a
 * thread within a bound; one that outlasts it is counted in g_threadsLeft, reported and left
 * alone.
 */
#include "foundation/osl/oslPlatform.h"

#include <windows.h>
#include <sddl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <new>

#include "foundation/util/Trace.h"

namespace {
// Authenticated users may read, write and run; administrators have full access.
const wchar_t kSecurityDescriptorText[] = L"D:(A;OICI;GRGWGX;;;AU)(A;OICI;GA;;;BA)";
}  // namespace

oslStatus osl_CreateEventSem(uint32_t startClear, CountingEventSemaphoreIntf** semaphore)
{
    if (semaphore == nullptr)
        return OSL_BAD_PARAMETER;
    // The flag is inverted: startClear 0 makes the semaphore start signalled, any other value
    // makes it start clear.
    SharedCountingEventSemaphore* created = new (std::nothrow) SharedCountingEventSemaphore(startClear == 0);
    *semaphore = created;
    if (created == nullptr)
        return OSL_OUT_OF_MEMORY;
    return created->IsValid() ? OSL_OK : OSL_ERROR;
}

oslStatus osl_DeleteEventSem(CountingEventSemaphoreIntf* semaphore)
{
    // Null gives OSL_ERROR here, whereas the signal, reset and wait calls answer null with
    // OSL_BAD_PARAMETER.
    if (semaphore == nullptr)
        return OSL_ERROR;
    delete semaphore;
    return OSL_OK;
}

oslStatus osl_SignalEventSem(CountingEventSemaphoreIntf* semaphore)
{
    return semaphore ? semaphore->Signal() : OSL_BAD_PARAMETER;
}

oslStatus osl_ResetEventSem(CountingEventSemaphoreIntf* semaphore)
{
    return semaphore ? semaphore->Reset() : OSL_BAD_PARAMETER;
}

oslStatus osl_WaitEventSem(CountingEventSemaphoreIntf* semaphore, uint32_t ms)
{
    return semaphore ? semaphore->Wait(ms) : OSL_BAD_PARAMETER;
}

oslStatus osl_CreateMutex(int owned, osl_Handle* handle)
{
    if (handle == nullptr)
        return OSL_ERROR;
    *handle = CreateMutexW(nullptr, owned ? TRUE : FALSE, nullptr);
    return *handle ? OSL_OK : OSL_ERROR;
}

oslStatus osl_CreateUnownedMutex(osl_Handle* handle)
{
    if (handle == nullptr)
        return OSL_BAD_PARAMETER;
    *handle = CreateMutexW(nullptr, FALSE, nullptr);
    return *handle ? OSL_OK : OSL_ERROR;
}

oslStatus osl_TakeMutex(osl_Handle handle, uint32_t ms)
{
    if (handle == nullptr)
        return OSL_ERROR;
    const DWORD result = WaitForSingleObject(handle, ms);
    // An abandoned wait has still made this thread the owner. Reporting it as a failure would
    // leave the mutex held by a caller that sees no reason to give it back.
    return (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) ? OSL_OK : OSL_ERROR;
}

oslStatus osl_GiveMutex(osl_Handle handle)
{
    // ReleaseMutex fails when the calling thread is not the owner, so a mutex must be given back
    // on the thread that took it, once per successful take.
    return (handle != nullptr && ReleaseMutex(handle)) ? OSL_OK : OSL_ERROR;
}

oslStatus osl_CloseHandle(osl_Handle handle)
{
    return (handle != nullptr && CloseHandle(handle)) ? OSL_OK : OSL_ERROR;
}

oslStatus osl_InitSecurityAttributes(struct _SECURITY_ATTRIBUTES* attributes)
{
    if (attributes == nullptr)
        return OSL_ERROR;
    attributes->nLength = sizeof(SECURITY_ATTRIBUTES);
    attributes->bInheritHandle = FALSE;
    // Cleared first, so a failed conversion leaves a null descriptor and the caller has nothing to
    // free.
    attributes->lpSecurityDescriptor = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kSecurityDescriptorText, SDDL_REVISION_1, &descriptor,
                                                              nullptr))
        return OSL_ERROR;
    attributes->lpSecurityDescriptor = descriptor;
    return OSL_OK;
}

// Runs on the new thread itself, because both the description and the stack address belong to the
// calling thread.
void osl_ThreadStarted(const char* name)
{
    // Windows 10 and Wine have it; older systems go without the description.
    typedef HRESULT(WINAPI * Describe)(HANDLE, PCWSTR);
    // Looked up at run time and kept for later threads; a direct import would stop the program
    // from loading where the function is absent.
    static const Describe describe =
        reinterpret_cast<Describe>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription"));
    if (describe && name) {
        wchar_t text[64];
        size_t n = 0;
        // Stops at 63 characters, leaving the last of the 64 places for the terminator. Going
        // through unsigned char keeps a byte such as 0xE9 at 0x00E9 instead of sign-extending it
        // to 0xFFE9.
        for (; name[n] && n + 1 < sizeof text / sizeof text[0]; ++n)
            text[n] = static_cast<unsigned char>(name[n]);
        text[n] = 0;
        describe(GetCurrentThread(), text);
    }
    // A margin below the frame for what the entry calls next, so the first calls do not fault the pages in again.
    constexpr uintptr_t kMargin = 16 * 1024;
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const uintptr_t page = info.dwPageSize ? info.dwPageSize : 4096;
    // Its address marks how deep the stack is now. Stacks grow downwards, so everything well below
    // it is unused.
    volatile char frame = 0;
    MEMORY_BASIC_INFORMATION stack;
    if (VirtualQuery(const_cast<char*>(&frame), &stack, sizeof stack) == 0)
        return;
    // Rounds down to a page start, which needs a power-of-two page size. With 4096-byte pages a
    // frame at 0x1FF234 less 0x4000 is 0x1FB234, so top is 0x1FB000.
    const uintptr_t top = (reinterpret_cast<uintptr_t>(&frame) - kMargin) & ~(page - 1);
    // Only committed read-write pages: the guard page and the reserve below it stay as they are.
    for (uintptr_t at = reinterpret_cast<uintptr_t>(stack.AllocationBase); at < top;) {
        MEMORY_BASIC_INFORMATION region;
        if (VirtualQuery(reinterpret_cast<void*>(at), &region, sizeof region) == 0)
            break;
        const uintptr_t next = reinterpret_cast<uintptr_t>(region.BaseAddress) + region.RegionSize;
        // Without progress the loop would never end; this also covers an end address that wraps
        // round.
        if (next <= at)
            break;
        // MEM_RESET drops the contents but keeps the pages committed, so the thread can grow into
        // them again. The last region also holds the live frame, hence the cut at top.
        if (region.State == MEM_COMMIT && region.Protect == PAGE_READWRITE)
            VirtualAlloc(reinterpret_cast<void*>(at), std::min(next, top) - at, MEM_RESET, PAGE_READWRITE);
        at = next;
    }
}

namespace {
// Carries the arguments into the new thread. It belongs to osl_StartThread until the thread is
// resumed, then to StartedThread. The name is kept as a pointer, so its text must stay valid until
// the thread has read it.
struct ThreadStart {
    osl_ThreadEntry entry;
    void* parameter;
    const char* name;
};

DWORD WINAPI StartedThread(void* start)
{
    // Copied and freed before the entry runs, so nothing leaks if the entry never returns.
    const ThreadStart s = *static_cast<ThreadStart*>(start);
    delete static_cast<ThreadStart*>(start);
    osl_ThreadStarted(s.name);
    return s.entry(s.parameter);
}
}  // namespace

oslStatus osl_StartThread(const char* name, int priority, uint32_t stackSize, uint32_t unused, osl_ThreadEntry entry,
                          void* parameter, osl_Handle* handle)
{
    // Cleared before any check, so every failure leaves the caller with a null handle.
    if (handle != nullptr)
        *handle = nullptr;
    if (entry == nullptr)
        return OSL_ERROR;
    // On the heap because the new thread may read it after this function has returned.
    ThreadStart* start = new (std::nothrow) ThreadStart{entry, parameter, name};
    if (start == nullptr)
        return OSL_ERROR;
    // Suspended, so the priority is in place before the thread runs a single instruction.
    HANDLE thread = CreateThread(nullptr, std::max(stackSize, OSL_THREAD_STACK_RESERVE), StartedThread, start,
                                 CREATE_SUSPENDED | STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) {
        delete start;
        return OSL_ERROR;
    }
    // The result is not checked: a refused priority still leaves a running thread, at its default
    // priority.
    if (priority != 0)
        SetThreadPriority(thread, priority);
    if (ResumeThread(thread) == static_cast<DWORD>(-1)) {
        TerminateThread(thread, static_cast<DWORD>(-1));  // it never ran: nothing of it is half done
        CloseHandle(thread);
        // StartedThread never got to run, so the arguments are still this function's to free.
        delete start;
        return OSL_ERROR;
    }
    if (handle != nullptr)
        *handle = thread;
    else
        CloseHandle(thread);
    return OSL_OK;
}

oslStatus osl_GetThreadId(uint32_t* id)
{
    if (id == nullptr)
        return OSL_BAD_PARAMETER;
    *id = GetCurrentThreadId();
    return OSL_OK;
}

oslStatus osl_Sleep(uint32_t ms)
{
    Sleep(ms);
    return OSL_OK;
}

namespace {
// Counts reports and only grows; a thread that ends after being reported is not taken off. Atomic
// because any thread may be the one joining.
std::atomic<uint32_t> g_threadsLeft{0};
}  // namespace

uint32_t osl_ThreadsLeftRunning() { return g_threadsLeft.load(); }

namespace {
void ReportLeft(const char* name, const char* why)
{
    // Counted before the text is written, so the number is already right when the line appears.
    g_threadsLeft.fetch_add(1);
    char line[200];
    std::snprintf(line, sizeof line, "thread \"%s\" %s; left running\n", name ? name : "?", why);
    Trace("osl", 0, "%s", line);
    std::fputs(line, stderr);
    std::fflush(stderr);
}
}  // namespace

void osl_ReportThreadLeft(const char* name, uint32_t boundMs)
{
    char why[64];
    std::snprintf(why, sizeof why, "did not end within %u ms", static_cast<unsigned>(boundMs));
    ReportLeft(name, why);
}

bool osl_JoinThread(osl_Handle thread, uint32_t boundMs, const char* name)
{
    if (thread == nullptr)
        return true;
    if (GetThreadId(thread) == GetCurrentThreadId())
        return false;  // a thread cannot wait for its own end
    // FALSE only asks; TRUE would turn the caller into a GUI thread.
    const bool ownsWindows = IsGUIThread(FALSE) != FALSE;
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        // Worked out anew on each pass, so a stream of sent messages cannot stretch the bound.
        // With a bound of 5000 and 1200 ms gone, 3800 are left; once the bound is passed, 0 makes
        // a last check without waiting.
        const ULONGLONG waited = GetTickCount64() - start;
        const DWORD left = waited >= boundMs ? 0 : static_cast<DWORD>(boundMs - waited);
        HANDLE handle = static_cast<HANDLE>(thread);
        const DWORD result = ownsWindows ? MsgWaitForMultipleObjectsEx(1, &handle, left, QS_SENDMESSAGE, 0)
                                         : WaitForSingleObject(handle, left);
        if (result == WAIT_OBJECT_0)
            return true;
        if (ownsWindows && result == WAIT_OBJECT_0 + 1) {
            // Answers the messages sent meanwhile; posted messages stay queued for the caller's own loop.
            MSG msg;
            // PeekMessageW delivers waiting sent messages to their window procedures as a side
            // effect; msg itself is not used.
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
            continue;
        }
        if (result == WAIT_FAILED) {
            // The handle is no thread of ours any more (someone closed it): whether the thread still runs
            // cannot be known, so it is taken as running.
            char why[64];
            std::snprintf(why, sizeof why, "could not be waited for (error %lu)", GetLastError());
            ReportLeft(name, why);
            return false;
        }
        break;
    }
    osl_ReportThreadLeft(name, boundMs);
    return false;
}

// With unsigned differences an interval across the wrap still comes out right: a start of
// 0xFFFFFFFB and an end of 5 give 10.
uint32_t osl_Clock()
{
    // clock_t is a signed long here; going through unsigned keeps the wrap at 2^32 free of signed overflow.
    return static_cast<uint32_t>(static_cast<unsigned long>(clock()));
}

uint32_t osl_ClockToMs(uint32_t clockValue)
{
    // Stops the build if a tick is not a millisecond, since the value is returned unconverted.
    static_assert(CLOCKS_PER_SEC == 1000, "the service clock counts milliseconds");
    return clockValue;
}

std::wstring osl_PathBesideProgram(const wchar_t* name)
{
    wchar_t module[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH);
    // 0 is a failure; a result of MAX_PATH means the path was cut off, and a cut path could name
    // the wrong directory.
    if (n == 0 || n >= MAX_PATH)
        return std::wstring();
    std::wstring path(module, n);
    const size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return std::wstring();
    // Keeps the separator, so the name can be appended directly: C:\app\prog.exe with keys.dat
    // gives C:\app\keys.dat. A null name gives the directory with its trailing separator.
    path.resize(slash + 1);
    return path + (name ? name : L"");
}
