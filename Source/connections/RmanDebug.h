// Debug output of the host connections: one level per module, the print functions every connection part
// writes its traces through, and the "rman" console command that sets the levels and prints statistics.
#pragma once

#include <cstdarg>
#include <cstdint>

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

class RmanDebug {
public:
    // Where formatted text goes; the console task once it is attached, a test's recorder, or nowhere.
    using PrintFn = void (*)(const char* text);

    static RmanDebug* GetInstance();
    static RmanDebug* Existing();
    static void DeleteInstance();

    uint32_t GetLevel(int module) const;
    void SetLevel(int module, uint32_t level);
    bool Enabled(int module, int level) const;

    // The "rman" console command; text is what follows the command name. Output goes to Print.
    void HandleCommand(const char* text);

    static void SetPrintHook(PrintFn fn);
    static void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void VPrint(const char* format, va_list args);

private:
    RmanDebug();
    uint32_t m_levels[RMAN_MODULE_COUNT];
};
