/*
 * Carries out what the parser recognises: printable bytes become UTF-16 units on the screen, and
 * controls and sequences move the cursor, erase or shift cells, change modes, switch screens and
 * pages, or send replies. Cell work uses linear positions that count from 1 along the rows; the
 * target is told of each change and the screen's protection marks are kept in step. Four
 * designated character sets are held, of which one is invoked as GL and one as GR; char_set turns
 * that pair into the display charset that ConvertAndWrite uses. Settings live in the current
 * page's config, and a page reset builds a new page from a template, so a setting outlives the
 * reset only if it was also written to the template. The dispatchers return early without a screen
 * or page, and many helpers below rely on that.
 */
#include "ansi/ANSIControls.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "foundation/charmap/chmap.h"

namespace {

constexpr uint16_t kNoSet = 768;  // an id no character set has: the invocation after it changes nothing
// Bit tested in the session's debug flags before character-set traces are formatted.
constexpr unsigned kDebugCharset = 4;
// When the left set has this id, process_string may copy bytes below 0x80 straight into UTF-16
// units without calling the converter.
constexpr uint16_t kAscii = 97;  // ISO 646 US  // the session's debug flag for character-set traces

// Turns a repeat parameter into a count: absent or 0 means 1, so Count(0) is 1 and Count(7) is 7.
uint32_t Count(int32_t p) { return p <= 0 ? 1u : static_cast<uint32_t>(p); }

// Calls erase(first, last) for each run of cells of [from, to] that keep(p) does not keep.
template <typename Keep, typename Erase>
void ForEachErasableRun(uint32_t from, uint32_t to, Keep keep, Erase erase)
{
    // Zero stands for "no open run", which works because linear positions start at 1.
    uint32_t run = 0;
    // The loop goes one position past the range so that a run reaching the end is still closed.
    // With from 3, to 8 and only cell 5 kept, erase is called with (3, 4) and then (6, 8).
    for (uint32_t p = from; p <= to + 1; ++p) {
        // The bound is tested first, so keep is not asked about the position after the range.
        const bool erasable = p <= to && !keep(p);
        if (erasable && run == 0)
            run = p;
        if (!erasable && run != 0) {
            erase(run, p - 1);
            run = 0;
        }
    }
}

// Classes that need another set beside them: SetupScreen and NationalMode then fill G2 and G3 from
// a different charset, and char_set asks for a mixed charset even when both halves are equal.
bool SevenBitOrDouble(uint8_t cls)
{
    return cls == CHMAP_CLASS_7BIT || cls == CHMAP_CLASS_DBCS || cls == CHMAP_CLASS_DBCS2;
}

}  // namespace

ANSIControls::~ANSIControls()
{
    // The ids are copied and the members zeroed first, because ReleaseIfUnused leaves an id alone
    // while it is still the display or transmit charset.
    const uint16_t display = m_display, transmit = m_transmit;
    m_display = m_transmit = 0;
    ReleaseIfUnused(display);
    ReleaseIfUnused(transmit);
}

// A mixed charset of the session is released once neither the display nor the transmit charset is it: the
// library keeps one entry per owner and pair, without a count, and has only a few of them.
void ANSIControls::ReleaseIfUnused(uint16_t id)
{
    // Only ids in the library's mixed range are released, under the same task id that char_set
    // gives as owner when it asks for one.
    if (id >= CHMAP_MIXED_FIRST && id < CHMAP_MIXED_FIRST + CHMAP_MIXED_COUNT && id != m_display && id != m_transmit)
        chmap_ReleaseMixedCharset(id, m_target.GetTaskID());
}

// ---- geometry and state ----

uint32_t ANSIControls::R() const
{
    // At least 1 even without a screen, so that the clamps in Row and Column keep a valid range.
    const ANSIScreen* s = Screen();
    return s && s->rows ? s->rows : 1;
}

uint32_t ANSIControls::C() const
{
    // At least 1 for the same reason as the row count, and because ShiftBack divides by it.
    const ANSIScreen* s = Screen();
    return s && s->columns ? s->columns : 1;
}

// After a write in the last column the target can report a column beyond the page, so both
// coordinates are clamped before they enter any linear arithmetic.
uint32_t ANSIControls::Row() { return std::clamp<uint32_t>(m_target.GetCursorRow(), 1, R()); }
uint32_t ANSIControls::Column() { return std::clamp<uint32_t>(m_target.GetCursorColumn(), 1, C()); }

uint32_t ANSIControls::Mode() const { return m_pages.current ? m_pages.current->config.modeA : 0; }

// The whole mode word is copied to the template after the change, so a page made later, including
// the replacement built by PageReset, starts with the same modes.
void ANSIControls::SetMode(uint32_t bit, bool on)
{
    if (!m_pages.current)
        return;
    uint32_t& mode = m_pages.current->config.modeA;
    mode = on ? (mode | bit) : (mode & ~bit);
    m_pages.tmpl.modeA = mode;
}

// A pending wrap means the last column has just been written and the cursor was left on it. The
// next printable character then starts a new line first if autowrap is on; cursor movements and
// erasures cancel it. The flag belongs to the screen, not to the session.
void ANSIControls::SetPendingWrap(bool on)
{
    if (ANSIScreen* s = Screen())
        s->pendingWrap = on ? 1 : 0;
}

void ANSIControls::ClearWrap() { SetPendingWrap(false); }

bool ANSIControls::PendingWrap() const
{
    const ANSIScreen* s = Screen();
    return s && s->pendingWrap;
}

// Gives the target the page's own wrap flags again. Code that sets the flags to 0 for its own
// writing must come back through here, or the target stays without wrapping.
void ANSIControls::ApplyWrapFlags()
{
    if (m_pages.current)
        m_target.SetWrapFlags(m_pages.current->wrapFlags);
}

// The three members hold the current rendition, but the target writes with its own copy; after
// changing the members, call this before the next character is written.
void ANSIControls::GiveAttributes()
{
    m_target.SetAttributes(m_attributes);
    m_target.SetForegroundColour(m_foreground);
    m_target.SetBackgroundColour(m_background);
}

// ---- shared operations ----

void ANSIControls::EraseIgnoring(uint32_t first, uint32_t last)
{
    ANSIScreen* s = Screen();
    if (!s || !InPage(first, last))
        return;
    // The position is read before the erase and set again after it, so an erase leaves the cursor
    // where the host put it.
    const uint32_t row = Row(), column = Column();
    // A range covering the whole page goes through ClearScreen instead of a range erase. In both
    // branches the erased cells lose their protection marks, so marks and contents agree.
    if (first == 1 && last == Cells()) {
        ANSIClearProtection(s, 1, Cells());
        m_target.ClearScreen();
    } else {
        const Pos a = At(first), b = At(last);
        m_target.EraseRange(a.column, a.row, b.column, b.row);
        ANSIClearProtection(s, first, last);
    }
    SetCursor(row, column);
    ClearWrap();
}

bool ANSIControls::Guarded(uint32_t linear) const
{
    // The "no field" answer is ruled out before the bit test, so that it is not read as a set of
    // attribute bits.
    const uint32_t a = AttributesAt(linear);
    return a != ANSI_FIELD_NONE && (a & ANSI_FIELD_GUARDED);
}

uint32_t ANSIControls::AttributesAt(uint32_t linear) const
{
    const Pos p = At(linear);
    return ANSIFieldAttributesAt(Screen(), p.row, p.column);
}

// Erases a range except for cells in guarded fields. The DECSCA protection mark does not hold this
// erase back: such cells are erased and lose the mark. SelectiveErase is the counterpart that
// tests the mark and not the fields.
void ANSIControls::EraseHonouring(uint32_t first, uint32_t last)
{
    ANSIScreen* s = Screen();
    if (!s || !InPage(first, last))
        return;
    // With the erasure mode set, or with an empty field list (the list head points to itself), no
    // cell can be kept, and the range goes out in one erase instead of a test for each cell.
    if (HasMode(ANSI_MODE_ERM) || s->fields->next == s->fields) {
        EraseIgnoring(first, last);
        return;
    }
    const uint32_t row = Row(), column = Column();
    // Every guarded cell splits the range, so the target may get several erases, each paired with
    // the clearing of the same cells' marks.
    ForEachErasableRun(first, last, [&](uint32_t p) { return Guarded(p); }, [&](uint32_t from, uint32_t to) {
        const Pos a = At(from), b = At(to);
        m_target.EraseRange(a.column, a.row, b.column, b.row);
        ANSIClearProtection(s, from, to);
    });
    SetCursor(row, column);
    ClearWrap();
    ApplyWrapFlags();
}

// Blanks are written with wrapping off, so they end at the row's end: a run over several rows goes row by row.
void ANSIControls::BlanksAt(uint32_t linear, uint32_t count)
{
    // With 80 columns, 100 blanks from column 71 of row 1 are written as 10, 80 and 10 and end in
    // row 3. The cursor is set for each piece and is not restored here; the caller does that.
    while (count > 0) {
        const Pos a = At(linear);
        const uint32_t room = C() - a.column + 1;
        const uint32_t n = count < room ? count : room;
        SetCursor(a.row, a.column);
        m_target.WriteBlanks(n);
        linear += n;
        count -= n;
    }
}

void ANSIControls::SelectiveErase(uint32_t first, uint32_t last)
{
    ANSIScreen* s = Screen();
    if (!s || !InPage(first, last))
        return;
    const uint32_t row = Row(), column = Column();
    m_target.SetWrapFlags(0);
    // Cells carrying the DECSCA mark are kept and the others are overwritten with blanks. No marks
    // have to be cleared afterwards, since only unmarked cells are written.
    ForEachErasableRun(first, last, [&](uint32_t p) {
        const Pos at = At(p);
        return ANSITestProtected(s, at.row, at.column);
    }, [&](uint32_t from, uint32_t to) { BlanksAt(from, to - from + 1); });
    ApplyWrapFlags();
    SetCursor(row, column);
    ClearWrap();
}

