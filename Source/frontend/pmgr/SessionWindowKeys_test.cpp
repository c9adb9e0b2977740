// The session's queue and its handlers, the view and font keys, the caret and the view following the cursor,
// with a running presentation manager for the view settings and a console that captures the echo lines.
#include <gtest/gtest.h>

#include <memory>

#include "foundation/config/oslRepository.h"
#include "foundation/console/ConsoleTestSupport.h"
#include "frontend/keyboard/KeyboardHandler.h"
#include "frontend/pmgr/PmgrTestSupport.h"
#include "frontend/pmgr/PresentationMgr.h"
#include "frontend/pmgr/ShellWindowServices.h"
#include "sessionwindow/WindowTestSupport.h"

using window_test::Capture;
using window_test::ParentWindow;
using window_test::SessionThread;
using window_test::WaitForFonts;
using Session = window_test::RecordingSession;

namespace {

constexpr uint16_t kPanLeft = 0xE04B, kPanRight = 0xE04C, kPanDown = 0xE04E;
constexpr uint16_t kFontTuning = 0xE042, kCommitTuning = 0xE09F, kTuneRight = 0xE074, kTuneBolder = 0xE078;

class SessionWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        window_test::StartCharacterTables();
        oslStatus status = OSL_OK;
        ASSERT_NE(oslRepository::GetInstance(&status), nullptr);
        s_console = oslConsoleTask::GetInstance(&status);
        ASSERT_NE(s_console, nullptr);
        s_port = new consoletest::CapturePort(&status);
        ASSERT_EQ(s_console->SetPort(s_port), OSL_OK);
        ASSERT_EQ(s_console->Start(), OSL_OK);
        s_mgr = PresentationMgr::GetInstance(&status);
        ASSERT_NE(s_mgr, nullptr);
        ASSERT_EQ(s_mgr->Start(), OSL_OK);
        s_parent = new ParentWindow(800, 600);
    }
    static void TearDownTestSuite()
    {
        delete s_parent;
        s_parent = nullptr;
        if (s_mgr) {
            s_mgr->End();
            delete s_mgr;
            s_mgr = nullptr;
        }
    }
    void TearDown() override
    {
        for (const char* key : {"viewmgr.increment.x", "viewmgr.increment.y", "viewmgr.display.cursorblock",
                                "viewmgr.display.shift"}) {
            cfgKey k = pmgrtest::Key(key);
            cfg_resetKey(&k);
        }
        pmgrtest::WaitFor([] { return s_mgr->GetIncrementX() == 1 && s_mgr->GetCursorBlock(); });
        s_mgr->ConsoleCommand("Koff");
    }
    // A window of rows x cols showing visibleRows x visibleCols, with the focus.
    std::unique_ptr<Session> Open(uint32_t rows, uint32_t cols, uint32_t visibleRows, uint32_t visibleCols,
                                  bool focus = true)
    {
        oslStatus status = OSL_OK;
        auto w = std::make_unique<Session>(&status, 1, "Keys", &ShellWindowServices::Get());
        EXPECT_EQ(status, OSL_OK);
        EXPECT_EQ(w->Create(rows, cols), OSL_OK);
        w->SetVisibleRowCol(visibleRows, visibleCols);
        EXPECT_TRUE(WaitForFonts(*w));
        HWND hwnd = static_cast<HWND>(w->GetWindowHandle());
        ShowWindow(hwnd, SW_SHOWNA);
        if (!focus)
            return w;
        // A click on a window without the focus gives it the focus (on its own thread).
        PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 1));
        EXPECT_TRUE(pmgrtest::WaitFor([&] { return w->IsWindowActive(); }));
        return w;
    }
    // Moves the cursor and lets the window repaint (the caret follows in the paint).
    void MoveCursorAndPaint(Session& w, uint32_t col, uint32_t row)
    {
        w.SetCursor(col, row);
        InvalidateRect(static_cast<HWND>(w.GetWindowHandle()), nullptr, FALSE);
        UpdateWindow(static_cast<HWND>(w.GetWindowHandle()));
        w.SyncWithWindowThread();
    }
    static oslConsoleTask* s_console;
    static consoletest::CapturePort* s_port;
    static PresentationMgr* s_mgr;
    static ParentWindow* s_parent;
};
oslConsoleTask* SessionWindow::s_console = nullptr;
consoletest::CapturePort* SessionWindow::s_port = nullptr;
PresentationMgr* SessionWindow::s_mgr = nullptr;
ParentWindow* SessionWindow::s_parent = nullptr;

