// Fonts fitted to the cell, the caret, and the view that follows the cursor. Everything that touches a font,
// the caret or the view origin runs on the window thread; the setters store the request and hand it over.
#include "sessionwindow/OlvarenWindowInternal.h"

#include <algorithm>
#include <cstring>

#include "foundation/charmap/UnicodeProperties.h"
#include "sessionwindow/KeyCodes.h"

// Turns a wanted number of rows and columns, or a wanted cell size, into four fonts whose measured
// size becomes the cell. Requests are kept in atomics and reach DoFitFonts directly or by a posted
// message; it rebuilds the fonts, derives the visible rows and columns from the measured cell and
// repaints. UpdateCaret then adds up glyph advances to place the caret and moves the view origin
// when the cursor falls outside. The cursor, the status area and the measuring font are read and
// changed under m_modelLock, and the caret values handed out by GetCaret under recordLock.
#define MODEL_LOCK() std::lock_guard<oslRecursiveLock> modelGuard(m_modelLock)

namespace {

// Cell sizes (width, height) of the font-size presets 0 to 54; every larger number gets 10 x 26.
const uint8_t kPresets[55][2] = {
    {8, 16}, {8, 12}, {12, 20}, {5, 8},   {16, 32}, {5, 8},   {6, 8},   {7, 8},   {8, 8},   {8, 16},  {8, 19},
    {16, 32}, {8, 12}, {6, 12}, {10, 24}, {16, 24}, {12, 20}, {10, 12}, {12, 12}, {16, 12}, {16, 20}, {16, 25},
    {8, 18}, {8, 16}, {13, 26}, {8, 16},  {11, 17}, {16, 30}, {10, 21}, {12, 32}, {12, 24}, {8, 16},  {8, 16},
    {20, 20}, {6, 14}, {8, 16}, {5, 12},  {8, 14},  {20, 29}, {7, 9},   {6, 12},  {6, 11},  {6, 12},  {6, 12},
    {12, 24}, {8, 16}, {11, 22}, {12, 16}, {6, 12}, {6, 12},  {8, 16},  {11, 22}, {9, 26},  {17, 20}, {10, 16},
};

// The installed TrueType faces, filled once when font tuning is first switched on.
std::mutex g_faceLock;
// Guarded by g_faceLock; once filled it is never cleared here, so an index into it stays valid.
std::vector<std::wstring> g_faces;

// Runs inside EnumFontFamiliesExW while EnumerateFaces holds g_faceLock. Returning 1 continues the
// enumeration and 0 ends it.
int CALLBACK CollectFace(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM)
{
    // Windows lists the vertical-writing variants of East Asian faces with a leading '@'; they are
    // skipped along with non-TrueType fonts.
    if (!(type & TRUETYPE_FONTTYPE) || font->lfFaceName[0] == L'@')
        return 1;
    std::wstring name(font->lfFaceName, wcsnlen(font->lfFaceName, OlvarenWindow::kFaceChars));
    // The same face is reported once per character set it supports, so duplicates are dropped
    // here.
    if (std::find(g_faces.begin(), g_faces.end(), name) == g_faces.end())
        g_faces.push_back(name);
    return g_faces.size() < 300 ? 1 : 0;
}

void EnumerateFaces()
{
    std::lock_guard<std::mutex> guard(g_faceLock);
    // A list that stayed empty is enumerated again on the next call.
    if (!g_faces.empty())
        return;
    HDC dc = GetDC(nullptr);
    // An empty face name with DEFAULT_CHARSET asks for the faces of all character sets.
    LOGFONTW any{};
    any.lfCharSet = DEFAULT_CHARSET;
    EnumFontFamiliesExW(dc, &any, CollectFace, 0, 0);
    ReleaseDC(nullptr, dc);
}

// Picks a monospaced face that covers the OEM code page: 932 is Japanese, 936 Simplified Chinese,
// 949 Korean and 950 Traditional Chinese. DoFitFonts uses it when no face name is set.
const wchar_t* FaceForCodePage()
{
    switch (GetOEMCP()) {
    case 932: return L"MS Gothic";
    case 936: return L"NSimSun";
    case 949: return L"GulimChe";
    case 950: return L"MingLiU";
    default: return L"Courier New";
    }
}

// One measurement of a font: the advance of "W" and the text-metric height.
void Measure(HDC dc, HFONT font, uint32_t* width, uint32_t* height)
{
    HGDIOBJ old = SelectObject(dc, font);
    // Both structures start at zero, so a failed measurement yields 0 instead of garbage.
    SIZE size{};
    GetTextExtentPoint32W(dc, L"W", 1, &size);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    // The old font goes back in because GDI does not delete a font while it is selected into a DC,
    // and CreateFittedFont deletes rejected fonts.
    SelectObject(dc, old);
    *width = static_cast<uint32_t>(std::max<LONG>(0, size.cx));
    *height = static_cast<uint32_t>(std::max<LONG>(0, tm.tmHeight));
}

// One search step: moves the requested size by half the error, but by at least 1 so that the
// search advances. Requested 10, measured 14, target 10 gives a step of 2 and a new request of 8.
// The result never drops below 1. Callers use it only while measured and target differ, since
// equal values would still add 1.
uint32_t Adjust(uint32_t requested, uint32_t measured, uint32_t target)
{
    if (measured > target) {
        const uint32_t step = std::max<uint32_t>(1, (measured - target) / 2);
        return requested > step ? requested - step : 1;
    }
    return requested + std::max<uint32_t>(1, (target - measured) / 2);
}

}  // namespace

// ---- measuring ----

AdvanceMeter::AdvanceMeter(HDC dc, HFONT font, uint32_t cellWidth) : m_dc(dc), m_cellWidth(cellWidth)
{
    // With a null font the DC keeps the one it has, and m_old stays null so that the destructor
    // restores nothing.
    m_old = font ? SelectObject(dc, font) : nullptr;
}

AdvanceMeter::~AdvanceMeter()
{
    // The DC must still exist here. The users in this file declare their WindowDC before the
    // meter, so the meter is destroyed first.
    if (m_old)
        SelectObject(m_dc, m_old);
}

// The cache holds widths of one font only, so it must belong to the font given to the constructor;
// callers pair fonts[0] with glyphCache[0]. 0xFFFF marks an entry that has not been measured.
uint32_t AdvanceMeter::GlyphWidth(uint16_t ch)
{
    if (m_cache && ch < kGlyphCacheSize && m_cache[ch] != 0xFFFF)
        return m_cache[ch];
    SIZE size{};
    wchar_t c = static_cast<wchar_t>(ch);
    GetTextExtentPoint32W(m_dc, &c, 1, &size);
    // Capping at 0xFFFE keeps a real width from looking like the unmeasured mark.
    const uint32_t width = static_cast<uint32_t>(std::clamp<LONG>(size.cx, 0, 0xFFFE));
    if (m_cache && ch < kGlyphCacheSize)
        m_cache[ch] = static_cast<uint16_t>(width);
    return width;
}

