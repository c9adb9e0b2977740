/*
 * Turns a key or touch that reaches a session into a readable echo line and a replayable kbrd
 * line, depending on two independent switches. The key and touch functions leave at once when both
 * switches are off, then fetch the console and give up quietly if there is none. Key text comes
 * from the two format functions, which touch only the caller's buffer and so can be used without a
 * console.
 */
#include "frontend/keyboard/KeyEcho.h"

#include <cstring>

#include "foundation/console/oslConsoleTask.h"

namespace {

// snprintf returns the length the whole text would have needed, so a cut text has to be reported
// as size - 1: 46 characters into 8 bytes gives 7. A negative result, an encoding error, counts as
// 0.
int Clip(int written, size_t size)
{
    if (written < 0 || size == 0)
        return 0;
    return static_cast<size_t>(written) >= size ? static_cast<int>(size - 1) : written;
}

// Prints the script line on the console and appends it, with a newline, to the open script file.
void Record(oslConsoleTask* console, const char* line)
{
    console->Print("%s", line);
    if (FILE* script = console->GetScriptFile()) {
        std::fputs(line, script);
        std::fputc('\n', script);
        // Flushing after each line hands it to the system at once, so lines already recorded
        // outlast a process that ends abruptly.
        std::fflush(script);
    }
}

oslConsoleTask* Console()
{
    oslStatus status = OSL_OK;
    oslConsoleTask* console = oslConsoleTask::GetInstance(&status);
    return status == OSL_OK ? console : nullptr;
}

}  // namespace

int KeyEcho_FormatEcho(char* out, size_t size, int32_t slot, const char* name, uint16_t key, bool secret)
{
    if (out == nullptr || size == 0)
        return 0;
    if (name == nullptr)
        name = "";
    // The secret branch never passes the key to snprintf, so the code cannot reach the buffer.
    const int n = secret ? std::snprintf(out, size, "KeyBoard Input to %d.%s: U%s", static_cast<int>(slot), name,
                                         KEY_ECHO_MASK)
                         : std::snprintf(out, size, "KeyBoard Input to %d.%s: U%04x", static_cast<int>(slot), name,
                                         static_cast<unsigned>(key));
    return Clip(n, size);
}

int KeyEcho_FormatScript(char* out, size_t size, uint16_t key, bool secret)
{
    if (out == nullptr || size == 0)
        return 0;
    const int n = secret ? std::snprintf(out, size, "kbrd k*")
                         : std::snprintf(out, size, "kbrd k\\u%04x", static_cast<unsigned>(key));
    return Clip(n, size);
}

void KeyEcho_Key(const KeyEchoSwitches& switches, int32_t slot, const char* name, uint16_t key, bool secret)
{
    if (!switches.echo && !switches.record)
        return;
    oslConsoleTask* console = Console();
    if (console == nullptr)
        return;
    char line[96];
    if (switches.echo) {
        KeyEcho_FormatEcho(line, sizeof line, slot, name, key, secret);
        // The name may contain a percent sign, so the finished line is passed as an argument and
        // not as the format.
        console->Print("%s", line);
    }
    if (switches.record) {
        KeyEcho_FormatScript(line, sizeof line, key, secret);
        Record(console, line);
    }
}

void KeyEcho_Touch(const KeyEchoSwitches& switches, int32_t slot, const char* name, int32_t x, int32_t y)
{
    if (!switches.echo && !switches.record)
        return;
    oslConsoleTask* console = Console();
    if (console == nullptr)
        return;
    if (switches.echo)
        console->Print("Touch Screen Input to %d.%s: (X=%d, Y=%d)", static_cast<int>(slot), name ? name : "",
                       static_cast<int>(x), static_cast<int>(y));
    if (switches.record) {
        // The longest line, with two coordinates of 11 characters each, takes 29 characters and
        // the terminator, so it is not cut.
        char line[48];
        std::snprintf(line, sizeof line, "kbrd t%d,%d", static_cast<int>(x), static_cast<int>(y));
        Record(console, line);
    }
}
