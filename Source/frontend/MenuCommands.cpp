/*
 * Turns a command number into an internal key code: single commands through a switch, then four
 * runs of commands by arithmetic or a table. Whatever matches none of them yields 0.
 */
#include "frontend/MenuCommands.h"

#include "sessionwindow/KeyCodes.h"
#include "frontend/resources/resource.h"

uint16_t MenuCommandKeyCode(uint32_t command)
{
    switch (command) {
    case CMD_LAUNCH_MENU: return IKEY_LAUNCHER;
    case CMD_CYCLE_FONT: return IKEY_FONT_CYCLE;
    case CMD_CUSTOM_CHARS: return IKEY_CUSTOM_CHARS;
    case CMD_CALCULATOR: return IKEY_CALCULATOR;
    case CMD_SECURITY: return IKEY_SECURITY;
    case CMD_FONT_TOGGLE: return IKEY_FONT_TUNING;
    case CMD_FONT_COMMIT: return IKEY_FONT_COMMIT;
    case CMD_ANSI_PASSWORD: return IKEY_ANSI_PASSWORD;
    case CMD_VORN_FIELD_MINUS: return IKEY_VORN_FIELD_MINUS;
    case CMD_VORN_NEWLINE: return IKEY_VORN_NEWLINE;
    case CMD_VORN_ERASE_INPUT: return IKEY_VORN_ERASE_INPUT;
    default: break;
    }
    // The runs of commands: F1 to F30 and the Vorn keys on odd numbers, the macros on even ones.
    if (command >= CMD_F1 && command <= CMD_F21 + 18 && (command & 1))
        return static_cast<uint16_t>(IKEY_F1 + (command - CMD_F1) / 2);
    // Commands here step by two and key codes by one: CMD_M1 + 18 is the last and gives 18 / 2 =
    // 9, so IKEY_MACRO_1 + 9. The macro key codes must stay consecutive.
    if (command >= CMD_M1 && command <= CMD_M1 + 18 && !(command & 1))
        return static_cast<uint16_t>(IKEY_MACRO_1 + (command - CMD_M1) / 2);
    if (command >= CMD_VORN_RESET && command <= CMD_VORN_RESET + 28 && (command & 1))
        return static_cast<uint16_t>(IKEY_VORN_RESET + (command - CMD_VORN_RESET) / 2);
    // The bound of 22 belongs to the table: 22 / 2 = 11 is its last index, so the two must change
    // together.
    if (command >= CMD_PAN_UP && command <= CMD_PAN_UP + 22 && (command & 1)) {
        static const uint16_t arrows[12] = {
            IKEY_PAN_UP,   IKEY_PAN_LEFT,   IKEY_PAN_DOWN,   IKEY_PAN_RIGHT,
            IKEY_SHIFT_UP, IKEY_SHIFT_LEFT, IKEY_SHIFT_DOWN, IKEY_SHIFT_RIGHT,
            IKEY_UP,       IKEY_LEFT,       IKEY_DOWN,       IKEY_RIGHT,
        };
        return arrows[(command - CMD_PAN_UP) / 2];
    }
    return 0;
}
