// Keys typed while a host-defined field or area covers the cursor: input classes, the walk between cells and
// fields, field exit with alignment and fill, and the keys that end the input with a block transmission.
#include <cstring>

#include "ansi/ANSIControls.h"
#include "ansi/ANSIKeyCodes.h"
#include "foundation/charmap/UnicodeProperties.h"
#include "sessionwindow/KeyCodes.h"

namespace {

constexpr uint16_t kScanStart = ANSI_KEY_SCAN_START;
constexpr uint16_t kScanEnd = ANSI_KEY_SCAN_END;

// The range 0xE000 to 0xE0F3 is refused along with the control codes, so FieldKey has to let
// kScanStart and kScanEnd through to TypeIntoField by name.
bool IsPrintable(uint16_t k)
{
    return !(k < 0x20 || (k >= 0x7F && k <= 0x9F) || (k >= 0xE000 && k <= 0xE0F3));
}

// The k < 0x80 test comes first because strchr narrows its argument to char, so 0x12B would
// otherwise pass as '+' (0x2B). The final test on k rejects 0, which strchr finds at the string's
// terminator.
bool Numeric(uint16_t k) { return UnicodeProperties_IsDigit(k) || (k < 0x80 && std::strchr("+-%*/.,$", k) && k); }

}  // namespace

bool ANSIControls::Blank(uint32_t linear)
{
    const Pos p = At(linear);
    return m_target.IsBlankCell(p.column, p.row);
}

// Leaves the cursor on the written cell or beyond it, so the caller must restore it, as FieldExit
// does. Wrap flags are cleared around the write so that filling a cell in the last column does not
// wrap, and ApplyWrapFlags then puts the configured ones back.
void ANSIControls::WriteFill(uint32_t linear, uint16_t ch)
{
    const Pos p = At(linear);
    SetCursor(p.row, p.column);
    ANSISetProtected(Screen(), p.row, p.column, false);
    m_target.SetWrapFlags(0);
    m_target.WriteChar(ch);
    ApplyWrapFlags();
}

// Positions count from 1, so row and column 0 mean that nothing was found. A null or incomplete
// field, or one whose cells are all guarded, gives false.
bool ANSIControls::FirstEnterableCell(const ANSIField* field, uint32_t& row, uint32_t& column)
{
    row = column = 0;
    if (!field || !ANSIFieldComplete(field))
        return false;
    const uint32_t end = Linear(field->endRow, field->endColumn);
    for (uint32_t p = Linear(field->startRow, field->startColumn); p <= end && p <= Cells(); ++p)
        if (!Guarded(p)) {
            const Pos at = At(p);
            row = at.row;
            column = at.column;
            return true;
        }
    return false;
}

// Aligns what was typed and fills the blanks this leaves, then puts the cursor back, so callers
// may run it before or after their own move. Guarded and incomplete fields are left alone.
void ANSIControls::FieldExit(ANSIField* f)
{
    if (!f || (f->attributes & ANSI_FIELD_GUARDED) || !ANSIFieldComplete(f))
        return;
    const uint32_t row = Row(), column = Column();
    // Space fill wins when both fill flags are set; 0 means the blanks stay as they are.
    const uint16_t fill = (f->attributes & ANSI_FIELD_SPACE_FILL) ? ' ' : (f->attributes & ANSI_FIELD_ZERO_FILL) ? '0' : 0;
    const uint32_t start = Linear(f->startRow, f->startColumn);
    const uint32_t end = std::min(Linear(f->endRow, f->endColumn), Cells());
    if (f->attributes & ANSI_FIELD_RIGHT) {
        // Right alignment: with a field on cells 10 to 14 and "42" in 10 and 11, last is 11, the
        // text shifts by 3 to 13 and 14, and zero fill writes 10 to 12, giving 00042. A wholly
        // blank field ends with last below start and gets no fill.
        uint32_t last = end;
        while (last >= start && Blank(last))
            --last;
        if (last >= start && last != 0) {
            ShiftForward(start, last, end - last);
            if (fill)
                for (uint32_t p = start; p <= end && Blank(p); ++p)
                    WriteFill(p, fill);
        }
    } else {
        // Left alignment mirrors this: text in cells 12 and 13 of 10 to 14 shifts back by 2, and
        // the fill runs from 14 down until it meets text. Blanks between typed characters survive,
        // since only the outer ones are counted.
        uint32_t first = start;
        while (first <= end && Blank(first))
            ++first;
        if (first <= end) {
            ShiftBack(first, end, first - start);
            if (fill)
                for (uint32_t p = end; p >= start && Blank(p); --p)
                    WriteFill(p, fill);
        }
    }
    SetCursor(row, column);
}

void ANSIControls::NextField(ANSIField* f)
{
    FieldExit(f);
    const ANSIScreen* s = Screen();
    const uint32_t here = Linear(Row(), Column());
    // Reaching s->fields ends the walk, so there is no wrap to the top of the page; with no later
    // enterable field the cursor stays put.
    for (ANSIField* x = f->next; x != s->fields; x = x->next) {
        uint32_t row, column;
        if (ANSIFieldComplete(x) && Linear(x->startRow, x->startColumn) > here &&
            !(x->attributes & ANSI_FIELD_GUARDED) && FirstEnterableCell(x, row, column)) {
            SetCursor(row, column);
            return;
        }
    }
}

