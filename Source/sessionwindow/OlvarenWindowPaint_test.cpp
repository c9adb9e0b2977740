// Painting on a captured bitmap (PrintWindow): runs, controls, boxes, focus rectangles, reverse and blink; the
// pool of ten windows.
#include <gtest/gtest.h>

#include <windows.h>
#include <imm.h>

#include <memory>
#include <thread>

#include "sessionwindow/WindowTestFixture.h"

using namespace window_test;

namespace {

constexpr uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF, kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00;

class Painting : public WindowTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(WindowTest::SetUp());
        ShowWindow(static_cast<HWND>(w->GetWindowHandle()), SW_SHOWNA);
        cw = static_cast<int>(w->GetCellWidth());
        ch = static_cast<int>(w->GetCellHeight());
        ASSERT_GT(cw, 0);
        ASSERT_GT(ch, 0);
    }
    void Fill(uint32_t row, const char* text, uint16_t attrs, uint32_t fg, uint32_t bg, uint32_t col = 0)
    {
        w->SetCurrentAttributes(attrs);
        w->SetForegroundColour(fg);
        w->SetBackgroundColour(bg);
        w->SetCursorIndex(col, row);
        for (; *text; ++text)
            w->WriteChar(0, static_cast<uint8_t>(*text));
    }
    // Cell rectangle in pixels (view origin 0, 0).
    int X(uint32_t col) const { return static_cast<int>(col) * cw; }
    int Y(uint32_t row) const { return static_cast<int>(row) * ch; }

    int cw = 0, ch = 0;
};

TEST_F(Painting, UniformRowIsOneRunAndAControlSplitsItInThree)
{
    Fill(3, std::string(80, 'A').c_str(), 0, kBlack, kWhite);
    Capture before(*w);
    std::vector<PaintRun> runs = RunsOfRow(*w, 3);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].cells, 80u);
    EXPECT_EQ(runs[0].x, 0);
    EXPECT_GE(runs[0].width, 80 * cw);
    // The row's text is there: dark pixels inside the row, none in the empty row below.
    EXPECT_GT(before.Count(0, Y(3), 80 * cw, Y(4), kBlack), 0);
    EXPECT_EQ(before.Count(0, Y(4), 80 * cw, Y(5), kBlack), 0);

    w->SetCursorIndex(40, 3);
    w->PlaceChar(OLV_RADIO_SELECTED);
    Capture after(*w);
    runs = RunsOfRow(*w, 3);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].cells, 40u);
    EXPECT_EQ(runs[1].cells, 1u);
    EXPECT_EQ(runs[1].control, 1);
    EXPECT_EQ(runs[1].x, 40 * cw);
    EXPECT_EQ(runs[2].firstCol, 41u);
    // The control cell shows a drawn button: pixels that are neither the text's black nor the background.
    int other = 0;
    for (int y = Y(3); y < Y(4); ++y)
        for (int x = X(40); x < X(41); ++x)
            other += after.At(x, y) != kWhite;
    EXPECT_GT(other, 0);
    // Field tags never split runs.
    w->SetFieldTag(5);
    w->SetCursorIndex(10, 3);
    w->PlaceChar(u'A');
    Capture again(*w);
    EXPECT_EQ(RunsOfRow(*w, 3).size(), 3u);
}

TEST_F(Painting, ReverseSwapsTheColoursAndRunsSplitOnColour)
{
    Fill(5, "NORMAL", 0, kRed, kWhite);
    Fill(5, "REVERSE", OLV_ATTR_REVERSE, kRed, kWhite, 6);
    Capture picture(*w);
    std::vector<PaintRun> runs = RunsOfRow(*w, 5);
    ASSERT_GE(runs.size(), 2u);
    EXPECT_EQ(runs[0].cells, 6u);
    EXPECT_EQ(runs[0].textColour, kRed);
    EXPECT_EQ(runs[0].backColour, kWhite);
    EXPECT_EQ(runs[1].firstCol, 6u);
    EXPECT_EQ(runs[1].textColour, kWhite);
    EXPECT_EQ(runs[1].backColour, kRed);
    // The reversed cells are mostly red; the normal ones mostly white.
    const int cell = cw * ch;
    EXPECT_GT(picture.Count(X(6), Y(5), X(13), Y(6), kRed), 7 * cell / 2);
    EXPECT_GT(picture.Count(X(0), Y(5), X(6), Y(6), kWhite), 6 * cell / 2);
}

