// Debug output of the host connections: one level per module, the print functions every connection module
// writes its traces through, and the "rman" console command that sets the levels and prints statistics.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "foundation/osl/Messages.h"
#include "foundation/osl/oslReceiver.h"
#include "foundation/osl/oslThread.h"
#include "foundation/util/oslStatus.h"

enum RmanModule : int {
    RMAN_MOD_CELLULAR802 = 0,
    RMAN_MOD_TCPDIRECT = 1,
    RMAN_MOD_TELNET = 2,
    RMAN_MOD_RMANTASK = 3,
    RMAN_MOD_NARROWBAND = 4,
    RMAN_MOD_SSH = 5,
    RMAN_MODULE_COUNT = 6,
};

// Prints when the module's level (module taken modulo 6) is at least the trace's level.
int RmanLog(int module, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
int RmanLogV(int module, int level, const char* format, va_list args);

// The debug task: its thread takes the "rman" console commands from its queue. The object lives until the
// program ends (every tracing thread reads its levels without a lock); DeleteInstance stops its thread and
// takes the command off the console. GetInstance only creates it; RmanTask::Start starts its thread (again).
class RmanDebug : public oslThread,
                  public oslReceiver,
                  public ConsoleCommandMsg::Receiver,
                  public ShutdownMsg::Receiver {
public:
    // Besides the console, traces go to this hook when one is set (tests record them).
    using PrintFn = void (*)(const char* text);

    static RmanDebug* GetInstance();
    static RmanDebug* Existing();
    static void DeleteInstance();

    oslStatus Start() override;
    oslStatus End() override;
    uint32_t Main() override;
    oslStatus QueueMsg(oslMessage* msg) override { return oslReceiver::QueueMsg(msg); }
    oslStatus Handle(ConsoleCommandMsg* msg) override;
    oslStatus Handle(ShutdownMsg* msg) override;
    // Registers "rman" (replacing an earlier registration) with the console task.
    oslStatus RegisterConsole();

    uint32_t GetLevel(int module) const;
    void SetLevel(int module, uint32_t level);
    bool Enabled(int module, int level) const;

    // The "rman" console command; text is what follows the command name. Output goes to Print.
    void HandleCommand(const char* text);

    static void SetPrintHook(PrintFn fn);
    static void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void VPrint(const char* format, va_list args);

private:
    explicit RmanDebug(oslStatus* status);
    bool m_stop = true;
    uint32_t m_levels[RMAN_MODULE_COUNT];
};
