// The screen model of a session window and the emulation API built on it: cells, cursor, status area,
// teletype writer and snapshots. Every operation takes the model lock for its own length (see the header).
#include "sessionwindow/OlvarenWindowInternal.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/audio/WinAudioTask.h"
#include "foundation/charmap/UnicodeProperties.h"
#include "foundation/util/Format.h"

// The lock is recursive, so a method that holds it may call another public method that takes it
// again: PutStringAt holds it across SetCursor and PutString, and RestoreSnapshot across the four
// array writes. Methods whose names end in Locked take no lock themselves and count on the caller
// holding it.
#define MODEL_LOCK() std::lock_guard<oslRecursiveLock> modelGuard(m_modelLock)

namespace {

// Gives null instead of throwing when memory runs out, so each caller tests the pointer. The
// elements are not initialised; whoever allocates must fill them before they are read.
template <class T>
T* NewArray(uint32_t n)
{
    return new (std::nothrow) T[n];
}

}  // namespace

// ---- allocation ----

bool CellArrays::Allocate(uint32_t n, uint32_t spareCells)
{
    // The spare count is recorded before the allocations because Slide compares against it, and
    // the shift starts at 0 because the pointers are still at the starts of their blocks.
    spare = spareCells;
    shift = 0;
    chars = NewArray<uint16_t>(n + spare);
    attrs = NewArray<uint16_t>(n + spare);
    fg = NewArray<uint32_t>(n + spare);
    bg = NewArray<uint32_t>(n + spare);
    tags = NewArray<int32_t>(n + spare);
    // One failed allocation makes the whole call fail, but the arrays that did succeed stay in the
    // object and are freed by its destructor. The caller only has to delete the owner.
    return chars && attrs && fg && bg && tags;
}

// Moves all five arrays by the same k, since a cell is spread over them at one index. Pointers
// into the arrays taken before the call are stale afterwards.
void CellArrays::Slide(uint32_t k, uint32_t cells)
{
    if (k > cells)
        return;
    // While spare cells remain, only the pointers move. On a 24 by 80 screen, Cells::Allocate
    // gives 3840 spare cells, so 48 one-row scrolls of 80 cells pass here; the 49th finds 3840 +
    // 80 above the spare and takes the copy below.
    if (shift + k <= spare) {
        chars += k;
        attrs += k;
        fg += k;
        bg += k;
        tags += k;
        shift += k;
        return;
    }
    // The spare is used up: the n cells that survive go back to the start of each allocation.
    // Source and target may overlap, which is why this is memmove. The pointers are pulled back
    // only after the copies, as both addresses are worked out from the shifted ones.
    const uint32_t n = cells - k;
    std::memmove(chars - shift, chars + k, n * sizeof chars[0]);
    std::memmove(attrs - shift, attrs + k, n * sizeof attrs[0]);
    std::memmove(fg - shift, fg + k, n * sizeof fg[0]);
    std::memmove(bg - shift, bg + k, n * sizeof bg[0]);
    std::memmove(tags - shift, tags + k, n * sizeof tags[0]);
    chars -= shift;
    attrs -= shift;
    fg -= shift;
    bg -= shift;
    tags -= shift;
    shift = 0;
}

// delete[] needs the very address that new[] returned, so the shift is taken off each pointer
// first.
CellArrays::~CellArrays()
{
    // A null array stays null: only allocated ones were moved.
    delete[] (chars ? chars - shift : nullptr);
    delete[] (attrs ? attrs - shift : nullptr);
    delete[] (fg ? fg - shift : nullptr);
    delete[] (bg ? bg - shift : nullptr);
    delete[] (tags ? tags - shift : nullptr);
}

// The result is true only when every array exists. After a failure the object is half filled, and
// deleting it releases what was obtained, since all the pointers start as null.
bool OlvarenWindow::Cells::Allocate(uint32_t rows, uint32_t cols)
{
    // Room to scroll twice the screen (at most 64 Ki cells) before the cells are copied back.
    const uint32_t cells = rows * cols;
    // The display copies get no spare cells, as they are not slid. For 24 by 80 the cell arrays
    // hold 1920 cells plus min(3840, 65536) = 3840 spare ones.
    const bool arrays = cell.Allocate(cells, std::min<uint32_t>(2 * cells, 0x10000)) && disp.Allocate(cells);
    built = NewArray<uint8_t>(rows);
    dirty = NewArray<uint8_t>(rows);
    displayCursorCol = NewArray<int32_t>(rows);
    return arrays && built && dirty && displayCursorCol;
}

// Frees only the row arrays; the two CellArrays members free their own blocks in their
// destructors.
OlvarenWindow::Cells::~Cells()
{
    delete[] built;
    delete[] dirty;
    delete[] displayCursorCol;
}

oslStatus OlvarenWindow::AllocateCells(uint32_t rows, uint32_t cols)
{
    MODEL_LOCK();
    return AllocateCellsLocked(rows, cols);
}

// Replaces the grid with a blank one. The old cells are freed first, so after any failure the
// model has no cells and zero rows, columns and cell count. The cursor and the scroll region are
// left alone; SetScreenSize fits them to the new size.
oslStatus OlvarenWindow::AllocateCellsLocked(uint32_t rows, uint32_t cols)
{
    FreeCellsLocked();
    if (rows == 0 || cols == 0)
        return OSL_BAD_PARAMETER;
    // The grid is indexed with 32-bit words; refuse a size whose cell count would not fit.
    if (cols > kMaxCells / rows)
        return OSL_OUT_OF_MEMORY;
    Cells* cells = new (std::nothrow) Cells;
    // A null check on the object comes first, then its arrays; deleting a null or half-allocated
    // object is fine here.
    if (!cells || !cells->Allocate(rows, cols)) {
        delete cells;
        return OSL_OUT_OF_MEMORY;
    }
    m_cells = cells;
    m_rows = rows;
    m_cols = cols;
    m_cellCount = rows * cols;
    // The new arrays hold indeterminate values until this blanks the cells and marks every row. It
    // needs m_cells and the sizes to be set already.
    ClearCellsLocked();
    for (uint32_t r = 0; r < rows; ++r)
        m_cells->displayCursorCol[r] = -1;
    // The window thread sizes its paint copies for a generation, so a change of the number tells
    // it that they no longer fit. Freeing the old grid raised it as well.
    ++m_modelGeneration;
    return OSL_OK;
}

void OlvarenWindow::FreeCells()
{
    MODEL_LOCK();
    FreeCellsLocked();
}

// Sets the sizes to zero together with the pointer, so the methods that test either m_cells or
// m_cellCount agree that there is no screen.
void OlvarenWindow::FreeCellsLocked()
{
    delete m_cells;
    m_cells = nullptr;
    m_rows = m_cols = m_cellCount = 0;
    ++m_modelGeneration;
}

// ---- marks and indexes ----

uint32_t OlvarenWindow::IndexLocked(uint32_t col, uint32_t row) const
{
    // Without cells, m_rows - 1 and m_cols - 1 would wrap round to huge values, so index 0 is
    // returned. It refers to no cell; callers must check m_cells before they use it.
    if (m_cellCount == 0)
        return 0;
    // Coordinates count from 0 and are clamped one by one. With 24 rows of 80, column 80 in row 2
    // becomes 2 * 80 + 79 = 239, the last cell of that row, which is what a cursor parked past the
    // edge refers to.
    return std::min(row, m_rows - 1) * m_cols + std::min(col, m_cols - 1);
}

uint32_t OlvarenWindow::CellIndex(uint32_t col, uint32_t row)
{
    MODEL_LOCK();
    return IndexLocked(col, row);
}

// Marks every row that a run of count cells from row and col touches, for repaint and for
// rebuilding its display row. With 80 columns, 20 cells from column 70 of row 2 give 2 + 90 / 80 =
// 3, so rows 2 and 3 are marked. A run that ends exactly at a row's edge also marks the row after
// it, which costs a repaint but loses nothing.
void OlvarenWindow::MarkLocked(uint32_t row, uint32_t col, uint32_t count)
{
    if (!m_cells)
        return;
    // A character's mark (count within a row) is worked out in 32 bits: this runs for every character.
    const uint64_t last64 = count <= m_cols && col <= m_cols && row < m_rows
                                ? row + (col + count) / m_cols
                                : static_cast<uint64_t>(row) + (static_cast<uint64_t>(col) + count) / m_cols;
    // A count that runs past the screen is cut to the last row, so large counts such as the whole
    // cell count can be passed without care for the start.
    const uint32_t last = static_cast<uint32_t>(std::min<uint64_t>(last64, m_rows - 1));
    for (uint32_t r = std::min(row, m_rows - 1); r <= last; ++r) {
        m_cells->dirty[r] = 1;
        m_cells->built[r] = 0;
    }
    WakeRefreshLocked();
}