TEST_F(Painting, FlatBoxAcrossTwoRunsIsOneBox)
{
    Fill(8, "ab", OLV_ATTR_FLAT_BOX, kBlack, kWhite, 10);
    Fill(8, "cd", OLV_ATTR_FLAT_BOX, kBlue, kWhite, 12);
    Capture picture(*w);
    std::vector<PaintRun> runs = RunsOfRow(*w, 8);
    ASSERT_GE(runs.size(), 4u);
    const PaintRun& first = runs[1];
    const PaintRun& second = runs[2];
    ASSERT_EQ(first.firstCol, 10u);
    ASSERT_EQ(second.firstCol, 12u);
    EXPECT_EQ(first.boxSides, 1 | 2 | 8);   // left, top, bottom: continues to the right
    EXPECT_EQ(second.boxSides, 2 | 4 | 8);  // top, right, bottom: continues from the left
    EXPECT_EQ(runs[0].boxSides, 0);
    // The box's top edge is drawn across all four cells, in one colour other than the background.
    const uint32_t edge = picture.At(X(11), Y(8));
    EXPECT_NE(edge, kWhite);
    for (int x = X(10) + 1; x < X(14) - 1; ++x)
        EXPECT_EQ(picture.At(x, Y(8)), edge) << x;
    // Between the two runs there is no side: the pixel column at the join, mid-height, is background.
    EXPECT_EQ(picture.At(X(12), Y(8) + ch / 2 + 1) == edge && picture.At(X(12) - 1, Y(8) + ch / 2 + 1) == edge, false);

    // A run that reaches the last column has no right side.
    Fill(9, "zz", OLV_ATTR_SUNKEN_BOX, kBlack, kWhite, 78);
    Capture again(*w);
    runs = RunsOfRow(*w, 9);
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.back().boxSides & 4, 0);
    EXPECT_EQ(runs.back().boxSides & 1, 1);
}

TEST_F(Painting, FocusRectangleGrowsOverRunsAndIsDrawnAfterTheLast)
{
    Fill(11, "one", OLV_ATTR_FOCUS, kBlack, kWhite, 20);
    Fill(11, "two", OLV_ATTR_FOCUS, kGreen, kWhite, 23);
    Capture picture(*w);
    std::vector<PaintRun> runs = RunsOfRow(*w, 11);
    ASSERT_GE(runs.size(), 4u);
    EXPECT_EQ(runs[1].firstCol, 20u);
    EXPECT_EQ(runs[1].focusDrawn, 0);
    EXPECT_EQ(runs[2].firstCol, 23u);
    EXPECT_EQ(runs[2].focusDrawn, 1);
    // Dotted pixels along the top of the rectangle, which spans all six cells.
    int dots = 0;
    for (int x = X(20); x < X(26); ++x)
        dots += picture.At(x, Y(11)) != kWhite;
    EXPECT_GT(dots, 6 * cw / 4);
    EXPECT_GT(picture.Count(X(25), Y(11), X(26), Y(12), kWhite), 0);
}

TEST_F(Painting, BlinkingTextHidesForThreeTicksAndShowsForThree)
{
    Fill(14, "BLINK", OLV_ATTR_BLINK, kBlack, kWhite, 30);
    // Two phase changes three refresh ticks apart.
    uint32_t firstChange = w->GetBlinkChangeTick();
    for (int i = 0; i < 500 && w->GetBlinkChangeTick() == firstChange; ++i)
        Sleep(10);
    firstChange = w->GetBlinkChangeTick();
    uint32_t secondChange = firstChange;
    for (int i = 0; i < 500 && w->GetBlinkChangeTick() == firstChange; ++i)
        Sleep(10);
    secondChange = w->GetBlinkChangeTick();
    EXPECT_EQ(secondChange - firstChange, 3u);

    // Whatever the phase, a capture paints the text accordingly: dark pixels in the on phase, none off.
    for (int k = 0; k < 2; ++k) {
        uint8_t phase;
        int dark;
        do {
            phase = w->GetBlinkPhase();
            Capture picture(*w);
            dark = picture.Count(X(30), Y(14), X(35), Y(15), kBlack);
        } while (phase != w->GetBlinkPhase());
        if (phase)
            EXPECT_GT(dark, 0);
        else
            EXPECT_EQ(dark, 0);
        std::vector<PaintRun> runs = RunsOfRow(*w, 14);
        ASSERT_GE(runs.size(), 2u);
        EXPECT_EQ(runs[1].textColour, phase ? kBlack : kWhite);
        const uint32_t change = w->GetBlinkChangeTick();
        for (int i = 0; i < 500 && w->GetBlinkChangeTick() == change; ++i)
            Sleep(10);
    }
}