TEST_F(SessionWindow, QueueRefusesBeforeEnableAndShutdownEndsTheLoopAfterQueuedKeys)
{
    oslStatus status = OSL_OK;
    Session w(&status, 3, "Queue", &ShellWindowServices::Get());
    KeyMsg* early = new KeyMsg(u'a');
    EXPECT_EQ(early->Send(static_cast<KeyMsg::Receiver*>(&w)), OSL_MESSAGE_UNDELIVERABLE);
    delete early;
    ASSERT_EQ(w.EnableMessages(), OSL_OK);
    for (uint16_t k : {u'x', u'y', u'z'})
        ASSERT_EQ((new KeyMsg(k))->Send(static_cast<KeyMsg::Receiver*>(&w)), OSL_OK);
    ASSERT_EQ(w.RequestShutdown(), OSL_OK);
    EXPECT_EQ(w.EnableMessages(), OSL_ERROR);  // a shutdown is in progress
    w.RunMessageLoop();                         // returns after the three keys and the shutdown
    EXPECT_EQ(w.Keys(), (std::vector<uint16_t>{u'x', u'y', u'z'}));
    KeyMsg* late = new KeyMsg(u'b');
    EXPECT_EQ(late->Send(static_cast<KeyMsg::Receiver*>(&w)), OSL_MESSAGE_UNDELIVERABLE);
    delete late;
    EXPECT_EQ(w.EnableMessages(), OSL_OK);  // the loop cleared the closing mark
}

TEST_F(SessionWindow, PanKeysMoveTheViewByTheConfiguredSteps)
{
    pmgrtest::PutUint("viewmgr.increment.x", 4);
    pmgrtest::PutUint("viewmgr.increment.y", 3);
    pmgrtest::PutBool("viewmgr.display.shift", false);
    ASSERT_TRUE(pmgrtest::WaitFor([] { return s_mgr->GetIncrementX() == 4 && !s_mgr->GetShift(); }));
    // Without the focus the caret does not pull the view back to the cursor.
    auto w = Open(48, 132, 24, 40, false);
    SessionThread session(w.get());
    ASSERT_EQ(w->GetVisibleColumns(), 40u);
    struct Case {
        uint16_t key;
        uint32_t wantCol, wantRow;
    } cases[] = {
        {kPanRight, 4, 0}, {kPanRight, 8, 0}, {kPanLeft, 4, 0}, {kPanDown, 4, 3},
        {kPanLeft, 0, 3},  // at a view column of 4 and a step of 4 the view goes to 0
    };
    for (const Case& c : cases) {
        ASSERT_EQ((new KeyMsg(c.key))->Send(static_cast<KeyMsg::Receiver*>(w.get())), OSL_OK);
        ASSERT_TRUE(pmgrtest::WaitFor([&] {
            w->SyncWithWindowThread();
            return w->GetViewColumn() == c.wantCol && w->GetViewRow() == c.wantRow;
        })) << std::hex << c.key << " at " << std::dec << w->GetViewColumn() << "," << w->GetViewRow();
    }
    for (int i = 0; i < 40; ++i)
        (new KeyMsg(kPanRight))->Send(static_cast<KeyMsg::Receiver*>(w.get()));
    EXPECT_TRUE(pmgrtest::WaitFor([&] { return w->GetViewColumn() == 132u - 40u; }));
    EXPECT_TRUE(w->Keys().empty());  // the window keys never reach the session
    (new KeyMsg(u'q'))->Send(static_cast<KeyMsg::Receiver*>(w.get()));
    EXPECT_TRUE(pmgrtest::WaitFor([&] { return w->Keys() == std::vector<uint16_t>{u'q'}; }));
}

