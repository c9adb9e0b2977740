// Test support: a plain screen of cells (rows plus the status row) that the drawing calls of a VornFieldOwner
// write into, and a field owner over it with settable options. Tests read the cells back as the window's read
// operations would; the fuzz target and the benchmarks draw into it too.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/charmap/UnicodeProperties.h"
#include "vorn/VornField.h"

// One log line "function: message" as the tests keep them.
inline std::string VornTestLine(const char* function, const char* format, va_list ap)
{
    // A message longer than 299 characters is cut there, since vsnprintf keeps the last byte of
    // the buffer for the terminator. Expected lines in tests must allow for the cut.
    char buf[300];
    vsnprintf(buf, sizeof buf, format, ap);
    return std::string(function) + ": " + buf;
}

// A cell with ch 0 is the second half of a wide character. Text() skips it, while an untouched
// cell holds a space and is returned.
struct VornGridCell {
    uint16_t ch = ' ';
    uint32_t video = 0;
    uint32_t fg = 0, bg = 0xFFFFFF;
};

class VornGrid {
public:
    // The extra row is the status row, at index rows: a 24 by 80 grid has 2000 cells, and row 24
    // is a legal row for Put, Text and At.
    VornGrid(uint32_t rows, uint32_t columns) : rows(rows), columns(columns), cells((rows + 1) * columns) {}

    uint32_t rows, columns;
    std::vector<VornGridCell> cells;
    // The write position and the current attributes are a pen that Put uses and moves. The cursor
    // fields further down are separate, so drawing does not move the cursor.
    uint32_t col = 0, row = 0;
    uint32_t video = 0, fg = 0, bg = 0xFFFFFF;
    uint32_t cursorRow = 0, cursorColumn = 0;
    bool caret = false;

    // Resets the cells alone: the pen, its colours, the cursor and the caret flag keep their
    // values.
    void Clear() { cells.assign(cells.size(), VornGridCell{}); }
    // Writes one character with the current attributes and moves the pen by its width. There is no
    // wrap: past the last column the writes are dropped until the position is set again.
    void Put(uint16_t ch, uint32_t width)
    {
        if (row > rows || col >= columns) {
            return;
        }
        VornGridCell& c = cells[row * columns + col];
        c.ch = ch;
        c.video = video;
        c.fg = fg;
        c.bg = bg;
        // With width 0 the pen stays, so the next character replaces this one in the same cell.
        col += width ? width : 0;
        // A wide character in the last column has no second half to write: with 80 columns and col
        // 79, col becomes 81 and 80 is outside the row.
        if (width == 2 && col - 1 < columns) {
            cells[row * columns + col - 1] = VornGridCell{0, video, fg, bg};
        }
    }
    // The characters of one row from a column, as UTF-8-free ASCII/UTF-16 text (wide characters' second cell
    // left out).
    std::u16string Text(uint32_t r, uint32_t c, uint32_t n) const
    {
        std::u16string s;
        // The columns are clipped at the right edge, but r is not checked, so it must be at most
        // rows.
        for (uint32_t i = c; i < c + n && i < columns; ++i) {
            uint16_t ch = cells[r * columns + i].ch;
            if (ch) {
                s.push_back(static_cast<char16_t>(ch));
            }
        }
        return s;
    }
    // The result can be shorter than n, because second halves are left out, so positions in it
    // need not match columns when wide characters are present.
    std::string Ascii(uint32_t r, uint32_t c, uint32_t n) const
    {
        std::string s;
        for (char16_t ch : Text(r, c, n)) {
            s.push_back(ch < 0x80 ? static_cast<char>(ch) : '?');
        }
        return s;
    }
    const VornGridCell& At(uint32_t r, uint32_t c) const { return cells[r * columns + c]; }
};

// A field owner over a grid, with the options of the configuration's defaults.
class VornGridOwner : public VornFieldOwner {
public:
    explicit VornGridOwner(VornGrid* grid) : grid(grid) {}
    // Not owned: the grid must outlive the owner.
    VornGrid* grid;
    uint32_t editMode = 0;  // 0 fld, 1 rep, 2 ins, 3 fcur
    bool enhanced = false, enterOnArrow = true, rejectIfAlpha = false, ignoreBarcode = false, upper = false;
    bool allFieldVideo = true, highlight = false;
    uint16_t fill = '.';
    std::string validNumerics = "+-%*/.,$";
    uint32_t videoTable[6] = {0, 64, 1, 32, 128, 256};
    VornSbcsPartners partners;
    uint32_t errorBeeps = 0;
    std::vector<std::u16string> serialOut;
    std::vector<std::string> log;
    std::u16string advisory;

