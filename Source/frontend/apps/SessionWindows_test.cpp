// Sessions for real under Xvfb: the main window created with the whole start sequence behind it, the debug
// console session of `app.1` in its own window, and further session windows served by their own threads. Keys
// are typed through xdotool and travel the whole road (window, keyboard handler, keyboard manager, hot keys,
// active session); screens are read back through the session windows' own cell reads.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/charmap/DataFile.h"
#include "foundation/charmap/UnicodeProperties.h"
#include "foundation/charmap/chmap.h"
#include "foundation/console/oslConsoleTask.h"
#include "frontend/GuiTestSupport.h"
#include "frontend/MainWindow.h"
#include "frontend/MainWindowState.h"
#include "frontend/ProgramEntry.h"
#include "frontend/SecurityRights.h"
#include "frontend/apps/ConsoleApplication.h"
#include "frontend/pmgr/PmgrTestSupport.h"
#include "frontend/pmgr/PresentationMgr.h"
#include "frontend/pmgr/ShellWindowServices.h"
#include "sessionwindow/OlvarenWindow.h"
#include "sessionwindow/SessionApplication.h"

namespace {

std::string ProgramDirectory()
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string p(path, n);
    return p.substr(0, p.find_last_of("\\/") + 1);
}

using guitest::PumpUntil;
using guitest::Xdotool;

// Whether the window has the keyboard focus of its thread.
bool HasFocus(HWND window)
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    return window != nullptr && GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) &&
           info.hwndFocus == window;
}

// Keys typed on the X display go to the main window's X window; Wine hands them to the focused session window.
// The main window passes the focus on to the active session when it gets it, so typing waits for that.
void FocusFor(HWND target)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        // Aimed at this program's own main window by its X id: another program's window may show the same title.
        Xdotool("windowfocus --sync " + guitest::XWindowOf(GetMainWindow()));
        if (PumpUntil([&] { return HasFocus(target); }, 5000))
            return;
        // The X focus may already be on the main window, so no focus change reaches it: the manager shows the
        // active session again, the way the main window does when it gets the focus.
        if (PresentationMgr* manager = PresentationMgr::Peek())
            manager->ShowActiveSession();
    }
    ADD_FAILURE() << "the session window never got the focus";
}

void TypeKeys(HWND target, const std::string& xdotoolKeys)
{
    FocusFor(target);
    guitest::TypeInto(GetMainWindow(), "--delay 30 " + xdotoolKeys);
}

// A line of text typed the same way, then Enter.
void TypeLine(HWND target, const std::string& text)
{
    FocusFor(target);
    guitest::TextInto(GetMainWindow(), text);
    guitest::TypeInto(GetMainWindow(), "Return");
}

// The whole screen of a session as text rows, trailing blanks cut.
std::vector<std::string> ScreenRows(OlvarenWindow* window)
{
    std::vector<std::string> rows;
    const uint32_t cols = window->GetScreenColumns();
    std::vector<uint16_t> cells(cols);
    for (uint32_t row = 0; row < window->GetScreenRows(); ++row) {
        const uint32_t n = window->ReadChars(row, 0, cells.data(), cols);
        std::string text;
        for (uint32_t i = 0; i < n; ++i)
            text.push_back(cells[i] >= 0x20 && cells[i] < 0x7F ? static_cast<char>(cells[i]) : ' ');
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        rows.push_back(text);
    }
    return rows;
}

bool ScreenContains(OlvarenWindow* window, const std::string& what)
{
    for (const std::string& row : ScreenRows(window))
        if (row.find(what) != std::string::npos)
            return true;
    return false;
}

