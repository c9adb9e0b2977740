/*
 * Runs the program from start to exit. OlvarenMain admits one instance through a named mutex,
 * checks for the data file, reads two settings, fills the launcher, creates the main window and
 * pumps messages until quit; then it shuts the system down, saves the window position and restarts
 * the program if asked. MainWindow_OnCreate loads the logo, records the release text in the
 * registry and calls StartSystem, whose counterpart is ShutdownSystem. g_main carries the
 * settings, window handle, position and started flag between these steps.
 */
#include "frontend/ProgramEntry.h"

#include <shellapi.h>

#include <cstdio>

#include "foundation/charmap/DataFile.h"
#include "foundation/config/oslBranch.h"
#include "foundation/config/oslKey.h"
#include "foundation/console/oslConsoleTask.h"
#include "foundation/osl/oslPowerMessageManager.h"
#include "foundation/util/AppRegistry.h"
#include "frontend/Startup.h"
#include "frontend/keyboard/KeyboardHandler.h"
#include "frontend/resources/resource.h"

namespace {

const uint16_t kVersionMajor = 5, kVersionMinor = 2;
const uint32_t kVersionBuild = 21209, kVersionRevision = 0;

const wchar_t kPositionKey[] = L"Window Position";
// LoadWindowPosition and SaveWindowPosition pair these names with their own field arrays by index,
// so all three must keep the same order.
const wchar_t* const kPositionValues[5] = {L"left", L"top", L"width", L"height", L"maximized"};

// A file started through the platform's shell with its default verb, not waited for; false when refused.
bool ShellStart(HWND owner, const wchar_t* file, const wchar_t* parameters, int show)
{
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    // The shell shows no error box of its own; a failure reaches the caller only as false.
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.hwnd = owner;
    info.lpFile = file;
    info.lpParameters = parameters;
    info.nShow = show;
    return ShellExecuteExW(&info) != FALSE;
}

// The command shell from the system directory (never one found elsewhere), hidden.
bool RunHiddenShell(const wchar_t* parameters)
{
    wchar_t shell[MAX_PATH];
    const UINT n = GetSystemDirectoryW(shell, MAX_PATH);
    // The added name takes 8 characters and a terminator, hence the 9. A buffer that is too small
    // makes the call return the size it needs, which this test rejects as well.
    if (n == 0 || n + 9 >= MAX_PATH)
        return false;
    wcscat(shell, L"\\cmd.exe");
    return ShellStart(nullptr, shell, parameters, SW_HIDE);
}

void StartDriverService()
{
    if (RunHiddenShell(L"/Q /C NET START ZVv1prot"))
        return;
    RunHiddenShell(L"/Q /C NET STOP ZVv1prot");
    Sleep(500);
    RunHiddenShell(L"/Q /C NET START ZVv1prot");
}

void WriteVersionRecord()
{
    HKEY key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vandelor\\OpenOlvaren", 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    // The size is in bytes and includes the terminator: "Release: 5.2.21209.0" has 20 characters,
    // so (20 + 1) * 2 = 42.
    RegSetValueExW(key, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(g_main.releaseText),
                   static_cast<DWORD>((wcslen(g_main.releaseText) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

// Any failure on the way reads as false, so the caller cannot tell a missing setting from one
// stored as false.
bool ReadFlag(const char* name)
{
    oslStatus status = OSL_OK;
    oslBranch branch(&status);
    if (status != OSL_OK)
        return false;
    oslKey key(&status, &branch);
    bool value = false;
    if (key.SetPathString(name) != OSL_OK || key.GetValue(&value) != OSL_OK)
        return false;
    return value;
}

}  // namespace

bool DataFilePresent()
{
    char path[MAX_PATH];
    if (!DataFile_DefaultPath(path, sizeof path))
        return false;
    WIN32_FIND_DATAA found;
    // A directory search finds the file without opening it, so a file locked by another program
    // still counts as present.
    HANDLE search = FindFirstFileA(path, &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(search);
    return true;
}

void FormatReleaseText(wchar_t* text, uint32_t size)
{
    // The size counts characters, not bytes.
    swprintf(text, size, L"Release: %u.%u.%u.%u", static_cast<unsigned>(kVersionMajor),
             static_cast<unsigned>(kVersionMinor), static_cast<unsigned>(kVersionBuild),
             static_cast<unsigned>(kVersionRevision));
}

void Launcher_Reset()
{
    LauncherEntry entries[kLauncherEntries];
    entries[0].callback = LaunchParameters;
    entries[0].enabled = 1;
    wcscpy(entries[0].name, L"Parameters");
    // The eight session entries share one callback; the argument, equal to the entry's index,
    // tells it which one was chosen.
    for (uint32_t i = 1; i <= 8; ++i) {
        entries[i].callback = LaunchSession;
        entries[i].argument = i;
    }
    entries[kLauncherRestartEntry].callback = LaunchRestart;
    Launcher_Init(entries);
    g_main.currentEntry = 0;
}

void RegisterMainWindowClass(HINSTANCE instance)
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = MainWndProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_OLVAREN_LARGE));
    wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_OLVAREN_SMALL), IMAGE_ICON,
                                                GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = OLV_MAIN_CLASS;
    // The result is not looked at here: without the class, CreateWindowExW fails and
    // CreateMainWindow reports it.
    RegisterClassExW(&wc);
}

bool LoadWindowPosition(WindowPosition* position)
{
    int32_t* fields[5] = {&position->left, &position->top, &position->width, &position->height,
                          &position->maximized};
    for (int i = 0; i < 5; ++i) {
        uint32_t value = 0;
        // The first missing value ends the loop. Fields before it are already overwritten, later
        // ones keep what the caller had.
        if (Reg_ReadAppDword(kPositionKey, kPositionValues[i], &value) != 0)
            return false;
        *fields[i] = static_cast<int32_t>(value);
    }
    return true;
}

void SaveWindowPosition(const WindowPosition& position)
{
    // Coordinates can be negative, as on a monitor left of the main one: -8 is stored as
    // 0xFFFFFFF8, and the cast in LoadWindowPosition turns it back into -8.
    const int32_t fields[5] = {position.left, position.top, position.width, position.height, position.maximized};
    for (int i = 0; i < 5; ++i)
        Reg_WriteAppDword(kPositionKey, kPositionValues[i], static_cast<uint32_t>(fields[i]));
}

WindowPosition DefaultWindowPosition()
{
    WindowPosition p;
    p.width = 800;
    p.height = 400;
    RECT work;
    // The work area leaves out the taskbar. The window takes its full width and two thirds of its
    // height: 1920 x 1040 gives 1920 x 693. If the call fails, 800 x 400 stays.
    if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) {
        p.width = work.right - work.left;
        p.height = (work.bottom - work.top) * 2 / 3;
    }
    return p;
}

