// The VT100 line editor of the debug console: turns the bytes typed on the console's terminal into the line
// being edited, the echo that keeps the terminal's screen in step with it, and entered lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class oslConsoleLineEditor {
public:
    // What one received byte did besides its echo.
    enum Event { kNone, kLineEntered };

    oslConsoleLineEditor() = default;

    // Handles one byte typed on the terminal. The echo for the terminal is appended to `echo`. On CR the
    // entered line is stored in `entered` and becomes the history line; the editor's own line is cleared by
    // the caller through ClearLine once the line has been executed.
    Event Feed(uint8_t byte, std::string& echo, std::string& entered);

    void ClearLine();
    const std::string& Line() const { return line_; }
    // The line as the terminal shows it: characters of a secret value appear as '*'.
    std::string DisplayLine() const { return Shown(0, line_.size()); }
    size_t Cursor() const { return cursor_; }

    // The escape state, the history line and the insert mode belong to the program, not to one console
    // task: a console that is built again continues with them.
    static bool InsertMode();
    static void ResetProgramState();

    // Tells where a secret value begins in a line (npos: nowhere); its characters are echoed as '*'.
    typedef size_t (*SecretStartFn)(const std::string& line);
    static void SetSecretStart(SecretStartFn fn);

private:
    // Characters [from, to) of the line as echoed.
    std::string Shown(size_t from, size_t to) const;

    std::string line_;
    size_t cursor_ = 0;
};

// The console's prompt, written after every entered line and behind every piece of output.
inline constexpr const char kConsolePrompt[] = " >";