// A session application of the simplest kind: a window served by its window thread, and a session thread
// that runs the window's message loop and keeps the keys it is given.
class KeySession : public oslThread, public OlvarenWindow {
public:
    KeySession(oslStatus* status, uint32_t slot, const char* name)
        : oslThread(PriorityNormal, 0, "KeySession"), OlvarenWindow(status, slot, name, &ShellWindowServices::Get())
    {
    }
    ~KeySession() override { End(); }
    oslStatus Start() override
    {
        oslStatus status = Create(24, 80);
        if (status != OSL_OK)
            return status;
        if ((status = EnableMessages()) != OSL_OK)
            return status;
        return GetControl()->Start(this);
    }
    oslStatus End() override { return EndSessionApplication(this); }
    bool HasLiveThreads() const override { return SessionThreadsLive(this); }
    uint32_t Main() override
    {
        RunMessageLoop();
        return 0;
    }
    void KeyReceiver(uint16_t key) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_keys.push_back(key);
    }
    std::vector<uint16_t> Keys()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_keys;
    }
    void ForgetKeys()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_keys.clear();
    }
    HWND Window() const { return static_cast<HWND>(GetWindowHandle()); }

private:
    std::mutex m_lock;
    std::vector<uint16_t> m_keys;
};

// Whether the session's window thread made its window (true) or gave up (false). The wait runs on a thread of
// its own: making a child window involves its parent, the main window, which this thread serves meanwhile.
bool WindowArrives(OlvarenWindow* session)
{
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = session->WaitForWindow(20000) ? 1 : 0; });
    PumpUntil([&] { return result.load() >= 0; }, 25000);
    waiter.join();
    return result.load() == 1;
}

// The rectangle of a session window in the main window's client coordinates.
RECT PlaceInMain(HWND child)
{
    RECT r = {0, 0, 0, 0};
    GetWindowRect(child, &r);
    MapWindowPoints(HWND_DESKTOP, GetMainWindow(), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

class SessionWindowsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        DataFile_SetPath((ProgramDirectory() + "..\\KovData.bin").c_str());
        // The sessions of this program: only the debug console, shown full size at start.
        pmgrtest::PutUint("app.1.type", 7);
        pmgrtest::PutText("app.1.name", "Console");
        pmgrtest::PutUint("viewmgr.display.start", 2);
        pmgrtest::PutUint("system.security.current", 0);
        pmgrtest::PutBool("system.security.user.screenswitch", true);
        pmgrtest::PutUniText("system.keyboard.macros.3", "ver");
        pmgrtest::PutBool("system.security.user.exit", true);

        ASSERT_NE(guitest::OpenMainWindow(), nullptr);
        oslStatus status = OSL_OK;
        s_mgr = PresentationMgr::GetInstance(&status);
        ASSERT_NE(s_mgr, nullptr);
        ASSERT_TRUE(PumpUntil([] { return Console() != nullptr && Console()->GetWindowHandle() != nullptr; }));
        ASSERT_TRUE(PumpUntil([] { return ScreenContains(Console(), "Connection to console task succeeded."); }))
            << ScreenRows(Console())[0];
    }

    static void TearDownTestSuite() { guitest::CloseMainWindow(); }

    void TearDown() override
    {
        // Only the console stays; the test's own sessions are ended and deleted with their slots.
        for (int32_t slot = 2; slot <= PresentationMgr::kLastSessionSlot; ++slot)
            RemoveSession(slot);
        if (GetMainWindow() == nullptr)
            return;   // the last test closed the program; the suite's tear-down ends it
        EXPECT_EQ(OlvarenWindow::GetWindowCount(), 1u);
        if (s_mgr->IsSplit())
            s_mgr->ToggleSplit();
        s_mgr->ShowSessionFull(1);
    }

    static ConsoleApplication* Console() { return static_cast<ConsoleApplication*>(s_mgr->GetSlotObject(1)); }

    // A key session in `slot`, shown through the manager like any other; null when it could not start.
    KeySession* AddSession(int32_t slot, const char* name, oslStatus* started = nullptr, bool windowed = true)
    {
        oslStatus status = OSL_OK;
        auto* session = new KeySession(&status, static_cast<uint32_t>(slot), name);
        EXPECT_EQ(status, OSL_OK);
        const oslStatus start = session->Start();
        if (started)
            *started = start;
        if (start != OSL_OK) {
            delete session;
            return nullptr;
        }
        EXPECT_EQ(s_mgr->AddToSlot(slot, session, SessionReceiversOf(session)), OSL_OK);
        if (windowed) {
            EXPECT_TRUE(WindowArrives(session));
        }
        return session;
    }
    static void RemoveSession(int32_t slot);

    static PresentationMgr* s_mgr;
};

