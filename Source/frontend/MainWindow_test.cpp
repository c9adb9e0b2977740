// The main window for real under Xvfb: the program itself started as a child process (single instance, missing
// data file, restart), and the window created in this process with the whole start sequence behind it (launcher
// keys and clicks typed through xdotool, the close rule, the shut-down order, the saved position).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/charmap/DataFile.h"
#include "foundation/charmap/UnicodeProperties.h"
#include "foundation/charmap/chmap.h"
#include "foundation/config/cfgKey.h"
#include "foundation/config/cfgStore.h"
#include "foundation/console/oslConsoleTask.h"
#include "foundation/serial/oslSerialTestPeer.h"
#include "foundation/util/AppRegistry.h"
#include "frontend/GuiTestSupport.h"
#include "frontend/KeyPad.h"
#include "frontend/MainWindow.h"
#include "frontend/MainWindowState.h"
#include "frontend/MenuCommands.h"
#include "frontend/ProgramEntry.h"
#include "frontend/Startup.h"
#include "frontend/keyboard/KeyCodes.h"
#include "frontend/keyboard/KeyboardMgr.h"
#include "frontend/resources/resource.h"

namespace {

std::wstring ProgramDirectory()
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path, n);
    return p.substr(0, p.find_last_of(L"\\/") + 1);
}

// The program and its data file lie one level above the tests.
std::wstring ShippedFile(const wchar_t* name)
{
    return ProgramDirectory() + L"..\\" + name;
}

std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += static_cast<char>(c);
    return out;
}

using guitest::PumpUntil;
using guitest::Xdotool;

using guitest::ClickAt;
using guitest::KeyRecorder;
using guitest::PutBool;
using guitest::PutUint;
using guitest::TypeInto;
using guitest::XWindowOf;

void ClearSavedPosition()
{
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Vandelor\\WinOlvaren\\Window Position");
}

// ---------------------------------------------------------------------------------------------------------------
// The program as a child process.

struct Child {
    PROCESS_INFORMATION pi = {};
    bool started = false;

    explicit Child(const std::wstring& program)
    {
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        std::wstring command = L"\"" + program + L"\"";
        started = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                 &si, &pi) != FALSE;
    }
    ~Child()
    {
        if (!started)
            return;
        if (WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0) {
            if (HWND w = MainWindowOf(pi.dwProcessId)) {
                PostMessageW(w, WM_CLOSE, 0, 0);
            }
            if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0)
                TerminateProcess(pi.hProcess, 99);
        }
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    bool Exited(DWORD* code, DWORD boundMs = 20000)
    {
        if (!PumpUntil([&] { return WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0; }, boundMs))
            return false;
        GetExitCodeProcess(pi.hProcess, code);
        return true;
    }

    // The top-level window of class `cls` that belongs to process `pid`.
    static HWND WindowOf(DWORD pid, const wchar_t* cls)
    {
        HWND found = nullptr;
        for (HWND w = FindWindowExW(nullptr, nullptr, cls, nullptr); w; w = FindWindowExW(nullptr, w, cls, nullptr)) {
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            if (owner == pid) {
                found = w;
                break;
            }
        }
        return found;
    }
    static HWND MainWindowOf(DWORD pid) { return WindowOf(pid, OLV_MAIN_CLASS); }
    HWND WaitForMainWindow()
    {
        HWND w = nullptr;
        PumpUntil([&] { return (w = MainWindowOf(pi.dwProcessId)) != nullptr && IsWindowVisible(w); });
        return w;
    }
};

