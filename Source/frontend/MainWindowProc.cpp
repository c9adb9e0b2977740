// The main window's procedure: painting of the logo band, release text and launcher, the launcher's keys and
// clicks, the close rule, focus, the menu commands and the key-pad toggle. Everything here runs on the main
// thread.
#include <windows.h>

#include "foundation/audio/WinAudioTask.h"
#include "foundation/osl/oslPowerMessageManager.h"
#include "foundation/util/Copyright.h"
#include "frontend/Indicators.h"
#include "frontend/KeyPad.h"
#include "frontend/MainWindow.h"
#include "frontend/MainWindowState.h"
#include "frontend/MenuCommands.h"
#include "frontend/ProgramEntry.h"
#include "frontend/SecurityRights.h"
#include "sessionwindow/KeyCodes.h"
#include "frontend/keyboard/KeyboardHandler.h"
#include "frontend/keyboard/KeyboardMgr.h"
#include "frontend/pmgr/PresentationMgr.h"
#include "frontend/resources/resource.h"

namespace {

// Stays silent when the audio task gives no instance or reports an error, so a refused action
// never depends on sound being available.
void PlayErrorSound()
{
    oslStatus status = OSL_OK;
    if (WinAudioTask* audio = WinAudioTask::GetInstance(&status); audio && status == OSL_OK)
        audio->Play(1);
}

// Shared path for keys that no physical key press produced: menu commands, and a click on the main
// window while it lacks the focus.
void SendNonKeyboardKey(uint16_t code)
{
    KeyboardMgr::SendToCurrent(code, false);
}

// Launcher_Get hands back a copy, so the callback runs on a stable entry even if another thread
// calls SetLauncherEntry meanwhile. A disabled entry, or one without a callback, does nothing.
void RunEntry(uint32_t index)
{
    const LauncherEntry entry = Launcher_Get(index);
    if (entry.enabled && entry.callback)
        entry.callback(entry.argument);
}

// Walks from the current entry in `step` (+1 or -1), wrapping, to the first entry that can be selected.
void StepEntry(int step)
{
    const uint32_t start = g_main.currentEntry;
    uint32_t index = start;
    // Nine tries cover every entry but the starting one. With 0, 2 and 7 enabled and 2 current, a
    // step of +1 tries 3, 4, 5 and 6, then stops at 7. If nothing else is enabled, the current
    // entry stays.
    for (uint32_t n = 0; n < kLauncherEntries - 1; ++n) {
        // Adding the entry count first keeps the unsigned sum from going below zero: from entry 0
        // a step of -1 gives (0 + 10 - 1) % 10 = 9.
        index = (index + kLauncherEntries + step) % kLauncherEntries;
        if (index == start)
            return;
        if (SelectLauncherEntry(index))
            return;
    }
}

constexpr int32_t kIconSize = 16;

// Besides drawing, this lays out the launcher: the rectangles stored here are the ones
// WM_LBUTTONDOWN tests clicks against, so the hit areas are only as current as the last paint.
void Paint(HWND window)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    HFONT font = CreateFontW(15, 0, 0, 0, 600, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, nullptr);
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    HDC icons = g_main.launcherIcons ? CreateCompatibleDC(dc) : nullptr;
    HGDIOBJ oldIcons = icons ? SelectObject(icons, g_main.launcherIcons) : nullptr;

    RECT release = {5, g_main.logoHeight + 3, g_main.position.width, g_main.logoHeight + 18};
    DrawTextW(dc, g_main.releaseText, -1, &release, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);

