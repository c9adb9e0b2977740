/*
 * Keeps a debug level for each connection module, prints the log lines that pass it, and lets the
 * console change the levels or show a session's statistics. RmanLog and RmanLogV check the level
 * on the calling thread and print from there through VPrint, which feeds an optional hook and the
 * console. Console commands arrive as messages instead and are carried out by the object's own
 * thread, which loops in Main until a shutdown message sets m_stop. The levels are shared between
 * these threads and are therefore read and written atomically.
 */
#include "connections/RmanDebug.h"

#include "foundation/util/Trace.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "connections/RmanTask.h"
#include "foundation/console/oslConsoleTask.h"

namespace {
std::atomic<RmanDebug*> g_instance{nullptr};
std::mutex g_instanceLock;  // guards creation and deletion of the instance
std::atomic<RmanDebug::PrintFn> g_print{nullptr};

// Splits a command line into at most max items separated by blanks.
int SplitItems(const char* text, char items[][32], int max)
{
    int count = 0;
    const char* p = text;
    while (*p && count < max) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!*p)
            break;
        int n = 0;
        while (*p && *p != ' ' && *p != '\t') {
            // Characters past the 31st are skipped but still consumed, so an overlong word stays
            // one item and leaves room for the terminator.
            if (n < 31)
                items[count][n++] = *p;
            ++p;
        }
        items[count][n] = 0;
        ++count;
    }
    return count;
}

bool ParseUnsigned(const char* s, uint32_t* out)
{
    if (!*s)
        return false;
    char* end = nullptr;
    unsigned long v = std::strtoul(s, &end, 10);
    // The whole text must be a number: "12x" stops at the x and is refused, as is 4294967296. The
    // output is left untouched on failure.
    if (*end || v > 0xFFFFFFFFul)
        return false;
    *out = static_cast<uint32_t>(v);
    return true;
}
}  // namespace

RmanDebug::RmanDebug(oslStatus* status) : oslThread(PriorityNormal, 0, "RmanDebug"), oslReceiver(status)
{
    // At level 0 only messages of level 0 or below are printed.
    for (auto& l : m_levels)
        l = 0;
}

RmanDebug* RmanDebug::GetInstance()
{
    RmanDebug* d = g_instance.load();
    if (d)
        return d;
    std::lock_guard<std::mutex> lock(g_instanceLock);
    // Looked up again under the lock, because another thread may have created the instance since
    // the first look. A failed creation stores null, so the next call tries again.
    d = g_instance.load();
    if (!d) {
        oslStatus status = OSL_OK;
        d = new (std::nothrow) RmanDebug(&status);
        if (d && status != OSL_OK) {
            delete d;
            d = nullptr;
        }
        g_instance.store(d);
    }
    return d;
}

RmanDebug* RmanDebug::Existing() { return g_instance.load(); }

void RmanDebug::DeleteInstance()
{
    // Only the thread is ended here. g_instance keeps its pointer, so Existing() goes on returning
    // it.
    std::lock_guard<std::mutex> lock(g_instanceLock);
    RmanDebug* d = g_instance.load();
    if (d && d->IsRunning())
        d->End();
}

oslStatus RmanDebug::RegisterConsole()
{
    oslStatus status = OSL_ERROR;
    oslConsoleTask* console = oslConsoleTask::GetInstance(&status);
    // A missing console that still reported success is turned into an error, so the caller never
    // gets OSL_OK without a registration attempt.
    if (!console || status != OSL_OK)
        return status == OSL_OK ? OSL_NOT_FOUND : status;
    return console->RegisterApplication("rman", true, this);
}

oslStatus RmanDebug::Start()
{
    ThreadControl* control = GetControl();
    if (!control)
        return OSL_OUT_OF_MEMORY;
    if (control->IsRunning())
        return OSL_SERVICE_UNAVAILABLE;
    // The result is ignored on purpose of nothing but the console: the thread starts even when no
    // console is there.
    RegisterConsole();
    return StartTask(&m_stop);
}

