/*
 * Keeps a screen's fields and areas in one circular list around a sentinel, ordered by linear
 * start position, and its tab stops and cell protection in flat maps indexed by position. Lookups
 * walk the list from the front and stop at the first start past the position, so a node whose
 * start changes must be unlinked and linked again. Row 0 marks a missing start or end: an area
 * whose end came first waits at the front for ANSIAreaStart, and one still open has end row 0.
 * Such incomplete nodes cover no cell in the lookups.
 */
#include "ansi/ANSIFields.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

uint32_t Start(const ANSIScreen* s, const ANSIField* f) { return ANSILinear(s, f->startRow, f->startColumn); }
uint32_t End(const ANSIScreen* s, const ANSIField* f) { return ANSILinear(s, f->endRow, f->endColumn); }
bool IsArea(const ANSIField* f) { return (f->attributes & ANSI_FIELD_AREA) != 0; }

// Takes f out of the list without freeing it; f ends up linked to itself, ready for LinkInOrder.
void Unlink(ANSIField* f)
{
    f->prev->next = f->next;
    f->next->prev = f->prev;
    f->next = f->prev = f;
}

// Links f in start order: after every node whose start is at or before f's.
void LinkInOrder(ANSIScreen* s, ANSIField* f)
{
    ANSIField* at = s->fields->prev;
    const uint32_t start = Start(s, f);
    // Walks back from the tail; the strict comparison stops at an equal start, which puts f after
    // it. The sentinel is tested first because it ends the walk whatever its position.
    while (at != s->fields && Start(s, at) > start)
        at = at->prev;
    f->prev = at;
    f->next = at->next;
    at->next->prev = f;
    at->next = f;
}

// The position before (row, column) as (row, column); (r - 1, C) from column 1.
void Before(const ANSIScreen* s, uint32_t row, uint32_t column, uint32_t& outRow, uint32_t& outColumn)
{
    // With 80 columns, (3, 1) gives (2, 80) and (3, 5) gives (3, 4).
    if (column <= 1) {
        outRow = row - 1;
        outColumn = s->columns;
    } else {
        outRow = row;
        outColumn = column - 1;
    }
}

// Bits count from the low end of each byte: bit 10 is mask 0x04 of byte 1.
bool Bit(const uint8_t* map, size_t bit) { return (map[bit / 8] >> (bit % 8)) & 1; }
void SetBit(uint8_t* map, size_t bit, bool on)
{
    if (on)
        map[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
    else
        map[bit / 8] &= static_cast<uint8_t>(~(1u << (bit % 8)));
}

}  // namespace

ANSIField* ANSIFindField(const ANSIScreen* screen, uint32_t row, uint32_t column, uint32_t mask)
{
    if (screen == nullptr || screen->fields == nullptr)
        return nullptr;
    const uint32_t p = ANSILinear(screen, row, column);
    for (ANSIField* f = screen->fields->next; f != screen->fields; f = f->next) {
        if (!ANSIFieldComplete(f))
            continue;
        // Later nodes start at or after this one, so none of them can cover p.
        if (Start(screen, f) > p)
            break;
        // A node with attribute word 0 matches no mask, not even ~0u.
        if (End(screen, f) >= p && (f->attributes & mask) != 0)
            return f;
    }
    return nullptr;
}

uint32_t ANSIFieldAttributesAt(const ANSIScreen* screen, uint32_t row, uint32_t column)
{
    if (screen == nullptr || screen->fields == nullptr)
        return ANSI_FIELD_NONE;
    const uint32_t p = ANSILinear(screen, row, column);
    uint32_t a = 0;
    bool covered = false;
    for (const ANSIField* f = screen->fields->next; f != screen->fields; f = f->next) {
        if (!ANSIFieldComplete(f))
            continue;
        if (Start(screen, f) > p)
            break;
        if (End(screen, f) >= p) {
            a |= f->attributes;
            // Kept apart from a, so that a covering node with attribute word 0 yields 0 and not
            // ANSI_FIELD_NONE.
            covered = true;
        }
    }
    return covered ? a : ANSI_FIELD_NONE;
}

