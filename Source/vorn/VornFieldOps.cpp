/*
 * Carries out the operations on a field: loading host text and masks, editing by key, validating,
 * drawing and formatting for print. Loaded text goes into both the working buffer and the saved
 * copy, and the field starts out complete. An accepted character sets the modified bit and clears
 * the complete bit. Leaving the field checks the mask, sets the complete bit again and makes the
 * current text the new saved copy, which a restore brings back. Caret and scroll offset count
 * cells, not display columns.
 */
#include "vorn/VornFieldOps.h"

#include <cstring>

namespace {

// Length up to and including the last used cell, so gaps count: 'A', empty, 'B' gives 3 where
// UsedCount gives 2. A null buffer gives 0.
uint32_t Used(const VornCellBuffer* b)
{
    if (!b) {
        return 0;
    }
    int32_t last = b->LastUsed();
    return last < 0 ? 0 : static_cast<uint32_t>(last + 1);
}

// Replaces *to with a copy of `from`. The new buffer is complete before the old one is freed, so a
// failed allocation leaves *to as it was. A capacity of 0 means just large enough for the content,
// and a null `from` yields an empty buffer.
bool CopyCells(VornCellBuffer** to, const VornCellBuffer* from, uint32_t capacity)
{
    uint32_t n = Used(from);
    VornCellBuffer* b = VornCellBuffer::New(capacity > n ? capacity : n);
    if (!b) {
        return false;
    }
    for (uint32_t i = 0; i < n; ++i) {
        b->cells[i] = from->cells[i];
    }
    VornCellBuffer::Free(*to);
    *to = b;
    return true;
}

// A buffer larger than the display length marks a scrolling field; otherwise the length is the
// limit.
uint32_t TextCapacity(const VornField* f)
{
    return f->text && f->text->capacity > f->length ? f->text->capacity : f->length;
}

bool EnsureText(VornField* f)
{
    if (f->text) {
        return true;
    }
    f->text = VornCellBuffer::New(f->length);
    return f->text != nullptr;
}

// Either limit fills the field: with a capacity of 10, ten narrow characters do, and so do five of
// width 2.
bool IsFull(const VornField* f)
{
    if (!f->text) {
        return false;
    }
    uint32_t used = f->text->UsedCount();
    uint32_t width = f->text->WidthTotal();
    return used >= TextCapacity(f) || width >= TextCapacity(f);
}

void SetFlag(VornField* f, uint32_t bit, bool on)
{
    f->attributes = on ? (f->attributes | bit) : (f->attributes & ~bit);
}

// True when there is nothing to go back to but an empty host field. The edit keys use it to decide
// whether an emptied field still counts as modified.
bool SavedIsEmptyHost(const VornField* f)
{
    return Used(f->saved) == 0 && f->savedState == VORN_TEXT_HOST;
}

// Closes the gap by shifting left, then clears the vacated last cell. With index 1 and used 3,
// cell 2 moves to 1 and cell 2 becomes empty.
void RemoveAt(VornCellBuffer* b, uint32_t index, uint32_t used)
{
    for (uint32_t i = index; i + 1 < used; ++i) {
        b->cells[i] = b->cells[i + 1];
    }
    if (used) {
        b->cells[used - 1] = VornCell{};
    }
}

// Whether mask character m accepts c.
bool MaskAccepts(uint16_t m, uint16_t c)
{
    bool digit = c >= '0' && c <= '9';
    bool upper = c >= 'A' && c <= 'Z';
    bool lower = c >= 'a' && c <= 'z';
    switch (m) {
    case '#': return digit;
    case '^': return upper;
    case '_': return lower;
    case '&': return upper || lower;
    case '|': return digit || upper || lower;
    case '"': return c == ' ' || digit || upper || lower;
    // The test for 0 is needed because strchr also finds the terminator. The range test is needed
    // because the cast drops the high byte, so 0x0121 would otherwise pass as '!'.
    case '?': return c && std::strchr("!',.:;?\"", static_cast<char>(c)) != nullptr && c < 0x80;
    default: return m == c;
    }
}

} // namespace

