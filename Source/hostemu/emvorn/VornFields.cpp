// Host screen to Vorn fields: a host screen record becomes a page of fixed and entry fields cut to the
// terminal's window, with the S, F and E bytes of each field.
#include <cstring>
#include <new>

#include "hostemu/emvorn/Vorn.h"

namespace {
// A word with HSA_NOCLASS passes neither this test nor IsFixedWord, so an attribute can be neither
// entry nor fixed.
bool IsEntryWord(uint32_t w)
{
    return !(w & HSA_NOCLASS) && (w & HSA_EN);
}

bool IsFixedWord(uint32_t w)
{
    return !(w & (HSA_NOCLASS | HSA_EN));
}

// The result can equal the next attribute's position, or the screen size, when no data cell
// follows; ScanAttr checks for that before it makes fields.
uint32_t DataStart(const AttributeNode* a)
{
    return a->position + (a->occupiesCell ? 1u : 0u);
}
}  // namespace

// The caller owns the result and gives it back through FreePage. Null means that one of the three
// allocations failed and the others were already undone.
VornPageBlock* Vorn::NewPage(VornTerm* term)
{
    VornPageBlock* page = new (std::nothrow) VornPageBlock();
    if (!page)
        return nullptr;
    page->rows = term->rows;
    page->columns = term->columns;
    page->maxFields = term->maxFields > VORN_LIB_MAX_FIELDS ? VORN_LIB_MAX_FIELDS : term->maxFields;
    const uint32_t cells = static_cast<uint32_t>(page->rows) * page->columns;
    // At least one byte is allocated, so a null pointer here can only mean failure, even for a
    // terminal with no cells. The trailing parentheses zero the text.
    page->text = new (std::nothrow) uint8_t[cells ? cells : 1]();
    page->array = page->maxFields ? new (std::nothrow) VornFieldNode[page->maxFields]() : nullptr;
    if (!page->text || (page->maxFields && !page->array)) {
        delete[] page->text;
        delete[] page->array;
        delete page;
        return nullptr;
    }
    // Counting down while pushing to the front leaves node 0 at the head, so AddField hands out
    // numbers 0, 1, 2 and so on.
    for (int i = page->maxFields - 1; i >= 0; --i) {
        page->array[i].number = static_cast<uint8_t>(i);
        page->array[i].next = page->freeNodes;
        page->freeNodes = &page->array[i];
    }
    page->number = 255;
    page->cursorField = 255;
    return page;
}

void Vorn::FreePage(VornPageBlock* page)
{
    if (!page)
        return;
    delete[] page->text;
    delete[] page->array;
    delete page;
}

// Makes a deep copy: text and nodes get their own memory, so either page can be freed without
// touching the other.
VornPageBlock* Vorn::CopyPage(const VornPageBlock* page)
{
    // This first copies the source's pointers too. Both text and array must be replaced before the
    // failure path below, or it would delete the source's memory.
    VornPageBlock* copy = new (std::nothrow) VornPageBlock(*page);
    if (!copy)
        return nullptr;
    const uint32_t cells = static_cast<uint32_t>(page->rows) * page->columns;
    copy->text = new (std::nothrow) uint8_t[cells ? cells : 1];
    copy->array = page->maxFields ? new (std::nothrow) VornFieldNode[page->maxFields] : nullptr;
    if (!copy->text || (page->maxFields && !copy->array)) {
        delete[] copy->text;
        delete[] copy->array;
        delete copy;
        return nullptr;
    }
    std::memcpy(copy->text, page->text, cells ? cells : 1);
    // Moves a link to the same index in the new array: a pointer to node 3 of the source becomes
    // one to node 3 of the copy, and null stays null.
    auto map = [&](const VornFieldNode* f) -> VornFieldNode* { return f ? copy->array + (f - page->array) : nullptr; };
    for (uint32_t i = 0; i < page->maxFields; ++i) {
        copy->array[i] = page->array[i];
        copy->array[i].next = map(page->array[i].next);
    }
    copy->fields = map(page->fields);
    copy->freeNodes = map(page->freeNodes);
    copy->next = nullptr;
    return copy;
}

