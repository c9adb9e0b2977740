#include "foundation/osl/oslPlatform.h"

#include <windows.h>
#include <sddl.h>

#include <algorithm>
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
    SharedCountingEventSemaphore* created = new (std::nothrow) SharedCountingEventSemaphore(startClear == 0);
    *semaphore = created;
    if (created == nullptr)
        return OSL_OUT_OF_MEMORY;
    return created->IsValid() ? OSL_OK : OSL_ERROR;
}

oslStatus osl_DeleteEventSem(CountingEventSemaphoreIntf* semaphore)
{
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
    return (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) ? OSL_OK : OSL_ERROR;
}

oslStatus osl_GiveMutex(osl_Handle handle)
{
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
    attributes->lpSecurityDescriptor = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kSecurityDescriptorText, SDDL_REVISION_1, &descriptor,
                                                              nullptr))
        return OSL_ERROR;
    attributes->lpSecurityDescriptor = descriptor;
    return OSL_OK;
}

oslStatus osl_StartThread(const char* name, int priority, uint32_t stackSize, uint32_t unused, osl_ThreadEntry entry,
                          void* parameter, osl_Handle* handle)
{
    if (handle != nullptr)
        *handle = nullptr;
    if (entry == nullptr)
        return OSL_ERROR;
    // Suspended, so the priority is in place before the thread runs a single instruction. The stack size is the
    // initial commit; the reservation stays the program's default, so a small size cannot overflow the stack of
    // a callback that needs more.
    HANDLE thread = CreateThread(nullptr, stackSize, reinterpret_cast<LPTHREAD_START_ROUTINE>(entry), parameter,
                                 CREATE_SUSPENDED, nullptr);
    if (thread == nullptr)
        return OSL_ERROR;
    if (priority != 0)
        SetThreadPriority(thread, priority);
    if (ResumeThread(thread) == static_cast<DWORD>(-1)) {
        // It never ran and never will: it stays suspended, holding nothing and touching nothing of the caller's.
        CloseHandle(thread);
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

oslStatus osl_KillThread(osl_Handle handle, uint32_t exitCode)
{
    return (handle != nullptr && TerminateThread(handle, exitCode)) ? OSL_OK : OSL_ERROR;
}

namespace {

// The thread's processor time so far, in 100 ns units; 0 when it cannot be read.
uint64_t ThreadTime(HANDLE thread)
{
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetThreadTimes(thread, &created, &exited, &kernel, &user))
        return 0;
    auto value = [](const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return value(kernel) + value(user);
}

}  // namespace

bool osl_WaitForThreadEnd(osl_Handle handle, uint32_t quietMs, uint32_t capMs)
{
    if (handle == nullptr)
        return true;
    const ULONGLONG start = GetTickCount64();
    uint64_t before = ThreadTime(handle);
    for (;;) {
        const ULONGLONG waited = GetTickCount64() - start;
        const uint32_t left = waited >= capMs ? 0 : static_cast<uint32_t>(capMs - waited);
        const DWORD result = WaitForSingleObject(handle, std::min(quietMs, left));
        if (result == WAIT_OBJECT_0)
            return true;
        if (result != WAIT_TIMEOUT || left <= quietMs)
            return false;
        const uint64_t now = ThreadTime(handle);
        if (now == before)
            return false;  // it did not run once in the whole period: it waits for something that never comes
        before = now;
    }
}

void osl_ReportThreadLeft(const char* name, uint32_t boundMs)
{
    char line[200];
    std::snprintf(line, sizeof line, "thread \"%s\" did not end within %u ms; left running\n", name ? name : "?",
                  static_cast<unsigned>(boundMs));
    Trace("osl", 0, "%s", line);
    std::fputs(line, stderr);
    std::fflush(stderr);
}

bool osl_JoinThread(osl_Handle thread, uint32_t boundMs, const char* name)
{
    if (thread == nullptr)
        return true;
    if (GetThreadId(thread) == GetCurrentThreadId())
        return false;  // a thread cannot wait for its own end
    const bool ownsWindows = IsGUIThread(FALSE) != FALSE;
    const ULONGLONG start = GetTickCount64();
    for (;;) {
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
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
            continue;
        }
        break;
    }
    osl_ReportThreadLeft(name, boundMs);
    return false;
}

uint32_t osl_Clock()
{
    // clock_t is a signed long here; going through unsigned keeps the wrap at 2^32 free of signed overflow.
    return static_cast<uint32_t>(static_cast<unsigned long>(clock()));
}

uint32_t osl_ClockToMs(uint32_t clockValue)
{
    static_assert(CLOCKS_PER_SEC == 1000, "the service clock counts milliseconds");
    return clockValue;
}

std::wstring osl_PathBesideProgram(const wchar_t* name)
{
    wchar_t module[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return std::wstring();
    std::wstring path(module, n);
    const size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return std::wstring();
    path.resize(slash + 1);
    return path + (name ? name : L"");
}