uint32_t VornField_TextCount(const VornField* field) { return Used(field->text); }

// Empty cells between characters come out as 0, so the size equals VornField_TextCount.
std::vector<uint16_t> VornField_Text(const VornField* field)
{
    std::vector<uint16_t> out;
    for (uint32_t i = 0, n = Used(field->text); i < n; ++i) {
        out.push_back(field->text->cells[i].ch);
    }
    return out;
}

std::vector<uint8_t> VornField_RawText(const VornField* field)
{
    std::vector<uint8_t> out;
    for (uint32_t i = 0, n = Used(field->text); i < n; ++i) {
        const VornCell& c = field->text->cells[i];
        out.insert(out.end(), c.raw, c.raw + c.rawCount);
    }
    return out;
}

// The caller keeps ownership of `cells`, since both buffers get their own copy. The working text
// keeps room for editing, while the saved copy is only as large as its content. The modified bit
// is left alone.
bool VornField_SetTextCells(VornField* field, const VornCellBuffer* cells, uint8_t state)
{
    if (!CopyCells(&field->text, cells, TextCapacity(field)) || !CopyCells(&field->saved, cells, 0)) {
        return false;
    }
    field->textState = field->savedState = state;
    field->scrollOffset = 0;
    // Right-justified text is edited from its end, other text from its start.
    field->caret = field->Has(VORN_ATTR_JUST_R) ? Used(field->text) : 0;
    SetFlag(field, VORN_ATTR_COMP, true);
    return true;
}

bool VornField_SetHostText(VornField* field, const uint8_t* bytes, uint32_t count)
{
    // The converted cells are temporary: VornField_SetTextCells copies them and they are freed
    // here whether or not that worked.
    VornCellBuffer* cells = field->vorn_conv_host_to_field_data(field->GetFirstCharset(), field->GetSecondCharset(),
                                                                bytes, count, 0, field->owner);
    if (!cells) {
        return false;
    }
    bool ok = VornField_SetTextCells(field, cells, VORN_TEXT_HOST);
    VornCellBuffer::Free(cells);
    return ok;
}

bool VornField_SetMask(VornField* field, const uint8_t* bytes, uint32_t count, uint8_t kind)
{
    // The old mask and its kind go first, so an empty request or a failed conversion leaves the
    // field with no mask instead of a kind without one.
    VornCellBuffer::Free(field->mask);
    field->mask = nullptr;
    field->attributes &= ~VORN_ATTR_MATCH_MASK;
    if (!bytes || count == 0 || kind == VORN_MATCH_NONE) {
        return true;
    }
    field->mask = field->vorn_conv_host_to_field_data(field->GetFirstCharset(), field->GetSecondCharset(), bytes,
                                                      count, 0, field->owner);
    if (!field->mask) {
        return false;
    }
    // The kind must fit the two match bits: 2 becomes 0x02000000, but 4 would land on
    // VORN_ATTR_COMP.
    field->attributes |= static_cast<uint32_t>(kind) << VORN_ATTR_MATCH_SHIFT;
    return true;
}

// Empties the text in place, keeping its capacity, and drops the saved copy. Together with the
// host state this makes SavedIsEmptyHost true. Mask and scanned data stay.
void VornField_Clear(VornField* field)
{
    if (field->text) {
        for (uint32_t i = 0; i < field->text->capacity; ++i) {
            field->text->cells[i] = VornCell{};
        }
    }
    VornCellBuffer::Free(field->saved);
    field->saved = nullptr;
    field->textState = field->savedState = VORN_TEXT_HOST;
    field->caret = field->scrollOffset = 0;
    SetFlag(field, VORN_ATTR_MDT, false);
    SetFlag(field, VORN_ATTR_COMP, true);
}