// Picks the host row shown at the top of the window. Only the first entry field counts: if it is
// not on the configured line, which counts from 1, the window starts at row 0.
uint8_t Vorn::SetTopRow(VornTerm* term, const HostScreenRecord* rec)
{
    if (m_settings.entryLineNumber < 2)
        return 0;
    for (const AttributeNode* a = rec->attributes; a; a = a->next) {
        if (!IsEntryWord(a->attr))
            continue;
        const uint32_t row = a->position / HOST_SCREEN_COLUMNS;
        if (row + 1 != m_settings.entryLineNumber)
            return 0;
        int top = static_cast<int>(row);
        // Pulls the window up so that it ends on the last host row. With 24 host rows, an entry on
        // row 19 and an 8-row terminal, 19 + 8 exceeds 24 and the top becomes 16.
        if (top + term->rows > static_cast<int>(HOST_SCREEN_ROWS))
            top = static_cast<int>(HOST_SCREEN_ROWS) - term->rows;
        // A terminal with more rows than the host screen would otherwise get a negative top.
        if (top < 0)
            top = 0;
        Trace(4, "setbrow: %d\n", top);
        return static_cast<uint8_t>(top);
    }
    return 0;
}

// Reads commands out of a rectangle of the host screen whose bounds count from 1 and are
// inclusive. Its rows are joined without a separator, so a word may run from the end of one row
// into the next.
void Vorn::CommandRegion(HostScreenRecord* rec)
{
    const VornLibSettings& s = m_settings;
    uint32_t n = 0;
    for (uint32_t row = s.regionUp; row <= s.regionDown; ++row) {
        for (uint32_t column = s.regionLeft; column <= s.regionRight; ++column) {
            const uint8_t c = rec->text[(row - 1) * HOST_SCREEN_COLUMNS + (column - 1)];
            // NULs must become blanks here, or the searches below would stop at the first one.
            m_regionText[n++] = (c < 0x20 || c == 0x7F) ? ' ' : c;
        }
    }
    m_regionText[n] = 0;
    const char* text = reinterpret_cast<const char*>(m_regionText);
    if (std::strstr(text, "ALARM"))
        rec->status |= HSR_BELL;
    // Zero stands for no font command, which is why a valid font is stored one higher below:
    // FONT12 leaves 13 here.
    rec->font = 0;
    const char* font = std::strstr(text, "FONT");
    if (!font)
        return;
    const char* p = font + 4;
    int value;
    if (*p >= '0' && *p <= '9') {
        value = 0;
        // Stopping once the value passes 126 keeps a long row of digits from overflowing: 9999
        // stops at 999 and is then refused.
        while (*p >= '0' && *p <= '9' && value <= 126)
            value = value * 10 + (*p++ - '0');
    } else {
        // A single character other than a digit counts by its distance from '0': 'A' gives 65 - 48
        // = 17, while a blank gives -16 and is refused by the range check.
        value = *p - '0';
    }
    if (value > 126) {
        Print("FONT command number can not be larger than %d\n", 126);
        return;
    }
    if (value > 54 || value < 0) {
        Print("FONT command ignored as %d is out of range: %d to %d.\n", value, 0, 54);
        return;
    }
    rec->font = static_cast<uint8_t>(value + 1);
    Trace(4, "Command region FONT command setting font %d.\n", value);
}

