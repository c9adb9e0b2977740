/*
 * Keeps a list of attribute records, sorted by cell position, in step with the screen's two
 * planes: plane 0 holds characters and attribute bytes, plane 1 a mark bit for cells that carry an
 * attribute. CreateField places a start record and, when the field has a length and ends on the
 * screen, a record at the cell behind its data; removing records also repairs fields that lost one
 * of the two. Lookups such as FindFieldAt leave the list's cursor on what they find. SaveErrorLine
 * has to come before RestoreErrorLine, which puts the stored row and its records back.
 */
#include "hostemu/5250/IBM5250_Screen.h"

#include <cstdlib>
#include <cstring>
#include <new>

// ---- field records ----------------------------------------------------------------------------------------

IBM5250_Attr::IBM5250_Attr(uint32_t position, const uint8_t* ffw, uint8_t number, uint8_t resequence,
                           uint8_t attribute, uint8_t flags, uint16_t length, IBM5250_Screen* screen)
    : position(position), ffw{ffw ? ffw[0] : static_cast<uint8_t>(FFW1_NONE), ffw ? ffw[1] : static_cast<uint8_t>(FFW2_NONE)}, number(number),
      resequence(resequence), attribute(attribute), flags(flags), length(length), screen(screen), reserved(0x40)
{
}

// The base bits are added to every value, and the byte goes to plane 0 at once. Without a screen,
// or with a position beyond it, only the record changes.
void IBM5250_Attr::SetAttribute(uint8_t value)
{
    attribute = value | ATTR_BASE;
    if (screen && position < screen->Size()) {
        screen->Plane(0)[position] = attribute;
    }
}

// Each name is five characters and is copied with its zero, so size 11 takes two names (5 < 11, 10
// < 11) and drops the rest. The result counts the characters without the zero.
uint32_t IBM5250_Attr::Markers(char* text, uint32_t size) const
{
    if (!text || size == 0) {
        return 0;
    }
    struct Marker {
        bool on;
        const char* name;
    };
    const Marker markers[] = {
        {(attribute & 0x1F) == 0, "Disp "},
        {IsMdt(), "MDT  "},
        {(attribute & ATTR_HIGH) != 0, "Bold "},
        {IsNonDisplay(), "NDsp "},
        {IsSignedNumeric(), "SNum "},
        {IsMonocase(), "Mono "},
        {IsBypass(), "Byps "},
        {Fill() == FILL_ZERO, "ZRFL "},
        {Fill() == FILL_BLANK, "BLFL "},
        {IsAutoEnter(), "Xmit "},
        {(attribute & ATTR_REVERSE) != 0, "Rvrs "},
        {(attribute & ATTR_BLINK) != 0, "Blnk "},
        {(attribute & ATTR_UNDERLINE) != 0, "Ulin "},
        {IsDbcs(), "DBCS "},
        {IsEndAttribute(), "EndA "},
    };
    uint32_t used = 0;
    text[0] = 0;
    for (const Marker& m : markers) {
        const uint32_t n = static_cast<uint32_t>(std::strlen(m.name));
        if (m.on && used + n < size) {
            std::memcpy(text + used, m.name, n + 1);
            used += n;
        }
    }
    return used;
}

// ---- the screen -------------------------------------------------------------------------------------------

IBM5250_Screen::IBM5250_Screen(int32_t columns, int32_t rows) : IBM_Screen(columns, rows)
{
    m_savedChars = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(m_columns) + 1, 1));
    m_savedAttrs = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(m_columns) + 1, 1));
    if (!m_savedChars || !m_savedAttrs) {
        m_status = OSL_OUT_OF_MEMORY;
    }
    ClearErrorText();
    // A new screen has no insert cursor (the buffer's own start puts one at the first cell).
    SetInsertCursor(m_size);
    if (m_rows < m_errorRow) {
        m_errorRow = static_cast<uint8_t>(m_rows);
    }
}