// Never shrinks the buffer. On failure the old text stays in place.
bool VornField_GrowText(VornField* field, uint32_t capacity)
{
    if (field->text && field->text->capacity >= capacity) {
        return true;
    }
    VornCellBuffer* b = VornCellBuffer::New(capacity);
    if (!b) {
        return false;
    }
    for (uint32_t i = 0, n = Used(field->text); i < n; ++i) {
        b->cells[i] = field->text->cells[i];
    }
    VornCellBuffer::Free(field->text);
    field->text = b;
    return true;
}

void VornField_SetSF(VornField* field, uint8_t s, uint8_t f)
{
    // Only the low 16 bits are replaced, so the E byte, match kind and complete bit survive. The
    // modified bit lies in the F byte and therefore takes its value from f.
    field->attributes = (field->attributes & ~0xFFFFu) | s | (static_cast<uint32_t>(f) << 8);
    if (field->owner) {
        // The video bits select the table entry: an F byte of 0x20 gives 0x2000 in the attribute
        // word, hence entry 2.
        field->videoAttribute =
            field->owner->VideoTableEntry((field->attributes & VORN_ATTR_VIDEO_MASK) >> VORN_ATTR_VIDEO_SHIFT);
    }
}

// Pads to the field length but does not cut longer text. Three characters of width 2 in a field of
// length 8 take 6 cells and get 2 fill characters, placed in front when right-justified.
std::vector<uint16_t> VornField_PrintText(const VornField* field, uint16_t fill)
{
    std::vector<uint16_t> out;
    bool echoOff = field->Has(VORN_ATTR_ECHO_N) && !field->IsSystem();
    uint32_t n = Used(field->text);
    uint32_t width = 0;
    std::vector<uint16_t> text;
    for (uint32_t i = 0; i < n; ++i) {
        const VornCell& c = field->text->cells[i];
        text.push_back(echoOff ? '*' : c.ch);
        // A stored width of 0 counts as 1, except for 0xFEFF, which takes no space. A masked
        // character is always one '*' wide.
        width += echoOff ? 1 : (c.width ? c.width : (c.ch == 0xFEFF ? 0 : 1));
    }
    uint32_t pad = width < field->length ? field->length - width : 0;
    if (field->Has(VORN_ATTR_JUST_R)) {
        out.assign(pad, fill);
        out.insert(out.end(), text.begin(), text.end());
    } else {
        out = text;
        out.insert(out.end(), pad, fill);
    }
    return out;
}

void VornField_Blank(VornField* field, uint32_t rows, uint32_t columns)
{
    VornFieldOwner* o = field->owner;
    // A row equal to `rows` is let through because it denotes the status row.
    if (!o || field->row > rows || field->column >= columns) {
        return;
    }
    uint32_t n = field->length;
    // Clips at the right edge: column 75 with length 10 on 80 columns writes 5 blanks.
    if (field->column + n > columns) {
        n = columns - field->column;
    }
    o->DefaultVideoAttribute();
    o->DefaultColours();
    o->SetWritePosition(field->column, field->row);
    o->WriteRepeatedChar(' ', n);
    field->drawn = false;
}

