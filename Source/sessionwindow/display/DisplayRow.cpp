/*
 * Turns one row of logically ordered screen cells into the row that is painted. DisplayRow_Build
 * first has DisplayRow_Order fill an array that gives the model column for each display position,
 * then walks that array once from left to right with a read position k and a write position o.
 * Fillers are dropped and letters merged, so o never passes k, and the columns left over become
 * blanks. Shaping looks at neighbours in display order, so the order array has to be complete
 * before the first letter is shaped. DisplayRow_BuildStatus skips both ordering and shaping.
 */
#include "sessionwindow/display/DisplayRow.h"

#include <algorithm>
#include <cstddef>
#include <new>

#include "foundation/charmap/UnicodeProperties.h"

namespace {

struct CompositionPair {
    uint16_t mark;
    uint16_t base;
    uint16_t composed;
};

#include "DisplayTables.inc"

// Also the offset subtracted before a table lookup: the joining-class and form tables need 224
// entries for U+0620 to U+06FF.
constexpr uint16_t kArabicFirst = 0x0620;
constexpr uint16_t kArabicLast = 0x06FF;
constexpr uint16_t kZeroWidthJoiner = 0x200D;
constexpr uint16_t kBlank = 0x0020;

enum : uint8_t { JOIN_NONE = 0, JOIN_NON = 1, JOIN_DUAL = 2, JOIN_RIGHT = 3, JOIN_TRANSPARENT = 4 };
// The values are column numbers in the form tables, so they cannot be renumbered alone. The
// lam-alef table is read in columns 0 and 1 only.
enum : int { FORM_ISOLATED = 0, FORM_FINAL = 1, FORM_INITIAL = 2, FORM_MEDIAL = 3 };

bool IsArabic(uint16_t c) { return c >= kArabicFirst && c <= kArabicLast; }

// Binary search for the first pair not below (mark, base), so a table must be sorted by mark and,
// within one mark, by base. 0 means no pair.
template <size_t N>
uint16_t FindPair(const CompositionPair (&pairs)[N], uint16_t base, uint16_t mark)
{
    size_t lo = 0, hi = N;
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        const CompositionPair& p = pairs[mid];
        if (p.mark < mark || (p.mark == mark && p.base < base))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < N && pairs[lo].mark == mark && pairs[lo].base == base ? pairs[lo].composed : 0;
}

// The order array of one build: on the stack for ordinary widths, from the heap for wide screens.
class OrderArray {
public:
    // m_heap is declared before m_data and so is set first, which the choice of m_data relies on.
    // 512 columns still use the stack, 513 go to the heap; a failed allocation leaves Get() null
    // for the caller to test.
    explicit OrderArray(uint32_t cols)
        : m_heap(cols > kStack ? new (std::nothrow) int32_t[cols] : nullptr), m_data(cols > kStack ? m_heap : m_stack)
    {
    }
    ~OrderArray() { delete[] m_heap; }
    // A copy would point into the other object's m_stack or delete the same heap block twice.
    OrderArray(const OrderArray&) = delete;
    OrderArray& operator=(const OrderArray&) = delete;
    int32_t* Get() const { return m_data; }

private:
    static constexpr uint32_t kStack = 512;
    int32_t m_stack[kStack];
    int32_t* m_heap;
    int32_t* m_data;
};

void SetBlank(const DisplayCells& d, uint32_t i, const BlankCell& blank)
{
    d.chars[i] = kBlank;
    d.attrs[i] = blank.attrs;
    d.fg[i] = blank.fg;
    d.bg[i] = blank.bg;
    d.tags[i] = -1;
}

// o is the display column, i the model column. Only the character is replaced, so a shaped or
// merged letter keeps the colours and field tag of model cell i.
void CopyCell(const DisplayCells& d, uint32_t o, const ConstDisplayCells& m, uint32_t i, uint16_t shown)
{
    d.chars[o] = shown;
    d.attrs[o] = m.attrs[i];
    d.fg[o] = m.fg[i];
    d.bg[o] = m.bg[i];
    d.tags[o] = m.tags[i];
}

void MoveCell(const DisplayCells& d, uint32_t from, uint32_t to)
{
    d.chars[to] = d.chars[from];
    d.attrs[to] = d.attrs[from];
    d.fg[to] = d.fg[from];
    d.bg[to] = d.bg[from];
    d.tags[to] = d.tags[from];
}

bool Complete(const ConstDisplayCells& m) { return m.chars && m.attrs && m.fg && m.bg && m.tags; }
bool Complete(const DisplayCells& d) { return d.chars && d.attrs && d.fg && d.bg && d.tags; }

}  // namespace