// Moves the cells first to last back by n positions, marks included, and blanks what they leave
// behind. Returns false and changes nothing if n is 0, the range is not inside the page, or the
// destination would begin before cell 1. Moving cells 10 to 12 back by 5 puts them at 5 to 7 and
// blanks 8 to 12.
bool ANSIControls::ShiftBack(uint32_t first, uint32_t last, uint32_t n)
{
    ANSIScreen* s = Screen();
    if (!s || n == 0 || first < 1 || first > last || last > Cells() || first <= n)
        return false;
    const Pos a = At(first), b = At(last), d = At(first - n);
    m_target.MoveCellRange(a.column, a.row, b.column, b.row, d.column, d.row);
    ANSIMoveProtection(s, first, last, first - n);
    // The last n cells of the range's old extent: with n beyond the range's length this reaches back before
    // its start, over the cells the moved text no longer covers.
    const uint32_t from = last - n + 1;
    const uint32_t row = Row(), column = Column();
    // Whole rows moved up by whole rows (a scroll): the move has blanked exactly those cells already.
    const uint32_t c = C();
    // With 80 columns, scrolling rows 2 to 24 up by one gives first 81, last 1920 and n 80: first
    // - 1, last and n are all multiples of 80, so the separate erase is skipped.
    const bool rows = (first - 1) % c == 0 && last % c == 0 && n % c == 0 && n <= last - first + 1;
    if (!rows) {
        const Pos e1 = At(from), e2 = At(last);
        m_target.EraseRange(e1.column, e1.row, e2.column, e2.row);
    }
    // The target's own blanking in a scroll does not touch the protection marks kept here, so they
    // are cleared in both cases.
    ANSIClearProtection(s, from, last);
    SetCursor(row, column);
    return true;
}

// The counterpart of ShiftBack: cells move towards the end of the page and the first n positions
// are blanked. It refuses a move whose last cell would leave the page, so callers shorten the
// range first. Moving cells 5 to 7 forward by 2 puts them at 7 to 9 and blanks 5 and 6.
bool ANSIControls::ShiftForward(uint32_t first, uint32_t last, uint32_t n)
{
    ANSIScreen* s = Screen();
    if (!s || n == 0 || first < 1 || first > last || last > Cells() || last + n > Cells())
        return false;
    const Pos a = At(first), b = At(last), d = At(first + n);
    m_target.MoveCellRange(a.column, a.row, b.column, b.row, d.column, d.row);
    ANSIMoveProtection(s, first, last, first + n);
    const uint32_t to = first + n - 1;  // the first n cells, past the range's end when n is longer
    const uint32_t row = Row(), column = Column();
    const Pos e1 = At(first), e2 = At(to);
    m_target.EraseRange(e1.column, e1.row, e2.column, e2.row);
    ANSIClearProtection(s, first, to);
    SetCursor(row, column);
    return true;
}

// Expects a screen, and a row at or below the top margin: only the bottom margin is checked here,
// the rest is up to the caller.
void ANSIControls::InsertLines(uint32_t row, uint32_t n)
{
    const ANSIScreen* s = Screen();
    const uint32_t bottom = static_cast<uint32_t>(s->bottomMargin);
    if (bottom < row)
        return;
    // Rows pushed past the bottom margin are lost. With row 20 and bottom margin 24, n = 4 moves
    // row 20 to row 24 and blanks 20 to 23, while n = 5 leaves nothing to move and erases the five
    // rows.
    if (bottom - row < n)
        EraseIgnoring(Linear(row, 1), Linear(bottom, C()));
    else
        ShiftForward(Linear(row, 1), Linear(bottom - n, C()), n * C());
}

// Has the same preconditions as InsertLines; rows below the bottom margin do not move.
void ANSIControls::DeleteLines(uint32_t row, uint32_t n)
{
    const ANSIScreen* s = Screen();
    const uint32_t bottom = static_cast<uint32_t>(s->bottomMargin);
    if (bottom < row)
        return;
    // With row 20 and bottom margin 24, n = 4 moves row 24 up to row 20 and blanks the rest; from
    // n = 5 on no row is left to move up, so all five are erased.
    if (n < bottom - row + 1)
        ShiftBack(Linear(row + n, 1), Linear(bottom, C()), n * C());
    else
        EraseIgnoring(Linear(row, 1), Linear(bottom, C()));
}

void ANSIControls::Index()
{
    const ANSIScreen* s = Screen();
    if (!s)
        return;
    const uint32_t r = Row(), top = s->topMargin, bottom = s->bottomMargin;
    // Scrolling happens only with the cursor exactly on the bottom margin. A region of a single
    // row has no second row to move up, so that row is erased. Below the region the cursor simply
    // goes down and stops at the last row.
    if (r == bottom) {
        if (top == bottom)
            EraseIgnoring(Linear(bottom, 1), Linear(bottom, C()));
        else
            ShiftBack(Linear(top + 1, 1), Linear(bottom, C()), C());
    } else if (r < R()) {
        SetCursor(r + 1, Column());
    }
    ClearWrap();
}

void ANSIControls::ReverseIndex()
{
    const ANSIScreen* s = Screen();
    if (!s)
        return;
    const uint32_t r = Row();
    // On the top margin a blank row is inserted, which pushes the region down and drops its bottom
    // row; elsewhere the cursor moves up and stops at row 1.
    if (r == static_cast<uint32_t>(s->topMargin))
        InsertLines(r, 1);
    else if (r > 1)
        SetCursor(r - 1, Column());
    ClearWrap();
}

void ANSIControls::CarriageReturn()
{
    SetCursor(Row(), 1);
    ClearWrap();
}

void ANSIControls::NextLine()
{
    Index();
    CarriageReturn();
}

// Searches only the cursor's row. Without a stop to the right the cursor stays where it is, and a
// pending wrap is left alone as well.
void ANSIControls::Tab()
{
    const ANSIScreen* s = Screen();
    const uint32_t r = Row();
    for (uint32_t c = Column() + 1; c <= C(); ++c)
        if (ANSITestCharTab(s, r, c)) {
            SetCursor(r, c);
            return;
        }
}

// The field between character tab stops around the cursor: from the stop at or before it (linear search
// back) to the cell before the next stop after it.
bool ANSIControls::FieldAroundCursor(uint32_t& start, uint32_t& end)
{
    const ANSIScreen* s = Screen();
    if (!s)
        return false;
    const uint32_t here = Linear(Row(), Column());
    // Zero means "not found", and both ends must be found for the function to succeed. As
    // positions are linear, the search continues across row ends. With stops in columns 9 and 17
    // of a row and the cursor in column 12, the field is columns 9 to 16.
    start = 0;
    for (uint32_t p = here; p >= 1; --p) {
        const Pos a = At(p);
        if (ANSITestCharTab(s, a.row, a.column)) {
            start = p;
            break;
        }
    }
    end = 0;
    for (uint32_t p = here + 1; p <= Cells(); ++p) {
        const Pos a = At(p);
        if (ANSITestCharTab(s, a.row, a.column)) {
            end = p - 1;
            break;
        }
    }
    return start != 0 && end != 0;
}

// Gives the last cell that inserting or deleting characters may affect; end is meaningful only
// when the result is true.
bool ANSIControls::ExtentEnd(uint32_t& end)
{
    const ANSIPage* page = m_pages.current;
    if (!page)
        return false;
    // These are stored codes, not the host's parameter values: 0 is the page, 2 the line, 1 the
    // field between tab stops, and anything else the defined field at the cursor. CSI Q does the
    // mapping.
    switch (page->config.editExtent) {
    case 0:
        end = Cells();
        return true;
    case 2:
        end = Linear(Row(), C());
        return true;
    case 1: {
        uint32_t start;
        return FieldAroundCursor(start, end);
    }
    default: {
        const ANSIField* f = ANSIFindField(Screen(), Row(), Column(), ~0u);
        if (!f)
            return false;
        end = Linear(f->endRow, f->endColumn);
        return true;
    }
    }
}

// ---- screen output ----

void ANSIControls::PutChar(uint16_t unit, bool advance)
{
    // Control codes and DEL are not drawn. Because of the early return, a single shift in force is
    // not used up by them.
    if (unit < 0x20 || (unit >= 0x7F && unit <= 0x9F))
        return;
    ANSIScreen* s = Screen();
    if (!s)
        return;
    // A wrap left over from the previous character is carried out now, before insert mode makes
    // room, so that the room is made in the new row.
    if (PendingWrap() && HasMode(ANSI_MODE_DECAWM))
        NextLine();
    if (HasMode(ANSI_MODE_IRM))
        InsertChars(1);
    const uint32_t row = Row(), column = Column();
    // The cell takes the current DECSCA state, which also removes an older mark when protection is
    // off.
    ANSISetProtected(s, row, column, m_decsca);
    m_target.SetWrapFlags(0);
    m_target.WriteChar(unit);
    ApplyWrapFlags();
    if (advance) {
        // After a write in the last column the target may stand past the page or in another row.
        // Either counts as the end of the row: the cursor goes back onto the last column and the
        // wrap is only remembered.
        const bool last = m_target.GetCursorColumn() > C() || m_target.GetCursorRow() != row;
        SetPendingWrap(last);
        if (last)
            SetCursor(row, C());
    } else {
        SetCursor(row, column);
    }
    if (m_singleShift)
        EndSingleShift();
}

