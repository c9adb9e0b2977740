// For test programs that drive windows under Xvfb: serving this thread's windows while waiting, xdotool run on
// the test's display, and the program's main window opened and closed in the test's own process.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/config/cfgKey.h"
#include "foundation/config/cfgStore.h"
#include "foundation/osl/Messages.h"
#include "foundation/osl/UnixCommandTestSupport.h"
#include "foundation/util/TestRunSupport.h"

#include "frontend/MainWindow.h"
#include "frontend/MainWindowState.h"
#include "frontend/ProgramEntry.h"
#include "frontend/keyboard/KeyboardMgr.h"
#include "frontend/pmgr/PresentationMgr.h"

namespace guitest {

// Runs the thread's messages until `done` holds or the bound passes; the bound only ends a failing wait.
template <class Pred>
bool PumpUntil(Pred done, DWORD boundMs = 20000)
{
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > boundMs)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));   // keep it for whoever waits for it
                return done();
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return true;
}

// Runs xdotool on the test's display and keeps this thread's windows served while it works. Wine gives no end
// of a Unix process to wait for, so the shell around xdotool leaves a mark when it is done. The GUI test
// programs share the display, so no other program's focus may come between one program's focus and its keys:
// every run holds a lock of the display's own (a file named after it) while it works. The arguments may hold
// single quotes but no double quotes.
inline void Xdotool(const std::string& arguments)
{
    static int calls = 0;
    const std::string mark = testrun::HostTempPath("xdotool-" + std::to_string(++calls));
    std::string markDos = std::string("Z:") + mark;
    for (char& c : markDos)
        if (c == '/')
            c = '\\';
    // Wine splits the line by the platform's rules: one double-quoted argument for the shell, no quotes inside.
    // A focus wait (--sync) on a window that never takes the focus would poll for ever: it is bounded.
    std::string command = "/bin/sh -c \"flock /tmp/olvaren-xdotool$DISPLAY.lock timeout 30 /usr/bin/xdotool " +
                          arguments + "; : > " + mark + "\"";
    ASSERT_TRUE(osltest::StartUnixCommand(command)) << command;
    const auto marked = [&] { return GetFileAttributesA(markDos.c_str()) != INVALID_FILE_ATTRIBUTES; };
    // Keys that close the program end the serving early (its quit message arrives): the rest is only a wait.
    bool done = PumpUntil(marked);
    for (DWORD start = GetTickCount(); !done && GetTickCount() - start < 20000; Sleep(20))
        done = marked();
    EXPECT_TRUE(done) << command;
    DeleteFileA(markDos.c_str());
}

// The X window that shows a top-level window, for xdotool: GUI test programs share one display, so keys and
// clicks are aimed at this window by its id, never found by a title another program may show too.
inline std::string XWindowOf(HWND window)
{
    const auto id = reinterpret_cast<uintptr_t>(GetPropW(window, L"__wine_x11_whole_window"));
    return std::to_string(static_cast<unsigned long>(id));
}

// Keys (xdotool key names) typed into the top-level `window`: focused and typed in one xdotool run, which no
// other test program's run comes between (Xdotool).
inline void TypeInto(HWND window, const std::string& keys)
{
    Xdotool("windowfocus --sync " + XWindowOf(window) + " key --clearmodifiers " + keys);
}

// Text typed into the top-level `window` the same way, one character every 30 ms. No single quotes.
inline void TextInto(HWND window, const std::string& text)
{
    Xdotool("windowfocus --sync " + XWindowOf(window) + " type --clearmodifiers --delay 30 '" + text + "'");
}

// A click at a screen point of `window`, raised to the top first so that no window of another test program
// covers the point.
inline void ClickAt(HWND window, POINT at)
{
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Xdotool("windowraise " + XWindowOf(window) + " mousemove --sync " + std::to_string(at.x) + " " +
            std::to_string(at.y) + " click 1");
}

// A click at the centre of control `id` of `dialog`, through the X display of the top-level window `top`.
inline void ClickControl(HWND top, HWND dialog, int id)
{
    HWND control = GetDlgItem(dialog, id);
    ASSERT_NE(control, nullptr) << id;
    RECT r;
    GetWindowRect(control, &r);
    ClickAt(top, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

inline void PutUint(const char* name, uint32_t value)
{
    cfgKey* key = cfg_newKey();
    ASSERT_NE(key, nullptr);
    ASSERT_NE(cfg_parseKey(key, name), nullptr) << name;
    ASSERT_EQ(cfg_putUint(key, value), OSL_OK) << name;
    cfg_freeKey(key);
}

inline void PutBool(const char* name, bool value)
{
    cfgKey* key = cfg_newKey();
    ASSERT_NE(key, nullptr);
    ASSERT_NE(cfg_parseKey(key, name), nullptr) << name;
    ASSERT_EQ(cfg_putBool(key, value ? 1 : 0), OSL_OK) << name;
    cfg_freeKey(key);
}

// Records the codes the keyboard manager sends to its receivers.
class KeyRecorder : public KeyMsg::Receiver {
public:
    oslStatus QueueMsg(oslMessage* msg) override { return Handle(static_cast<KeyMsg*>(msg)); }
    oslStatus Handle(KeyMsg* msg) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_codes.push_back(msg->GetKey());
        delete msg;
        return OSL_OK;
    }
    std::vector<uint16_t> Codes()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_codes;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_codes.clear();
    }

private:
    std::mutex m_lock;
    std::vector<uint16_t> m_codes;
};

// The program's own steps between its entry checks and the message loop: the main window, and with it the
// whole start sequence. Null when the window could not be made.
inline HWND OpenMainWindow()
{
    g_main.instance = GetModuleHandleW(nullptr);
    g_main.restart = false;
    Launcher_Reset();
    RegisterMainWindowClass(g_main.instance);
    EXPECT_EQ(CreateMainWindow(g_main.instance, SW_SHOW), OSL_OK);
    HWND window = GetMainWindow();
    EXPECT_NE(window, nullptr);
    // The presentation manager takes keys once its own thread has registered it with the keyboard manager: a
    // key sent before that would reach no one.
    if (PresentationMgr* manager = PresentationMgr::Peek()) {
        EXPECT_TRUE(PumpUntil([&] {
            KeyboardMgr* keyboard = KeyboardMgr::Peek();
            return keyboard != nullptr && keyboard->HasReceiver(static_cast<KeyMsg::Receiver*>(manager));
        })) << "the presentation manager never took keys";
    }
    return window;
}

// The program's steps after the loop: a close request, the loop to its end, the shut-down.
inline void CloseMainWindow()
{
    if (HWND window = GetMainWindow())
        PostMessageW(window, WM_CLOSE, 0, 0);
    bool quit = false;
    const DWORD start = GetTickCount();
    while (!quit && GetTickCount() - start < 20000) {
        MSG msg;
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            continue;
        }
        if (msg.message == WM_QUIT) {
            quit = true;
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    EXPECT_TRUE(quit);
    ShutdownSystem();
}

}  // namespace guitest