void VornField_Draw(VornField* field, uint32_t rows, uint32_t columns, bool current)
{
    VornFieldOwner* o = field->owner;
    if (!o) {
        return;
    }
    // Serial output comes before the visibility checks, so a field that is off-screen or switched
    // off still sends its text. Clearing serialOutput keeps later redraws from sending it again.
    if (!field->IsEntry() && field->Has(VORN_ATTR_SERIAL) && field->serialOutput) {
        std::vector<uint16_t> t = VornField_Text(field);
        o->SendToSerial(t.data(), static_cast<uint32_t>(t.size()));
        field->serialOutput = false;
    }
    if (field->column >= columns || field->row > rows) {
        return;
    }
    if (field->Has(VORN_ATTR_FIELD_OFF)) {
        VornField_Blank(field, rows, columns);
        return;
    }
    uint32_t room = field->length;
    if (field->column + room > columns) {
        room = columns - field->column;
    }
    bool echoOff = field->Has(VORN_ATTR_ECHO_N) && !field->IsSystem();
    // The visible part: from the scroll offset, or the right end of a right-justified text.
    uint32_t n = Used(field->text);
    // An offset left beyond a text that has since become shorter falls back to the start.
    uint32_t first = field->scrollOffset < n ? field->scrollOffset : 0;
    auto cellWidth = [&](uint32_t i) -> uint32_t {
        const VornCell& c = field->text->cells[i];
        return echoOff ? 1 : c.width;
    };
    // Walks back from the end while whole characters fit, ignoring the scroll offset. With room 5
    // and three characters of width 2, the last two are shown and one cell is padded.
    if (field->Has(VORN_ATTR_JUST_R)) {
        uint32_t w = 0;
        first = n;
        while (first > 0 && w + cellWidth(first - 1) <= room) {
            w += cellWidth(--first);
        }
    }
    std::vector<uint16_t> shown;
    uint32_t width = 0;
    for (uint32_t i = first; i < n; ++i) {
        uint32_t w = cellWidth(i);
        // A wide character is not split at the edge; the cell it leaves over becomes padding.
        if (width + w > room) {
            break;
        }
        shown.push_back(echoOff ? '*' : field->text->cells[i].ch);
        width += w;
    }
    uint32_t pad = room - width;
    uint16_t fill = field->IsEntry() ? o->FillChar() : ' ';
    bool fillVideo = o->AllFieldVideo();

    uint32_t fg = field->foreground, bg = field->background;
    if (current && o->HighlightEnabled()) {
        fg = o->HighlightForeground();
        bg = o->HighlightBackground();
    }
    auto fieldLook = [&]() {
        o->SetVideoAttribute(field->videoAttribute);
        o->SetForeground(fg);
        o->SetBackground(bg);
    };
    // Padding keeps the field's colours in either case; only the video attribute depends on the
    // owner's setting.
    auto fillLook = [&]() {
        if (fillVideo) {
            fieldLook();
        } else {
            o->DefaultVideoAttribute();
            o->SetForeground(fg);
            o->SetBackground(bg);
        }
    };
    o->SetWritePosition(field->column, field->row);
    if (field->Has(VORN_ATTR_JUST_R)) {
        if (pad) {
            fillLook();
            o->WriteRepeatedChar(fill, pad);
        }
        fieldLook();
        if (!shown.empty()) {
            o->WriteChars(shown.data(), static_cast<uint32_t>(shown.size()));
        }
    } else {
        fieldLook();
        if (!shown.empty()) {
            o->WriteChars(shown.data(), static_cast<uint32_t>(shown.size()));
        }
        if (pad) {
            fillLook();
            o->WriteRepeatedChar(fill, pad);
        }
    }
    // Resets the owner's look so that the field's colours do not carry over into what is written
    // next.
    o->DefaultVideoAttribute();
    o->DefaultColours();
    field->drawn = true;
    if (current && field->IsEntry() && !field->Has(VORN_ATTR_BUTTON)) {
        // The caret's cell: its offset inside the visible part.
        uint32_t caret = field->caret > n ? n : field->caret;
        uint32_t x = 0;
        // The text of a right-justified field begins after the padding, so the caret offset does
        // too.
        if (field->Has(VORN_ATTR_JUST_R)) {
            x = pad;
        }
        for (uint32_t i = first; i < caret && i < n; ++i) {
            x += cellWidth(i);
        }
        // A caret behind the last character of a full field would fall outside it, so it stays on
        // the last cell: with room 10, offset 10 becomes 9.
        if (x >= room) {
            x = room ? room - 1 : 0;
        }
        o->SetCursor(field->row, field->column + x);
        o->CaretVisible(true);
    }
}