void ANSIControls::PutChars(const uint16_t* units, size_t count, bool advance)
{
    ANSIScreen* s = Screen();
    if (!s || count == 0)
        return;
    // Kept for a caller that passes advance as false, for whom the cursor returns here at the end.
    const uint32_t row0 = Row(), column0 = Column();
    // A single shift covers one character, so the first unit goes through PutChar, which ends the
    // shift.
    if (m_singleShift) {
        PutChar(units[0], true);
        ++units;
        --count;
    }
    if (count == 0)
        return;
    // The remembered wrap has to happen before room is made, otherwise insert mode would shift
    // cells in the old row.
    if (PendingWrap() && HasMode(ANSI_MODE_DECAWM))
        NextLine();
    if (advance)
        ClearWrap();
    // Insert mode makes room for the text line by line, as much as the line can take, so the screen is the
    // same however the host's bytes were cut into runs.
    const bool insert = HasMode(ANSI_MODE_IRM);
    const uint32_t columns = C();
    auto makeRoom = [&](size_t from) {
        if (insert)
            InsertChars(static_cast<uint32_t>(std::min<size_t>(count - from, columns - Column() + 1)));
    };
    makeRoom(0);
    const bool autowrap = HasMode(ANSI_MODE_DECAWM);
    m_target.SetWrapFlags(0);
    uint32_t row = Row();
    for (size_t i = 0; i < count;) {
        // Wrapping is off while the run is written, so the cursor stays on its row: the target writes up to the
        // last column in one call.
        uint32_t before[ANSI_RUN_MAX];
        // The target reports in before the column each unit was written to; the protection marks
        // below are set from these columns.
        const size_t wrote =
            m_target.WriteCharsInRow(units + i, std::min<size_t>(count - i, ANSI_RUN_MAX), columns, before);
        // If the target accepts nothing, i would not move on, and the loop has to end here.
        if (wrote == 0)
            break;
        // When the mark table covers this row it is written directly, one byte per cell in row
        // order. Otherwise ANSISetProtected is called for each cell.
        if (s->protection != nullptr && row >= 1 && row <= s->rows && columns <= s->columns) {
            uint8_t* protection = s->protection + static_cast<size_t>(row - 1) * s->columns;
            const uint8_t mark = m_decsca ? 1 : 0;
            for (size_t k = 0; k < wrote; ++k)
                protection[std::clamp<uint32_t>(before[k], 1, columns) - 1] = mark;
        } else {
            for (size_t k = 0; k < wrote; ++k)
                ANSISetProtected(s, row, std::clamp<uint32_t>(before[k], 1, columns), m_decsca);
        }
        i += wrote;
        // The cursor is still inside the row, so the next piece continues from there.
        if (m_target.GetCursorColumn() <= columns)
            continue;
        // The last unit went into the last column.
        if (i == count) {
            // Text that ends exactly in the last column leaves a pending wrap instead of a new
            // line, so a carriage return that follows does not produce an extra row.
            SetCursor(row, columns);
            if (advance)
                SetPendingWrap(true);
        } else if (autowrap) {
            // NextLine may scroll, so it runs with the page's own wrap flags. They are switched
            // off again once room has been made in the new row.
            ApplyWrapFlags();
            SetCursor(row, columns);
            NextLine();
            makeRoom(i);
            m_target.SetWrapFlags(0);
            row = Row();
        } else {
            // Without autowrap the next character goes to the last column again, each with room of its own.
            SetCursor(row, columns);
            if (insert)
                InsertChars(1);
        }
    }
    ApplyWrapFlags();
    if (!advance)
        SetCursor(row0, column0);
}

void ANSIControls::PrintRun(const uint8_t* bytes, size_t count) { process_string(bytes, count); }

void ANSIControls::PrintUnit(uint16_t unit) { PutChars(&unit, 1, true); }

void ANSIControls::process_string(const uint8_t* bytes, size_t count)
{
    // With ASCII invoked into GL, the bytes below 0x80 are their own characters: only the runs of upper-half
    // bytes need the converter.
    if (m_lowerIsAscii && !m_singleShift && m_carryCount == 0) {
        // Splits the bytes at changes between the lower and upper half: 'a' 'b' 0xE4 'c' gives two
        // units copied, one byte converted and one unit copied.
        size_t at = 0;
        while (at < count) {
            size_t end = at;
            if (bytes[at] < 0x80) {
                uint16_t units[ANSI_RUN_MAX];
                while (end < count && bytes[end] < 0x80 && end - at < ANSI_RUN_MAX) {
                    units[end - at] = bytes[end];
                    ++end;
                }
                PutChars(units, end - at, true);
            } else {
                while (end < count && bytes[end] >= 0x80)
                    ++end;
                ConvertAndWrite(bytes + at, end - at);
            }
            at = end;
            // The conversion may have kept an unfinished character in m_carry. The bytes after it,
            // even those below 0x80, may belong to that character, so the rest of the run goes
            // through the converter.
            if (m_singleShift || !m_lowerIsAscii || m_carryCount != 0) {
                ConvertAndWrite(bytes + at, count - at);
                return;
            }
        }
        return;
    }
    ConvertAndWrite(bytes, count);
}

void ANSIControls::ConvertAndWrite(const uint8_t* bytes, size_t count)
{
    // Large enough for the carried bytes of the previous run plus one full run.
    uint8_t run[ANSI_RUN_MAX + sizeof m_carry];
    size_t length = m_carryCount;
    std::memcpy(run, m_carry, m_carryCount);
    // Relies on the interface's limit of ANSI_RUN_MAX bytes for a run; bytes beyond it would not
    // be written.
    count = std::min(count, ANSI_RUN_MAX);
    std::memcpy(run + length, bytes, count);
    length += count;
    m_carryCount = 0;
    size_t at = 0;
    uint16_t out[ANSI_RUN_MAX + 1];
    while (at < length) {
        // During a single shift only one byte is offered, because the display charset changes back
        // after that character and the following bytes must be converted with the restored set.
        // The display charset is therefore read afresh in each turn.
        const size_t piece = m_singleShift ? 1 : length - at;
        CharsetBuffer source{m_display, static_cast<uint16_t>(piece), static_cast<uint16_t>(piece), 0, run + at};
        // One unit of out is withheld from the converter, so there is room for the replacement
        // character even when the rest is full.
        CharsetBuffer destination{CHMAP_UTF16, sizeof out - 2, 0, 0, reinterpret_cast<uint8_t*>(out)};
        const int result = CharConvert(&source, &destination, CHMAP_MODE_ADVANCE);
        // With the advance mode the converter leaves the number of unread bytes in source.length,
        // so the difference is what it used up.
        const size_t consumed = piece - source.length;
        size_t units = destination.length / 2;
        if (result != CHMAP_OK && result != CHMAP_INCOMPLETE) {
            if (m_debugFlags & ANSI_DEBUG_UNKNOWN) {
                char text[64];
                std::snprintf(text, sizeof text, "ANSI: unconvertable character: %c (%d)", run[at + consumed],
                              run[at + consumed]);
                m_link.Trace("process_string", text);
            }
            // Units converted before the bad byte are kept and written together with one U+FFFD.
            // The bad byte is then skipped, and conversion resumes behind it.
            out[units++] = 0xFFFD;
            PutChars(out, units, true);
            at += consumed + 1;
            continue;
        }
        if (units == 0) {
            // An incomplete character waits for the next run.
            const size_t rest = std::min(length - at, sizeof m_carry);
            std::memcpy(m_carry, run + at, rest);
            m_carryCount = rest;
            return;
        }
        // PutChar ends the shift and selects the previous sets again, so the next turn converts
        // with those.
        if (m_singleShift) {
            PutChar(out[0], true);
            at += 1;
            continue;
        }
        PutChars(out, units, true);
        at += consumed;
        // Progress is required: units produced without any byte consumed would otherwise repeat
        // for ever.
        if (consumed == 0)
            break;
    }
}

// ---- C0 / C1 controls ----

void ANSIControls::Execute(int control)
{
    if (!Screen())
        return;
    switch (control) {
    case 0x05: SendAnswerback(); break;
    case 0x07: m_link.Bell(); break;
    case 0x08:
        // Backspace stops in column 1 and does not go back to the previous row.
        SetCursor(Row(), Column() > 1 ? Column() - 1 : 1);
        ClearWrap();
        break;
    case 0x09: Tab(); break;
    case 0x0A:
        Index();
        // In line feed/new line mode a line feed also returns to column 1; otherwise the column is
        // kept.
        if (HasMode(ANSI_MODE_LNM))
            CarriageReturn();
        ClearWrap();
        break;
    case 0x0B: LineTab(1); break;
    case 0x0D: CarriageReturn(); break;
    // Shift out and shift in replace only the GL set; the GR set is passed through unchanged.
    case 0x0E: LockingShift(1, m_gr); break;
    case 0x0F: LockingShift(0, m_gr); break;
    case 0x84: Index(); break;
    case 0x85: NextLine(); break;
    case 0x86: AreaStart(ANSI_AREA_SELECTED); break;
    case 0x87: AreaEnd(ANSI_AREA_SELECTED); break;
    case 0x88: ANSISetCharTabColumn(Screen(), Row(), Column(), true, HasMode(ANSI_MODE_TSM)); break;
    case 0x89: Justify(); break;
    case 0x8A: ANSISetLineTab(Screen(), Row(), true); break;
    case 0x8D: ReverseIndex(); break;
    case 0x8E: SingleShift(2); break;
    case 0x8F: SingleShift(3); break;
    case 0x96: AreaStart(ANSI_AREA_GUARDED); break;
    case 0x97: AreaEnd(ANSI_AREA_GUARDED); break;
    default: break;
    }
}

void ANSIControls::EscDispatch(int intermediate, int final)
{
    if (!Screen())
        return;
    if (intermediate == ' ') {
        switch (final) {
        // This mode decides the form of the replies, ESC sequences or single C1 bytes, and is also
        // consulted by C1ControlsRecognised.
        case 'F': SetMode(ANSI_MODE_7BIT, true); break;
        case 'G': SetMode(ANSI_MODE_7BIT, false); break;
        case 'L': case 'M':
            m_g[0] = 97;
            // char_set returns early on an id of unknown class, so the display charset stays for
            // now. The changed G sets and invocations still count at the next designation or
            // shift.
            m_g[2] = kNoSet;
            m_gl = 0;
            m_gr = 2;
            char_set(m_g[m_gl], m_g[m_gr], false);
            break;
        case 'N':
            m_g[0] = 97;
            m_gl = 0;
            char_set(m_g[m_gl], m_g[m_gr], false);
            break;
        default: break;
        }
        return;
    }
    if (intermediate == '%') {
        // Choosing UTF-8 leaves the G sets as they are, which is how ESC % @ can go back to them.
        if (final == 'G')
            char_set(CHMAP_UTF8, CHMAP_UTF8, false);
        else if (final == '@')
            char_set(m_g[m_gl], m_g[m_gr], false);
        return;
    }
    switch (final) {
    case '7': SaveCursor(); break;
    case '8': RestoreCursor(); break;
    case 'Z': SendDeviceAttributes(); break;
    case '`': SetMode(ANSI_MODE_KAM, true); break;
    case 'b': SetMode(ANSI_MODE_KAM, false); break;
    case 'c': ResetToInitialState(); break;
    case 'n': LockingShift(2, m_gr); break;
    case 'o': LockingShift(3, m_gr); break;
    case '|': LockingShift(m_gl, 3); break;
    case '}': LockingShift(m_gl, 2); break;
    case '~': LockingShift(m_gl, 1); break;
    default: break;
    }
}

// ---- control sequences ----