// The relaxed load keeps the usual case cheap, as this runs for every mark. The exchange then lets
// only the caller that turns the flag from true to false post the message.
void OlvarenWindow::WakeRefreshLocked()
{
    // At most one message per rest: the flag is cleared by the first mark after the tick went to rest.
    if (m_refreshResting.load(std::memory_order_relaxed) && m_refreshResting.exchange(false))
        if (HWND window = static_cast<HWND>(m_window.load()))
            PostMessageW(window, OLV_WM_REFRESH, 0, 0);
}

void OlvarenWindow::MarkRowsDirty(uint32_t row, uint32_t col, uint32_t count)
{
    MODEL_LOCK();
    MarkLocked(row, col, count);
}

// Marks exactly one row, unlike MarkLocked with its reach into the next. A row past the end is
// taken as the last one, which suits a cursor that has not yet been clamped.
void OlvarenWindow::MarkRowLocked(uint32_t row)
{
    if (!m_cells)
        return;
    const uint32_t r = std::min(row, m_rows - 1);
    m_cells->dirty[r] = 1;
    m_cells->built[r] = 0;
    WakeRefreshLocked();
}

bool OlvarenWindow::IsRowDirty(uint32_t row)
{
    MODEL_LOCK();
    return m_cells && row < m_rows && m_cells->dirty[row] != 0;
}

// Blanks one cell with the default attributes and colours and no field tag. It marks nothing; the
// caller marks the row.
void OlvarenWindow::BlankLocked(uint32_t i)
{
    m_cells->cell.chars[i] = 0x0020;
    m_cells->cell.attrs[i] = m_defaultAttributes;
    m_cells->cell.fg[i] = m_defaultForeground;
    m_cells->cell.bg[i] = m_defaultBackground;
    m_cells->cell.tags[i] = -1;
}

// Both ends are included. The early return matters because the count is unsigned: with first two
// or more above last, last - first + 1 would wrap to a huge number. Marking is left to the caller.
void OlvarenWindow::BlankRangeLocked(uint32_t first, uint32_t last)
{
    if (first > last)
        return;
    const uint32_t n = last - first + 1;
    CellFills& runs = m_cells->blank;
    runs.chars.Fill(m_cells->cell.chars + first, n, uint16_t{0x0020});
    runs.attrs.Fill(m_cells->cell.attrs + first, n, m_defaultAttributes);
    runs.fg.Fill(m_cells->cell.fg + first, n, m_defaultForeground);
    runs.bg.Fill(m_cells->cell.bg + first, n, m_defaultBackground);
    runs.tags.Fill(m_cells->cell.tags + first, n, int32_t{-1});
}

// Writes one cell with the current attributes, colours and tag, where BlankLocked uses the
// defaults. Marking is left to the caller here too.
void OlvarenWindow::SetCurrentLocked(uint32_t i, uint16_t ch)
{
    m_cells->cell.chars[i] = ch;
    m_cells->cell.attrs[i] = m_currentAttributes;
    m_cells->cell.fg[i] = m_currentForeground;
    m_cells->cell.bg[i] = m_currentBackground;
    m_cells->cell.tags[i] = m_currentTag;
}

void OlvarenWindow::ClearCells()
{
    MODEL_LOCK();
    ClearCellsLocked();
}

void OlvarenWindow::ClearCellsLocked()
{
    if (!m_cells)
        return;
    // Guards the subtraction: with a count of 0, the last index would wrap.
    if (m_cellCount > 0)
        BlankRangeLocked(0, m_cellCount - 1);
    MarkLocked(0, 0, m_cellCount);
}

// ---- writing cells ----

uint32_t OlvarenWindow::PlaceChar(uint16_t ch)
{
    MODEL_LOCK();
    return PlaceCharLocked(ch);
}

// Writes one character at the cursor without moving it, and returns how many cells it took; the
// caller advances the cursor that many times. It keeps the rule that a filler cell belongs to the
// wide character on its left, so whatever part of an older wide character is overwritten, the rest
// of it becomes spaces.
uint32_t OlvarenWindow::PlaceCharLocked(uint16_t ch)
{
    if (!m_cells)
        return 0;
    // The cursor column may equal m_cols when it is parked past the edge. The index is clamped, so
    // a further character then overwrites the last cell of the row.
    uint32_t i = IndexLocked(m_cursorCol, m_cursorRow);
    const uint32_t rowStart = (i / m_cols) * m_cols;
    const uint32_t rowEnd = rowStart + m_cols;  // one past the row's last cell
    if (i > rowStart && m_cells->cell.chars[i] == OLV_FILLER) {
        // The cursor stands on the right part of a wide character: that character goes.
        uint32_t j = i - 1;
        // Whether the cell was a filler has to be read before it is overwritten with a space. The
        // loop then walks left until it has replaced the first cell that was not a filler, the
        // character itself, and it stops at the row's start.
        const bool filler = m_cells->cell.chars[j] == OLV_FILLER;
        SetCurrentLocked(j, 0x0020);
        while (filler && j > rowStart) {
            --j;
            const bool more = m_cells->cell.chars[j] == OLV_FILLER;
            SetCurrentLocked(j, 0x0020);
            if (!more)
                break;
        }
    }
    SetCurrentLocked(i, ch);
    uint32_t used = 1;
    const uint32_t w = CharCellWidthLocked(ch);
    for (uint32_t k = 1; k < w; ++k) {
        // A wide character does not continue into the next row. In the last column it gets one
        // cell and no filler, and the return value is 1 instead of 2.
        if (i + 1 >= rowEnd)
            break;
        ++i;
        m_cells->cell.chars[i] = OLV_FILLER;
        ++used;
    }
    // Fillers still standing after the new character belonged to a wide character whose left part
    // has just been overwritten. Writing "a" over the left half of a two-cell character leaves one
    // such filler, which becomes a space.
    for (uint32_t j = i + 1; j < rowEnd && m_cells->cell.chars[j] == OLV_FILLER; ++j)
        SetCurrentLocked(j, 0x0020);
    MarkLocked(m_cursorRow, m_cursorCol, used);
    return used;
}

void OlvarenWindow::EraseCell()
{
    MODEL_LOCK();
    EraseCellLocked();
}

// Blanks the cell at the cursor and the fillers that follow it in the row, so a wide character
// erased from its left cell goes as a whole. The cursor does not move.
void OlvarenWindow::EraseCellLocked()
{
    if (!m_cells)
        return;
    uint32_t i = IndexLocked(m_cursorCol, m_cursorRow);
    const uint32_t rowEnd = (i / m_cols + 1) * m_cols;
    BlankLocked(i);
    for (++i; i < rowEnd && m_cells->cell.chars[i] == OLV_FILLER; ++i)
        BlankLocked(i);
    MarkLocked(m_cursorRow, m_cursorCol, 1);
}

void OlvarenWindow::EraseCellRange(uint32_t col1, uint32_t row1, uint32_t col2, uint32_t row2)
{
    MODEL_LOCK();
    EraseRangeLocked(col1, row1, col2, row2);
}

// Erases in reading order, from the first position through the second, across row ends; it is not
// a rectangle. From column 70 of row 1 to column 5 of row 2, with 80 columns, it blanks cells 150
// to 165.
void OlvarenWindow::EraseRangeLocked(uint32_t col1, uint32_t row1, uint32_t col2, uint32_t row2)
{
    if (!m_cells)
        return;
    uint32_t s = IndexLocked(col1, row1);
    uint32_t e = IndexLocked(col2, row2);
    if (s > e)
        return;
    // The range grows by one cell at an end that would cut a two-cell character, so no half of it
    // remains.
    if (s > 0 && m_cells->cell.chars[s] == OLV_FILLER)
        --s;
    if (e + 1 < m_cellCount && m_cells->cell.chars[e + 1] == OLV_FILLER)
        ++e;
    BlankRangeLocked(s, e);
    // The mark is worked out from the final indexes, because widening may have moved the start
    // into the row before.
    MarkLocked(s / m_cols, s % m_cols, e - s + 1);
}

void OlvarenWindow::MoveCells(uint32_t col1, uint32_t row1, uint32_t col2, uint32_t row2, uint32_t col3, uint32_t row3)
{
    MODEL_LOCK();
    MoveCellsLocked(col1, row1, col2, row2, col3, row3);
}

