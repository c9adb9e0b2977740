/*
 * Keeps the cells of a host screen in two zero-terminated byte planes and moves three positions
 * over them. Position changes end in one offset setter per position, which brings the offset into
 * range and derives the column and row from it, so the two forms agree. Writes go to plane 0;
 * ClearCell, RepeatTo, Clear and ConvertAltPrint can also clear plane 1. Planes may be null after
 * a failed allocation, so each access checks the pointer first, while the positions keep working.
 */
#include "hostemu/ibmscreen/IBM_Screen.h"

#include <cstdlib>
#include <cstring>
#include <new>

// Leaves a usable object even on failure: the caller learns of it from status(), not from an
// exception.
IBM_Screen::IBM_Screen(int32_t columns, int32_t rows)
    : m_columns(columns), m_rows(rows), m_cursorColumn(1), m_cursorRow(1), m_bufferColumn(1), m_bufferRow(1),
      m_insertColumn(1), m_insertRow(1), m_size(0), m_cursorOffset(0), m_bufferAddress(0), m_insertCursor(0),
      m_cleared(0), m_planes(nullptr), m_status(OSL_OK)
{
    if (columns <= 0 || rows <= 0 || columns > 1024 || rows > 1024) {
        // Nothing sensible can be held; a 1 x 1 screen keeps every operation's arithmetic defined.
        m_columns = m_rows = 1;
        m_status = OSL_OUT_OF_MEMORY;
    }
    // With both sides limited to 1024 the product is at most 1048576, far from overflowing, and
    // never 0, so the modulo operations on it are defined.
    m_size = static_cast<uint32_t>(m_columns) * static_cast<uint32_t>(m_rows);
    // Both pointers start as null, so the destructor can free them even if an allocation below
    // fails.
    m_planes = new (std::nothrow) uint8_t*[2]{nullptr, nullptr};
    if (!m_planes) {
        m_status = OSL_OUT_OF_MEMORY;
        return;
    }
    for (int p = 0; p < 2; ++p) {
        // One byte more than the screen: the zero at index m_size ends the plane and is not a
        // cell.
        m_planes[p] = static_cast<uint8_t*>(std::calloc(m_size + 1, 1));
        if (!m_planes[p])
            m_status = OSL_OUT_OF_MEMORY;
    }
}

IBM_Screen::~IBM_Screen()
{
    if (m_planes) {
        std::free(m_planes[0]);
        std::free(m_planes[1]);
        delete[] m_planes;
    }
}

// Maps any offset to a cell: on a screen of 1920 cells, 1925 becomes 5. The marker is tested
// first, because the modulo would otherwise turn it into an unrelated cell.
uint32_t IBM_Screen::Fold(uint32_t offset) const
{
    if (offset == kBufferAddress)
        return m_bufferAddress;
    return offset >= m_size ? offset % m_size : offset;
}

// Column 80 of row 24 on an 80 column screen gives 23 * 80 + 79 = 1919. A zero column or row gives
// 0, the first cell.
uint32_t IBM_Screen::OffsetOf(int32_t column, int32_t row) const
{
    if (column == 0 || row == 0)
        return 0;
    return static_cast<uint32_t>((row - 1) * m_columns + (column - 1));
}

// The inverse of OffsetOf, with either output optional. It does not fold: m_size itself gives
// column 1 of the row after the last.
oslStatus IBM_Screen::ColRowOf(uint32_t offset, int32_t* column, int32_t* row) const
{
    if (column)
        *column = static_cast<int32_t>(offset % static_cast<uint32_t>(m_columns)) + 1;
    if (row)
        *row = static_cast<int32_t>(offset / static_cast<uint32_t>(m_columns)) + 1;
    return OSL_OK;
}

uint8_t* IBM_Screen::CellAt(uint32_t offset)
{
    uint8_t* plane = Plane(0);
    return plane ? plane + Fold(offset) : nullptr;
}

oslStatus IBM_Screen::SetCursor(uint32_t offset)
{
    m_cursorOffset = Fold(offset);
    ColRowOf(m_cursorOffset, &m_cursorColumn, &m_cursorRow);
    return OSL_OK;
}

namespace {
// A column or row beyond the screen wraps as (value mod limit) + 1; zero is refused by the callers.
int32_t WrapPosition(int32_t value, int32_t limit)
{
    return value > limit ? (value % limit) + 1 : value;
}
}  // namespace