// Pixels a character takes up in a row. Printable ASCII takes exactly one cell, even if its glyph
// measures differently. Others take one cell, or at least two when they are wide: with a cell of
// 8, a glyph of 9 gives 16 and a glyph of 20 gives 20.
uint32_t AdvanceMeter::Advance(uint16_t ch)
{
    if (ch >= 0x20 && ch <= 0x7E)
        return m_cellWidth;
    const uint32_t glyph = GlyphWidth(ch);
    if (glyph > m_cellWidth || UnicodeProperties_CharWidth(ch) == 2)
        return std::max(2 * m_cellWidth, glyph);
    return m_cellWidth;
}

uint32_t OlvarenWindow::GetCharCellWidth(uint16_t ch)
{
    MODEL_LOCK();
    return CharCellWidthLocked(ch);
}

// Width in cells rather than pixels; the caller holds m_modelLock. A result of 0 means a filler
// cell, or that there is no window or fitted font to measure with yet.
uint32_t OlvarenWindow::CharCellWidthLocked(uint16_t ch)
{
    const uint32_t cw = m_cellWidth.load();
    if (ch == OLV_FILLER || cw == 0 || !m_measureValid || !m_window.load())
        return 0;
    if (ch >= 0x20 && ch <= 0x7E)
        return 1;
    // The window's own fonts belong to its thread: a measuring font of the same description, kept under the
    // model lock, answers for the session threads.
    if (!m_measureDc || m_measureGeneration != m_fontGeneration) {
        ReleaseMeasurerLocked();
        HDC dc = CreateCompatibleDC(nullptr);
        LOGFONTW lf;
        std::memcpy(&lf, m_measureLogFont, sizeof lf);
        HFONT font = dc ? CreateFontIndirectW(&lf) : nullptr;
        if (!dc || !font) {
            if (dc)
                DeleteDC(dc);
            if (font)
                DeleteObject(font);
            // m_measureDc stays null after a failure, so the next call tries to create the font
            // again.
            return 1;
        }
        // The DC's former font is not kept, which is why ReleaseMeasurerLocked deletes the DC
        // before the font.
        SelectObject(dc, font);
        m_measureDc = dc;
        m_measureFont = font;
        // Records which fit this font belongs to; DoFitFonts raises m_fontGeneration, and the
        // mismatch makes the next call rebuild the font.
        m_measureGeneration = m_fontGeneration;
    }
    SIZE size{};
    wchar_t c = static_cast<wchar_t>(ch);
    GetTextExtentPoint32W(static_cast<HDC>(m_measureDc), &c, 1, &size);
    // Rounds up to whole cells: with a cell of 8, a glyph of 8 takes 1 cell and a glyph of 9 takes
    // (9 + 7) / 8 = 2.
    const uint32_t measured = (static_cast<uint32_t>(std::max<LONG>(0, size.cx)) + cw - 1) / cw;
    const int eastAsian = UnicodeProperties_CharWidth(ch);
    // The larger value wins, so a character that Unicode calls wide keeps two cells even if the
    // font draws it narrower.
    return std::max<uint32_t>(measured, eastAsian > 0 ? static_cast<uint32_t>(eastAsian) : 0);
}

void OlvarenWindow::ReleaseMeasurerLocked()
{
    // The DC goes first because the font is still selected into it.
    if (m_measureDc)
        DeleteDC(static_cast<HDC>(m_measureDc));
    if (m_measureFont)
        DeleteObject(static_cast<HFONT>(m_measureFont));
    m_measureDc = nullptr;
    m_measureFont = nullptr;
}

// ---- setters (any thread) ----

void OlvarenWindow::FitFonts(uint32_t rows, uint32_t cols)
{
    // Zero keeps the earlier request, so FitFonts(0, 0) only fits again, for example after a
    // change of face.
    if (rows)
        m_requestedRows.store(rows);
    if (cols)
        m_requestedCols.store(cols);
    // On the window thread the fit has finished when this returns; from another thread it happens
    // later, when the message is handled.
    if (GetCurrentThreadId() == m_threadId) {
        DoFitFonts();
        return;
    }
    // Set before posting; DoFitFonts clears it as its first step.
    m_fitPending.store(true);
    PostToWindow(OLV_WM_FIT_FONTS, 0, 0);
}

oslStatus OlvarenWindow::SetVisibleRowCol(uint32_t rows, uint32_t cols)
{
    if (rows == 0 || cols == 0)
        return OSL_BAD_PARAMETER;
    FitFonts(rows, cols);
    return OSL_OK;
}

oslStatus OlvarenWindow::SetCellSize(uint32_t width, uint32_t height)
{
    if (width == 0 || height == 0)
        return OSL_BAD_PARAMETER;
    // The client size is known to the window thread only once the window exists; until then the cell size is
    // kept and applied by the first fit.
    m_requestedCellWidth.store(width);
    // The request is stored before the client size is read, so a size that becomes known in
    // between does not miss it.
    m_requestedCellHeight.store(height);
    const uint32_t ch = m_clientHeight.load(), cw = m_clientWidth.load();
    if (ch && cw) {
        // The cell size is dropped because it is now expressed as rows and columns. A client of
        // 800 x 600 with a cell of 8 x 16 gives 37 rows and 100 columns.
        m_requestedCellWidth.store(0);
        m_requestedCellHeight.store(0);
        FitFonts(std::max<uint32_t>(1, ch / height), std::max<uint32_t>(1, cw / width));
    } else {
        PostToWindow(OLV_WM_FIT_FONTS, 0, 0);
    }
    return OSL_OK;
}

oslStatus OlvarenWindow::SetFontSize(uint32_t n)
{
    uint32_t rows = 0, cols = 0;
    // A preset from the services, given in rows and columns, takes precedence over the table of
    // cell sizes; a zero in either value falls through to the table.
    if (m_services->FontSizePreset(n, &rows, &cols) && rows && cols)
        return SetVisibleRowCol(rows, cols);
    const uint8_t* cell = n < 55 ? kPresets[n] : nullptr;
    SetCellSize(cell ? cell[0] : 10, cell ? cell[1] : 26);
    return OSL_OK;
}