uint8_t DisplayRow_JoiningClass(uint16_t c) { return IsArabic(c) ? kJoiningClass[c - kArabicFirst] : uint8_t{JOIN_NONE}; }

bool DisplayRow_IsJoiningTransparent(uint16_t c)
{
    return DisplayRow_JoiningClass(c) == JOIN_TRANSPARENT || UnicodeProperties_IsMark(c) || c == 0x200E ||
           c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x206A && c <= 0x206F);
}

uint16_t DisplayRow_ArabicForm(uint16_t c, int form)
{
    return IsArabic(c) && form >= 0 && form < 4 ? kArabicForms[c - kArabicFirst][form] : 0;
}

uint16_t DisplayRow_LamAlefPartner(uint16_t c)
{
    // The range test comes first because kLamAlef is indexed from U+0620 and read no further than
    // U+0627.
    return c >= kArabicFirst && c <= 0x0627 && kLamAlef[c - kArabicFirst][0] != 0 ? 0x0644 : 0;
}

uint16_t DisplayRow_LamAlefForm(uint16_t c, int form)
{
    return c >= kArabicFirst && c <= 0x0627 && form >= 0 && form < 2 ? kLamAlef[c - kArabicFirst][form] : 0;
}

// The mark picks the table; a character outside both ranges gives 0 without a search, which ends a
// merge in DisplayRow_Build.
uint16_t DisplayRow_Compose(uint16_t base, uint16_t mark)
{
    if (mark >= 0x05B0 && mark <= 0x05C4)
        return FindPair(kHebrewCompositions, base, mark);
    if (mark >= 0x0300 && mark <= 0x0328)
        return FindPair(kLatinCompositions, base, mark);
    return 0;
}

// Works in two passes. The first keeps base-direction characters in place and reverses each
// opposite run; the second, for rtl, mirrors the whole range, which turns those runs back to
// reading left to right. With rtl, two Hebrew letters, a space and "12" in columns 0 to 4 give 0 1
// 2 4 3, then 3 4 2 1 0.
oslStatus DisplayRow_ReorderRun(const uint16_t* chars, int32_t* order, int32_t first, int32_t last, bool rtl)
{
    if (chars == nullptr || order == nullptr || first < 0 || last < 0 || first > last)
        return OSL_BAD_PARAMETER;
    auto baseDirection = [rtl](uint16_t c) { return UnicodeProperties_IsRightToLeft(c) == rtl; };
    int32_t i = first;
    while (i <= last) {
        const uint16_t c = chars[i];
        if (baseDirection(c) || UnicodeProperties_IsBidiNeutral(c)) {
            order[i] = i;
            ++i;
            continue;
        }
        // A run of the opposite direction: neutrals inside it stay with it, except after a number, where they
        // end it; a character of the base direction ends it.
        const int32_t runStart = i;
        int32_t runEnd = last;
        bool endsWithNumber = false;
        for (int32_t j = i; j <= last; ++j) {
            const uint16_t cj = chars[j];
            if (UnicodeProperties_IsBidiNeutral(cj)) {
                // Numbers parted by a neutral are separate runs: with rtl, "12 34" is shown as "34
                // 12", while "ab cd" is one run and keeps its order.
                if (endsWithNumber) {
                    runEnd = j - 1;
                    break;
                }
                continue;
            }
            if (baseDirection(cj)) {
                runEnd = j - 1;
                break;
            }
            endsWithNumber = UnicodeProperties_IsBidiNumeric(cj);
        }
        // Neutrals at the end of a run go back to the base direction. The run keeps at least its
        // first character, so i moves on each time round.
        while (runEnd > runStart && UnicodeProperties_IsBidiNeutral(chars[runEnd]))
            --runEnd;
        for (int32_t k = runStart; k <= runEnd; ++k)
            order[k] = runStart + runEnd - k;
        i = runEnd + 1;
    }
    if (rtl) {
        for (int32_t a = first, b = last; a < b; ++a, --b) {
            const int32_t t = order[a];
            order[a] = order[b];
            order[b] = t;
        }
    }
    return OSL_OK;
}