// Refusals leave the text and flags unchanged. The saved copy is not touched here, which is what
// lets VornField_Restore undo the typing.
int32_t VornField_TypeChar(VornField* field, uint16_t ch)
{
    VornFieldOwner* o = field->owner;
    if (!field->IsEntry() || field->Has(VORN_ATTR_FIELD_OFF) || field->Has(VORN_ATTR_SERIAL) || !o) {
        return VORN_EDIT_REFUSED;
    }
    if (field->Has(VORN_ATTR_BCODE) && !o->IgnoreBarcodeAttribute()) {
        return VORN_EDIT_REFUSED;
    }
    // Upper-casing precedes the numeric check and the conversion, so the stored character and its
    // host bytes agree.
    if (o->UpperCase() && ch >= 'a' && ch <= 'z') {
        ch = static_cast<uint16_t>(ch - 'a' + 'A');
    }
    if (field->Has(VORN_ATTR_NUM) && !o->IsValidNumeric(ch)) {
        return VORN_EDIT_REFUSED;
    }
    // The character in the field's host set: the single-byte set first, then the double-byte one.
    VornCell cell{};
    cell.ch = ch;
    cell.width = static_cast<uint8_t>(o->CharCellWidth(ch));
    uint16_t sets[2] = {field->GetFirstCharset(), field->GetSecondCharset()};
    bool converted = false;
    // The first set that can hold the character wins. Results longer than VORN_CELL_RAW_MAX are
    // passed over because they would not fit the cell.
    for (uint16_t set : sets) {
        if (set == VORN_CHARSET_NONE || converted) {
            continue;
        }
        uint8_t* bytes = nullptr;
        uint32_t count = 0;
        // Silently: a set that cannot hold the character is not an error while the other one may.
        VornCharsetConverter quiet;
        if (quiet.vorn_conv_from_unicode(&ch, 1, set, &bytes, &count) && count > 0 && count <= VORN_CELL_RAW_MAX) {
            std::memcpy(cell.raw, bytes, count);
            cell.rawCount = static_cast<uint8_t>(count);
            converted = true;
        }
        // Each attempt hands back its own array, which must be released before the next set is
        // tried.
        delete[] bytes;
    }
    if (!converted || !EnsureText(field)) {
        return VORN_EDIT_REFUSED;
    }
    VornCellBuffer* t = field->text;
    uint32_t used = Used(t);
    if (field->caret > used) {
        field->caret = used;
    }
    // Taken before the edit. Overwriting inside the text is allowed even when full, because it
    // adds no cell.
    bool full = IsFull(field);
    if (o->IsInsertMode()) {
        if (full) {
            return VORN_EDIT_REFUSED;
        }
        // Shifts from the right end so that no cell is overwritten before it has been copied.
        // Inserting X at 1 in ABC moves C, then B, and gives AXBC.
        for (uint32_t i = used; i > field->caret; --i) {
            t->cells[i] = t->cells[i - 1];
        }
        t->cells[field->caret++] = cell;
    } else if (o->IsReplaceMode()) {
        // Overwrites inside the text; at its end a character is appended while there is room.
        if (field->caret < used) {
            t->cells[field->caret++] = cell;
        } else {
            if (full) {
                return VORN_EDIT_REFUSED;
            }
            t->cells[used] = cell;
            field->caret = used + 1;
        }
    } else {
        // fld and fcur: the first character clears a complete or unmodified field.
        if (field->IsComplete() || !field->IsModified()) {
            for (uint32_t i = 0; i < t->capacity; ++i) {
                t->cells[i] = VornCell{};
            }
            used = 0;
            full = false;
        }
        if (full) {
            return VORN_EDIT_REFUSED;
        }
        t->cells[used] = cell;
        field->caret = used + 1;
    }
    // Empty cells left between characters become spaces.
    used = Used(t);
    // Used counts gaps but UsedCount does not, so filling them brings the two back into agreement.
    for (uint32_t i = 0; i < used; ++i) {
        if (!t->cells[i].ch) {
            t->cells[i] = VornCell{};
            t->cells[i].ch = ' ';
            t->cells[i].width = 1;
            t->cells[i].raw[0] = ' ';
            t->cells[i].rawCount = 1;
        }
    }
    SetFlag(field, VORN_ATTR_MDT, true);
    SetFlag(field, VORN_ATTR_COMP, false);
    field->textState = VORN_TEXT_TYPED;
    // Fullness is computed again after the edit. An insertion in the middle leaves the caret
    // before the end, so the field is not left yet.
    if (field->Has(VORN_ATTR_ATAB) && IsFull(field) && field->caret >= Used(t)) {
        return VORN_EDIT_EXIT;
    }
    return VORN_EDIT_DONE;
}