void OlvarenWindow::SetFontName(const uint16_t* face)
{
    // Only stores the name: the fonts change at the next fit. A null or empty face clears it, and
    // DoFitFonts then goes by the code page. Names are cut at kFaceChars.
    MODEL_LOCK();
    std::memset(m_faceName, 0, sizeof m_faceName);
    for (uint32_t i = 0; face && i < kFaceChars && face[i]; ++i)
        m_faceName[i] = face[i];
}

uint32_t OlvarenWindow::GetFontName(uint16_t* out, uint32_t size)
{
    if (!out || size == 0)
        return 0;
    MODEL_LOCK();
    uint32_t i = 0;
    // Leaves room for the terminator, which the returned length does not count. A size of 1 yields
    // an empty string and 0.
    for (; i + 1 < size && m_faceName[i]; ++i)
        out[i] = m_faceName[i];
    out[i] = 0;
    return i;
}

// Both weights are only stored and take effect at the next DoFitFonts.
void OlvarenWindow::SetNormalFontWeight(uint32_t weight) { m_normalWeight.store(weight); }
void OlvarenWindow::SetBoldFontWeight(uint32_t weight) { m_boldWeight.store(weight); }

void OlvarenWindow::SetCaretVisible(bool on)
{
    // Nothing here touches the caret itself; UpdateCaret reads the flag and hides or shows it.
    m_caretVisible.store(on);
    MODEL_LOCK();
    MarkRowLocked(m_cursorRow);
}

void OlvarenWindow::TrackCursor()
{
    // The flag is set before the message is posted, so the window thread already sees tracking on
    // when it handles the message.
    m_tracking.store(true);
    PostToWindow(OLV_WM_VIEW, kViewTrack, 0);
}

// The view stays where it is; UpdateCaret merely stops moving it after the cursor.
void OlvarenWindow::UntrackCursor() { m_tracking.store(false); }

void OlvarenWindow::SetViewAnchorIndex(bool on, uint32_t row, uint32_t col)
{
    // The position is stored before the flag, so a thread that sees anchoring switched on also
    // finds the new position. UpdateCaret performs the move.
    m_anchorCol.store(col);
    m_anchorRow.store(row);
    m_anchored.store(on);
    MODEL_LOCK();
    MarkRowLocked(m_cursorRow);
}

void OlvarenWindow::ScrollViewToLeft()
{
    if (GetCurrentThreadId() == m_threadId)
        OnViewOp(kViewLeft, 0);
    else
        PostToWindow(OLV_WM_VIEW, kViewLeft, 0);
}

void OlvarenWindow::ScrollViewToTop()
{
    if (GetCurrentThreadId() == m_threadId)
        OnViewOp(kViewTop, 0);
    else
        PostToWindow(OLV_WM_VIEW, kViewTop, 0);
}

bool OlvarenWindow::GetCaret(int32_t* x, int32_t* y, uint32_t* width, uint32_t* height)
{
    // Copies the values under one lock, so position and size come from the same update. While the
    // caret is hidden the size is 0, but x and y still hold the last position.
    std::lock_guard<std::mutex> guard(m_paint->recordLock);
    *x = m_paint->caretX;
    *y = m_paint->caretY;
    *width = m_paint->caretWidth;
    *height = m_paint->caretHeight;
    return m_paint->caretShown;
}

// ---- window thread: view operations ----

void OlvarenWindow::OnViewOp(uint32_t op, intptr_t data)
{
    switch (op) {
    case kViewStatusMode: {
        OnSize();
        HWND window = static_cast<HWND>(m_window.load());
        const int32_t ch = static_cast<int32_t>(m_cellHeight.load());
        const int32_t client = static_cast<int32_t>(m_clientHeight.load());
        uint32_t statusRows = 0;
        {
            MODEL_LOCK();
            statusRows = m_status ? m_status->rows : 0;
        }
        if (window) {
            // Covers the status rows at the bottom and one pixel line above them: a client height
            // of 600 with two rows of 16 starts at 600 - 32 - 1 = 567.
            RECT r{0, std::max<LONG>(0, client - static_cast<int32_t>(statusRows) * ch - 1),
                   static_cast<LONG>(m_clientWidth.load()), client};
            InvalidateRect(window, &r, TRUE);
        }
        break;
    }
    case kViewInvalidate:
        InvalidateAll(data != 0);
        break;
    case kViewTrack: {
        uint32_t row, col;
        bool statusCursor;
        bool statusFocus;
        {
            MODEL_LOCK();
            row = m_cursorRow;
            // A cursor column beyond the last column counts as the last one.
            col = std::min<uint32_t>(m_cursorCol, m_cols ? m_cols - 1 : 0);
            statusCursor = m_status && m_status->cursorActive;
            statusFocus = m_status && m_status->focus;
        }
        const uint32_t vr = m_viewRow.load(), vc = m_viewCol.load();
        const bool outside = row < vr || row >= vr + m_visibleTextRows.load() || col < vc ||
                             col >= vc + m_visibleCols.load();
        // Only asks for a repaint; the origin itself is changed in UpdateCaret. A frozen or
        // anchored view, or a cursor in the focused status area, does not follow the cursor here.
        if (outside && !m_frozen.load() && !m_anchored.load() && !(statusFocus && statusCursor))
            InvalidateAll(false);
        break;
    }
    case kViewLeft:
        if (!m_frozen.load()) {
            m_viewCol.store(0);
            {
                // savedViewCol must not exceed the view column, so it goes to 0 with it.
                MODEL_LOCK();
                if (m_status)
                    m_status->savedViewCol = 0;
            }
            InvalidateAll(false);
        }
        break;
    case kViewTop:
        if (!m_frozen.load()) {
            m_viewRow.store(0);
            InvalidateAll(false);
        }
        break;
    default:
        break;
    }
}

// ---- window thread: fonts ----

void OlvarenWindow::DeleteFonts()
{
    // Leaves the window without usable fonts until a fit succeeds: the visible counts are 0 and
    // m_fontsReady is off, which makes UpdateCaret return early. The last cell size is kept.
    for (HFONT& font : m_paint->fonts) {
        if (font)
            DeleteObject(font);
        font = nullptr;
    }
    // The cached widths belong to the deleted fonts. An empty cache is passed to AdvanceMeter as
    // null, which then measures each time.
    for (std::vector<uint16_t>& cache : m_paint->glyphCache)
        cache.clear();
    m_fontsReady.store(false);
    m_visibleRows.store(0);
    m_visibleCols.store(0);
    m_visibleTextRows.store(0);
    MODEL_LOCK();
    // From here CharCellWidthLocked returns 0 until the next successful fit.
    m_measureValid = false;
}