oslStatus DisplayRow_Order(const uint16_t* chars, const int32_t* tags, uint32_t cols, const BidiMode& mode,
                           int32_t* order)
{
    if (chars == nullptr || order == nullptr || cols == 0 || (mode.fieldMode && tags == nullptr))
        return OSL_BAD_PARAMETER;
    const int32_t last = static_cast<int32_t>(cols) - 1;
    // Field mode wins over enabled. Each stretch of equal tags is reordered within its own
    // columns, so text never crosses a field's edge: tags 1 1 -1 -1 2 make three stretches.
    if (mode.fieldMode) {
        int32_t start = 0;
        while (start <= last) {
            int32_t end = start;
            while (end < last && tags[end + 1] == tags[start])
                ++end;
            const bool rtl = tags[start] != -1 ? mode.fieldRtl != 0 : mode.rtl != 0;
            DisplayRow_ReorderRun(chars, order, start, end, rtl);
            start = end + 1;
        }
        return OSL_OK;
    }
    if (mode.enabled)
        return DisplayRow_ReorderRun(chars, order, 0, last, mode.rtl != 0);
    for (int32_t k = 0; k <= last; ++k)
        order[k] = k;
    return OSL_OK;
}

// In right-to-left text the preceding letter lies at k + 1. A right-joining letter therefore joins
// toward +1 only, and as a neighbour it joins back only when the search goes toward -1.
bool DisplayRow_JoinsToward(const uint16_t* chars, const int32_t* order, uint32_t cols, int32_t k, int32_t step)
{
    if (chars == nullptr || order == nullptr || k < 0 || k >= static_cast<int32_t>(cols) || (step != 1 && step != -1))
        return false;
    const uint16_t c = chars[order[k]];
    if (!IsArabic(c) && c != kZeroWidthJoiner)
        return false;
    const uint8_t cls = DisplayRow_JoiningClass(c);
    if (cls == JOIN_NON || (cls == JOIN_RIGHT && step == -1))
        return false;
    for (int32_t p = k + step; p >= 0 && p < static_cast<int32_t>(cols); p += step) {
        const uint16_t d = chars[order[p]];
        switch (DisplayRow_JoiningClass(d)) {
        case JOIN_DUAL: return true;
        case JOIN_NON: return false;
        case JOIN_RIGHT: return step == -1;
        default: break;
        }
        // The joiner has joining class none but still counts as a joining neighbour, so it is
        // tested before other characters of that class can end the search.
        if (d == kZeroWidthJoiner)
            return true;
        if (!DisplayRow_IsJoiningTransparent(d))
            return false;
    }
    return false;
}

