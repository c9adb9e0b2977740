// The radio-statistics session (session type 8): a session window of its own that rewrites itself once a second
// with the open radio-manager sessions, each with its connection's status text, and the statistics of the
// narrow-band and 802.ZV links. The key z zeroes the 802.ZV counters.
//
// Its thread runs the window's message loop; the timer's expiries arrive on the window's queue, so every write
// to the screen happens on that one thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/osl/oslNewChecked.h"
#include "foundation/osl/oslThread.h"
#include "foundation/osl/oslTimer.h"
#include "frontend/window/OlvarenWindow.h"

class RmanStatisticsApplication : public oslTimer::TimeoutMsg::Receiver, public oslThread, public OlvarenWindow {
public:
    enum : uint32_t { kRows = 60, kColumns = 132, kVisibleRows = 10, kVisibleColumns = 26, kPeriodMs = 1000 };
    enum : size_t { kTextSize = 512 };

    // A new application for session slot `slot`, or null: status 2 when it cannot be allocated; a construction
    // status other than 0 deletes the object and is passed on.
    static RmanStatisticsApplication* Create(oslStatus* status, int32_t slot, const char* name);
    ~RmanStatisticsApplication() override;

    // Creates the 60 x 132 screen, lets the window accept messages and starts the thread.
    oslStatus Start() override;
    // Asks the window to shut down, then waits for the thread.
    oslStatus End() override;
    bool HasLiveThreads() const override;
    uint32_t Main() override;

    // The timer's expiries and the window's messages share the window's queue.
    oslStatus QueueMsg(oslMessage* msg) override { return OlvarenWindow::QueueMsg(msg); }
    // Rewrites the screen (once a second).
    oslStatus Handle(oslTimer::TimeoutMsg* msg) override;
    using OlvarenWindow::Handle;

    // z or Z zeroes the 802.ZV counters; other keys do nothing.
    void KeyReceiver(uint16_t key) override;

    // The heading line of one listed session: "ANSI Telnet", "VORN #5 Q400t", "ANSI #auto 802.ZVv1", ...
    static void FormatSessionLine(char* out, size_t size, int32_t appType, int32_t connType, uint16_t terminal);

private:
    template <class T, class... Args>
    friend T* oslNewChecked(oslStatus* status, Args... args);
    RmanStatisticsApplication(oslStatus* status, int32_t slot, const char* name);

    void Refresh();
    void PutReverse(const char* text);

    char* m_title = nullptr;
    char* m_text = nullptr;      // kTextSize bytes: statistics and status texts, and the session lines
    oslTimer* m_timer = nullptr;
};
