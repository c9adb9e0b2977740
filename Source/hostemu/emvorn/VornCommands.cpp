// Command generation: the Vorn commands that bring the terminal to the chosen page, then the status line,
// the cursor, the lock and the milestone. Numbers, rows, columns and lengths are one byte, value + '0'.
#include <algorithm>
#include <cstring>

#include "hostemu/emvorn/Vorn.h"

namespace {
// Encodes a number as one protocol byte: 5 becomes '5' and 15 becomes '?' (48 + 15 = 63). The cast
// keeps the low eight bits, so the "none" field number 255 goes out as '/' (303 - 256 = 47).
uint8_t Num(int value)
{
    return static_cast<uint8_t>('0' + value);
}

// A field is fixed when the low two bits of s are exactly 01; the higher bits play no part.
bool IsFixed(const VornFieldNode* f)
{
    return (f->s & 0x03) == 0x01;
}
}  // namespace

// Milestones run from 'A' up to 0xFE and then stay there. Zero means none is pending, so the next
// call after a reset starts at 'A' again.
uint8_t Vorn::NewMilestone(VornTerm* term)
{
    if (!term->milestone)
        term->milestone = 'A';
    else if (term->milestone < 0xFE)
        ++term->milestone;
    return term->milestone;
}

void Vorn::ColourAndValidation(VornTerm* term, const VornFieldNode* f, bool newField)
{
    // A new field with '/' for both colours needs no command. A field the terminal already holds
    // gets one even for '/', because its earlier colours may have been different. Version is held
    // times ten, so 67 stands for 6.7.
    if (term->version >= 67 && !(newField && f->fg == '/' && f->bg == '/')) {
        const uint8_t c[] = {'g', Num(f->number), 'C', f->fg, f->bg};
        AppendBytes(c, sizeof c);
    }
    if (term->version >= 69 && f->validLength) {
        // Nine bytes hold the four-byte prefix and the at most five characters of valid.
        uint8_t c[9] = {'g', Num(f->number), 'V', Num(f->validLength)};
        std::memcpy(c + 4, f->valid, f->validLength);
        AppendBytes(c, 4u + f->validLength);
    }
}

void Vorn::DataCommand(const VornPageBlock* page, const VornFieldNode* f)
{
    const uint8_t* text = page->text + f->offset;
    uint32_t length = f->dataLength;
    uint8_t c[96];
    if (f->match & VM_AIAG) {
        // With this bit of s set, leading blanks are dropped before sending: "  AB" becomes 'y',
        // the number, 'A', '1', 'B', the count covering only what follows the first character.
        // Text that is all blanks leaves length 0, and then no command at all is sent.
        if (f->s & 0x10) {
            while (length > 0 && *text == ' ') {
                ++text;
                --length;
            }
        }
        if (length == 0)
            return;
        c[0] = 'y';
        c[1] = Num(f->number);
        c[2] = text[0];
        c[3] = Num(static_cast<int>(length - 1));
        std::memcpy(c + 4, text + 1, length - 1);
        // Text in the cells of a field with hidden input shows masked in the traces.
        const uint32_t at = static_cast<uint32_t>(text - page->text);
        bool hidden[96] = {};
        // The two calls skip the count byte at index 3: the first text character sits at index 2
        // and the rest starts at 4, so only text is ever masked.
        MarkHiddenCells(page, at, 1, hidden + 2);
        MarkHiddenCells(page, at + 1, length - 1, hidden + 4);
        AppendBytes(c, 4 + length - 1, hidden);
        const uint8_t clear[] = {'c', Num(f->number)};
        AppendBytes(clear, sizeof clear);
        const uint8_t sf[] = {'+', Num(f->number), f->s, static_cast<uint8_t>(f->f & ~0x01)};
        AppendBytes(sf, sizeof sf);
        return;
    }
    // A reused field that is leaving this mode first gets a zero-length 'u', ahead of its real
    // data.
    if (f->state & VS_AIAGOFF) {
        const uint8_t off[] = {'u', Num(f->number), '0'};
        AppendBytes(off, sizeof off);
    }
    // VM_VISIBLE wins when both match bits are set.
    const uint8_t letter = (f->match & VM_VISIBLE) ? 'v' : ((f->match & VM_HIDDEN) ? 'w' : 'u');
    uint32_t n = 0;
    c[n++] = letter;
    c[n++] = Num(f->number);
    if (f->e & 0x02) {
        // These fields carry an even number of text bytes, and the count includes the 0x11 in
        // front. A dataLength of 7 is cut to 6 and sent as count 7: 0x11 plus six characters.
        length &= ~1u;
        c[n++] = Num(static_cast<int>(length + 1));
        c[n++] = 0x11;
    } else {
        c[n++] = Num(static_cast<int>(length));
    }
    std::memcpy(c + n, text, length);
    // Text in the cells of a field with hidden input (its own, or another's it overlaps) shows masked in the
    // traces.
    bool hidden[96] = {};
    MarkHiddenCells(page, f->offset, length, hidden + n);
    AppendBytes(c, n + length, hidden);
}

