// The debug console in a session window (session type 7): the application is a session window and a serial
// port at once. It hands itself to the console task as the console's port, so everything the console prints
// arrives through Write and is drawn in the window, and every key typed in the window reaches the console task
// as serial input.
#pragma once

#include <cstdint>

#include "foundation/osl/oslNewChecked.h"
#include "foundation/osl/oslThread.h"
#include "foundation/serial/oslSerialPort.h"
#include "frontend/window/OlvarenWindow.h"

class ConsoleApplication : public oslThread, public OlvarenWindow, public oslSerialPort {
public:
    enum : uint32_t { kPortIdBase = 99, kRows = 60, kColumns = 132, kVisibleRows = 10, kVisibleColumns = 26 };

    // A new application for session slot `index`, or null: status 2 when it cannot be allocated; a construction
    // status other than 0 deletes the object and is passed on.
    static ConsoleApplication* Factory(oslStatus* status, int32_t index, const char* name);
    ~ConsoleApplication() override;

    // 6 when a console window was already started in this run of the program; else creates the 60 x 132
    // screen, lets the window accept messages and starts the thread.
    oslStatus Start() override;
    // Asks the window to shut down, then waits for the thread.
    oslStatus End() override;
    bool HasLiveThreads() const override;
    uint32_t Main() override;

    // The serial port side: the console's output, drawn in the window. Runs on the console task's thread.
    oslStatus Open(uint32_t access) override { return OSL_OK; }
    void Close() override {}
    oslStatus Write(const uint8_t* bytes, uint32_t length, uint32_t* written) override;

    // A key typed in the window: the cursor keys as ESC [ A/B/C/D, codes up to 0x7F as their byte, nothing
    // for the others; sent to the console task as serial input.
    void KeyReceiver(uint16_t key) override;

    // The view and teletype settings Main gives the screen before the console is bound to it.
    void PrepareScreen();

    // Clears the once-per-run flag (tests that start several console windows one after the other).
    static void ResetStartedFlagForTests();

private:
    template <class T, class... Args>
    friend T* oslNewChecked(oslStatus* status, Args... args);
    ConsoleApplication(oslStatus* status, int32_t index, const char* name);

    void SendToConsole(const uint8_t* bytes, uint32_t length);

    // How far an escape sequence has come; kept from one write to the next (console thread only).
    enum Escape : uint8_t { EscapeNone, EscapeStarted, EscapeBracket };
    Escape m_escape = EscapeNone;
    uint32_t m_savedColumn = 1;
};