TEST_F(SessionWindow, PanRightOnAScreenThatFitsKeepsTheViewAtZero)
{
    auto w = Open(24, 80, 24, 80);
    SessionThread session(w.get());
    (new KeyMsg(kPanRight))->Send(static_cast<KeyMsg::Receiver*>(w.get()));
    (new KeyMsg(kPanDown))->Send(static_cast<KeyMsg::Receiver*>(w.get()));
    ASSERT_TRUE(pmgrtest::WaitFor([&] { return w->SyncWithWindowThread(); }));
    w->SyncWithWindowThread();
    EXPECT_EQ(w->GetViewColumn(), 0u);
    EXPECT_EQ(w->GetViewRow(), 0u);
}

TEST_F(SessionWindow, ViewFollowsTheCursorInSteps)
{
    pmgrtest::PutUint("viewmgr.increment.x", 5);
    pmgrtest::PutUint("viewmgr.increment.y", 2);
    pmgrtest::PutBool("viewmgr.display.shift", false);
    ASSERT_TRUE(pmgrtest::WaitFor([] { return s_mgr->GetIncrementX() == 5 && s_mgr->GetIncrementY() == 2; }));
    auto w = Open(48, 80, 24, 40);
    const uint32_t visible = w->GetVisibleColumns();
    ASSERT_EQ(visible, 40u);
    struct Case {
        uint32_t col, row;  // 1-based cursor
        uint32_t wantViewCol, wantViewRow;
    } cases[] = {
        {40, 1, 0, 0},    // the last visible column: no move
        {41, 1, 5, 0},    // one column past the right edge: one step of 5
        {43, 1, 5, 0},
        {80, 1, 40, 0},   // never past cols - visible columns
        {1, 1, 0, 0},     // back to the left edge
        {1, 25, 0, 2},    // one row below the view: one step of 2
        {1, 48, 0, 24},
        {1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        MoveCursorAndPaint(*w, c.col, c.row);
        EXPECT_EQ(w->GetViewColumn(), c.wantViewCol) << c.col << "," << c.row;
        EXPECT_EQ(w->GetViewRow(), c.wantViewRow) << c.col << "," << c.row;
        int32_t x, y;
        uint32_t cw, chh;
        ASSERT_TRUE(w->GetCaret(&x, &y, &cw, &chh)) << c.col << "," << c.row;
        EXPECT_EQ(x, static_cast<int32_t>((c.col - 1 - c.wantViewCol) * w->GetCellWidth()));
    }
    // An anchored view stays at its anchor; the caret is hidden when the cursor leaves it.
    w->SetViewAnchor(11, 1);
    MoveCursorAndPaint(*w, 70, 1);
    EXPECT_EQ(w->GetViewColumn(), 10u);
    int32_t x, y;
    uint32_t cw, chh;
    EXPECT_FALSE(w->GetCaret(&x, &y, &cw, &chh));
    w->ClearViewAnchor();
    MoveCursorAndPaint(*w, 70, 1);
    EXPECT_EQ(w->GetViewColumn(), 30u);  // from 10 in steps of 5 until the caret's cell fits
    // Without tracking the view stays; resuming lets it follow again.
    w->SuspendCursorTracking();
    MoveCursorAndPaint(*w, 1, 1);
    EXPECT_EQ(w->GetViewColumn(), 30u);
    w->ResumeCursorTracking();
    MoveCursorAndPaint(*w, 1, 1);
    EXPECT_EQ(w->GetViewColumn(), 0u);
}

TEST_F(SessionWindow, CaretIsABlockOrATenthOfTheCell)
{
    auto w = Open(24, 80, 24, 80);
    MoveCursorAndPaint(*w, 5, 3);
    int32_t x, y;
    uint32_t width, height;
    ASSERT_TRUE(w->GetCaret(&x, &y, &width, &height));
    EXPECT_EQ(height, w->GetCellHeight());
    EXPECT_EQ(width, w->GetCellWidth());
    EXPECT_EQ(x, static_cast<int32_t>(4 * w->GetCellWidth()));
    EXPECT_EQ(y, static_cast<int32_t>(2 * w->GetCellHeight()));

    pmgrtest::PutBool("viewmgr.display.cursorblock", false);
    ASSERT_TRUE(pmgrtest::WaitFor([] { return !s_mgr->GetCursorBlock(); }));
    MoveCursorAndPaint(*w, 6, 3);
    ASSERT_TRUE(w->GetCaret(&x, &y, &width, &height));
    EXPECT_EQ(height, w->GetCellHeight() / 10);
    EXPECT_EQ(y + static_cast<int32_t>(height), static_cast<int32_t>(3 * w->GetCellHeight()));

    w->ShowCursor(false);
    MoveCursorAndPaint(*w, 7, 3);
    EXPECT_FALSE(w->GetCaret(&x, &y, &width, &height));
}

TEST_F(SessionWindow, ClickOnOneCellPostsOneTouch)
{
    auto w = Open(24, 80, 24, 80);
    SessionThread session(w.get());
    HWND hwnd = static_cast<HWND>(w->GetWindowHandle());
    const int cx = static_cast<int>(w->GetCellWidth()), cy = static_cast<int>(w->GetCellHeight());
    w->SyncWithWindowThread();
    const std::size_t before = w->Touches().size();
    PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(7 * cx + 1, 4 * cy + 1));
    PostMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(7 * cx + 2, 4 * cy + 2));
    ASSERT_TRUE(pmgrtest::WaitFor([&] { return w->Touches().size() == before + 1; }));
    EXPECT_EQ(w->Touches().back(), (std::pair<uint32_t, uint32_t>(4, 7)));
    // Press on one cell and release on another: no touch.
    PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2 * cx + 1, 1));
    PostMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(9 * cx + 1, 3 * cy + 1));
    w->SyncWithWindowThread();
    (new KeyMsg(u'.'))->Send(static_cast<KeyMsg::Receiver*>(w.get()));
    ASSERT_TRUE(pmgrtest::WaitFor([&] { return !w->Keys().empty(); }));
    EXPECT_EQ(w->Touches().size(), before + 1);
}