IBM5250_Screen::~IBM5250_Screen()
{
    m_fields.Clear();
    m_savedFields.Clear();
    std::free(m_savedChars);
    std::free(m_savedAttrs);
}

oslStatus IBM5250_Screen::Reset()
{
    Clear();
    m_fields.Clear();
    m_savedFields.Clear();
    if (m_savedChars && m_savedAttrs) {
        std::memset(m_savedChars, 0, static_cast<size_t>(m_columns) + 1);
        std::memset(m_savedAttrs, 0, static_cast<size_t>(m_columns) + 1);
    }
    m_savedBufferAddress = 0;
    return OSL_OK;
}

// Changes only the mark bit and leaves the cell's other plane 1 bits. An offset beyond the screen
// falls back to the cell at the buffer address.
void IBM5250_Screen::SetAttributeMark(uint32_t offset, bool on)
{
    if (!m_planes || !m_planes[1]) {
        return;
    }
    const uint32_t p = offset < m_size ? offset : m_bufferAddress;
    m_planes[1][p] = on ? (m_planes[1][p] | kAttributeMark) : (m_planes[1][p] & ~kAttributeMark);
}

bool IBM5250_Screen::IsAttributeCell(uint32_t offset) const
{
    return offset < m_size && m_planes && m_planes[1] && (m_planes[1][offset] & kAttributeMark) != 0;
}

// Writes at the buffer address and steps on by one without wrapping: on a 1920-cell screen a write
// at 1919 leaves the address at 1919. The field list is not touched.
void IBM5250_Screen::PutData(uint8_t byte, bool mark)
{
    if (!m_planes || !m_planes[0]) {
        return;
    }
    m_planes[0][m_bufferAddress] = byte;
    SetAttributeMark(m_bufferAddress, mark);
    if (m_bufferAddress + 1 < m_size) {
        SetBufferAddress(m_bufferAddress + 1);
    }
}

// Lookups rely on the list being sorted by position. The walk starts at the end, so adding records
// in screen order takes one comparison; before stays null when the record belongs in front.
void IBM5250_Screen::InsertInOrder(IBM5250_Attr* record)
{
    IBM5250_Attr* before = nullptr;
    for (IBM5250_Attr* r = LastField(); r; r = r->Previous()) {
        if (r->position < record->position) {
            before = r;
            break;
        }
    }
    m_fields.InsertAfter(before, record);
    m_fields.SetCursor(record);
}

