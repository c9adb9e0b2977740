// Keys as the platform delivers them to a window: real key-down and character messages, produced by input
// injected into this program's own input queue (SendInput), reach the handler through a window procedure that
// calls it the way the session windows do. The modifier state the handler reads and the character message it
// swallows are the platform's own.
#include <gtest/gtest.h>

#include <windows.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "foundation/util/TestRunSupport.h"
#include "frontend/keyboard/KeyboardHandler.h"
#include "frontend/keyboard/KeyboardTestSupport.h"

namespace {

// Messages the handler left to the platform: "down:<vk>" for a key-down other than a modifier, "char" for a
// character message (the one after Backspace or Tab is swallowed, whatever its value).
std::vector<std::string> g_unhandled;

LRESULT CALLBACK KeyWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (KeyboardHandler::KeyDown(static_cast<uint32_t>(wParam), (lParam >> 16) & 0x7F))
            return 0;
        if (wParam != VK_SHIFT && wParam != VK_CONTROL && wParam != VK_MENU)
            g_unhandled.push_back("down:" + std::to_string(wParam));
        break;
    case WM_CHAR:
    case WM_SYSCHAR:
        if (KeyboardHandler::Char(static_cast<uint16_t>(wParam)))
            return 0;
        g_unhandled.push_back("char");
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Serves this thread's messages until done() holds, for at most ms (a bound, not a measurement).
template <class Done>
bool PumpUntil(Done done, DWORD ms)
{
    const DWORD end = GetTickCount() + ms;
    MSG msg;
    for (;;) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done())
            return true;
        if (static_cast<int32_t>(end - GetTickCount()) <= 0)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

// Presses the keys in order and releases them in reverse; the input is queued for this thread at once, and the
// key state each message sees is the state when it was queued.
void Chord(std::initializer_list<WORD> keys)
{
    std::vector<INPUT> inputs;
    for (WORD vk : keys) {
        INPUT in = {};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = vk;
        in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, 0));
        if (vk == VK_RMENU || vk == VK_RCONTROL || vk == VK_LEFT || vk == VK_DELETE)
            in.ki.dwFlags = KEYEVENTF_EXTENDEDKEY;
        inputs.push_back(in);
    }
    for (auto it = keys.end(); it != keys.begin();) {
        INPUT up = inputs[static_cast<size_t>(--it - keys.begin())];
        up.ki.dwFlags |= KEYEVENTF_KEYUP;
        inputs.push_back(up);
    }
    ASSERT_EQ(SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)), inputs.size());
}

class KeyboardWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        OLV_NEED_RIG("display", GetEnvironmentVariableA("DISPLAY", nullptr, 0) != 0, "an X display (DISPLAY)");
        KeyboardHandler::Release();
        delete KeyboardMgr::Peek();
        ASSERT_NE(KeyboardHandler::GetInstance(), nullptr);
        ASSERT_EQ(KeyboardMgr::Peek()->RegisterReceiver(&receiver, nullptr), OSL_OK);

        WNDCLASSW wc = {};
        wc.lpfnWndProc = KeyWindowProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"OlvarenKeyboardTest";
        RegisterClassW(&wc);
        window = CreateWindowExW(0, wc.lpszClassName, L"Olvaren keyboard test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10,
                                 10, 200, 100, nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(window, nullptr);
        SetForegroundWindow(window);
        SetFocus(window);
        ASSERT_TRUE(PumpUntil([this] { return GetFocus() == window; }, 5000));
        g_unhandled.clear();
    }
    void TearDown() override
    {
        if (window)
            DestroyWindow(window);
        KeyboardHandler::Release();
    }

    HWND window = nullptr;
    keytest::RecordingReceiver receiver;
};

TEST_F(KeyboardWindow, PlatformKeysBecomeKeyCodes)
{
    Chord({VK_CONTROL, VK_MENU, '2'});
    Chord({'A'});
    Chord({VK_SHIFT, 'B'});
    Chord({VK_BACK});
    Chord({VK_CONTROL, VK_BACK});
    Chord({VK_TAB});
    Chord({VK_SHIFT, VK_F3});
    Chord({VK_CONTROL, VK_LEFT});
    Chord({VK_CONTROL, VK_TAB});
    Chord({VK_RETURN});
    ASSERT_TRUE(PumpUntil([this] { return receiver.Keys().size() >= 9; }, 10000)) << receiver.Keys().size();
    EXPECT_EQ(receiver.Keys(), (std::vector<uint16_t>{0xE0A1, 'a', 'B', 0x7F, 0x08, 0xE0A0, 0xE00D, 0xE044, 13}));
    // Letters and Enter come as characters; the characters after Backspace, Ctrl+Backspace and Tab are dropped;
    // Ctrl+Tab is left to the platform.
    EXPECT_EQ(g_unhandled,
              (std::vector<std::string>{"down:65", "down:66", "char", "char", "char", "down:9", "down:13"}));
    EXPECT_FALSE(KeyboardHandler::Peek()->GetSwallowFlag());
}

}  // namespace