// Brings back the saved text and its origin. The modified bit is cleared only if that text came
// from the host; saved typed or scanned text still counts as a change.
void VornField_Restore(VornField* field)
{
    CopyCells(&field->text, field->saved, TextCapacity(field));
    if (!field->text) {
        EnsureText(field);
    }
    field->textState = field->savedState;
    field->caret = field->Has(VORN_ATTR_JUST_R) ? Used(field->text) : 0;
    field->scrollOffset = 0;
    SetFlag(field, VORN_ATTR_COMP, true);
    if (field->savedState == VORN_TEXT_HOST) {
        SetFlag(field, VORN_ATTR_MDT, false);
    }
}

int32_t VornField_EditKey(VornField* field, uint16_t key)
{
    VornFieldOwner* o = field->owner;
    if (!o || !field->IsEntry()) {
        return VORN_EDIT_UNUSED;
    }
    bool fieldModes = o->IsFieldMode() || o->IsFieldCursorMode();
    uint32_t used = Used(field->text);
    if (field->caret > used) {
        field->caret = used;
    }
    // Runs to the capacity, not just the used length, and does nothing when there is no text
    // buffer.
    auto eraseFrom = [&](uint32_t from) {
        for (uint32_t i = from; field->text && i < field->text->capacity; ++i) {
            field->text->cells[i] = VornCell{};
        }
    };
    switch (key) {
    case VORN_KEY_LEFT:
    case VORN_KEY_RIGHT: {
        bool right = key == VORN_KEY_RIGHT;
        // With this option the arrows are not consumed here, so the caller gets them back.
        if (o->IsFieldCursorMode() && o->EnterOnArrow() && !o->IsEnhancedEditMode()) {
            return VORN_EDIT_UNUSED;
        }
        // The caret moves in insert and replace mode, or in any mode with enhanced editing. At
        // either end of the text the key is reported unused.
        if (!fieldModes || o->IsEnhancedEditMode()) {
            if (right ? field->caret >= used : field->caret == 0) {
                return VORN_EDIT_UNUSED;
            }
            field->caret += right ? 1 : -1;
            return VORN_EDIT_DONE;
        }
        // fld / fcur: scroll the view of a scrolling field.
        if (TextCapacity(field) <= field->length) {
            return VORN_EDIT_UNUSED;
        }
        // Scrolling right stops with the last character still in view: 12 used cells allow offsets
        // up to 11.
        if (right ? field->scrollOffset + 1 >= used : field->scrollOffset == 0) {
            return VORN_EDIT_UNUSED;
        }
        field->scrollOffset += right ? 1 : -1;
        return VORN_EDIT_DONE;
    }
    case VORN_KEY_UP:
    case VORN_KEY_DOWN:
        return VORN_EDIT_UNUSED;
    case VORN_KEY_BACKSPACE: {
        // In the field modes a complete field must be typed into before single characters can be
        // removed.
        if (fieldModes && field->IsComplete()) {
            return VORN_EDIT_REFUSED;
        }
        if (field->caret == 0 || used == 0) {
            return VORN_EDIT_REFUSED;
        }
        // The caret steps back first and then names the cell to remove: caret 3 removes cell 2.
        RemoveAt(field->text, --field->caret, used);
        SetFlag(field, VORN_ATTR_MDT, true);
        SetFlag(field, VORN_ATTR_COMP, false);
        field->textState = VORN_TEXT_TYPED;
        // Erasing the last character undoes the edit in the field modes. In the other modes the
        // field stays empty, and it counts as unmodified if it was an empty host field before.
        if (Used(field->text) == 0) {
            if (fieldModes) {
                VornField_Restore(field);
            } else if (SavedIsEmptyHost(field)) {
                SetFlag(field, VORN_ATTR_MDT, false);
            }
        }
        return VORN_EDIT_DONE;
    }
    case VORN_KEY_DELETE:
        // The field modes erase the whole field and mark it complete at once, so the next typed
        // character starts afresh. It is modified only if there was something saved to differ
        // from.
        if (fieldModes) {
            eraseFrom(0);
            field->caret = 0;
            field->scrollOffset = 0;
            SetFlag(field, VORN_ATTR_COMP, true);
            SetFlag(field, VORN_ATTR_MDT, !SavedIsEmptyHost(field));
            field->textState = VORN_TEXT_TYPED;
            return VORN_EDIT_DONE;
        }
        [[fallthrough]];
    case VORN_KEY_ERASE_INPUT: {
        uint32_t from = field->caret;
        // Insert mode keeps the character at the caret: ABCDE with caret 2 leaves ABC, while other
        // modes leave AB.
        if (o->IsInsertMode() && from < used) {
            ++from;
        }
        eraseFrom(from);
        SetFlag(field, VORN_ATTR_MDT, true);
        SetFlag(field, VORN_ATTR_COMP, false);
        field->textState = VORN_TEXT_TYPED;
        return VORN_EDIT_DONE;
    }
    default:
        return VORN_EDIT_UNUSED;
    }
}

