/*
 * Turns key-down and character messages into internal key codes and passes them to the current
 * keyboard manager. Window threads come in through the static KeyDown and Char, which hold
 * g_instanceLock while OnKeyDown or OnChar runs. A key-down goes through the AltGr check and then
 * the table in KeyboardHandler_Translate; a nonzero code is sent through SendKey, while a code of
 * 0 leaves the key to the platform, and any character message it gives reaches OnChar. The two
 * paths share m_swallow, so that a Backspace or Tab already sent as a code is not sent again as a
 * character.
 */
#include "frontend/keyboard/KeyboardHandler.h"

#include <windows.h>

#include <mutex>

#include "sessionwindow/KeyCodes.h"
#include "frontend/keyboard/KeyboardMgr.h"

namespace {

std::mutex g_instanceLock;             // guards g_instance, and holds it alive while a key is handed on
KeyboardHandler* g_instance = nullptr;

// -1 until read, then 0 (not allowed) or 1 (allowed).
std::atomic<int> g_chording{-1};

// The high bit of GetKeyState means "held down". The state belongs to the calling thread's message
// queue, so this has to run on the thread that received the key message.
bool IsDown(int virtualKey) { return (GetKeyState(virtualKey) & 0x8000) != 0; }

KeyModifiers ReadModifiers()
{
    KeyModifiers m;
    m.ctrl = IsDown(VK_CONTROL);
    m.shift = IsDown(VK_SHIFT);
    m.alt = IsDown(VK_MENU);
    m.rightAlt = IsDown(VK_RMENU);
    return m;
}

// The arrow keys: Ctrl, then Shift, then Alt decide; a code of 0 means "not looked at" and falls through.
uint16_t Arrow(const KeyModifiers& m, uint16_t ctrl, uint16_t shift, uint16_t alt, uint16_t plain)
{
    // Ctrl+Shift+Up passes 0 for ctrl, so Shift decides and the result is IKEY_SHIFT_UP; Ctrl+Up
    // alone ends at the plain IKEY_UP.
    if (m.ctrl && ctrl != 0)
        return ctrl;
    if (m.shift)
        return shift;
    if (m.alt)
        return alt;
    return plain;
}

// Digits of the main row and the numeric pad alike: 0 to 9, or -1.
int DigitOf(uint32_t virtualKey)
{
    if (virtualKey >= '0' && virtualKey <= '9')
        return static_cast<int>(virtualKey - '0');
    if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD9)
        return static_cast<int>(virtualKey - VK_NUMPAD0);
    return -1;
}

uint16_t CtrlAltLetter(uint32_t virtualKey)
{
    // Virtual-key codes of letters equal the upper-case ASCII letters, so these labels match
    // whether or not Shift is down. A letter without an entry gives 0, which OnKeyDown answers as
    // not handled.
    switch (virtualKey) {
    case 'A': return IKEY_CUSTOM_CHARS;
    case 'C': return IKEY_CALCULATOR;
    case 'F': return IKEY_FONT_CYCLE;
    case 'L': return IKEY_CTRL_ALT_L;
    case 'M': return IKEY_KEYMAP_TOGGLE;
    case 'P': return IKEY_ANSI_PASSWORD;
    case 'S': return IKEY_SECURITY;
    case 'T': return IKEY_KEYPAD_TOGGLE;
    case 'V': return IKEY_FONT_TUNING;
    default: return 0;
    }
}

}  // namespace

