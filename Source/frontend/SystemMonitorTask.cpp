/*
 * Runs an idle-priority thread that handles console commands and shutdown, and offers a low-memory
 * test that other tasks can call. The constructor registers with the console task, whose command
 * messages reach Handle and then Command, which runs the restart hook or prints help. A shutdown
 * message sets m_stop, which ends Main. The restart hook and the memory source are process-wide
 * atomics, so they can be replaced while the thread runs.
 */
#include "frontend/SystemMonitorTask.h"

#include <windows.h>

#include <atomic>
#include <cctype>
#include <mutex>
#include <new>

#include "foundation/console/oslConsoleTask.h"
#include "foundation/osl/oslSingleService.h"
#include "frontend/MainWindow.h"

namespace {

oslSingleService<SystemMonitorTask> g_instance;
std::atomic<SystemMonitorTask::RestartHook> g_restart{&RestartProgram};

uint32_t PlatformMemoryLoad()
{
    MEMORYSTATUS memory;
    memory.dwLength = sizeof memory;
    GlobalMemoryStatus(&memory);
    return memory.dwMemoryLoad;
}
std::atomic<SystemMonitorTask::MemoryLoadSource> g_memoryLoad{&PlatformMemoryLoad};

// Held while a polling task's low-memory test uses the instance; the instance's end waits for it before it is
// forgotten, so a test never reaches a monitor that is gone.
std::mutex g_testing;

// Matches a whole word at the start of text, ignoring case in text only, so word must be lower
// case: "Restart now" matches "restart", "restarting" does not. A shorter text fails at its
// terminator, before anything past it is read.
bool IsWord(const char* text, const char* word)
{
    for (; *word; ++text, ++word)
        if (tolower(static_cast<unsigned char>(*text)) != *word)
            return false;
    return *text == 0 || isspace(static_cast<unsigned char>(*text));
}

}  // namespace

SystemMonitorTask* SystemMonitorTask::GetInstance(oslStatus* status)
{
    // Creating the task starts no thread: start-up starts it.
    return g_instance.Get(status, [](oslStatus* made) { return new (std::nothrow) SystemMonitorTask(made); });
}

SystemMonitorTask::SystemMonitorTask(oslStatus* status)
    : oslThread(oslThread::PriorityIdle, 0, "SystemMonitorTask"), oslReceiver(status)
{
    if (*status != OSL_OK)
        return;
    oslStatus st = OSL_OK;
    m_console = oslConsoleTask::GetInstance(&st);
    if (m_console)
        m_registered = m_console->RegisterApplication("sysmon", false, this);
}

SystemMonitorTask::~SystemMonitorTask()
{
    // Comes first, since the thread's Main uses this object until it stops.
    End();
    if (m_registered == OSL_OK && m_console)
        m_console->UnregisterApplication(this);
    std::lock_guard<std::mutex> hold(g_testing);
    g_instance.Forget(this);
}

void SystemMonitorTask::SetRestartHook(RestartHook hook)
{
    // Null puts the default back, so the pointer is never null when Command calls it.
    g_restart.store(hook ? hook : &RestartProgram);
}

void SystemMonitorTask::SetMemoryLoadSource(MemoryLoadSource source)
{
    g_memoryLoad.store(source ? source : &PlatformMemoryLoad);
}

bool SystemMonitorTask::IsLowMemory()
{
    const uint32_t load = g_memoryLoad.load()();
    if (!IsLowLoad(load))
        return false;
    if (m_console)
        m_console->Print("s>LOW MEMORY! %d%% load\n", static_cast<int>(load));
    return true;
}

oslStatus SystemMonitorTask::TestLowMemory(bool* low)
{
    std::lock_guard<std::mutex> hold(g_testing);
    // With no monitor the caller's flag stays unwritten, so the status must be checked before the
    // flag is read.
    SystemMonitorTask* monitor = g_instance.Existing();
    if (!monitor)
        return OSL_SERVICE_UNAVAILABLE;
    *low = monitor->IsLowMemory();
    return OSL_OK;
}

oslStatus SystemMonitorTask::Start() { return StartTask(&m_stop); }

oslStatus SystemMonitorTask::End() { return EndTask(static_cast<ShutdownMsg::Receiver*>(this)); }

uint32_t SystemMonitorTask::Main()
{
    // m_stop is tested only between messages, so the one being handled is finished first.
    while (!m_stop)
        ProcessNextMsg();
    return 0;
}

oslStatus SystemMonitorTask::Handle(ShutdownMsg* msg)
{
    m_stop = true;
    delete msg;
    return OSL_OK;
}

oslStatus SystemMonitorTask::Handle(ConsoleCommandMsg* msg)
{
    char* text = nullptr;
    if (m_registered == OSL_OK && msg->GetCommand(&text, false) == OSL_OK && text)
        Command(text);
    delete msg;
    return OSL_OK;
}

void SystemMonitorTask::Command(const char* argument)
{
    while (isspace(static_cast<unsigned char>(*argument)))
        ++argument;
    if (IsWord(argument, "restart")) {
        g_restart.load()();
        return;
    }
    // Any other argument, an empty one included, gets the help text.
    if (m_console)
        m_console->Print("s> Sysmon console commands:\ns> restart        restart WinOlvaren\n");
}