TEST_F(Painting, StatusAreaIsPaintedAtTheBottom)
{
    w->CreateStatusArea(1);
    w->SetCurrentAttributes(OLV_ATTR_REVERSE);
    const std::u16string text = Text("STATUS");
    w->WriteStatusText(reinterpret_cast<const uint16_t*>(text.data()), text.size());
    w->ShowStatusArea(0);
    w->SyncWithWindowThread();
    Capture picture(*w);
    std::vector<PaintRun> runs = RunsOfRow(*w, 24);
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs[0].attributes, OLV_ATTR_REVERSE);
    EXPECT_EQ(runs[0].y, picture.Height() - ch);
    EXPECT_GT(picture.Count(0, picture.Height() - ch, 6 * cw, picture.Height(), kBlack), 6 * cw * ch / 2);
    // The last text row reaches into the area and is cut; no run of row 23 is below the area's top.
    for (const PaintRun& run : RunsOfRow(*w, 23))
        EXPECT_LT(run.y, picture.Height() - ch);
    w->HideStatusArea();
    w->SyncWithWindowThread();
    Capture hidden(*w);
    EXPECT_TRUE(RunsOfRow(*w, 24).empty());
}

TEST(WindowPool, TenWindowsWorkAndAnEleventhGetsNone)
{
    StartCharacterTables();
    ParentWindow parent(800, 600);
    ASSERT_EQ(OlvarenWindow::GetWindowCount(), 0u);
    std::vector<std::unique_ptr<RecordingSession>> windows;
    for (uint32_t i = 0; i < 10; ++i) {
        oslStatus status = OSL_OK;
        windows.push_back(std::make_unique<RecordingSession>(&status, i + 1, "Pool"));
        ASSERT_EQ(windows.back()->Create(24, 80), OSL_OK);
        windows.back()->SetVisibleRowCol(24, 80);
    }
    for (auto& window : windows) {
        ASSERT_TRUE(WaitForFonts(*window));
        window->SetCursor(1, 1);
        window->PutString("pool");
    }
    EXPECT_EQ(OlvarenWindow::GetWindowCount(), 10u);
    oslStatus status = OSL_OK;
    RecordingSession eleventh(&status, 11, "Pool");
    ASSERT_EQ(eleventh.Create(24, 80), OSL_OK);  // the session itself runs; it has no window
    EXPECT_FALSE(eleventh.WaitForWindow(10000));
    EXPECT_EQ(eleventh.GetWindowHandle(), nullptr);
    EXPECT_EQ(OlvarenWindow::GetWindowCount(), 10u);
    // Every one of the ten paints its own screen.
    for (auto& window : windows) {
        Capture picture(*window);
        EXPECT_GT(picture.Count(0, 0, 4 * static_cast<int>(window->GetCellWidth()),
                                static_cast<int>(window->GetCellHeight()), kBlack),
                  0);
    }
    // A window that goes gives its entry to the next one.
    windows.pop_back();
    EXPECT_EQ(OlvarenWindow::GetWindowCount(), 9u);
    RecordingSession next(&status, 12, "Pool");
    ASSERT_EQ(next.Create(24, 80), OSL_OK);
    EXPECT_TRUE(next.WaitForWindow(10000));
    EXPECT_EQ(OlvarenWindow::GetWindowCount(), 10u);
}