// The S, F and E bytes and the match kind of a field from its attribute.
void Vorn::FieldBytes(VornTerm* term, const HostScreenRecord* rec, const AttributeNode* a, VornFieldNode* f,
                      bool entry)
{
    // Each byte starts from '@' (0x40) and gains bits from the attribute. An entry word with
    // HSA_XMT and HSA_NUM gives S = 'G' | 0x20 = 0x67.
    const uint32_t w = a->attr;
    uint8_t s = '@', fb = '@', e = '@', match = 0;
    if (entry) {
        s = (w & HSA_XMT) ? 'G' : 'C';
        const AttributeNode* next = a->next;
        // 'C' and 'G' differ only in bit 0x04, so an asterisk behind a switched-off fixed
        // attribute has the same effect on S as HSA_XMT.
        if (next && IsFixedWord(next->attr) && (next->attr & HSA_OFF)) {
            const uint32_t after = next->position + 1u;
            if (after < HOST_SCREEN_SIZE && rec->text[after] == '*')
                s |= 0x04;
        }
        if (w & HSA_NUM)
            s |= 0x20;
        if (w & HSA_ATAB)
            fb = 'H';
        if (w & HSA_ME)
            e = 'H';
    } else if (IsFixedWord(w)) {
        s = 'A';
    }
    if (w & HSA_MDT)
        fb |= 0x01;
    // The three cases share two bits of F, so only the first match counts: HSA_BL wins over
    // HSA_BO, and HSA_BO over HSA_RE.
    if (term->active & VF_VIDEO) {
        if (w & HSA_BL)
            fb |= 0x10;
        else if (w & HSA_BO)
            fb |= 0x20;
        else if (w & HSA_RE)
            fb |= 0x30;
    }
    if (w & HSA_NOECHO)
        s |= 0x08;
    if (w & HSA_RJ) {
        s |= 0x10;
        if (w & HSA_ZF)
            match |= VM_ZEROFILL;
    }
    if (w & HSA_VM)
        match |= VM_VISIBLE;
    if (w & HSA_HM)
        match |= VM_HIDDEN;
    // Marker characters stand in the cell just before the attribute, so an attribute at position 0
    // has none. A setting of 0 turns its marker off; otherwise every NUL cell would match it.
    const bool marker = a->position > 0;
    const uint8_t before = marker ? rec->text[a->position - 1] : 0;
    auto holds = [&](uint32_t setting) { return marker && setting != 0 && before == setting; };
    if (entry) {
        if (holds(m_settings.visibleMatchCharacter))
            match |= VM_VISIBLE;
        else if (holds(m_settings.hiddenMatchCharacter))
            match |= VM_HIDDEN;
    }
    if ((w & HSA_BCO) || (entry && holds(m_settings.barcode)))
        fb |= 0x04;
    if ((w & HSA_SIO) || holds(m_settings.serialIO))
        e |= 0x01;
    if (w & HSA_DBCS)
        e |= 0x02;
    if (entry && holds(m_settings.aiag))
        match |= VM_AIAG;
    f->s = s;
    f->f = fb;
    f->e = e;
    f->match = match;
}

// Takes one node from the page's free list for a piece lying within a single row. When the list is
// empty the piece is dropped with a message and the page keeps the fields it has.
void Vorn::AddField(VornTerm* term, VornPageBlock* page, const HostScreenRecord* rec, const AttributeNode* a,
                    uint32_t position, uint32_t length, bool entry)
{
    VornFieldNode* f = page->freeNodes;
    if (!f) {
        Oops("Too many vorn fields");
        return;
    }
    page->freeNodes = f->next;
    // The number belongs to the node, not to the field, and has to survive the memset.
    const uint8_t number = f->number;
    std::memset(f, 0, sizeof *f);
    f->number = number;
    const uint32_t row = position / HOST_SCREEN_COLUMNS - page->topRow;
    const uint32_t column = position % HOST_SCREEN_COLUMNS;
    f->position = static_cast<uint16_t>(position);
    f->row = static_cast<uint8_t>(row);
    f->column = static_cast<uint8_t>(column);
    // Offsets count in the terminal's columns, not the host's. With top row 16 and 40 columns,
    // host position 1365 is row 17, column 5, so it lands in window row 1 at offset 45.
    f->offset = static_cast<uint16_t>(column + page->columns * row);
    f->size = static_cast<uint8_t>(length);
    f->attrPosition = a->position;
    f->state = VS_DEFINE;
    const uint8_t* host = rec->text + position;
    uint8_t* text = page->text + f->offset;
    const bool keepAll = !entry && (a->attr & (HSA_BL | HSA_BO | HSA_RE)) && (term->active & VF_VIDEO) && m_allowNul;
    bool blank = true;
    for (uint32_t i = 0; i < length; ++i)
        blank = blank && (host[i] == ' ' || host[i] == 0);
    uint32_t data = length;
    // With clearEntryFields set, an entry field of only blanks and NULs gets no data at all,
    // instead of a run of blanks.
    if (entry && m_settings.clearEntryFields && blank) {
        data = 0;
    } else if (!keepAll) {
        // Only trailing NULs are cut; trailing blanks remain data.
        while (data > 0 && host[data - 1] == 0)
            --data;
    }
    // NULs inside the data become blanks and cells behind it are zeroed: 'A', NUL, 'B', NUL has
    // data length 3 and is stored as "A B" and a zero.
    for (uint32_t i = 0; i < length; ++i)
        text[i] = i < data ? (host[i] ? host[i] : ' ') : 0;
    f->dataLength = static_cast<uint8_t>(data);
    if (m_debug >= 7) {
        if (entry)
            Print(" Entry - %d.%d, %d\n", f->row, f->column, f->size);
        else if (a->attr & HSA_NOCLASS)
            Print("Unknown field\n");
        else
            Print(" Fixed - %d.%d, %d, '%.*s'\n", f->row, f->column, f->size, f->dataLength,
                  reinterpret_cast<const char*>(text));
    }
    FieldBytes(term, rec, a, f, entry);
    f->fg = a->fg;
    f->bg = a->bg;
    f->validLength = a->validLength > 5 ? 5 : a->validLength;
    std::memcpy(f->valid, a->valid, f->validLength);
    // Fields are made in position order: the list keeps it.
    VornFieldNode** tail = &page->fields;
    while (*tail)
        tail = &(*tail)->next;
    f->next = nullptr;
    *tail = f;
}