// An input field already at p is only restyled, another record at p is reused, and otherwise a new
// one is inserted. Length 0 stops after the start record; a null ffw makes an output field. The
// result is null when p is off the screen or the start record cannot be allocated.
IBM5250_Attr* IBM5250_Screen::CreateField(uint32_t p, uint8_t attribute, bool dbcs, bool end, uint16_t length,
                                          const uint8_t* ffw, uint8_t resequence)
{
    if (p >= m_size || !m_planes) {
        return nullptr;
    }
    uint8_t lastNumber = 0;
    IBM5250_Attr* at = FirstField();
    for (; at && at->position < p; at = at->Next()) {
        if (at->IsInputField()) {
            lastNumber = at->number;
        }
    }
    IBM5250_Attr* record = at && at->position == p ? at : nullptr;
    if (record && record->IsInputField()) {
        // A Start Field over an existing input field only changes its look (and its format word).
        record->SetAttribute(attribute);
        SetBufferAddress(p);
        PutData(record->attribute, true);
        if (ffw) {
            record->ffw[0] = ffw[0];
            record->ffw[1] = ffw[1];
            m_endOfLastField = 0;
            for (IBM5250_Attr* r = record->Next(); r; r = r->Next()) {
                if (r->IsEndAttribute()) {
                    m_endOfLastField = r->position;
                    break;
                }
            }
        }
        m_fields.SetCursor(record);
        return record;
    }
    if (!record) {
        record = new (std::nothrow) IBM5250_Attr(p, nullptr, 0, 0, attribute | IBM5250_Attr::ATTR_BASE, 0, 0, this);
        if (!record) {
            return nullptr;
        }
        SetAttributeMark(p, true);
        InsertInOrder(record);
    }
    record->SetAttribute(attribute);
    record->SetDbcs(dbcs);
    record->SetEndAttribute(end);
    if (m_bufferAddress != p) {
        SetBufferAddress(p);
    }
    PutData(record->attribute, true);
    m_fields.SetCursor(record);
    if (length == 0) {
        return record;
    }
    // The attribute takes cell p and the data the cells behind it: p 100 with length 10 fills 101
    // to 110 and ends at 111. An end at or beyond the screen size becomes 0, meaning no end
    // record. The 64-bit sum cannot wrap.
    const uint64_t endCell = static_cast<uint64_t>(p) + length + 1;
    const uint32_t e = endCell < m_size ? static_cast<uint32_t>(endCell) : 0;
    const bool input = ffw != nullptr;
    if (input) {
        // Field numbers are one byte: a screen with more input fields than that keeps the last number.
        record->number = lastNumber < 0xFF ? static_cast<uint8_t>(lastNumber + 1) : 0xFF;
        if (record->number > m_highestField) {
            m_highestField = record->number;
        }
        record->resequence = resequence;
        record->ffw[0] = ffw[0];
        record->ffw[1] = ffw[1];
        record->length = length;
    }
    if (e != 0) {
        // A new input field swallows the records between its start and its end cell. It passes
        // itself as keep, so that removing an old end there does not strip its new number and
        // format word.
        if (input && record->Next() && record->Next()->position < e) {
            RemoveFieldsInRange(p + 1, e - 1, record);
        }
        // An output field may hold other records before its end: the one at the end cell is taken all the same.
        IBM5250_Attr* next = record->Next();
        while (next && next->position < e) {
            next = next->Next();
        }
        if (next && next->position == e) {
            m_fields.SetCursor(next);
            next->SetAttribute(IBM5250_Attr::ATTR_BASE);
            if (input) {
                next->SetEndAttribute(true);
            }
            m_endOfLastField = e;
            return record;
        }
        IBM5250_Attr* endRecord = new (std::nothrow)
            IBM5250_Attr(e, nullptr, 0, 0, IBM5250_Attr::ATTR_BASE, input ? IBM5250_Attr::FLAG_END : 0, 0, this);
        if (endRecord) {
            SetAttributeMark(e, true);
            InsertInOrder(endRecord);
            endRecord->SetAttribute(IBM5250_Attr::ATTR_BASE);
        }
    }
    m_endOfLastField = e;
    return record;
}

// Leaves the list first and is deleted last, so a record that is not in the list is not freed.
// Callers walking the list must fetch Next beforehand.
oslStatus IBM5250_Screen::RemoveField(IBM5250_Attr* record)
{
    if (!record) {
        return OSL_BAD_PARAMETER;
    }
    if (!m_fields.Remove(record)) {
        return OSL_NOT_FOUND;
    }
    Unmark(record);
    delete record;
    return OSL_OK;
}

void IBM5250_Screen::RemoveFieldsInRange(uint32_t from, uint32_t to)
{
    RemoveFieldsInRange(from, to, nullptr);
}