// Under Wine a session window's thread leaves the input method out (its input-method code damaged the process
// heap with window threads coming and going): no default input-method window is made for it, while the parent's
// thread, which takes part as before, has one.
TEST(WindowThread, UnderWineASessionWindowsThreadHasNoInputMethodWindow)
{
    if (!GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
        GTEST_SKIP() << "the input method stays on outside Wine";
    StartCharacterTables();
    ParentWindow parent(800, 600);
    oslStatus status = OSL_OK;
    RecordingSession session(&status, 1, "Ime");
    ASSERT_EQ(session.Create(24, 80), OSL_OK);
    ASSERT_TRUE(session.WaitForWindow(10000));
    EXPECT_NE(ImmGetDefaultIMEWnd(parent.Handle()), nullptr);
    EXPECT_EQ(ImmGetDefaultIMEWnd(static_cast<HWND>(session.GetWindowHandle())), nullptr);
}

}  // namespace

namespace {

// A window thread that hangs (here: on a parent whose thread answers nothing) does not hang the end of its
// session either: CloseWindow gives up after its bound, and the thread is left as it is, never ended by force,
// with its pool entry and the session's memory still its own. Once the parent answers, the thread ends by
// itself and the session can go.
TEST(WindowThread, AWindowThreadThatHangsIsLeftRunningAndEndsOnceItsParentAnswers)
{
    StartCharacterTables();
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HWND parent = nullptr;
    std::thread stuck([&] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"OlvarenStuckParent";
        RegisterClassW(&wc);
        parent = CreateWindowExW(0, wc.lpszClassName, L"stuck", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                                 nullptr, wc.hInstance, nullptr);
        SetEvent(ready);
        WaitForSingleObject(release, INFINITE);  // no messages are handled until the test lets go
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        DestroyWindow(parent);
    });
    WaitForSingleObject(ready, 10000);
    OlvarenWindow::SetParentWindow(parent);
    const uint32_t before = OlvarenWindow::GetWindowCount();
    oslStatus status = OSL_OK;
    auto session = std::make_unique<RecordingSession>(&status, 4, "Stuck");
    ASSERT_EQ(session->Create(24, 80), OSL_OK);
    // The window thread blocks in a call the parent must answer: creating or destroying the child window.
    session->WaitForWindow(300);
    EXPECT_EQ(OlvarenWindow::GetWindowCount(), before + 1);
    EXPECT_EQ(session->CloseWindow(300), OSL_TIMED_OUT);
    EXPECT_TRUE(session->IsWindowThreadRunning());
    EXPECT_EQ(OlvarenWindow::GetWindowCount(), before + 1) << "the thread still owns its entry";
    OlvarenWindow::SetParentWindow(nullptr);
    SetEvent(release);
    EXPECT_EQ(session->CloseWindow(), OSL_OK);
    EXPECT_FALSE(session->IsWindowThreadRunning());
    EXPECT_EQ(OlvarenWindow::GetWindowCount(), before);
    session.reset();
    stuck.join();
    CloseHandle(release);
    CloseHandle(ready);
}

}  // namespace

namespace {

// Writers on their own thread, resizing the screen among their writes, while the window paints over and over:
// every paint sees a whole grid, and the last one shows what the model holds.
TEST_F(Painting, PaintsWhileAnotherThreadWritesAndResizes)
{
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        uint32_t n = 0;
        while (!stop.load()) {
            w->SetScreenSize(n % 2 ? 50 : 24, n % 2 ? 132 : 80);
            if (n % 3 == 0) {
                w->CreateStatusArea(1);
                w->ShowStatusArea(0);
            }
            w->SetCursor(1, 1);
            for (int i = 0; i < 500; ++i)
                w->WriteChar(0, static_cast<uint16_t>(u'a' + (n + i) % 26));
            ++n;
        }
    });
    for (int i = 0; i < 100; ++i)
        Capture picture(*w);
    stop.store(true);
    writer.join();
    w->SetScreenSize(24, 80);
    w->ClearScreen();
    Fill(0, "final", 0, kBlack, kWhite);
    Capture picture(*w);
    std::vector<PaintRun> runs = RunsOfRow(*w, 0);
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs[0].cells, 80u);
    EXPECT_GT(picture.Count(0, 0, 5 * cw, ch, kBlack), 0);
}

}  // namespace