PresentationMgr* SessionWindowsTest::s_mgr = nullptr;

// Closing one slot the way CloseAllSessions does it for all, on a thread of its own: a window that goes tells
// its parent, the main window, which this thread serves meanwhile.
void SessionWindowsTest::RemoveSession(int32_t slot)
{
    oslThread* object = s_mgr->TakeFromSlot(slot);
    if (object == nullptr)
        return;
    std::atomic<bool> gone{false};
    std::thread closer([&] {
        object->End();
        delete object;
        gone = true;
    });
    // With the main window gone (and its quit message waiting) there is no parent left to serve.
    if (GetMainWindow() != nullptr) {
        EXPECT_TRUE(PumpUntil([&] { return gone.load(); })) << "slot " << slot;
    }
    closer.join();
}

TEST_F(SessionWindowsTest, KeysTypedInPasswordModeAreNeverEchoedInClear)
{
    KeySession* secret = AddSession(9, "Login");
    ASSERT_NE(secret, nullptr);
    ASSERT_EQ(s_mgr->ShowSessionFull(1), OSL_OK);
    TypeLine(static_cast<HWND>(Console()->GetWindowHandle()), "PMGR Kon");
    ASSERT_TRUE(PumpUntil([] { return ScreenContains(Console(), "keyboard debug output is on"); }));

    secret->SetSecretInput(true);
    ASSERT_EQ(s_mgr->ShowSessionFull(9), OSL_OK);
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(secret->Window()); }));
    TypeKeys(secret->Window(), "s 3 c");
    ASSERT_TRUE(PumpUntil([&] { return secret->Keys().size() == 3; }));
    EXPECT_EQ(secret->Keys(), (std::vector<uint16_t>{'s', '3', 'c'}));  // the session still gets them
    EXPECT_TRUE(PumpUntil([] { return ScreenContains(Console(), "KeyBoard Input to 9.Login: U****"); }));
    for (const char* clear : {"U0073", "U0033", "U0063"})
        EXPECT_FALSE(ScreenContains(Console(), clear)) << clear;

    // Out of password mode the same echo shows the code.
    secret->SetSecretInput(false);
    TypeKeys(secret->Window(), "x");
    EXPECT_TRUE(PumpUntil([] { return ScreenContains(Console(), "KeyBoard Input to 9.Login: U0078"); }));
    s_mgr->ConsoleCommand("Koff");
}

TEST_F(SessionWindowsTest, TheLauncherShowsTheConfiguredSessionAndStartsIt)
{
    const LauncherEntry entry = Launcher_Get(1);
    EXPECT_EQ(entry.enabled, 1);
    EXPECT_EQ(std::wstring(entry.name), L"Console");
    EXPECT_EQ(Launcher_Get(2).enabled, 0);

    s_mgr->HideAllSessions();
    HWND console = static_cast<HWND>(Console()->GetWindowHandle());
    ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(console); }));
    LaunchSession(1);
    EXPECT_TRUE(PumpUntil([&] { return IsWindowVisible(console); }));
    EXPECT_EQ(s_mgr->GetActiveSession(), 1);
}

TEST_F(SessionWindowsTest, VerTypedIntoTheConsoleWindowRunsOnTheConsoleAndItsAnswerAppears)
{
    ASSERT_EQ(s_mgr->ShowSessionFull(1), OSL_OK);
    HWND console = static_cast<HWND>(Console()->GetWindowHandle());
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(console); }));
    TypeLine(console, "ver");
    EXPECT_TRUE(PumpUntil([] { return ScreenContains(Console(), "Version: 5.2.21209.0"); }));
    // The typed line was echoed by the console's line editor, in the window.
    EXPECT_TRUE(ScreenContains(Console(), "ver"));
}