// Moves the run of cells from position 1 through position 2 so that it starts at position 3, then
// blanks the part of the source that the moved cells no longer cover. All positions count from 0
// and are clamped to the screen, and the run is linear, as in EraseRangeLocked.
void OlvarenWindow::MoveCellsLocked(uint32_t col1, uint32_t row1, uint32_t col2, uint32_t row2, uint32_t col3,
                                    uint32_t row3)
{
    if (!m_cells)
        return;
    uint32_t s = IndexLocked(col1, row1);
    uint32_t d = IndexLocked(col2, row2);
    uint32_t e = IndexLocked(col3, row3);
    // Each of the three positions is shifted by a cell when it would split a wide character. The
    // start and the target step left to take in the character, the end steps right to take in its
    // filler.
    if (s > 0 && m_cells->cell.chars[s] == OLV_FILLER)
        --s;
    if (d + 1 < m_cellCount && m_cells->cell.chars[d + 1] == OLV_FILLER)
        ++d;
    if (e > 0 && m_cells->cell.chars[e] == OLV_FILLER)
        --e;
    if (d < s)
        return;  // an empty range moves nothing
    const uint32_t n = d - s + 1;
    // Cells that would land past the end of the screen are dropped. This can only shorten a move
    // towards the end; in a move towards the start, m equals n.
    const uint32_t m = std::min(n, m_cellCount - e);
    // Holds when the source reaches the last cell and the target is cell 0. With 24 rows of 80,
    // scrolling by one row gives s = 80, d = 1919, n = m = 1840. The test m >= s is the same as e
    // + m >= s further down, with e = 0, so both ways blank the same cells.
    if (e == 0 && s > 0 && d + 1 == m_cellCount && m >= s) {
        // The whole screen moves up by s cells (a scroll of the full screen): the arrays slide instead.
        m_cells->cell.Slide(s, m_cellCount);
        // Slide leaves the last s cells unset, so they must be blanked before anything reads them:
        // 1840 to 1919 in a one-row scroll of 24 by 80.
        BlankRangeLocked(n, d);
        MarkLocked(row1, col1, n);
        MarkLocked(row3, col3, m_cellCount - e);
        return;
    }
    // Source and target usually overlap when rows scroll, so the copies have to be memmove. All
    // five arrays move by the same distance to keep each cell together.
    std::memmove(m_cells->cell.chars + e, m_cells->cell.chars + s, m * sizeof(uint16_t));
    std::memmove(m_cells->cell.attrs + e, m_cells->cell.attrs + s, m * sizeof(uint16_t));
    std::memmove(m_cells->cell.fg + e, m_cells->cell.fg + s, m * sizeof(uint32_t));
    std::memmove(m_cells->cell.bg + e, m_cells->cell.bg + s, m * sizeof(uint32_t));
    std::memmove(m_cells->cell.tags + e, m_cells->cell.tags + s, m * sizeof(int32_t));
    // A move onto itself changes nothing, so neither blanking nor marking is needed.
    if (e == s)
        return;
    // Moving towards the start: what is left over lies at the end of the source. With 80 columns,
    // moving rows 6 to 10 to row 5 gives s = 480, d = 879, e = 400 and m = 400, so cells 800 to
    // 879, the old row 10, are blanked.
    if (e < s) {
        if (e + m >= s)
            BlankRangeLocked(e + m, d);
    } else {
        // Moving towards the end: the leftover lies at the start of the source and stops before
        // the target. Moving rows 5 to 9 to row 6 gives s = 400, d = 799, e = 480, so cells 400 to
        // 479 are blanked.
        BlankRangeLocked(s, std::min(d, e - 1));
    }
    MarkLocked(row1, col1, n);
    // Marks from the target to the end of the screen, which is more than the moved cells need but
    // covers them wherever they landed.
    MarkLocked(row3, col3, m_cellCount - e);
}

// ---- cursor ----

void OlvarenWindow::SetCursorIndex(uint32_t col, uint32_t row)
{
    MODEL_LOCK();
    SetCursorLocked(col, row);
}

// Both the row the cursor leaves and the one it enters are marked, because a display row records
// the cursor's column when it is built. The position is clamped, so the cursor cannot be parked
// past the edge this way.
void OlvarenWindow::SetCursorLocked(uint32_t col, uint32_t row)
{
    if (!m_cells)
        return;
    MarkRowLocked(m_cursorRow);
    m_cursorCol = std::min(col, m_cols - 1);
    m_cursorRow = std::min(row, m_rows - 1);
    MarkRowLocked(m_cursorRow);
}

void OlvarenWindow::AdvanceCursor()
{
    MODEL_LOCK();
    AdvanceLocked();
}

// Moves the cursor one cell on after a character was written. It does not scroll: that is
// LineFeedLocked's work.
void OlvarenWindow::AdvanceLocked()
{
    if (!m_cells)
        return;
    MarkRowLocked(m_cursorRow);
    // Without OLV_WRAP_ADVANCE the column may reach m_cols, one past the last, and it stays there.
    // Code that reads m_cursorCol must therefore allow for that value; IndexLocked clamps it.
    if (m_cursorCol < m_cols)
        ++m_cursorCol;
    if (m_cursorCol >= m_cols && (m_wrapFlags & OLV_WRAP_ADVANCE)) {
        m_cursorCol = 0;
        ++m_cursorRow;
    }
    // Wrapping from the last cell would leave the screen, so the cursor returns to it. With 24
    // rows of 80, column 79 of row 23 goes to column 0 of row 24 and from there back to 79 and 23.
    if (m_cursorRow >= m_rows) {
        m_cursorCol = m_cols - 1;
        m_cursorRow = m_rows - 1;
    }
    MarkRowLocked(m_cursorRow);
}

void OlvarenWindow::CursorLeft()
{
    MODEL_LOCK();
    if (!m_cells)
        return;
    // A parked cursor counts as standing on the last column before it steps. With 80 columns it
    // goes from 80 to 79 and then to 78.
    if (m_cursorCol >= m_cols)
        m_cursorCol = m_cols - 1;
    if (m_cursorCol > 0)
        --m_cursorCol;
    MarkRowLocked(m_cursorRow);
}

void OlvarenWindow::CursorRight()
{
    MODEL_LOCK();
    if (!m_cells)
        return;
    // The sum is compared instead of m_cols - 1, and the other branch brings a parked cursor back
    // onto the last column. The row does not change at the right edge.
    if (m_cursorCol + 1 < m_cols)
        ++m_cursorCol;
    else
        m_cursorCol = m_cols - 1;
    MarkRowLocked(m_cursorRow);
}

void OlvarenWindow::CursorUp()
{
    MODEL_LOCK();
    if (!m_cells)
        return;
    MarkRowLocked(m_cursorRow);
    if (m_cursorRow > 0)
        --m_cursorRow;
    MarkRowLocked(m_cursorRow);
}

void OlvarenWindow::CursorDown()
{
    MODEL_LOCK();
    CursorDownLocked();
}

// Stops at the last row without scrolling. The column is kept, even a parked one.
void OlvarenWindow::CursorDownLocked()
{
    if (!m_cells)
        return;
    MarkRowLocked(m_cursorRow);
    if (m_cursorRow + 1 < m_rows)
        ++m_cursorRow;
    MarkRowLocked(m_cursorRow);
}

// ---- reads and writes of cell arrays ----

namespace {

// Copies at most len cells and returns how many, fewer when the screen ends first. A null array or
// buffer, a zero length or an index past the end gives 0 and leaves the buffer as it was. The
// index test also keeps cells - index from wrapping.
template <class T>
uint32_t CopyOut(const T* from, uint32_t index, uint32_t cells, T* buf, uint32_t len)
{
    if (!from || !buf || len == 0 || index >= cells)
        return 0;
    const uint32_t n = std::min(len, cells - index);
    std::memcpy(buf, from + index, n * sizeof(T));
    return n;
}

// The same limits as CopyOut, in the other direction. The count returned tells the caller how many
// cells to mark.
template <class T>
uint32_t CopyIn(T* to, uint32_t index, uint32_t cells, const T* buf, uint32_t len)
{
    if (!to || !buf || len == 0 || index >= cells)
        return 0;
    const uint32_t n = std::min(len, cells - index);
    std::memcpy(to + index, buf, n * sizeof(T));
    return n;
}

}  // namespace

// Generates one reader for each array. The row comes before the column, both from 0, while
// IndexLocked takes the column first. A read runs on over row ends: 100 cells from column 0, with
// 80 columns, cover one row and 20 cells of the next.
#define CELL_READ(NAME, FIELD, T)                                                                   \
    uint32_t OlvarenWindow::NAME(uint32_t row, uint32_t col, T* buf, uint32_t len)                   \
    {                                                                                               \
        MODEL_LOCK();                                                                               \
        if (!m_cells)                                                                               \
            return 0;                                                                               \
        return CopyOut<T>(m_cells->cell.FIELD, IndexLocked(col, row), m_cellCount, buf, len);             \
    }