// Tests each cell against the whole field list instead of the field being sent, since fields can
// share cells of the page text. Deleted fields are ignored, and the scan of a cell stops at the
// first hidden field covering it.
void Vorn::MarkHiddenCells(const VornPageBlock* page, uint32_t offset, uint32_t count, bool* out)
{
    for (uint32_t k = 0; k < count; ++k) {
        out[k] = false;
        for (const VornFieldNode* f = page->fields; f && !out[k]; f = f->next)
            out[k] = f->state != VS_DELETE && (f->s & 0x08) && offset + k >= f->offset &&
                     offset + k < static_cast<uint32_t>(f->offset) + f->size;
    }
}

// Must run before FieldDefinitions, which has no test for VS_DELETE: a field left in that state
// lacks VS_SAME and would be defined again. Removed nodes go to the page's own free list.
void Vorn::ErasePass(VornPageBlock* page)
{
    for (VornFieldNode** p = &page->fields; *p;) {
        VornFieldNode* f = *p;
        // VS_DELETE is zero, so it is compared as the whole state and cannot be tested as a bit.
        if (f->state == VS_DELETE) {
            const uint8_t c[] = {'e', Num(f->number)};
            AppendBytes(c, sizeof c);
            *p = f->next;
            f->next = page->freeNodes;
            page->freeNodes = f;
            continue;
        }
        // The terminal holds another field under this number; it is erased here so that
        // FieldDefinitions can define the number afresh. VS_ERASE alone sends nothing.
        if ((f->state & (VS_ERASE | VS_DEFINE)) == (VS_ERASE | VS_DEFINE)) {
            const uint8_t c[] = {'e', Num(f->number)};
            AppendBytes(c, sizeof c);
        }
        p = &f->next;
    }
}

void Vorn::FieldDefinitions(VornTerm* term, VornPageBlock* page)
{
    for (VornFieldNode* f = page->fields; f; f = f->next) {
        // The terminal already has this field, so only changed attributes are sent. Changed text
        // is left to DataPass through VS_DATA.
        if ((f->state & VS_SAME) && !(f->state & VS_DEFINE)) {
            if (f->state & VS_ATTR) {
                const uint8_t c[] = {'+', Num(f->number), f->s, f->f};
                AppendBytes(c, sizeof c);
                ColourAndValidation(term, f, false);
            }
            if (f->state & VS_EBYTE) {
                const uint8_t c[] = {'b', Num(f->number), static_cast<uint8_t>(f->e & ~0x02)};
                AppendBytes(c, sizeof c);
            }
            continue;
        }
        // A fixed field whose text fills it is defined and filled by one 'f' command. With
        // trailing empty cells it takes the 'i' form below, which states the full size.
        if (IsFixed(f) && f->dataLength == f->size) {
            uint8_t c[96];
            uint32_t n = 0;
            c[n++] = 'f';
            c[n++] = Num(f->number);
            c[n++] = Num(f->row);
            c[n++] = Num(f->column);
            uint32_t length = f->dataLength;
            if (f->e & 0x02) {
                c[n++] = Num(static_cast<int>(length + 1));
                c[n++] = 0x11;
            } else {
                c[n++] = Num(static_cast<int>(length));
            }
            std::memcpy(c + n, page->text + f->offset, length);
            bool hidden[96] = {};
            MarkHiddenCells(page, f->offset, length, hidden + n);
            AppendBytes(c, n + length, hidden);
            // The text has just gone out with the definition; leaving VS_DATA set would make
            // DataPass send it twice.
            f->state &= static_cast<uint16_t>(~VS_DATA);
            // The 'f' command carries neither s nor f, so they follow separately when one of these
            // bits is set.
            if ((f->s & 0x18) || (f->f & 0x30)) {
                const uint8_t sf[] = {'+', Num(f->number), f->s, f->f};
                AppendBytes(sf, sizeof sf);
            }
        } else {
            const uint8_t c[] = {'i', Num(f->number), Num(f->row), Num(f->column), f->s, f->f, Num(f->size)};
            AppendBytes(c, sizeof c);
            // A field just defined starts empty, so an empty one needs neither data nor a clear
            // from DataPass.
            if (f->dataLength)
                f->state |= VS_DATA;
            else
                f->state &= static_cast<uint16_t>(~VS_DATA);
        }
        ColourAndValidation(term, f, true);
        // Bit 0x02 of e only steers how text is sent, as the leading 0x11, and is kept out of the
        // command. A new field with '@' needs no 'b'.
        const uint8_t e = static_cast<uint8_t>(f->e & ~0x02);
        if (e != '@') {
            const uint8_t c[] = {'b', Num(f->number), e};
            AppendBytes(c, sizeof c);
        }
    }
}

