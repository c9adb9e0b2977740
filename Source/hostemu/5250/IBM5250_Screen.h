// The presentation space of one 5250 host session: the IBM_Screen character buffer plus the format table, the
// ordered list of field records (one IBM5250_Attr per field attribute on the screen, ascending by position).
// The data stream creates and removes fields through it, the read commands walk its fields, the converters turn
// its fields into Vorn attributes. It also keeps the error line saved for an enhanced Write Error Code, the
// old-style error text and the values of the last Start of Header order. Bit 7 of plane 1 marks every cell that
// holds a field attribute. All offsets are 0-based. No lock: the session that owns the screen serialises access.
// Portable.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/osl/List.h"
#include "foundation/util/SimpleString.h"
#include "foundation/util/oslStatus.h"
#include "hostemu/ibmscreen/IBM_Screen.h"

class IBM5250_Screen;

// One field record of the format table.
class IBM5250_Attr : public ListElement {
public:
    // Flags.
    enum : uint8_t { FLAG_DBCS = 0x01, FLAG_END = 0x02, FLAG_VISITED = 0x04 };
    // Field format word: first byte.
    enum : uint8_t { FFW1_BYPASS = 0x20, FFW1_MDT = 0x08, FFW1_TYPE = 0x07 };
    // Field format word: second byte.
    enum : uint8_t {
        FFW2_AUTO_ENTER = 0x80,
        FFW2_FIELD_EXIT_REQUIRED = 0x40,
        FFW2_MONOCASE = 0x20,
        FFW2_MANDATORY_ENTER = 0x08,
        FFW2_FILL = 0x07,
    };
    enum : uint8_t { TYPE_SIGNED_NUMERIC = 7, FILL_ZERO = 5, FILL_BLANK = 6 };
    // FFW of a record that is not an input field.
    enum : uint8_t { FFW1_NONE = 0x60, FFW2_NONE = 0x00 };
    // Display attribute bits.
    enum : uint8_t {
        ATTR_BASE = 0x20,
        ATTR_REVERSE = 0x01,
        ATTR_HIGH = 0x02,
        ATTR_UNDERLINE = 0x04,
        ATTR_BLINK = 0x08,
        ATTR_NONDISPLAY = 0x07,  // the low three bits all set
    };

    // ffw null: FFW1_NONE, FFW2_NONE.
    IBM5250_Attr(uint32_t position, const uint8_t* ffw, uint8_t number, uint8_t resequence, uint8_t attribute,
                 uint8_t flags, uint16_t length, IBM5250_Screen* screen);
    ~IBM5250_Attr() override = default;

    // Stores attribute | 0x20 and writes it into plane 0 at the record's position (the buffer address stays).
    void SetAttribute(uint8_t attribute);
    void SetDbcs(bool on) { SetFlag(FLAG_DBCS, on); }
    void SetEndAttribute(bool on) { SetFlag(FLAG_END, on); }
    void SetVisited(bool on) { SetFlag(FLAG_VISITED, on); }
    void SetMdt(bool on) { ffw[0] = on ? (ffw[0] | FFW1_MDT) : (ffw[0] & ~FFW1_MDT); }

    bool IsInputField() const { return number != 0; }
    bool IsDbcs() const { return (flags & FLAG_DBCS) != 0; }
    bool IsEndAttribute() const { return (flags & FLAG_END) != 0; }
    bool IsVisited() const { return (flags & FLAG_VISITED) != 0; }
    bool IsBypass() const { return (ffw[0] & FFW1_BYPASS) != 0; }
    bool IsMdt() const { return (ffw[0] & FFW1_MDT) != 0; }
    uint8_t FieldType() const { return ffw[0] & FFW1_TYPE; }
    bool IsSignedNumeric() const { return FieldType() == TYPE_SIGNED_NUMERIC; }
    bool IsMonocase() const { return (ffw[1] & FFW2_MONOCASE) != 0; }
    bool IsAutoEnter() const { return (ffw[1] & FFW2_AUTO_ENTER) != 0; }
    uint8_t Fill() const { return ffw[1] & FFW2_FILL; }
    bool IsNonDisplay() const { return (attribute & ATTR_NONDISPLAY) == ATTR_NONDISPLAY; }

    IBM5250_Attr* Next() const { return static_cast<IBM5250_Attr*>(next); }
    IBM5250_Attr* Previous() const { return static_cast<IBM5250_Attr*>(prev); }

    // The debug markers of the record ("Disp ", "MDT  ", ...), each when its condition holds; the text is cut
    // to the size given (terminated). Returns the length written.
    uint32_t Markers(char* text, uint32_t size) const;

    uint32_t position;  // the attribute cell; the field's data start at position + 1
    uint8_t ffw[2];
    uint8_t number;      // 1, 2, ... for input fields; 0 for output and end attributes
    uint8_t resequence;  // next field number for reads, 0 = the following field
    uint8_t attribute;   // 0x20 - 0x3F
    uint8_t flags;
    uint16_t length;  // from the Start Field order
    IBM5250_Screen* screen;
    uint8_t reserved;

private:
    void SetFlag(uint8_t flag, bool on) { flags = on ? (flags | flag) : (flags & ~flag); }
};

class IBM5250_Screen : public IBM_Screen {
public:
    static constexpr uint32_t kErrorTextSize = 80;
    // FieldAfter's offset that stands before the first cell.
    static constexpr uint32_t kBeforeStart = 0xFFFFFFFFu;
    // Plane 1: the cell holds a field attribute.
    static constexpr uint8_t kAttributeMark = 0x80;