// Both ends of the range are included; a to of 0 means the single cell from. A field that starts
// before the range and loses its end there stops being an input field, unless it is keep. One that
// starts inside it takes the end flag off the record it leaves behind.
void IBM5250_Screen::RemoveFieldsInRange(uint32_t from, uint32_t to, IBM5250_Attr* keep)
{
    if (to == 0) {
        to = from;
    }
    if (to < from) {
        return;
    }
    // The last input field before the range and the number of input fields there.
    IBM5250_Attr* owner = nullptr;
    uint8_t inputBefore = 0;
    IBM5250_Attr* r = FirstField();
    for (; r && r->position < from; r = r->Next()) {
        if (r->IsInputField()) {
            owner = r;
            ++inputBefore;
        } else if (r->IsEndAttribute()) {
            owner = nullptr;  // that field ends before the range
        }
    }
    bool removed = false;
    bool removedInput = false;
    bool ownerLosesEnd = false;
    while (r && r->position <= to) {
        IBM5250_Attr* following = r->Next();
        // An end belongs to owner only while no input field was removed in the range. With input
        // at 10 and its end at 21, removing 15 to 30 makes the field at 10 lose its number and
        // format word.
        if (r->IsEndAttribute() && owner && !removedInput) {
            ownerLosesEnd = true;
        }
        if (r->IsInputField()) {
            removedInput = true;
        }
        RemoveField(r);
        removed = true;
        r = following;
    }
    if (!removed) {
        return;
    }
    if (ownerLosesEnd && owner != keep) {
        owner->number = 0;
        owner->resequence = 0;
        owner->ffw[0] = IBM5250_Attr::FFW1_NONE;
        owner->ffw[1] = IBM5250_Attr::FFW2_NONE;
    }
    bool inputFollows = false;
    // With input at 20, its end at 31 and a range of 15 to 25, the record at 31 stays but loses
    // its end flag. The search stops at the next input field, whose end is its own.
    for (IBM5250_Attr* f = r; f; f = f->Next()) {
        if (f->IsInputField()) {
            inputFollows = true;
            break;
        }
        if (removedInput && f->IsEndAttribute()) {
            // The field it ended is gone.
            f->SetEndAttribute(false);
            removedInput = false;
        }
    }
    // Without input fields behind the range, the highest number becomes the count of those before
    // it, or keep's number if greater. Otherwise it stays, as later fields keep their numbers.
    if (!inputFollows) {
        m_highestField = inputBefore;
        if (keep && keep->IsInputField() && keep->number > m_highestField) {
            m_highestField = keep->number;
        }
    }
}

void IBM5250_Screen::ClearFieldList()
{
    m_fields.Clear();
}

// The records stay in place as plain attributes, so their look remains while numbers, format words
// and end flags go. An insert cursor at m_size means there is none.
void IBM5250_Screen::ResetFormatTable()
{
    m_highestField = 0;
    m_sohReserved = 0;
    m_resequence = 0;
    for (IBM5250_Attr* r = FirstField(); r; r = r->Next()) {
        r->number = 0;
        r->resequence = 0;
        r->ffw[0] = IBM5250_Attr::FFW1_NONE;
        r->ffw[1] = IBM5250_Attr::FFW2_NONE;
        r->SetEndAttribute(false);
    }
    SetCursor(0);
    SetInsertCursor(m_size);
}

void IBM5250_Screen::ResetAllMdt()
{
    for (IBM5250_Attr* r = FirstField(); r; r = r->Next()) {
        r->SetMdt(false);
    }
}

void IBM5250_Screen::ResetMdtUnprotected()
{
    for (IBM5250_Attr* r = FirstField(); r; r = r->Next()) {
        if (!r->IsBypass()) {
            r->SetMdt(false);
        }
    }
}

void IBM5250_Screen::ClearUnprotectedFields()
{
    for (IBM5250_Attr* r = FirstField(); r; r = r->Next()) {
        if (r->IsInputField() && !r->IsBypass()) {
            ClearFieldData(r);
        }
    }
}

void IBM5250_Screen::ClearModifiedUnprotectedFields()
{
    for (IBM5250_Attr* r = FirstField(); r; r = r->Next()) {
        if (r->IsInputField() && r->IsMdt() && !r->IsBypass()) {
            ClearFieldData(r);
        }
    }
}

// Zeroes characters from behind the attribute up to NextPosition, within the screen. The attribute
// cell, the marks and the record's MDT stay as they are.
oslStatus IBM5250_Screen::ClearFieldData(IBM5250_Attr* record)
{
    if (!record || !m_planes) {
        return OSL_BAD_PARAMETER;
    }
    const uint32_t end = NextPosition(record);
    for (uint32_t p = record->position + 1; p < end && p < m_size; ++p) {
        m_planes[0][p] = 0;
    }
    return OSL_OK;
}