// Generates one writer for each array. Only that array changes, so a caller that wants complete
// cells writes the others as well. The mark uses the clamped index, so it falls on the rows that
// were really written.
#define CELL_WRITE(NAME, FIELD, T)                                                                  \
    uint32_t OlvarenWindow::NAME(uint32_t row, uint32_t col, const T* buf, uint32_t len)             \
    {                                                                                               \
        MODEL_LOCK();                                                                               \
        if (!m_cells)                                                                               \
            return 0;                                                                               \
        const uint32_t index = IndexLocked(col, row);                                               \
        const uint32_t n = CopyIn<T>(m_cells->cell.FIELD, index, m_cellCount, buf, len);                  \
        if (n)                                                                                      \
            MarkLocked(index / m_cols, index % m_cols, n);                                          \
        return n;                                                                                   \
    }

// The field tags get a reader only; a cell takes its tag from the current one when a character is
// written.
CELL_READ(ReadChars, chars, uint16_t)
CELL_READ(ReadAttributes, attrs, uint16_t)
CELL_READ(ReadForegroundColours, fg, uint32_t)
CELL_READ(ReadBackgroundColours, bg, uint32_t)
CELL_READ(ReadFieldTags, tags, int32_t)
CELL_WRITE(WriteChars, chars, uint16_t)
CELL_WRITE(WriteAttributes, attrs, uint16_t)
CELL_WRITE(WriteForegroundColours, fg, uint32_t)
CELL_WRITE(WriteBackgroundColours, bg, uint32_t)

uint32_t OlvarenWindow::ExtAppGetText(uint32_t row, uint32_t col, uint16_t* buffer, uint32_t length)
{
    return ReadChars(row, col, buffer, length);
}

// ---- current and default values ----

#define MODEL_SET(NAME, T, FIELD) \
    void OlvarenWindow::NAME(T value) { MODEL_LOCK(); FIELD = value; }
#define MODEL_GET(NAME, T, FIELD) \
    T OlvarenWindow::NAME() { MODEL_LOCK(); return FIELD; }

// The setters change what later writes and blanking use, and leave the cells already on the screen
// as they are. The row and column getters return indexes from 0, while GetCursorRow and
// GetCursorColumn count from 1.
MODEL_SET(SetCurrentAttributes, uint16_t, m_currentAttributes)
MODEL_SET(SetForegroundColour, uint32_t, m_currentForeground)
MODEL_SET(SetBackgroundColour, uint32_t, m_currentBackground)
MODEL_SET(SetFieldTag, int32_t, m_currentTag)
MODEL_SET(SetDefaultForegroundColour, uint32_t, m_defaultForeground)
MODEL_SET(SetDefaultBackgroundColour, uint32_t, m_defaultBackground)
MODEL_GET(GetRows, uint32_t, m_rows)
MODEL_GET(GetColumns, uint32_t, m_cols)
MODEL_GET(GetCursorRowIndex, uint32_t, m_cursorRow)
MODEL_GET(GetCursorColumnIndex, uint32_t, m_cursorCol)
MODEL_GET(GetCurrentAttributes, uint16_t, m_currentAttributes)
MODEL_GET(GetForegroundColour, uint32_t, m_currentForeground)
MODEL_GET(GetBackgroundColour, uint32_t, m_currentBackground)
MODEL_GET(GetFieldTag, int32_t, m_currentTag)
MODEL_GET(GetDefaultAttributes, uint16_t, m_defaultAttributes)
MODEL_GET(GetDefaultForegroundColour, uint32_t, m_defaultForeground)
MODEL_GET(GetDefaultBackgroundColour, uint32_t, m_defaultBackground)

// ---- status area ----

bool OlvarenWindow::StatusArea::Allocate(uint32_t rows, uint32_t cols)
{
    // The sizes are set even if an array then fails to be allocated, so the object may be used
    // only when the result is true.
    this->rows = rows;
    this->cols = cols;
    cells = rows * cols;
    const bool arrays = cell.Allocate(cells) && disp.Allocate(cells);
    built = NewArray<uint8_t>(rows);
    dirty = NewArray<uint8_t>(rows);
    return arrays && built && dirty;
}

OlvarenWindow::StatusArea::~StatusArea()
{
    delete[] built;
    delete[] dirty;
}

oslStatus OlvarenWindow::AllocateStatusArea(uint32_t rows)
{
    MODEL_LOCK();
    return AllocateStatusLocked(rows);
}

// The area takes its width from the screen, so the cells must have been allocated before; with no
// columns it is refused. The old area is freed first and is gone even when the new one fails.
oslStatus OlvarenWindow::AllocateStatusLocked(uint32_t rows)
{
    FreeStatusLocked();
    if (rows == 0)
        return OSL_BAD_PARAMETER;
    if (m_cols == 0 || m_cols > kMaxCells / rows)
        return OSL_OUT_OF_MEMORY;
    StatusArea* area = new (std::nothrow) StatusArea;
    if (!area || !area->Allocate(rows, m_cols)) {
        delete area;
        return OSL_OUT_OF_MEMORY;
    }
    m_status = area;
    // Gives the fresh arrays their first values and puts the area's cursor at its start. The new
    // area is hidden and without focus until SetStatusAreaMode or SetScreenSize says otherwise.
    ClearStatusLocked();
    ++m_modelGeneration;
    return OSL_OK;
}

void OlvarenWindow::FreeStatusArea()
{
    MODEL_LOCK();
    FreeStatusLocked();
}

// The shown state is read before the delete. m_statusShownRows is a separate atomic count, so it
// has to be set to 0 here or it would still report the rows of an area that no longer exists.
void OlvarenWindow::FreeStatusLocked()
{
    const bool wasShown = m_status && m_status->shown;
    delete m_status;
    m_status = nullptr;
    ++m_modelGeneration;
    if (wasShown)
        m_statusShownRows.store(0);
}

void OlvarenWindow::BlankStatusLocked(uint32_t i)
{
    m_status->cell.chars[i] = 0x0020;
    m_status->cell.attrs[i] = m_defaultAttributes;
    m_status->cell.fg[i] = m_defaultForeground;
    m_status->cell.bg[i] = m_defaultBackground;
    m_status->cell.tags[i] = -1;
}

void OlvarenWindow::ClearStatusArea()
{
    MODEL_LOCK();
    ClearStatusLocked();
}

// Blanks the cells, marks the rows and returns both cursors to the start. Whether the area is
// shown, and whether it has the focus, does not change.
void OlvarenWindow::ClearStatusLocked()
{
    if (!m_status)
        return;
    for (uint32_t i = 0; i < m_status->cells; ++i)
        BlankStatusLocked(i);
    for (uint32_t r = 0; r < m_status->rows; ++r) {
        m_status->dirty[r] = 1;
        m_status->built[r] = 0;
    }
    WakeRefreshLocked();
    m_status->cursorCol = m_status->cursorRow = 0;
    m_status->displayCursorCol = m_status->displayCursorRow = 0;
}

// Rows outside the area are ignored, where MarkRowLocked would clamp them to the last row.
void OlvarenWindow::MarkStatusRowLocked(uint32_t row)
{
    if (!m_status || row >= m_status->rows)
        return;
    m_status->dirty[row] = 1;
    m_status->built[row] = 0;
    WakeRefreshLocked();
}

// Writes from the area's cursor in the current attributes and colours. The text runs on into the
// following rows and is cut at the end of the area, and control characters get no special
// treatment. With no area the result is OSL_ERROR.
oslStatus OlvarenWindow::WriteStatusText(const uint16_t* text, uint32_t count)
{
    MODEL_LOCK();
    if (!m_status)
        return OSL_ERROR;
    if (!text || count == 0)
        return OSL_BAD_PARAMETER;
    StatusArea& s = *m_status;
    MarkStatusRowLocked(s.cursorRow);
    uint32_t j = s.cursorRow * s.cols + s.cursorCol;
    for (uint32_t k = 0; k < count && j < s.cells; ++k) {
        s.cell.chars[j] = text[k];
        s.cell.attrs[j] = m_currentAttributes;
        s.cell.fg[j] = m_currentForeground;
        s.cell.bg[j] = m_currentBackground;
        s.cell.tags[j] = m_currentTag;
        MarkStatusRowLocked(j / s.cols);
        ++s.cursorCol;
        // A wide character takes a second cell as a filler, so both the index and the cursor move
        // one step more. In the very last cell there is no room for the filler and writing ends.
        if (CharCellWidthLocked(text[k]) > 1) {
            if (j + 1 >= s.cells)
                break;
            s.cell.chars[j + 1] = OLV_FILLER;
            ++s.cursorCol;
            ++j;
        }
        ++j;
    }
    // The cursor stays in its row and stops at the last column. With 80 columns, a cursor at 75
    // after ten narrow characters would be 85 and becomes 79.
    if (s.cursorCol >= s.cols)
        s.cursorCol = s.cols - 1;
    MarkStatusRowLocked(s.cursorRow);
    return OSL_OK;
}