    // Rows begin 3 pixels below the release text and advance 15 pixels per drawn entry, so
    // disabled entries leave no gap. With entries 0, 3 and 9 drawn, entry 3 sits at logoHeight +
    // 36 and entry 9 at logoHeight + 51.
    int32_t y = g_main.logoHeight + 21;
    for (uint32_t i = 0; i < kLauncherEntries; ++i) {
        const LauncherEntry entry = Launcher_Get(i);
        // An entry without a loaded icon gets no row, no text and no new rectangle, though its
        // digit key can still run it.
        if (!entry.enabled || !icons || !(g_main.launcherIconMask & (1u << i)))
            continue;
        // Entry i's icon starts at x = 16 i in the strip. Icons are 16 pixels high and rows 15
        // apart, so the next row's icon covers the last line of this one.
        BitBlt(dc, 6, y, kIconSize, kIconSize, icons, static_cast<int>(i) * kIconSize, 0, SRCCOPY);
        RECT rect = {25, y, 195, y + 15};
        DrawTextW(dc, entry.name, -1, &rect, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        // Widened to the left only after the text is drawn, so that the focus frame and the click
        // area take in the icon as well.
        rect.left = 5;
        Launcher_SetRect(i, rect);
        y += 15;
    }
    // Read again after the loop, because the loop has just stored this paint's rectangles.
    const LauncherEntry current = Launcher_Get(g_main.currentEntry);
    DrawFocusRect(dc, &current.rect);
    // The strip must leave this DC before the DC is deleted; it belongs to g_main and is selected
    // again at the next paint.
    if (icons) {
        SelectObject(icons, oldIcons);
        DeleteDC(icons);
    }
    if (oldFont)
        SelectObject(dc, oldFont);
    if (font)
        DeleteObject(font);
    EndPaint(window, &ps);
}

// Paints the whole client area white, then the black band, then the logo against the right edge.
// In a client area 800 wide, a logo 300 wide starts at x = 500 and the band stays black to its
// left.
void EraseBackground(HWND window, HDC dc)
{
    RECT client;
    GetClientRect(window, &client);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECT band = {0, 0, client.right, g_main.logoHeight};
    FillRect(dc, &band, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    HDC source = CreateCompatibleDC(dc);
    if (!source)
        return;
    HGDIOBJ old = SelectObject(source, g_main.logo);
    BitBlt(dc, client.right - g_main.logoWidth, 0, g_main.logoWidth, g_main.logoHeight, source, 0, 0, SRCCOPY);
    SelectObject(source, old);
    DeleteDC(source);
}

// Runs whenever the main window gains the focus: it closes the key-pad, re-selects the current
// entry, clears the soft key labels and has the presentation manager show the active session.
void OnFocus()
{
    if (g_main.keyPad) {
        // Posted, not sent, so the pad closes after this handler has returned; the handle is
        // cleared at once so that a second focus gain does not post to it again.
        PostMessageW(g_main.keyPad, WM_CLOSE, 0, 0);
        g_main.keyPad = nullptr;
    }
    SelectLauncherEntry(g_main.currentEntry);
    for (uint32_t n = 1, count = Indicators::GetSoftKeyCount(); n <= count; ++n)
        Indicators::SetSoftKeyLabel(n, nullptr);
    if (PresentationMgr* manager = PresentationMgr::Peek())
        manager->ShowActiveSession();
    // The scanner task is told of the focus gain once it exists.
}

// The launcher takes digits, Enter, line feed and space before the keyboard handler sees them. A
// digit is consumed even when its entry is disabled, and then neither the selection nor anything
// else changes.
LRESULT OnChar(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const wchar_t c = static_cast<wchar_t>(wParam);
    if (c >= L'0' && c <= L'9') {
        const uint32_t index = static_cast<uint32_t>(c - L'0');
        if (SelectLauncherEntry(index))
            RunEntry(index);
        return 0;
    }
    if (c == 10 || c == 13 || c == L' ') {
        RunEntry(g_main.currentEntry);
        return 0;
    }
    if (KeyboardHandler::Char(c))
        return 0;
    return DefWindowProcW(window, message, wParam, lParam);
}

// Plain arrows move through the launcher; with Ctrl held they go on to the keyboard handler.
// Whatever that handler declines reaches the default procedure with its original message, which
// keeps the system's handling of Alt keys.
LRESULT OnKeyDown(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    if (!ctrl && (wParam == VK_LEFT || wParam == VK_UP)) {
        StepEntry(-1);
        return 0;
    }
    if (!ctrl && (wParam == VK_RIGHT || wParam == VK_DOWN)) {
        StepEntry(+1);
        return 0;
    }
    // Bits 16 to 23 of lParam hold the scan code; the mask keeps its low seven bits and drops the
    // extended-key flag in bit 24. An lParam of 0x01480001 gives 0x48.
    const uint32_t scan = static_cast<uint32_t>((lParam >> 16) & 0x7F);
    if (KeyboardHandler::KeyDown(static_cast<uint32_t>(wParam), scan))
        return 0;
    return DefWindowProcW(window, message, wParam, lParam);
}

INT_PTR CALLBACK AboutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG) {
        SetDlgItemTextW(dialog, IDC_ABOUT_RELEASE, g_main.releaseText);
        char line[96];
        Copyright_FormatLine(line, sizeof line, 2001, "Orrim");
        SetDlgItemTextA(dialog, IDC_ABOUT_COPYRIGHT, line);
        return TRUE;
    }
    // IDCANCEL also arrives for Escape and the dialog's close button, so these end the dialog as
    // OK does.
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

// The icons are drawn here once, into a bitmap of their own, and painting only copies them. DrawIconEx holds the
// platform's window-manager lock while it draws, and onto the main window's own DC (under Wine) that lock met a
// session window thread that was just creating its child window of the main window: each waited for the other
// for good, and the main window stayed unpainted with the session windows stuck behind it.
void DrawLauncherIcons()
{
    // Dropping an earlier strip first lets this be called again without leaking it, and leaves the
    // mask at 0 if a step below fails.
    ReleaseLauncherIcons();
    HDC screen = GetDC(nullptr);
    if (!screen)
        return;
    HDC dc = CreateCompatibleDC(screen);
    // Made compatible with the screen, not with the new memory DC, whose initial bitmap is
    // monochrome and would give a strip without colour. Ten icons of 16 pixels make it 160 x 16.
    HBITMAP strip = CreateCompatibleBitmap(screen, kIconSize * static_cast<int>(kLauncherEntries), kIconSize);
    ReleaseDC(nullptr, screen);
    if (!dc || !strip) {
        if (dc)
            DeleteDC(dc);
        if (strip)
            DeleteObject(strip);
        return;
    }
    HGDIOBJ old = SelectObject(dc, strip);
    const RECT all = {0, 0, kIconSize * static_cast<int>(kLauncherEntries), kIconSize};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));   // the launcher's background
    uint16_t mask = 0;
    for (uint32_t i = 0; i < kLauncherEntries; ++i) {
        HICON icon = static_cast<HICON>(LoadImageW(g_main.instance, MAKEINTRESOURCEW(IDI_LAUNCH_FIRST + i),
                                                   IMAGE_ICON, kIconSize, kIconSize, 0));
        if (!icon)
            continue;
        // The bit is set only after a successful draw: entries 0 and 3 alone would give 1 + 8 = 9.
        // Paint skips an entry whose bit is clear.
        if (DrawIconEx(dc, static_cast<int>(i) * kIconSize, 0, icon, kIconSize, kIconSize, 0, nullptr, DI_NORMAL))
            mask = static_cast<uint16_t>(mask | (1u << i));
        DestroyIcon(icon);
    }
    // A bitmap can be selected into only one DC at a time, so the strip is released here before
    // Paint selects it into its own.
    SelectObject(dc, old);
    DeleteDC(dc);
    g_main.launcherIcons = strip;
    g_main.launcherIconMask = mask;
}