TEST_F(SessionWindow, FontTuningKeysRefitAndCommitOnlyWhileTuning)
{
    auto w = Open(24, 80, 24, 80);
    SessionThread session(w.get());
    auto send = [&](uint16_t k) { (new KeyMsg(k))->Send(static_cast<KeyMsg::Receiver*>(w.get())); };
    send(kCommitTuning);
    send(u'z');
    ASSERT_TRUE(pmgrtest::WaitFor([&] { return !w->Keys().empty(); }));
    EXPECT_EQ(w->saves.load(), 0);

    send(kFontTuning);
    const uint32_t visibleBefore = w->GetVisibleColumns();
    send(kTuneRight);  // more columns until more are visible
    send(kTuneBolder);
    send(kCommitTuning);
    ASSERT_TRUE(pmgrtest::WaitFor([&] { return w->saves.load() == 1; }));
    EXPECT_GT(w->GetVisibleColumns(), visibleBefore);
    EXPECT_EQ(w->GetBoldFontWeight(), 725u);
    EXPECT_EQ(w->Keys(), std::vector<uint16_t>{u'z'});  // tuning keys never reach the session
    send(kFontTuning);
    send(kTuneRight);  // an arrow key again, now the session's
    ASSERT_TRUE(pmgrtest::WaitFor([&] { return w->Keys().size() == 2; }));
    EXPECT_EQ(w->Keys().back(), kTuneRight);
}