oslStatus IBM_Screen::SetCursorColRow(int32_t column, int32_t row)
{
    if (column <= 0 || row <= 0)
        return OSL_BAD_PARAMETER;
    // Each coordinate is wrapped on its own, so a column past the edge does not carry into the
    // next row: column 81, row 1 becomes column 2, row 1.
    return SetCursor(OffsetOf(WrapPosition(column, m_columns), WrapPosition(row, m_rows)));
}

// Works in 64 bits so that the sum cannot overflow. The remainder keeps the sign of the sum, so a
// negative one is lifted by m_size: 0 - 1 gives -1, then 1919.
uint32_t IBM_Screen::Advance(uint32_t from, int32_t n) const
{
    int64_t offset = (static_cast<int64_t>(from) + n) % static_cast<int64_t>(m_size);
    return static_cast<uint32_t>(offset < 0 ? offset + m_size : offset);
}

oslStatus IBM_Screen::MoveCursor(int32_t n) { return SetCursor(Advance(m_cursorOffset, n)); }

oslStatus IBM_Screen::SetBufferAddress(uint32_t offset)
{
    m_bufferAddress = Fold(offset);
    ColRowOf(m_bufferAddress, &m_bufferColumn, &m_bufferRow);
    return OSL_OK;
}

oslStatus IBM_Screen::SetBufferAddressColRow(int32_t column, int32_t row)
{
    if (column <= 0 || row <= 0)
        return OSL_BAD_PARAMETER;
    return SetBufferAddress(OffsetOf(WrapPosition(column, m_columns), WrapPosition(row, m_rows)));
}

oslStatus IBM_Screen::AdvanceBufferAddress(int32_t n) { return SetBufferAddress(Advance(m_bufferAddress, n)); }

// Unlike the other two positions this one is clamped, not folded: m_size stands for no insert
// cursor, and kBufferAddress ends up there too.
oslStatus IBM_Screen::SetInsertCursor(uint32_t offset)
{
    m_insertCursor = offset >= m_size ? m_size : offset;
    ColRowOf(m_insertCursor, &m_insertColumn, &m_insertRow);
    return OSL_OK;
}

oslStatus IBM_Screen::SetInsertCursorColRow(int32_t column, int32_t row)
{
    if (column <= 0 || row <= 0)
        return OSL_BAD_PARAMETER;
    return SetInsertCursor(OffsetOf(WrapPosition(column, m_columns), WrapPosition(row, m_rows)));
}

// Zeroes the terminators along with the cells and puts the three positions at offset 0. The insert
// cursor is then at the first cell, not at none.
oslStatus IBM_Screen::Clear()
{
    for (int p = 0; p < 2; ++p)
        if (Plane(p))
            std::memset(Plane(p), 0, m_size + 1);
    SetInsertCursor(0);
    SetCursor(0);
    SetBufferAddress(0);
    m_cleared = 1;
    return OSL_OK;
}

// Fills [from, to) in plane 0 only and wraps when to lies before from: 1915 to 3 fills 1915 to
// 1919, then 0 to 2. Equal ends fill nothing.
void IBM_Screen::FillRange(uint8_t byte, uint32_t from, uint32_t to)
{
    uint8_t* plane = Plane(0);
    if (!plane)
        return;
    if (from >= m_size)
        from %= m_size;
    // m_size is kept as it is, because it is the valid end of a range reaching the last cell;
    // reduced to 0 it would turn the range round.
    if (to > m_size)
        to %= m_size;
    if (to >= from) {
        std::memset(plane + from, byte, to - from);
    } else {
        std::memset(plane + from, byte, m_size - from);
        std::memset(plane, byte, to);
    }
}

// Returns how many planes were asked to be cleared, 1 or 2, whether or not they are allocated.
int IBM_Screen::ClearCell(uint32_t offset, int both)
{
    uint32_t at = Fold(offset);
    if (Plane(0))
        Plane(0)[at] = 0;
    if (!both)
        return 1;
    if (Plane(1))
        Plane(1)[at] = 0;
    return 2;
}

oslStatus IBM_Screen::WriteBytes(const uint8_t* bytes, uint32_t count, uint32_t start, int advance)
{
    if (!bytes || count == 0)
        return OSL_BAD_PARAMETER;
    uint8_t* plane = Plane(0);
    uint32_t at = Fold(start);
    uint32_t n = count < m_size - at ? count : m_size - at;  // no wrap: the write stops at the end
    if (plane)
        std::memcpy(plane + at, bytes, n);
    // After a write up to the last cell the address returns to 0: 1910 + 10 = 1920, modulo 1920.
    if (advance)
        SetBufferAddress((at + n) % m_size);
    return OSL_OK;
}

