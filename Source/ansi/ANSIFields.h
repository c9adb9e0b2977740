// The per-screen structures beside the cells: the field/area list, the character and line tab-stop maps and
// the DECSCA protection map of an ANSIScreen. Positions are 1-based; a screen's R and C are its own rows and
// columns.
#pragma once

#include <cstdint>

#include "ansi/ANSIPage.h"

// Field and area attribute bits (ANSI_FIELD_GUARDED and ANSI_FIELD_SELECTED are in ANSIPage.h).
enum : uint32_t {
    ANSI_FIELD_NUMERIC = 0x8,
    ANSI_FIELD_ALPHA = 0x10,
    ANSI_FIELD_RIGHT = 0x20,
    ANSI_FIELD_ZERO_FILL = 0x40,
    ANSI_FIELD_SPACE_FILL = 0x80,
    ANSI_FIELD_AUTO_XMIT = 0x100,
    ANSI_FIELD_AUTO_TAB = 0x4000,
    ANSI_FIELD_AREA = 0x40000,
    ANSI_FIELD_GRAPHIC = 0x100000,
    ANSI_AREA_GUARDED = 0x40001,   // SPA .. EPA
    ANSI_AREA_SELECTED = 0x40002,  // SSA .. ESA
    ANSI_FIELD_NONE = 0x80000000,  // no field covers the position
};

// Linear position of (row, column) on a screen of C columns: (row - 1) x C + column.
inline uint32_t ANSILinear(const ANSIScreen* screen, uint32_t row, uint32_t column)
{
    return row == 0 ? 0 : (row - 1) * screen->columns + column;
}

inline bool ANSIFieldComplete(const ANSIField* f) { return f->startRow != 0 && f->endRow != 0; }

// The first complete node covering (row, column) that shares a bit with mask (~0u: any); null when none.
ANSIField* ANSIFindField(const ANSIScreen* screen, uint32_t row, uint32_t column, uint32_t mask);
// The OR of the attribute words of the complete nodes covering (row, column); ANSI_FIELD_NONE when none.
uint32_t ANSIFieldAttributesAt(const ANSIScreen* screen, uint32_t row, uint32_t column);
// A zeroed node at (row, column) inserted in start order (after nodes with the same start); null without memory.
ANSIField* ANSIInsertField(ANSIScreen* screen, uint32_t row, uint32_t column);
// Every node but the sentinel.
void ANSIDeleteFields(ANSIScreen* screen);
// A field with attribute word a at (row, column): fields tile the screen from their starts.
void ANSIDefineField(ANSIScreen* screen, uint32_t row, uint32_t column, uint32_t a);
// Area start and end of kind ANSI_AREA_GUARDED or ANSI_AREA_SELECTED at (row, column).
void ANSIAreaStart(ANSIScreen* screen, uint32_t row, uint32_t column, uint32_t kind, bool fieldOverlap);
void ANSIAreaEnd(ANSIScreen* screen, uint32_t row, uint32_t column, uint32_t kind);

// Character tab stops; false / nothing outside the screen.
bool ANSITestCharTab(const ANSIScreen* screen, uint32_t row, uint32_t column);
void ANSISetCharTab(ANSIScreen* screen, uint32_t row, uint32_t column, bool on);
// HTS and TBC 0: on row only with TSM, else that column on every row.
void ANSISetCharTabColumn(ANSIScreen* screen, uint32_t row, uint32_t column, bool on, bool tsm);
void ANSIClearCharTabs(ANSIScreen* screen);
bool ANSITestLineTab(const ANSIScreen* screen, uint32_t row);
void ANSISetLineTab(ANSIScreen* screen, uint32_t row, bool on);
void ANSIClearLineTabs(ANSIScreen* screen);

// DECSCA protection bit of a cell.
bool ANSITestProtected(const ANSIScreen* screen, uint32_t row, uint32_t column);
void ANSISetProtected(ANSIScreen* screen, uint32_t row, uint32_t column, bool on);
// Linear ranges of the protection map, by linear positions from 1.
void ANSIClearProtection(ANSIScreen* screen, uint32_t first, uint32_t last);
// Moves the bits of [first, last] to start at to (overlap-safe); the positions lie on the screen.
void ANSIMoveProtection(ANSIScreen* screen, uint32_t first, uint32_t last, uint32_t to);