TEST(ProgramTest, ASecondStartBringsTheFirstWindowForwardAndExitsWith183)
{
    ClearSavedPosition();
    Child first(ShippedFile(L"Olvaren.exe"));
    ASSERT_TRUE(first.started);
    HWND running = first.WaitForMainWindow();
    ASSERT_NE(running, nullptr);

    // Something else in front, so that the second start has something to change.
    HWND other = CreateWindowExW(0, L"STATIC", L"in front", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 300, 200, 100,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(other, nullptr);
    SetForegroundWindow(other);
    PumpUntil([&] { return GetForegroundWindow() == other; }, 5000);
    ASSERT_EQ(GetForegroundWindow(), other);

    Child second(ShippedFile(L"Olvaren.exe"));
    ASSERT_TRUE(second.started);
    DWORD code = 0;
    ASSERT_TRUE(second.Exited(&code));
    EXPECT_EQ(code, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // The platform carries the foreground change over to the display on its own time.
    PumpUntil([&] { return GetForegroundWindow() == running; }, 5000);
    EXPECT_EQ(GetForegroundWindow(), running);
    EXPECT_EQ(Child::MainWindowOf(second.pi.dwProcessId), nullptr);
    DestroyWindow(other);

    PostMessageW(running, WM_CLOSE, 0, 0);   // the default level grants the exit right
    ASSERT_TRUE(first.Exited(&code));
    EXPECT_EQ(code, 0u);
}

TEST(ProgramTest, WithoutTheDataFileAMessageBoxSaysSoAndNothingStarts)
{
    // A copy of the program in a folder of its own, without the data file beside it.
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"olv-nodata";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring program = folder + L"\\Olvaren.exe";
    ASSERT_TRUE(CopyFileW(ShippedFile(L"Olvaren.exe").c_str(), program.c_str(), FALSE));
    DeleteFileW((folder + L"\\KovData.bin").c_str());

    Child child(program);
    ASSERT_TRUE(child.started);
    HWND box = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (box = Child::WindowOf(child.pi.dwProcessId, L"#32770")) != nullptr; }));
    // The box's text is its longest static control.
    std::wstring text;
    PumpUntil([&] {
        text.clear();
        for (HWND c = FindWindowExW(box, nullptr, L"Static", nullptr); c; c = FindWindowExW(box, c, L"Static", nullptr)) {
            wchar_t t[512] = {};
            GetWindowTextW(c, t, 512);
            if (wcslen(t) > text.size())
                text = t;
        }
        return !text.empty();
    }, 5000);
    EXPECT_EQ(text, L"Could not find KovData.bin!\r\n\r\nAn essential program file is missing.  Please "
                                  L"reinstall Olvaren or contact Orrim Customer Support.");
    EXPECT_EQ(Child::MainWindowOf(child.pi.dwProcessId), nullptr);

    PostMessageW(box, WM_COMMAND, IDOK, 0);
    DWORD code = 1;
    ASSERT_TRUE(child.Exited(&code));
    EXPECT_EQ(code, 0u);
    DeleteFileW(program.c_str());
    RemoveDirectoryW(folder.c_str());
}

TEST(ProgramTest, TheRestartEntryEndsTheProgramAndStartsItAgain)
{
    ClearSavedPosition();
    Child first(ShippedFile(L"Olvaren.exe"));
    ASSERT_TRUE(first.started);
    HWND window = first.WaitForMainWindow();
    ASSERT_NE(window, nullptr);

    PostMessageW(window, WM_CHAR, L'9', 0);   // the Restart entry, enabled at the default level
    DWORD code = 1;
    ASSERT_TRUE(first.Exited(&code));
    EXPECT_EQ(code, 0u);

    // The new instance passed the single-instance check: the old one had closed its mutex first.
    HWND again = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        again = FindWindowW(OLV_MAIN_CLASS, OLV_MAIN_TITLE);
        return again != nullptr && IsWindowVisible(again);
    }));
    DWORD pid = 0;
    GetWindowThreadProcessId(again, &pid);
    EXPECT_NE(pid, first.pi.dwProcessId);
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid);
    ASSERT_NE(process, nullptr);
    PostMessageW(again, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(process, 20000), WAIT_OBJECT_0);
    CloseHandle(process);
}

// The program's own start-up gives the debug console the serial line that the store names (serial.1.mode 2):
// the rig's pty pair is behind COM1 in the prefix's port map, and its far end (COM5) is the terminal.
TEST(PtyProgramTest, TheConsoleOnTheLineTheStoreNamesAnswersVer)
{
    OLV_NEED_SERIAL_PAIRS(1);
    ASSERT_EQ(cfg_init(), OSL_OK);
    PutUint("serial.1.mode", 2);
    ASSERT_EQ(cfg_commitCache(0), OSL_OK);
    ClearSavedPosition();
    oslSerialTestPeer terminal(1);
    ASSERT_TRUE(terminal.IsOpen());
    {
        Child program(ShippedFile(L"Olvaren.exe"));
        ASSERT_TRUE(program.started);
        ASSERT_NE(program.WaitForMainWindow(), nullptr);
        std::string got;
        ASSERT_TRUE(terminal.Write("\r"));
        ASSERT_TRUE(terminal.ReadUntil(" >", &got, 20000)) << "no prompt on the line: [" << got << "]";
        got.clear();
        ASSERT_TRUE(terminal.Type("ver\r"));
        EXPECT_TRUE(terminal.ReadUntil("Product Name: ", &got, 20000)) << "[" << got << "]";
        const size_t version = got.find("Version: ");
        ASSERT_NE(version, std::string::npos) << got;
        EXPECT_LT(version, got.find("Product Name: ")) << got;
    }   // closed as the user closes it
    cfgKey* key = cfg_newKey();
    ASSERT_NE(key, nullptr);
    ASSERT_NE(cfg_parseKey(key, "serial.1.mode"), nullptr);
    EXPECT_EQ(cfg_resetKey(key), OSL_OK);
    cfg_freeKey(key);
    EXPECT_EQ(cfg_commitCache(0), OSL_OK);
}

