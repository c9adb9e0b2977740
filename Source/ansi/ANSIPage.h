// The records an ANSI session keeps its terminal state in: the configuration template loaded from the session's
// `app.<n>.ansi` subtree, the pages made as copies of it, the screens of a page and the fields of a screen.
// The session owns the page list; every page and screen is made and freed through the operations at the end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ansi/ANSIScreenTarget.h"

// Mode word A of the template and of each page (bit numbers of the mode settings).
enum : uint32_t {
    ANSI_MODE_GATM = 1u << 0,      // guarded area transfer: every cell is sent
    ANSI_MODE_KAM = 1u << 1,       // keyboard locked
    ANSI_MODE_CRM = 1u << 2,       // display controls
    ANSI_MODE_IRM = 1u << 3,       // insert
    ANSI_MODE_ERM = 1u << 5,       // erasure
    ANSI_MODE_FETM = 1u << 11,     // no tabs and line separators in transmissions
    ANSI_MODE_MATM = 1u << 12,     // multiple areas
    ANSI_MODE_TTM = 1u << 13,      // transfer up to the end, not only up to the cursor
    ANSI_MODE_SATM = 1u << 14,     // whole page
    ANSI_MODE_TSM = 1u << 15,      // tabulation stop mode
    ANSI_MODE_LNM = 1u << 17,      // new line: CR is followed by LF
    ANSI_MODE_DECAWM = 1u << 18,   // autowrap
    ANSI_MODE_KBDLOCK = 1u << 20,  // lock the keyboard after a block transmission
    ANSI_MODE_7BIT = 1u << 22,     // 7-bit controls in what the terminal sends
    ANSI_MODE_XMITKEY = 1u << 23,  // send the key that ended a block transmission
    ANSI_MODE_DECNRCM = 1u << 25,  // national replacement character sets
};

// Mode word B.
enum : uint32_t {
    ANSI_MODEB_XMITENTER = 1u << 0,  // Enter transmits inside a field
    ANSI_MODEB_DECCKM = 1u << 4,     // application cursor keys
    ANSI_MODEB_ASYNCIN = 1u << 5,    // asynchronous serial input
};

// The session's settings, loaded by pman_init and kept up to date by ReadParameter. Texts end with a zero unit
// (the last unit of every slot stays 0).
struct ANSITemplate {
    uint32_t modeA = 0;
    uint16_t editExtent = 0;
    uint16_t echoMode = 0;           // 0 local, 1 none, 2 local with type-ahead matching
    uint16_t termNo = 0;
    uint16_t screensPerPage = 0;
    uint16_t rows = 0, columns = 0;  // page size R x C
    uint16_t xmitCount = 0;
    uint16_t xmitWait = 0;           // ms
    uint16_t delKey = 0, bkspKey = 0;
    uint16_t eobChars[8] = {};
    uint16_t eolChars[8] = {};
    char devAttr[16] = {};           // device attributes reply, 15 characters kept
    uint16_t answerback[31] = {};
    uint32_t modeB = 0;
    uint8_t visibleRows = 0, visibleColumns = 0;
    uint8_t arrowMode = 0;
    uint8_t serialStart = 0, serialEnd = 0;
    uint16_t videoNormal = 0, videoBold = 0, videoBlink = 0, videoReverse = 0, videoUnderline = 0;
    uint8_t printScreenKey = 0;
    uint8_t rows80 = 0, columns80 = 0, rows132 = 0, columns132 = 0;
    uint8_t anchorOn = 0, anchorColumn = 0, anchorRow = 0;
    uint16_t hostCharset = 0, upperCharset = 0;
    uint16_t softKeyLabels[24][21] = {};
    uint16_t softKeyValues[24] = {};
    uint16_t nrcSet = 0xFFFF;        // national replacement set state: 0xFFFF none
    uint8_t nrcFlag = 0;
    char modelName[9] = "Unknown";
    uint32_t modelChar = 0;          // '0' plus the device model code, in 8 bits
    uint32_t defaultForeground = 0, defaultBackground = 0;
    uint32_t printerP = 0, printerS = 0;
    uint32_t scrollOrigin = 0;
    uint32_t editMode = 0;
    uint32_t kamMode = 0;
    uint16_t fontName[32] = {};
    uint32_t normalWeight = 0, boldWeight = 0;
    uint8_t bidiOn = 0, bidiRtl = 0, lockCharset = 0, lockColours = 0, lockFontSize = 0, fieldOverlap = 0;
    uint32_t hostColours[8] = {};    // SGR colours 0 to 7 (black, red, green, yellow, blue, magenta, cyan, white)
};