namespace {

// Creates a font of the description whose measured size comes as close to a x b as the platform allows.
HFONT CreateFittedFont(HDC dc, LOGFONTW description, uint32_t a, uint32_t b, uint32_t* measuredWidth,
                       uint32_t* measuredHeight)
{
    // w and h are what is requested from GDI, a and b what should be measured. The two can differ,
    // so the request is corrected after each measurement.
    uint32_t w = a, h = b;
    uint32_t widths[10] = {}, heights[10] = {};
    // A dimension counts as settled when its measurements swing around the target without hitting
    // it.
    bool widthSettled = false, heightSettled = false;
    HFONT font = nullptr;
    for (int attempt = 0; attempt < 10; ++attempt) {
        description.lfWidth = static_cast<LONG>(w);
        // A positive lfHeight asks for the height of the whole character cell, the same quantity
        // that tmHeight reports.
        description.lfHeight = static_cast<LONG>(h);
        if (font)
            DeleteObject(font);
        font = CreateFontIndirectW(&description);
        // The previous font is already deleted, so a failure at any attempt returns null.
        if (!font)
            break;
        Measure(dc, font, &widths[attempt], &heights[attempt]);
        const uint32_t mw = widths[attempt], mh = heights[attempt];
        // Settling needs two earlier measurements. With target 8, a request of 8 may measure 7, 9
        // may measure 9, and 8 again 7: the third equals the first and is below the second, so the
        // search stays with the smaller 7. A settled dimension is no longer adjusted, and becomes
        // unsettled if its measurement changes.
        if (attempt >= 2) {
            if (widthSettled)
                widthSettled = mw == widths[attempt - 1];
            else
                widthSettled = mw == widths[attempt - 2] && mw < widths[attempt - 1];
            if (heightSettled)
                heightSettled = mh == heights[attempt - 1];
            else
                heightSettled = mh == heights[attempt - 2] && mh < heights[attempt - 1];
        }
        *measuredWidth = mw;
        *measuredHeight = mh;
        if ((mw == a || widthSettled) && (mh == b || heightSettled))
            break;
        if (!widthSettled && mw != a)
            w = Adjust(w, mw, a);
        if (!heightSettled && mh != b)
            h = Adjust(h, mh, b);
    }
    // After ten attempts the last font is returned even if it misses the target; the caller owns
    // it.
    return font;
}

}  // namespace

void OlvarenWindow::DoFitFonts()
{
    // Cleared before the work starts, so a request that arrives during the fit sets it again.
    m_fitPending.store(false);
    // The early returns below therefore leave the window with no fonts and visible counts of 0.
    DeleteFonts();
    HWND window = static_cast<HWND>(m_window.load());
    if (!window)
        return;
    OnSize();
    const uint32_t clientH = m_clientHeight.load(), clientW = m_clientWidth.load();
    // A cell size asked for before the client size was known becomes a row and column request now.
    const uint32_t askW = m_requestedCellWidth.exchange(0), askH = m_requestedCellHeight.exchange(0);
    if (askW && askH && clientH && clientW) {
        m_requestedRows.store(std::max<uint32_t>(1, clientH / askH));
        m_requestedCols.store(std::max<uint32_t>(1, clientW / askW));
    }
    const uint32_t rows = m_requestedRows.load(), cols = m_requestedCols.load();
    if (rows == 0 || cols == 0 || clientH == 0 || clientW == 0)
        return;
    // The target cell: 600 pixels for 25 rows gives 24, and 800 pixels for 80 columns gives 10.
    uint32_t cellH = std::max<uint32_t>(1, clientH / rows);
    uint32_t cellW = std::max<uint32_t>(1, clientW / cols);

    LOGFONTW lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = DRAFT_QUALITY;
    lf.lfPitchAndFamily = FF_MODERN | DEFAULT_PITCH;
    {
        MODEL_LOCK();
        if (m_faceName[0])
            std::memcpy(lf.lfFaceName, m_faceName, sizeof m_faceName);
        else
            wcsncpy(lf.lfFaceName, FaceForCodePage(), kFaceChars);
    }
    const uint32_t normalWeight = m_normalWeight.load(), boldWeight = m_boldWeight.load();

    HDC dc = GetDC(window);
    uint32_t targetW = cellW, targetH = cellH;
    uint32_t maxW = 0, minW = 0, maxH = 0, minH = 0;
    LOGFONTW normal = lf;
    // The four styles have to share one cell. If their measurements differ, all are created again
    // with the largest width and height as the new target.
    for (int attempt = 0; attempt < 10; ++attempt) {
        for (HFONT& font : m_paint->fonts) {
            if (font)
                DeleteObject(font);
            font = nullptr;
        }
        uint32_t w[4] = {}, h[4] = {};
        // Bit 1 of the index selects the bold weight and bit 0 the underline: 0 is normal, 1
        // underlined, 2 bold, 3 bold and underlined.
        for (int k = 0; k < 4; ++k) {
            LOGFONTW d = lf;
            d.lfWeight = static_cast<LONG>((k & 2) ? boldWeight : normalWeight);
            d.lfUnderline = (k & 1) ? TRUE : FALSE;
            m_paint->fonts[k] = CreateFittedFont(dc, d, targetW, targetH, &w[k], &h[k]);
            if (k == 0) {
                normal = d;
                normal.lfWidth = 0;
                normal.lfHeight = 0;
            }
        }
        maxW = *std::max_element(w, w + 4);
        minW = *std::min_element(w, w + 4);
        maxH = *std::max_element(h, h + 4);
        minH = *std::min_element(h, h + 4);
        // Heights must be equal; widths may differ if none exceeds the target. With target 10 and
        // widths 10, 10, 11, 11 the next round aims at 11.
        if (maxH == minH && (targetW >= maxW || maxW == minW))
            break;
        targetW = maxW;
        targetH = maxH;
    }
    bool complete = true;
    for (HFONT font : m_paint->fonts)
        complete = complete && font;
    if (complete) {
        // The normal font's final request, for the measuring font of the session threads.
        LOGFONTW final{};
        // GetObjectW returns the description the font was created with, including the width and
        // height that the search ended on.
        GetObjectW(m_paint->fonts[0], sizeof final, &final);
        normal = final;
        HGDIOBJ old = SelectObject(dc, m_paint->fonts[0]);
        // GDI may substitute another face for the requested one, so the name shown while tuning is
        // read back from the DC.
        GetTextFaceW(dc, 33, m_paint->actualFace);
        SelectObject(dc, old);
    }
    ReleaseDC(window, dc);
    // A partial set is not kept: if one font is missing, the others are deleted too.
    if (!complete) {
        DeleteFonts();
        return;
    }
    for (std::vector<uint16_t>& cache : m_paint->glyphCache)
        cache.assign(AdvanceMeter::kGlyphCacheSize, 0xFFFF);
    // The measured size replaces the target as the real cell. Without a measurement the target
    // stays, which is at least 1, so the divisions below never divide by zero.
    if (maxW)
        cellW = maxW;
    if (maxH)
        cellH = maxH;
    const uint32_t statusRows = m_statusShownRows.load();
    {
        // Cell size, font description and generation change under one lock, so a session thread in
        // CharCellWidthLocked never combines values of two fits.
        MODEL_LOCK();
        m_cellWidth.store(cellW);
        m_cellHeight.store(cellH);
        std::memcpy(m_measureLogFont, &normal, sizeof normal);
        m_measureValid = true;
        ++m_fontGeneration;
        // Every display row is measured again with the new fonts.
        for (uint32_t r = 0; m_cells && r < m_rows; ++r) {
            m_cells->built[r] = 0;
            m_cells->dirty[r] = 1;
        }
    }
    // Counted from the measured cell, so it can differ from the request: 25 rows asked for in 600
    // pixels become 24 if the fonts measure 25 high.
    const uint32_t visibleRows = clientH / cellH;
    m_visibleCols.store(clientW / cellW);
    m_visibleRows.store(visibleRows);
    // The comparison keeps the unsigned subtraction from wrapping when the status area fills the
    // window.
    m_visibleTextRows.store(visibleRows > statusRows ? visibleRows - statusRows : 0);
    m_textAreaHeight.store(clientH > statusRows * cellH ? clientH - statusRows * cellH : 0);
    m_fontsReady.store(true);
    UpdateTuningText();
    // The caret still has the old cell size; hiding it makes UpdateCaret create a new one.
    HideCaret();
    InvalidateAll(true);
}