void ANSIControls::CsiDispatch(const ANSIControlSequence& s)
{
    if (!Screen())
        return;
    const int32_t p1 = s.Param(0);
    // n is the first parameter as a repeat count, while p1 keeps a 0 for the functions in which 0
    // is a selector of its own.
    const uint32_t n = Count(p1);
    const uint32_t r = Row(), c = Column();
    if (s.leader == '?') {
        switch (s.final) {
        case 'J': EraseInPage(p1, true); break;
        case 'K': EraseInLine(p1, true); break;
        case 'h': SetPrivateModes(s, true); break;
        case 'l': SetPrivateModes(s, false); break;
        case 'n':
            // Each parameter is handled separately, so a sequence asking twice gets two replies.
            for (int i = 0; i < s.count; ++i)
                if (s.params[i] == 15) {
                    const bool ready = m_link.PrinterReady();
                    const bool seven = HasMode(ANSI_MODE_7BIT);
                    const char* text = seven ? (ready ? "\033[?10n" : "\033[?11n") : (ready ? "\x9b?10n" : "\x9b?11n");
                    Reply(text, std::strlen(text));
                }
            break;
        default: break;
        }
        return;
    }
    if (s.leader == '>') {
        switch (s.final) {
        case 'c': ShowSavedScreen(p1 == 0 ? 1 : p1); break;
        case 'f':
            if (s.count == 1)  // a download has exactly one parameter
                m_link.HostDefinedForm(p1);
            break;
        case 'J':
            if (p1 == 2)
                ANSIDeleteFields(Screen());
            break;
        case 'm': CellRendition(s); break;
        case 'o': DefineField(s, true); break;
        case 'p':
            // While editMode is 1 the echo mode is left alone, as with mode 12 in SetModes.
            if (Page()->config.editMode != 1)
                Page()->config.echoMode = p1 == 0 ? 1 : 2;
            break;
        case 's': SwitchPage(p1); break;
        case 't': Timing(p1); break;
        default: break;
        }
        return;
    }
    if (s.intermediate == '!') {
        ResetToInitialState();  // DECSTR
        return;
    }
    if (s.intermediate == '"') {
        if (s.final == 'q') {
            // Parameters 0 and 2 end the protection of cells written from now on and 1 starts it;
            // other values leave the state as it is. Cells already on the screen keep their marks.
            if (p1 == 0 || p1 == 2)
                m_decsca = false;
            else if (p1 == 1)
                m_decsca = true;
        } else {
            ConformanceLevel(p1, s.Param(1));
        }
        return;
    }
    switch (s.final) {
    case '@': InsertChars(std::min(n, Cells())); break;
    case 'A': CursorUp(n); break;
    case 'B': CursorDown(n); break;
    case 'C': SetCursor(r, std::min(c + std::min(n, C()), C())); break;
    case 'D':
        SetCursor(r, c > n ? c - n : 1);
        ClearWrap();
        break;
    case 'E':
        CarriageReturn();
        // The count is limited to the number of rows, so a large parameter costs no more than one
        // page of line feeds, each of which may scroll.
        for (uint32_t i = 0; i < std::min(n, R()); ++i)
            Index();
        break;
    case 'F':
        CarriageReturn();
        for (uint32_t i = 0; i < std::min(n, R()); ++i)
            ReverseIndex();
        break;
    case 'G': case '`':
        SetCursor(r, std::min(n, C()));
        ClearWrap();
        break;
    case 'H': case 'f': {
        // Row and column count from 1 and 0 means 1, so CSI H goes home. Each is limited
        // separately: CSI 30;200 H on a page of 24 by 80 goes to row 24, column 80. The margins
        // play no part.
        const uint32_t row = static_cast<uint32_t>(p1 == 0 ? 1 : p1);
        const uint32_t p2 = static_cast<uint32_t>(s.Param(1));
        SetCursor(std::min(row, R()), std::min(p2 == 0 ? 1u : p2, C()));
        ClearWrap();
        break;
    }
    case 'I':
        for (uint32_t i = 0; i < std::min(n, C()); ++i)
            Tab();
        ClearWrap();
        break;
    case 'J': EraseInPage(p1, false); break;
    case 'K': EraseInLine(p1, false); break;
    case 'L':
        // Inserting lines has no effect with the cursor outside the margins, which also meets the
        // precondition of InsertLines.
        if (r >= static_cast<uint32_t>(Screen()->topMargin) && r <= static_cast<uint32_t>(Screen()->bottomMargin)) {
            const uint32_t count = std::min(n, R());
            InsertLines(r, count);
            // With TSM set the character tab stops in the inserted rows are cleared, up to the
            // bottom margin.
            if (HasMode(ANSI_MODE_TSM))
                for (uint32_t row = r; row < r + count && row <= static_cast<uint32_t>(Screen()->bottomMargin); ++row)
                    for (uint32_t col = 1; col <= C(); ++col)
                        ANSISetCharTab(Screen(), row, col, false);
        }
        break;
    case 'M':
        if (r >= static_cast<uint32_t>(Screen()->topMargin) && r <= static_cast<uint32_t>(Screen()->bottomMargin))
            DeleteLines(r, std::min(n, R()));
        ClearWrap();
        break;
    case 'N': EraseInField(p1); break;
    case 'O': EraseInArea(p1); break;
    case 'P': DeleteChars(std::min(n, Cells())); break;
    case 'Q':
        for (int i = 0; i < s.count; ++i) {
            // Translates the parameter into the code ExtentEnd tests: 0 stays 0 (page), 1 becomes
            // 2 (line), 2 becomes 1 (between tab stops) and 3 stays 3 (defined field). The
            // template is written too, so the choice outlives a page reset.
            static const uint16_t stored[4] = {0, 2, 1, 3};
            if (s.params[i] >= 0 && s.params[i] <= 3) {
                Page()->config.editExtent = stored[s.params[i]];
                m_pages.tmpl.editExtent = stored[s.params[i]];
            }
        }
        break;
    case 'U': ChangeScreen(n, true); break;
    case 'V': ChangeScreen(n, false); break;
    case 'W':
        for (int i = 0; i < s.count; ++i)
            TabControl(s.params[i]);
        break;
    case 'X': {
        const uint32_t here = Linear(r, c);
        // The range is linear and runs into the next row: with 80 columns, CSI 5 X in column 78
        // erases columns 78 to 80 and the first two cells of the row below. It is cut at the end
        // of the page.
        EraseHonouring(here, std::min<uint32_t>(here + n - 1, Cells()));
        ClearWrap();
        break;
    }
    case 'Y': LineTab(n); break;
    case 'Z': BackTab(n); break;
    case 'a':
        SetCursor(r, std::min(c + std::min(n, C()), C()));
        ClearWrap();
        break;
    case 'c': SendDeviceAttributes(); break;
    case 'd':
        SetCursor(std::min(n, R()), c);
        ClearWrap();
        break;
    case 'e':
        SetCursor(std::min(r + std::min(n, R()), R()), c);
        ClearWrap();
        break;
    case 'g':
        for (int i = 0; i < s.count; ++i)
            TabClear(s.params[i]);
        break;
    case 'h': SetModes(s, true); break;
    case 'l': SetModes(s, false); break;
    case 'm':
        // Parsing starts at parameter 0 and works directly on the current rendition, which is then
        // passed to the target.
        GraphicRendition(s, 0, m_attributes, m_foreground, m_background);
        GiveAttributes();
        break;
    case 'n': DeviceStatus(s); break;
    case 'o': DefineField(s, false); break;
    case 'r': SetMargins(p1, s.Param(1)); break;
    default: break;
    }
}

void ANSIControls::CursorUp(uint32_t n)
{
    const uint32_t top = Screen()->topMargin;
    uint32_t r = Row();
    // The test is for equality with the margin, so a cursor above the region can still move. With
    // margins 5 and 20, CSI 10 A from row 8 stops at row 5, and from row 3 at row 1.
    for (uint32_t i = 0; i < n && r != top && r != 1; ++i)
        --r;
    SetCursor(r, Column());
    ClearWrap();
}

void ANSIControls::CursorDown(uint32_t n)
{
    const uint32_t bottom = Screen()->bottomMargin;
    uint32_t r = Row();
    // Mirrors CursorUp: with margins 5 and 20, a cursor in row 18 stops at row 20, while one in
    // row 22 may go on to the last row of the page.
    for (uint32_t i = 0; i < n && r != bottom && r != R(); ++i)
        ++r;
    SetCursor(r, Column());
    ClearWrap();
}

void ANSIControls::BackTab(uint32_t n)
{
    const uint32_t r = Row();
    uint32_t c = Column();
    bool moved = false;
    for (uint32_t i = 0; i < std::min(n, C()); ++i) {
        uint32_t found = 0;
        for (uint32_t col = c - 1; col >= 1 && col < c; --col)
            if (ANSITestCharTab(Screen(), r, col)) {
                found = col;
                break;
            }
        // With fewer stops than asked for, the cursor ends on the leftmost stop found. If there
        // was none at all, neither the cursor nor a pending wrap changes.
        if (found == 0)
            break;
        c = found;
        moved = true;
    }
    if (moved) {
        SetCursor(r, c);
        ClearWrap();
    }
}

// Moves down to the n-th line tab stop, keeping the column. If fewer stops follow, it ends at the
// last one found, or stays in its row if there is none.
void ANSIControls::LineTab(uint32_t n)
{
    uint32_t r = Row();
    for (uint32_t i = 0; i < std::min(n, R()); ++i) {
        uint32_t found = 0;
        for (uint32_t row = r + 1; row <= R(); ++row)
            if (ANSITestLineTab(Screen(), row)) {
                found = row;
                break;
            }
        if (found == 0)
            break;
        r = found;
    }
    SetCursor(r, Column());
}

void ANSIControls::Justify()
{
    uint32_t start, end;
    if (!FieldAroundCursor(start, end))
        return;
    const uint32_t here = Linear(Row(), Column());
    // With the cursor on the first cell there is no text before it to move, and the field is just
    // blanked.
    if (here == start)
        EraseIgnoring(start, end);
    else
        ShiftForward(start, here - 1, end - (here - 1));
    // The text between field start and cursor has been moved to end at the field's last cell, and
    // the cursor goes to the stop after it. For a field at 9 to 16 and the cursor at 12, cells 9
    // to 11 move by 5 to 14 to 16 and the cursor goes to 17.
    const Pos next = At(std::min(end + 1, Cells()));
    SetCursor(next.row, next.column);
    ClearWrap();
}