// Writes the pattern over [from, to), wrapping if needed, and clears the attributes of those
// cells. OSL_OUT_OF_SPACE means the last copy was cut short; the cells are written and the address
// is moved all the same.
oslStatus IBM_Screen::RepeatTo(const uint8_t* pattern, uint32_t patternLength, uint32_t from, uint32_t to)
{
    if (!pattern || patternLength == 0)
        return OSL_BAD_PARAMETER;
    // Compared before folding, so 0 to 1920 still covers the whole screen while equal arguments
    // leave even the buffer address alone.
    if (from == to)
        return OSL_OK;
    from = Fold(from);
    if (to > m_size)
        to %= m_size;
    uint32_t index = 0;
    uint32_t at = from;
    bool wrapped = false;
    while (true) {
        // When from lies after to, reaching to counts only after the wrap. The test comes before
        // the one for the end of the plane, so that to == m_size stops here.
        if (at == to && (from <= to || wrapped))
            break;
        if (at >= m_size) {
            if (from <= to)
                break;
            at = 0;
            wrapped = true;
            continue;
        }
        ClearCell(at, 1);
        if (Plane(0))
            Plane(0)[at] = pattern[index];
        index = (index + 1) % patternLength;
        ++at;
    }
    // An end of m_size folds to 0 here, the cell after the last.
    SetBufferAddress(to);
    return index != 0 ? OSL_OUT_OF_SPACE : OSL_OK;
}

int IBM_Screen::IsPassthroughScreen() const
{
    const uint8_t* plane = Plane(0);
    if (!plane || m_size < 9)
        return 0;
    return std::memcmp(plane + 1, kPassthruSignature, sizeof kPassthruSignature) == 0 ? 1 : 0;
}

// Turns text between two markers into a pass-through screen. The checks and the one allocation
// come before the first write, so a result of 0 leaves both planes as they were.
int IBM_Screen::ConvertAltPrint(int32_t row, int32_t column, const uint8_t* startMarker, uint32_t startLength,
                                const uint8_t* endMarker, uint32_t endLength)
{
    uint8_t* plane = Plane(0);
    if (!startMarker || !endMarker || startLength == 0 || endLength == 0 || !plane || !Plane(1))
        return 0;
    if (row < 0 || column < 0)
        return 0;
    // The line length is 80 whatever the width.
    uint32_t start = static_cast<uint32_t>(row) * 80u + static_cast<uint32_t>(column);
    if (start >= m_size || m_size - start < startLength)
        return 0;
    if (std::memcmp(plane + start, startMarker, startLength) != 0)
        return 0;
    uint32_t textStart = start + startLength;
    uint32_t textEnd = 0;
    bool found = false;
    // The search ends at the first zero byte (the plane is terminated at index size).
    for (uint32_t at = textStart; at < m_size && plane[at] != 0; ++at) {
        // The length is checked first so that the comparison stays within the cells.
        if (m_size - at >= endLength && std::memcmp(plane + at, endMarker, endLength) == 0) {
            textEnd = at;
            found = true;
            break;
        }
    }
    if (!found || textEnd == textStart)
        return 0;
    uint32_t textLength = textEnd - textStart;
    // Signature at bytes 1 to 8, F0 at 9, the text from 10 on, terminated: what fits in the plane.
    if (m_size < 11)
        return 0;
    // On 1920 cells at most 1910 bytes of text are kept, filling 10 to 1919 and leaving the
    // terminator at 1920 alone.
    if (textLength > m_size - 10)
        textLength = m_size - 10;
    // The text is copied out first, because it lies in the plane that is about to be zeroed.
    uint8_t* text = static_cast<uint8_t*>(std::malloc(textLength));
    if (!text)
        return 0;
    std::memcpy(text, plane + textStart, textLength);
    std::memset(plane, 0, m_size + 1);
    std::memset(Plane(1), 0, m_size + 1);
    std::memcpy(plane + 1, kPassthruSignature, sizeof kPassthruSignature);
    plane[9] = 0xF0;
    std::memcpy(plane + 10, text, textLength);
    std::free(text);
    return 1;
}
