// The console echo and the script line of a key that reaches a session, with secret input masked.
//
// A session that takes a key as secret text (password mode, a hidden or non-display field) passes secret =
// true: the echo then shows "****" in place of the code and the script records "kbrd k*", so neither the
// console, its file output nor a recorded script ever holds the typed character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// What a console line shows in place of secret text.
inline constexpr const char* KEY_ECHO_MASK = "****";

// "KeyBoard Input to %d.%s: U%04x" (slot, name, key), or with secret "KeyBoard Input to %d.%s: U****".
// Returns the length written (cut to size - 1).
int KeyEcho_FormatEcho(char* out, size_t size, int32_t slot, const char* name, uint16_t key, bool secret);
// "kbrd k\u%04x" (key), or with secret "kbrd k*". Replaying the line types the key (or the mask character).
int KeyEcho_FormatScript(char* out, size_t size, uint16_t key, bool secret);

// The echo of one key as a session window does it: with echo on, the echo line on the console; with
// recording on, the script line on the console and, with a newline, in the script file when one is open.
struct KeyEchoSwitches {
    bool echo = false;
    bool record = false;
};
void KeyEcho_Key(const KeyEchoSwitches& switches, int32_t slot, const char* name, uint16_t key, bool secret);
// The same for a touch: "Touch Screen Input to %d.%s: (X=%d, Y=%d)" and "kbrd t%d,%d".
void KeyEcho_Touch(const KeyEchoSwitches& switches, int32_t slot, const char* name, int32_t x, int32_t y);