// The function-key and arrow-key remaps, read with the template (pman_init only).
struct ANSIRemaps {
    bool functionKeysOn = false;
    char functionKeys[30][8] = {};   // F1 to F30, 7 bytes kept
    bool arrowKeysOn = false;
    char arrowKeys[4][7] = {};       // up, down, right, left, 6 bytes kept
};

// A field or area of a screen, kept in start order on the screen's circular list (positions are 1-based).
struct ANSIField {
    ANSIField* next = nullptr;
    ANSIField* prev = nullptr;
    uint32_t startRow = 0, startColumn = 0;
    uint32_t endRow = 0, endColumn = 0;
    uint32_t attributes = 0;
};

// Attribute bits of fields and areas that the keyboard and block transmission look at.
enum : uint32_t {
    ANSI_FIELD_GUARDED = 0x1,
    ANSI_FIELD_SELECTED = 0x2,
};

// One screen of a page.
struct ANSIScreen {
    ANSIScreenImage image;           // not valid until the screen was left once
    ANSIField* fields = nullptr;     // sentinel of the field/area list
    uint8_t* charTabs = nullptr;     // R x C bits, row by row, low bit first
    uint8_t* lineTabs = nullptr;     // R bits
    uint8_t* protection = nullptr;   // R x C bytes; bit 0 = DECSCA-protected cell
    uint32_t rows = 0, columns = 0;  // R and C when the screen was made
    int32_t topMargin = 1, bottomMargin = 0;
    uint8_t pendingWrap = 0;
    ANSIScreen* next = nullptr;
    ANSIScreen* prev = nullptr;
};

// A cursor set: where the cursor was and what it wrote with.
struct ANSICursorSet {
    int32_t column = 1, row = 1;
    uint32_t attributes = 0;
    uint32_t foreground = 0, background = 0;
};

// One page: a copy of the template and the run-time state that belongs to it.
struct ANSIPage {
    ANSITemplate config;
    ANSICursorSet pageSwitch;        // saved and restored when the session leaves and re-enters the page
    ANSICursorSet decsc;             // ESC 7 / ESC 8
    uint16_t wrapFlags = 0;          // bit 0 autowrap, bit 1 scroll at the bottom margin
    int32_t screenCount = 0;
    ANSIScreen* ring = nullptr;      // sentinel of the screen ring
    ANSIScreen* current = nullptr;
    ANSIPage* next = nullptr;
};

// A new page copied from the template with one screen, or null when memory runs out.
ANSIPage* ANSIMakePage(const ANSITemplate& config);
// Appends a screen of the page's size to its ring: 1, or 0 when memory ran out (nothing appended).
int ANSIAddScreen(ANSIPage* page);
// Release everything the record owns, then the record (null does nothing).
void ANSIFreeScreen(ANSIScreen* screen);
void ANSIFreePage(ANSIPage* page);

// The cell (row, column), 1-based, of a screen's maps; false when it lies outside the screen.
inline bool ANSICellIndex(const ANSIScreen* screen, uint32_t row, uint32_t column, size_t* index)
{
    if (screen == nullptr || row < 1 || column < 1 || row > screen->rows || column > screen->columns)
        return false;
    *index = static_cast<size_t>(row - 1) * screen->columns + (column - 1);
    return true;
}

// The field or area covering the cell (1-based), or null; the OR of the attributes of every field covering it.
ANSIField* ANSIFindField(const ANSIScreen* screen, uint32_t row, uint32_t column);
uint32_t ANSIFieldAttributesAt(const ANSIScreen* screen, uint32_t row, uint32_t column);