    IBM5250_Screen(int32_t columns, int32_t rows);
    ~IBM5250_Screen() override;

    // IBM_Screen::Clear, both field lists emptied, the save arrays and the saved buffer address zeroed.
    oslStatus Reset();
    // An offset at or beyond the size means the buffer address.
    void SetAttributeMark(uint32_t offset, bool on);
    // False for offsets at or beyond the size.
    bool IsAttributeCell(uint32_t offset) const;
    // Plane 0 at the buffer address := byte, its mark := mark; the buffer address then moves on by one unless
    // it is on the last cell.
    void PutData(uint8_t byte, bool mark);

    // ffw null: an output field (or, with length 0 too, a plain attribute). Null when the position is outside
    // the screen or memory runs out.
    IBM5250_Attr* CreateField(uint32_t position, uint8_t attribute, bool dbcs, bool end, uint16_t length,
                              const uint8_t* ffw, uint8_t resequence);
    IBM5250_Attr* CreateAttribute(uint32_t position, uint8_t attribute, bool dbcs, bool end)
    {
        return CreateField(position, attribute, dbcs, end, 0, nullptr, 0);
    }
    // 3 for null, 4 when not in the table; else unlinked, its mark cleared, deleted.
    oslStatus RemoveField(IBM5250_Attr* record);
    // Removes every record from `from` to `to` inclusive (to 0: from alone), keeping the field numbers and end
    // flags of what stays consistent.
    void RemoveFieldsInRange(uint32_t from, uint32_t to);
    void ClearFieldList();
    // Every record becomes a non-input record; the SOH values and the highest field number are zeroed.
    void ResetFormatTable();
    void ResetAllMdt();
    void ResetMdtUnprotected();
    void ClearUnprotectedFields();
    void ClearModifiedUnprotectedFields();
    // Zero-fills the field's data (up to the next record or the end); 3 for null.
    oslStatus ClearFieldData(IBM5250_Attr* record);

    // The searches below leave the record found as the table's cursor.
    IBM5250_Attr* FindFieldAt(uint32_t offset);
    IBM5250_Attr* FieldAfter(uint32_t offset);  // kBeforeStart: the head
    IBM5250_Attr* NextField(IBM5250_Attr* record);
    IBM5250_Attr* FirstInputField();
    // From start (null: the cursor) to the end, then from the head up to start. Null for number 0.
    IBM5250_Attr* FindFieldByNumber(uint8_t number, IBM5250_Attr* start);
    // One flag per cell, set where the attribute in force is non-display: that of the nearest record at or
    // before the cell, the last record's running on round the end of the screen. Input and output records
    // alike, formatted screen or not, since the cells stay hidden either way; attribute cells are not hidden.
    // What is typed there is a secret for every trace and dump.
    std::vector<bool> HiddenCells() const;

    // 3 when the error row is 0 or beyond the rows, 2 when memory runs out.
    oslStatus SaveErrorLine();
    oslStatus RestoreErrorLine();
    // top and bottom 1-based lines; control bits 0-4 the count, bit 7 down. 3 bad arguments, 9 when an input
    // field would be overwritten (nothing changes), else 0.
    oslStatus Roll(int32_t top, int32_t bottom, uint8_t control);

    // The old-style Write Error Code text (8-bit ASCII).
    void ClearErrorText();
    // Cut to kErrorTextSize - 1 characters.
    void SetErrorText(const char* text, uint32_t length);
    const char* ErrorText() const { return m_errorText; }
    // The length without trailing blanks and zeros.
    uint32_t ErrorTextLength() const;

    IBM5250_Attr* FirstField() const { return static_cast<IBM5250_Attr*>(m_fields.Head()); }
    IBM5250_Attr* LastField() const { return static_cast<IBM5250_Attr*>(m_fields.Tail()); }
    IBM5250_Attr* FieldCursor() const { return static_cast<IBM5250_Attr*>(m_fields.Cursor()); }
    int32_t FieldCount() const { return m_fields.Count(); }
    const List& SavedFields() const { return m_savedFields; }
    uint32_t SavedBufferAddress() const { return m_savedBufferAddress; }
    void SetSavedBufferAddress(uint32_t offset) { m_savedBufferAddress = offset; }
    // Plane 0 of a cell (0 outside the screen).
    uint8_t CharAt(uint32_t offset) const { return offset < m_size ? m_planes[0][offset] : 0; }

    uint8_t m_sohReserved = 0;
    uint8_t m_resequence = 0;  // number of the first field to read, 0 = in screen order
    uint8_t m_highestField = 0;
    uint8_t m_errorRow = 24;  // 1-based
    uint32_t m_endOfLastField = 0;  // just after the last field created, 0 when none
    SimpleString m_title;

private:
    // keep: the field being created, which never loses its number here.
    void RemoveFieldsInRange(uint32_t from, uint32_t to, IBM5250_Attr* keep);
    // Inserts the record in position order (after the last record before it) and makes it the cursor.
    void InsertInOrder(IBM5250_Attr* record);
    void Unmark(IBM5250_Attr* record) { SetAttributeMark(record->position, false); }
    uint32_t NextPosition(IBM5250_Attr* record) const
    {
        return record && record->Next() ? record->Next()->position : m_size;
    }

    List m_fields;  // the format table
    uint8_t* m_savedChars = nullptr;  // columns + 1 bytes each
    uint8_t* m_savedAttrs = nullptr;
    uint32_t m_savedBufferAddress = 0;
    uint8_t m_savedRow = 0;  // the error row the save arrays hold, 0 for none
    List m_savedFields;
    char m_errorText[kErrorTextSize];
};