// Acts on the current screen only; values 0 and 2 pass on the TSM state, which the tab functions
// need to choose the rows concerned.
void ANSIControls::TabClear(int32_t p)
{
    ANSIScreen* s = Screen();
    const uint32_t r = Row(), c = Column();
    const bool tsm = HasMode(ANSI_MODE_TSM);
    switch (p) {
    case 0: ANSISetCharTabColumn(s, r, c, false, tsm); break;
    case 1: ANSISetLineTab(s, r, false); break;
    case 2:
        for (uint32_t col = 1; col <= C(); ++col)
            ANSISetCharTabColumn(s, r, col, false, tsm);
        break;
    case 3: ANSIClearCharTabs(s); break;
    case 4: ANSIClearLineTabs(s); break;
    default: break;
    }
}

void ANSIControls::TabControl(int32_t p)
{
    ANSIScreen* s = Screen();
    const uint32_t r = Row(), c = Column();
    const bool tsm = HasMode(ANSI_MODE_TSM);
    ANSIPage* page = Page();
    switch (p) {
    case 0: ANSISetCharTabColumn(s, r, c, true, tsm); break;
    case 1: ANSISetLineTab(s, r, true); break;
    case 2: TabClear(0); break;
    case 3: ANSISetLineTab(s, r, false); break;
    case 4: TabClear(2); break;
    case 5:
        // Values 5 and 6 reach every screen of the page. The ring's head is not a screen itself,
        // so the walk starts after it and ends on meeting it again.
        for (ANSIScreen* x = page->ring->next; x != page->ring; x = x->next)
            ANSIClearCharTabs(x);
        break;
    case 6:
        for (ANSIScreen* x = page->ring->next; x != page->ring; x = x->next)
            ANSIClearLineTabs(x);
        break;
    default: break;
    }
}

void ANSIControls::InsertChars(uint32_t n)
{
    uint32_t end;
    if (!ExtentEnd(end))
        return;
    const uint32_t here = Linear(Row(), Column());
    if (end < here)
        return;
    // Cells pushed past the extent's end are lost. With the cursor at 10, end 80 and n = 5, cells
    // 10 to 75 move to 15 to 80; from n = 71 on nothing would remain, so 10 to 80 are erased.
    if (end - here < n)
        EraseIgnoring(here, end);
    else
        ShiftForward(here, end - n, n);
}

void ANSIControls::DeleteChars(uint32_t n)
{
    uint32_t end;
    if (ExtentEnd(end)) {
        const uint32_t here = Linear(Row(), Column());
        // With the cursor at 10, end 80 and n = 5, cells 15 to 80 move back to 10 and 76 to 80
        // become blank. If no cell is left behind the deleted ones, the stretch up to the end is
        // erased instead.
        if (here + n <= Cells() && here + n <= end)
            ShiftBack(here + n, end, n);
        else if (here <= end)
            EraseIgnoring(here, end);
    }
    ClearWrap();
}

void ANSIControls::EraseInLine(int32_t p, bool selective)
{
    const uint32_t r = Row(), here = Linear(r, Column());
    uint32_t first, last;
    switch (p) {
    case 0: first = here; last = Linear(r, C()); break;
    case 1: first = Linear(r, 1); last = here; break;
    case 2: first = Linear(r, 1); last = Linear(r, C()); break;
    // An unknown selector returns before anything is changed, the pending wrap included.
    default: return;
    }
    if (selective)
        SelectiveErase(first, last);
    else
        EraseHonouring(first, last);
    ClearWrap();
}

void ANSIControls::EraseInPage(int32_t p, bool selective)
{
    const uint32_t here = Linear(Row(), Column());
    uint32_t first, last;
    switch (p) {
    case 0: first = here; last = Cells(); break;
    case 1: first = 1; last = here; break;
    case 2: first = 1; last = Cells(); break;
    default: return;
    }
    if (selective) {
        SelectiveErase(first, last);
        return;
    }
    EraseHonouring(first, last);
    ClearWrap();
    // Without field overlap a non-selective erase also rebuilds the page. PageReset frees the old
    // page with its screens, so pointers to them must not be used after this call.
    if (!Page()->config.fieldOverlap)
        PageReset();
}

void ANSIControls::EraseInField(int32_t p)
{
    uint32_t start, end;
    // Without a tab stop on both sides of the cursor there is no field, and nothing is erased.
    if (!FieldAroundCursor(start, end))
        return;
    const uint32_t here = Linear(Row(), Column());
    switch (p) {
    case 0: EraseHonouring(here, end); break;
    case 1: EraseHonouring(start, here); break;
    case 2: EraseHonouring(start, end); break;
    default: break;
    }
    ClearWrap();
}

// Works on the defined field that contains the cursor, where EraseInField uses tab stops. Outside
// any field nothing happens.
void ANSIControls::EraseInArea(int32_t p)
{
    const ANSIField* f = ANSIFindField(Screen(), Row(), Column(), ~0u);
    if (!f)
        return;
    const uint32_t start = Linear(f->startRow, f->startColumn), end = Linear(f->endRow, f->endColumn);
    const uint32_t here = Linear(Row(), Column());
    switch (p) {
    case 0: EraseHonouring(here, end); break;
    case 1: EraseHonouring(start, here); break;
    case 2: EraseHonouring(start, end); break;
    default: break;
    }
    ClearWrap();
}

void ANSIControls::SetMargins(int32_t top, int32_t bottom)
{
    if (top > bottom || bottom > static_cast<int32_t>(R()) || top < 0)
        return;
    // Zero stands for the edge of the page, so CSI r without parameters makes the whole page the
    // region.
    const uint32_t t = top == 0 ? 1 : top, b = bottom == 0 ? R() : bottom;
    // The region is held twice and both copies must agree: Index, ReverseIndex and the line
    // functions read the screen's margins, and ShowScreen hands them to the target when the screen
    // comes back.
    m_target.SetScrollRegion(t, b);
    Screen()->topMargin = t;
    Screen()->bottomMargin = b;
    // The cursor goes home: a character written in the last column before no longer wraps the next one.
    SetCursor(1, 1);
    ClearWrap();
}

void ANSIControls::SaveCursor()
{
    // There is one saved set for each page, separate from the one SwitchPage uses. Character sets
    // and the DECSCA state are not part of it.
    ANSICursorSet& set = Page()->decsc;
    set.column = Column();
    set.row = Row();
    set.attributes = m_attributes;
    set.foreground = m_foreground;
    set.background = m_background;
}

void ANSIControls::RestoreCursor()
{
    const ANSICursorSet& set = Page()->decsc;
    SetCursor(set.row, set.column);
    m_attributes = static_cast<uint16_t>(set.attributes);
    m_foreground = set.foreground;
    m_background = set.background;
    GiveAttributes();
    ClearWrap();
}

void ANSIControls::SetModes(const ANSIControlSequence& s, bool on)
{
    static const struct { int32_t value; uint32_t bit; } modes[] = {
        {1, ANSI_MODE_GATM}, {2, ANSI_MODE_KAM}, {3, ANSI_MODE_CRM}, {4, ANSI_MODE_IRM}, {6, ANSI_MODE_ERM},
        {14, ANSI_MODE_FETM}, {15, ANSI_MODE_MATM}, {16, ANSI_MODE_TTM}, {17, ANSI_MODE_SATM},
        {18, ANSI_MODE_TSM}, {20, ANSI_MODE_LNM},
    };
    for (int i = 0; i < s.count; ++i) {
        const int32_t v = s.params[i];
        // Mode 12 has no bit in the mode word: it sets the echo mode of the current page, and the
        // template is not changed.
        if (v == 12) {
            if (Page()->config.editMode != 1)
                Page()->config.echoMode = on ? 2 : 0;
            continue;
        }
        for (const auto& m : modes)
            if (m.value == v)
                SetMode(m.bit, on);
    }
}

void ANSIControls::SetAutowrap(bool on)
{
    SetMode(ANSI_MODE_DECAWM, on);
    if (ANSIPage* page = Page()) {
        // Autowrap is kept in two places that must agree: the mode bit is read when characters are
        // written here, and the lowest wrap flag is what the target follows.
        page->wrapFlags = on ? (page->wrapFlags | 1) : (page->wrapFlags & ~1u);
        ApplyWrapFlags();
    }
}

void ANSIControls::SetPrivateModes(const ANSIControlSequence& s, bool on)
{
    for (int i = 0; i < s.count && Page(); ++i) {
        switch (s.params[i]) {
        case 1: {
            uint32_t& b = Page()->config.modeB;
            b = on ? (b | ANSI_MODEB_DECCKM) : (b & ~ANSI_MODEB_DECCKM);
            break;
        }
        // Replaces all screens of the page and clears the display, so the parameters after this
        // one act on the new screen.
        case 3: ColumnChange(on ? 132 : 80); break;
        case 7: SetAutowrap(on); break;
        case 25: m_target.ShowCursor(on); break;
        case 42: NationalMode(on); break;
        default: break;
        }
    }
}

// Changes only the values passed in, not the session's rendition. CSI m passes the current ones
// from parameter 0, and CellRendition passes those of a cell from parameter 1, where its codes
// begin.
void ANSIControls::GraphicRendition(const ANSIControlSequence& s, int from, uint16_t& a, uint32_t& fg,
                                    uint32_t& bg)
{
    const ANSITemplate& t = Page()->config;
    const bool locked = t.lockColours != 0;
    for (int i = from; i < s.count; ++i) {
        const int32_t v = s.params[i];
        switch (v) {
        // A reset takes the default colours even while the colours are locked; the lock holds back
        // only the codes that choose a single colour.
        case 0:
            a = t.videoNormal;
            fg = m_target.GetDefaultForegroundColour();
            bg = m_target.GetDefaultBackgroundColour();
            break;
        // Which bits stand for bold and normal comes from the page's settings. The two exclude
        // each other, so each code removes the other's bits before it sets its own.
        case 1: a = static_cast<uint16_t>((a & ~t.videoNormal) | t.videoBold); break;
        case 2: case 22: a = static_cast<uint16_t>((a & ~t.videoBold) | t.videoNormal); break;
        case 4: case 21: a |= t.videoUnderline; break;
        case 5: case 6: a |= t.videoBlink; break;
        case 7: a |= t.videoReverse; break;
        case 24: a &= static_cast<uint16_t>(~t.videoUnderline); break;
        case 25: a &= static_cast<uint16_t>(~t.videoBlink); break;
        case 27: a &= static_cast<uint16_t>(~t.videoReverse); break;
        case 39:
            if (!locked)
                fg = m_target.GetDefaultForegroundColour();
            break;
        case 49:
            if (!locked)
                bg = m_target.GetDefaultBackgroundColour();
            break;
        default:
            // The last digit is the index into the host colours: 34 selects entry 4 as foreground
            // and 44 the same entry as background.
            if (v >= 30 && v <= 37 && !locked)
                fg = t.hostColours[v - 30];
            else if (v >= 40 && v <= 47 && !locked)
                bg = t.hostColours[v - 40];
            break;
        }
    }
}