// The screen must already have its sentinel. The new node has no end until the caller sets one,
// and row 0 places it among the startless nodes at the front.
ANSIField* ANSIInsertField(ANSIScreen* screen, uint32_t row, uint32_t column)
{
    ANSIField* f = new (std::nothrow) ANSIField();
    if (f == nullptr)
        return nullptr;
    f->startRow = row;
    f->startColumn = column;
    LinkInOrder(screen, f);
    return f;
}

void ANSIDeleteFields(ANSIScreen* screen)
{
    if (screen == nullptr || screen->fields == nullptr)
        return;
    ANSIField* f = screen->fields->next;
    while (f != screen->fields) {
        // Read before the delete, since f's links are gone afterwards.
        ANSIField* next = f->next;
        delete f;
        f = next;
    }
    screen->fields->next = screen->fields->prev = screen->fields;
}

void ANSIDefineField(ANSIScreen* screen, uint32_t row, uint32_t column, uint32_t a)
{
    // A word with none of the numeric, alpha and graphic bits gets all three: 0x20 becomes
    // 0x100038.
    if ((a & 0x100018) == 0)
        a |= 0x100018;
    const uint32_t p = ANSILinear(screen, row, column);
    ANSIField* sentinel = screen->fields;
    // Defining a field again at the same start changes only its attributes; its extent stays.
    for (ANSIField* f = sentinel->next; f != sentinel; f = f->next)
        if (!IsArea(f) && f->startRow != 0 && Start(screen, f) == p) {
            f->attributes = a;
            return;
        }
    // The field running across p is cut to end just before it: with 80 columns, a field from (1,
    // 1) to (24, 80) ends at (1, 80) when one is defined at (2, 1).
    for (ANSIField* f = sentinel->next; f != sentinel; f = f->next)
        if (!IsArea(f) && ANSIFieldComplete(f) && Start(screen, f) < p && End(screen, f) > p) {
            Before(screen, row, column, f->endRow, f->endColumn);
            break;
        }
    ANSIField* added = ANSIInsertField(screen, row, column);
    if (added == nullptr)
        return;
    added->attributes = a;
    added->endRow = screen->rows;
    added->endColumn = screen->columns;
    // The new field reaches the end of the screen unless another field starts later. List order
    // makes the first one found the nearest; areas are passed over because they may overlap
    // fields.
    for (ANSIField* f = added->next; f != sentinel; f = f->next)
        if (!IsArea(f) && f->startRow != 0 && Start(screen, f) > p) {
            Before(screen, f->startRow, f->startColumn, added->endRow, added->endColumn);
            break;
        }
}

void ANSIAreaStart(ANSIScreen* screen, uint32_t row, uint32_t column, uint32_t kind, bool fieldOverlap)
{
    const uint32_t p = ANSILinear(screen, row, column);
    ANSIField* sentinel = screen->fields;
    // An end may have arrived before its start. The first startless area of this kind ending at or
    // after p takes this start, and is relinked because its place in the order depends on it.
    for (ANSIField* f = sentinel->next; f != sentinel; f = f->next)
        if (f->attributes == kind && f->startRow == 0 && f->endRow != 0 && End(screen, f) >= p) {
            Unlink(f);
            f->startRow = row;
            f->startColumn = column;
            LinkInOrder(screen, f);
            return;
        }
    if (!fieldOverlap && sentinel->prev != sentinel) {
        ANSIField* last = sentinel->prev;
        if (last->endRow != 0 && last->endColumn == column) {
            uint32_t r, c;
            Before(screen, last->endRow, last->endColumn, r, c);
            last->endRow = r;
            last->endColumn = c;
        }
    }
    // The end stays at row 0, which keeps the area open until ANSIAreaEnd closes it.
    ANSIField* added = ANSIInsertField(screen, row, column);
    if (added != nullptr)
        added->attributes = kind;
}

