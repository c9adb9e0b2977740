/*
 * Gives the rest of the program access to the main window: its handle, the launcher table, the
 * areas left for sessions, message boxes and requests such as restart. Launcher entries are copied
 * in and out under one lock, so no caller holds a reference into the table. Both area functions
 * take the indicator bar's height off the bottom, and OnIndicatorBarResize places the bar before
 * it has the sessions laid out again. Requests reach the window as messages, and without a window
 * they are dropped, except that a restart stays recorded.
 */
#include "frontend/MainWindow.h"

#include <cstdio>
#include <mutex>
#include <new>

#include "foundation/console/oslConsoleTask.h"
#include "frontend/Indicators.h"
#include "frontend/MainWindowState.h"
#include "frontend/pmgr/PresentationMgr.h"

namespace {

// Guards the launcher table: the presentation manager's and the security service's threads write names and
// enabled flags, the main thread paints and chooses from it.
std::mutex g_launcherLock;
LauncherEntry g_launcher[kLauncherEntries];

}  // namespace

MainWindowState g_main;

HWND GetMainWindow()
{
    return g_main.window.load(std::memory_order_acquire);
}

HINSTANCE GetProgramInstance()
{
    return g_main.instance;
}

void Launcher_Init(const LauncherEntry (&entries)[kLauncherEntries])
{
    std::lock_guard<std::mutex> lock(g_launcherLock);
    for (uint32_t i = 0; i < kLauncherEntries; ++i)
        g_launcher[i] = entries[i];
}

// The copy lets a caller paint or compare without holding the lock. An index out of range gives a
// value-initialized entry instead of an error.
LauncherEntry Launcher_Get(uint32_t index)
{
    std::lock_guard<std::mutex> lock(g_launcherLock);
    return index < kLauncherEntries ? g_launcher[index] : LauncherEntry{};
}

void Launcher_SetRect(uint32_t index, const RECT& rect)
{
    std::lock_guard<std::mutex> lock(g_launcherLock);
    if (index < kLauncherEntries)
        g_launcher[index].rect = rect;
}

// A null name disables the entry and leaves its old name in place; any other name enables it. The
// rectangle is not touched.
oslStatus SetLauncherEntry(uint32_t index, const char* name)
{
    if (index >= kLauncherEntries)
        return OSL_BAD_PARAMETER;
    {
        std::lock_guard<std::mutex> lock(g_launcherLock);
        LauncherEntry& entry = g_launcher[index];
        entry.enabled = 0;
        if (name) {
            // Stays all zeros when allocation or conversion fails, so the entry is then enabled
            // with an empty name.
            wchar_t wide[kLauncherNameChars + 1] = {};
            // Cut the multibyte text to 30 characters before converting, so a long name never fails.
            int chars = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
            if (chars > 0) {
                wchar_t* all = new (std::nothrow) wchar_t[chars];
                if (all && MultiByteToWideChar(CP_ACP, 0, name, -1, all, chars) > 0) {
                    uint32_t n = 0;
                    for (; n < kLauncherNameChars && all[n]; ++n)
                        wide[n] = all[n];
                    wide[n] = 0;
                }
                delete[] all;
            }
            // The bound is inclusive so that the terminator is copied as well.
            for (uint32_t i = 0; i <= kLauncherNameChars; ++i)
                entry.name[i] = wide[i];
            entry.enabled = 1;
        }
    }
    // Done after the lock's scope has ended, so no window call is made while the table is locked.
    if (HWND window = GetMainWindow())
        InvalidateRect(window, nullptr, TRUE);
    return OSL_OK;
}

void GetSessionArea(int32_t* x, int32_t* y, int32_t* width, int32_t* height)
{
    RECT client = {0, 0, 0, 0};
    if (HWND window = GetMainWindow())
        GetClientRect(window, &client);
    *x = 0;
    *y = 0;
    *width = client.right - client.left;
    // A client height of 768 with a bar of 64 leaves 704. Without a window the client height is 0
    // and the result would be negative, hence the clamp.
    const int32_t h = client.bottom - client.top - GetIndicatorBarHeight();
    *height = h > 0 ? h : 0;
}