// ---------------------------------------------------------------------------------------------------------------
// The main window in this process, with the program's whole start sequence behind it.

std::vector<std::string> g_started, g_stopped;
std::vector<uint32_t> g_launched;

void RecordService(const char* name, bool starting)
{
    (starting ? g_started : g_stopped).push_back(name);
}

void RecordLaunch(uint32_t argument)
{
    g_launched.push_back(argument);
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DataFile_SetPath(Narrow(ShippedFile(L"KovData.bin")).c_str());
        Reg_SetAppSubKey(L"WinOlvaren");
        g_started.clear();
        g_stopped.clear();
        g_launched.clear();
        Startup_SetTraceHook(RecordService);
    }

    void TearDown() override
    {
        if (GetMainWindow())
            Close();
        Startup_SetTraceHook(nullptr);
        fin_chs();
        UnicodeProperties_Release();
        DataFile_SetPath(nullptr);
    }

    // The program's own steps between its entry checks and the message loop.
    HWND Open() { return guitest::OpenMainWindow(); }

    // The program's steps after the loop, and the window position saved as the program saves it.
    void Close()
    {
        guitest::CloseMainWindow();
        SaveWindowPosition(g_main.position);
    }
};

TEST_F(MainWindowTest, LauncherKeysAndClicksChooseOnlyEnabledEntries)
{
    ClearSavedPosition();
    HWND window = Open();
    ASSERT_NE(window, nullptr);
    // Entries 0, 2 and 7 enabled, each calling back with its index.
    LauncherEntry entries[kLauncherEntries];
    for (uint32_t i = 0; i < kLauncherEntries; ++i) {
        entries[i].callback = RecordLaunch;
        entries[i].argument = i;
    }
    entries[0].enabled = entries[2].enabled = entries[7].enabled = 1;
    wcscpy(entries[0].name, L"Parameters");
    wcscpy(entries[2].name, L"second");
    wcscpy(entries[7].name, L"seventh");
    Launcher_Init(entries);
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);

    ASSERT_NE(XWindowOf(window), "0");
    Xdotool("windowfocus --sync " + XWindowOf(window));
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == window; }, 5000));

    struct Step {
        const char* keys;        // xdotool key names
        uint32_t current;        // current entry afterwards
        std::vector<uint32_t> launched;
    };
    const Step steps[] = {
        {"5", 0, {}},             // disabled: nothing
        {"2", 2, {2}},            // selects and runs
        {"Right", 7, {}},         // the next enabled entry
        {"Down", 0, {}},          // wraps from the last to the first
        {"Left", 7, {}},          // and back
        {"Up", 2, {}},
        {"Return", 2, {2}},       // runs the current entry
        {"space", 2, {2}},
        {"ctrl+Right", 2, {}},    // with Ctrl the arrows are keys for the sessions
    };
    for (const Step& step : steps) {
        g_launched.clear();
        TypeInto(window, step.keys);
        PumpUntil([&] { return g_launched.size() >= step.launched.size() && g_main.currentEntry == step.current; },
                  3000);
        PumpUntil([] { return false; }, 150);   // anything more the key might do
        EXPECT_EQ(g_main.currentEntry, step.current) << step.keys;
        EXPECT_EQ(g_launched, step.launched) << step.keys;
    }

    // A click inside an entry's painted rectangle selects and runs it.
    const LauncherEntry seventh = Launcher_Get(7);
    ASSERT_GT(seventh.rect.bottom, seventh.rect.top);
    POINT at = {(seventh.rect.left + seventh.rect.right) / 2, (seventh.rect.top + seventh.rect.bottom) / 2};
    ClientToScreen(window, &at);
    g_launched.clear();
    ClickAt(window, at);
    EXPECT_TRUE(PumpUntil([] { return !g_launched.empty(); }, 5000));
    EXPECT_EQ(g_launched, std::vector<uint32_t>{7});
    EXPECT_EQ(g_main.currentEntry, 7u);

    // Below the entries nothing is chosen.
    POINT below = {20, seventh.rect.bottom + 40};
    ClientToScreen(window, &below);
    g_launched.clear();
    ClickAt(window, below);
    PumpUntil([] { return false; }, 300);
    EXPECT_TRUE(g_launched.empty());
}