oslStatus OlvarenWindow::SetStatusCursor(bool active, uint32_t row, uint32_t col)
{
    MODEL_LOCK();
    if (!m_status)
        return OSL_ERROR;
    m_status->cursorActive = active;
    // Marks the old row before the position changes and the new one after it, as SetCursorLocked
    // does for the screen.
    MarkStatusRowLocked(m_status->cursorRow);
    m_status->cursorCol = std::min(col, m_status->cols - 1);
    m_status->cursorRow = std::min(row, m_status->rows - 1);
    MarkStatusRowLocked(m_status->cursorRow);
    return OSL_OK;
}

bool OlvarenWindow::IsStatusCursorActive()
{
    MODEL_LOCK();
    return m_status && m_status->cursorActive;
}

uint32_t OlvarenWindow::GetStatusRows()
{
    MODEL_LOCK();
    return m_status ? m_status->rows : 0;
}

bool OlvarenWindow::IsStatusAreaShown()
{
    MODEL_LOCK();
    return m_status && m_status->shown;
}

void OlvarenWindow::GetStatusCursor(uint32_t* row, uint32_t* col)
{
    MODEL_LOCK();
    *row = m_status ? m_status->cursorRow : 0;
    *col = m_status ? m_status->cursorCol : 0;
}

uint32_t OlvarenWindow::ReadStatusChars(uint32_t row, uint32_t col, uint16_t* buf, uint32_t len)
{
    MODEL_LOCK();
    if (!m_status)
        return 0;
    // Both coordinates are clamped to the area, so the index is valid; the length is cut to the
    // area's end by CopyOut.
    const uint32_t i = std::min(row, m_status->rows - 1) * m_status->cols + std::min(col, m_status->cols - 1);
    return CopyOut<uint16_t>(m_status->cell.chars, i, m_status->cells, buf, len);
}

uint32_t OlvarenWindow::ReadStatusAttributes(uint32_t row, uint32_t col, uint16_t* buf, uint32_t len)
{
    MODEL_LOCK();
    if (!m_status)
        return 0;
    const uint32_t i = std::min(row, m_status->rows - 1) * m_status->cols + std::min(col, m_status->cols - 1);
    return CopyOut<uint16_t>(m_status->cell.attrs, i, m_status->cells, buf, len);
}

// Records the new state under the lock, then lets the window thread adapt its layout. The message
// goes out after the inner block has released the lock.
oslStatus OlvarenWindow::SetStatusAreaMode(bool show, bool focus)
{
    {
        MODEL_LOCK();
        if (!m_status)
            return OSL_ERROR;
        // On gaining the focus the current view column is remembered, and on losing it the value
        // is reset to 0. This comes before the test of show, so a change of focus alone is still
        // recorded although no message follows.
        if (focus != m_status->focus) {
            m_status->focus = focus;
            m_status->savedViewCol = focus ? m_viewCol.load() : 0;
        }
        if (show == m_status->shown)
            return OSL_OK;
        m_status->shown = show;
        m_statusShownRows.store(show ? m_status->rows : 0);
        for (uint32_t r = 0; r < m_status->rows; ++r)
            m_status->built[r] = 0;
    }
    // The text-area height and the visible text rows follow on the window thread.
    PostToWindow(OLV_WM_VIEW, kViewStatusMode, 0);
    return OSL_OK;
}

// ---- construction and size ----

oslStatus OlvarenWindow::SetScreenSize(uint32_t rows, uint32_t cols)
{
    MODEL_LOCK();
    if (rows == 0 || cols == 0)
        return OSL_BAD_PARAMETER;
    if (rows == m_rows && cols == m_cols)
        return OSL_OK;
    // What the status area was like has to be remembered now, because it is allocated again below
    // and a new area starts hidden.
    const uint32_t statusRows = m_status ? m_status->rows : 0;
    const bool statusShown = m_status && m_status->shown;
    const bool statusFocus = m_status && m_status->focus;
    const uint32_t cursorCol = m_cursorCol, cursorRow = m_cursorRow;
    oslStatus status = AllocateCellsLocked(rows, cols);
    if (status != OSL_OK)
        return status;
    // Clamped only after the allocation, since m_rows and m_cols hold the new size from there on.
    // The scroll region changes only if it no longer fits: rows 0 to 23 on a screen cut to 10 rows
    // become 0 to 9.
    m_cursorCol = std::min(cursorCol, m_cols - 1);
    m_cursorRow = std::min(cursorRow, m_rows - 1);
    m_scrollTop = std::min(m_scrollTop, m_rows - 1);
    m_scrollBottom = std::min(m_scrollBottom, m_rows - 1);
    if (statusRows) {
        // The area is as wide as the screen, so it must be made again for the new column count.
        // Its text is lost too.
        status = AllocateStatusLocked(statusRows);
        if (status != OSL_OK)
            return status;
        m_status->shown = statusShown;
        m_status->focus = statusFocus;
        m_statusShownRows.store(statusShown ? statusRows : 0);
    }
    PostToWindow(OLV_WM_VIEW, kViewInvalidate, 1);
    return OSL_OK;
}

// ---- public cell API ----

namespace {
// The public calls count rows and columns from 1, the model from 0. Both 0 and 1 become 0, so a 0
// from a host means the first row or column instead of wrapping.
inline uint32_t One(uint32_t v) { return v == 0 ? 0 : v - 1; }
}  // namespace

oslStatus OlvarenWindow::SetCursor(uint32_t col, uint32_t row)
{
    SetCursorIndex(One(col), One(row));
    return OSL_OK;
}

// Each is read alone, without the lock (see m_cursorCol).
uint32_t OlvarenWindow::GetCursorColumn() { return m_cursorCol + 1; }

uint32_t OlvarenWindow::GetCursorRow() { return m_cursorRow + 1; }

oslStatus OlvarenWindow::MoveCursorLeft() { CursorLeft(); return OSL_OK; }
oslStatus OlvarenWindow::MoveCursorRight() { CursorRight(); return OSL_OK; }
oslStatus OlvarenWindow::MoveCursorUp() { CursorUp(); return OSL_OK; }
oslStatus OlvarenWindow::MoveCursorDown() { CursorDown(); return OSL_OK; }
oslStatus OlvarenWindow::EraseChar() { EraseCell(); return OSL_OK; }

// One lock covers both steps, so no other thread that takes the lock sees an empty screen with the
// old cursor.
oslStatus OlvarenWindow::ClearScreen()
{
    MODEL_LOCK();
    ClearCellsLocked();
    SetCursorLocked(0, 0);
    return OSL_OK;
}

oslStatus OlvarenWindow::EraseToEndOfLine()
{
    MODEL_LOCK();
    // A cursor parked past the edge is clamped to the last column, so that one cell is erased. The
    // cursor itself does not move.
    if (m_cells)
        EraseRangeLocked(m_cursorCol, m_cursorRow, m_cols - 1, m_cursorRow);
    return OSL_OK;
}

// The first argument is not used. The cursor advances once for each cell the character took, so
// after a two-cell character it stands behind the filler; control characters are placed like any
// others.
oslStatus OlvarenWindow::WriteChar(uint32_t, uint16_t ch)
{
    MODEL_LOCK();
    const uint32_t used = PlaceCharLocked(ch);
    for (uint32_t k = 0; k < used; ++k)
        AdvanceLocked();
    return OSL_OK;
}

