// Pages and fields of the Vorn screen: the data model that the host's field commands build, the keys edit,
// the replies read and the printer prints. Portable: a field draws itself through its owner
// (VornFieldOwner), which the session implements on its window and a test or fuzz target on a plain grid.
#pragma once

#include <cstdint>

#include "vorn/VornPacket.h"

enum : int32_t {
    VORN_FIELDS_PER_PAGE = 208,     // field numbers 0 to 207
    VORN_FIELD_ADVISORY = 208,
    VORN_FIELD_HEYYOU = 209,
    VORN_MAX_PAGES = 16,
    VORN_SOFTKEY_LABELS = 30,
    VORN_SOFTKEY_CHARS = 20,
    VORN_CELL_RAW_MAX = 16,         // host bytes kept per character
};

// One character of a field: the host bytes it arrived as (or was converted to), its UTF-16 value (0 = empty)
// and its display width in cells.
struct VornCell {
    uint8_t raw[VORN_CELL_RAW_MAX];
    uint8_t rawCount;
    uint16_t ch;
    uint8_t width;
};

// Text, saved copy, mask and scanned data of a field. `capacity` entries.
struct VornCellBuffer {
    uint32_t capacity = 0;
    VornCell* cells = nullptr;

    // A new buffer of `capacity` empty cells, or null when memory runs out.
    static VornCellBuffer* New(uint32_t capacity);
    static void Free(VornCellBuffer* buffer);
    int32_t FirstUsed() const;       // -1 when empty
    int32_t LastUsed() const;        // -1 when empty
    uint32_t UsedCount() const;
    uint32_t RawTotal() const;       // host bytes of the used cells
    uint32_t WidthTotal() const;     // display cells of the used cells
    bool IsFull() const { return UsedCount() >= capacity || WidthTotal() >= capacity; }
};

// Attribute word: S byte (bits 0-7), F byte (8-15), E byte (16-23), flags (24-27).
enum : uint32_t {
    VORN_ATTR_TYPE_MASK = 0x00000003,   // 3 entry, 1 fixed, 2 system, 0 bad
    VORN_TYPE_BAD = 0,
    VORN_TYPE_FIXED = 1,
    VORN_TYPE_SYSTEM = 2,
    VORN_TYPE_ENTRY = 3,
    VORN_ATTR_XMIT = 0x00000004,
    VORN_ATTR_ECHO_N = 0x00000008,
    VORN_ATTR_JUST_R = 0x00000010,
    VORN_ATTR_NUM = 0x00000020,
    VORN_ATTR_MDT = 0x00000100,
    VORN_ATTR_FIELD_OFF = 0x00000200,
    VORN_ATTR_BCODE = 0x00000400,
    VORN_ATTR_ATAB = 0x00000800,
    VORN_ATTR_VIDEO_MASK = 0x00003000,  // host video 0 normal, 1 blink, 2 bold, 3 reverse
    VORN_ATTR_VIDEO_SHIFT = 12,
    VORN_ATTR_SERIAL = 0x00010000,
    VORN_ATTR_MAND = 0x00080000,
    VORN_ATTR_MATCH_MASK = 0x03000000,  // 1 hidden, 2 visible, 3 AIAG
    VORN_ATTR_MATCH_SHIFT = 24,
    VORN_ATTR_COMP = 0x04000000,
    VORN_ATTR_BUTTON = 0x08000000,
};

enum : uint8_t {
    VORN_MATCH_NONE = 0,
    VORN_MATCH_HIDDEN = 1,
    VORN_MATCH_VISIBLE = 2,
    VORN_MATCH_AIAG = 3,
};

// AIAG flags byte.
enum : uint8_t {
    VORN_AIAG_DISP_N = 0x01,
    VORN_AIAG_SEND_N = 0x02,
    VORN_AIAG_TX = 0x04,
    VORN_AIAG_OVR = 0x08,
    VORN_AIAG_SP = 0x10,
};

// Where a field's text came from.
enum : uint8_t {
    VORN_TEXT_TYPED = 0,
    VORN_TEXT_SCANNED = 1,
    VORN_TEXT_SERIAL = 2,
    VORN_TEXT_HOST = 3,
};

class VornFieldOwner;

class VornField : public VornPacketHandler {
public:
    VornField(VornFieldOwner* owner, int32_t number, uint32_t row, uint32_t column, uint32_t length);
    ~VornField() override;
    VornField(const VornField&) = delete;
    VornField& operator=(const VornField&) = delete;