TEST_F(SessionWindowsTest, CtrlAlt2SwitchesToSession2AndCtrl3TypesItsMacroThere)
{
    KeySession* second = AddSession(2, "Second");
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(s_mgr->ShowSessionFull(1), OSL_OK);
    HWND console = static_cast<HWND>(Console()->GetWindowHandle());
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(console); }));

    TypeKeys(console, "ctrl+alt+2");
    EXPECT_TRUE(PumpUntil([&] { return s_mgr->GetActiveSession() == 2 && IsWindowVisible(second->Window()); }));
    EXPECT_TRUE(PumpUntil([&] { return !IsWindowVisible(console); }));
    EXPECT_TRUE(second->Keys().empty());  // a hot key is not passed on

    TypeKeys(second->Window(), "ctrl+3");
    EXPECT_TRUE(PumpUntil([&] { return second->Keys().size() >= 3; }));
    EXPECT_EQ(second->Keys(), (std::vector<uint16_t>{'v', 'e', 'r'}));
}

TEST_F(SessionWindowsTest, SplitLayoutsPlaceTheViewsOnTheExactPartsOfTheSessionArea)
{
    std::vector<KeySession*> sessions;
    for (int32_t slot = 2; slot <= 4; ++slot)
        sessions.push_back(AddSession(slot, "Part"));
    HWND windows[4] = {static_cast<HWND>(Console()->GetWindowHandle()), sessions[0]->Window(),
                       sessions[1]->Window(), sessions[2]->Window()};
    int32_t x = 0, y = 0, w = 0, h = 0;
    GetSessionArea(&x, &y, &w, &h);
    ASSERT_GT(w, 100);
    ASSERT_GT(h, 100);
    const RECT parts[8] = {
        {x, y, x + w, y + h / 2},          {x, y + h / 2, x + w, y + h / 2 + h / 2},
        {x, y, x + w / 2, y + h},          {x + w / 2, y, x + w / 2 + w / 2, y + h},
        {x, y, x + w / 2, y + h / 2},      {x + w / 2, y, x + w / 2 + w / 2, y + h / 2},
        {x, y + h / 2, x + w / 2, y + h / 2 + h / 2}, {x + w / 2, y + h / 2, x + w / 2 + w / 2, y + h / 2 + h / 2},
    };
    struct Layout {
        uint32_t type;
        std::vector<int> positions;  // of views 0, 1, ... (sessions 1, 2, 3, 4)
    };
    const Layout layouts[] = {
        {0, {0, 1}}, {1, {2, 3}}, {2, {4, 5, 1}}, {3, {2, 5, 7}}, {4, {4, 3, 6}}, {5, {0, 6, 7}}, {6, {4, 5, 6, 7}},
    };
    pmgrtest::PutText("viewmgr.splitscreen.viewids", "1234");
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.type);
        pmgrtest::PutUint("viewmgr.splitscreen.type", layout.type);
        ASSERT_TRUE(PumpUntil([&] { return s_mgr->GetSplitType() == layout.type; }));
        if (s_mgr->IsSplit())
            s_mgr->ToggleSplit();
        s_mgr->ToggleSplit();
        ASSERT_TRUE(s_mgr->IsSplit());
        for (size_t view = 0; view < 4; ++view) {
            if (view < layout.positions.size()) {
                const RECT want = parts[layout.positions[view]];
                EXPECT_TRUE(PumpUntil([&] {
                    const RECT got = PlaceInMain(windows[view]);
                    return IsWindowVisible(windows[view]) && EqualRect(&got, &want);
                }, 5000)) << "view " << view << " at " << PlaceInMain(windows[view]).left << ","
                          << PlaceInMain(windows[view]).top << " " << PlaceInMain(windows[view]).right << ","
                          << PlaceInMain(windows[view]).bottom;
            } else {
                EXPECT_TRUE(PumpUntil([&] { return !IsWindowVisible(windows[view]); }, 5000)) << "view " << view;
            }
        }
    }
    pmgrtest::PutUint("viewmgr.splitscreen.type", 7);
    pmgrtest::PutText("viewmgr.splitscreen.viewids", "");
}

