// A screen model with the session window's cell semantics and no window: rows by columns of cells (UTF-16
// character, attribute word, foreground and background colour), a cursor that advances by a character's cell
// width and stops one past the last column when wrapping is off, a scroll region and default colours. The
// comparison with the reference terminal, the fuzz target, the benchmark and the table tests run the control
// functions on it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ansi/ANSIScreenTarget.h"

class ANSIScreenModel : public ANSIScreenTarget {
public:
    ANSIScreenModel(uint32_t rows, uint32_t cols) { SetScreenSize(rows, cols); }

    uint32_t GetScreenRows() override { return m_rows; }
    uint32_t GetScreenColumns() override { return m_cols; }
    int32_t SetScreenSize(uint32_t rows, uint32_t cols) override;

    void SetCursor(uint32_t col, uint32_t row) override;
    uint32_t GetCursorColumn() override { return m_col + 1; }
    uint32_t GetCursorRow() override { return m_row + 1; }

    void ClearScreen() override;
    void EraseToEndOfLine() override;
    void EraseRange(uint32_t col1, uint32_t row1, uint32_t col2, uint32_t row2) override;
    void WriteChar(uint16_t ch) override;
    void WriteBlanks(uint32_t count) override;
    void MoveCellRange(uint32_t col1, uint32_t row1, uint32_t col2, uint32_t row2, uint32_t col3,
                       uint32_t row3) override;
    int32_t SetScrollRegion(uint32_t top, uint32_t bottom) override;
    void SetWrapFlags(uint32_t flags) override { m_wrapFlags = flags; }

    void SetAttributes(uint16_t attributes) override { m_attr = attributes; }
    void SetForegroundColour(uint32_t colour) override { m_fg = colour; }
    void SetBackgroundColour(uint32_t colour) override { m_bg = colour; }
    uint32_t GetDefaultForegroundColour() override { return m_defaultFg; }
    uint32_t GetDefaultBackgroundColour() override { return m_defaultBg; }
    void SetDefaultColours(uint32_t fg, uint32_t bg) override;
    uint16_t GetCellAttributes(uint32_t col, uint32_t row) override { return m_attrs[Index(col, row)]; }
    void SetCellAttributes(uint32_t col, uint32_t row, uint16_t attributes) override
    {
        m_attrs[Index(col, row)] = attributes;
    }
    void SetCellColours(uint32_t col, uint32_t row, uint32_t fg, uint32_t bg) override;
    bool IsBlankCell(uint32_t col, uint32_t row) override;
    uint16_t ReadChar(uint32_t col, uint32_t row) override { return m_chars[Index(col, row)]; }

    bool SaveImage(ANSIScreenImage& image) override;
    void ShowImage(const ANSIScreenImage& image) override;

    void ShowCursor(bool on) override { m_cursorShown = on; }
    void Beep() override { ++m_beeps; }
    void SetFontSize(uint32_t n) override { m_fontSize = n; }
    void EnableScanner(bool on) override { m_scanner = on; }
    const void* GetTaskID() override { return this; }

    // For tests and the comparison (1-based).
    uint32_t GetForeground(uint32_t col, uint32_t row) { return m_fgs[Index(col, row)]; }
    uint32_t GetBackground(uint32_t col, uint32_t row) { return m_bgs[Index(col, row)]; }
    bool CursorShown() const { return m_cursorShown; }
    uint32_t Beeps() const { return m_beeps; }
    uint32_t FontSize() const { return m_fontSize; }
    bool Scanner() const { return m_scanner; }
    uint32_t WrapFlags() const { return m_wrapFlags; }
    void GetScrollRegion(uint32_t& top, uint32_t& bottom) const { top = m_top + 1; bottom = m_bottom + 1; }

private:
    uint32_t Index(uint32_t col, uint32_t row) const;  // 1-based, clamped
    uint32_t At() const { return std::min(m_row, m_rows - 1) * m_cols + std::min(m_col, m_cols - 1); }
    void Blank(uint32_t i);
    void Place(uint32_t i, uint16_t ch);
    uint32_t PlaceChar(uint16_t ch);
    void Advance();
    void BlankRange(uint32_t s, uint32_t e);  // 0-based indices, inclusive

    uint32_t m_rows = 0, m_cols = 0, m_cells = 0;
    std::vector<uint16_t> m_chars, m_attrs;
    std::vector<uint32_t> m_fgs, m_bgs;
    uint32_t m_col = 0, m_row = 0;
    uint32_t m_top = 0, m_bottom = 0;
    uint32_t m_wrapFlags = 2;
    uint16_t m_attr = 0;
    uint32_t m_fg = 0x000000, m_bg = 0xFFFFFF;
    uint32_t m_defaultFg = 0x000000, m_defaultBg = 0xFFFFFF;
    bool m_cursorShown = true;
    uint32_t m_beeps = 0;
    uint32_t m_fontSize = 0;
    bool m_scanner = true;
};

// Row text of any screen with trailing blanks removed, as UTF-8 (wide characters' right halves left out).
std::string ANSIRowText(ANSIScreenTarget& screen, uint32_t row);

// The cells a character occupies on the screen model: 2 for East-Asian wide characters, else 1.
uint32_t ANSICellWidth(uint16_t ch);
