#include "frontend/SystemMonitorTask.h"

#include <windows.h>

#include <atomic>
#include <cctype>
#include <new>

#include "foundation/console/oslConsoleTask.h"
#include "foundation/osl/oslSingleService.h"
#include "frontend/MainWindow.h"

namespace {

oslSingleService<SystemMonitorTask> g_instance;
std::atomic<SystemMonitorTask::RestartHook> g_restart{&RestartProgram};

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
    End();
    if (m_registered == OSL_OK && m_console)
        m_console->UnregisterApplication(this);
    g_instance.Forget(this);
}

void SystemMonitorTask::SetRestartHook(RestartHook hook)
{
    g_restart.store(hook ? hook : &RestartProgram);
}

bool SystemMonitorTask::IsLowMemory()
{
    MEMORYSTATUS memory;
    memory.dwLength = sizeof memory;
    GlobalMemoryStatus(&memory);
    if (!IsLowLoad(memory.dwMemoryLoad))
        return false;
    if (m_console)
        m_console->Print("s>LOW MEMORY! %d%% load\n", static_cast<int>(memory.dwMemoryLoad));
    return true;
}

oslStatus SystemMonitorTask::Start() { return StartTask(&m_stop); }

oslStatus SystemMonitorTask::End() { return EndTask(static_cast<ShutdownMsg::Receiver*>(this)); }

uint32_t SystemMonitorTask::Main()
{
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
    if (m_console)
        m_console->Print("s> Sysmon console commands:\ns> restart        restart WinOlvaren\n");
}