// Printable ASCII that stays inside the row before its last column: each character takes one cell and the
// cursor one step, so the run is written array by array and the row marked once. The cells end as writing
// them one at a time leaves them: a wide character whose right part the run starts on loses its left part
// (the first character goes the general way for that), and fillers right after the run are blanked.
size_t OlvarenWindow::WriteAsciiRunLocked(const uint16_t* units, size_t count, uint32_t columns, uint32_t* before)
{
    // IndexLocked is not used here, so the cursor must really be inside the grid. A parked cursor
    // goes the general way; a return of 0 tells WriteCharsInRow to do that.
    if (!m_cells || m_cursorCol >= m_cols || m_cursorRow >= m_rows)
        return 0;
    const uint32_t col = m_cursorCol;
    const uint32_t limit = std::min(columns, m_cols);  // the run ends before the column where writing stops
    if (col + 1 >= limit)
        return 0;
    const uint32_t i = m_cursorRow * m_cols + col;
    if (m_cells->cell.chars[i] == OLV_FILLER)
        return 0;
    size_t n = 0;
    // Stops one column short of the limit, so the character that may wrap or park the cursor is
    // left to AdvanceLocked. With a limit of 80 and the cursor at 70, at most 9 characters are
    // taken, for columns 70 to 78, and the cursor ends at 79 at the furthest.
    const size_t most = std::min<size_t>(count, limit - 1 - col);
    while (n < most && units[n] >= 0x20 && units[n] <= 0x7E)
        ++n;
    if (n == 0)
        return 0;
    const uint32_t cells = static_cast<uint32_t>(n);
    std::memcpy(m_cells->cell.chars + i, units, n * sizeof units[0]);
    CellFills& runs = m_cells->written;
    runs.attrs.Fill(m_cells->cell.attrs + i, cells, m_currentAttributes);
    runs.fg.Fill(m_cells->cell.fg + i, cells, m_currentForeground);
    runs.bg.Fill(m_cells->cell.bg + i, cells, m_currentBackground);
    runs.tags.Fill(m_cells->cell.tags + i, cells, m_currentTag);
    const uint32_t rowEnd = (m_cursorRow + 1) * m_cols;
    for (uint32_t j = i + static_cast<uint32_t>(n); j < rowEnd && m_cells->cell.chars[j] == OLV_FILLER; ++j)
        SetCurrentLocked(j, 0x0020);
    // For each character, the caller gets the cursor column, counted from 1, as it was before that
    // character was written, the same value the general way stores.
    for (size_t k = 0; k < n; ++k)
        before[k] = col + 1 + static_cast<uint32_t>(k);
    m_cursorCol = col + static_cast<uint32_t>(n);
    MarkRowLocked(m_cursorRow);
    return n;
}

// Writes units until all are used or the cursor passes the given column, and returns how many were
// written. The caller's before array needs room for count entries.
size_t OlvarenWindow::WriteCharsInRow(const uint16_t* units, size_t count, uint32_t columns, uint32_t* before)
{
    MODEL_LOCK();
    size_t n = 0;
    while (n < count) {
        // The fast run may take nothing, for example at a wide character or in the last column.
        // One unit then goes through PlaceCharLocked, so each turn of the loop makes progress.
        n += WriteAsciiRunLocked(units + n, count - n, columns, before + n);
        if (n >= count)
            break;
        before[n] = m_cursorCol + 1;
        const uint32_t used = PlaceCharLocked(units[n++]);
        for (uint32_t k = 0; k < used; ++k)
            AdvanceLocked();
        // Only the general way can take the cursor past the limit, since a run ends before it.
        // With columns at 80 and no wrapping, the last column leaves the cursor at 80, and 81 > 80
        // ends the loop.
        if (m_cursorCol + 1 > columns)
            break;
    }
    return n;
}

// A character of 0 means erasing: the cells get the default attributes and the cursor moves one
// cell for each. Any other character is written in the current ones, as by WriteChar.
oslStatus OlvarenWindow::RepeatChar(uint32_t, uint16_t ch, uint32_t count)
{
    MODEL_LOCK();
    if (!m_cells)
        return OSL_OK;
    // A host's count never needs more than the whole screen: the cursor stops at the last cell.
    count = std::min(count, m_cellCount + 1);
    for (uint32_t n = 0; n < count; ++n) {
        if (ch == 0) {
            EraseCellLocked();
            AdvanceLocked();
        } else {
            const uint32_t used = PlaceCharLocked(ch);
            for (uint32_t k = 0; k < used; ++k)
                AdvanceLocked();
        }
    }
    return OSL_OK;
}

// Writes spaces in the current attributes and puts the cursor back where it was, parked or not.
// Without OLV_WRAP_ADVANCE the blanks do not leave the row: the cursor parks at the edge, and
// further spaces fall on the last cell again.
oslStatus OlvarenWindow::WriteBlanks(uint32_t count)
{
    MODEL_LOCK();
    if (!m_cells)
        return OSL_OK;
    const uint32_t col = m_cursorCol, row = m_cursorRow;
    count = std::min(count, m_cellCount + 1);
    for (uint32_t n = 0; n < count; ++n) {
        PlaceCharLocked(0x0020);
        AdvanceLocked();
    }
    // The cursor's row at the end of the blanks is marked before the saved position is restored,
    // so it is rebuilt without the cursor.
    MarkRowLocked(m_cursorRow);
    m_cursorCol = col;
    m_cursorRow = row;
    MarkRowLocked(m_cursorRow);
    return OSL_OK;
}

oslStatus OlvarenWindow::MoveCellRange(uint32_t col1, uint32_t row1, uint32_t col2, uint32_t row2, uint32_t col3,
                                       uint32_t row3)
{
    MoveCells(One(col1), One(row1), One(col2), One(row2), One(col3), One(row3));
    return OSL_OK;
}

// Takes rows counted from 1, with 0 as another way to say the first, and stores them from 0. The
// region needs at least two rows and must fit the screen, otherwise -12 is returned and the old
// one stays. The cursor does not move.
int32_t OlvarenWindow::SetScrollRegion(uint32_t top, uint32_t bottom)
{
    MODEL_LOCK();
    if (top == 0)
        top = 1;
    if (top >= bottom || bottom > m_rows)
        return -12;
    m_scrollTop = top - 1;
    m_scrollBottom = bottom - 1;
    return 0;
}

// Gives the rows as they are stored, counted from 0: after SetScrollRegion(1, 24) the results are
// 0 and 23.
void OlvarenWindow::GetScrollRegion(uint32_t* top, uint32_t* bottom)
{
    MODEL_LOCK();
    *top = m_scrollTop;
    *bottom = m_scrollBottom;
}

oslStatus OlvarenWindow::SetAttributes(uint16_t attributes)
{
    SetCurrentAttributes(attributes);
    return OSL_OK;
}

// A current colour that equals the old default follows to the new one; a colour chosen apart from
// it is kept. Each comparison must come before its default is overwritten. Cells on the screen
// keep their colours, so IsBlankCell no longer counts cells blanked in other default colours as
// blank.
oslStatus OlvarenWindow::SetDefaultColours(uint32_t fg, uint32_t bg)
{
    MODEL_LOCK();
    if (m_currentForeground == m_defaultForeground)
        m_currentForeground = fg;
    m_defaultForeground = fg;
    if (m_currentBackground == m_defaultBackground)
        m_currentBackground = bg;
    m_defaultBackground = bg;
    return OSL_OK;
}

oslStatus OlvarenWindow::GetCellAttributes(uint32_t col, uint32_t row, uint16_t* out)
{
    if (!out)
        return OSL_BAD_PARAMETER;
    // The public order is column then row, while the array calls take the row first; the swap here
    // is intended.
    ReadAttributes(One(row), One(col), out, 1);
    return OSL_OK;
}

oslStatus OlvarenWindow::SetCellAttributes(uint32_t col, uint32_t row, uint16_t attributes)
{
    WriteAttributes(One(row), One(col), &attributes, 1);
    return OSL_OK;
}

// A space alone is not enough: the attributes and both colours must be the present defaults. The
// field tag is not looked at.
bool OlvarenWindow::IsBlankCell(uint32_t col, uint32_t row)
{
    MODEL_LOCK();
    if (!m_cells)
        return false;
    const uint32_t i = IndexLocked(One(col), One(row));
    return m_cells->cell.chars[i] == 0x0020 && m_cells->cell.attrs[i] == m_defaultAttributes &&
           m_cells->cell.fg[i] == m_defaultForeground && m_cells->cell.bg[i] == m_defaultBackground;
}

// Copies cells as UTF-16 and converts them to the charset that out describes. The text runs on
// over row ends, and fillers are passed to the converter like other units. Results other than the
// converter's own are -12 for bad arguments and -10 when there is no memory or nothing to read.
int32_t OlvarenWindow::ReadConvertedText(uint32_t col, uint32_t row, uint32_t len, CharsetBuffer* out)
{
    if (!out || len == 0)
        return -12;
    // The descriptor counts bytes in 16 bits: never read more than it can describe.
    len = std::min<uint32_t>(len, 0x7FFF);
    uint16_t* temp = NewArray<uint16_t>(len);
    if (!temp)
        return -10;
    const uint32_t n = ReadChars(One(row), One(col), temp, len);
    if (n == 0) {
        delete[] temp;
        return -10;
    }
    CharsetBuffer source{CHMAP_UTF16, static_cast<uint16_t>(n * 2), static_cast<uint16_t>(n * 2), 0,
                         reinterpret_cast<uint8_t*>(temp)};
    const int result = CharConvert(&source, out, CHMAP_MODE_KEEP);
    delete[] temp;
    return result;
}

