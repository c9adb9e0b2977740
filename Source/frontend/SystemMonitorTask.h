// The system monitor: a low-memory test other tasks poll, and the `sysmon` console command, whose one action
// restarts the program. An idle-priority task with its own queue; once created it runs until the process ends.
#pragma once

#include <cstdint>

#include "foundation/osl/Messages.h"
#include "foundation/osl/oslReceiver.h"
#include "foundation/osl/oslThread.h"

class oslConsoleTask;

class SystemMonitor {
public:
    virtual ~SystemMonitor() = default;
    virtual bool IsLowMemory() = 0;
};

class SystemMonitorTask : public SystemMonitor,
                          public oslThread,
                          public oslReceiver,
                          public ConsoleCommandMsg::Receiver,
                          public ShutdownMsg::Receiver {
public:
    // The memory load, in per cent, from which memory counts as low.
    static constexpr uint32_t kLowMemoryLoad = 95;

    // Creates the task on the first call (under a lock, starting no thread: start-up starts it) and keeps the
    // status of the queue's creation for every call.
    static SystemMonitorTask* GetInstance(oslStatus* status);
    // Ends the thread (a ShutdownMsg and a wait) before the queue goes.
    ~SystemMonitorTask() override;

    // Asks the platform for the memory load; at 95 % or more says so on the console and answers true.
    bool IsLowMemory() override;
    // The threshold rule on its own.
    static bool IsLowLoad(uint32_t load) { return load >= kLowMemoryLoad; }
    // The low-memory test of the monitor that exists, for the tasks that poll it: 17 while there is none (it is
    // never created for the question). A monitor being deleted waits for a test that is running.
    static oslStatus TestLowMemory(bool* low);

    // Where the memory load (0 to 100 %) comes from: the platform's figure unless a test installs its own.
    typedef uint32_t (*MemoryLoadSource)();
    static void SetMemoryLoadSource(MemoryLoadSource source);

    oslStatus Start() override;
    oslStatus End() override;
    uint32_t Main() override;

    oslStatus QueueMsg(oslMessage* msg) override { return oslReceiver::QueueMsg(msg); }
    oslStatus Handle(ConsoleCommandMsg* msg) override;
    oslStatus Handle(ShutdownMsg* msg) override;

    // What the `sysmon` command does with its argument: RestartProgram for "restart" (any case), else the help.
    void Command(const char* argument);

    // Who the restart goes to; RestartProgram unless a test installs its own.
    typedef void (*RestartHook)();
    static void SetRestartHook(RestartHook hook);

private:
    explicit SystemMonitorTask(oslStatus* status);

    bool m_stop = true;
    oslConsoleTask* m_console = nullptr;
    oslStatus m_registered = OSL_ERROR;
};
