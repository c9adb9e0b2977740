// The window's services: a window asks the services it was made with, and a window made without them has the
// built-in answers. A scripted set of services records what the window asks and answers with values of its own.
#include "sessionwindow/SessionWindowServices.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sessionwindow/KeyCodes.h"
#include "sessionwindow/WindowTestSupport.h"

namespace {

using window_test::RecordingSession;
using window_test::SessionThread;

// Polls the condition on the calling thread, sleeping 10 ms between tries. The condition is tried
// before the deadline is looked at, so even ms = 0 gives it one chance. An exception or a slow
// condition is not cut short by the timeout.
template <class Pred>
bool WaitFor(Pred done, int ms = 10000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Overrides a few answers and records the calls a window makes. The window's and the session's
// threads write the records while the test thread reads them, so both sides take m_lock, and the
// getters return copies that stay valid after the lock is released.
class ScriptedServices : public SessionWindowServices {
public:
    // The two steps differ from each other and from the built-in 1, so swapped axes or a fall back
    // to the built-in answers would show in the view position.
    uint32_t IncrementX() override { return 5; }
    uint32_t IncrementY() override { return 2; }
    bool ShiftFitting() override { return false; }
    bool ScannerEcho() override { return true; }
    void SetActiveSession(int32_t slot) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        active.push_back(slot);
    }
    void EchoKey(int32_t slot, const char* name, uint16_t key, bool secret) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Slot 6, name "Seam" and key u'k' (107) are stored as "6.Seam:107"; the secret flag is
        // not recorded.
        echoed.push_back(std::to_string(slot) + "." + name + ":" + std::to_string(key));
    }
    void Print(const char* text) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        printed += text;
        printed += '\n';
    }
    void ShowSoftKeyLabel(uint32_t n, const uint16_t* text) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        ++labelsShown;
    }

    std::vector<int32_t> Active()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return active;
    }
    std::vector<std::string> Echoed()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return echoed;
    }
    std::string Printed()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return printed;
    }
    int LabelsShown()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return labelsShown;
    }

private:
    std::mutex m_lock;
    std::vector<int32_t> active;
    std::vector<std::string> echoed;
    std::string printed;
    int labelsShown = 0;
};

class WindowServices : public ::testing::Test {
protected:
    // Runs once before the first test, so the character tables and the parent window exist before
    // Open makes a session.
    static void SetUpTestSuite()
    {
        window_test::StartCharacterTables();
        s_parent = new window_test::ParentWindow(800, 600);
    }
    static void TearDownTestSuite()
    {
        delete s_parent;
        s_parent = nullptr;
    }
    // A 48 x 132 screen showing 24 x 40 of it.
    std::unique_ptr<RecordingSession> Open(uint32_t slot, SessionWindowServices* services)
    {
        oslStatus status = OSL_OK;
        auto w = std::make_unique<RecordingSession>(&status, slot, "Seam", services);
        EXPECT_EQ(status, OSL_OK);
        EXPECT_EQ(w->Create(48, 132), OSL_OK);
        // Leaves 24 rows and 92 columns outside the view, room enough for a pan of 5 columns or 2
        // rows.
        w->SetVisibleRowCol(24, 40);
        EXPECT_TRUE(window_test::WaitForFonts(*w));
        ShowWindow(static_cast<HWND>(w->GetWindowHandle()), SW_SHOWNA);
        return w;
    }
    // The cast picks the key receiver among the session's message interfaces. A failed ASSERT
    // returns from this helper but does not end the calling test.
    static void Send(RecordingSession& w, uint16_t key)
    {
        ASSERT_EQ((new KeyMsg(key))->Send(static_cast<KeyMsg::Receiver*>(&w)), OSL_OK);
    }

    static inline window_test::ParentWindow* s_parent = nullptr;
};

TEST_F(WindowServices, TheViewStepsComeFromTheServicesTheWindowWasMadeWith)
{
    // Declared before the windows that hold a pointer to it, so it is destroyed after them.
    ScriptedServices scripted;
    struct Case {
        const char* what;
        SessionWindowServices* services;
        uint32_t colAfterRight, rowAfterDown;
    } cases[] = {
        {"the built-in steps", nullptr, 1, 1},
        {"the scripted steps", &scripted, 5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto w = Open(7, c.services);
        SessionThread session(w.get());
        Send(*w, IKEY_PAN_RIGHT);
        Send(*w, IKEY_PAN_DOWN);
        EXPECT_TRUE(WaitFor([&] {
            // Syncs before every read, since the pan is carried out on other threads and the
            // position may still be the old one.
            w->SyncWithWindowThread();
            return w->GetViewColumn() == c.colAfterRight && w->GetViewRow() == c.rowAfterDown;
        })) << w->GetViewColumn() << "," << w->GetViewRow();
        EXPECT_TRUE(w->Keys().empty()) << "pan keys are the window's own";
    }
}

// Two windows with separate services are open at once, so a call sent to the wrong set would land
// in the bystander's records.
TEST_F(WindowServices, FocusKeysAndScansAreToldToTheWindowsOwnServices)
{
    ScriptedServices scripted, other;
    auto w = Open(6, &scripted);
    auto bystander = Open(8, &other);
    SessionThread session(w.get());
    // A click on a window without the focus gives it the focus; it makes its session the active one and shows
    // its soft-key labels on the bar.
    PostMessageW(static_cast<HWND>(w->GetWindowHandle()), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 1));
    ASSERT_TRUE(WaitFor([&] { return scripted.Active() == std::vector<int32_t>{6}; }));
    EXPECT_EQ(scripted.LabelsShown(), static_cast<int>(OlvarenWindow::kSoftKeys));

    Send(*w, u'k');
    ASSERT_TRUE(WaitFor([&] { return w->Keys() == std::vector<uint16_t>{u'k'}; }));
    EXPECT_EQ(scripted.Echoed(), std::vector<std::string>{"6.Seam:" + std::to_string(u'k')});

    ASSERT_EQ((new ScannerMsg(L"4711", 4))->Send(static_cast<ScannerMsg::Receiver*>(w.get())), OSL_OK);
    // Searches for the text instead of comparing the whole output, because Print may receive other
    // lines too.
    EXPECT_TRUE(WaitFor([&] { return scripted.Printed().find("Scanner Input to 6.Seam: 4711") != std::string::npos; }))
        << scripted.Printed();
    // The other window's services heard nothing of it.
    EXPECT_TRUE(other.Echoed().empty());
    // Checked after the waits above, when the key and the scan have already reached the first
    // window's services.
    EXPECT_EQ(other.Printed(), "");
}

}  // namespace