void OlvarenWindow::UpdateTuningText()
{
    wchar_t text[64];
    _snwprintf(text, 63, L"%dx%d %ls %d/%d", static_cast<int>(m_visibleRows.load()),
               static_cast<int>(m_visibleCols.load()), m_paint->actualFace, static_cast<int>(m_normalWeight.load()),
               static_cast<int>(m_boldWeight.load()));
    // _snwprintf writes no terminator when the text fills the limit. The text looks like "25x80
    // Courier New 400/700".
    text[63] = 0;
    if (m_active.load() && m_fontTuning.load())
        m_services->SetBarText(reinterpret_cast<const uint16_t*>(text));
}

// ---- window thread: the view and font-tuning keys ----

void OlvarenWindow::OnWindowKey(uint16_t key)
{
    const uint32_t hStep = m_services->IncrementX(), vStep = m_services->IncrementY();
    const uint32_t rows = GetRows(), cols = GetColumns();
    const uint32_t visibleCols = m_visibleCols.load(), visibleText = m_visibleTextRows.load();
    const uint32_t viewCol = m_viewCol.load(), viewRow = m_viewRow.load();
    uint32_t newCol = viewCol, newRow = viewRow;
    switch (key) {
    // The flag is only read here. The bar is cleared first and filled again if tuning is on.
    case IKEY_FONT_TUNING:
        if (m_active.load())
            m_services->SetBarText(nullptr);
        if (m_fontTuning.load()) {
            EnumerateFaces();
            UpdateTuningText();
        }
        return;
    case IKEY_PAN_LEFT:
        // The comparison keeps the subtraction from wrapping: with a step of 8, column 5 goes to
        // 0. A view that shows all columns also returns to 0.
        newCol = (visibleCols < cols && viewCol > hStep) ? viewCol - hStep : 0;
        {
            // Lowered along with the view column, which it must not exceed.
            MODEL_LOCK();
            if (m_status && m_status->savedViewCol > newCol)
                m_status->savedViewCol = newCol;
        }
        break;
    case IKEY_PAN_RIGHT:
        // Stops when the last column is visible: with 132 columns, 80 visible and a step of 8,
        // column 48 goes to 52.
        newCol = visibleCols < cols ? std::min(viewCol + hStep, cols - visibleCols) : 0;
        break;
    case IKEY_PAN_UP:
        newRow = (visibleText < rows && viewRow > vStep) ? viewRow - vStep : 0;
        break;
    case IKEY_PAN_DOWN:
        newRow = visibleText < rows ? std::min(viewRow + vStep, rows - visibleText) : 0;
        break;
    case IKEY_FONT_CYCLE:
        // With tuning on, the key steps through the installed faces and wraps at the end;
        // otherwise it asks the services for the next font size.
        if (m_fontTuning.load()) {
            std::wstring face;
            {
                std::lock_guard<std::mutex> guard(g_faceLock);
                if (g_faces.empty())
                    return;
                m_paint->fontListIndex = (m_paint->fontListIndex + 1) % static_cast<int32_t>(g_faces.size());
                face = g_faces[m_paint->fontListIndex];
            }
            // Works on a copy after g_faceLock is released, so the face lock and the model lock
            // are not held together.
            SetFontName(reinterpret_cast<const uint16_t*>(face.c_str()));
            FitFonts(0, 0);
        } else {
            int32_t index = m_fontSizeIndex.load();
            uint32_t r = 0, c = 0;
            if (m_services->NextFontChange(&index, &r, &c) && r && c) {
                m_fontSizeIndex.store(index);
                SetVisibleRowCol(r, c);
            }
        }
        return;
    default:
        TuneStep(key);
        return;
    }
    // An origin already at its limit causes no repaint.
    if (newCol != viewCol || newRow != viewRow) {
        m_viewCol.store(newCol);
        m_viewRow.store(newRow);
        InvalidateAll(true);
    }
}