// Walks from the list's cursor towards offset, which keeps lookups of nearby cells short. Only a
// record exactly at offset counts; on a miss the cursor stays where it was.
IBM5250_Attr* IBM5250_Screen::FindFieldAt(uint32_t offset)
{
    IBM5250_Attr* r = FieldCursor();
    if (!r) {
        r = FirstField();
    }
    if (r && r->position > offset) {
        while (r && r->position > offset) {
            r = r->Previous();
        }
    } else {
        while (r && r->position < offset) {
            r = r->Next();
        }
    }
    if (r && r->position == offset) {
        m_fields.SetCursor(r);
        return r;
    }
    return nullptr;
}

// Finds the first record strictly behind offset: 0 skips a record at cell 0, while kBeforeStart
// includes it.
IBM5250_Attr* IBM5250_Screen::FieldAfter(uint32_t offset)
{
    IBM5250_Attr* r = FirstField();
    if (offset != kBeforeStart) {
        while (r && r->position <= offset) {
            r = r->Next();
        }
    }
    if (r) {
        m_fields.SetCursor(r);
    }
    return r;
}

IBM5250_Attr* IBM5250_Screen::NextField(IBM5250_Attr* record)
{
    IBM5250_Attr* next = record ? record->Next() : nullptr;
    if (next) {
        m_fields.SetCursor(next);
    }
    return next;
}

IBM5250_Attr* IBM5250_Screen::FirstInputField()
{
    for (IBM5250_Attr* r = FirstField(); r; r = r->Next()) {
        if (r->IsInputField()) {
            return r;
        }
    }
    return nullptr;
}

// A record's look runs to the next record and wraps from the screen's end to its start, hence the
// initial value from the last one. With 1920 cells, a displayed record at 10 and a non-display one
// at 1900, cells 0 to 9 and 1901 to 1919 are hidden; attribute cells are not.
std::vector<bool> IBM5250_Screen::HiddenCells() const
{
    std::vector<bool> hidden(m_size, false);
    const IBM5250_Attr* last = LastField();
    bool nonDisplay = last && last->position < m_size && last->IsNonDisplay();
    const IBM5250_Attr* record = FirstField();
    for (uint32_t p = 0; p < m_size; ++p) {
        while (record && record->position < p) {
            record = record->Next();
        }
        if (record && record->position == p) {
            nonDisplay = record->IsNonDisplay();
            continue;
        }
        hidden[p] = nonDisplay;
    }
    return hidden;
}

// Number 0 stands for no field number and finds nothing. The search runs from start, or else the
// cursor, to the end and then from the front up to start, so no record is tried twice.
IBM5250_Attr* IBM5250_Screen::FindFieldByNumber(uint8_t number, IBM5250_Attr* start)
{
    if (number == 0) {
        return nullptr;
    }
    if (!start) {
        start = FieldCursor();
    }
    for (IBM5250_Attr* r = start; r; r = r->Next()) {
        if (r->number == number) {
            m_fields.SetCursor(r);
            return r;
        }
    }
    for (IBM5250_Attr* r = FirstField(); r && r != start; r = r->Next()) {
        if (r->number == number) {
            m_fields.SetCursor(r);
            return r;
        }
    }
    return nullptr;
}

// ---- the error line ---------------------------------------------------------------------------------------

