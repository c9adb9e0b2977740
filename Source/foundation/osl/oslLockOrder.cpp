#include "foundation/osl/oslLockOrder.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

std::atomic<oslLockOrderReport> g_report{nullptr};
std::atomic<uint32_t> g_violations{0};

#if defined(OLV_LOCK_ORDER_CHECK) && OLV_LOCK_ORDER_CHECK

// The locks one thread holds, in the order it took them. Plain data: a thread-local with a destructor would be
// destroyed at thread exit after the thread runtime has freed its storage.
struct HeldLocks {
    static constexpr uint32_t kMax = 32;
    const void* lock[kMax];
    const char* name[kMax];
    int32_t level[kMax];
    uint32_t depth;  // takes beyond kMax are checked but not recorded
};
thread_local HeldLocks t_held;

enum class Mode { Report, Fail, Off };

// Read at every check that finds a wrong order (and at the first take): a test program sets the variable for
// itself during its start, after locks may already have been taken.
Mode ReadMode()
{
    char value[16] = {};
    const DWORD n = GetEnvironmentVariableA("OLVAREN_LOCK_ORDER", value, sizeof value);
    if (n == 0 || n >= sizeof value)
        return Mode::Report;
    if (std::strcmp(value, "fail") == 0)
        return Mode::Fail;
    if (std::strcmp(value, "off") == 0)
        return Mode::Off;
    return Mode::Report;
}

std::atomic<int> g_off{-1};  // -1 not read yet; 0 checking; 1 off

bool Off()
{
    int off = g_off.load(std::memory_order_relaxed);
    if (off < 0) {
        off = ReadMode() == Mode::Off ? 1 : 0;
        g_off.store(off, std::memory_order_relaxed);
    }
    return off == 1;
}

// Pairs already reported (each is printed once); a fixed table, as a report may come from under any lock.
constexpr uint32_t kReportedMax = 64;
struct Pair {
    std::atomic<const char*> taken;
    std::atomic<const char*> held;
};
Pair g_reported[kReportedMax];
std::atomic<uint32_t> g_reportedCount{0};

bool FirstReportOf(const char* taken, const char* held)
{
    const uint32_t n = g_reportedCount.load();
    for (uint32_t i = 0; i < n && i < kReportedMax; ++i)
        if (g_reported[i].taken.load() == taken && g_reported[i].held.load() == held)
            return false;
    const uint32_t at = g_reportedCount.fetch_add(1);
    if (at < kReportedMax) {
        g_reported[at].taken.store(taken);
        g_reported[at].held.store(held);
    }
    return true;
}

void Report(const char* takenName, int32_t takenLevel, const char* heldName, int32_t heldLevel)
{
    g_violations.fetch_add(1);
    char text[256];
    std::snprintf(text, sizeof text, "lock order: \"%s\" (level %d) taken while \"%s\" (level %d) is held",
                  takenName ? takenName : "?", static_cast<int>(takenLevel), heldName ? heldName : "?",
                  static_cast<int>(heldLevel));
    if (oslLockOrderReport hook = g_report.load()) {
        hook(text);
        return;
    }
    const Mode mode = ReadMode();
    if (mode == Mode::Report && !FirstReportOf(takenName, heldName))
        return;
    char line[300];
    const int length = std::snprintf(line, sizeof line, "\r\n%s (thread %lu)\r\n", text, GetCurrentThreadId());
    std::fflush(stdout);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(length > 0 ? length : 0), &written, nullptr);
    if (mode == Mode::Fail)
        TerminateProcess(GetCurrentProcess(), 71);
}

#endif

}  // namespace

#if defined(OLV_LOCK_ORDER_CHECK) && OLV_LOCK_ORDER_CHECK

void oslLockOrder_Enter(const void* lock, int32_t level, const char* name)
{
    if (level == OSL_LOCK_UNCHECKED || Off())
        return;
    HeldLocks& held = t_held;
    bool again = false;
    int innermost = -1;
    for (uint32_t i = 0; i < held.depth; ++i) {
        if (held.lock[i] == lock)
            again = true;
        else if (innermost < 0 || held.level[i] > held.level[innermost])
            innermost = static_cast<int>(i);
    }
    if (!again && innermost >= 0 && held.level[innermost] >= level)
        Report(name, level, held.name[innermost], held.level[innermost]);
    if (held.depth == HeldLocks::kMax)
        return;
    held.lock[held.depth] = lock;
    held.name[held.depth] = name;
    held.level[held.depth] = level;
    ++held.depth;
}

void oslLockOrder_Leave(const void* lock)
{
    HeldLocks& held = t_held;
    for (uint32_t i = held.depth; i-- > 0;) {
        if (held.lock[i] != lock)
            continue;
        for (uint32_t j = i + 1; j < held.depth; ++j) {
            held.lock[j - 1] = held.lock[j];
            held.name[j - 1] = held.name[j];
            held.level[j - 1] = held.level[j];
        }
        --held.depth;
        return;
    }
}

bool oslLockOrder_Checked() { return true; }

#else

bool oslLockOrder_Checked() { return false; }

#endif

oslLockOrderReport oslLockOrder_SetReport(oslLockOrderReport hook) { return g_report.exchange(hook); }

uint32_t oslLockOrder_Violations() { return g_violations.load(); }
