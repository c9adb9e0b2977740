// The gateway's screen records and the seam interfaces between transport, library and emulation, as the
// library needs them until the frame's own headers take their place (the same declarations).
#pragma once

#include <cstdint>

#include "foundation/util/oslStatus.h"

// The 24 x 80 host screen record that travels between an emulation and the Vorn library in both directions:
// a screen converter fills the library's host screen from the emulation's screen model, and the response
// converter reads the response screen the library built from the terminal's reply. Screen-set files store the
// same records. The record is copied as a whole; its attributes hang off it in nodes from the library's pool.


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
// The seam between an emulation's terminal transport and the Vorn library. The transport carries the Vorn
// session's messages: what the session sends arrives at the library through TerminalTransportCbIntf, and the
// library's records leave through TerminalTransportIntf. Terminal numbers on both sides are absolute (the
// emulation's first .. last terminal); the library converts them to its own numbering from 1.
// Slot order is fixed; slot 0 of each interface is its destructor.



// windows.h maps SendMessage to SendMessageW; the transport's operation keeps its own name (a file that needs
// both includes windows.h first).
#ifdef SendMessage
#undef SendMessage
#endif

class TerminalTransportCbIntf;

class TerminalTransportIntf {
public:
    virtual ~TerminalTransportIntf() = default;
    virtual oslStatus RegisterCallback(TerminalTransportCbIntf* callback) = 0;
    virtual oslStatus UnregisterCallback() = 0;
    // 0 once the terminal side is there.
    virtual oslStatus Connect() = 0;
    virtual oslStatus Disconnect() = 0;
    virtual const char* GetName() = 0;
    virtual oslStatus Abort(uint16_t terminal) = 0;
    // Tells the terminal that its connection has (re)started ('I').
    virtual oslStatus Initialize(uint16_t terminal) = 0;
    // Hands one record (a Vorn command stream) to the terminal ('H'); 2 when the terminal gives no buffer.
    virtual oslStatus SendMessage(uint16_t terminal, const uint8_t* data, uint32_t length) = 0;
    virtual void ConsoleCommand(const char* text) = 0;
};

// Implemented by the Vorn library.
class TerminalTransportCbIntf {
public:
    virtual ~TerminalTransportCbIntf() = default;
    virtual const char* GetApplicationName() = 0;
    // The terminal was reset ('A').
    virtual oslStatus TerminalReset(uint16_t terminal, const uint8_t* data, uint32_t length) = 0;
    virtual oslStatus Reserved3(uint16_t terminal, const uint8_t* data, uint32_t length) { return OSL_OK; }
    // The terminal (re)initialised ('I'), with its parameters.
    virtual oslStatus TerminalInit(uint16_t terminal, const uint8_t* data, uint32_t length) = 0;
    // A reply from the terminal ('R').
    virtual oslStatus TerminalData(uint16_t terminal, const uint8_t* data, uint32_t length) = 0;
    virtual oslStatus Reserved6(uint16_t terminal, const uint8_t* data, uint32_t length) { return OSL_OK; }
    virtual oslStatus Reserved7(uint16_t terminal, const uint8_t* data, uint32_t length) { return OSL_OK; }
    virtual void Reserved8() {}
    // The connection status text of the terminal.
    virtual oslStatus GetStatusText(uint16_t terminal, char* buffer, int size) { return OSL_NOT_SUPPORTED; }
};
// The seam between an emulation and the Vorn library: the emulation drives the library through
// TerminalProtocolIntf (new host screens, terminal aborts, start) and the library calls the emulation back
// through TerminalProtocolCbIntf (terminal events, screen and response conversion, the host lock).
// Terminal numbers: the library counts its terminals from 1 (index = terminal - first terminal + 1). The
// TerminalProtocolIntf slots and ReceiveFromEmulation / SendToEmulation take that index; TerminalClosed,
// TerminalInitialized, TerminalParameters and GetConnectionInfo take the absolute terminal number.
// Slot order is fixed; slot 0 of each interface is its destructor.



class TerminalProtocolCbIntf;