void GetDesktopArea(int32_t* x, int32_t* y, int32_t* width, int32_t* height)
{
    int32_t w = 0, h = 0;
    RECT work;
    // For a maximized window the size is computed from the work area, not read from the window. A
    // 1920 by 1040 work area with 8 pixel frames and a 23 pixel caption gives 1904 by 1001, before
    // the menu and the bar are taken off. If the query fails, the client area is used.
    if (g_main.position.maximized && SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) {
        const int frameX = GetSystemMetrics(g_main.blockMove ? SM_CXFIXEDFRAME : SM_CXSIZEFRAME);
        const int frameY = GetSystemMetrics(g_main.blockMove ? SM_CYFIXEDFRAME : SM_CYSIZEFRAME);
        w = (work.right - work.left) - 2 * frameX;
        h = (work.bottom - work.top) - 2 * frameY - GetSystemMetrics(SM_CYCAPTION);
        if (g_main.menuBar)
            h -= GetSystemMetrics(SM_CYMENU);
    } else {
        RECT client = {0, 0, 0, 0};
        if (HWND window = GetMainWindow())
            GetClientRect(window, &client);
        w = client.right - client.left;
        h = client.bottom - client.top;
    }
    h -= GetIndicatorBarHeight();
    *x = 0;
    *y = 0;
    *width = w > 0 ? w : 0;
    *height = h > 0 ? h : 0;
}

// Blocks the calling thread until the box is answered. OK, Retry and Yes give OSL_OK; Cancel and
// No give OSL_OPERATION_CANCELLED.
oslStatus MessagePopup(const char* text, uint32_t length, uint32_t kind)
{
    if (!text || length == 0)
        return OSL_BAD_PARAMETER;
    const int chars = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0);
    // The explicit length means the converted count includes no terminator, so one more character
    // is reserved. A failed conversion shows an empty message.
    wchar_t* wide = new (std::nothrow) wchar_t[chars > 0 ? chars + 1 : 1];
    if (!wide)
        return OSL_OUT_OF_MEMORY;
    const int n = chars > 0 ? MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), wide, chars) : 0;
    wide[n > 0 ? n : 0] = 0;

    UINT type;
    switch (kind) {
    case 0: type = MB_RETRYCANCEL; break;
    case 1: type = MB_OKCANCEL; break;
    case 2: type = MB_YESNO; break;
    case 4: type = MB_YESNO | MB_DEFBUTTON2; break;
    // Kind 3 and unknown kinds get a single OK button.
    default: type = MB_OK; break;
    }
    Sleep(500);
    const int answer = MessageBoxW(GetMainWindow(), wide, L"Olvaren", type);
    delete[] wide;
    if (answer == 0) {
        oslStatus status = OSL_OK;
        if (oslConsoleTask* console = oslConsoleTask::GetInstance(&status))
            console->Print("MessagePopup: MessageBox error %d", static_cast<int>(GetLastError()));
        return OSL_ERROR;
    }
    return (answer == IDOK || answer == IDRETRY || answer == IDYES) ? OSL_OK : OSL_OPERATION_CANCELLED;
}

void RequestMainWindowFocus()
{
    // From another thread this waits for the main thread to handle the message, so the caller must
    // not hold a lock the main thread may need. ToggleKeyPad works the same way.
    if (HWND window = GetMainWindow())
        SendMessageW(window, WM_OLV_MAINFOCUS, 0, 0);
}

void ToggleKeyPad()
{
    if (HWND window = GetMainWindow())
        SendMessageW(window, WM_OLV_KEYPAD, 0, 0);
}

void RestartProgram()
{
    // Set before the close is posted, so the flag is already visible when the window handles
    // WM_CLOSE.
    g_main.restart.store(true, std::memory_order_release);
    if (HWND window = GetMainWindow())
        PostMessageW(window, WM_CLOSE, 0, 0);
}

bool RestartRequested()
{
    return g_main.restart.load(std::memory_order_acquire);
}

int32_t GetIndicatorBarHeight()
{
    return Indicators::GetHeight();
}

void OnIndicatorBarResize()
{
    if (HWND window = GetMainWindow()) {
        RECT client = {0, 0, 0, 0};
        GetClientRect(window, &client);
        const int32_t height = Indicators::GetHeight();
        if (height > 0)
            Indicators::Place(client.bottom - height, client.right);
    }
    // Also runs when the height is 0, since sessions can then use the space of a bar that has
    // gone.
    if (PresentationMgr* manager = PresentationMgr::Peek())
        manager->Relayout();
}

bool SelectLauncherEntry(uint32_t index)
{
    if (index >= kLauncherEntries)
        return false;
    const LauncherEntry entry = Launcher_Get(index);
    if (!entry.enabled)
        return false;
    // Choosing the current entry again succeeds without a repaint. Otherwise both the old and the
    // new rectangle are invalidated, since the two change their look.
    if (index != g_main.currentEntry) {
        HWND window = GetMainWindow();
        const LauncherEntry old = Launcher_Get(g_main.currentEntry);
        if (window) {
            InvalidateRect(window, &old.rect, TRUE);
            InvalidateRect(window, &entry.rect, TRUE);
        }
        g_main.currentEntry = index;
    }
    return true;
}
