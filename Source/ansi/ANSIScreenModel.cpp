/*
 * Keeps a terminal screen as four parallel arrays, for character, attributes, foreground and
 * background, and applies cursor moves, writes, erasures and block moves to them. Callers give
 * 1-based positions, which Index clamps and turns into one linear index, row after row; the cursor
 * itself is stored 0-based. WriteChar lets PlaceChar fill the cells and then calls Advance once
 * for each cell used, which is where wrapping is decided. A wide character is a cell followed by a
 * filler cell, and ranges are adjusted to keep the two together. A non-zero size must be set
 * before other calls, because clamping subtracts 1 from the rows and columns.
 */
#include "ansi/ANSIScreenModel.h"

#include <algorithm>

namespace {
constexpr uint16_t kFiller = 0xFEFF;  // right-hand part of a wide character
inline uint32_t One(uint32_t v) { return v == 0 ? 0 : v - 1; }
}  // namespace

// Works on single UTF-16 units: 0x4E00 gives 2, 0x41 gives 1, and each half of a surrogate pair
// counts as 1.
uint32_t ANSICellWidth(uint16_t ch)
{
    if ((ch >= 0x1100 && ch <= 0x115F) || (ch >= 0x2E80 && ch <= 0xA4CF && ch != 0x303F) ||
        (ch >= 0xAC00 && ch <= 0xD7A3) || (ch >= 0xF900 && ch <= 0xFAFF) || (ch >= 0xFE30 && ch <= 0xFE4F) ||
        (ch >= 0xFF00 && ch <= 0xFF60) || (ch >= 0xFFE0 && ch <= 0xFFE6))
        return 2;
    return 1;
}

int32_t ANSIScreenModel::SetScreenSize(uint32_t rows, uint32_t cols)
{
    if (rows == 0 || cols == 0)
        return 3;
    // An unchanged size keeps the contents; a real change blanks every cell.
    if (rows == m_rows && cols == m_cols)
        return 0;
    m_rows = rows;
    m_cols = cols;
    m_cells = rows * cols;
    m_chars.assign(m_cells, 0x20);
    m_attrs.assign(m_cells, 0);
    m_fgs.assign(m_cells, m_defaultFg);
    m_bgs.assign(m_cells, m_defaultBg);
    m_col = std::min(m_col, m_cols - 1);
    m_row = std::min(m_row, m_rows - 1);
    // Top and bottom both 0 means no region was set yet, so it becomes the whole screen: 24 rows
    // give 0 to 23.
    if (m_bottom == 0 && m_top == 0)
        m_bottom = m_rows - 1;
    m_top = std::min(m_top, m_rows - 1);
    m_bottom = std::min(m_bottom, m_rows - 1);
    return 0;
}

uint32_t ANSIScreenModel::Index(uint32_t col, uint32_t row) const
{
    return std::min(One(row), m_rows - 1) * m_cols + std::min(One(col), m_cols - 1);
}

void ANSIScreenModel::Blank(uint32_t i)
{
    m_chars[i] = 0x20;
    m_attrs[i] = 0;
    m_fgs[i] = m_defaultFg;
    m_bgs[i] = m_defaultBg;
}

void ANSIScreenModel::Place(uint32_t i, uint16_t ch)
{
    m_chars[i] = ch;
    m_attrs[i] = m_attr;
    m_fgs[i] = m_fg;
    m_bgs[i] = m_bg;
}

void ANSIScreenModel::BlankRange(uint32_t s, uint32_t e)
{
    if (s > e)
        return;
    // A range that cuts a wide character grows to take both halves. With the character at 4 and
    // its filler at 5, erasing only 5 or only 4 blanks 4 and 5.
    if (s > 0 && m_chars[s] == kFiller)
        --s;
    if (e + 1 < m_cells && m_chars[e + 1] == kFiller)
        ++e;
    for (uint32_t i = s; i <= e; ++i)
        Blank(i);
}

void ANSIScreenModel::SetCursor(uint32_t col, uint32_t row)
{
    m_col = std::min(One(col), m_cols - 1);
    m_row = std::min(One(row), m_rows - 1);
}

void ANSIScreenModel::ClearScreen()
{
    for (uint32_t i = 0; i < m_cells; ++i)
        Blank(i);
    m_col = m_row = 0;
}

void ANSIScreenModel::EraseToEndOfLine()
{
    const uint32_t i = At();
    // With 80 columns and the cursor at index 85, the range ends at (1 + 1) * 80 - 1 = 159, the
    // last cell of that row.
    BlankRange(i, (i / m_cols + 1) * m_cols - 1);
}

void ANSIScreenModel::EraseRange(uint32_t col1, uint32_t row1, uint32_t col2, uint32_t row2)
{
    BlankRange(Index(col1, row1), Index(col2, row2));
}

uint32_t ANSIScreenModel::PlaceChar(uint16_t ch)
{
    uint32_t i = At();
    const uint32_t rowStart = (i / m_cols) * m_cols, rowEnd = rowStart + m_cols;
    // Writing onto a right half destroys the wide character, so its left half becomes a space.
    if (i > rowStart && m_chars[i] == kFiller)
        for (uint32_t j = i; j > rowStart && m_chars[j] == kFiller;) {
            --j;
            Place(j, 0x20);
            if (m_chars[j] != kFiller)
                break;
        }
    Place(i, ch);
    uint32_t used = 1;
    const uint32_t w = ANSICellWidth(ch);
    // In the last column there is no room for the filler, so a wide character takes one cell there
    // and the cursor advances by one.
    for (uint32_t k = 1; k < w && i + 1 < rowEnd; ++k) {
        ++i;
        m_chars[i] = kFiller;
        ++used;
    }
    // Overwriting a left half leaves its filler orphaned; it is turned into a space.
    for (uint32_t j = i + 1; j < rowEnd && m_chars[j] == kFiller; ++j)
        Place(j, 0x20);
    return used;
}

