// What one field does on its own: take text and masks from the host, draw itself through its owner, take the
// operator's editing keys in the four edit modes, be left (validation by its match mask) and give its text as
// it would be printed. The session's field commands, keys and printing are built from these. Portable.
//
// A field's text is kept from cell 0 on without gaps; a right-justified field is only drawn (and printed)
// against its right end. The caret is an index into the text (0 to the used count).
#pragma once

#include <cstdint>
#include <vector>

#include "sessionwindow/KeyCodes.h"
#include "vorn/VornField.h"

// Results of an editing key.
enum : int32_t {
    VORN_EDIT_REFUSED = 0,
    VORN_EDIT_DONE = 1,
    VORN_EDIT_EXIT = 2,      // done, and the field is full with auto-tab: the key also leaves the field
    VORN_EDIT_UNUSED = 3,    // the field does not use this key (it moves between fields)
};

// Keys the fields use.
enum : uint16_t {
    VORN_KEY_BACKSPACE = IKEY_BACKSPACE,
    VORN_KEY_LEFT = IKEY_LEFT,
    VORN_KEY_RIGHT = IKEY_RIGHT,
    VORN_KEY_UP = IKEY_UP,
    VORN_KEY_DOWN = IKEY_DOWN,
    VORN_KEY_DELETE = IKEY_DELETE,
    VORN_KEY_ERASE_INPUT = IKEY_VORN_ERASE_INPUT,
};

// The field's text replaced by host bytes (its own charset pair): state host, complete; the buffer grows when
// the text is longer; the saved copy takes the new text. False when memory runs out (the field is unchanged).
bool VornField_SetHostText(VornField* field, const uint8_t* bytes, uint32_t count);
// The same from cells already converted (copied).
bool VornField_SetTextCells(VornField* field, const VornCellBuffer* cells, uint8_t state);
// Mask bytes (converted with the field's pair) and the mask kind; a null or empty mask clears it.
bool VornField_SetMask(VornField* field, const uint8_t* bytes, uint32_t count, uint8_t kind);
// 'c': text and saved copy empty, state host, MDT off, COMP on.
void VornField_Clear(VornField* field);
// The text buffer holds at least `capacity` characters (only grows; the text is kept).
bool VornField_GrowText(VornField* field, uint32_t capacity);
// S and F bytes (the low 16 bits), keeping the E byte and the flags; the video word follows the host video.
void VornField_SetSF(VornField* field, uint8_t s, uint8_t f);

uint32_t VornField_TextCount(const VornField* field);
// The text as UTF-16 (one unit per used cell).
std::vector<uint16_t> VornField_Text(const VornField* field);
// The host bytes of the text, exactly as each character is held.
std::vector<uint8_t> VornField_RawText(const VornField* field);

// Draws the field through its owner. `rows` is the screen's row count (the status row is `rows`), `columns`
// its width; `current` shows the caret and the highlight colours.
void VornField_Draw(VornField* field, uint32_t rows, uint32_t columns, bool current);
// Blanks the field's area (normal video), as when it is deleted or switched off.
void VornField_Blank(VornField* field, uint32_t rows, uint32_t columns);

// Editing by the operator (entry fields only). `ch` is a character (not a control or special key).
int32_t VornField_TypeChar(VornField* field, uint16_t ch);
// Backspace, Delete, Erase Input, left and right arrows; VORN_EDIT_UNUSED for keys the field does not take.
int32_t VornField_EditKey(VornField* field, uint16_t key);

// Leaving the field: when not complete it becomes complete, the saved copy takes the text, and it is validated.
// False when validation fails (the field stays as it is, and stays not complete).
bool VornField_Leave(VornField* field);
// The match-mask check alone (modified fields only; others pass).
bool VornField_Validate(const VornField* field);
// A field being edited goes back to its saved content (unmodified when that came from the host), complete.
void VornField_Restore(VornField* field);

// The cells that text of `count` characters would take in this field when printed or drawn: empty cells as
// `fill`, ECHO=N (non-system) as '*'.
std::vector<uint16_t> VornField_PrintText(const VornField* field, uint16_t fill);