void OlvarenWindow::TuneStep(uint16_t key)
{
    // The counts before the first step tell when a change becomes visible. Requests are changed by
    // 1 and fitted again, because one step often rounds to the same cell.
    const uint32_t beforeCols = m_visibleCols.load(), beforeRows = m_visibleRows.load();
    switch (key) {
    case IKEY_LEFT:  // fewer requested columns, until fewer columns are visible
        // In 800 pixels, 80 columns give a cell of 10, and so do 79 down to 73; only 72 gives 11,
        // if the font can match it, and so fewer visible columns.
        while (m_requestedCols.load() >= 2) {
            m_requestedCols.store(m_requestedCols.load() - 1);
            DoFitFonts();
            if (m_visibleCols.load() < beforeCols || m_requestedCols.load() <= 1)
                break;
        }
        break;
    case IKEY_RIGHT:
        // If the count never grows, the loop ends with the request at 200.
        while (m_requestedCols.load() < 200) {
            m_requestedCols.store(m_requestedCols.load() + 1);
            DoFitFonts();
            if (m_visibleCols.load() > beforeCols)
                break;
        }
        break;
    case IKEY_UP:
        while (m_requestedRows.load() < 200) {
            m_requestedRows.store(m_requestedRows.load() + 1);
            DoFitFonts();
            if (m_visibleRows.load() > beforeRows)
                break;
        }
        break;
    case IKEY_DOWN:
        while (m_requestedRows.load() >= 2) {
            m_requestedRows.store(m_requestedRows.load() - 1);
            DoFitFonts();
            if (m_visibleRows.load() < beforeRows || m_requestedRows.load() <= 1)
                break;
        }
        break;
    case IKEY_SHIFT_LEFT:
    case IKEY_SHIFT_DOWN: {
        // Shift with left or right changes the bold weight, with down or up the normal weight.
        std::atomic<uint32_t>& weight = key == IKEY_SHIFT_LEFT ? m_boldWeight : m_normalWeight;
        if (weight.load() > 100) {
            // Steps of 25 that stop at 100: 110 becomes 100.
            weight.store(std::max<uint32_t>(100, weight.load() - 25));
            DoFitFonts();
        }
        break;
    }
    case IKEY_SHIFT_RIGHT:
    case IKEY_SHIFT_UP: {
        std::atomic<uint32_t>& weight = key == IKEY_SHIFT_RIGHT ? m_boldWeight : m_normalWeight;
        if (weight.load() <= 999) {
            // Stops at 1000: 990 becomes 1000.
            weight.store(std::min<uint32_t>(1000, weight.load() + 25));
            DoFitFonts();
        }
        break;
    }
    default:
        break;
    }
}

// ---- window thread: point to cell ----

void OlvarenWindow::PixelToCell(int32_t y, int32_t x, uint32_t* row, uint32_t* col)
{
    const uint32_t ch = std::max<uint32_t>(1, m_cellHeight.load()), cw = m_cellWidth.load();
    const uint32_t rows = GetRows();
    // A point above the window counts as the first visible row, and one below the text as the last
    // row.
    uint32_t r = m_viewRow.load() + static_cast<uint32_t>(std::max(0, y)) / ch;
    if (rows && r >= rows)
        r = rows - 1;
    *row = r;
    PaintRow copy;
    int32_t cursorCol = -1;
    CopyDisplayRow(r, &copy, &cursorCol);
    WindowDC dc(static_cast<HWND>(m_window.load()));
    uint32_t c = 0;
    {
        AdvanceMeter meter(dc, m_paint->fonts[0], cw);
        meter.SetCache(m_paint->glyphCache[0].empty() ? nullptr : m_paint->glyphCache[0].data());
        // Starts to the left of the window by the scrolled-off cells, so that sum is the right
        // edge of each character in window pixels. With a cell of 10 and view column 2 it starts
        // at -20; for x = 15 and plain ASCII the edges are -10, 0, 10, 20, which gives column 3. A
        // point past the end yields the row's length.
        int64_t sum = -static_cast<int64_t>(m_viewCol.load()) * cw;
        const uint32_t n = static_cast<uint32_t>(copy.chars.size());
        for (c = 0; c < n; ++c) {
            sum += dc ? meter.Advance(copy.chars[c]) : cw;
            if (sum >= x && sum >= 0)
                break;
        }
    }
    *col = c;
}

// ---- window thread: caret ----

void OlvarenWindow::HideCaret()
{
    HWND window = static_cast<HWND>(m_window.load());
    // The caret is destroyed instead of merely hidden; the cleared size and flag make UpdateCaret
    // create it again.
    if (m_paint->caretWidth || m_paint->caretShown) {
        if (window)
            DestroyCaret();
    }
    std::lock_guard<std::mutex> guard(m_paint->recordLock);
    m_paint->caretWidth = 0;
    m_paint->caretHeight = 0;
    m_paint->caretShown = false;
}