// The pixels of a w x h area as 0x00RRGGBB, row by row, read from a DC.
std::vector<uint32_t> PixelsOf(HDC source, int x, int y, int w, int h)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    HDC dc = CreateCompatibleDC(source);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dc && bitmap) {
        HGDIOBJ old = SelectObject(dc, bitmap);
        BitBlt(dc, 0, 0, w, h, source, x, y, SRCCOPY);
        GdiFlush();
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<const uint32_t*>(bits)[i] & 0xFFFFFFu;
        SelectObject(dc, old);
    }
    if (bitmap)
        DeleteObject(bitmap);
    if (dc)
        DeleteDC(dc);
    return pixels;
}

// What icon resource `id` looks like drawn at 16 x 16 on white.
std::vector<uint32_t> IconOnWhite(uint32_t id)
{
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 16);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const RECT all = {0, 0, 16, 16};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HICON icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_ICON, 16, 16, 0));
    EXPECT_NE(icon, nullptr) << id;
    DrawIconEx(dc, 0, 0, icon, 16, 16, 0, nullptr, DI_NORMAL);
    DestroyIcon(icon);
    std::vector<uint32_t> pixels = PixelsOf(dc, 0, 0, 16, 16);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return pixels;
}

TEST_F(MainWindowTest, TheLauncherPaintsEachEnabledEntrysOwnIconInItsRow)
{
    ClearSavedPosition();
    HWND window = Open();
    ASSERT_NE(window, nullptr);
    LauncherEntry entries[kLauncherEntries];
    entries[0].enabled = entries[3].enabled = entries[9].enabled = 1;
    wcscpy(entries[0].name, L"Parameters");
    wcscpy(entries[3].name, L"third");
    wcscpy(entries[9].name, L"Restart");
    Launcher_Init(entries);
    g_main.currentEntry = 1;   // disabled: no focus frame crosses the icons
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);

    // Rows of 15 pixels from below the release text; disabled entries take no row.
    HDC dc = GetDC(window);
    ASSERT_NE(dc, nullptr);
    const int top = g_main.logoHeight + 21;
    const uint32_t shown[] = {0, 3, 9};
    std::vector<uint32_t> previous;
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(shown[row]);
        const std::vector<uint32_t> want = IconOnWhite(IDI_LAUNCH_FIRST + shown[row]);
        EXPECT_NE(std::count(want.begin(), want.end(), 0xFFFFFFu), 256);   // the icon is more than white
        EXPECT_NE(want, previous);                                         // and each entry's is its own
        // An icon row is 16 pixels high and the rows 15 apart: the next row's icon covers this one's last line.
        std::vector<uint32_t> got = PixelsOf(dc, 6, top + 15 * row, 16, 15);
        EXPECT_EQ(got, std::vector<uint32_t>(want.begin(), want.begin() + 16 * 15));
        previous = want;
    }
    ReleaseDC(window, dc);
    EXPECT_EQ(Launcher_Get(3).rect.top, top + 15);
    EXPECT_EQ(Launcher_Get(9).rect.top, top + 30);
}

TEST_F(MainWindowTest, ShutdownStopsTheServicesInReverseOrderAndTheNextStartRestoresThePosition)
{
    ClearSavedPosition();
    const WindowPosition first = {40, 30, 700, 500, 0};
    SaveWindowPosition(first);
    HWND window = Open();
    ASSERT_NE(window, nullptr);
    RECT r;
    GetWindowRect(window, &r);
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.top, 30);
    EXPECT_EQ(r.right - r.left, 700);
    EXPECT_EQ(r.bottom - r.top, 500);
    ASSERT_FALSE(g_started.empty());

    SetWindowPos(window, nullptr, 110, 90, 640, 480, SWP_NOZORDER);
    Close();
    EXPECT_EQ(GetMainWindow(), nullptr);

    // Every service that has a stop is stopped, last started first.
    std::vector<std::string> expected;
    for (auto it = g_started.rbegin(); it != g_started.rend(); ++it)
        for (const std::string& s : g_stopped)
            if (s == *it)
                expected.push_back(s);
    EXPECT_EQ(g_stopped, expected);
    EXPECT_GE(g_stopped.size(), 5u);
    for (const char* service : {"SystemMonitorTask", "oslConfigTask", "WinAudioTask", "RmanTask", "serial ports"})
        EXPECT_NE(std::find(g_stopped.begin(), g_stopped.end(), service), g_stopped.end()) << service;

    const struct { const wchar_t* name; uint32_t value; } saved[] = {
        {L"left", 110}, {L"top", 90}, {L"width", 640}, {L"height", 480}, {L"maximized", 0}};
    for (const auto& v : saved) {
        uint32_t value = 12345;
        EXPECT_EQ(Reg_ReadAppDword(L"Window Position", v.name, &value), 0);
        EXPECT_EQ(value, v.value) << Narrow(v.name);
    }

    g_started.clear();
    g_stopped.clear();
    window = Open();
    ASSERT_NE(window, nullptr);
    GetWindowRect(window, &r);
    EXPECT_EQ(r.left, 110);
    EXPECT_EQ(r.top, 90);
    EXPECT_EQ(r.right - r.left, 640);
    EXPECT_EQ(r.bottom - r.top, 480);
    Close();
}