// The display arrays must not overlap the model's, because cells are written while other model
// columns are still to be read.
oslStatus DisplayRow_Build(const ConstDisplayCells& model, uint32_t cols, const BidiMode& mode, const BlankCell& blank,
                           int32_t cursorCol, const DisplayCells& display, int32_t* displayCursorCol)
{
    if (!Complete(model) || !Complete(display) || cols == 0 || cols > 0x7FFFFFFFu)
        return OSL_BAD_PARAMETER;
    OrderArray orderArray(cols);
    int32_t* order = orderArray.Get();
    if (order == nullptr)
        return OSL_OUT_OF_MEMORY;
    // The result needs no test: the checks above cover everything DisplayRow_Order refuses.
    DisplayRow_Order(model.chars, model.tags, cols, mode, order);

    const int32_t n = static_cast<int32_t>(cols);
    int32_t cursor = cursorCol >= n ? cursorCol : -1;  // a cursor past the last column stays there
    uint32_t o = 0;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t m = order[k];
        // Done before the filler test, so that a cursor on a filler takes the column of the next
        // shown cell.
        if (m == cursorCol)
            cursor = static_cast<int32_t>(o);
        const uint16_t c = model.chars[m];
        if (c == DISPLAY_FILLER)
            continue;
        uint16_t shown = c;
        if (!IsArabic(c)) {
            // Base letter and the marks that follow it in display order merge into one composed character.
            int32_t next = k + 1;
            while (next < n) {
                const uint16_t composed = DisplayRow_Compose(shown, model.chars[order[next]]);
                if (composed == 0)
                    break;
                if (order[next] == cursorCol)
                    cursor = static_cast<int32_t>(o);  // a cursor on a merged mark shows on its letter
                shown = composed;
                ++next;
            }
            // The loop's own ++k then lands on the first cell that was not merged.
            k = next - 1;
        } else {
            int32_t partnerAt = -1;
            if (const uint16_t partner = DisplayRow_LamAlefPartner(c)) {
                int32_t p = k + 1;
                while (p < n && DisplayRow_IsJoiningTransparent(model.chars[order[p]]))
                    ++p;
                if (p < n && model.chars[order[p]] == partner)
                    partnerAt = p;
            }
            // A ligature covers positions k to partnerAt, so its right side is tested from the lam
            // and its left side from the alef. Beh, lam, alef, beh in a right-to-left row lies as
            // beh, alef, lam, beh: the alef at 1 finds the lam at 2, which joins the beh at 3, so
            // the final form is taken.
            const bool right = DisplayRow_JoinsToward(model.chars, order, cols, partnerAt >= 0 ? partnerAt : k, +1);
            const bool left = DisplayRow_JoinsToward(model.chars, order, cols, k, -1);
            const int form = right ? (left ? FORM_MEDIAL : FORM_FINAL) : (left ? FORM_INITIAL : FORM_ISOLATED);
            const uint16_t formed = partnerAt >= 0 ? DisplayRow_LamAlefForm(c, form) : DisplayRow_ArabicForm(c, form);
            if (formed != 0)
                shown = formed;
            if (partnerAt >= 0) {
                for (int32_t p = k + 1; p <= partnerAt; ++p)
                    if (order[p] == cursorCol)
                        cursor = static_cast<int32_t>(o);  // the lam is shown in the ligature
                // Marks between alef and lam are swallowed with the lam and get no cell of their
                // own.
                k = partnerAt;
            }
        }
        // Attributes, colours and tag come from the first merged cell in display order; those of
        // the others are not shown.
        CopyCell(display, o, model, static_cast<uint32_t>(m), shown);
        ++o;
    }

    if (o < cols) {
        const uint32_t freed = cols - o;
        // A right-to-left row ends at the right edge. With 10 columns and 7 shown cells, cells 0
        // to 6 move to 3 to 9, a cursor at 2 goes to 5, and columns 0 to 2 become blank.
        if (mode.rtl) {
            // The highest cell moves first: source and target can overlap, and going upward would
            // overwrite cells not yet moved.
            for (uint32_t i = o; i-- > 0;)
                MoveCell(display, i, i + freed);
            for (uint32_t i = 0; i < freed; ++i)
                SetBlank(display, i, blank);
            // A cursor after the last shown cell (on a trailing filler) would move past the row: it stays on
            // the row's last cell.
            if (cursor >= 0 && cursor < n)
                cursor = std::min(cursor + static_cast<int32_t>(freed), n - 1);
        } else {
            for (uint32_t i = o; i < cols; ++i)
                SetBlank(display, i, blank);
        }
    }
    if (displayCursorCol != nullptr)
        *displayCursorCol = cursor;
    return OSL_OK;
}

oslStatus DisplayRow_BuildStatus(const ConstDisplayCells& model, uint32_t cols, const BlankCell& blank,
                                 int32_t cursorCol, const DisplayCells& display, int32_t* displayCursorCol)
{
    if (!Complete(model) || !Complete(display) || cols == 0 || cols > 0x7FFFFFFFu)
        return OSL_BAD_PARAMETER;
    // Blanking the whole row first takes care of the columns after the last copied cell.
    for (uint32_t i = 0; i < cols; ++i)
        SetBlank(display, i, blank);
    int32_t cursor = cursorCol >= static_cast<int32_t>(cols) ? cursorCol : -1;
    uint32_t o = 0;
    for (uint32_t i = 0; i < cols; ++i) {
        // With a wide character, its filler and an "a" in columns 0 to 2, a cursor in column 1 or
        // 2 shows in column 1, where the "a" goes.
        if (static_cast<int32_t>(i) == cursorCol)
            cursor = static_cast<int32_t>(o);
        if (model.chars[i] == DISPLAY_FILLER)
            continue;
        CopyCell(display, o, model, i, model.chars[i]);
        ++o;
    }
    if (displayCursorCol != nullptr)
        *displayCursorCol = cursor;
    return OSL_OK;
}