oslStatus CreateMainWindow(HINSTANCE instance, int showCommand)
{
    WindowPosition saved;
    if (!LoadWindowPosition(&saved)) {
        // Only "maximized" survives a partial record; a missing value is 0.
        const int32_t maximized = saved.maximized;
        saved = DefaultWindowPosition();
        saved.maximized = maximized;
    }
    // CreateWindowExW sends messages to the window procedure before it returns, so the position is
    // stored first.
    g_main.position = saved;
    // Without WS_OVERLAPPEDWINDOW the window has no sizing border, system menu or minimize and
    // maximize boxes.
    DWORD style = g_main.blockMove ? WS_CLIPCHILDREN : (WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW);
    if (saved.maximized)
        style |= WS_MAXIMIZE;
    HMENU menu = g_main.menuBar ? LoadMenuW(instance, MAKEINTRESOURCEW(IDM_MAINMENU)) : nullptr;
    HWND window = CreateWindowExW(0, OLV_MAIN_CLASS, OLV_MAIN_TITLE, style, saved.left, saved.top, saved.width,
                                  saved.height, nullptr, menu, instance, nullptr);
    if (!window) {
        // A window destroys its own menu, but with no window the menu still belongs to this
        // function.
        if (menu)
            DestroyMenu(menu);
        return OSL_ACCESS_DENIED;   // 15: the window cannot be created
    }
    ShowWindow(window, saved.maximized ? SW_SHOWMAXIMIZED : showCommand);
    UpdateWindow(window);
    return OSL_OK;
}