oslStatus RmanDebug::End()
{
    ThreadControl* control = GetControl();
    if (!control || !control->IsRunning())
        return OSL_SERVICE_UNAVAILABLE;
    oslStatus r = SendShutdown(static_cast<ShutdownMsg::Receiver*>(this));
    // Without a delivered shutdown message the loop in Main would not stop and Join could wait
    // forever, so End gives up here and leaves the console registration in place.
    if (r != OSL_OK)
        return r;
    oslStatus status = OSL_ERROR;
    oslConsoleTask* console = oslConsoleTask::GetInstance(&status);
    if (console)
        console->UnregisterApplication(this);
    return control->Join();
}

uint32_t RmanDebug::Main()
{
    // The flag is tested between messages, so the shutdown message itself is what brings the loop
    // back to this test.
    while (!m_stop)
        ProcessNextMsg();
    return 0;
}

oslStatus RmanDebug::Handle(ShutdownMsg* msg)
{
    m_stop = true;
    delete msg;
    return OSL_OK;
}

oslStatus RmanDebug::Handle(ConsoleCommandMsg* msg)
{
    char* text = nullptr;
    msg->GetCommand(&text, false);
    HandleCommand(text ? text : "");
    // Deleted only after the command has run, so the text stays usable even if it points into the
    // message.
    delete msg;
    return OSL_OK;
}

uint32_t RmanDebug::GetLevel(int module) const
{
    // The double remainder maps any module number into the table, negative ones included: with N
    // modules, -1 becomes N - 1. Relaxed order is enough because each level stands alone.
    return __atomic_load_n(&m_levels[((module % RMAN_MODULE_COUNT) + RMAN_MODULE_COUNT) % RMAN_MODULE_COUNT],
                           __ATOMIC_RELAXED);
}

void RmanDebug::SetLevel(int module, uint32_t level)
{
    __atomic_store_n(&m_levels[((module % RMAN_MODULE_COUNT) + RMAN_MODULE_COUNT) % RMAN_MODULE_COUNT], level,
                     __ATOMIC_RELAXED);
}

bool RmanDebug::Enabled(int module, int level) const
{
    // Level 0 and below pass whatever is set. Testing that first also keeps a negative level from
    // turning into a huge unsigned number in the comparison.
    return level <= 0 || GetLevel(module) >= static_cast<uint32_t>(level);
}

void RmanDebug::SetPrintHook(PrintFn fn) { g_print.store(fn); }

void RmanDebug::VPrint(const char* format, va_list args)
{
    char buffer[1024];
    Trace_Format(buffer, sizeof(buffer), format, args);
    PrintFn fn = g_print.load();
    if (fn)
        fn(buffer);
    oslStatus status = OSL_ERROR;
    oslConsoleTask* console = oslConsoleTask::GetInstance(&status);
    // The finished text goes through "%s", so a percent sign in it is not taken as a format again.
    if (console && status == OSL_OK)
        console->Print("%s", buffer);
}

void RmanDebug::Print(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    VPrint(format, args);
    va_end(args);
}

int RmanLogV(int module, int level, const char* format, va_list args)
{
    RmanDebug* d = RmanDebug::Existing();
    // Unlike RmanLog, this variant creates the instance when there is none.
    if (!d)
        d = RmanDebug::GetInstance();
    if (!d || !d->Enabled(module, level))
        return 0;
    RmanDebug::VPrint(format, args);
    return 0;
}

int RmanLog(int module, int level, const char* format, ...)
{
    RmanDebug* d = RmanDebug::Existing();
    // Until the instance exists, lines are dropped here, even those of level 0.
    if (!d || !d->Enabled(module, level))
        return 0;
    va_list args;
    va_start(args, format);
    RmanDebug::VPrint(format, args);
    va_end(args);
    return 0;
}