// Handle and mask are cleared together, so a repaint after this draws no launcher rows instead of
// using a deleted bitmap. Calling it with no strip is harmless.
void ReleaseLauncherIcons()
{
    if (g_main.launcherIcons)
        DeleteObject(g_main.launcherIcons);
    g_main.launcherIcons = nullptr;
    g_main.launcherIconMask = 0;
}

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        // Answering -1 makes the window creation fail, so a failed set-up leaves no half-built
        // window.
        return MainWindow_OnCreate(window) ? 0 : -1;
    case WM_DESTROY:
        // Cleared before the resources go, so other threads asking for the main window get null
        // from here on.
        g_main.window.store(nullptr, std::memory_order_release);
        if (g_main.logo) {
            DeleteObject(g_main.logo);
            g_main.logo = nullptr;
        }
        ReleaseLauncherIcons();
        PostQuitMessage(0);
        return 0;
    case WM_CLOSE:
        // A requested restart closes the window whatever the security level; otherwise the exit
        // right decides. The menu's Exit and Alt+F4 also arrive here as WM_CLOSE, so the rule is
        // kept in one place.
        if (RestartRequested() || Security_HasExitRight()) {
            Indicators::MainWindowClosing();
            DestroyWindow(window);
        }
        else
            PlayErrorSound();
        return 0;
    case WM_SIZE:
        // Minimizing is left out, as there is then no client area to lay the bar and the sessions
        // out in.
        if (wParam == SIZE_RESTORED || wParam == SIZE_MAXIMIZED)
            OnIndicatorBarResize();
        return 0;
    case WM_ERASEBKGND:
        if (!g_main.logo)
            return 0;
        EraseBackground(window, reinterpret_cast<HDC>(wParam));
        return 1;
    case WM_PAINT:
        Paint(window);
        return 0;
    case WM_WINDOWPOSCHANGING:
        // With blockMove set the window keeps its place and size. The exception is a saved
        // maximized state while the window is not yet zoomed: that change must pass, or the window
        // could never reach it.
        if (g_main.blockMove && (!g_main.position.maximized || IsZoomed(window))) {
            reinterpret_cast<WINDOWPOS*>(lParam)->flags |= SWP_NOMOVE | SWP_NOSIZE;
            return 0;
        }
        break;
    case WM_WINDOWPOSCHANGED:
        // A minimized window's coordinates are not a position worth saving, and under blockMove
        // the loaded position must stay as it was.
        if (IsIconic(window) || g_main.blockMove)
            return 0;
        g_main.position.maximized = IsZoomed(window) ? 1 : 0;
        // While maximized only the flag changes, so the record keeps the last normal rectangle to
        // go back to.
        if (!g_main.position.maximized) {
            RECT r;
            if (GetWindowRect(window, &r)) {
                g_main.position.left = r.left;
                g_main.position.top = r.top;
                g_main.position.width = r.right - r.left;
                g_main.position.height = r.bottom - r.top;
            }
        }
        // The default procedure must see this message: it is what sends WM_SIZE, on which the
        // indicator bar and session layout depend.
        break;
    case WM_SETFOCUS:
        OnFocus();
        return 0;
    case WM_KILLFOCUS:
        break;
    case WM_CHAR:
        return OnChar(window, message, wParam, lParam);
    case WM_KEYDOWN:
        return OnKeyDown(window, message, wParam, lParam);
    case WM_SYSKEYDOWN:
        if (wParam == VK_F4) {
            PostMessageW(window, WM_CLOSE, 0, 0);
            return 0;
        }
        return OnKeyDown(window, message, wParam, lParam);
    case WM_COMMAND:
        if (LOWORD(wParam) == CMD_ABOUT) {
            DialogBoxW(g_main.instance, MAKEINTRESOURCEW(IDD_ABOUT), window, AboutProc);
            return 0;
        }
        // Taking the focus back after a menu key also runs OnFocus, which closes an open key-pad.
        if (MenuCommandToKey(LOWORD(wParam))) {
            SetFocus(window);
            return 0;
        }
        break;
    case WM_LBUTTONDOWN:
        if (GetFocus() == window) {
            // The casts to short keep the sign, since client coordinates can be negative.
            const POINT p = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            for (uint32_t i = 0; i < kLauncherEntries; ++i) {
                const LauncherEntry entry = Launcher_Get(i);
                if (entry.enabled && p.x >= entry.rect.left && p.x <= entry.rect.right &&
                    p.y >= entry.rect.top && p.y <= entry.rect.bottom) {
                    SelectLauncherEntry(i);
                    if (entry.callback)
                        entry.callback(entry.argument);
                }
            }
        } else {
            SendNonKeyboardKey(IKEY_LAUNCHER);
        }
        return 0;
    case WM_POWERBROADCAST:
        if (wParam == PBT_APMRESUMESUSPEND)
            oslPowerMessageManager::NotifyResume();
        break;
    case WM_OLV_MAINFOCUS:
        // Takes the focus only when the window is in front, enabled and without it, so a late
        // request cannot pull the focus from another program or from behind a modal dialog.
        if (GetForegroundWindow() == window && IsWindowEnabled(window) && GetFocus() != window)
            SetFocus(window);
        return 0;
    case WM_OLV_KEYPAD:
        g_main.keyPad = OpenKeyPad(g_main.instance, window, GetIndicatorBarHeight());
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// True means the command was dealt with; false lets the window procedure pass it to the default
// handling. Exit only posts WM_CLOSE, so the exit right is still checked there.
bool MenuCommandToKey(uint32_t command)
{
    if (command == CMD_EXIT) {
        if (HWND window = GetMainWindow())
            PostMessageW(window, WM_CLOSE, 0, 0);
        return true;
    }
    const uint16_t code = MenuCommandKeyCode(command);
    if (!code)
        return false;
    SendNonKeyboardKey(code);
    return true;
}