oslStatus IBM5250_Screen::SaveErrorLine()
{
    // Rows count from 1: row 24 of 80 columns covers cells 1840 to 1919.
    if (m_errorRow == 0 || m_errorRow > m_rows || !m_planes || !m_savedChars || !m_savedAttrs) {
        return OSL_BAD_PARAMETER;
    }
    const uint32_t start = static_cast<uint32_t>(m_columns) * (m_errorRow - 1u);
    const uint32_t end = start + static_cast<uint32_t>(m_columns);
    std::memcpy(m_savedChars, m_planes[0] + start, static_cast<size_t>(m_columns));
    std::memcpy(m_savedAttrs, m_planes[1] + start, static_cast<size_t>(m_columns));
    m_savedRow = m_errorRow;
    // What an earlier display left behind belongs to a screen that is gone.
    m_savedFields.Clear();
    for (IBM5250_Attr* r = FirstField(); r;) {
        IBM5250_Attr* following = r->Next();
        if (r->position >= start && r->position < end) {
            // The record itself moves, and its links serve one list at a time, so it must leave
            // m_fields before it is appended to the other.
            m_fields.Remove(r);
            Unmark(r);
            m_savedFields.Append(r);
        }
        r = following;
    }
    // A plain attribute at the row's start keeps the look of a field above, such as non-display,
    // from running into the row. RestoreErrorLine deletes it again.
    IBM5250_Attr* line = new (std::nothrow) IBM5250_Attr(start, nullptr, 0, 0, IBM5250_Attr::ATTR_BASE, 0, 0, this);
    if (!line) {
        return OSL_OUT_OF_MEMORY;
    }
    InsertInOrder(line);
    SetAttributeMark(start, true);
    line->SetAttribute(IBM5250_Attr::ATTR_BASE);
    return OSL_OK;
}

oslStatus IBM5250_Screen::RestoreErrorLine()
{
    // A saved row of 0 means nothing is stored, so a second restore fails. Using m_savedRow puts
    // the text back where it came from even if m_errorRow has changed since.
    if (m_savedRow == 0 || m_savedRow > m_rows || !m_planes || !m_savedChars || !m_savedAttrs) {
        return OSL_BAD_PARAMETER;
    }
    const uint32_t start = static_cast<uint32_t>(m_columns) * (m_savedRow - 1u);
    const uint32_t end = start + static_cast<uint32_t>(m_columns);
    std::memcpy(m_planes[0] + start, m_savedChars, static_cast<size_t>(m_columns));
    std::memcpy(m_planes[1] + start, m_savedAttrs, static_cast<size_t>(m_columns));
    // The records now on the row go (normally only the one the save put at its start): the saved ones take
    // their cells back, and two records never share a cell.
    for (IBM5250_Attr* r = FirstField(); r;) {
        IBM5250_Attr* following = r->Next();
        if (r->position >= start && r->position < end) {
            // Plane 1 already holds the restored marks, so the record goes without unmarking its
            // cell.
            m_fields.Remove(r);
            delete r;
        }
        r = following;
    }
    while (ListElement* element = m_savedFields.Head()) {
        m_savedFields.Remove(element);
        IBM5250_Attr* r = static_cast<IBM5250_Attr*>(element);
        r->prev = r->next = nullptr;
        InsertInOrder(r);
        SetAttributeMark(r->position, true);
    }
    m_savedRow = 0;
    return OSL_OK;
}

// ---- roll -------------------------------------------------------------------------------------------------