bool VornField_Validate(const VornField* field)
{
    if (!field->IsModified() || !field->mask) {
        return true;
    }
    uint32_t n = Used(field->text);
    uint32_t m = Used(field->mask);
    switch (field->MatchKind()) {
    case VORN_MATCH_AIAG: {
        // Only typed text has to start with the mask; scanned text, for one, passes unchecked.
        if (field->textState != VORN_TEXT_TYPED) {
            return true;
        }
        if (n < m) {
            return false;
        }
        for (uint32_t i = 0; i < m; ++i) {
            if (field->text->cells[i].ch != field->mask->cells[i].ch) {
                return false;
            }
        }
        return true;
    }
    // Here the mask characters are patterns, not literals as above. Text beyond the mask is not
    // checked, so "##" accepts "12X" but rejects "1".
    case VORN_MATCH_HIDDEN:
    case VORN_MATCH_VISIBLE:
        if (n < m) {
            return false;
        }
        for (uint32_t i = 0; i < m; ++i) {
            if (!MaskAccepts(field->mask->cells[i].ch, field->text->cells[i].ch)) {
                return false;
            }
        }
        return true;
    default:
        return true;
    }
}

// On a failed check the field stays incomplete and its saved copy is unchanged, so editing can go
// on. A complete field returns at once without being checked again.
bool VornField_Leave(VornField* field)
{
    if (field->IsComplete()) {
        return true;
    }
    if (!VornField_Validate(field)) {
        return false;
    }
    SetFlag(field, VORN_ATTR_COMP, true);
    // From here on this text is what VornField_Restore brings back, and savedState must follow it,
    // since that decides whether the modified bit is cleared.
    CopyCells(&field->saved, field->text, 0);
    field->savedState = field->textState;
    field->scrollOffset = 0;
    return true;
}