void Vorn::DataPass(VornPageBlock* page)
{
    for (VornFieldNode* f = page->fields; f; f = f->next) {
        if (!(f->state & VS_DATA))
            continue;
        // An empty field is cleared singly only when the page does not have VP_CLEARENTRIES, which
        // covers the entries together.
        if (f->dataLength)
            DataCommand(page, f);
        else if (!(page->flags & VP_CLEARENTRIES)) {
            const uint8_t c[] = {'c', Num(f->number)};
            AppendBytes(c, sizeof c);
        }
    }
}

void Vorn::DoPage(VornTerm* term, VornPageBlock* page, bool printing)
{
    Trace(6, "do_page %d\n", page->number);
    m_current = term;
    // With procedures, a page is stored once between 'P' and 'B' and run with 'X'; later visits
    // send only the differences. Without them, the page is selected, updated and then displayed.
    if (ProceduresActive(term)) {
        if (term->mack) {
            Append("N1%c", term->mack);
            term->mack = 0;
        }
        // Read before the block below sets VP_STORED, as the choice between updating and running
        // the page depends on the earlier value.
        const bool wasStored = (page->flags & VP_STORED) != 0;
        if (!wasStored) {
            // A new page: every field is defined inside the procedure.
            for (VornFieldNode* f = page->fields; f; f = f->next)
                f->state = VS_DEFINE;
            Append("P%cE", Num(page->number));
            FieldDefinitions(term, page);
            DataPass(page);
            Append("B");
            page->flags |= VP_STORED;
            // The saved copy records what the terminal now holds, for later reuse. If no copy can
            // be made, the page is still shown.
            VornPageBlock* copy = CopyPage(page);
            if (copy) {
                copy->flags |= VP_STORED;
                copy->next = term->saved;
                term->saved = copy;
            }
        }
        if (printing)
            Append("s1");
        if (wasStored) {
            if (!(page->flags & VP_SHOWN))
                Append("X%c", Num(page->number));
            ErasePass(page);
            FieldDefinitions(term, page);
            if (page->flags & VP_CLEARENTRIES)
                Append("C");
            DataPass(page);
        } else {
            Append("X%c", Num(page->number));
        }
        page->flags |= VP_SHOWN;
    } else {
        if (term->selected != page->number) {
            Append("s%c", Num(page->number));
            term->selected = page->number;
        }
        if (page->flags & VP_NEW)
            Append("E");
        ErasePass(page);
        FieldDefinitions(term, page);
        if ((page->flags & VP_CLEARENTRIES) && !(page->flags & VP_NEW))
            Append("C");
        DataPass(page);
    }
    // Cleared only now because DataPass reads VP_CLEARENTRIES; both flags apply to a single
    // generation.
    page->flags &= static_cast<uint8_t>(~(VP_NEW | VP_CLEARENTRIES));
    if (printing)
        return;
    // Displaying comes after all field commands, so the page is complete when it appears.
    if (!ProceduresActive(term) && term->displayed != page->number) {
        Append("d%c", Num(page->number));
        term->displayed = page->number;
    }
    StatusAndCursor(term, page);
}