void ANSIControls::CellRendition(const ANSIControlSequence& s)
{
    const uint32_t n = Count(s.Param(0));
    const uint32_t here = Linear(Row(), Column());
    // The first parameter counts cells and the rest are rendition codes, so CSI > 3;7 m reverses
    // three cells from the cursor on. The range is cut at the end of the page.
    for (uint32_t p = here; p < here + n && p <= Cells(); ++p) {
        const Pos at = At(p);
        // The attributes start from what the cell already has, so codes that do not touch an
        // attribute leave it in place.
        uint16_t a = m_target.GetCellAttributes(at.column, at.row);
        uint32_t fg = 0, bg = 0;
        // The colours a cell has are not read back: the parameters start from the current colours.
        fg = m_foreground;
        bg = m_background;
        GraphicRendition(s, 1, a, fg, bg);
        m_target.SetCellAttributes(at.column, at.row, a);
        m_target.SetCellColours(at.column, at.row, fg, bg);
    }
}

// CSI > 1 t marks the start, CSI > 0 t the end of a timed stretch of host output; the end traces both and
// the time between them in milliseconds.
void ANSIControls::Timing(int32_t p)
{
    // The steady clock has no relation to the time of day, so only the difference between the two
    // traced values says something.
    const unsigned long now = static_cast<unsigned long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
    if (p == 1) {
        m_timingStart = now;
        return;
    }
    if (p != 0)
        return;
    m_timingEnd = now;
    char text[96];
    std::snprintf(text, sizeof text, "start time: %lu", m_timingStart);
    m_link.Trace("kov_private", text);
    std::snprintf(text, sizeof text, "end time: %lu", m_timingEnd);
    m_link.Trace("kov_private", text);
    std::snprintf(text, sizeof text, "elapsed time: %lu, CLOCKS_PER_SEC=%d", m_timingEnd - m_timingStart, 1000);
    m_link.Trace("kov_private", text);
}

// ---- screens and pages ----

void ANSIControls::ShowScreen(ANSIScreen* screen)
{
    const uint32_t row = Row(), column = Column();
    // A screen without a valid saved image is shown blank, and its protection marks are cleared to
    // match.
    if (screen->image.valid) {
        m_target.ShowImage(screen->image);
    } else {
        ANSIClearProtection(screen, 1, screen->rows * screen->columns);
        m_target.ClearScreen();
    }
    // The target has only one scroll region, so the margins of the screen now shown have to be
    // given to it each time.
    m_target.SetScrollRegion(screen->topMargin, screen->bottomMargin);
    SetCursor(row, column);
}

void ANSIControls::ChangeScreen(uint32_t n, bool forward)
{
    ANSIPage* page = Page();
    ANSIScreen* screen = page->current;
    // The picture is saved before the screen is left; if that fails, the switch is given up and
    // nothing changes.
    if (!m_target.SaveImage(screen->image))
        return;
    // Bounds the loop, which otherwise would run through a large parameter without moving any
    // further.
    n = std::min<uint32_t>(n, ANSI_MAX_PAGES * 64);
    for (uint32_t i = 0; i < n; ++i) {
        if (forward) {
            // Going forward past the last screen adds one as long as the page may have more. Once
            // the limit is reached, or no screen can be made, further steps stay on the last one;
            // going back stops at the first.
            if (screen->next != page->ring) {
                screen = screen->next;
            } else if (page->screenCount < page->config.screensPerPage && ANSIAddScreen(page)) {
                ++page->screenCount;
                screen = screen->next;
            }
        } else if (screen->prev != page->ring) {
            screen = screen->prev;
        }
    }
    page->current = screen;
    ShowScreen(screen);
}

void ANSIControls::ShowSavedScreen(int32_t number)
{
    ANSIPage* page = Page();
    int32_t i = 1;
    // Only the picture is shown: the page's current screen stays the same, and a number beyond the
    // last screen does nothing.
    for (ANSIScreen* s = page->ring->next; s != page->ring; s = s->next, ++i)
        if (i == number) {
            if (s->image.valid)
                m_target.ShowImage(s->image);
            return;
        }
}

void ANSIControls::SwitchPage(int32_t p)
{
    ANSIPage* page = Page();
    if (p < 0 || p > 2)
        return;
    ANSIPage* previous = nullptr;
    // Pages are linked in one direction only, so the predecessor has to be found by walking from
    // the first page.
    for (ANSIPage* x = m_pages.first; x && x != page; x = x->next)
        previous = x;
    ANSIPage* target = nullptr;
    if (p == 1) {
        target = page->next;
        if (!target) {
            // At the last page, 1 makes a new page from the template unless the limit on pages is
            // reached.
            if (m_pages.count >= ANSI_MAX_PAGES)
                return;
            target = ANSIMakePage(m_pages.tmpl);
            if (!target)
                return;
            page->next = target;
            ++m_pages.count;
        }
    } else if (p == 2) {
        target = previous;
    } else {
        // Selector 0 closes the current page and goes to the one before it or, for the first page,
        // to the one after it. The only page cannot be closed, as no target is found for it.
        target = previous ? previous : page->next;
    }
    if (!target)
        return;
    // Leaving: the cursor set and the screen image stay with the page.
    if (p != 0) {
        page->pageSwitch = ANSICursorSet{static_cast<int32_t>(Column()), static_cast<int32_t>(Row()), m_attributes,
                                         m_foreground, m_background};
        if (!m_target.SaveImage(page->current->image))
            return;
    } else {
        if (previous)
            previous->next = page->next;
        else
            m_pages.first = page->next;
        // The page has been unlinked and the target chosen before this; from here on the old page
        // must not be used.
        ANSIFreePage(page);
        --m_pages.count;
    }
    // The current page is changed before ShowScreen, because the cursor and size helpers it calls
    // look at the current page.
    m_pages.current = target;
    ShowScreen(target->current);
    ApplyWrapFlags();
    const ANSICursorSet& set = target->pageSwitch;
    SetCursor(set.row, set.column);
    m_attributes = static_cast<uint16_t>(set.attributes);
    m_foreground = set.foreground;
    m_background = set.background;
    GiveAttributes();
}

void ANSIControls::ColumnChange(uint32_t columns)
{
    ANSIPage* page = Page();
    ANSIScreen* ring = page->ring;
    for (ANSIScreen* s = ring->next; s != ring;) {
        // The link has to be read before the screen holding it is freed.
        ANSIScreen* next = s->next;
        ANSIFreeScreen(s);
        s = next;
    }
    ring->next = ring->prev = ring;
    page->config.columns = static_cast<uint16_t>(columns);
    if (!ANSIAddScreen(page)) {
        m_link.Fatal("ColumnChange", "Could not make a screen");
        return;
    }
    page->current = ring->next;
    page->screenCount = 1;
    // The old saved positions belonged to a page of another width, so both cursor sets go back to
    // row 1, column 1.
    page->decsc = ANSICursorSet{1, 1, 0, 0, 0};
    page->pageSwitch = ANSICursorSet{1, 1, m_attributes, m_foreground, m_background};
    // Makes the next SetupScreen compare the target's size with the page and tell the window.
    // SetupScreen clears the flag, so an ordinary page reset does not repeat this.
    m_needsSetup = true;
    if (columns <= 80)
        SetupScreen(page->config.rows80, page->config.columns80);
    else
        SetupScreen(page->config.rows132, page->config.columns132);
    ScreenReset();
    GiveAttributes();
}

void ANSIControls::ConformanceLevel(int32_t level, int32_t controls)
{
    // The mode is set before the reset, since SetMode also writes the template from which the new
    // page is made. Other levels still reset the page, but keep the present form of controls.
    if (level == 62) {
        if (controls == 0 || controls == 2)
            SetMode(ANSI_MODE_7BIT, false);
        else if (controls == 1)
            SetMode(ANSI_MODE_7BIT, true);
    }
    if (!PageReset())
        return;
    SoftReset();
    ApplyWrapFlags();
}

// Drops any existing pages and starts with a single one from the template. Returns 0 on success
// and 2 when no page could be made, in which case there is no current page.
int ANSIControls::MakeFirstPage()
{
    FreePages();
    ANSIPage* page = ANSIMakePage(m_pages.tmpl);
    if (!page)
        return 2;
    m_pages.first = m_pages.current = page;
    m_pages.count = 1;
    return 0;
}

void ANSIControls::FreePages()
{
    for (ANSIPage* p = m_pages.first; p;) {
        ANSIPage* next = p->next;
        ANSIFreePage(p);
        p = next;
    }
    m_pages.first = m_pages.current = nullptr;
    m_pages.count = 0;
}

bool ANSIControls::PageReset()
{
    ANSIPage* old = m_pages.current;
    // The new page is made before the old one is touched, so on failure the session still has its
    // old page.
    ANSIPage* page = ANSIMakePage(m_pages.tmpl);
    if (!page) {
        m_link.Fatal("PageReset", "Could not make a page");
        return false;
    }
    if (!old) {
        m_pages.first = m_pages.current = page;
        m_pages.count = 1;
    } else {
        // The new page takes the old one's place in the list: it inherits the successor, and
        // either the list's start or the predecessor is pointed at it. Only then is the old page
        // freed.
        page->next = old->next;
        if (m_pages.first == old) {
            m_pages.first = page;
        } else {
            for (ANSIPage* x = m_pages.first; x; x = x->next)
                if (x->next == old) {
                    x->next = page;
                    break;
                }
        }
        m_pages.current = page;
        ANSIFreePage(old);
    }
    SetupScreen(page->config.visibleRows, page->config.visibleColumns);
    return true;
}