bool MainWindow_OnCreate(HWND window)
{
    // Each failure below takes this back, so the handle is null again whenever the method returns
    // false.
    g_main.window.store(window, std::memory_order_release);
    g_main.logo = static_cast<HBITMAP>(LoadImageW(g_main.instance, MAKEINTRESOURCEW(IDB_LOGO), IMAGE_BITMAP, 0, 0, 0));
    if (!g_main.logo) {
        g_main.window.store(nullptr, std::memory_order_release);
        return false;
    }
    BITMAP info;
    if (GetObjectW(g_main.logo, sizeof info, &info)) {
        g_main.logoWidth = info.bmWidth;
        g_main.logoHeight = info.bmHeight;
    }
    DrawLauncherIcons();   // before any session window exists
    // Must come before WriteVersionRecord, which stores this text.
    FormatReleaseText(g_main.releaseText, 200);
    WriteVersionRecord();
    if (!KeyboardHandler::GetInstance()) {
        MessageBoxW(nullptr, L"Keyboard handler failed.", L"ERROR", MB_OK);
        DeleteObject(g_main.logo);
        g_main.logo = nullptr;
        ReleaseLauncherIcons();
        g_main.window.store(nullptr, std::memory_order_release);
        return false;
    }
    StartSystem();
    return true;
}

oslStatus StartSystem()
{
    oslPowerMessageManager::Create();
    StartDriverService();
    // The radio stack's power-event object and the scanner task come here once they exist.
    g_main.started = true;
    CreateTasks();
    return OSL_OK;
}

void ShutdownSystem()
{
    // Tasks are stopped only if StartSystem ran, and clearing the flag keeps a second call from
    // stopping them again. They end before the power message manager is destroyed, as it was
    // created before them.
    if (g_main.started) {
        g_main.started = false;
        StopTasks();
    }
    KeyboardHandler::Release();
    RunHiddenShell(L"/Q /C NET STOP ZVv1prot");
    oslPowerMessageManager::Destroy();
    ReleaseConsoleTask();
}

int RunProgramFile(HWND owner, const wchar_t* file, const wchar_t* parameters)
{
    // Turns success into 0 and refusal into 1, the reverse of ShellStart's bool.
    return ShellStart(owner, file, parameters, SW_SHOWNORMAL) ? 0 : 1;
}

int OlvarenMain(HINSTANCE instance, int showCommand)
{
    HANDLE instanceMutex = CreateMutexW(nullptr, TRUE, OLV_INSTANCE_MUTEX);
    // Read at once, before another call replaces it. If the mutex already exists, CreateMutexW
    // still returns a handle, and only ERROR_ALREADY_EXISTS here shows that another instance is
    // running.
    const DWORD error = GetLastError();
    if (!instanceMutex)
        return static_cast<int>(error);
    if (error != 0) {
        if (HWND running = FindWindowW(OLV_MAIN_CLASS, OLV_MAIN_TITLE))
            SetForegroundWindow(running);
        CloseHandle(instanceMutex);
        return static_cast<int>(error);
    }
    if (!DataFilePresent()) {
        MessageBoxW(nullptr,
                    L"Could not find KovData.bin!\r\n\r\nAn essential program file is missing.  Please reinstall "
                    L"Olvaren or contact Orrim Customer Support.",
                    nullptr, MB_ICONERROR);
        CloseHandle(instanceMutex);
        return 0;
    }
    Reg_SetAppSubKey(L"WinOlvaren");
    // Both flags must be set before CreateMainWindow, which picks the menu and window style by
    // them.
    g_main.menuBar = ReadFlag("system.windowproperties.menubar");
    g_main.blockMove = ReadFlag("system.windowproperties.blockmove");
    Launcher_Reset();

    RegisterMainWindowClass(instance);
    // MainWindow_OnCreate loads the logo through this handle, so it is set before the window is
    // created.
    g_main.instance = instance;
    const oslStatus created = CreateMainWindow(instance, showCommand);
    if (created != OSL_OK) {
        CloseHandle(instanceMutex);
        return static_cast<int>(created);
    }

    MSG msg = {};
    // GetMessageW gives 0 for WM_QUIT and -1 for an error; the comparison ends the loop on both.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }

    ShutdownSystem();
    // Closed before the restart below: while this handle is open, the new process would find the
    // mutex and exit as a second instance.
    CloseHandle(instanceMutex);
    SaveWindowPosition(g_main.position);
    if (RestartRequested()) {
        // The program's own file, by its full path: never a file of that name found elsewhere.
        wchar_t self[MAX_PATH];
        const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
        // A path that does not fit is cut and reported as MAX_PATH, so that value is refused along
        // with 0.
        if (n > 0 && n < MAX_PATH)
            RunProgramFile(nullptr, self, nullptr);
    }
    return static_cast<int>(msg.wParam);
}