void ANSIControls::PreviousField(ANSIField* f)
{
    FieldExit(f);
    const ANSIScreen* s = Screen();
    const uint32_t here = Linear(Row(), Column());
    for (ANSIField* x = f->prev; x != s->fields; x = x->prev) {
        uint32_t row, column;
        if (ANSIFieldComplete(x) && Linear(x->startRow, x->startColumn) < here &&
            !(x->attributes & ANSI_FIELD_GUARDED) && FirstEnterableCell(x, row, column)) {
            SetCursor(row, column);
            return;
        }
    }
}

// The field in the row above (up) or below: walking from f, nodes starting on the cursor's row are passed
// over; among the nodes of the next start row, the enterable one nearest the cursor's column, the first met
// winning on equal distance.
void ANSIControls::FieldVertical(ANSIField* f, bool up)
{
    FieldExit(f);
    const uint32_t r = Row(), c = Column();
    if (r == (up ? 1 : R()))
        return;
    const ANSIScreen* s = Screen();
    auto step = [up](ANSIField* x) { return up ? x->prev : x->next; };
    ANSIField* x = step(f);
    while (x != s->fields && (!ANSIFieldComplete(x) || x->startRow == r))
        x = step(x);
    if (x == s->fields)
        return;
    const uint32_t target = x->startRow;
    uint32_t bestRow = 0, bestColumn = 0, bestDistance = UINT32_MAX;
    // Incomplete nodes do not end the row's group. With the cursor in column 20 and entry cells in
    // columns 12 and 30, the distances are 8 and 10, so column 12 wins. If the whole row is
    // guarded, bestRow stays 0 and no further row is tried.
    for (; x != s->fields && (x->startRow == target || !ANSIFieldComplete(x)); x = step(x)) {
        uint32_t row, column;
        if (!ANSIFieldComplete(x) || (x->attributes & ANSI_FIELD_GUARDED) || !FirstEnterableCell(x, row, column))
            continue;
        const uint32_t distance = column > c ? column - c : c - column;
        if (distance < bestDistance) {
            bestDistance = distance;
            bestRow = row;
            bestColumn = column;
        }
    }
    if (bestRow)
        SetCursor(bestRow, bestColumn);
}

void ANSIControls::FieldAbove(ANSIField* f) { FieldVertical(f, true); }
void ANSIControls::FieldBelow(ANSIField* f) { FieldVertical(f, false); }

// Left, Right, Up and Down inside the fields of the screen.
void ANSIControls::MoveInFields(uint16_t key, ANSIField* f)
{
    const ANSIScreen* s = Screen();
    uint32_t p = Linear(Row(), Column());
    const bool back = key == IKEY_LEFT || key == IKEY_UP;
    const uint32_t step = (key == IKEY_UP || key == IKEY_DOWN) ? C() : 1;
    // The counter bounds the walk even though the guarded-field jump below changes p by more than
    // one step.
    for (uint32_t guard = 0; guard <= Cells(); ++guard) {
        if (back ? p <= step : p + step > Cells())
            return;  // the walk left the page: the cursor stays
        p = back ? p - step : p + step;
        const Pos at = At(p);
        const ANSIField* x = ANSIFindField(s, at.row, at.column, ~0u);
        if (!x)
            continue;
        if (Guarded(p)) {
            // Sideways moves jump to the far edge of the guarded field, and the next step leaves
            // it. Vertical moves go on row by row in the same column.
            if (step == 1) {
                const ANSIField* g = ANSIFindField(s, at.row, at.column, ANSI_FIELD_GUARDED);
                if (g)
                    p = back ? Linear(g->startRow, g->startColumn) : Linear(g->endRow, g->endColumn);
            }
            continue;
        }
        SetCursor(at.row, at.column);
        // Alignment runs only when the move has left f; the new cursor position survives because
        // FieldExit restores it.
        if (ANSIFindField(s, at.row, at.column, ~0u) != f)
            FieldExit(f);
        return;
    }
}

// With both flags set, the transmission is requested before NextField moves the cursor.
void ANSIControls::FieldEnd(ANSIField* f, uint32_t a)
{
    if (a & ANSI_FIELD_AUTO_XMIT)
        m_link.BlockTransmit(0x0D);
    if (a & ANSI_FIELD_AUTO_TAB)
        NextField(f);
}