TEST_F(MainWindowTest, WithoutASavedPositionTheWindowTakesTheWorkAreaWidthAndTwoThirdsOfItsHeight)
{
    ClearSavedPosition();
    Reg_WriteAppDword(L"Window Position", L"left", 77);   // a partial record counts as none
    HWND window = Open();
    ASSERT_NE(window, nullptr);
    RECT work, r;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    GetWindowRect(window, &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right - r.left, work.right - work.left);
    EXPECT_EQ(r.bottom - r.top, (work.bottom - work.top) * 2 / 3);
    Close();
}

TEST_F(MainWindowTest, AtTheUserLevelWithoutTheExitRightOnlySysmonRestartClosesTheWindow)
{
    ClearSavedPosition();
    HWND window = Open();
    ASSERT_NE(window, nullptr);
    PutUint("system.security.current", 0);
    PutBool("system.security.user.exit", false);

    // The close button and Alt+F4 are refused: the window stays.
    SendMessageW(window, WM_CLOSE, 0, 0);
    SendMessageW(window, WM_SYSKEYDOWN, VK_F4, 0);
    PumpUntil([] { return false; }, 200);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(GetMainWindow(), window);
    // So is Restart on the launcher: without the exit right it only plays the error sound.
    SendMessageW(window, WM_CHAR, L'9', 0);
    PumpUntil([] { return false; }, 200);
    EXPECT_FALSE(RestartRequested());

    // The console command, in any case, closes the window whatever the level.
    oslStatus status = OSL_OK;
    oslConsoleTask* console = oslConsoleTask::GetInstance(&status);
    ASSERT_NE(console, nullptr);
    console->ExecuteCommandLine("sysmon RESTART");
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(window); }));
    EXPECT_TRUE(RestartRequested());
    Close();
    g_main.restart = false;   // this process does not start itself again
    PutUint("system.security.current", 35);
}

// Clicks a key-pad button through the X display, at its centre.
void ClickButton(HWND pad, int id)
{
    guitest::ClickControl(pad, pad, id);
}

