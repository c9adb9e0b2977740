// The store's debug printer. Messages never carry setting values, so secrets cannot reach the console.
#include <atomic>
#include <cstdio>

#include "foundation/config/cfgStore.h"
#include "foundation/util/Trace.h"

namespace {
std::atomic<int> s_level{0};
std::atomic<cfgPrintSink> s_sink{nullptr};
} // namespace

void cfg_setPrintSink(cfgPrintSink sink) { s_sink.store(sink); }

void cfg_setDebugLevel(int level)
{
    if (level < 0 || level > 3) {
        // Level 0 passes the check in cfg_debugPrint at every level that can be stored, so this
        // shows whenever a sink is set. The old level stays.
        cfg_debugPrint(0, "cfg_setDebugLevel: Debug level %d is invalid.\n", level);
        return;
    }
    s_level.store(level);
}

int cfg_getDebugLevel() { return s_level.load(); }

void cfg_vprint(const char* format, va_list args)
{
    // Loaded once, so that the null test and the call use the same pointer even if the sink is
    // changed in between.
    cfgPrintSink sink = s_sink.load();
    if (!sink) return;
    char line[512];
    Trace_Format(line, sizeof line, format, args);
    sink(line);
}

void cfg_debugPrint(int level, const char* format, ...)
{
    if (s_level.load() < level || !s_sink.load()) return;
    va_list args;
    va_start(args, format);
    cfg_vprint(format, args);
    va_end(args);
}