void ANSIControls::TypeIntoField(ANSIField* f, uint16_t k)
{
    const uint32_t a = ANSIFieldAttributesAt(Screen(), Row(), Column());
    if (k < 0x20 || (k >= 0x7F && k <= 0x9F))
        return;
    // Between the two scan codes a full field does not trigger FieldEnd; kScanEnd does it instead,
    // once, however many characters came in.
    if (k == kScanStart) {
        m_scanAccepted = true;
        return;
    }
    if (k == kScanEnd) {
        m_scanAccepted = false;
        FieldEnd(f, a);
        return;
    }
    bool refused = a == ANSI_FIELD_NONE || (a & ANSI_FIELD_GUARDED);
    // Graphic fields and areas take any character. Others need a class flag that matches, so a
    // field with neither numeric nor alpha set refuses everything with a beep.
    if (!refused && !(a & (ANSI_FIELD_GRAPHIC | ANSI_FIELD_AREA))) {
        const bool numeric = (a & ANSI_FIELD_NUMERIC) && Numeric(k);
        const bool alpha = (a & ANSI_FIELD_ALPHA) && UnicodeProperties_IsLetter(k);
        refused = !numeric && !alpha;
    }
    if (refused) {
        m_target.Beep();
        return;
    }
    const uint32_t end = Linear(f->endRow, f->endColumn);
    uint32_t next = Linear(Row(), Column());
    bool full = false;
    // Finds the next unguarded cell before writing, so the result does not depend on where PutChar
    // leaves the cursor. In a field ending at cell 14, typing in 13 with 14 guarded gives 15,
    // which is past the end and counts as full.
    do {
        if (next >= Cells()) {
            full = true;
            break;
        }
        ++next;
    } while (Guarded(next));
    if (!full && next > end)
        full = true;
    PutChar(k, false);
    if (!full) {
        const Pos at = At(next);
        SetCursor(at.row, at.column);
        return;
    }
    if (!m_scanAccepted)
        FieldEnd(f, a);
}

// Returns false only when there is no screen or no field under the cursor, leaving the key to the
// caller. Once a field is found the key is consumed, even if it has no effect.
bool ANSIControls::FieldKey(uint16_t key)
{
    ANSIScreen* s = Screen();
    if (!s)
        return false;
    ANSIField* f = ANSIFindField(s, Row(), Column(), ~0u);
    if (!f)
        return false;
    const ANSIPage* page = Page();
    // Enter acts as a move to the next field unless the mode bit is set; then it falls through to
    // the transmission at the end.
    if (key == 0x0D && !(page->config.modeB & ANSI_MODEB_XMITENTER))
        key = IKEY_SHIFT_RIGHT;
    // Relies on the four arrow codes being contiguous and the shifted ones following in the same
    // order.
    if (page->config.arrowMode == 1 && key >= IKEY_LEFT && key <= IKEY_DOWN)
        key = static_cast<uint16_t>(key + (IKEY_SHIFT_LEFT - IKEY_LEFT));
    const uint32_t here = Linear(Row(), Column());
    const uint32_t last = std::min(Linear(f->endRow, f->endColumn), Cells());
    switch (key) {
    case 0x08: case 0x7F: {
        if (!Blank(here) && (here == last || (here < Cells() && Guarded(here + 1)))) {
            EraseIgnoring(last, last);
            return true;
        }
        // 0x08 steps back and erases the cell it lands on, while 0x7F erases under the cursor
        // without moving. At the first cell of the page, or next to a guarded cell, 0x08 does
        // nothing.
        uint32_t target = here;
        if (key == 0x08) {
            if (here <= 1 || Guarded(here - 1))
                return true;
            target = here - 1;
        } else if (Guarded(here)) {
            return true;
        }
        const Pos at = At(target);
        SetCursor(at.row, at.column);
        EraseIgnoring(target, target);
        return true;
    }
    case IKEY_LEFT: case IKEY_RIGHT: case IKEY_UP: case IKEY_DOWN:
        MoveInFields(key, f);
        return true;
    case IKEY_SHIFT_LEFT: case IKEY_SHIFT_RIGHT: case IKEY_SHIFT_UP: case IKEY_SHIFT_DOWN: {
        // ANSI_FIELD_NONE is ruled out before its bits are read as flags. The subtraction turns
        // the key back into the plain arrow code for the transmission, which goes out before the
        // cursor moves.
        const uint32_t a = ANSIFieldAttributesAt(s, Row(), Column());
        if (a != ANSI_FIELD_NONE && (a & ANSI_FIELD_AUTO_XMIT))
            m_link.BlockTransmit(static_cast<uint16_t>(key - (IKEY_SHIFT_LEFT - IKEY_LEFT)));
        if (key == IKEY_SHIFT_LEFT) PreviousField(f);
        else if (key == IKEY_SHIFT_RIGHT) NextField(f);
        else if (key == IKEY_SHIFT_UP) FieldAbove(f);
        else FieldBelow(f);
        return true;
    }
    case IKEY_DELETE: {
        EraseInArea(2);
        uint32_t row, column;
        if (FirstEnterableCell(f, row, column))
            SetCursor(row, column);
        return true;
    }
    default: break;
    }
    if (IsPrintable(key) || key == kScanStart || key == kScanEnd) {
        TypeIntoField(f, key);
        return true;
    }
    // Any other key ends the input. The field is aligned and filled first, so the page already
    // holds its final contents when the block is requested.
    FieldExit(f);
    m_link.BlockTransmit(key);
    return true;
}