// Cuts the host range from start up to but not including end into pieces per window row. An entry
// range gives one field per row, blank or not; other ranges give fields only where there is
// something to show.
void Vorn::CreateFields(VornTerm* term, VornPageBlock* page, const HostScreenRecord* rec, const AttributeNode* a,
                        uint32_t start, uint32_t end)
{
    const bool entry = IsEntryWord(a->attr);
    Trace(8, "cre_fields: look for %s - %d, %d\n", entry ? "entry" : "fixed", start, end);
    const bool videoBlanks = (term->active & VF_VIDEO) && (a->attr & (HSA_BL | HSA_BO | HSA_RE));
    // Blanks normally separate fixed fields, but with video attributes they are visible themselves
    // and count as content; NULs do so only if the emulation also allows them.
    auto isChar = [&](uint8_t c) {
        if (c == ' ')
            return videoBlanks;
        if (c == 0)
            return videoBlanks && m_allowNul;
        return true;
    };
    const uint32_t width = page->columns < HOST_SCREEN_COLUMNS ? page->columns : HOST_SCREEN_COLUMNS;
    for (uint32_t row = page->topRow; row < static_cast<uint32_t>(page->topRow) + page->rows && row < HOST_SCREEN_ROWS;
         ++row) {
        const uint32_t rowStart = row * HOST_SCREEN_COLUMNS;
        const uint32_t ps = start > rowStart ? start : rowStart;
        // Cells right of the window are lost. On an 80-column window at top row 0, a range from 70
        // to 170 yields pieces of 10, 80 and 10 cells.
        const uint32_t pe = end < rowStart + width ? end : rowStart + width;
        if (ps >= pe)
            continue;
        if (entry) {
            AddField(term, page, rec, a, ps, pe - ps, true);
            continue;
        }
        Trace(9, "Look for fixed: %d:%d\n", ps, pe);
        uint32_t i = ps;
        while (i < pe) {
            while (i < pe && !isChar(rec->text[i]))
                ++i;
            if (i >= pe)
                break;
            const uint32_t runStart = i;
            uint32_t runEnd = i;
            uint32_t j = i;
            // Joins runs across short gaps, since a new field costs more than a few blanks. With
            // an overhead of 5, a gap of 3 or 5 is bridged and one of 6 starts a new field. A gap
            // reaching the end of the piece is left out.
            while (j < pe) {
                if (isChar(rec->text[j])) {
                    runEnd = ++j;
                    continue;
                }
                uint32_t gap = 0;
                while (j + gap < pe && !isChar(rec->text[j + gap]))
                    ++gap;
                if (j + gap >= pe || gap > m_settings.fixedFieldOverhead)
                    break;
                j += gap;
            }
            AddField(term, page, rec, a, runStart, runEnd - runStart, false);
            // The run holds at least one character, so this moves forward each time and the loop
            // ends.
            i = runEnd;
        }
    }
}

