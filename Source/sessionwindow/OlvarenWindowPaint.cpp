// Painting: display rows copied out of the model under its lock, then drawn in runs of equal attributes and
// colours with the window's four fonts, boxes, focus rectangles and frame controls.
#include "sessionwindow/OlvarenWindowInternal.h"

#include <algorithm>
#include <cstring>

#include "sessionwindow/display/DisplayRow.h"

// Turns the model's cells into pixels in two stages. Model rows are first rebuilt into display
// order, lazily and one at a time: a per-row built flag says whether the display cells are
// current, and a failed build leaves it clear. PaintInto then copies the rows it needs while
// holding the model lock, releases it and does all GDI work from the copies, so slow drawing does
// not hold up writers to the model. The copies and the run list in m_paint are used after that
// release, so two paints must not overlap. Paints without a clip rectangle also publish their runs
// for GetLastPaintRuns under a separate lock.
#define MODEL_LOCK() std::lock_guard<oslRecursiveLock> modelGuard(m_modelLock)

namespace {

// A range test, so the control codes must stay contiguous, with OLV_RADIO_EMPTY the lowest and
// OLV_CHECK_CHECKED the highest.
bool IsControlChar(uint16_t c) { return c >= OLV_RADIO_EMPTY && c <= OLV_CHECK_CHECKED; }

// The field tags are left out because drawing does not use them. assign reuses the vectors'
// capacity, so repeated paints of the same width need no new allocation.
void CopyRow(PaintRow* out, const uint16_t* chars, const uint16_t* attrs, const uint32_t* fg, const uint32_t* bg,
             uint32_t cols)
{
    out->chars.assign(chars, chars + cols);
    out->attrs.assign(attrs, attrs + cols);
    out->fg.assign(fg, fg + cols);
    out->bg.assign(bg, bg + cols);
    out->valid = true;
}

// An opaque ExtTextOutW with no text fills the rectangle with the background colour, which saves
// creating a brush. The colour stays set on the DC afterwards; an empty rectangle returns early
// and changes nothing.
void FillBand(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, COLORREF colour)
{
    if (right <= left || bottom <= top)
        return;
    RECT r{left, top, right, bottom};
    SetBkColor(dc, colour);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
}

// Draws a radio button or check box centred in its cell, at most 13 pixels square. A cell of 8 by
// 16 gives size 8, placed at x + 0 and y + 4; a cell of 15 by 24 gives size 13 at x + 1 and y + 5.
void DrawControl(HDC dc, uint16_t c, int32_t x, int32_t y, uint32_t cw, uint32_t ch, COLORREF back)
{
    FillBand(dc, x, y, x + static_cast<int32_t>(cw), y + static_cast<int32_t>(ch), back);
    UINT state = (c == OLV_RADIO_EMPTY || c == OLV_RADIO_SELECTED) ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK;
    if (c == OLV_RADIO_SELECTED || c == OLV_CHECK_CHECKED)
        state |= DFCS_CHECKED;
    const int32_t size = static_cast<int32_t>(std::min<uint32_t>(std::min(cw, ch), 13));
    const int32_t left = x + (static_cast<int32_t>(cw) - size) / 2, top = y + (static_cast<int32_t>(ch) - size) / 2;
    if (size == 13) {
        RECT r{left, top, left + 13, top + 13};
        DrawFrameControl(dc, &r, DFC_BUTTON, state);
        return;
    }
    // Smaller cells get the control drawn at its natural size and scaled down into place.
    HDC memory = CreateCompatibleDC(dc);
    // The bitmap is made compatible with the target dc, not with the new memory DC, which starts
    // out with a monochrome bitmap and would lose the colours. If either object cannot be created,
    // the cell keeps just its background.
    HBITMAP bitmap = memory ? CreateCompatibleBitmap(dc, 13, 13) : nullptr;
    if (!memory || !bitmap) {
        if (bitmap)
            DeleteObject(bitmap);
        if (memory)
            DeleteDC(memory);
        return;
    }
    HGDIOBJ old = SelectObject(memory, bitmap);
    RECT whole{0, 0, 13, 13};
    FillBand(memory, 0, 0, 13, 13, back);
    DrawFrameControl(memory, &whole, DFC_BUTTON, state);
    SetStretchBltMode(dc, HALFTONE);
    StretchBlt(dc, left, top, size, size, memory, 0, 0, 13, 13, SRCCOPY);
    // The old bitmap goes back first, since GDI does not delete a bitmap that is still selected
    // into a DC.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

}  // namespace

// ---- display rows ----

void OlvarenWindow::BuildDisplayRowLocked(uint32_t row)
{
    // A row already built returns here, so whatever changes its cells, the cursor on it, the bidi
    // mode or the defaults has to clear built[row] before the change can show.
    if (!m_cells || row >= m_rows || m_cells->built[row])
        return;
    // The cell arrays are flat, row after row: with 80 columns, row 3 starts at index 240.
    const uint32_t s = row * m_cols;
    ConstDisplayCells model{m_cells->cell.chars + s, m_cells->cell.attrs + s, m_cells->cell.fg + s, m_cells->cell.bg + s, m_cells->cell.tags + s};
    DisplayCells display{m_cells->disp.chars + s, m_cells->disp.attrs + s, m_cells->disp.fg + s, m_cells->disp.bg + s,
                         m_cells->disp.tags + s};
    BidiMode mode;
    mode.enabled = m_bidi[0];
    mode.rtl = m_bidi[1];
    mode.fieldMode = m_bidi[2];
    mode.fieldRtl = m_bidi[3];
    BlankCell blank;
    blank.attrs = m_defaultAttributes;
    blank.fg = m_defaultForeground;
    blank.bg = m_defaultBackground;
    // The cursor may stand one place after the last column, so it is clamped: index 80 on an
    // 80-column row becomes 79. Rows without the cursor pass -1.
    const int32_t cursorCol =
        row == m_cursorRow ? static_cast<int32_t>(std::min<uint32_t>(m_cursorCol, m_cols - 1)) : -1;
    int32_t displayCursor = -1;
    if (DisplayRow_Build(model, m_cols, mode, blank, cursorCol, display, &displayCursor) != OSL_OK)
        return;  // stays stale: the next paint tries again
    m_cells->displayCursorCol[row] = displayCursor;
    m_cells->built[row] = 1;
}

// Needs m_modelLock held, like the screen version. The status area keeps one display cursor for
// all its rows, so only the row that holds the cursor may write it; a negative result is stored as
// column 0.
void OlvarenWindow::BuildStatusRowLocked(uint32_t row)
{
    if (!m_status || row >= m_status->rows || m_status->built[row])
        return;
    const uint32_t s = row * m_status->cols;
    ConstDisplayCells model{m_status->cell.chars + s, m_status->cell.attrs + s, m_status->cell.fg + s, m_status->cell.bg + s,
                            m_status->cell.tags + s};
    DisplayCells display{m_status->disp.chars + s, m_status->disp.attrs + s, m_status->disp.fg + s, m_status->disp.bg + s,
                         m_status->disp.tags + s};
    BlankCell blank;
    blank.attrs = m_defaultAttributes;
    blank.fg = m_defaultForeground;
    blank.bg = m_defaultBackground;
    const int32_t cursorCol = row == m_status->cursorRow ? static_cast<int32_t>(m_status->cursorCol) : -1;
    int32_t displayCursor = -1;
    if (DisplayRow_BuildStatus(model, m_status->cols, blank, cursorCol, display, &displayCursor) != OSL_OK)
        return;
    if (cursorCol >= 0) {
        m_status->displayCursorCol = displayCursor < 0 ? 0 : static_cast<uint32_t>(displayCursor);
        m_status->displayCursorRow = row;
    }
    m_status->built[row] = 1;
}

// Gives one row and its display cursor column, or -1 when the cursor is on another row. A row
// outside the screen comes back with no characters and valid false. If the build fails, the
// display cells are copied as they stand.
void OlvarenWindow::CopyDisplayRow(uint32_t row, PaintRow* out, int32_t* displayCursorCol)
{
    MODEL_LOCK();
    *displayCursorCol = -1;
    if (!m_cells || row >= m_rows) {
        out->chars.clear();
        out->valid = false;
        return;
    }
    BuildDisplayRowLocked(row);
    const uint32_t s = row * m_cols;
    CopyRow(out, m_cells->disp.chars + s, m_cells->disp.attrs + s, m_cells->disp.fg + s, m_cells->disp.bg + s, m_cols);
    if (row == m_cursorRow)
        *displayCursorCol = m_cells->displayCursorCol[row];
}

// Here the cursor column falls back to 0 instead of -1, so 0 alone does not tell the caller that
// the cursor is on this row.
void OlvarenWindow::CopyStatusDisplayRow(uint32_t row, PaintRow* out, int32_t* displayCursorCol)
{
    MODEL_LOCK();
    *displayCursorCol = 0;
    if (!m_status || row >= m_status->rows) {
        out->chars.clear();
        out->valid = false;
        return;
    }
    BuildStatusRowLocked(row);
    const uint32_t s = row * m_status->cols;
    CopyRow(out, m_status->disp.chars + s, m_status->disp.attrs + s, m_status->disp.fg + s, m_status->disp.bg + s, m_status->cols);
    if (row == m_status->cursorRow)
        *displayCursorCol = static_cast<int32_t>(m_status->displayCursorCol);
}

// ---- painting ----

void OlvarenWindow::OnPaint()
{
    HWND window = static_cast<HWND>(m_window.load());
    if (!window)
        return;
    if (m_fontsReady.load())
        UpdateCaret();
    PAINTSTRUCT ps;
    // BeginPaint and EndPaint run even while the fonts are not ready and PaintInto draws nothing:
    // they validate the update region, and without that Windows would keep sending WM_PAINT.
    HDC dc = BeginPaint(window, &ps);
    if (dc)
        PaintInto(dc, &ps.rcPaint);
    EndPaint(window, &ps);
}

// Returns the number of runs recorded, not the number copied: with 40 runs and max 16, 16 are
// copied and 40 is returned. A null out just asks for the count.
uint32_t OlvarenWindow::GetLastPaintRuns(PaintRun* out, uint32_t max)
{
    std::lock_guard<std::mutex> guard(m_paint->recordLock);
    const uint32_t n = static_cast<uint32_t>(m_paint->runs.size());
    for (uint32_t i = 0; out && i < n && i < max; ++i)
        out[i] = m_paint->runs[i];
    return n;
}

// A null clipHandle means a full paint. Returns before counting or recording anything when the
// fonts are missing, so the previously published runs stay in place.
void OlvarenWindow::PaintInto(void* dcHandle, const void* clipHandle)
{
    HDC dc = static_cast<HDC>(dcHandle);
    const RECT* clip = static_cast<const RECT*>(clipHandle);
    if (!m_fontsReady.load() || !m_paint->fonts[0])
        return;
    m_paintCount.fetch_add(1);
    const bool record = clip == nullptr;  // the full paints (PrintWindow and the like) are recorded
    m_paint->building.clear();

    const int32_t cw = static_cast<int32_t>(m_cellWidth.load()), ch = static_cast<int32_t>(m_cellHeight.load());
    const int32_t clientW = static_cast<int32_t>(m_clientWidth.load()), clientH = static_cast<int32_t>(m_clientHeight.load());
    const uint32_t viewRow = m_viewRow.load(), viewCol = m_viewCol.load();
    const bool blinkOff = m_blinkPhase.load() == 0;

    // Everything the paint reads of the model is copied here, under the lock; drawing follows without it.
    uint32_t rows = 0, cols = 0, statusRows = 0, savedViewCol = 0;
    bool statusShown = false, statusFocus = false;
    COLORREF defaultBack = 0;
    std::vector<PaintRow>& screen = m_paint->rows;
    std::vector<PaintRow>& status = m_paint->statusRows;
    uint32_t firstRow = viewRow, lastRow = viewRow;  // rows to draw: [firstRow, lastRow)
    {
        MODEL_LOCK();
        rows = m_rows;
        cols = m_cols;
        defaultBack = m_defaultBackground;
        if (m_status) {
            statusRows = m_status->rows;
            statusShown = m_status->shown;
            statusFocus = m_status->focus;
            savedViewCol = m_status->savedViewCol;
        }
        // A changed row count drops all old copies; the new ones are invalid until copied.
        if (screen.size() != rows)
            screen.assign(rows, PaintRow());
        // The extra row covers one cut off at the bottom edge: a height of 392 with 16-pixel cells
        // gives 24 + 1 = 25. A zero cell height gives no rows and avoids the division.
        const uint32_t visible = ch ? static_cast<uint32_t>(clientH / ch) + 1 : 0;
        // With the view scrolled past the end, both limits become rows, which makes the range
        // empty.
        firstRow = std::min(viewRow, rows);
        lastRow = std::min<uint32_t>(rows, viewRow + visible);
        for (uint32_t r = firstRow; r < lastRow; ++r) {
            const int32_t y = static_cast<int32_t>(r - viewRow) * ch;
            if (clip && (y + ch <= clip->top || y >= clip->bottom))
                continue;
            BuildDisplayRowLocked(r);
            const uint32_t s = r * cols;
            CopyRow(&screen[r], m_cells->disp.chars + s, m_cells->disp.attrs + s, m_cells->disp.fg + s, m_cells->disp.bg + s, cols);
        }
        if (statusShown) {
            if (status.size() != statusRows)
                status.assign(statusRows, PaintRow());
            for (uint32_t r = 0; r < statusRows; ++r) {
                BuildStatusRowLocked(r);
                const uint32_t s = r * m_status->cols;
                CopyRow(&status[r], m_status->disp.chars + s, m_status->disp.attrs + s, m_status->disp.fg + s, m_status->disp.bg + s,
                        m_status->cols);
            }
        }
    }

    // Kept so that the DC can be handed back without one of the window's own fonts selected in it.
    HGDIOBJ oldFont = SelectObject(dc, m_paint->fonts[0]);
    SetBkMode(dc, OPAQUE);
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    const int32_t statusTop = statusShown ? clientH - static_cast<int32_t>(statusRows) * ch : clientH;
    // Follows the background of the last run drawn, across rows too; the space right of each row
    // and below the last one is filled with it. The default is used when nothing was drawn before.
    COLORREF currentBack = defaultBack;
    int32_t belowLastRow = 0;
    std::vector<int> dx;
    std::vector<uint32_t> advances, glyphs;

    // Draws one copied row from left to right, starting at x. Screen rows give way to a visible
    // status area, while status rows pass statusPass true and keep their full height.
    auto paintRow = [&](const PaintRow& row, uint32_t rowIndex, int32_t y, int32_t x, bool statusPass) {
        int32_t bottom = y + ch;
        bool cutRow = false;
        if (!statusPass && statusShown) {
            if (y >= statusTop)
                return;
            if (bottom > statusTop) {
                // A row that overlaps the status area ends one pixel above it: with statusTop 360,
                // a row from 352 to 368 is cut to 359. cutRow later leaves out the bottom edge of
                // its boxes.
                bottom = statusTop - 1;
                cutRow = true;
            }
        }
        if (clip && (bottom <= clip->top || y >= clip->bottom))
            return;
        const uint32_t n = static_cast<uint32_t>(row.chars.size());
        AdvanceMeter meter(dc, nullptr, static_cast<uint32_t>(cw));
        uint16_t previousBox = 0;       // box bits the previous run of the row carried
        bool focusOpen = false;
        RECT focusRect{};
        uint32_t k = 0;
        while (k < n) {
            // One run: equal attributes and colours, never across a control cell.
            uint32_t end = k + 1;
            if (!IsControlChar(row.chars[k])) {
                while (end < n && row.attrs[end] == row.attrs[k] && row.fg[end] == row.fg[k] &&
                       row.bg[end] == row.bg[k] && !IsControlChar(row.chars[end]))
                    ++end;
            }
            const uint16_t attrs = row.attrs[k];
            COLORREF text = row.fg[k], back = row.bg[k];
            // Reverse comes before blink so that hidden text takes the background actually shown.
            // Black on white in reverse is white on black, and its off phase is black on black;
            // the other order would make the whole cell white.
            if (attrs & OLV_ATTR_REVERSE)
                std::swap(text, back);
            if ((attrs & OLV_ATTR_BLINK) && blinkOff)
                text = back;
            // The index is 0 for plain, 1 for underline, 2 for bold and 3 for both. The glyph
            // cache has to be picked with the same index as the font, or widths would come from
            // another font.
            const int font = ((attrs & OLV_ATTR_BOLD) ? 2 : 0) + ((attrs & OLV_ATTR_UNDERLINE) ? 1 : 0);
            SelectObject(dc, m_paint->fonts[font]);
            meter.SetCache(m_paint->glyphCache[font].empty() ? nullptr : m_paint->glyphCache[font].data());
            PaintRun run{};
            run.row = rowIndex;
            run.firstCol = k;
            run.cells = end - k;
            run.x = x;
            run.y = y;
            run.attributes = attrs;
            run.textColour = text;
            run.backColour = back;
            int32_t width = 0;
            if (IsControlChar(row.chars[k])) {
                DrawControl(dc, row.chars[k], x, y, static_cast<uint32_t>(cw), static_cast<uint32_t>(bottom - y), back);
                run.control = 1;
                width = cw;
            } else {
                const uint32_t count = end - k;
                advances.resize(count);
                glyphs.resize(count);
                dx.resize(count);
                int64_t sum = 0;
                for (uint32_t i = 0; i < count; ++i) {
                    const uint16_t c = row.chars[k + i];
                    glyphs[i] = meter.GlyphWidth(c);
                    advances[i] = meter.Advance(c);
                    sum += advances[i];
                }
                // Each glyph centred in its advance: half the spare space before it, the rest after it.
                auto offset = [&](uint32_t i) {
                    return advances[i] > glyphs[i] ? static_cast<int>((advances[i] - glyphs[i]) / 2) : 0;
                };
                // Each entry is the distance from one glyph's origin to the next. With advances 10
                // and 10 and glyph widths 6 and 10, the offsets are 2 and 0, so the first entry is
                // 10 + 0 - 2 = 8: the glyphs start at x + 2 and x + 10.
                for (uint32_t i = 0; i < count; ++i)
                    dx[i] = static_cast<int>(advances[i]) + (i + 1 < count ? offset(i + 1) : 0) - offset(i);
                RECT r{x, y, static_cast<LONG>(x + sum), bottom};
                SetTextColor(dc, text);
                SetBkColor(dc, back);
                // The text starts after the first glyph's offset but the opaque rectangle starts
                // at x, so the spare space before the glyph is painted too.
                ExtTextOutW(dc, x + offset(0), y, ETO_OPAQUE | ETO_CLIPPED, &r,
                            reinterpret_cast<const wchar_t*>(&row.chars[k]), count, dx.data());
                SIZE extent{};
                GetTextExtentPoint32W(dc, reinterpret_cast<const wchar_t*>(&row.chars[k]), static_cast<int>(count),
                                      &extent);
                // The next run, the box edges and the focus rectangle go by the wider of the two
                // measures. If the extent call fails, extent stays zero and the sum is used.
                width = static_cast<int32_t>(std::max<int64_t>(sum, extent.cx));
            }
            run.width = width;
            const bool reachesEnd = end >= n;
            const uint16_t nextAttrs = reachesEnd ? 0 : row.attrs[end];
            static const uint16_t kBoxes[3] = {OLV_ATTR_FLAT_BOX, OLV_ATTR_RAISED_BOX, OLV_ATTR_SUNKEN_BOX};
            for (uint16_t box : kBoxes) {
                if (!(attrs & box))
                    continue;
                // Neighbouring runs with the same box bit share one box, so a side is drawn only
                // where the box begins or ends. boxSides records left 1, top 2, right 4 and bottom
                // 8: a box over two runs followed by plain text gives 11, then 14.
                UINT sides = BF_TOP;
                run.boxSides |= 2;
                if (!cutRow) {
                    sides |= BF_BOTTOM;
                    run.boxSides |= 8;
                }
                if (!(previousBox & box)) {
                    sides |= BF_LEFT;
                    run.boxSides |= 1;
                }
                if (!reachesEnd && !(nextAttrs & box)) {
                    sides |= BF_RIGHT;
                    run.boxSides |= 4;
                }
                RECT r{x, y, x + width, bottom};
                if (box == OLV_ATTR_FLAT_BOX)
                    DrawEdge(dc, &r, EDGE_RAISED, sides | BF_FLAT | BF_MONO);
                else
                    DrawEdge(dc, &r, box == OLV_ATTR_RAISED_BOX ? EDGE_RAISED : EDGE_SUNKEN, sides);
            }
            previousBox = attrs & (OLV_ATTR_FLAT_BOX | OLV_ATTR_RAISED_BOX | OLV_ATTR_SUNKEN_BOX);
            if (attrs & OLV_ATTR_FOCUS) {
                if (!focusOpen) {
                    // The rectangle grows over adjoining focus runs and is drawn once, when the
                    // next run lacks the attribute. DrawFocusRect works by XOR, so drawing a
                    // stretch twice would erase it.
                    focusRect = RECT{x, y, x + width, bottom};
                    focusOpen = true;
                } else {
                    focusRect.right = x + width;
                }
                if (!reachesEnd && !(nextAttrs & OLV_ATTR_FOCUS)) {
                    // Set again here because a control run does not set the text colour, and the
                    // focus pattern depends on the DC's colours.
                    SetTextColor(dc, text);
                    SetBkColor(dc, back);
                    DrawFocusRect(dc, &focusRect);
                    run.focusDrawn = 1;
                    focusOpen = false;
                }
            } else {
                focusOpen = false;
            }
            currentBack = back;
            if (record)
                m_paint->building.push_back(run);
            x += width;
            k = end;
        }
        if (x < clientW)
            FillBand(dc, x, y, clientW, bottom, currentBack);
    };

    for (uint32_t r = firstRow; r < lastRow; ++r) {
        const int32_t y = static_cast<int32_t>(r - viewRow) * ch;
        // The same clip test as in the copying loop, so rows skipped there, whose copies may be
        // old, are not drawn. The row starts left of the window when the view is scrolled: view
        // column 5 with 8-pixel cells gives x = -40.
        if (screen[r].valid && (!clip || (y + ch > clip->top && y < clip->bottom)))
            paintRow(screen[r], r, y, -static_cast<int32_t>(viewCol) * cw, false);
        // Advanced for rows outside the clip as well, so the band below starts under the last row
        // in view and not over rows that were skipped.
        belowLastRow = y + ch;
    }
    if (lastRow == firstRow)
        belowLastRow = 0;
    const int32_t textBottom = statusShown ? statusTop : clientH;
    if (belowLastRow < textBottom)
        FillBand(dc, 0, belowLastRow, clientW, textBottom, currentBack);
    if (statusShown) {
        for (uint32_t r = 0; r < statusRows && r < status.size(); ++r) {
            // Status rows are placed up from the bottom edge: height 400, two rows and 16-pixel
            // cells give 368 and 384. Their recorded row numbers continue after the screen's, so
            // 24 and 25 on a 24-row screen.
            const int32_t y = clientH - static_cast<int32_t>(statusRows - r) * ch;
            // With the focus, the status area scrolls with the view, measured from the saved view
            // column: saved 10, now 14, 8-pixel cells gives x = -32. Without it, the area stays at
            // the left edge.
            const int32_t x = statusFocus ? (static_cast<int32_t>(savedViewCol) - static_cast<int32_t>(viewCol)) * cw : 0;
            paintRow(status[r], rows + r, y, x, true);
        }
    }
    SelectObject(dc, oldFont);
    if (record) {
        std::lock_guard<std::mutex> guard(m_paint->recordLock);
        // The finished list is swapped in under the lock, so a reader gets a complete paint and
        // waits only for the swap. The old list lands in building, which the next paint clears.
        m_paint->runs.swap(m_paint->building);
    }
}