// Converts the caller's bytes to UTF-16 and writes the characters only; attributes, colours and
// tags of the cells stay. Nothing is written if the conversion fails, and its result is returned.
int32_t OlvarenWindow::WriteConvertedText(uint32_t col, uint32_t row, CharsetBuffer* in)
{
    if (!in || !in->data || in->length == 0)
        return -12;
    // Room for one UTF-16 unit for each input byte. The sum is made in 32 bits, as twice a 16-bit
    // length need not fit in 16.
    const uint32_t bytes = static_cast<uint32_t>(in->length) * 2;
    uint8_t* temp = NewArray<uint8_t>(bytes);
    if (!temp)
        return -10;
    // The descriptor holds 16-bit sizes, so the capacity is capped at the largest even one. An
    // input of 40000 bytes gets an 80000-byte buffer, of which 65534 are offered.
    const uint16_t capacity = static_cast<uint16_t>(std::min<uint32_t>(bytes, 0xFFFE));
    CharsetBuffer dest{CHMAP_UTF16, capacity, 0, 0, temp};
    const int result = CharConvert(in, &dest, CHMAP_MODE_KEEP);
    if (result == 0)
        WriteChars(One(row), One(col), reinterpret_cast<const uint16_t*>(temp), dest.length / 2);
    delete[] temp;
    return result;
}

oslStatus OlvarenWindow::SetViewAnchor(uint32_t col, uint32_t row)
{
    SetViewAnchorIndex(true, One(row), One(col));
    return OSL_OK;
}

oslStatus OlvarenWindow::ClearViewAnchor()
{
    SetViewAnchorIndex(false, 0, 0);
    return OSL_OK;
}

oslStatus OlvarenWindow::SuspendCursorTracking() { UntrackCursor(); return OSL_OK; }
oslStatus OlvarenWindow::ResumeCursorTracking() { TrackCursor(); return OSL_OK; }
oslStatus OlvarenWindow::ResetViewColumn() { ScrollViewToLeft(); return OSL_OK; }

oslStatus OlvarenWindow::ResetView()
{
    ScrollViewToTop();
    ScrollViewToLeft();
    return OSL_OK;
}

oslStatus OlvarenWindow::ShowCursor(bool on)
{
    SetCaretVisible(on);
    return OSL_OK;
}

// PutTeletypeLocked calls this with the model lock held. A missing audio task without an error of
// its own is reported as OSL_SERVICE_UNAVAILABLE.
oslStatus OlvarenWindow::Beep()
{
    oslStatus status = OSL_OK;
    WinAudioTask* audio = WinAudioTask::GetInstance(&status);
    if (!audio || status != OSL_OK)
        return status != OSL_OK ? status : OSL_SERVICE_UNAVAILABLE;
    return audio->Play(0);
}

oslStatus OlvarenWindow::InjectKey(uint16_t key)
{
    KeyReceiver(key);
    return OSL_OK;
}

oslStatus OlvarenWindow::GetTaskID(void** out)
{
    if (!out)
        return OSL_BAD_PARAMETER;
    *out = this;
    return OSL_OK;
}

// ---- teletype writer ----

int32_t OlvarenWindow::SetTeletypeCharset(uint16_t id)
{
    MODEL_LOCK();
    if (id == CHMAP_UTF16) {
        m_teletypeCharset = CHMAP_UTF16;
        return 0;
    }
    CharsetSlot slot{};
    if (chmap_SelectCharset(id, this, &slot) != 0)
        return -15;
    m_teletype = slot;
    m_teletypeSelected = true;
    m_teletypeCharset = id;
    return 0;
}

uint16_t OlvarenWindow::GetTeletypeCharset()
{
    MODEL_LOCK();
    return m_teletypeCharset;
}

oslStatus OlvarenWindow::SetWrapFlags(uint32_t flags)
{
    MODEL_LOCK();
    m_wrapFlags = flags;
    return OSL_OK;
}

oslStatus OlvarenWindow::SetTeletypeControls(uint32_t flags)
{
    MODEL_LOCK();
    m_teletypeControls = flags;
    return OSL_OK;
}

// Turns one teletype value into one UTF-16 unit. In UTF-16 the low 16 bits are the character; in
// other charsets the value holds one byte, or two with the lead byte above. Only the first unit of
// the result is used.
bool OlvarenWindow::ConvertTeletypeLocked(uint32_t value, uint16_t* out)
{
    if (m_teletypeCharset == CHMAP_UTF16) {
        *out = static_cast<uint16_t>(value);
        return true;
    }
    if (!m_teletypeSelected || !m_teletype.toUnicode)
        return false;
    uint8_t bytes[2];
    uint16_t count = 0;
    const uint8_t high = static_cast<uint8_t>(value >> 8), low = static_cast<uint8_t>(value);
    const uint8_t cls = chmap_GetCharsetClass(m_teletypeCharset);
    // A lead byte counts only in the multi-byte classes. High bytes of 0x00 and 0xFF mean a single
    // byte: PutString sign-extends its chars, so byte 0xE4 arrives as 0xFFFFFFE4, its high part
    // 0xFF is dropped and 0xE4 alone is converted.
    if ((cls == CHMAP_CLASS_DBCS || cls == CHMAP_CLASS_DBCS2 || cls == CHMAP_CLASS_MULTIBYTE) && high != 0x00 &&
        high != 0xFF) {
        bytes[count++] = high;
    }
    bytes[count++] = low;
    uint16_t result[4] = {};
    CharsetBuffer source{m_teletypeCharset, count, count, 0, bytes};
    CharsetBuffer dest{CHMAP_UTF16, sizeof result, 0, 0, reinterpret_cast<uint8_t*>(result)};
    if (m_teletype.toUnicode(m_teletype.toUnicodeData, &source, &dest, CHMAP_MODE_KEEP) != 0 || dest.length < 2)
        return false;
    *out = result[0];
    return true;
}

void OlvarenWindow::LineFeed()
{
    MODEL_LOCK();
    LineFeedLocked();
}

// Moves the cursor down a row or, on the bottom row of the scroll region with OLV_WRAP_SCROLL set,
// scrolls the region up and leaves the cursor in place. Below the region, or without the flag, the
// cursor just stops at the last row. The column is kept.
void OlvarenWindow::LineFeedLocked()
{
    if (!m_cells)
        return;
    if ((m_wrapFlags & OLV_WRAP_SCROLL) && m_cursorRow == m_scrollBottom) {
        // The end column m_cols is clamped to the last one. With the region covering all 24 rows
        // of 80, the move has source 80, end 1919 and target 0, the case where MoveCellsLocked
        // slides the arrays. A one-row region can come from SetScreenSize clamping both ends.
        if (m_scrollBottom > m_scrollTop)
            MoveCellsLocked(0, m_scrollTop + 1, m_cols, m_scrollBottom, 0, m_scrollTop);
        else
            EraseRangeLocked(0, m_scrollTop, m_cols - 1, m_scrollTop);  // a one-row region just empties
    } else {
        CursorDownLocked();
    }
}

int32_t OlvarenWindow::PutTeletypeChar(uint32_t value)
{
    MODEL_LOCK();
    return PutTeletypeLocked(value);
}

// Each control character is acted on only if its flag is set; otherwise it leaves the switch and
// is placed on the screen like any character. The conversion comes first, so a value that cannot
// be converted gives -15 even when there are no cells.
int32_t OlvarenWindow::PutTeletypeLocked(uint32_t value)
{
    uint16_t c;
    if (!ConvertTeletypeLocked(value, &c))
        return -15;
    if (!m_cells)
        return 0;
    const uint32_t controls = m_teletypeControls;
    switch (c) {
    case 7:
        if (controls & OLV_TTY_BELL) {
            Beep();
            return 0;
        }
        break;
    case 9:
        if (controls & OLV_TTY_TAB) {
            // Goes to the next multiple of 8 but not beyond the last column, and writes no cells.
            // With 80 columns, 5 becomes 8, 8 becomes 16, and 75 gives 80, cut to 79.
            const uint32_t col = std::min((std::min<uint32_t>(m_cursorCol, m_cols - 1) / 8 + 1) * 8, m_cols - 1);
            m_cursorCol = col;
            MarkRowLocked(m_cursorRow);
            return 0;
        }
        break;
    case 10:
        if (controls & OLV_TTY_LF) {
            LineFeedLocked();
            // The line feed comes first, so the row marked after the column is reset is the one
            // the cursor has moved to.
            if (controls & OLV_TTY_LF_CR) {
                m_cursorCol = 0;
                MarkRowLocked(m_cursorRow);
            }
            return 0;
        }
        break;
    case 13:
        if (controls & OLV_TTY_CR) {
            m_cursorCol = 0;
            MarkRowLocked(m_cursorRow);
            return 0;
        }
        break;
    case 127:
        if (controls & OLV_TTY_DELETE) {
            // Steps back one column and blanks that cell; at column 0 nothing happens, as the
            // cursor does not go up a row. A cursor parked at 80 of 80 columns steps to 79, so the
            // last character written is the one erased.
            if (m_cursorCol > 0) {
                if (m_cursorCol >= m_cols)
                    m_cursorCol = m_cols;
                --m_cursorCol;
                MarkRowLocked(m_cursorRow);
                EraseCellLocked();
            }
            return 0;
        }
        break;
    default:
        break;
    }
    const uint32_t used = PlaceCharLocked(c);
    for (uint32_t k = 0; k < used; ++k)
        AdvanceLocked();
    return 0;
}