    bool IsInsertMode() override { return editMode == 2; }
    bool IsReplaceMode() override { return editMode == 1; }
    bool IsFieldMode() override { return editMode == 0; }
    bool IsFieldCursorMode() override { return editMode == 3; }
    bool IsEnhancedEditMode() override { return enhanced; }
    bool EnterOnArrow() override { return enterOnArrow; }
    bool RejectIfAlpha() override { return rejectIfAlpha; }
    bool IgnoreBarcodeAttribute() override { return ignoreBarcode; }
    bool UpperCase() override { return upper; }
    bool AllFieldVideo() override { return allFieldVideo; }
    bool HighlightEnabled() override { return highlight; }
    uint32_t HighlightForeground() override { return 0; }
    uint32_t HighlightBackground() override { return 65535; }
    uint32_t DefaultForeground() override { return 0; }
    uint32_t DefaultBackground() override { return 0xFFFFFF; }
    const VornSbcsPartners& SbcsPartners() override { return partners; }
    bool IsControlOrSpecialKey(uint16_t key) override
    {
        return (key >= 8 && key <= 13) || key == 127 || (key >= 0xE000 && key <= 0xE0F3);
    }
    bool IsValidNumeric(uint16_t ch) override
    {
        // The range test comes before the cast to char. Without it 0x012B would be cut to 0x2B and
        // pass as '+'.
        return (ch >= '0' && ch <= '9') || (ch < 0x80 && ch && validNumerics.find(static_cast<char>(ch)) != std::string::npos);
    }
    uint16_t FillChar() override { return fill; }
    uint32_t VideoTableEntry(uint32_t index) override
    {
        static const uint32_t fixed[3] = {512, 1024, 2048};
        // Entries 0 to 5 can be set by a test, 6 to 8 are fixed (7 gives 1024), and any higher
        // index gives 0.
        return index < 6 ? videoTable[index] : index < 9 ? fixed[index - 6] : 0;
    }
    void ErrorBeep() override { ++errorBeeps; }
    void SendToSerial(const uint16_t* text, uint32_t count) override
    {
        // Each call adds one entry, so a test can see how the output was divided as well as its
        // text.
        serialOut.emplace_back(reinterpret_cast<const char16_t*>(text), count);
    }
    void SetCursor(uint32_t row, uint32_t column) override
    {
        grid->cursorRow = row;
        grid->cursorColumn = column;
    }
    void CaretVisible(bool on) override { grid->caret = on; }
    void Report(const char* function, const char* format, ...) override
    {
        va_list ap;
        va_start(ap, format);
        log.push_back(VornTestLine(function, format, ap));
        va_end(ap);
    }
    void SetForeground(uint32_t colour) override { grid->fg = colour; }
    void SetBackground(uint32_t colour) override { grid->bg = colour; }
    void DefaultColours() override
    {
        grid->fg = DefaultForeground();
        grid->bg = DefaultBackground();
    }
    void SetVideoAttribute(uint32_t word) override { grid->video = word; }
    void DefaultVideoAttribute() override { grid->video = 0; }
    bool IsCurrentField(int32_t number) override { return false; }
    void ShowAdvisoryMessage(const uint16_t* text, uint32_t count) override
    {
        advisory.assign(reinterpret_cast<const char16_t*>(text), count);
    }
    uint32_t CharCellWidth(uint16_t ch) override
    {
        // Checked before the width lookup, because the line below raises widths under 1 to 1, and
        // this character must not move the pen.
        if (ch == 0xFEFF) {
            return 0;
        }
        int w = UnicodeProperties_CharWidth(ch);
        return w < 1 ? 1 : static_cast<uint32_t>(w);
    }
    uint32_t CurrentVideoAttribute() override { return grid->video; }
    void SetWritePosition(uint32_t column, uint32_t row) override
    {
        // The arguments come as column, then row, the reverse of SetCursor.
        grid->col = column;
        grid->row = row;
    }
    void WriteRepeatedChar(uint16_t ch, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i) {
            // The width is fixed at 1, so count is a number of cells here, unlike in WriteChars,
            // where a wide character takes two.
            grid->Put(ch, 1);
        }
    }
    void WriteChars(const uint16_t* text, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i) {
            grid->Put(text[i], CharCellWidth(text[i]));
        }
    }
};
