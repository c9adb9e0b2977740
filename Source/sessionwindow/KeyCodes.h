// Internal key codes: one unsigned 16-bit value per key press, shared by the keyboard, the menus, key-pads,
// soft keys, hot keys, macros and the emulations.
//
// Characters are their UTF-16 code unit, except that the Backspace key gives 0x7F and Ctrl+Backspace 0x08.
// Special keys use the private-use block 0xE000 to 0xE0FF. The codes below are the ones the front end produces
// or interprets; the Vorn terminal uses further codes of the block for its own purposes (0xE000, 0xE030 to
// 0xE040, 0xE082, 0xE098 to 0xE09A, 0xE09C), which the front end neither produces nor interprets.
#pragma once

#include <cstdint>

enum : uint16_t {
    IKEY_BACKSPACE = 0x7F,       // Backspace
    IKEY_CTRL_BACKSPACE = 0x08,  // Ctrl+Backspace

    IKEY_SPECIAL_FIRST = 0xE000,
    IKEY_SPECIAL_LAST = 0xE0FF,

    IKEY_F1 = 0xE001,   // F1 to F10: 0xE001 to 0xE00A
    IKEY_F11 = 0xE00B,  // F11 to F20 (Shift+F1 to Shift+F10, keys F11 to F20): 0xE00B to 0xE014
    IKEY_F21 = 0xE015,  // F21 to F30 (Ctrl+F1 to Ctrl+F10; F21 to F24; virtual keys 0xF0 to 0xF5): to 0xE01E
    IKEY_F30 = 0xE01E,

    IKEY_LAUNCHER = 0xE041,          // show the launcher
    IKEY_FONT_TUNING = 0xE042,       // font tuning on/off
    IKEY_PREV_SESSION = 0xE044,      // previous session
    IKEY_NEXT_SESSION = 0xE045,      // next session
    IKEY_SESSION_1 = 0xE046,         // session 1
    IKEY_SPLIT_SCREEN = 0xE047,      // split screen on/off
    IKEY_CUSTOM_CHARS = 0xE048,      // custom-character picker
    IKEY_CTRL_ALT_L = 0xE049,        // passed to the active session
    IKEY_PAN_LEFT = 0xE04B,          // pan the view
    IKEY_PAN_RIGHT = 0xE04C,
    IKEY_PAN_UP = 0xE04D,
    IKEY_PAN_DOWN = 0xE04E,
    IKEY_MACRO_1 = 0xE056,           // keyboard macros 1 to 12: 0xE056 to 0xE061
    IKEY_MACRO_10 = 0xE05F,
    IKEY_MACRO_12 = 0xE061,
    IKEY_LEFT = 0xE073,
    IKEY_RIGHT = 0xE074,
    IKEY_UP = 0xE075,
    IKEY_DOWN = 0xE076,
    IKEY_SHIFT_LEFT = 0xE077,
    IKEY_SHIFT_RIGHT = 0xE078,
    IKEY_SHIFT_UP = 0xE079,
    IKEY_SHIFT_DOWN = 0xE07A,
    IKEY_DELETE = 0xE07B,
    IKEY_CALCULATOR = 0xE07D,
    IKEY_KEYMAP_TOGGLE = 0xE07E,     // key mapping on/off: the keyboard manager's own, never reaches a session
    IKEY_KEYPAD_TOGGLE = 0xE07F,     // soft key-pad on/off
    IKEY_ANSI_PASSWORD = 0xE088,     // ANSI password mode
    IKEY_VORN_RESET = 0xE089,        // Vorn keys, in this order up to Host Reset
    IKEY_VORN_ATTENTION = 0xE08A,
    IKEY_VORN_SYSREQ = 0xE08B,
    IKEY_VORN_ROLLUP = 0xE08C,
    IKEY_VORN_ROLLDOWN = 0xE08D,
    IKEY_VORN_HELP = 0xE08E,
    IKEY_VORN_PRINT = 0xE08F,
    IKEY_VORN_RBS = 0xE090,
    IKEY_VORN_PA1 = 0xE091,
    IKEY_VORN_PA2 = 0xE092,
    IKEY_VORN_PA3 = 0xE093,
    IKEY_VORN_CLEAR = 0xE094,
    IKEY_VORN_TEST_REQUEST = 0xE095,
    IKEY_VORN_SESSION = 0xE096,
    IKEY_VORN_HOST_RESET = 0xE097,
    IKEY_VORN_FIELD_MINUS = 0xE09B,
    IKEY_VORN_NEWLINE = 0xE09D,
    IKEY_VORN_ERASE_INPUT = 0xE09E,
    IKEY_FONT_COMMIT = 0xE09F,       // commit the font tuning
    IKEY_TAB = 0xE0A0,
    IKEY_SESSION_2 = 0xE0A1,         // sessions 2 to 9: 0xE0A1 to 0xE0A8
    IKEY_SESSION_9 = 0xE0A8,
    IKEY_FONT_CYCLE = 0xE0A9,        // cycle the font
    IKEY_SECURITY = 0xE0AA,          // change the security level
    IKEY_HOME = 0xE0AB,
    IKEY_PAGE_DOWN = 0xE0AC,
    IKEY_PAGE_UP = 0xE0AD,
    IKEY_END = 0xE0AE,
    IKEY_INSERT = 0xE0AF,
    IKEY_SHIFT_TAB = 0xE0B1,
    IKEY_SOFTKEY_1 = 0xE0B2,         // soft keys 1 to 24 (row 1 first): 0xE0B2 to 0xE0C9
    IKEY_SOFTKEY_24 = 0xE0C9,
};

// Function key n (1 to 30) as its code; 0 outside that range.
constexpr uint16_t IKEY_Function(int n) { return n >= 1 && n <= 30 ? static_cast<uint16_t>(IKEY_F1 + n - 1) : 0; }
// Macro n (1 to 12); 0 outside that range.
constexpr uint16_t IKEY_Macro(int n) { return n >= 1 && n <= 12 ? static_cast<uint16_t>(IKEY_MACRO_1 + n - 1) : 0; }
// The hot key of session n (1 to 9); 0 outside that range.
constexpr uint16_t IKEY_Session(int n)
{
    return n == 1 ? IKEY_SESSION_1 : (n >= 2 && n <= 9 ? static_cast<uint16_t>(IKEY_SESSION_2 + n - 2) : 0);
}
// Soft key n (1 to 24); 0 outside that range.
constexpr uint16_t IKEY_SoftKey(int n) { return n >= 1 && n <= 24 ? static_cast<uint16_t>(IKEY_SOFTKEY_1 + n - 1) : 0; }

// The session number (1 to 9) a session hot key selects, else 0.
constexpr int IKEY_SessionOf(uint16_t code)
{
    return code == IKEY_SESSION_1 ? 1 : (code >= IKEY_SESSION_2 && code <= IKEY_SESSION_9 ? code - IKEY_SESSION_2 + 2 : 0);
}
// The macro number (1 to 12) of a macro key, else 0.
constexpr int IKEY_MacroOf(uint16_t code) { return code >= IKEY_MACRO_1 && code <= IKEY_MACRO_12 ? code - IKEY_MACRO_1 + 1 : 0; }
// True for a code of the private-use block of special keys.
constexpr bool IKEY_IsSpecial(uint16_t code) { return code >= IKEY_SPECIAL_FIRST && code <= IKEY_SPECIAL_LAST; }