TEST_F(MainWindowTest, TheKeyPadTogglesOpensItsPadsInTurnAndSendsTheKeyOfItsButton)
{
    ClearSavedPosition();
    HWND window = Open();
    ASSERT_NE(window, nullptr);
    KeyRecorder recorder;
    KeyboardMgr* keyboard = KeyboardMgr::Peek();
    ASSERT_NE(keyboard, nullptr);
    ASSERT_EQ(keyboard->RegisterReceiver(&recorder, nullptr), OSL_OK);

    // The toggle twice: open, then closed.
    ToggleKeyPad();
    HWND root = GetKeyPad(IDD_PAD_ROOT);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(g_main.keyPad, root);
    RECT client, pad;
    GetClientRect(window, &client);
    GetWindowRect(root, &pad);
    POINT bottom = {0, client.bottom};
    ClientToScreen(window, &bottom);
    EXPECT_EQ(pad.bottom, bottom.y);   // its bottom edge on the (empty) indicator bar
    EXPECT_EQ(pad.left, bottom.x);
    ToggleKeyPad();
    EXPECT_EQ(GetKeyPad(IDD_PAD_ROOT), nullptr);
    EXPECT_FALSE(IsWindow(root));

    ToggleKeyPad();
    root = GetKeyPad(IDD_PAD_ROOT);
    ASSERT_NE(root, nullptr);
    PumpUntil([] { return false; }, 200);
    ClickButton(root, IDB_PAD_MODE);
    ASSERT_TRUE(PumpUntil([] { return GetKeyPad(IDD_PAD_MODE) != nullptr; }, 5000));
    const int32_t keyboardPad = KeyPadButtonTarget(IDB_PAD_KEYBOARD);
    ClickButton(root, IDB_PAD_KEYBOARD);   // Keyboard closes Mode
    ASSERT_TRUE(PumpUntil([&] { return GetKeyPad(keyboardPad) != nullptr; }, 5000));
    EXPECT_EQ(GetKeyPad(IDD_PAD_MODE), nullptr);
    ClickButton(GetKeyPad(keyboardPad), IDB_PAD_FUNCTION);
    ASSERT_TRUE(PumpUntil([] { return GetKeyPad(IDD_PAD_FUNCTION) != nullptr; }, 5000));
    ClickButton(GetKeyPad(IDD_PAD_FUNCTION), IDB_PAD_F1_10);
    ASSERT_TRUE(PumpUntil([] { return GetKeyPad(IDD_PAD_F1) != nullptr; }, 5000));
    ClickButton(GetKeyPad(IDD_PAD_FUNCTION), IDB_PAD_F11_20);   // F11-F20 closes F1-F10
    ASSERT_TRUE(PumpUntil([] { return GetKeyPad(IDD_PAD_F11) != nullptr; }, 5000));
    EXPECT_EQ(GetKeyPad(IDD_PAD_F1), nullptr);
    ClickButton(GetKeyPad(IDD_PAD_FUNCTION), IDB_PAD_F1_10);
    ASSERT_TRUE(PumpUntil([] { return GetKeyPad(IDD_PAD_F1) != nullptr; }, 5000));
    EXPECT_EQ(GetKeyPad(IDD_PAD_F11), nullptr);

    // F5: its key goes to the receivers as it stands, and the main window's focus closes the whole pad.
    ClickButton(GetKeyPad(IDD_PAD_F1), IDB_PAD_F1 + 4);
    EXPECT_TRUE(PumpUntil([&] { return !recorder.Codes().empty() && GetKeyPad(IDD_PAD_ROOT) == nullptr; }, 5000));
    EXPECT_EQ(recorder.Codes(), std::vector<uint16_t>{IKEY_F1 + 4});
    for (int32_t id : {IDD_PAD_ROOT, IDD_PAD_FUNCTION, IDD_PAD_F1, keyboardPad})
        EXPECT_EQ(GetKeyPad(id), nullptr) << id;
    EXPECT_EQ(GetFocus(), window);

    keyboard->DeregisterReceiver(&recorder);
}

template <class Call>
DWORD WINAPI PopupThread(void* p)
{
    Call* c = static_cast<Call*>(p);
    c->answer = MessagePopup("Paper out? and more", 10, c->kind);
    return 0;
}

// The message box of MessagePopup, shown by a worker thread: its buttons by kind, and what each answer gives.
TEST_F(MainWindowTest, MessagePopupShowsTheButtonsOfItsKindAndAnswersByTheButtonPressed)
{
    ClearSavedPosition();
    HWND window = Open();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(MessagePopup(nullptr, 4, 3), OSL_BAD_PARAMETER);
    EXPECT_EQ(MessagePopup("text", 0, 3), OSL_BAD_PARAMETER);

    struct Row {
        uint32_t kind;
        std::vector<int> buttons;   // the box's buttons
        int press;                  // 0: the default button (Enter)
        oslStatus answer;
    };
    const Row rows[] = {
        {0, {IDRETRY, IDCANCEL}, IDRETRY, OSL_OK},
        {0, {IDRETRY, IDCANCEL}, IDCANCEL, OSL_OPERATION_CANCELLED},
        {1, {IDOK, IDCANCEL}, IDOK, OSL_OK},
        {1, {IDOK, IDCANCEL}, IDCANCEL, OSL_OPERATION_CANCELLED},
        {2, {IDYES, IDNO}, IDYES, OSL_OK},
        {2, {IDYES, IDNO}, IDNO, OSL_OPERATION_CANCELLED},
        {3, {IDOK}, IDOK, OSL_OK},
        {4, {IDYES, IDNO}, 0, OSL_OPERATION_CANCELLED},   // no is the default
        {9, {IDOK}, IDOK, OSL_OK},
    };
    for (const Row& row : rows) {
        struct Call {
            uint32_t kind;
            oslStatus answer = OSL_ERROR;
        } call{row.kind};
        // Only the first 10 bytes count: the text needs no terminator.
        HANDLE worker = CreateThread(nullptr, 0, PopupThread<Call>, &call, 0, nullptr);
        ASSERT_NE(worker, nullptr);
        HWND box = nullptr;
        ASSERT_TRUE(PumpUntil([&] {
            box = FindWindowW(L"#32770", L"Olvaren");
            return box != nullptr && IsWindowVisible(box);
        })) << row.kind;
        EXPECT_EQ(GetWindow(box, GW_OWNER), window);
        for (int id : {IDOK, IDCANCEL, IDRETRY, IDYES, IDNO}) {
            const bool expected = std::find(row.buttons.begin(), row.buttons.end(), id) != row.buttons.end();
            EXPECT_EQ(GetDlgItem(box, id) != nullptr, expected) << "kind " << row.kind << " button " << id;
        }
        std::wstring text;
        for (HWND c = FindWindowExW(box, nullptr, L"Static", nullptr); c; c = FindWindowExW(box, c, L"Static", nullptr)) {
            wchar_t t[128] = {};
            GetWindowTextW(c, t, 128);
            if (wcslen(t) > text.size())
                text = t;
        }
        EXPECT_EQ(text, L"Paper out?");
        if (row.press) {
            HWND button = GetDlgItem(box, row.press);
            ASSERT_NE(button, nullptr);
            PostMessageW(button, BM_CLICK, 0, 0);
        } else {
            TypeInto(box, "Return");
        }
        EXPECT_TRUE(PumpUntil([&] { return WaitForSingleObject(worker, 0) == WAIT_OBJECT_0; })) << row.kind;
        CloseHandle(worker);
        EXPECT_EQ(call.answer, row.answer) << "kind " << row.kind << " button " << row.press;
        PumpUntil([] { return !FindWindowW(L"#32770", L"Olvaren"); }, 2000);
    }
}