TEST_F(SessionWindow, FontSizePresetsSetTheCell)
{
    auto w = Open(24, 80, 24, 80);
    // A number the manager's font-size list names takes that entry's rows and columns; any other the preset
    // cell of the table.
    struct Case {
        uint32_t n, cellW, cellH;
    } cases[] = {{3, 5, 8}, {55, 10, 26}, {0, 8, 16}, {38, 20, 29}, {13, 6, 12}};
    int presetsSeen = 0;
    for (const Case& c : cases) {
        uint32_t listRows = 0, listCols = 0;
        const bool listed = s_mgr->GetFontSizePreset(c.n, &listRows, &listCols);
        const uint32_t wantRows = listed ? listRows : 600 / c.cellH;
        const uint32_t wantCols = listed ? listCols : 800 / c.cellW;
        presetsSeen += !listed;
        ASSERT_EQ(w->SetFontSize(c.n), OSL_OK);
        ASSERT_TRUE(pmgrtest::WaitFor([&] {
            w->SyncWithWindowThread();
            return w->HasFonts() && w->GetRequestedColumns() == wantCols && w->GetRequestedRows() == wantRows;
        })) << c.n << ": " << w->GetRequestedRows() << "x" << w->GetRequestedColumns();
    }
    EXPECT_GT(presetsSeen, 0);
    EXPECT_EQ(w->SetVisibleRowCol(0, 10), OSL_BAD_PARAMETER);
    EXPECT_EQ(w->SetCellSize(8, 0), OSL_BAD_PARAMETER);
}

TEST_F(SessionWindow, KeyEchoMasksSecretInput)
{
    auto w = Open(24, 80, 24, 80);
    SessionThread session(w.get());
    s_mgr->ConsoleCommand("Kon");
    ASSERT_TRUE(pmgrtest::WaitFor([] { return s_mgr->GetKeyboardDebug(); }));
    s_port->Clear();
    (new KeyMsg(u'A'))->Send(static_cast<KeyMsg::Receiver*>(w.get()));
    ASSERT_TRUE(s_port->WaitForText("KeyBoard Input to 1.Keys: U0041", 5000)) << s_port->Text();
    w->SetSecretInput(true);
    (new KeyMsg(u'S'))->Send(static_cast<KeyMsg::Receiver*>(w.get()));
    ASSERT_TRUE(s_port->WaitForText("KeyBoard Input to 1.Keys: U****", 5000)) << s_port->Text();
    EXPECT_EQ(s_port->Text().find("U0053"), std::string::npos);
    ASSERT_TRUE(pmgrtest::WaitFor([&] { return w->Keys().size() == 2; }));  // the session still gets the key
}

}  // namespace

