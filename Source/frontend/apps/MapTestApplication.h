// The character-map tester as a session (session type 4): driven by the debug-console command "mapt", it shows
// a map as a 16 by 16 grid in its window and prints every code's conversion to Unicode and back, tests Unicode
// pages, lists the usable charset ids and creates, tests and releases mixed charsets.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/osl/Messages.h"
#include "foundation/osl/oslNewChecked.h"
#include "foundation/osl/oslThread.h"
#include "frontend/window/OlvarenWindow.h"

class oslConsoleTask;

class MapTestApplication : public ConsoleCommandMsg::Receiver, public oslThread, public OlvarenWindow {
public:
    enum : uint32_t { kRows = 20, kColumns = 80, kVisibleRows = 10, kVisibleColumns = 26 };

    // A new tester for session slot `index`, or null: status 2 when it cannot be allocated; a construction status
    // other than 0 deletes the object and is passed on.
    static MapTestApplication* Factory(oslStatus* status, int32_t index, const char* name);
    ~MapTestApplication() override;

    // 6 "Reached Limit" when a tester was started before in this run; else creates the 20 x 80 screen, lets the
    // window accept messages and starts the thread.
    oslStatus Start() override;
    oslStatus End() override;
    bool HasLiveThreads() const override;
    uint32_t Main() override;

    // Console commands join the window's queue (24 while it accepts none) and run on the tester's thread.
    oslStatus QueueMsg(oslMessage* msg) override { return OlvarenWindow::QueueMsg(msg); }
    oslStatus Handle(ConsoleCommandMsg* msg) override;
    using OlvarenWindow::Handle;

    // The text after "mapt", run on the calling thread (the tester's own, or a test's while the thread is idle).
    void Execute(const char* text);

    // Clears the once-per-run flag (tests that start several testers one after the other).
    static void ResetStartedFlagForTests();

private:
    template <class T, class... Args>
    friend T* oslNewChecked(oslStatus* status, Args... args);
    MapTestApplication(oslStatus* status, int32_t index, const char* name);

    void Line(const std::string& text);
    void Help();
    void ShowMap(uint16_t id, bool ebcdicLayout);
    void UnicodeRoundTrip();
    void ShowUnicodePage(uint8_t page);
    void DrawGrid(const std::string& title, bool spacedHeader);
    void List();
    bool CreateMixed(uint16_t low, uint16_t high, uint16_t* id);
    void ReleaseMixed(uint16_t id);
    const void* Owner();

    oslConsoleTask* m_console = nullptr;
};