// Reads the host record through m_buffer, so the terminal's buffer must already be selected.
void Vorn::StatusAndCursor(VornTerm* term, VornPageBlock* page)
{
    m_current = term;
    const HostScreenRecord* rec = &m_buffer->record;
    uint32_t width = term->columns < HOST_STATUS_LINE_SIZE ? term->columns : HOST_STATUS_LINE_SIZE;
    uint8_t line[HOST_STATUS_LINE_SIZE];
    uint32_t length = 0;
    // Nulls become blanks, and length ends after the last visible character: "AB", a null, "C" and
    // blanks give 4.
    for (uint32_t i = 0; i < width; ++i) {
        const uint8_t c = static_cast<uint8_t>(rec->statusLine[i]);
        line[i] = c ? c : ' ';
        if (c && c != ' ')
            length = i + 1;
    }
    if (page->flags & VP_ALARM)
        Append("#");
    if (page->font)
        Append("F%c", Num(page->font - 1));
    if (length) {
        // The 'a' form also names the cursor field; the 'A' form carries text only.
        if (term->version < 40 || ((term->flags & VT_RKB) && (term->flags & VT_LOCKED))) {
            uint8_t c[HOST_STATUS_LINE_SIZE + 3] = {'a', Num(page->cursorField), Num(static_cast<int>(length))};
            std::memcpy(c + 3, line, length);
            AppendBytes(c, 3 + length);
        } else {
            uint8_t c[HOST_STATUS_LINE_SIZE + 2] = {'A', Num(static_cast<int>(length))};
            std::memcpy(c + 2, line, length);
            AppendBytes(c, 2 + length);
            // Locked terminals with VT_RKB took the branch above, so here the milestone goes out
            // exactly when the terminal was not locked.
            if (!((term->flags & VT_LOCKED) && !(term->flags & VT_RKB)))
                Append("O1%c", NewMilestone(term));
        }
        term->flags &= static_cast<uint8_t>(~VT_LOCKED);
        return;
    }
    // With no status text, a locked terminal is released only if VT_RKB is set. An unlocked one
    // gets cursor and lock only when the record already holds commands, so an unchanged screen
    // sends nothing.
    if ((term->flags & VT_RKB) && (term->flags & VT_LOCKED)) {
        CursorCommand(term, page);
    } else if (!(term->flags & VT_LOCKED) && OutLength() > 0) {
        Append("@%c", Num(page->cursorField));
        LockCommand(term, page);
    }
}

void Vorn::CursorCommand(VornTerm* term, VornPageBlock* page)
{
    term->flags &= static_cast<uint8_t>(~VT_LOCKED);
    const HostScreenRecord* rec = &m_buffer->record;
    if (term->version >= 65 && rec->cursor != 0 && !(rec->cursorRow == 25 && rec->cursorColumn == 1)) {
        const VornFieldNode* field = nullptr;
        for (const VornFieldNode* f = page->fields; f; f = f->next)
            if (f->number == page->cursorField && page->cursorField != 255)
                field = f;
        // If the cursor field starts exactly at the cursor, the shorter 'o' below is enough;
        // otherwise the position is sent.
        if (!field || field->position != rec->cursor) {
            // The cursor position is the authority when the converter gave no row and column.
            int row = rec->cursorRow ? rec->cursorRow - 1 : rec->cursor / HOST_SCREEN_COLUMNS;
            int column = rec->cursorColumn ? rec->cursorColumn - 1 : rec->cursor % HOST_SCREEN_COLUMNS;
            // A converter's row or column past the screen would make any byte of the command; keep it on screen.
            const int rows = term->rows ? term->rows : HOST_SCREEN_ROWS;
            const int columns = term->columns ? std::min<int>(term->columns, HOST_SCREEN_COLUMNS) : HOST_SCREEN_COLUMNS;
            // The host row is limited first, then shifted by the page's top row, then limited to
            // the terminal. With 80 columns, cursor 175 is row 2, column 15; a top row of 1 gives
            // "G1?".
            row = std::clamp(std::clamp(row, 0, HOST_SCREEN_ROWS - 1) - page->topRow, 0, rows - 1);
            column = std::clamp(column, 0, columns - 1);
            Append("G%c%c", Num(row), Num(column));
            Trace(7, "GoTo Command: G%c%c; Cursor Address: %d\n", Num(row), Num(column), rec->cursor);
            return;
        }
    }
    Append("o%c", Num(page->cursorField));
}

// Before version 4.0 the lock is a plain "W<" and the flag is set here; with VT_RKB, CursorCommand
// clears it again at once. Later versions combine it with the milestone.
void Vorn::LockCommand(VornTerm* term, VornPageBlock* page)
{
    const uint8_t milestone = NewMilestone(term);
    if (term->version < 40) {
        Append("W<");
        term->flags |= VT_LOCKED;
        if (term->flags & VT_RKB)
            CursorCommand(term, page);
        return;
    }
    Append("%c1%c", (term->flags & VT_RKB) ? 'O' : 'M', milestone);
}
