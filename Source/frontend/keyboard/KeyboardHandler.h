// The keyboard handler: turns the platform's key-down and character messages of every window into internal key
// codes (KeyCodes.h) and hands them to the keyboard manager as keyboard keys, so the key-map rules apply.
//
// One handler per process. Its keys arrive on whichever window thread received them (the main window's or a
// session window's) through KeyDown and Char, which hold the instance lock while the key is handed on: Release
// on the main thread at shut-down waits for a key under way instead of deleting the handler beneath it. The key
// path only queues messages (the keyboard manager's receivers are queues), so nothing waits for a window thread
// under that lock. Lock order: the handler's instance lock, then the keyboard manager's locks. The swallow flag
// is shared by all windows and is atomic: a Backspace or Tab key-down in any window sets it and the next
// character message in any window clears it.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/util/oslStatus.h"

class KeyboardMgr;

// Modifier state of one key-down, as the platform reports it when the key arrives.
struct KeyModifiers {
    bool ctrl = false;      // either control key
    bool shift = false;
    bool alt = false;       // either Alt key
    bool rightAlt = false;  // right Alt (with ctrl: AltGr)
};

// Result of translating one key-down without the AltGr step.
struct KeyTranslation {
    uint16_t code = 0;     // the internal key code; 0 when the key is not handled
    bool swallow = false;  // drop the character message that the platform sends after this key-down
};

// The key-down table on its own: virtual key and modifiers to a code, with chording allowed or not.
KeyTranslation KeyboardHandler_Translate(uint32_t virtualKey, const KeyModifiers& modifiers, bool chordingAllowed);

class KeyboardHandler {
public:
    // Creates the handler on the first call; creating it obtains the KeyboardMgr singleton. When that fails
    // the handler is deleted again and null is returned (the caller reports "Keyboard handler failed.").
    static KeyboardHandler* GetInstance();
    // The handler when it exists, else null; never creates it. The pointer is only safe on the thread that
    // releases the handler (the main thread): window threads use KeyDown and Char.
    static KeyboardHandler* Peek();
    // OnKeyDown and OnChar of the handler as it is now, under the instance lock; 0 (not handled) when there is
    // none. A key that arrives after shut-down released the handler is dropped, never the cause of a new one.
    static int KeyDown(uint32_t virtualKey, uint32_t scanCode);
    static int Char(uint16_t character);
    // Deletes the handler (and with it the keyboard manager); the next GetInstance creates them anew.
    static void Release();

    ~KeyboardHandler();
    KeyboardHandler(const KeyboardHandler&) = delete;
    KeyboardHandler& operator=(const KeyboardHandler&) = delete;

    // For WM_KEYDOWN and WM_SYSKEYDOWN: 1 when the key was handled (a code was sent, or AltGr gives a
    // character that arrives later as WM_CHAR), 0 for the platform's default handling. scanCode is the low 7
    // bits of the message's scan code; modifiers are read from the platform.
    int OnKeyDown(uint32_t virtualKey, uint32_t scanCode);
    // The same with the modifier state given by the caller (the AltGr step still asks the platform).
    int OnKeyDown(uint32_t virtualKey, uint32_t scanCode, const KeyModifiers& modifiers);
    // For WM_CHAR: with the swallow flag set, clears it and answers 0; otherwise sends the character as a key
    // code and answers 1.
    int OnChar(uint16_t character);
    // Sends a code to the keyboard manager as a keyboard key (key-map rules apply).
    oslStatus SendKey(uint16_t code);

    bool GetSwallowFlag() const { return m_swallow.load(std::memory_order_relaxed) != 0; }

private:
    explicit KeyboardHandler(KeyboardMgr* manager);

    KeyboardMgr* m_manager;  // the manager this handler made and deletes; keys go through SendToCurrent
    std::atomic<uint8_t> m_swallow{0};
};

// Whether chording (Ctrl+digit macros) is allowed: false when the registry key
// HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Layouts\00000409 can be opened and holds a value named
// "NoChording" (its type and data are not read); true otherwise. Read once per process, then cached.
bool ChordingAllowed();
// The registry reading itself, uncached (tests change the value between readings).
bool ChordingAllowedFromRegistry();