void OlvarenWindow::UpdateCaret()
{
    HWND window = static_cast<HWND>(m_window.load());
    if (!window || !m_active.load() || !m_fontsReady.load())
        return;
    const uint32_t cw = m_cellWidth.load(), chh = m_cellHeight.load();
    const int32_t clientH = static_cast<int32_t>(m_clientHeight.load()), clientW = static_cast<int32_t>(m_clientWidth.load());
    const uint32_t visibleCols = m_visibleCols.load(), visibleText = m_visibleTextRows.load();
    // Between one cell and one page: at least 1 so that the loops below advance, and at most the
    // visible size so that a step does not skip text.
    const uint32_t hStep = std::max<uint32_t>(1, std::min(visibleCols, m_services->IncrementX()));
    const uint32_t vStep = std::max<uint32_t>(1, std::min(visibleText, m_services->IncrementY()));
    const uint32_t startRow = m_viewRow.load(), startCol = m_viewCol.load();
    const uint32_t rows = GetRows(), cols = GetColumns();
    if (rows == 0)
        return;

    // The anchor has priority over tracking, which is switched off below while anchored. A frozen
    // view ignores both.
    if (m_anchored.load() && !m_frozen.load() &&
        (m_viewCol.load() != m_anchorCol.load() || m_viewRow.load() != m_anchorRow.load())) {
        m_viewCol.store(m_anchorCol.load());
        m_viewRow.store(m_anchorRow.load());
    }
    WindowDC dc(window);
    bool hide = false;
    // The first pass may move the view; the second then computes the position again from the new
    // origin and places the caret without checking for further moves.
    for (int pass = 0; pass < 2; ++pass) {
        bool moved = false;
        PaintRow row;
        int32_t caretCell = 0;
        int32_t y = 0;
        bool mayMove = false;
        bool statusCursor = false, statusShown = false, statusFocus = false;
        uint32_t statusRows = 0, statusRow = 0, savedViewCol = 0, cursorRow = 0;
        {
            MODEL_LOCK();
            statusCursor = m_status && m_status->cursorActive;
            if (m_status) {
                statusShown = m_status->shown;
                statusFocus = m_status->focus;
                statusRows = m_status->rows;
                statusRow = m_status->cursorRow;
            }
            cursorRow = m_cursorRow;
        }
        const bool viewFree = m_tracking.load() && !m_frozen.load() && !m_anchored.load();
        if (statusCursor) {
            // The cursor is in a status area that is not displayed, so there is no place for the
            // caret.
            if (!statusShown) {
                hide = true;
                break;
            }
            int32_t dcol = 0;
            CopyStatusDisplayRow(statusRow, &row, &dcol);
            caretCell = dcol;
            // Status rows are counted up from the bottom edge: with a client height of 600, two
            // rows of 24 and cursor row 0, y is 600 - 48 = 552.
            y = clientH - static_cast<int32_t>((statusRows - statusRow) * chh);
            // A cursor in the status area may pan the view only while that area has the focus.
            mayMove = viewFree && statusFocus;
        } else {
            int32_t dcol = -1;
            CopyDisplayRow(cursorRow, &row, &dcol);
            caretCell = dcol < 0 ? 0 : dcol;
            y = (static_cast<int32_t>(cursorRow) - static_cast<int32_t>(m_viewRow.load())) * static_cast<int32_t>(chh);
            mayMove = viewFree;
            if (y < 0 || y + static_cast<int32_t>(chh) > clientH) {
                if (!mayMove) {
                    hide = true;
                    break;
                }
                uint32_t vr = m_viewRow.load();
                if (y < 0) {
                    // Goes up in whole steps until the cursor row is inside: from 10 with a step
                    // of 5 and the cursor on row 3, the origin becomes 5 and then 0.
                    while (vr > cursorRow)
                        vr -= std::min(vStep, vr);
                } else {
                    // The origin at which the last row is just visible. With 50 rows, 25 visible,
                    // a step of 10 and the cursor on row 30, the origin goes from 0 to 10 and
                    // stops.
                    const uint32_t limit = rows > visibleText ? rows - visibleText : 0;
                    while (cursorRow >= vr + visibleText && vr < limit)
                        vr = std::min(vr + vStep, limit);
                }
                if (vr != m_viewRow.load()) {
                    m_viewRow.store(vr);
                    moved = true;
                }
                y = (static_cast<int32_t>(cursorRow) - static_cast<int32_t>(vr)) * static_cast<int32_t>(chh);
            }
        }
        // A block caret fills the cell, an underline takes a tenth of it: 24 gives 2. Below 10 the
        // result is 0, for which CreateCaret uses the system's border height.
        const uint32_t caretH = m_services->CursorBlock() ? chh : chh / 10;
        int64_t pos = 0;
        uint32_t caretW = cw;
        {
            AdvanceMeter meter(dc, m_paint->fonts[0], cw);
            meter.SetCache(m_paint->glyphCache[0].empty() ? nullptr : m_paint->glyphCache[0].data());
            // The real advances are added up, because a wide character shifts everything after it
            // by more than one cell.
            for (int32_t k = 0; k < caretCell && k < static_cast<int32_t>(row.chars.size()); ++k)
                pos += meter.Advance(row.chars[k]);
            // The caret is as wide as the character under it; beyond the end of the row it is one
            // cell wide.
            if (caretCell < static_cast<int32_t>(row.chars.size()))
                caretW = meter.Advance(row.chars[caretCell]);
        }
        {
            MODEL_LOCK();
            if (m_status) {
                // Keeps savedViewCol at or below the view column. The difference taken in shifted
                // is unsigned and would wrap otherwise.
                if (m_status->savedViewCol > m_viewCol.load())
                    m_status->savedViewCol = m_viewCol.load();
                savedViewCol = m_status->savedViewCol;
            }
        }
        // Turns pos, measured from the row's start, into a window x. It reads the view column on
        // each call, so calling it after a move gives the new place. Status text is not panned
        // without focus; with focus it moves by the columns panned since savedViewCol, so view 12,
        // saved 4 and a cell of 10 shift it by 80 pixels.
        auto shifted = [&]() -> int64_t {
            if (statusCursor)
                return statusFocus ? pos - static_cast<int64_t>(cw) * (m_viewCol.load() - savedViewCol) : pos;
            return pos - static_cast<int64_t>(cw) * m_viewCol.load();
        };
        int64_t x = shifted();
        if (x < 0 || x + caretW > clientW) {
            if (!mayMove) {
                hide = true;
                break;
            }
            uint32_t vc = m_viewCol.load();
            if (x < 0) {
                while (vc > 0 && static_cast<int64_t>(vc) * cw > pos)
                    vc -= std::min(hStep, vc);
            } else {
                const uint32_t limit = cols > visibleCols ? cols - visibleCols : 0;
                // Moves right until the caret's right edge fits. With a cell of 10, a client width
                // of 800, pos 850 and a step of 8, column 0 goes to 8, and x becomes 770.
                while (static_cast<int64_t>(vc) * cw + clientW < pos + caretW && vc < limit)
                    vc = std::min(vc + hStep, limit);
            }
            if (vc != m_viewCol.load()) {
                m_viewCol.store(vc);
                moved = true;
            }
            x = shifted();
        }
        // Done in the first pass only, so that a shift is followed by a new position and cannot
        // repeat.
        if (pass == 0 && m_services->ShiftFitting() && FitViewToTextWidths())
            moved = true;
        // Tested after the moves above, so the view follows the cursor even when the caret is
        // switched off.
        if (!m_caretVisible.load()) {
            hide = true;
            break;
        }
        if (!moved || pass == 1) {
            // Aligned with the bottom of the cell: y = 48, a cell of 24 and a caret of 2 give 70.
            const int32_t cy = y + static_cast<int32_t>(chh) - static_cast<int32_t>(caretH);
            // A caret cannot be resized, so it is created again when its size changes or after
            // HideCaret; otherwise it is only moved.
            if (caretW != m_paint->caretWidth || caretH != m_paint->caretHeight || !m_paint->caretShown) {
                CreateCaret(window, nullptr, static_cast<int>(caretW), static_cast<int>(caretH));
            }
            SetCaretPos(static_cast<int>(x), cy);
            // CreateCaret makes a hidden caret, which has to be shown explicitly.
            ShowCaret(window);
            std::lock_guard<std::mutex> guard(m_paint->recordLock);
            m_paint->caretWidth = caretW;
            m_paint->caretHeight = caretH;
            m_paint->caretX = static_cast<int32_t>(x);
            m_paint->caretY = cy;
            m_paint->caretShown = true;
            break;
        }
    }
    if (hide)
        HideCaret();
    // One comparison with the origin at entry covers moves by the anchor, by tracking and by the
    // text fitting.
    if (m_viewRow.load() != startRow || m_viewCol.load() != startCol)
        InvalidateAll(false);
}

// ---- window thread: word-aware view fitting ----