namespace {

TEST_F(SessionWindow, DraggingFreezesTheViewAndATouchReleasesIt)
{
    pmgrtest::PutBool("viewmgr.panning.screentaps", true);
    pmgrtest::PutBool("viewmgr.display.shift", false);
    ASSERT_TRUE(pmgrtest::WaitFor([] { return s_mgr->GetScreenTapPanning() && !s_mgr->GetShift(); }));
    auto w = Open(48, 132, 24, 40);  // drag panning is taken at construction
    SessionThread session(w.get());
    HWND hwnd = static_cast<HWND>(w->GetWindowHandle());
    const int cx = static_cast<int>(w->GetCellWidth()), cy = static_cast<int>(w->GetCellHeight());
    auto at = [&](int col, int row) { return MAKELPARAM(col * cx + cx / 2, row * cy + cy / 2); };
    w->SyncWithWindowThread();
    const std::size_t touches = w->Touches().size();

    // Press on cell (10, 5), drag to (5, 2), release: the view moves by the drag, no touch.
    PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at(10, 5));
    PostMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, at(5, 2));
    PostMessageW(hwnd, WM_LBUTTONUP, 0, at(5, 2));
    w->SyncWithWindowThread();
    EXPECT_EQ(w->GetViewColumn(), 5u);
    EXPECT_EQ(w->GetViewRow(), 3u);
    EXPECT_TRUE(w->IsViewFrozen());

    // The frozen view stays while the cursor leaves it; the caret is hidden.
    MoveCursorAndPaint(*w, 100, 40);
    EXPECT_EQ(w->GetViewColumn(), 5u);
    EXPECT_EQ(w->GetViewRow(), 3u);
    int32_t x, y;
    uint32_t width, height;
    EXPECT_FALSE(w->GetCaret(&x, &y, &width, &height));

    // A press and release on one cell touches it and lets the view follow again.
    PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at(3, 3));
    PostMessageW(hwnd, WM_LBUTTONUP, 0, at(3, 3));
    ASSERT_TRUE(pmgrtest::WaitFor([&] { return w->Touches().size() == touches + 1; }));
    EXPECT_EQ(w->Touches().back(), (std::pair<uint32_t, uint32_t>(3 + 3, 3 + 5)));
    EXPECT_FALSE(w->IsViewFrozen());
    MoveCursorAndPaint(*w, 100, 40);
    EXPECT_TRUE(w->GetCaret(&x, &y, &width, &height));
    cfgKey k = pmgrtest::Key("viewmgr.panning.screentaps");
    cfg_resetKey(&k);
}

TEST_F(SessionWindow, WindowingMessagesShowHideAndMove)
{
    oslStatus status = OSL_OK;
    Session w(&status, 5, "Windowing", &ShellWindowServices::Get());
    ASSERT_EQ(w.Create(24, 80), OSL_OK);
    SessionThread session(&w);  // the commands wait for the window to exist
    auto send = [&](WindowingMsg* m) { ASSERT_EQ(m->Send(static_cast<WindowingMsg::Receiver*>(&w)), OSL_OK); };
    send(new WindowingMsg(WindowingMsg::Show));
    ASSERT_TRUE(w.WaitForWindow(10000));
    HWND hwnd = static_cast<HWND>(w.GetWindowHandle());
    EXPECT_TRUE(pmgrtest::WaitFor([&] { return IsWindowVisible(hwnd) != FALSE; }));
    send(new WindowingMsg(WindowingMsg::MoveResize, 10, 20, 300, 200));
    EXPECT_TRUE(pmgrtest::WaitFor([&] {
        RECT r;
        GetWindowRect(hwnd, &r);
        POINT origin{r.left, r.top};
        ScreenToClient(s_parent->Handle(), &origin);
        return origin.x == 10 && origin.y == 20 && r.right - r.left == 300 && r.bottom - r.top == 200;
    }));
    send(new WindowingMsg(WindowingMsg::Hide));
    EXPECT_TRUE(pmgrtest::WaitFor([&] { return IsWindowVisible(hwnd) == FALSE; }));
}

}  // namespace

namespace {

TEST_F(SessionWindow, KeysAfterTheKeyboardHandlerWasReleasedAreDropped)
{
    auto w = Open(24, 80, 24, 80);
    ASSERT_NE(KeyboardHandler::Peek(), nullptr);  // the window's creation made it
    KeyboardHandler::Release();                   // as shut-down does
    HWND hwnd = static_cast<HWND>(w->GetWindowHandle());
    struct Case {
        const char* what;
        UINT message;
        WPARAM wParam;
    } cases[] = {
        {"key down", WM_KEYDOWN, 'A'},
        {"character", WM_CHAR, 'a'},
        {"system key down", WM_SYSKEYDOWN, VK_F10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SendMessageW(hwnd, c.message, c.wParam, 0);  // handled on the window's own thread
        EXPECT_EQ(KeyboardHandler::Peek(), nullptr);
    }
    EXPECT_TRUE(w->Keys().empty());
    ASSERT_NE(KeyboardHandler::GetInstance(), nullptr);  // later windows find one again
}

}  // namespace