KeyTranslation KeyboardHandler_Translate(uint32_t virtualKey, const KeyModifiers& m, bool chordingAllowed)
{
    KeyTranslation t;
    switch (virtualKey) {
    case VK_BACK:
        t.code = m.ctrl ? IKEY_CTRL_BACKSPACE : IKEY_BACKSPACE;
        // The platform also produces a character for Backspace and Tab; without the flag OnChar
        // would send the same key press a second time.
        t.swallow = true;
        return t;
    case VK_TAB:
        if (m.ctrl)
            return t;  // Ctrl+Tab: not handled, and its character message goes on
        t.code = m.shift ? IKEY_SHIFT_TAB : IKEY_TAB;
        t.swallow = true;
        return t;
    case VK_PRIOR: t.code = IKEY_PAGE_UP; return t;
    case VK_NEXT: t.code = IKEY_PAGE_DOWN; return t;
    case VK_END: t.code = IKEY_END; return t;
    case VK_HOME: t.code = IKEY_HOME; return t;
    case VK_INSERT: t.code = IKEY_INSERT; return t;
    case VK_DELETE: t.code = IKEY_DELETE; return t;
    case VK_LEFT: t.code = Arrow(m, IKEY_PREV_SESSION, IKEY_SHIFT_LEFT, IKEY_PAN_LEFT, IKEY_LEFT); return t;
    case VK_RIGHT: t.code = Arrow(m, IKEY_NEXT_SESSION, IKEY_SHIFT_RIGHT, IKEY_PAN_RIGHT, IKEY_RIGHT); return t;
    case VK_UP: t.code = Arrow(m, 0, IKEY_SHIFT_UP, IKEY_PAN_UP, IKEY_UP); return t;
    case VK_DOWN: t.code = Arrow(m, IKEY_SPLIT_SCREEN, IKEY_SHIFT_DOWN, IKEY_PAN_DOWN, IKEY_DOWN); return t;
    default: break;
    }

    const int digit = DigitOf(virtualKey);
    if (digit >= 0) {
        if (!m.ctrl)
            return t;
        // Ctrl+Alt+3 gives IKEY_Session(3), Ctrl+3 gives IKEY_Macro(3) if chording is allowed. A
        // digit without Ctrl has already left with code 0 and arrives as a character instead.
        if (m.alt)
            t.code = digit == 0 ? uint16_t{IKEY_LAUNCHER} : IKEY_Session(digit);
        else if (chordingAllowed)
            t.code = digit == 0 ? uint16_t{IKEY_MACRO_10} : IKEY_Macro(digit);
        return t;
    }
    if (virtualKey >= 'A' && virtualKey <= 'Z') {
        if (m.ctrl && m.alt)
            t.code = CtrlAltLetter(virtualKey);
        return t;
    }
    if (virtualKey >= VK_F1 && virtualKey <= VK_F10) {
        const uint16_t base = static_cast<uint16_t>(IKEY_F1 + (virtualKey - VK_F1));
        // Ctrl wins over Shift: F3 is IKEY_F1 + 2, Shift+F3 is IKEY_F1 + 12, and both Ctrl+F3 and
        // Ctrl+Shift+F3 are IKEY_F1 + 22.
        t.code = static_cast<uint16_t>(base + (m.ctrl ? 20 : (m.shift ? 10 : 0)));
        return t;
    }
    if (virtualKey >= VK_F11 && virtualKey <= VK_F24) {
        t.code = static_cast<uint16_t>(IKEY_F11 + (virtualKey - VK_F11));
        return t;
    }
    if (virtualKey >= 0xF0 && virtualKey <= 0xF5) {
        // These six keys share the codes of Ctrl+F5 to Ctrl+F10: 0xF0 gives IKEY_F1 + 24, the same
        // as 4 + 20 for Ctrl+F5.
        t.code = static_cast<uint16_t>(IKEY_F1 + 24 + (virtualKey - 0xF0));
        return t;
    }
    return t;
}

KeyboardHandler* KeyboardHandler::GetInstance()
{
    std::lock_guard<std::mutex> lock(g_instanceLock);
    if (g_instance != nullptr)
        return g_instance;
    oslStatus status = OSL_OK;
    KeyboardMgr* manager = KeyboardMgr::GetInstance(&status);
    // The manager can come back together with an error status, so it is deleted here; its
    // destructor clears the manager singleton, and a later call starts afresh.
    if (manager == nullptr || status != OSL_OK) {
        delete manager;
        return nullptr;
    }
    g_instance = new (std::nothrow) KeyboardHandler(manager);
    // No handler exists to own the manager, so it must not stay behind.
    if (g_instance == nullptr)
        delete manager;
    return g_instance;
}