oslStatus IBM5250_Screen::Roll(int32_t top, int32_t bottom, uint8_t control)
{
    // The low five bits of control are the distance, 0x80 the direction down. The limits keep the
    // last row out: with 24 rows, bottom reaches 23 at most and top 22. A distance of at most
    // bottom - top leaves at least one line to move.
    const int32_t n = control & 0x1F;
    const bool down = (control & 0x80) != 0;
    if (top <= 0 || top >= m_rows - 1 || bottom <= 1 || bottom > m_rows - 1 || n == 0 || bottom - top < n ||
        !m_planes) {
        return OSL_BAD_PARAMETER;
    }
    // 0-based lines.
    const int32_t first = top - 1;
    const int32_t last = bottom - 1;
    const int32_t overwrittenFrom = down ? first + n : first;
    const int32_t overwrittenTo = down ? last : last - n;
    const uint32_t cols = static_cast<uint32_t>(m_columns);
    auto lineOf = [cols](uint32_t position) { return static_cast<int32_t>(position / cols); };
    // This check precedes the first change, so OSL_BAD_DATA leaves text and records as they were.
    for (IBM5250_Attr* r = FirstField(); r; r = r->Next()) {
        const int32_t line = lineOf(r->position);
        if (line >= overwrittenFrom && line <= overwrittenTo && r->IsInputField()) {
            return OSL_BAD_DATA;
        }
    }
    // The lines that fall out lose their records; the kept ones move with their records.
    const int32_t outFrom = down ? last - n + 1 : first;
    const int32_t outTo = down ? last : first + n - 1;
    for (IBM5250_Attr* r = FirstField(); r;) {
        IBM5250_Attr* following = r->Next();
        const int32_t line = lineOf(r->position);
        if (line >= outFrom && line <= outTo) {
            m_fields.Remove(r);
            delete r;
        }
        r = following;
    }
    const int32_t keptFrom = down ? first : first + n;
    const int32_t keptTo = down ? last - n : last;
    const int32_t delta = down ? n : -n;
    // The kept records shift by one common distance into lines already free of other records, so
    // the list stays sorted without reinsertion.
    for (IBM5250_Attr* r = FirstField(); r; r = r->Next()) {
        const int32_t line = lineOf(r->position);
        if (line >= keptFrom && line <= keptTo) {
            r->position = static_cast<uint32_t>(static_cast<int32_t>(r->position) + delta * m_columns);
        }
    }
    // The text (the attribute bytes with it) moves in one step; the vacated lines keep their characters.
    std::memmove(m_planes[0] + static_cast<uint32_t>(keptFrom + delta) * cols, m_planes[0] + keptFrom * cols,
                 static_cast<size_t>(keptTo - keptFrom + 1) * cols);
    // A vacated line keeps its characters, but an attribute that moved away leaves no attribute byte behind.
    const int32_t vacatedFrom = down ? first : last - n + 1;
    // Plane 1 has not moved, so its marks still show where attributes stood before the roll; this
    // must run before the memset clears them.
    for (uint32_t p = static_cast<uint32_t>(vacatedFrom) * cols; p < static_cast<uint32_t>(vacatedFrom + n) * cols;
         ++p) {
        if (m_planes[1][p] & kAttributeMark) {
            m_planes[0][p] = 0;
        }
    }
    // The marks of the whole range follow the records now there.
    std::memset(m_planes[1] + first * cols, 0, static_cast<size_t>(last - first + 1) * cols);
    for (IBM5250_Attr* r = FirstField(); r; r = r->Next()) {
        const int32_t line = lineOf(r->position);
        if (line >= first && line <= last) {
            SetAttributeMark(r->position, true);
            m_planes[0][r->position] = r->attribute;
        }
    }
    return OSL_OK;
}

// ---- the old-style error text -----------------------------------------------------------------------------

void IBM5250_Screen::ClearErrorText()
{
    std::memset(m_errorText, 0, sizeof m_errorText);
}

// At most kErrorTextSize - 1 bytes go into the zeroed buffer, so a zero always ends the text. The
// caller's text must have length readable bytes.
void IBM5250_Screen::SetErrorText(const char* text, uint32_t length)
{
    ClearErrorText();
    if (!text) {
        return;
    }
    if (length > kErrorTextSize - 1) {
        length = kErrorTextSize - 1;
    }
    std::memcpy(m_errorText, text, length);
}

// Trailing blanks do not count: a text of "AB" and two blanks gives 2, blanks alone give 0.
uint32_t IBM5250_Screen::ErrorTextLength() const
{
    uint32_t n = static_cast<uint32_t>(strnlen(m_errorText, kErrorTextSize));
    while (n > 0 && (m_errorText[n - 1] == ' ' || m_errorText[n - 1] == 0)) {
        --n;
    }
    return n;
}