void LaunchParameters(uint32_t)
{
    if (!Security_IsSupervisor()) {
        // Below the supervisor level the security dialog opens instead, to switch levels first.
        if (SecurityPopUp* security = SecurityPopUp::Peek())
            security->Show();
        return;
    }
    HMODULE shell = LoadLibraryW(L"Shell32.dll");
    HMODULE kernel = LoadLibraryW(L"Kernel32.dll");
    // Either library may have loaded alone, so each is released separately before giving up.
    if (!shell || !kernel) {
        if (shell)
            FreeLibrary(shell);
        if (kernel)
            FreeLibrary(kernel);
        return;
    }
    typedef void(WINAPI * RunDll)(HWND, HINSTANCE, LPCSTR, int);
    typedef BOOL(WINAPI * IsWow64)(HANDLE, PBOOL);
    auto run = reinterpret_cast<RunDll>(reinterpret_cast<void*>(GetProcAddress(shell, "Control_RunDLL")));
    auto wow = reinterpret_cast<IsWow64>(reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process")));
    if (run) {
        // IsWow64Process is looked up at run time; if it is absent or fails, the plain applet name
        // is used. Only a 32-bit process on 64-bit Windows takes the SysWOW64 path.
        BOOL underWow = FALSE;
        const char* applet = "OLVARENCPL.CPL";
        if (wow && wow(GetCurrentProcess(), &underWow) && underWow)
            applet = "../SysWOW64/OLVARENCPL.CPL";
        run(GetMainWindow(), g_main.instance, applet, 1);
    }
    // Released only after the call into the applet has returned, since run points into Shell32.
    FreeLibrary(shell);
    FreeLibrary(kernel);
}

// Does nothing while no presentation manager exists.
void LaunchSession(uint32_t index)
{
    if (PresentationMgr* manager = PresentationMgr::Peek())
        manager->ShowSessionFull(static_cast<int32_t>(index));
}

void LaunchRestart(uint32_t)
{
    // The right must be checked before RestartProgram, because once the restart flag is set
    // WM_CLOSE no longer asks for it.
    if (Security_HasExitRight())
        RestartProgram();
    else
        PlayErrorSound();
}