// Implemented by the Vorn library (class Vorn adds its own slots after these).
class TerminalProtocolIntf {
public:
    virtual ~TerminalProtocolIntf() = default;
    virtual const char* GetApplicationName() = 0;
    virtual oslStatus RegisterCallback(TerminalProtocolCbIntf* callback) = 0;
    virtual oslStatus UnregisterCallback() = 0;
    // The emulation has a new host screen for the terminal; the library asks for it through
    // TerminalProtocolCbIntf::ReceiveFromEmulation. online: the host reported the screen.
    virtual oslStatus HostScreenChanged(uint16_t terminal, const char* statusText, int32_t online) = 0;
    // Resets the terminal's state and aborts it.
    virtual oslStatus AbortTerminal(uint16_t terminal) = 0;
    virtual oslStatus TakeTerminalOffline(uint16_t terminal) = 0;
    // Starts the library with the waiting screen's title and status text.
    virtual oslStatus Initialize(const char* title, const char* statusText) = 0;
    virtual oslStatus WakeTerminal(uint16_t terminal) = 0;
    virtual void ConsoleCommand(const char* text) = 0;
};

// Implemented by each emulation. Its entries are called with the host lock held (the library takes it through
// LockLibrary before it touches terminal state), except LockLibrary itself.
class TerminalProtocolCbIntf {
public:
    virtual ~TerminalProtocolCbIntf() = default;
    // The application's configured name.
    virtual const char* GetApplicationName() = 0;
    // The emulation's short name: "2392", "3274" or "5250".
    virtual const char* GetName() = 0;
    // Closes the terminal's host sessions.
    virtual oslStatus TerminalClosed(uint16_t terminal) = 0;
    virtual oslStatus Reserved4() { return OSL_NOT_SUPPORTED; }
    // The terminal is ready: open its host session.
    virtual oslStatus TerminalInitialized(uint16_t terminal) = 0;
    virtual oslStatus Reserved6() { return OSL_NOT_SUPPORTED; }
    virtual oslStatus Reserved7() { return OSL_NOT_SUPPORTED; }
    virtual oslStatus GetConnectionInfo(uint16_t terminal, char* buffer, int size) { return OSL_NOT_SUPPORTED; }
    // Screen converter: fills the library's host screen record (VornScreenConversionIntf::GetHostScreen) from
    // the emulation's screen.
    virtual oslStatus ReceiveFromEmulation(uint16_t terminal) = 0;
    // Response converter: applies the library's response screen (VornScreenChangeIntf::GetResponseScreen) to
    // the host: modified fields, key and cursor.
    virtual oslStatus SendToEmulation(uint16_t terminal) = 0;
    virtual oslStatus TerminalParameters(uint16_t terminal, int32_t type, int32_t rows, int32_t columns)
    {
        return OSL_NOT_SUPPORTED;
    }
    // The emulation's host lock under the label "TerminalProtocolLibrary".
    virtual oslStatus LockLibrary() = 0;
    virtual oslStatus UnlockLibrary() = 0;
};
// How an emulation's converters reach the Vorn library's two screen records (implemented by the library).



// Used by the screen converters. The add operations put the node at the head of the record's attribute list:
// a converter that adds attributes in ascending order reverses the list when it is done.
class VornScreenConversionIntf {
public:
    // A node from the pool with position, word and the occupies-cell byte set, both colours HSR_NO_COLOUR,
    // no validation; linked at the head of the record's list. Null when the pool is exhausted.
    virtual AttributeNode* AddAttribute(HostScreenRecord* record, uint16_t position, uint32_t attr,
                                        int8_t occupiesCell) = 0;
    // The same with colours and up to 4 validation characters.
    virtual AttributeNode* AddAttributeEx(HostScreenRecord* record, uint16_t position, uint32_t attr, uint8_t fg,
                                          uint8_t bg, const char* valid, uint8_t validLength,
                                          int8_t occupiesCell) = 0;
    // The record to fill for the terminal (the library's index, counted from 1).
    virtual HostScreenRecord* GetHostScreen(uint16_t terminal) = 0;
    // A cleared node from the pool, not linked.
    virtual AttributeNode* AllocAttributeNode() = 0;

protected:
    ~VornScreenConversionIntf() = default;
};

// Used by the response converters.
class VornScreenChangeIntf {
public:
    // The response screen the library is handing over; valid only during its call of
    // TerminalProtocolCbIntf::SendToEmulation.
    virtual HostScreenRecord* GetResponseScreen() = 0;

protected:
    ~VornScreenChangeIntf() = default;
};
class TerminalProtocolCfg {
public:
    virtual ~TerminalProtocolCfg() = default;
    // Forms the library's own keys (app.<n>.host.vorn.*) and the number in screen-set file names.
    virtual uint8_t GetAppNumber() = 0;
    virtual uint16_t GetFirstTerminal() = 0;
    // The library serves last - first + 1 terminals.
    virtual uint16_t GetLastTerminal() = 0;
    // Host screens may carry NUL characters in input fields.
    virtual bool AllowNullInFields() = 0;
};
