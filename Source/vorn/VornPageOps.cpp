/*
 * Answers questions about a page from its field table alone, without drawing or changing anything.
 * The cursor rule in VornField_TakesCursor filters both the search for the first field and the
 * search for the next one. Each search runs either by field number, straight over the table, or by
 * screen position, over the sorted list from VornPage_ByPosition. The print text walks that same
 * sorted list and depends on its row order to stop at the row limit.
 */
#include "vorn/VornPageOps.h"

#include <algorithm>

#include "vorn/VornFieldOps.h"

// Accepts null, so callers can pass an empty slot of the field table directly.
bool VornField_TakesCursor(const VornField* f)
{
    return f && (f->IsEntry() || f->Has(VORN_ATTR_BUTTON)) && !f->Has(VORN_ATTR_FIELD_OFF) &&
           !f->Has(VORN_ATTR_SERIAL);
}

VornField* VornPage_FieldAt(const VornPage* page, uint32_t row, uint32_t column)
{
    if (!page) {
        return nullptr;
    }
    // Where fields overlap, the lowest field number wins. The end column is exclusive: a field at
    // column 10 with length 4 covers 10 to 13.
    for (VornField* f : page->fields) {
        if (f && f->row == row && column >= f->column && column < f->column + f->length) {
            return f;
        }
    }
    return nullptr;
}

std::vector<VornField*> VornPage_ByPosition(const VornPage* page)
{
    std::vector<VornField*> v;
    if (!page) {
        return v;
    }
    for (VornField* f : page->fields) {
        if (f) {
            v.push_back(f);
        }
    }
    // The stable sort keeps fields that share a position in field number order, the order in which
    // they were collected.
    std::stable_sort(v.begin(), v.end(), [](const VornField* a, const VornField* b) {
        return a->row != b->row ? a->row < b->row : a->column < b->column;
    });
    return v;
}

int32_t VornPage_NextField(const VornPage* page, int32_t from, uint32_t row, uint32_t column, int dir,
                           bool byPosition)
{
    if (!page) {
        return -1;
    }
    if (!byPosition) {
        // Without a valid start the search begins just outside the table, so the first step lands
        // on 0 going forward or on 207 going back.
        int32_t start = from >= 0 && from < VORN_FIELDS_PER_PAGE ? from : (dir > 0 ? -1 : VORN_FIELDS_PER_PAGE);
        for (int32_t k = 1; k <= VORN_FIELDS_PER_PAGE; ++k) {
            // The second modulo keeps the index positive when stepping back: from 0 the sum is -1,
            // which becomes 207. The last step returns to the start, so a lone field is found
            // again.
            int32_t n = ((start + dir * k) % VORN_FIELDS_PER_PAGE + VORN_FIELDS_PER_PAGE) % VORN_FIELDS_PER_PAGE;
            if (n == from && k < VORN_FIELDS_PER_PAGE) {
                continue;
            }
            if (VornField_TakesCursor(page->fields[n])) {
                return n;
            }
        }
        return -1;
    }
    std::vector<VornField*> order = VornPage_ByPosition(page);
    std::vector<VornField*> takers;
    for (VornField* f : order) {
        if (VornField_TakesCursor(f)) {
            takers.push_back(f);
        }
    }
    if (takers.empty()) {
        return -1;
    }
    const VornField* current = from >= 0 && from < VORN_FIELDS_PER_PAGE ? page->fields[from] : nullptr;
    // A current field's own position replaces the row and column passed in; those count only when
    // there is no such field.
    if (current) {
        row = current->row;
        column = current->column;
    }
    // Position key of the start: fields strictly after it (or before it, going back), wrapping.
    auto key = [](uint32_t r, uint32_t c) { return (static_cast<uint64_t>(r) << 32) | c; };
    // Row in the high half, column in the low half, so one comparison orders by row first and then
    // by column.
    uint64_t at = key(row, column);
    if (dir > 0) {
        for (VornField* f : takers) {
            uint64_t k = key(f->row, f->column);
            // Leaving a field, the next one must lie strictly after it; from a bare cursor
            // position, a field starting exactly there also counts.
            if (f != current && (current ? k > at : k >= at)) {
                return f->number;
            }
        }
        // Nothing lies further on, so the search wraps to the first taker, which may be the
        // current field itself.
        return takers.front()->number;
    }
    for (size_t i = takers.size(); i-- > 0;) {
        if (key(takers[i]->row, takers[i]->column) < at) {
            return takers[i]->number;
        }
    }
    return takers.back()->number;
}

int32_t VornPage_FirstField(const VornPage* page, bool byPosition)
{
    if (!page) {
        return -1;
    }
    if (!byPosition) {
        for (int32_t n = 0; n < VORN_FIELDS_PER_PAGE; ++n) {
            if (VornField_TakesCursor(page->fields[n])) {
                return n;
            }
        }
        return -1;
    }
    for (VornField* f : VornPage_ByPosition(page)) {
        if (VornField_TakesCursor(f)) {
            return f->number;
        }
    }
    return -1;
}

// Keeps a running row and column of what has been written and fills the gap before each field with
// line feeds and spaces. Fields that are switched off leave no trace.
std::vector<uint16_t> VornPage_PrintText(const VornPage* page, uint32_t rowLimit, int32_t extra, uint16_t fill,
                                         bool binary)
{
    std::vector<uint16_t> out;
    if (!binary) {
        out.push_back('\n');
    }
    uint32_t row = 0, column = 0;
    for (VornField* f : VornPage_ByPosition(page)) {
        if (f->Has(VORN_ATTR_FIELD_OFF)) {
            continue;
        }
        // The list is sorted by row, so the remaining fields lie at or below the limit too.
        if (f->row >= rowLimit) {
            break;
        }
        // One carriage return, then a line feed per row: from row 0 to row 2 gives "\r\n\n".
        // Binary print drops the carriage return but still counts columns from 0 again.
        if (f->row > row) {
            if (!binary) {
                out.push_back('\r');
            }
            out.insert(out.end(), f->row - row, '\n');
            row = f->row;
            column = 0;
        }
        // Pads only forward. A field that starts left of the text already written is appended
        // directly after it.
        if (f->column > column) {
            out.insert(out.end(), f->column - column, ' ');
            column = f->column;
        }
        bool blink = ((f->attributes & VORN_ATTR_VIDEO_MASK) >> VORN_ATTR_VIDEO_SHIFT) == 1;
        std::vector<uint16_t> text = VornField_PrintText(f, f->IsEntry() ? fill : ' ');
        for (uint16_t ch : text) {
            // Blinking fields carry control characters as '@' to '`'.
            out.push_back(blink && ch >= '@' && ch <= '`' ? static_cast<uint16_t>(ch - '@') : ch);
        }
        column += static_cast<uint32_t>(text.size());
    }
    if (!binary) {
        out.push_back('\r');
    }
    // Signed 64-bit arithmetic lets a negative `extra` bring the target below the current row, in
    // which case nothing is added. With limit 4, extra 1 and the last field on row 2, three line
    // feeds follow.
    int64_t target = static_cast<int64_t>(rowLimit) + extra;
    for (int64_t r = row; r < target; ++r) {
        out.push_back('\n');
    }
    return out;
}
