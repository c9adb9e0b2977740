// What the session window's source files share: the model's arrays, the window thread's paint state and the
// window's services. Only this folder includes it.
#pragma once

#include <windows.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "sessionwindow/OlvarenWindow.h"
#include "sessionwindow/SessionWindowServices.h"

// Five parallel arrays of cells: character, attribute word, foreground, background, field tag.
// With spare cells, the arrays can slide: the pointers move forward over the spare, so the screen scrolls up
// without its cells being copied; once the spare is used up, one copy takes the screen back to the start.
struct CellArrays {
    uint16_t* chars = nullptr;  // UTF-16 unit; U+FEFF marks a filler cell
    uint16_t* attrs = nullptr;
    uint32_t* fg = nullptr;     // 0x00BBGGRR
    uint32_t* bg = nullptr;
    int32_t* tags = nullptr;    // field number, -1 for none
    uint32_t spare = 0;         // cells allocated past the end
    uint32_t shift = 0;         // how far the pointers moved from the allocations' starts

    bool Allocate(uint32_t cells, uint32_t spareCells = 0);
    // Cell k of `cells` becomes cell 0; the last k cells are left unset for the caller.
    void Slide(uint32_t k, uint32_t cells);
    ~CellArrays();
};

// A run of cells of one value, kept to be copied: rows are blanked at every scroll and written a run at a time,
// and a copy of a run is faster than storing its cells one by one (this build targets processors without
// vector stores). Made again when the value it is asked for differs from the one it holds.
template <class T>
struct FillRun {
    static constexpr uint32_t kLength = 128;
    T value{};
    bool made = false;
    T cells[kLength];

    // `to` gets n cells of value.
    void Fill(T* to, uint32_t n, T wanted)
    {
        if (n < 8) {
            for (uint32_t i = 0; i < n; ++i)
                to[i] = wanted;
            return;
        }
        if (!made || value != wanted) {
            for (T& c : cells)
                c = wanted;
            value = wanted;
            made = true;
        }
        for (uint32_t k; n > 0; to += k, n -= k) {
            k = n < kLength ? n : kLength;
            std::memcpy(to, cells, k * sizeof(T));
        }
    }
};

// The runs for the cells' arrays: one set for blanking (the default attributes) and one for writing (the
// current ones), so neither makes its runs again while the other is used.
struct CellFills {
    FillRun<uint16_t> chars, attrs;
    FillRun<uint32_t> fg, bg;
    FillRun<int32_t> tags;
};

// The screen's cells, their display copies and the row marks. Guarded by the model lock.
struct OlvarenWindow::Cells {
    CellArrays cell, disp;
    CellFills blank, written;
    uint8_t* built = nullptr;            // 0 = the row's display row must be rebuilt
    uint8_t* dirty = nullptr;            // 1 = the row must be repainted
    int32_t* displayCursorCol = nullptr; // per row: the cursor's display column when it was built, else -1

    bool Allocate(uint32_t rows, uint32_t cols);
    ~Cells();
};

// The status area: a band of rows at the bottom of the window. Guarded by the model lock.
struct OlvarenWindow::StatusArea {
    bool shown = false, focus = false, cursorActive = false;
    uint32_t rows = 0, cols = 0, cells = 0;
    uint32_t cursorCol = 0, cursorRow = 0;
    uint32_t displayCursorCol = 0, displayCursorRow = 0;
    uint32_t savedViewCol = 0;
    CellArrays cell, disp;
    uint8_t* built = nullptr;
    uint8_t* dirty = nullptr;

    bool Allocate(uint32_t rows, uint32_t cols);
    ~StatusArea();
};

// One display row as the window thread paints it: its own copy, taken under the model lock.
struct PaintRow {
    std::vector<uint16_t> chars, attrs;
    std::vector<uint32_t> fg, bg;
    bool valid = false;
};

// Window-thread state: fonts, caret, the paint copies and the record of the last paint.
struct OlvarenWindow::PaintState {
    HFONT fonts[4] = {nullptr, nullptr, nullptr, nullptr};  // normal, underline, bold, bold-underline
    LOGFONTW normalFont{};
    wchar_t actualFace[33] = {};
    uint32_t caretWidth = 0, caretHeight = 0;
    int32_t caretX = 0, caretY = 0;
    bool caretShown = false;
    uint32_t blinkCounter = 0;
    uint32_t pressRow = 0, pressCol = 0;
    bool dragged = false;
    int32_t fontListIndex = -1;
    std::vector<uint16_t> glyphCache[4];  // glyph widths of the four fonts, for characters below 0x3000
    std::vector<PaintRow> rows;         // screen rows, by screen row
    std::vector<PaintRow> statusRows;
    uint32_t generation = ~0u;          // the model generation the copies were sized for
    std::mutex recordLock;              // guards runs (read by other threads)
    std::vector<PaintRun> runs;
    std::vector<PaintRun> building;
};

// A window's device context for measuring, released with the object.
class WindowDC {
public:
    explicit WindowDC(HWND window) : m_window(window), m_dc(window ? GetDC(window) : nullptr) {}
    ~WindowDC()
    {
        if (m_dc)
            ReleaseDC(m_window, m_dc);
    }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
    operator HDC() const { return m_dc; }

private:
    HWND m_window;
    HDC m_dc;
};

// The advance of a character as painting gives it: the cell width, or twice that (or the glyph's width when
// larger) for a glyph wider than the cell or an East-Asian wide character. Selects the font while it lives.
class AdvanceMeter {
public:
    AdvanceMeter(HDC dc, HFONT font, uint32_t cellWidth);
    ~AdvanceMeter();
    AdvanceMeter(const AdvanceMeter&) = delete;
    AdvanceMeter& operator=(const AdvanceMeter&) = delete;
    uint32_t Advance(uint16_t ch);
    uint32_t GlyphWidth(uint16_t ch);
    // The glyph widths of the font now selected, kept across calls (kGlyphCacheSize entries, 0xFFFF unknown).
    void SetCache(uint16_t* cache) { m_cache = cache; }

    static constexpr uint32_t kGlyphCacheSize = 0x3000;

private:
    HDC m_dc;
    uint32_t m_cellWidth;
    HGDIOBJ m_old = nullptr;
    uint16_t* m_cache = nullptr;
};