// The lock is held for the whole array, so its characters stay together. A value that fails is
// skipped and the rest are still written; the last failure is returned.
int32_t OlvarenWindow::PutChars(const uint16_t* values, uint32_t count)
{
    if (!values || count == 0)
        return OSL_BAD_PARAMETER;
    MODEL_LOCK();
    int32_t result = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t r = PutTeletypeLocked(values[i]);
        if (r != 0)
            result = r;
    }
    return result;
}

int32_t OlvarenWindow::PutString(const char* text)
{
    if (!text)
        return 0;
    MODEL_LOCK();
    int32_t result = 0;
    for (const char* p = text; *p; ++p) {
        // A byte above 0x7F is sign-extended, which ConvertTeletypeLocked recognises by the high
        // byte 0xFF.
        const int32_t r = PutTeletypeLocked(static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p))));
        if (r != 0)
            result = r;
    }
    return result;
}

// Holding the lock over both calls keeps another thread from moving the cursor between them.
// Column and row count from 1.
int32_t OlvarenWindow::PutStringAt(uint32_t col, uint32_t row, const char* text)
{
    MODEL_LOCK();
    SetCursor(col, row);
    return PutString(text);
}

namespace {
// The formatter's output function: the context is the window, and each character goes through the
// teletype writer. The writer's result is not passed on.
int TeletypeOutput(uint32_t character, void* context)
{
    static_cast<OlvarenWindow*>(context)->PutTeletypeChar(character);
    return 1;
}
}  // namespace

// Takes no lock for the whole text; each character takes it by itself in PutTeletypeChar, so
// output from other threads may fall in between. The result is 0 in all cases.
int32_t WindowVPrintf(OlvarenWindow* window, const char* format, va_list args)
{
    if (!window || !format)
        return 0;
    FormatEngine(window, format, 0, static_cast<uint32_t>(std::strlen(format)), args, 1, TeletypeOutput);
    return 0;
}

int32_t WindowPrintf(OlvarenWindow* window, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    WindowVPrintf(window, format, args);
    va_end(args);
    return 0;
}

// ---- snapshots ----

int32_t OlvarenWindow::TakeSnapshot(ScreenSnapshot* snapshot)
{
    if (!snapshot)
        return -12;
    FreeSnapshot(snapshot);
    MODEL_LOCK();
    const uint32_t n = m_cellCount;
    // At least one element is asked for, so a screen without cells still yields non-null arrays
    // and a valid snapshot of 0 cells.
    snapshot->characters = NewArray<uint16_t>(n ? n : 1);
    snapshot->attributes = NewArray<uint16_t>(n ? n : 1);
    snapshot->foreground = NewArray<uint32_t>(n ? n : 1);
    snapshot->background = NewArray<uint32_t>(n ? n : 1);
    // Set before the arrays are checked, because FreeSnapshot does nothing to a snapshot that is
    // not valid and would leave the arrays that were obtained.
    snapshot->valid = 1;
    if (!snapshot->characters || !snapshot->attributes || !snapshot->foreground || !snapshot->background) {
        FreeSnapshot(snapshot);
        return -10;
    }
    snapshot->cells = n;
    if (n) {
        std::memcpy(snapshot->characters, m_cells->cell.chars, n * sizeof(uint16_t));
        std::memcpy(snapshot->attributes, m_cells->cell.attrs, n * sizeof(uint16_t));
        std::memcpy(snapshot->foreground, m_cells->cell.fg, n * sizeof(uint32_t));
        std::memcpy(snapshot->background, m_cells->cell.bg, n * sizeof(uint32_t));
    }
    return 0;
}

// Clearing the pointers and the valid field makes a second call harmless.
void OlvarenWindow::FreeSnapshot(ScreenSnapshot* snapshot)
{
    if (!snapshot || !snapshot->valid)
        return;
    delete[] snapshot->characters;
    delete[] snapshot->attributes;
    delete[] snapshot->foreground;
    delete[] snapshot->background;
    snapshot->characters = snapshot->attributes = nullptr;
    snapshot->foreground = snapshot->background = nullptr;
    snapshot->cells = 0;
    snapshot->valid = 0;
}

// The descriptor is passed by value but its arrays are the caller's, who still has to free them.
// Cells beyond the snapshot are blank, and tags become -1.
int32_t OlvarenWindow::RestoreSnapshot(ScreenSnapshot snapshot)
{
    if (!snapshot.valid)
        return -12;
    MODEL_LOCK();
    ClearCellsLocked();
    // Cells are copied by index, not by row, so lines fall where they were only if the column
    // count is the same. A smaller screen takes the first m_cellCount cells.
    const uint32_t n = std::min(m_cellCount, snapshot.cells);
    WriteChars(0, 0, snapshot.characters, n);
    WriteAttributes(0, 0, snapshot.attributes, n);
    WriteForegroundColours(0, 0, snapshot.foreground, n);
    WriteBackgroundColours(0, 0, snapshot.background, n);
    return 0;
}

// ---- status area as sessions use it ----

oslStatus OlvarenWindow::CreateStatusArea(uint32_t rows)
{
    AllocateStatusArea(rows);
    return OSL_OK;
}

// Mode 1 shows the area with the focus, any other value without it.
oslStatus OlvarenWindow::ShowStatusArea(uint32_t mode) { return SetStatusAreaMode(true, mode == 1); }
oslStatus OlvarenWindow::HideStatusArea() { return SetStatusAreaMode(false, false); }

// ---- other session services ----

oslStatus OlvarenWindow::SetSoftKeyLabel(uint32_t n, const uint16_t* text)
{
    // Labels are numbered from 1 to kSoftKeys; other numbers are ignored without an error.
    if (n < 1 || n > kSoftKeys)
        return OSL_OK;
    {
        MODEL_LOCK();
        uint16_t* label = m_softKeys[n - 1];
        // The old label is wiped first, so a shorter text leaves no rest of it and the unused
        // units stay 0. A null text empties the label; a longer one is cut at kSoftKeyChars.
        std::memset(label, 0, sizeof m_softKeys[0]);
        for (uint32_t i = 0; text && i < kSoftKeyChars && text[i]; ++i)
            label[i] = text[i];
    }
    // The label on show changes only while this window is active; the stored copy is kept either
    // way. The call is made after the lock has been released.
    if (m_active.load())
        m_services->ShowSoftKeyLabel(n, text);
    return OSL_OK;
}

uint32_t OlvarenWindow::GetSoftKeyLabel(uint32_t n, uint16_t* out, uint32_t size)
{
    if (n < 1 || n > kSoftKeys || !out || size == 0)
        return 0;
    MODEL_LOCK();
    uint32_t i = 0;
    // One place is kept for the closing 0, so a size of 1 gives an empty string. The count
    // returned leaves the 0 out.
    for (; i + 1 < size && m_softKeys[n - 1][i]; ++i)
        out[i] = m_softKeys[n - 1][i];
    out[i] = 0;
    return i;
}

oslStatus OlvarenWindow::EnableScanner(bool on)
{
    // The wish is stored even when the window is not active, and is applied at once only if it is.
    m_scannerWanted.store(on);
    if (m_active.load())
        ApplyScannerState();
    return OSL_OK;
}

// The four flags change under one lock, so a reader that holds it sees them as one set.
void OlvarenWindow::SetBidiMode(bool enabled, bool rtl, bool fieldMode, bool fieldRtl)
{
    MODEL_LOCK();
    m_bidi[0] = enabled;
    m_bidi[1] = rtl;
    m_bidi[2] = fieldMode;
    m_bidi[3] = fieldRtl;
}