TEST_F(MainWindowTest, WithBlockMoveTheWindowStaysWhereItWasLoadedAndTheMenuBarBringsItsCommands)
{
    ClearSavedPosition();
    const WindowPosition loaded = {20, 10, 660, 420, 0};
    SaveWindowPosition(loaded);
    g_main.blockMove = true;
    g_main.menuBar = true;
    HWND window = Open();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(GetMenu(window), nullptr);
    EXPECT_NE(GetMenuState(GetMenu(window), CMD_CALCULATOR, MF_BYCOMMAND), static_cast<UINT>(-1));

    SetWindowPos(window, nullptr, 200, 150, 300, 200, SWP_NOZORDER);
    RECT r;
    GetWindowRect(window, &r);
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.top, 10);
    EXPECT_EQ(r.right - r.left, 660);
    EXPECT_EQ(r.bottom - r.top, 420);

    // The session area is the client area above the indicator bar; so is the desktop area of a window that is
    // not maximized. The bar's own thread shows it once its dialog exists (until then its height is 0), so the
    // areas are read again until the bar held still while they were read.
    RECT client;
    int32_t x = -1, y = -1, w = -1, h = -1, dx = -1, dy = -1, dw = -1, dh = -1, bar = -1;
    ASSERT_TRUE(PumpUntil([&] {
        bar = GetIndicatorBarHeight();
        GetClientRect(window, &client);
        GetSessionArea(&x, &y, &w, &h);
        GetDesktopArea(&dx, &dy, &dw, &dh);
        return GetIndicatorBarHeight() == bar;
    }, 10000));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(w, client.right);
    EXPECT_EQ(h, client.bottom - bar);
    EXPECT_EQ(dw, client.right);
    EXPECT_EQ(dh, client.bottom - bar);

    // A menu command reaches the key receivers as its key code.
    KeyRecorder recorder;
    KeyboardMgr* keyboard = KeyboardMgr::Peek();
    ASSERT_NE(keyboard, nullptr);
    ASSERT_EQ(keyboard->RegisterReceiver(&recorder, nullptr), OSL_OK);
    SendMessageW(window, WM_COMMAND, CMD_CALCULATOR, 0);
    EXPECT_EQ(recorder.Codes(), std::vector<uint16_t>{IKEY_CALCULATOR});
    keyboard->DeregisterReceiver(&recorder);

    Close();
    g_main.blockMove = false;
    g_main.menuBar = false;
    uint32_t value = 0;
    EXPECT_EQ(Reg_ReadAppDword(L"Window Position", L"left", &value), 0);
    EXPECT_EQ(value, 20u);
    EXPECT_EQ(Reg_ReadAppDword(L"Window Position", L"width", &value), 0);
    EXPECT_EQ(value, 660u);
}

// ---------------------------------------------------------------------------------------------------------------
// Menu commands and key-pad buttons.