void ANSIControls::SetupScreen(uint32_t visibleRows, uint32_t visibleColumns)
{
    ANSIPage* page = Page();
    if (!page)
        return;
    if (m_needsSetup) {
        m_needsSetup = false;
        const uint32_t rows = page->config.rows, columns = page->config.columns;
        // The target is resized only if its size differs. The window is told in either case, with
        // a flag saying whether a resize took place.
        const bool resize = m_target.GetScreenRows() != rows || m_target.GetScreenColumns() != columns;
        if (resize) {
            m_target.SetDefaultColours(page->config.defaultForeground, page->config.defaultBackground);
            if (m_target.SetScreenSize(rows, columns) != 0) {
                m_link.Fatal("SetupScreen", "Could not resize the screen");
                return;
            }
        }
        m_link.WindowSetup(page->config, visibleRows, visibleColumns, resize);
    }
    m_preferred = page->config.upperCharset;
    const uint16_t host = page->config.hostCharset;
    m_g[0] = m_g[1] = host;
    // A 7-bit or double-byte host charset leaves the right half to the page's upper charset; any
    // other host charset fills all four G sets.
    m_g[2] = m_g[3] = SevenBitOrDouble(chmap_GetCharsetClass(host)) ? page->config.upperCharset : host;
    m_gl = 0;
    m_gr = 2;
    m_singleShift = false;
    // The call is forced, so the page's initial charset is applied even if the host is locked out
    // of changing it.
    char_set(m_g[0], m_g[2], true);
    // The transmit charset follows the display charset here; shifts and designations later change
    // only the display charset. The old id can be released only after the member has been
    // replaced.
    const uint16_t old = m_transmit;
    m_transmit = m_display;
    ReleaseIfUnused(old);
}

// Resets the members only and does not tell the target; ScreenReset calls GiveAttributes for that.
void ANSIControls::SoftReset()
{
    m_singleShift = false;
    m_decsca = false;
    m_link.ForgetRepeat();
    const ANSIPage* page = Page();
    m_attributes = page ? page->config.videoNormal : 0;
    m_foreground = page ? page->config.defaultForeground : 0;
    m_background = page ? page->config.defaultBackground : 0;
}

void ANSIControls::ScreenReset()
{
    SoftReset();
    ANSIScreen* s = Screen();
    if (!s)
        return;
    ANSIClearProtection(s, 1, Cells());
    m_target.ClearScreen();
    GiveAttributes();
    ApplyWrapFlags();
    m_target.SetScrollRegion(1, R());
    SetCursor(1, 1);
    SetPendingWrap(false);
}

void ANSIControls::ResetToInitialState()
{
    // Without a new page the screen is left as it is, so a failed reset does not clear what is
    // shown.
    if (PageReset())
        ScreenReset();
}

// ---- character sets ----

void ANSIControls::TraceCharset(const char* format, uint16_t display, uint16_t left, uint16_t right)
{
    // The format must take exactly three hexadecimal values, in the order display, left, right.
    if (!(m_debugFlags & kDebugCharset))
        return;
    char text[128];
    std::snprintf(text, sizeof text, format, display, left, right);
    m_link.Trace("doDebugCharset", text);
}

// Makes the display charset from the sets for the lower and upper half. If the charset is locked,
// a set is unknown or no mixed charset is available, the old display charset stays in use,
// although the caller has already changed its G sets.
void ANSIControls::char_set(uint16_t left, uint16_t right, bool force)
{
    const ANSIPage* page = Page();
    if (page && page->config.lockCharset && !force) {
        if (m_debugFlags & kDebugCharset)
            m_link.Trace("char_set", "Ignore, charset is locked.");
        return;
    }
    const uint8_t a = chmap_GetCharsetClass(left), b = chmap_GetCharsetClass(right);
    if (a == CHMAP_CLASS_UNKNOWN || b == CHMAP_CLASS_UNKNOWN)
        return;
    const void* owner = m_target.GetTaskID();
    // One full charset for both halves needs no mixing and becomes the display charset itself.
    if (!SevenBitOrDouble(a) && left == right) {
        const uint16_t old = m_display;
        m_display = left;
        ReleaseIfUnused(old);
        m_lowerIsAscii = false;
        m_carryCount = 0;
        TraceCharset("left=right, ansicharset=%x, left=%x, right=%x", m_display, left, right);
        return;
    }
    uint16_t mixed = 0;
    if (chmap_GetMixedCharset(left, right, &mixed, owner) != 0) {
        TraceCharset("failed chmap_GetMixedCharset!, ansicharset=%x, left=%x, right=%x", m_display, left, right);
        return;
    }
    // Same result as before: nothing is released, and bytes of an unfinished character are kept
    // for the next run.
    if (mixed == m_display) {
        TraceCharset("same ansicharset=%x, left=%x, right=%x", m_display, left, right);
        return;
    }
    const uint16_t old = m_display;
    // The member is replaced before the release, because ReleaseIfUnused keeps whatever is still
    // the display charset.
    m_display = mixed;
    ReleaseIfUnused(old);
    m_lowerIsAscii = left == kAscii;
    // Carried bytes were the start of a character in the old charset and mean nothing in the new
    // one, so they are dropped.
    m_carryCount = 0;
    TraceCharset("new ansicharset=%x, left=%x, right=%x", m_display, left, right);
}

void ANSIControls::dec_scs(int first, int intermediate, int final, int extra)
{
    if (m_debugFlags & kDebugCharset) {
        char text[128];
        std::snprintf(text, sizeof text, "CHS: '%c'(%x), '%c'(%x), '%c'(%x), '%c'(%x)", first ? first : ' ', first,
                      intermediate, intermediate, final, final, extra ? extra : ' ', extra);
        m_link.Trace("dec_scs", text);
    }
    // These introducers designate sets of 96 characters, where the same final can mean another
    // set: 'A' gives id 3 after '-', but the national set 33 after '('.
    const bool set96 = intermediate == '-' || intermediate == '.' || intermediate == '/';
    uint16_t id = 0;
    bool national = false;
    switch (final) {
    case '%':
        if (extra == '5') id = 1;
        else if (extra == '6') { id = 43; national = true; }
        else return;
        break;
    case '0': id = 2; break;
    case '4': id = 74; national = true; break;
    case '5': id = 37; national = true; break;
    case '6': case 'E': case '`': id = 41; national = true; break;
    case '7': id = 47; national = true; break;
    case '9': case 'Q': id = 39; national = true; break;
    case '<':
        // 0xFFFF means that no preferred supplemental set is configured, and the designation is
        // ignored.
        if (m_preferred == 0xFFFF)
            return;
        id = m_preferred;
        break;
    case '=': id = 48; national = true; break;
    case '>': id = 97; break;
    case 'A': if (set96) id = 3; else { id = 33; national = true; } break;
    case 'B': id = set96 ? 105 : 97; break;
    case 'C':
        if (first == '$') id = 83;
        else if (set96) id = 106;
        else { id = 37; national = true; }
        break;
    case 'D': id = 107; break;
    case 'F': id = 110; break;
    case 'G': id = 109; break;
    case 'H': if (set96) id = 111; else { id = 47; national = true; } break;
    case 'K': id = 34; national = true; break;
    case 'L': id = 108; break;
    case 'M': id = 112; break;
    case 'R': id = 35; national = true; break;
    case 'T': id = 114; break;
    case 'V': id = 113; break;
    case 'Y': id = 36; national = true; break;
    case 'Z': id = 45; national = true; break;
    default: return;
    }
    if (m_debugFlags & kDebugCharset) {
        char text[96];
        std::snprintf(text, sizeof text, "CHS: intermediate character = '%c'(%x), chset=%x", intermediate,
                      intermediate, id);
        m_link.Trace("dec_scs", text);
    }
    // Stays -1 if the character names no G set. The designation then leaves the G sets alone.
    int g = -1;
    switch (intermediate) {
    case '(': g = 0; break;
    case ')': case '-': g = 1; break;
    case '*': case '.': g = 2; break;
    case '+': case '/': g = 3; break;
    default: break;
    }
    ANSIPage* page = Page();
    if (!national) {
        // An ordinary set takes effect at once if its G set is invoked; otherwise it waits for a
        // shift.
        if (g >= 0)
            m_g[g] = id;
        char_set(m_g[m_gl], m_g[m_gr], false);
        return;
    }
    if (!page)
        return;
    // A national set and its G number are remembered even while national mode is off, so that
    // NationalMode can put it in place later.
    page->config.nrcSet = id;
    if (g >= 0)
        page->config.nrcFlag = static_cast<uint8_t>(g);
    if (page->config.modeA & ANSI_MODE_DECNRCM) {
        m_g[page->config.nrcFlag & 3] = id;
        char_set(m_g[m_gl], m_g[m_gr], false);
    }
}

void ANSIControls::Designate(const ANSIDesignation& d)
{
    // After '$' the intermediate names the G set; otherwise the introducer itself does. ESC ( B
    // arrives with introducer '(' and final 'B' and puts set 97 into G0.
    if (d.introducer == '$')
        dec_scs('$', d.intermediate, d.final, d.second);
    else
        dec_scs(0, d.introducer, d.final, d.second);
}

void ANSIControls::LockingShift(int gl, int gr)
{
    m_gl = gl & 3;
    m_gr = gr & 3;
    char_set(m_g[m_gl], m_g[m_gr], false);
}

void ANSIControls::SingleShift(int g)
{
    // GL is saved only by the first of several single shifts in a row. With GL at 0, a shift to
    // G2, then one to G3, then a character, GL returns to 0 and not to 2.
    if (!m_singleShift)
        m_savedGL = m_gl;
    m_gl = g;
    m_singleShift = true;
    char_set(m_g[g], m_g[m_gr], false);
}

// Called after one character has been written; it puts the saved GL back and rebuilds the display
// charset with the present GR.
void ANSIControls::EndSingleShift()
{
    m_gl = m_savedGL;
    m_singleShift = false;
    char_set(m_g[m_gl], m_g[m_gr], false);
}

void ANSIControls::NationalMode(bool on)
{
    ANSIPage* page = Page();
    SetMode(ANSI_MODE_DECNRCM, on);
    const uint16_t host = page->config.hostCharset;
    // Switching in either direction first returns all four G sets to the defaults that follow from
    // the host charset, which discards earlier designations.
    m_g[0] = m_g[1] = host;
    m_g[2] = m_g[3] = SevenBitOrDouble(chmap_GetCharsetClass(host)) ? m_preferred : host;
    if (on) {
        m_gl = 0;
        m_gr = 2;
        // 0xFFFF means that no national set has been designated yet. Otherwise the remembered one
        // goes into its G set now.
        if (page->config.nrcSet != 0xFFFF)
            m_g[page->config.nrcFlag & 3] = page->config.nrcSet;
    }
    char_set(m_g[m_gl], m_g[m_gr], false);
}