TEST_F(SessionWindowsTest, TenSessionWindowsWorkAndAnEleventhGetsNone)
{
    // The console is the first of the ten.
    ASSERT_EQ(OlvarenWindow::GetWindowCount(), 1u);
    std::vector<KeySession*> sessions;
    for (int32_t slot = 2; slot <= 10; ++slot) {
        KeySession* s = AddSession(slot, "Pool");
        ASSERT_NE(s, nullptr) << slot;
        ASSERT_NE(s->Window(), nullptr) << slot;
        sessions.push_back(s);
    }
    EXPECT_EQ(OlvarenWindow::GetWindowCount(), 10u);
    // The eleventh session runs, but its window thread finds no free window and gives up.
    KeySession* eleventh = AddSession(11, "Eleventh", nullptr, false);
    ASSERT_NE(eleventh, nullptr);
    EXPECT_FALSE(WindowArrives(eleventh));
    EXPECT_EQ(eleventh->Window(), nullptr);
    EXPECT_EQ(OlvarenWindow::GetWindowCount(), 10u);

    // Every one of the ten is shown full size in its turn.
    int32_t x = 0, y = 0, w = 0, h = 0;
    GetSessionArea(&x, &y, &w, &h);
    const RECT full = {x, y, x + w, y + h};
    for (size_t i = 0; i < sessions.size(); ++i) {
        const int32_t slot = static_cast<int32_t>(i) + 2;
        ASSERT_EQ(s_mgr->ShowSessionFull(slot), OSL_OK);
        EXPECT_TRUE(PumpUntil([&] {
            const RECT got = PlaceInMain(sessions[i]->Window());
            return IsWindowVisible(sessions[i]->Window()) && EqualRect(&got, &full);
        })) << slot;
    }
    // A window given back makes room for another.
    RemoveSession(11);
    RemoveSession(10);
    EXPECT_EQ(OlvarenWindow::GetWindowCount(), 9u);
    KeySession* next = AddSession(12, "Next");
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next->Window(), nullptr);
}

TEST_F(SessionWindowsTest, ASecondDebugConsoleSessionReachesTheLimit)
{
    oslStatus status = OSL_ERROR;
    ConsoleApplication* second = ConsoleApplication::Factory(&status, 5, "Again");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Start(), OSL_REACHED_LIMIT);
    delete second;
}

// The last test of the suite: it closes the program.
TEST_F(SessionWindowsTest, AltF4InASessionWindowFollowsTheMainWindowsCloseRule)
{
    KeySession* session = AddSession(2, "Closer");
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(s_mgr->ShowSessionFull(2), OSL_OK);
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(session->Window()); }));
    HWND main = GetMainWindow();

    // Without the exit right the close is refused. The window thread posts the close request to the main window
    // before it hands on the key typed after it, so once that key has arrived the request is queued here.
    pmgrtest::PutUint("system.security.current", 0);   // the user level, whatever the start made it
    pmgrtest::PutBool("system.security.user.exit", false);
    ASSERT_FALSE(Security_HasExitRight());
    TypeKeys(session->Window(), "alt+F4 x");
    ASSERT_TRUE(PumpUntil([&] { return !session->Keys().empty(); }));
    EXPECT_EQ(session->Keys(), (std::vector<uint16_t>{'x'}));   // Alt+F4 itself is no key of the session
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    EXPECT_TRUE(IsWindow(main));
    EXPECT_EQ(GetMainWindow(), main);

    // With it the main window goes, and the program's loop gets its quit.
    pmgrtest::PutBool("system.security.user.exit", true);
    TypeKeys(session->Window(), "alt+F4");
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(main) && GetMainWindow() == nullptr; }));
}

}  // namespace