KeyboardHandler* KeyboardHandler::Peek()
{
    std::lock_guard<std::mutex> lock(g_instanceLock);
    return g_instance;
}

int KeyboardHandler::KeyDown(uint32_t virtualKey, uint32_t scanCode)
{
    std::lock_guard<std::mutex> lock(g_instanceLock);
    return g_instance != nullptr ? g_instance->OnKeyDown(virtualKey, scanCode) : 0;
}

int KeyboardHandler::Char(uint16_t character)
{
    std::lock_guard<std::mutex> lock(g_instanceLock);
    return g_instance != nullptr ? g_instance->OnChar(character) : 0;
}

void KeyboardHandler::Release()
{
    std::lock_guard<std::mutex> lock(g_instanceLock);
    // The destructor runs under g_instanceLock, which is not recursive, so it must not call
    // GetInstance, Peek or Release of this class. Releasing twice does nothing the second time.
    delete g_instance;
    g_instance = nullptr;
}

KeyboardHandler::KeyboardHandler(KeyboardMgr* manager) : m_manager(manager) {}

// The manager is deleted only when it is still the one this handler made (a test may have replaced it).
KeyboardHandler::~KeyboardHandler()
{
    if (KeyboardMgr::Peek() == m_manager)
        delete m_manager;
}

int KeyboardHandler::OnKeyDown(uint32_t virtualKey, uint32_t scanCode)
{
    return OnKeyDown(virtualKey, scanCode, ReadModifiers());
}

int KeyboardHandler::OnKeyDown(uint32_t virtualKey, uint32_t scanCode, const KeyModifiers& modifiers)
{
    if (modifiers.ctrl && modifiers.rightAlt) {
        // AltGr: a key that gives a character (or a dead key) is left to the character message.
        BYTE state[256];
        if (GetKeyboardState(state)) {
            WCHAR units[10];
            // Nonzero covers both characters (positive) and a dead key (negative). On a German
            // layout AltGr+Q gives '@', so the key is reported as handled here and the '@' is sent
            // later by OnChar. At 0 the key goes on to the table as Ctrl+Alt.
            if (ToUnicode(virtualKey, scanCode & 0x7F, state, units, 10, 0) != 0)
                return 1;
        }
    }
    const KeyTranslation t = KeyboardHandler_Translate(virtualKey, modifiers, ChordingAllowed());
    if (t.swallow)
        m_swallow.store(1, std::memory_order_relaxed);
    if (t.code == 0)
        return 0;
    // The send's status is not passed on: 1 means that the key had a code, not that a receiver
    // took it.
    SendKey(t.code);
    return 1;
}

int KeyboardHandler::OnChar(uint16_t character)
{
    // Reading and clearing are one atomic step, so two threads cannot both drop a character for
    // the same flag.
    if (m_swallow.exchange(0, std::memory_order_relaxed) != 0)
        return 0;
    SendKey(character);
    return 1;
}

// Through the manager as it is now, never a pointer kept from creation: whoever deletes the manager first, a key
// never reaches a deleted one.
oslStatus KeyboardHandler::SendKey(uint16_t code) { return KeyboardMgr::SendToCurrent(code, true); }

bool ChordingAllowedFromRegistry()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Layouts\\00000409", 0,
                      KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return true;
    // With null for type, data and size this only asks whether the value exists; a NoChording
    // value of 0 also turns chording off.
    const bool present = RegQueryValueExW(key, L"NoChording", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return !present;
}

bool ChordingAllowed()
{
    int cached = g_chording.load(std::memory_order_acquire);
    // Two threads may both find -1 and read the registry; each stores its own answer and the last
    // one stays.
    if (cached < 0) {
        cached = ChordingAllowedFromRegistry() ? 1 : 0;
        g_chording.store(cached, std::memory_order_release);
    }
    return cached != 0;
}
