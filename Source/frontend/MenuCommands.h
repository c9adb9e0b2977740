// The commands of the main menu (and of the soft key-pads, which send the same commands) as internal key codes.
#pragma once

#include <cstdint>

// The key code of a menu command; 0 for Exit, About and any command that is not a key.
uint16_t MenuCommandKeyCode(uint32_t command);

// WM_COMMAND on the main window: Exit posts a close request; a key command goes to the keyboard manager as a
// non-keyboard key (no key-map rule applies). True when the command was handled.
bool MenuCommandToKey(uint32_t command);