TEST(MenuCommandTest, EveryMenuCommandBecomesItsKeyCode)
{
    struct Row {
        uint32_t command;
        uint16_t code;
    };
    std::vector<Row> rows = {
        {301, 0xE041}, {303, 0xE0A9}, {305, 0xE048}, {307, 0xE07D}, {309, 0xE0AA}, {312, 0xE042},
        {314, 0xE09F}, {442, 0xE088}, {477, 0xE09B}, {479, 0xE09D}, {481, 0xE09E},
        {407, 0xE04D}, {409, 0xE04B}, {411, 0xE04E}, {413, 0xE04C},
        {415, 0xE079}, {417, 0xE077}, {419, 0xE07A}, {421, 0xE078},
        {423, 0xE075}, {425, 0xE073}, {427, 0xE076}, {429, 0xE074},
    };
    for (uint32_t k = 0; k < 30; ++k)
        rows.push_back({325 + 2 * k, static_cast<uint16_t>(0xE001 + k)});   // F1 to F30
    for (uint32_t k = 0; k < 10; ++k)
        rows.push_back({386 + 2 * k, static_cast<uint16_t>(0xE056 + k)});   // M1 to M10
    for (uint32_t k = 0; k < 15; ++k)
        rows.push_back({447 + 2 * k, static_cast<uint16_t>(0xE089 + k)});   // Reset to Host Reset
    for (const Row& row : rows)
        EXPECT_EQ(MenuCommandKeyCode(row.command), row.code) << row.command;

    // Exit, About, the numbers between the runs and past their ends are no keys.
    for (uint32_t command : {0u, 300u, 302u, 316u, 326u, 384u, 385u, 387u, 405u, 406u, 431u, 443u, 446u, 448u,
                             476u, 478u, 483u, 501u})
        EXPECT_EQ(MenuCommandKeyCode(command), 0) << command;

    // Every menu item of resource 103 that is not Exit or About is a key.
    HMENU menu = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDM_MAINMENU));
    ASSERT_NE(menu, nullptr);
    std::vector<HMENU> open = {menu};
    int items = 0;
    while (!open.empty()) {
        HMENU m = open.back();
        open.pop_back();
        for (int i = 0; i < GetMenuItemCount(m); ++i) {
            if (HMENU sub = GetSubMenu(m, i)) {
                open.push_back(sub);
                continue;
            }
            const UINT id = GetMenuItemID(m, i);
            if (id == 0 || id == static_cast<UINT>(-1))
                continue;   // separator
            ++items;
            if (id != CMD_EXIT && id != CMD_ABOUT) {
                EXPECT_NE(MenuCommandKeyCode(id), 0) << id;
            }
        }
    }
    DestroyMenu(menu);
    EXPECT_EQ(items, 8 + 30 + 10 + 12 + 1 + 18 + 1);
}

TEST(KeyPadTest, ButtonsOpenTheirPadsOrSendTheMenuCommandOfTheSameText)
{
    struct Row {
        int32_t button;
        int32_t pad;
        uint32_t command;
    };
    const Row rows[] = {
        {143, 141, 0}, {149, 142, 0}, {169, 162, 0}, {171, 163, 0}, {172, 164, 0}, {173, 165, 0},
        {215, 166, 0}, {204, 167, 0}, {233, 230, 0}, {234, 231, 0}, {236, 232, 0}, {261, 260, 0},
        {144, 0, 301}, {145, 0, 303}, {146, 0, 305}, {147, 0, 307}, {148, 0, 309}, {152, 0, 316},
        {150, 0, 312}, {151, 0, 314}, {174, 0, 325}, {183, 0, 343}, {184, 0, 345}, {203, 0, 383},
        {205, 0, 386}, {214, 0, 404}, {217, 0, 407}, {228, 0, 429}, {235, 0, 442}, {237, 0, 447},
        {251, 0, 475}, {252, 0, 477}, {253, 0, 479}, {254, 0, 481}, {262, 0, 501},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(KeyPadButtonTarget(row.button), row.pad) << row.button;
        EXPECT_EQ(KeyPadButtonCommand(row.button), row.command) << row.button;
    }
    // The Keyboard pad has its Macro button only when chording is allowed.
    const int32_t keyboard = KeyPadButtonTarget(168);
    EXPECT_TRUE(keyboard == 160 || keyboard == 161);
    HWND probe = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(161), nullptr, nullptr, 0);
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(GetDlgItem(probe, 204), nullptr);
    EXPECT_NE(GetDlgItem(probe, 169), nullptr);
    DestroyWindow(probe);
}

}  // namespace