bool ANSIControls::C1ControlsRecognised() const
{
    if (!HasMode(ANSI_MODE_7BIT))
        return true;
    // Only the set invoked into GL decides; what GR holds is not considered.
    const uint8_t cls = chmap_GetCharsetClass(m_g[m_gl]);
    return !(cls == CHMAP_CLASS_8BIT || cls == CHMAP_CLASS_MULTIBYTE);
}

// ---- replies ----

void ANSIControls::Reply(const char* text, size_t length)
{
    // An empty text sends nothing, so a page without configured device attributes gives no answer.
    if (length > 0)
        m_link.SendReply(reinterpret_cast<const uint8_t*>(text), length);
}

void ANSIControls::SendDeviceAttributes()
{
    const ANSIPage* page = Page();
    if (!page)
        return;
    // The length is bounded by the array, so the text may fill it without a terminating zero.
    Reply(page->config.devAttr, strnlen(page->config.devAttr, sizeof page->config.devAttr));
}

void ANSIControls::SendAnswerback()
{
    const ANSIPage* page = Page();
    if (!page)
        return;
    const uint16_t* text = page->config.answerback;
    size_t units = 0;
    // The text ends at a zero unit or after 30 units, whichever comes first.
    while (units < 30 && text[units] != 0)
        ++units;
    if (units > 0)
        m_link.SendUnicode(text, units);
}

void ANSIControls::DeviceStatus(const ANSIControlSequence& s)
{
    const bool seven = HasMode(ANSI_MODE_7BIT);
    for (int i = 0; i < s.count; ++i) {
        char text[32];
        int n = 0;
        // The C1 form is written as two literals because a hexadecimal escape takes every hex
        // digit that follows: in one literal the 0 of "0n" would become part of the escape.
        if (s.params[i] == 5)
            n = std::snprintf(text, sizeof text, seven ? "\033[0n" : "\x9b" "0n");
        else if (s.params[i] == 6)
            n = std::snprintf(text, sizeof text, seven ? "\033[%u;%uR" : "\x9b%u;%uR", Row(), Column());
        // n is still 0 for a request that is not known, and nothing is sent for it.
        if (n > 0)
            Reply(text, static_cast<size_t>(n));
    }
}

void ANSIControls::Identification()
{
    const ANSIPage* page = Page();
    const bool seven = HasMode(ANSI_MODE_7BIT);
    char text[128];
    // The low byte of modelChar is taken as a digit character, so '4' is sent as 4. Introducer and
    // terminator both depend on the 7-bit mode and must be of the same form.
    const int n = std::snprintf(text, sizeof text, "%s!m%d;v%d;S%d;s%d;c%lx%s", seven ? "\033P" : "\x90",
                                static_cast<int>(page->config.modelChar & 0xFF) - '0', 15, 4,
                                page->config.screensPerPage, page->config.echoMode == 2 ? 15ul : 11ul,
                                seven ? "\033\\" : "\x9c");
    // snprintf returns the length the full text would have had, so it is limited to what the
    // buffer can hold.
    if (n > 0)
        Reply(text, std::min<size_t>(static_cast<size_t>(n), sizeof text - 1));
}

void ANSIControls::StatusReport(const uint16_t* names, size_t length)
{
    const ANSIPage* page = Page();
    const ANSITemplate& t = page->config;
    // The position in this table links a name with its flag in wanted and its case in the switch
    // below, and it fixes the order of the reply. A new item has to be added in all these places.
    static const char* const items[12] = {"mode", "tnum", "nscr", "row", "col", "del",
                                          "mode2", "ais", "aie", "model", "ver", "sess"};
    bool wanted[12] = {};
    bool any = false;
    size_t at = 0;
    // Splits the names at semicolons: for "row;col", of length 7, at takes the values 0 and 4 and
    // then 8, which ends the loop.
    while (at <= length) {
        size_t end = at;
        while (end < length && names[end] != ';')
            ++end;
        for (int i = 0; i < 12; ++i) {
            const size_t len = std::strlen(items[i]);
            // Lengths are compared first, so "mode" does not match a request for "mode2".
            if (len != end - at)
                continue;
            bool same = true;
            for (size_t k = 0; k < len && same; ++k)
                same = names[at + k] == static_cast<uint8_t>(items[i][k]);
            if (same)
                wanted[i] = any = true;
        }
        at = end + 1;
    }
    const bool seven = HasMode(ANSI_MODE_7BIT);
    char text[512];
    size_t n = static_cast<size_t>(std::snprintf(text, sizeof text, "%s?", seven ? "\033P" : "\x90"));
    bool firstItem = true;
    for (int i = 0; i < 12; ++i) {
        // If no known item was asked for, every item is sent; otherwise only the wanted ones, in
        // table order and not in the order of the request.
        if (any && !wanted[i])
            continue;
        char value[32];
        switch (i) {
        case 0: std::snprintf(value, sizeof value, "%x", t.modeA); break;
        case 1: std::snprintf(value, sizeof value, "%d", t.termNo); break;
        case 2: std::snprintf(value, sizeof value, "%d", t.screensPerPage); break;
        case 3: std::snprintf(value, sizeof value, "%d", t.rows); break;
        case 4: std::snprintf(value, sizeof value, "%d", t.columns); break;
        case 5: std::snprintf(value, sizeof value, "%d", t.delKey); break;
        case 6: std::snprintf(value, sizeof value, "%x", t.modeB); break;
        case 7: std::snprintf(value, sizeof value, "%d", t.serialStart); break;
        case 8: std::snprintf(value, sizeof value, "%d", t.serialEnd); break;
        // At most eight characters are read, so the name need not end with a zero when it fills
        // eight.
        case 9: std::snprintf(value, sizeof value, "%.8s", t.modelName); break;
        case 10: std::snprintf(value, sizeof value, "%d", 15); break;
        default: std::snprintf(value, sizeof value, "%d", 4); break;
        }
        const int w = std::snprintf(text + n, sizeof text - n, "%s%s=%s", firstItem ? "" : ";", items[i], value);
        // n is kept below the buffer size, so the space left for the next snprintf is at least one
        // byte.
        if (w > 0)
            n = std::min(sizeof text - 1, n + static_cast<size_t>(w));
        firstItem = false;
    }
    const int w = std::snprintf(text + n, sizeof text - n, "%s", seven ? "\033\\" : "\x9c");
    if (w > 0)
        n = std::min(sizeof text - 1, n + static_cast<size_t>(w));
    Reply(text, n);
}

void ANSIControls::DeviceControl(ANSIDeviceControl kind, const uint16_t* text, size_t length)
{
    if (!Page())
        return;
    switch (kind) {
    // Only remembers the choice. It takes effect when the host next designates the preferred set
    // with the final '<' or changes national mode.
    case ANSIDeviceControl::PreferredSupplemental1: m_preferred = 1; break;
    case ANSIDeviceControl::PreferredSupplemental3: m_preferred = 3; break;
    case ANSIDeviceControl::Identification: Identification(); break;
    case ANSIDeviceControl::StatusReport: StatusReport(text, length); break;
    case ANSIDeviceControl::FontSize: {
        if (Page()->config.lockFontSize)
            break;
        uint32_t size = 0;
        // Reads leading digits and stops at anything else. The limit is tested before each digit,
        // so the value cannot exceed 999999 however many digits arrive.
        for (size_t i = 0; i < length && text[i] >= '0' && text[i] <= '9' && size < 100000; ++i)
            size = size * 10 + (text[i] - '0');
        m_target.SetFontSize(size);
        break;
    }
    }
}

// ---- fields and areas defined by the host ----

void ANSIControls::DefineField(const ANSIControlSequence& s, bool extended)
{
    // The host may define fields only while editMode is 0; AreaStart and AreaEnd have the same
    // condition.
    if (Page()->config.editMode != 0)
        return;
    uint32_t a = 0;
    for (int i = 0; i < s.count; ++i) {
        const int32_t code = s.params[i];
        switch (code) {
        case 0: a |= 0x10001A; break;
        // The codes build up one attribute word from left to right, and some remove bits set by
        // earlier ones, so their order matters: 0 followed by 1 leaves just 0x1, while 1 followed
        // by 0 gives 0x10001B.
        case 1: a = (a & ~0x10001Au) | 0x1; break;
        case 2: a |= 0x100002; break;
        case 3: a |= 0xA; break;
        case 4: a |= 0x12; break;
        case 5: a |= 0x22; break;
        case 6: a = (a & ~0x80u) | 0x42; break;
        // This code sets a tab stop at the cursor at once and adds nothing to the attribute word.
        case 7: ANSISetCharTab(Screen(), Row(), Column(), true); break;
        case 8: a = (a & ~0x100018u) | 0x3; break;
        // Codes 6 and 9 each clear the bit the other one sets, so the later of the two wins.
        case 9: a = (a & ~0x40u) | 0x82; break;
        default: {
            static const uint32_t extra[10] = {0x102, 0x403, 0x203, 0x802, 0x1002, 0x2002, 0x4002, 0x8000, 0x10002, 0x20002};
            // Codes 20 to 29 count only in the form with '>'. Any other code gives up the whole
            // definition, though a tab stop set by an earlier code 7 remains.
            if (!extended || code < 20 || code > 29)
                return;
            // Code 20 takes the first entry of the table and 29 the last, which is why the range
            // is checked before this.
            a |= extra[code - 20];
            break;
        }
        }
    }
    // The field is defined only after all codes were accepted, starting at the cursor's position.
    ANSIDefineField(Screen(), Row(), Column(), a);
}

void ANSIControls::AreaStart(uint32_t kind)
{
    // Whether the new area may overlap existing fields is a setting of the page and is passed
    // along with the kind.
    if (Page()->config.editMode == 0)
        ANSIAreaStart(Screen(), Row(), Column(), kind, Page()->config.fieldOverlap != 0);
}

void ANSIControls::AreaEnd(uint32_t kind)
{
    if (Page()->config.editMode == 0)
        ANSIAreaEnd(Screen(), Row(), Column(), kind);
}
