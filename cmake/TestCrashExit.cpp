// Linked into every test program: a crash on any thread ends the program at once with exit code 70, after a
// line on the standard error naming the exception. Without it, a thread that crashes while the main thread
// is on its way out can leave the program's own exit code (0) in place, and the crash passes unseen.
#include <windows.h>

#include <cstdio>

namespace {

LONG WINAPI EndTheProgramOnACrash(EXCEPTION_POINTERS* info)
{
    const EXCEPTION_RECORD* record = info ? info->ExceptionRecord : nullptr;
    char line[160];
    const int length = wsprintfA(line, "\r\ntest program crashed: exception 0x%08lX at 0x%p on thread %lu\r\n",
                                 record ? record->ExceptionCode : 0ul, record ? record->ExceptionAddress : nullptr,
                                 GetCurrentThreadId());
    std::fflush(stdout);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(length), &written, nullptr);
    TerminateProcess(GetCurrentProcess(), 70);
    return EXCEPTION_EXECUTE_HANDLER;
}

const bool g_installed = (SetUnhandledExceptionFilter(EndTheProgramOnACrash), true);

}  // namespace