void RmanDebug::HandleCommand(const char* text)
{
    if (!text)
        text = "";
    while (*text == ' ' || *text == '\t')
        ++text;
    char items[4][32];
    int count = SplitItems(text, items, 4);

    // Only the first letter selects the command, so "debug t 3" works like "d t 3". The count
    // includes the command word itself.
    if (*text == 'd' || *text == 'D') {
        uint32_t level = 0;
        if (count == 3 && ParseUnsigned(items[2], &level)) {
            int module = -1;
            switch (std::tolower(static_cast<unsigned char>(items[1][0]))) {
            case 'c': module = RMAN_MOD_CELLULAR802; break;
            case 'd': module = RMAN_MOD_TCPDIRECT; break;
            case 't': module = RMAN_MOD_TELNET; break;
            case 'r': module = RMAN_MOD_RMANTASK; break;
            case 'n': module = RMAN_MOD_NARROWBAND; break;
            case 's': module = RMAN_MOD_SSH; break;
            }
            // The module must be a single letter: "d t 3" sets Telnet to 3, while "d tx 3" changes
            // nothing.
            if (module >= 0 && items[1][1] == 0)
                SetLevel(module, level);
        } else if (count == 2 && ParseUnsigned(items[1], &level)) {
            // Without a module letter the level goes to all modules, as in "d 2".
            for (int m = 0; m < RMAN_MODULE_COUNT; ++m)
                SetLevel(m, level);
        }
        // Printed after every form of the command, so a plain "d" just shows the current levels.
        Print("r> Debug Levels: Cellular802 %u\nr>               TCPDirect   %u\nr>               Telnet      %u\n"
              "r>               SSH         %u\nr>               NarrowBand  %u\nr>               RmanTask    %u\n",
              GetLevel(RMAN_MOD_CELLULAR802), GetLevel(RMAN_MOD_TCPDIRECT), GetLevel(RMAN_MOD_TELNET),
              GetLevel(RMAN_MOD_SSH), GetLevel(RMAN_MOD_NARROWBAND), GetLevel(RMAN_MOD_RMANTASK));
        return;
    }
    if (*text == 's' || *text == 'S') {
        if (count < 3)
            return;
        uint32_t terminal = 0;
        // The terminal number has to fit the 16 bits it is cast to below, so 65535 is the highest
        // accepted.
        if (!ParseUnsigned(items[1], &terminal) || terminal > 0xFFFF)
            return;
        // "s 97 v z" gives terminal 97, type 1 (VORN) and zeroing. A third word that does not
        // begin with a selects VORN as well.
        int appType = (items[2][0] == 'a' || items[2][0] == 'A') ? 2 : 1;
        int zero = (count >= 4 && (items[3][0] == 'z' || items[3][0] == 'Z')) ? 1 : 0;
        oslStatus status = OSL_ERROR;
        RmanTask* task = RmanTask::GetInstance(&status);
        if (!task)
            return;
        char buffer[500];
        buffer[0] = 0;
        oslStatus r = task->GetSessionStatistics(static_cast<uint16_t>(terminal), appType, buffer, sizeof(buffer), zero);
        if (r == OSL_OK) {
            // Ends the text within the 500 bytes however much was filled in, since the print below
            // reads up to a terminator.
            buffer[sizeof(buffer) - 1] = 0;
            Print("%s", buffer);
        } else {
            Print("%s\n", oslStatusName(r));
        }
        return;
    }
    // Reached by an empty line or an unknown first letter.
    Print("r> Rman console commands:\nr>   d [c/d/t/s/n/r] # Set debug level for Cellular 802,\n"
          "r>                     TCP Direct, Telnet, SSH, NarrowBand\nr>                     or Rman.\n"
          "r>   s # a/v [z]       Print statistics for terminal #\nr>                     a=ANSI, v=VORN.  z - zero statistics\n");
}