void ANSIAreaEnd(ANSIScreen* screen, uint32_t row, uint32_t column, uint32_t kind)
{
    const uint32_t p = ANSILinear(screen, row, column);
    ANSIField* sentinel = screen->fields;
    ANSIField* found = nullptr;
    for (ANSIField* f = sentinel->next; f != sentinel; f = f->next) {
        if (f->startRow == 0)
            continue;
        if (Start(screen, f) > p)
            break;
        // No break here: the last match is the area of this kind starting closest before or at p.
        if (f->attributes == kind)
            found = f;
    }
    auto startless = [&](uint32_t endRow, uint32_t endColumn) {
        ANSIField* f = ANSIInsertField(screen, 0, 0);
        if (f != nullptr) {
            f->attributes = kind;
            f->endRow = endRow;
            f->endColumn = endColumn;
        }
    };
    // No area is left to close here, so the end is stored alone for a later ANSIAreaStart to pick
    // up.
    if (found == nullptr || (found->endRow != 0 && End(screen, found) <= p)) {
        startless(row, column);
        return;
    }
    // An end inside a finished area splits it. Ending 5..20 at 10 leaves 5..10 and a startless
    // node ending at 20; a start at 15 then makes 15..20.
    if (found->endRow != 0 && End(screen, found) > p)
        startless(found->endRow, found->endColumn);
    found->endRow = row;
    found->endColumn = column;
}

bool ANSITestCharTab(const ANSIScreen* s, uint32_t row, uint32_t column)
{
    size_t i;
    return ANSICellIndex(s, row, column, &i) && Bit(s->charTabs, i);
}

void ANSISetCharTab(ANSIScreen* s, uint32_t row, uint32_t column, bool on)
{
    size_t i;
    if (ANSICellIndex(s, row, column, &i))
        SetBit(s->charTabs, i, on);
}

void ANSISetCharTabColumn(ANSIScreen* s, uint32_t row, uint32_t column, bool on, bool tsm)
{
    if (tsm) {
        ANSISetCharTab(s, row, column, on);
        return;
    }
    for (uint32_t r = 1; r <= s->rows; ++r)
        ANSISetCharTab(s, r, column, on);
}

void ANSIClearCharTabs(ANSIScreen* s)
{
    // The extra byte covers a last partial byte, so the map must be at least this long: 241 bytes
    // for 24 x 80.
    std::memset(s->charTabs, 0, static_cast<size_t>(s->rows) * s->columns / 8 + 1);
}

bool ANSITestLineTab(const ANSIScreen* s, uint32_t row)
{
    // The row >= 1 test must come first, as row - 1 would wrap for row 0.
    return row >= 1 && row <= s->rows && Bit(s->lineTabs, row - 1);
}

void ANSISetLineTab(ANSIScreen* s, uint32_t row, bool on)
{
    if (row >= 1 && row <= s->rows)
        SetBit(s->lineTabs, row - 1, on);
}

void ANSIClearLineTabs(ANSIScreen* s) { std::memset(s->lineTabs, 0, s->rows / 8 + 1); }

bool ANSITestProtected(const ANSIScreen* s, uint32_t row, uint32_t column)
{
    size_t i;
    return ANSICellIndex(s, row, column, &i) && (s->protection[i] & 1);
}

void ANSISetProtected(ANSIScreen* s, uint32_t row, uint32_t column, bool on)
{
    size_t i;
    // Protection takes a whole byte per cell, unlike the tab maps, so ranges can be cleared and
    // moved with plain memory calls.
    if (ANSICellIndex(s, row, column, &i))
        s->protection[i] = on ? 1 : 0;
}

// Clamps the range to the screen: 0..5000 on 24 x 80 clears 1..1920. A range that is empty after
// clamping clears nothing.
void ANSIClearProtection(ANSIScreen* s, uint32_t first, uint32_t last)
{
    const uint32_t cells = s->rows * s->columns;
    if (first < 1)
        first = 1;
    if (last > cells)
        last = cells;
    if (first <= last)
        std::memset(s->protection + first - 1, 0, last - first + 1);
}

void ANSIMoveProtection(ANSIScreen* s, uint32_t first, uint32_t last, uint32_t to)
{
    const uint32_t cells = s->rows * s->columns;
    if (first < 1 || first > last || last > cells || to < 1 || to > cells)
        return;
    // Cut to the room left after to: moving 1..100 to 1900 on 1920 cells copies 21. Source cells
    // outside the target keep their old bits.
    const uint32_t n = std::min(last - first + 1, cells - to + 1);
    std::memmove(s->protection + to - 1, s->protection + first - 1, n);
}

ANSIField* ANSIFindField(const ANSIScreen* screen, uint32_t row, uint32_t column)
{
    return ANSIFindField(screen, row, column, ~0u);
}
