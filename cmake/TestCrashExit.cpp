// Linked into every test program: a crash on any thread ends the program at once with exit code 70, after a
// line on the standard error naming the exception; a lock taken out of order ends it with code 71. Without it, a thread that crashes while the main thread
// is on its way out can leave the program's own exit code (0) in place, and the crash passes unseen.
//
// A std::system_error is never thrown by the program's own code: when the C++ library throws one (a lock or
// a thread call that failed), the thrower's stack is printed first, so the failing call can be found even
// when a test catches the exception. Each frame is printed as module+offset:
// `i686-w64-mingw32-addr2line -f -C -e PROGRAM <image base + offset>` names it.
#include <windows.h>
#include <unwind.h>

#include <cstdio>
#include <exception>
#include <system_error>
#include <typeinfo>

namespace {

void WriteErr(const char* text, int length)
{
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(length), &written, nullptr);
}

// One frame per line: "  at <module>+0x<offset>", the offset from the module's load address.
_Unwind_Reason_Code PrintFrame(struct _Unwind_Context* context, void* count)
{
    int& frames = *static_cast<int*>(count);
    const uintptr_t pc = _Unwind_GetIP(context);
    if (pc == 0 || ++frames > 40)
        return _URC_END_OF_STACK;
    HMODULE module = nullptr;
    char name[MAX_PATH] = "?";
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(pc), &module))
        GetModuleFileNameA(module, name, sizeof name);
    const char* base = name;
    for (const char* p = name; *p; ++p)
        if (*p == '\\' || *p == '/')
            base = p + 1;
    char line[MAX_PATH + 64];
    const int length = wsprintfA(line, "  at %s+0x%lx\r\n", base,
                                 static_cast<unsigned long>(pc - reinterpret_cast<uintptr_t>(module)));
    WriteErr(line, length);
    return _URC_NO_REASON;
}

void PrintStack(const char* what)
{
    char line[320];
    const int length = wsprintfA(line, "\r\ntest program: %s on thread %lu\r\n", what, GetCurrentThreadId());
    std::fflush(stdout);
    WriteErr(line, length);
    int frames = 0;
    _Unwind_Backtrace(PrintFrame, &frames);
}

LONG WINAPI EndTheProgramOnACrash(EXCEPTION_POINTERS* info)
{
    const EXCEPTION_RECORD* record = info ? info->ExceptionRecord : nullptr;
    char line[160];
    const int length = wsprintfA(line, "\r\ntest program crashed: exception 0x%08lX at 0x%p on thread %lu\r\n",
                                 record ? record->ExceptionCode : 0ul, record ? record->ExceptionAddress : nullptr,
                                 GetCurrentThreadId());
    std::fflush(stdout);
    WriteErr(line, length);
    TerminateProcess(GetCurrentProcess(), 70);
    return EXCEPTION_EXECUTE_HANDLER;
}

[[noreturn]] void EndTheProgramOnTerminate()
{
    PrintStack("std::terminate");
    TerminateProcess(GetCurrentProcess(), 70);
    for (;;) {
    }
}

const bool g_installed = (SetUnhandledExceptionFilter(EndTheProgramOnACrash), std::set_terminate(EndTheProgramOnTerminate), true);

// Every test program runs with the lock-order check failing hard (foundation/osl/oslLockOrder.h): a lock taken
// out of the program's order ends it with code 71, naming both locks. The programs it starts inherit the
// setting. A caller that already chose a mode keeps it.
const bool g_lockOrderFails = (GetEnvironmentVariableA("OLVAREN_LOCK_ORDER", nullptr, 0) == 0 &&
                                   SetEnvironmentVariableA("OLVAREN_LOCK_ORDER", "fail"),
                               true);

}  // namespace

extern "C" {
[[noreturn]] void __real___cxa_throw(void* object, std::type_info* type, void (*destroy)(void*));

[[noreturn]] void __wrap___cxa_throw(void* object, std::type_info* type, void (*destroy)(void*))
{
    if (type != nullptr && *type == typeid(std::system_error)) {
        const auto* error = static_cast<const std::system_error*>(object);
        char what[200];
        wsprintfA(what, "std::system_error thrown (%d: %.120s)", error->code().value(), error->what());
        PrintStack(what);
    }
    __real___cxa_throw(object, type, destroy);
}
}