bool OlvarenWindow::FitViewToTextWidths()
{
    // Nudges a tracked view by at most one row, and sideways by whole columns, so that its edges
    // fall on blanks instead of cutting text. Returns true if the origin changed; the repaint is
    // left to UpdateCaret.
    if (m_frozen.load() || m_anchored.load() || !m_tracking.load() || IsStatusCursorActive())
        return false;
    HWND window = static_cast<HWND>(m_window.load());
    if (!window)
        return false;
    const uint32_t cw = m_cellWidth.load();
    const uint32_t rows = GetRows(), cols = GetColumns();
    const uint32_t visibleText = m_visibleTextRows.load(), visibleCols = m_visibleCols.load();
    if (cw == 0 || rows == 0 || visibleText == 0 || visibleCols == 0)
        return false;
    uint32_t cursorRow;
    {
        MODEL_LOCK();
        cursorRow = m_cursorRow;
    }
    WindowDC dc(window);
    AdvanceMeter meter(dc, m_paint->fonts[0], cw);
    meter.SetCache(m_paint->glyphCache[0].empty() ? nullptr : m_paint->glyphCache[0].data());

    // Rows with their advances, measured once per call.
    struct Measured {
        std::vector<uint16_t> chars;
        std::vector<uint32_t> adv;
    };
    // Has its full size from the start, so references returned by rowAt stay valid while further
    // rows are filled in.
    std::vector<Measured> cache(rows);
    std::vector<bool> have(rows, false);
    int32_t cursorDisplayCol = -1;
    auto rowAt = [&](uint32_t r) -> const Measured& {
        if (!have[r]) {
            PaintRow copy;
            int32_t dcol = -1;
            CopyDisplayRow(r, &copy, &dcol);
            if (r == cursorRow)
                cursorDisplayCol = dcol;
            cache[r].chars = copy.chars;
            cache[r].adv.resize(copy.chars.size());
            for (size_t k = 0; k < copy.chars.size(); ++k)
                cache[r].adv[k] = meter.Advance(copy.chars[k]);
            have[r] = true;
        }
        return cache[r];
    };
    // Loads the cursor row first, because that is what sets cursorDisplayCol.
    rowAt(cursorRow);

    // True if the row has a character other than a separator within the visible columns, judged by
    // pixel positions.
    auto showsText = [&](uint32_t r, uint32_t viewCol) {
        const Measured& m = rowAt(r);
        const uint64_t L = static_cast<uint64_t>(viewCol) * cw, R = static_cast<uint64_t>(viewCol + visibleCols) * cw;
        uint64_t sum = 0;
        for (size_t k = 0; k < m.chars.size() && sum < R; ++k) {
            const uint64_t end = sum + m.adv[k];
            if (end >= L && !UnicodeProperties_IsSeparator(m.chars[k]))
                return true;
            sum = end;
        }
        return false;
    };
    // True if pixel p, counted from the row's start, falls on a character that is not a separator.
    // Positions before the start or past the end cut nothing.
    auto cutAt = [&](uint32_t r, int64_t p) {
        const Measured& m = rowAt(r);
        if (p < 0)
            return false;
        int64_t sum = 0;
        for (size_t k = 0; k < m.chars.size(); ++k) {
            const int64_t end = sum + m.adv[k];
            if (p >= sum && p < end)
                return !UnicodeProperties_IsSeparator(m.chars[k]);
            sum = end;
        }
        return false;
    };
    // Applies the test to the rows in view, so one row with text at p is enough.
    auto anyCut = [&](uint32_t viewRow, int64_t p) {
        for (uint32_t r = viewRow; r < viewRow + visibleText && r < rows; ++r)
            if (cutAt(r, p))
                return true;
        return false;
    };

    bool decided = false, moved = false;
    uint32_t viewRow = m_viewRow.load(), viewCol = m_viewCol.load();
    // Up.
    if (viewRow > 0 && visibleText < rows && cursorRow < viewRow + visibleText - 1) {
        // Moves up one row only if the bottom visible row is blank and the row above the view has
        // text. The condition above excludes a cursor on the bottom row, which the move would push
        // out of view.
        if (showsText(std::min(viewRow + visibleText - 1, rows - 1), viewCol)) {
            decided = true;
        } else if (showsText(viewRow - 1, viewCol)) {
            --viewRow;
            decided = true;
            moved = true;
        }
    }
    // Down.
    if (!moved && visibleText < rows && viewRow < rows - visibleText && cursorRow > viewRow) {
        // The mirror case: a blank top row is given up for a row with text below the view. If the
        // bottom row already shows text, decided blocks the move, since the view would trade
        // nothing useful.
        if (showsText(viewRow, viewCol)) {
            decided = true;
        } else if (!decided && viewRow + visibleText < rows && showsText(viewRow + visibleText, viewCol)) {
            ++viewRow;
            moved = true;
        }
    }
    // The cursor's display cell, in pixels from the row's start.
    const Measured& cur = rowAt(cursorRow);
    int64_t cursorStart = 0, cursorEnd = 0;
    {
        const size_t c = cursorDisplayCol < 0 ? 0 : static_cast<size_t>(cursorDisplayCol);
        for (size_t k = 0; k < c && k < cur.chars.size(); ++k)
            cursorStart += cur.adv[k];
        // Past the end of the row the cursor is taken as one cell wide.
        cursorEnd = cursorStart + (c < cur.chars.size() ? cur.adv[c] : cw);
    }
    // Left.
    bool leftMoved = false;
    while (viewCol > 0 && visibleCols < cols) {
        // Left pixel of the last visible column, which a move to the left gives up. With a cell of
        // 10, view column 5 and 80 visible columns it is 840; the column gained starts at 40. The
        // move needs no text at 840, text at 40, and a cursor that ends by 840.
        const int64_t lastVisible = static_cast<int64_t>(viewCol + visibleCols - 1) * cw;
        if (cursorEnd <= lastVisible && !anyCut(viewRow, lastVisible) &&
            anyCut(viewRow, static_cast<int64_t>(viewCol - 1) * cw)) {
            --viewCol;
            leftMoved = moved = true;
        } else {
            break;
        }
    }
    // Right.
    while (!leftMoved && visibleCols < cols && viewCol < cols - visibleCols &&
           static_cast<int32_t>(viewCol) < cursorDisplayCol) {
        // The first visible column is given up if it cuts no text, the column after the view has
        // text, and the cursor starts to the right of the lost column. Skipped after a move to the
        // left, so the two loops cannot undo each other.
        if (cursorStart >= static_cast<int64_t>(viewCol + 1) * cw && !anyCut(viewRow, static_cast<int64_t>(viewCol) * cw) &&
            anyCut(viewRow, static_cast<int64_t>(viewCol + visibleCols) * cw)) {
            ++viewCol;
            moved = true;
        } else {
            break;
        }
    }
    if (moved) {
        m_viewRow.store(viewRow);
        m_viewCol.store(viewCol);
    }
    return moved;
}
