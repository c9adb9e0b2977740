// Display rows: one screen row's cells in the order and form they are painted. The screen model keeps cells
// in logical order with filler cells after wide characters; its display row holds the same cells in visual
// order (right-to-left runs reordered), without fillers, with Arabic letters in their joined presentation
// forms and with Latin and Hebrew base letters merged with the combining marks that follow them.
//
// Portable code: no platform header. The window thread calls it for each row whose display row is stale; all
// functions work on the caller's arrays only and keep no state, so any thread may call them.
#pragma once

#include <cstdint>

#include "foundation/util/oslStatus.h"

// The five cell arrays of one row (cols entries each, starting at the row's first cell).
struct DisplayCells {
    uint16_t* chars;     // UTF-16 unit; U+FEFF marks a filler cell
    uint16_t* attrs;     // attribute word
    uint32_t* fg;        // colour 0x00BBGGRR
    uint32_t* bg;        // colour 0x00BBGGRR
    int32_t* tags;       // field number, -1 for none
};
struct ConstDisplayCells {
    const uint16_t* chars;
    const uint16_t* attrs;
    const uint32_t* fg;
    const uint32_t* bg;
    const int32_t* tags;
};

// The window's bidirectional flags.
struct BidiMode {
    uint8_t enabled = 0;    // reorder the row as one run in the window's direction
    uint8_t rtl = 0;        // the window's base direction is right-to-left
    uint8_t fieldMode = 0;  // reorder per run of equal field tag
    uint8_t fieldRtl = 0;   // base direction inside fields (tag other than -1) in field mode
};

// What a blank display cell gets: U+0020 with these, and field tag -1.
struct BlankCell {
    uint16_t attrs = 0;
    uint32_t fg = 0x000000;
    uint32_t bg = 0xFFFFFF;
};

constexpr uint16_t DISPLAY_FILLER = 0xFEFF;

// Builds the display row of one screen row of cols cells. cursorCol is the model column of the cursor when the
// cursor lies in this row, else -1; *displayCursorCol (may be null) receives the cursor's display column: a
// filler cell maps to the column after its wide character, a merged mark or the lam of a lam-alef ligature to
// the composed cell, a cursor past the last column (col = cols) stays there, and -1 when the cursor is not in
// the row. 3 for missing arrays or cols 0; 2 when the working order array cannot be allocated (the display row
// is then left as it was).
oslStatus DisplayRow_Build(const ConstDisplayCells& model, uint32_t cols, const BidiMode& mode, const BlankCell& blank,
                           int32_t cursorCol, const DisplayCells& display, int32_t* displayCursorCol);

// The simpler display row of a status-area row: fillers dropped, nothing reordered, the rest blanks.
oslStatus DisplayRow_BuildStatus(const ConstDisplayCells& model, uint32_t cols, const BlankCell& blank,
                                 int32_t cursorCol, const DisplayCells& display, int32_t* displayCursorCol);

// Reorders chars[first..last] of one row in base direction rtl: order[k] becomes the model column shown at
// display position k. 0, or 3 when an array is missing or first > last (or either is negative).
oslStatus DisplayRow_ReorderRun(const uint16_t* chars, int32_t* order, int32_t first, int32_t last, bool rtl);

// The order array of a whole row under the window's flags (identity when neither enabled nor field mode).
oslStatus DisplayRow_Order(const uint16_t* chars, const int32_t* tags, uint32_t cols, const BidiMode& mode,
                           int32_t* order);

// Arabic joining class of U+0620 to U+06FF: 1 non-joining, 2 dual-joining, 3 right-joining, 4 transparent,
// 0 none (also for every other character).
uint8_t DisplayRow_JoiningClass(uint16_t c);
// Joining class 4, a combining mark, or one of the directional marks U+200E, U+200F, U+202A to U+202E,
// U+206A to U+206F.
bool DisplayRow_IsJoiningTransparent(uint16_t c);
// Whether the letter at display position k of the row joins toward step (+1 or -1) in display order;
// chars are the model's, order the display order of the row's cols columns.
bool DisplayRow_JoinsToward(const uint16_t* chars, const int32_t* order, uint32_t cols, int32_t k, int32_t step);

// Presentation form of an Arabic letter U+0620 to U+06FF: form 0 isolated, 1 final, 2 initial, 3 medial;
// 0 where it has none.
uint16_t DisplayRow_ArabicForm(uint16_t c, int form);
// Lam-alef ligature of alef letter c (U+0620 to U+0627) joined to lam: form 0 isolated, 1 final; 0 for none.
uint16_t DisplayRow_LamAlefForm(uint16_t c, int form);
// The partner that makes a lam-alef ligature with c (U+0644 for the alef letters), else 0.
uint16_t DisplayRow_LamAlefPartner(uint16_t c);
// Composition of base with one following combining mark (Latin marks U+0300 to U+0328, Hebrew points U+05B0 to
// U+05C4); 0 when the mark's list has no pair for the base.
uint16_t DisplayRow_Compose(uint16_t base, uint16_t mark);