    uint32_t Type() const { return attributes & VORN_ATTR_TYPE_MASK; }
    bool IsEntry() const { return Type() == VORN_TYPE_ENTRY; }
    bool IsFixed() const { return Type() == VORN_TYPE_FIXED; }
    bool IsSystem() const { return Type() == VORN_TYPE_SYSTEM; }
    bool Has(uint32_t bit) const { return (attributes & bit) != 0; }
    bool IsModified() const { return Has(VORN_ATTR_MDT); }
    bool IsComplete() const { return Has(VORN_ATTR_COMP); }
    // Modified and not yet left: a field reply leaves it out.
    bool IsBeingEdited() const { return IsModified() && !IsComplete(); }
    uint8_t MatchKind() const { return static_cast<uint8_t>((attributes & VORN_ATTR_MATCH_MASK) >> VORN_ATTR_MATCH_SHIFT); }

    VornFieldOwner* owner;
    int32_t number;
    uint32_t row, column;
    uint32_t length;                    // display width in cells, at least 1
    VornCellBuffer* text = nullptr;
    VornCellBuffer* saved = nullptr;
    VornCellBuffer* mask = nullptr;
    VornCellBuffer* scanned = nullptr;  // only after a scan into an AIAG field
    uint8_t textState = VORN_TEXT_HOST;
    uint8_t savedState = VORN_TEXT_HOST;
    uint32_t scrollOffset = 0;
    uint32_t caret = 0;
    uint32_t scrollFlags = 0;
    uint32_t attributes = 0;
    uint32_t videoAttribute = 0;
    uint32_t foreground = 0, background = 0;
    int32_t button = -1;
    uint8_t aiagFlags = 0;
    bool serialOutput = false;
    bool drawn = false;
    bool sent = false;
};

// One page: up to 208 fields, its current field (-1 none, 209 while the hey-you entry is open) and its
// soft-key labels.
struct VornPage {
    uint32_t number = 0;
    int32_t currentField = -1;
    VornField* fields[VORN_FIELDS_PER_PAGE] = {};
    uint16_t softKeys[VORN_SOFTKEY_LABELS][VORN_SOFTKEY_CHARS + 1] = {};
};

// The session as its fields see it: settings that shape editing and drawing, and the drawing calls. The
// session implements the settings from its configuration; the drawing calls go to its window.
class VornFieldOwner {
public:
    virtual ~VornFieldOwner() = default;

    // Edit modes and options.
    virtual bool IsInsertMode() = 0;
    virtual bool IsReplaceMode() = 0;
    virtual bool IsFieldMode() = 0;
    virtual bool IsFieldCursorMode() = 0;
    virtual bool IsEnhancedEditMode() = 0;
    virtual bool EnterOnArrow() = 0;
    virtual bool RejectIfAlpha() = 0;
    virtual bool IgnoreBarcodeAttribute() = 0;
    virtual bool UpperCase() = 0;
    virtual bool AllFieldVideo() = 0;
    virtual bool HighlightEnabled() = 0;
    virtual uint32_t HighlightForeground() = 0;
    virtual uint32_t HighlightBackground() = 0;
    virtual uint32_t DefaultForeground() = 0;
    virtual uint32_t DefaultBackground() = 0;
    virtual const VornSbcsPartners& SbcsPartners() = 0;
    // 8 to 13, 127 and the internal codes 0xE000 to 0xE0F3.
    virtual bool IsControlOrSpecialKey(uint16_t key) = 0;
    // A digit or one of fields.validnumerics.
    virtual bool IsValidNumeric(uint16_t ch) = 0;
    virtual uint16_t FillChar() = 0;
    // Video-table entry (0 to 5 configured, 6 to 8 fixed, higher 0).
    virtual uint32_t VideoTableEntry(uint32_t index) = 0;
    virtual void ErrorBeep() = 0;
    // A serial field's text to the serial port.
    virtual void SendToSerial(const uint16_t* text, uint32_t count) = 0;

    // Drawing and cursor.
    virtual void SetCursor(uint32_t row, uint32_t column) = 0;
    virtual void CaretVisible(bool on) = 0;
    virtual void Report(const char* function, const char* format, ...) __attribute__((format(printf, 3, 4))) = 0;
    virtual void SetForeground(uint32_t colour) = 0;
    virtual void SetBackground(uint32_t colour) = 0;
    virtual void DefaultColours() = 0;
    virtual void SetVideoAttribute(uint32_t word) = 0;
    virtual void DefaultVideoAttribute() = 0;
    virtual bool IsCurrentField(int32_t number) = 0;
    virtual void ShowAdvisoryMessage(const uint16_t* text, uint32_t count) = 0;
    virtual uint32_t CharCellWidth(uint16_t ch) = 0;
    virtual uint32_t CurrentVideoAttribute() = 0;
    // The status row (row == the screen's row count) selects the status area.
    virtual void SetWritePosition(uint32_t column, uint32_t row) = 0;
    virtual void WriteRepeatedChar(uint16_t ch, uint32_t count) = 0;
    virtual void WriteChars(const uint16_t* text, uint32_t count) = 0;
};