void ANSIScreenModel::Advance()
{
    if (m_col < m_cols)
        ++m_col;
    // With bit 0 clear the column rests at m_cols, reported as 81 on 80 columns. With it set the
    // cursor goes to the next row; past the last row it is put on the last cell, as nothing
    // scrolls here.
    if (m_col >= m_cols && (m_wrapFlags & 1)) {
        m_col = 0;
        ++m_row;
    }
    if (m_row >= m_rows) {
        m_col = m_cols - 1;
        m_row = m_rows - 1;
    }
}

void ANSIScreenModel::WriteChar(uint16_t ch)
{
    const uint32_t used = PlaceChar(ch);
    for (uint32_t k = 0; k < used; ++k)
        Advance();
}

void ANSIScreenModel::WriteBlanks(uint32_t count)
{
    const uint32_t col = m_col, row = m_row;
    // The limit bounds the loop for huge counts; by then the cursor has stopped advancing. Unlike
    // erased cells, these blanks carry the current attributes and colours.
    count = std::min(count, m_cells + 1);
    for (uint32_t n = 0; n < count; ++n) {
        PlaceChar(0x20);
        Advance();
    }
    m_col = col;
    m_row = row;
}

void ANSIScreenModel::MoveCellRange(uint32_t col1, uint32_t row1, uint32_t col2, uint32_t row2, uint32_t col3,
                                    uint32_t row3)
{
    uint32_t s = Index(col1, row1), d = Index(col2, row2), e = Index(col3, row3);
    if (s > 0 && m_chars[s] == kFiller)
        --s;
    if (d + 1 < m_cells && m_chars[d + 1] == kFiller)
        ++d;
    if (e > 0 && m_chars[e] == kFiller)
        --e;
    if (d < s)
        return;
    const uint32_t n = d - s + 1;
    // Cells that would land past the end are cut off: 20 cells moved to index 90 of 100 copy only
    // 10.
    const uint32_t m = std::min(n, m_cells - e);
    auto move = [&](auto& v) {
        // The copy direction follows the move, so overlapping source cells are read before they
        // are overwritten.
        if (e < s)
            std::copy(v.begin() + s, v.begin() + s + m, v.begin() + e);
        else
            std::copy_backward(v.begin() + s, v.begin() + s + m, v.begin() + e + m);
    };
    move(m_chars);
    move(m_attrs);
    move(m_fgs);
    move(m_bgs);
    if (e == s)
        return;
    if (e < s) {
        if (e + m >= s)
            for (uint32_t i = e + m; i <= d; ++i)
                Blank(i);
    } else {
        // Moving 0..159 to 80 blanks 0..79 only; the cells from 80 on already hold moved text.
        const uint32_t last = std::min(d, e - 1);
        for (uint32_t i = s; i <= last; ++i)
            Blank(i);
    }
}

int32_t ANSIScreenModel::SetScrollRegion(uint32_t top, uint32_t bottom)
{
    if (top == 0)
        top = 1;
    if (top >= bottom || bottom > m_rows)
        return -12;
    m_top = top - 1;
    m_bottom = bottom - 1;
    return 0;
}

void ANSIScreenModel::SetDefaultColours(uint32_t fg, uint32_t bg)
{
    // The current colour follows the default only if it equalled the old one, so the test must
    // precede the assignment. Existing cells keep their colours.
    if (m_fg == m_defaultFg)
        m_fg = fg;
    m_defaultFg = fg;
    if (m_bg == m_defaultBg)
        m_bg = bg;
    m_defaultBg = bg;
}

void ANSIScreenModel::SetCellColours(uint32_t col, uint32_t row, uint32_t fg, uint32_t bg)
{
    const uint32_t i = Index(col, row);
    m_fgs[i] = fg;
    m_bgs[i] = bg;
}

bool ANSIScreenModel::IsBlankCell(uint32_t col, uint32_t row)
{
    const uint32_t i = Index(col, row);
    return m_chars[i] == 0x20 && m_attrs[i] == 0 && m_fgs[i] == m_defaultFg && m_bgs[i] == m_defaultBg;
}

bool ANSIScreenModel::SaveImage(ANSIScreenImage& image)
{
    image.characters = m_chars;
    image.attributes = m_attrs;
    image.foreground = m_fgs;
    image.background = m_bgs;
    image.valid = true;
    return true;
}

void ANSIScreenModel::ShowImage(const ANSIScreenImage& image)
{
    if (!image.valid)
        return;
    for (uint32_t i = 0; i < m_cells; ++i)
        Blank(i);
    const size_t n = std::min<size_t>(m_cells, image.characters.size());
    std::copy_n(image.characters.begin(), n, m_chars.begin());
    std::copy_n(image.attributes.begin(), std::min(n, image.attributes.size()), m_attrs.begin());
    std::copy_n(image.foreground.begin(), std::min(n, image.foreground.size()), m_fgs.begin());
    std::copy_n(image.background.begin(), std::min(n, image.background.size()), m_bgs.begin());
}

std::string ANSIRowText(ANSIScreenTarget& screen, uint32_t row)
{
    std::string out;
    uint32_t end = screen.GetScreenColumns();
    while (end > 0 && screen.ReadChar(end, row) == 0x20)
        --end;
    for (uint32_t col = 1; col <= end; ++col) {
        const uint32_t c = screen.ReadChar(col, row);
        if (c == kFiller)
            continue;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}
