// The 24 x 80 host screen record that travels between an emulation and the Vorn library in both directions:
// a screen converter fills the library's host screen from the emulation's screen model, and the response
// converter reads the response screen the library built from the terminal's reply. Screen-set files store the
// same records. The record is copied as a whole; its attributes hang off it in nodes from the library's pool.
#pragma once

#include <cstdint>

constexpr int HOST_SCREEN_ROWS = 24;
constexpr int HOST_SCREEN_COLUMNS = 80;
constexpr int HOST_SCREEN_SIZE = HOST_SCREEN_ROWS * HOST_SCREEN_COLUMNS;  // 1,920 cells
constexpr int HOST_STATUS_LINE_SIZE = 80;

// Status bits of a host or response screen.
enum : uint32_t {
    HSR_LOCK = 0x0001,     // keyboard locked: the host is busy (set by the library when it took a reply)
    HSR_QUEUE = 0x0002,    // host screens are queued for the terminal (cleared in every response)
    HSR_FLUSHQ = 0x0004,   // the reply carried the error key
    HSR_BELL = 0x0008,     // sound the terminal's alarm with this screen
    HSR_FRESH = 0x0010,    // the host rewrote the screen
    HSR_MDT = 0x0020,      // the response has modified fields
    HSR_RCV = 0x0040,      // kept by the emulations' converters; the library does not read it
    HSR_PRINT = 0x0080,    // kept by the emulations' converters; the library does not read it
    HSR_LOCAL = 0x0100,    // the screen may be a local screen
    HSR_PASSTHRU = 0x0200, // the screen carries pass-through data to be sent
};

// Attribute-word bits.
enum : uint32_t {
    HSA_NOCLASS = 0x1,         // text shown without a fixed or entry class
    HSA_EN = 0x2,              // entry (unprotected) field; clear, with HSA_NOCLASS clear: fixed text
    HSA_XMT = 0x4,             // transmit when the field is complete
    HSA_NOECHO = 0x8,          // hidden input or hidden text
    HSA_RJ = 0x10,             // right-justified
    HSA_NUM = 0x20,            // numeric only
    HSA_OFF = 0x40,            // not displayed
    HSA_ATAB = 0x80,           // automatic tab when full
    HSA_BL = 0x100,            // video attribute 1
    HSA_BO = 0x200,            // video attribute 2
    HSA_RE = 0x400,            // video attribute 3
    HSA_HM = 0x800,            // hidden match
    HSA_VM = 0x1000,           // visible match
    HSA_MDT = 0x2000,          // modified
    HSA_BCO = 0x4000,          // barcode input only
    HSA_ZF = 0x8000,           // with HSA_RJ: zero fill
    HSA_SIO = 0x10000,         // serial input/output field
    HSA_SS_NOTBLANK = 0x20000, // screen sets: copy only when the source is not blank / create when missing
    HSA_SS_TERMINAL = 0x40000, // screen sets: terminal-side attribute
    HSA_SS_CELL = 0x80000,     // screen sets: the attribute occupies a cell
    HSA_SS_ALT = 0x100000,     // screen sets: alternative condition / copy the display bits
    HSA_SS_COND = 0x200000,    // screen sets: condition text marker / copy the entry bit
    HSA_SS_POS = 0x400000,     // screen sets: position condition / copy the video bits
    HSA_MTXT = 0x800000,       // screen sets: text condition / copy expression / cursor field
    HSA_DBCS = 0x1000000,      // double-byte characters
    HSA_EMPH = 0x2000000,      // emphasised text, kept apart from neighbouring fixed text
    HSA_ME = 0x4000000,        // passed to the terminal as the ME field flag

    HSA_UNPROTECTED = HSA_EN | HSA_ATAB,            // 0x82
    HSA_UNPROTECTED_NUM = HSA_UNPROTECTED | HSA_NUM, // 0xA2
};

constexpr uint8_t HSR_NO_COLOUR = '/';
constexpr uint8_t HSR_CURSOR_STATUS_ROW = 25;  // cursor row 25: the cursor is on the status line

// One attribute of a screen (36 bytes), taken from the library's node pool.
struct AttributeNode {
    AttributeNode* next;
    uint32_t attr;          // attribute word (HSA_*)
    uint8_t fg;             // foreground colour character, HSR_NO_COLOUR for none (screen sets: 8 flag bits)
    uint8_t bg;             // background colour character, HSR_NO_COLOUR for none
    char valid[5];          // validation text: 4 given, the fifth stays 0
    uint8_t validLength;    // 0 .. 5
    uint16_t position;      // screen position of the attribute
    int8_t occupiesCell;    // 1: the attribute takes a cell of its own and its data start at position + 1
    uint8_t terminalSide;   // set on attributes of a screen-set terminal screen
    AttributeNode* copyLink; // the record's copy-rule list
    uint16_t copyRule;      // copy-rule number, 0 for none
    uint16_t length;        // length of the field that starts here (screen-set screens)
    char name[8];           // the rule name that gives the copy-rule number, zero-padded (screen-set screens)
};

struct HostScreenRecord {
    AttributeNode* attributes;  // one node per attribute position, ascending
    AttributeNode* copyRules;   // nodes of the attribute list with a copy-rule number (screen-set mode only)
    uint32_t status;            // HSR_*
    uint8_t font;               // font chosen by the command region, 0 for none
    uint16_t cursor;            // row x 80 + column, 0 .. 1919
    uint8_t cursorColumn;       // from 1; 0 when not set
    uint8_t cursorRow;          // from 1; 0 when not set; HSR_CURSOR_STATUS_ROW for the status line
    int8_t key;                 // function key of a response; 0 for none, -1 in a cleared record
    uint8_t text[HOST_SCREEN_SIZE];  // a zero byte is an empty cell
    char statusLine[HOST_STATUS_LINE_SIZE];
};

constexpr int HostScreenPosition(int row, int column) { return row * HOST_SCREEN_COLUMNS + column; }