void Vorn::FinishPage(VornTerm* term, VornPageBlock* page, const HostScreenRecord* rec)
{
    uint32_t cost = 0;
    for (const VornFieldNode* f = page->fields; f; f = f->next) {
        // Both low bits are set in 'C' and 'G' but not in 'A' or '@', which tells entry fields
        // apart. A fixed field with 10 data bytes costs 15, an empty entry 6 and an entry with 4
        // bytes 13, together 34.
        if ((f->s & 0x03) == 0x03)
            cost += f->dataLength ? f->dataLength + 9u : 6u;
        else
            cost += f->dataLength + 5u;
    }
    // The sum is capped to fit 16 bits, so 0xFFFF is never stored.
    page->wholeCost = static_cast<uint16_t>(cost > 0xFFFE ? 0xFFFE : cost);
    if (rec->status & HSR_LOCK)
        term->flags &= static_cast<uint8_t>(~VT_RKB);
    else
        term->flags |= VT_RKB;
    // Looks at host row 13, column 8, counted from 1, whether or not that row lies in the
    // terminal's window.
    const uint8_t* alarm = rec->text + 12 * HOST_SCREEN_COLUMNS + 7;
    if ((rec->status & HSR_BELL) || (m_settings.alarm && std::memcmp(alarm, "ALARM", 5) == 0))
        page->flags |= VP_ALARM;
    page->font = rec->font;
}

// Turns the record into a new page that the caller must place or free. It also changes the record
// and the terminal's flags, so a call for printing is not free of side effects.
VornPageBlock* Vorn::ScanAttr(VornTerm* term, HostScreenRecord* rec, bool forPrint)
{
    if (m_buffer && m_buffer->page) {
        PutAway(term, m_buffer->page);
        m_buffer->page = nullptr;
    }
    VornPageBlock* page = NewPage(term);
    if (!page) {
        Oops("Page aloc fail - clean all");
        // Allocation is tried once more after the terminal's pages are cleaned; a second failure
        // returns null.
        CleanPages(term);
        page = NewPage(term);
        if (!page) {
            FatalPrint("Page aloc fail for t%d\n", term->number);
            return nullptr;
        }
    }
    // Only the last entry field can be marked, and only if it lies before the transmit position.
    // This must precede the field loop, where FieldBytes turns the mark into S 'G'.
    if (m_transmitPosition) {
        AttributeNode* last = nullptr;
        for (AttributeNode* a = rec->attributes; a; a = a->next)
            if (IsEntryWord(a->attr))
                last = a;
        if (last && last->position < m_transmitPosition)
            last->attr |= HSA_XMT;
    }
    // Has to run before FinishPage, which copies the bell and font it sets into the page.
    if (m_region)
        CommandRegion(rec);
    page->topRow = forPrint ? static_cast<uint8_t>(m_settings.printStartLine) : SetTopRow(term, rec);
    for (const AttributeNode* a = rec->attributes; a; a = a->next) {
        // A switched-off attribute makes no field, yet its position still ends the field before
        // it.
        if (a->attr & HSA_OFF) {
            Trace(8, "scan_attr: field is off\n");
            continue;
        }
        const uint32_t start = DataStart(a);
        const AttributeNode* last = a;
        auto serialBefore = [&](const AttributeNode* n) {
            return m_settings.serialIO && n->position > 0 && rec->text[n->position - 1] == m_settings.serialIO;
        };
        // Neighbouring fixed attributes that look the same are treated as one range, which saves
        // fields. Those with video, emphasis, validation or a serial marker stay separate, because
        // FieldBytes and AddField read only the first attribute of a range.
        if (IsFixedWord(a->attr) && !(a->attr & HSA_SIO) && !(a->attr & ((HSA_BL | HSA_BO | HSA_RE) | HSA_EMPH)) &&
            !a->validLength && !serialBefore(a)) {
            while (last->next && last->next->attr == a->attr && last->next->fg == a->fg && last->next->bg == a->bg &&
                   !last->next->validLength && !serialBefore(last->next))
                last = last->next;
        }
        // The last attribute runs to the end of the screen and does not wrap to the top.
        const uint32_t end = last->next ? last->next->position : HOST_SCREEN_SIZE;
        if (end > start)
            CreateFields(term, page, rec, a, start, end);
        // Skips the merged attributes: with equal ones at 0, 10 and 20, the loop goes on behind
        // the one at 20.
        a = last;
    }
    FinishPage(term, page, rec);
    return page;
}
