// What the ANSI control functions need of the screen they draw on: the session window's emulation calls,
// with the window's own names and conventions (positions 1-based, column before row, 0 taken as 1). The
// session hands its window through ANSIWindowTarget; tests, the fuzz target, the benchmark and the comparison
// with the reference terminal use ANSIScreenModel, which keeps cells the same way without a window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A saved screen image (characters, attributes, colours), kept in an ANSIScreen while it is not shown.
struct ANSIScreenImage {
    bool valid = false;
    std::vector<uint16_t> characters;
    std::vector<uint16_t> attributes;
    std::vector<uint32_t> foreground;
    std::vector<uint32_t> background;
    void Clear() { *this = ANSIScreenImage(); }
};

class ANSIScreenTarget {
public:
    virtual ~ANSIScreenTarget() = default;

    virtual uint32_t GetScreenRows() = 0;
    virtual uint32_t GetScreenColumns() = 0;
    // 0 for a zero size, else the model's result (the cursor and scroll region are kept).
    virtual int32_t SetScreenSize(uint32_t rows, uint32_t cols) = 0;

    virtual void SetCursor(uint32_t col, uint32_t row) = 0;  // clamped to the screen
    virtual uint32_t GetCursorColumn() = 0;
    virtual uint32_t GetCursorRow() = 0;

    // Cells blanked take the default attributes and colours.
    virtual void ClearScreen() = 0;                          // and the cursor home
    virtual void EraseToEndOfLine() = 0;
    virtual void EraseRange(uint32_t col1, uint32_t row1, uint32_t col2, uint32_t row2) = 0;  // linear, inclusive
    // Writes ch at the cursor with the current attributes and colours and advances by its cell width.
    virtual void WriteChar(uint16_t ch) = 0;
    // WriteChar for each unit while the cursor stays on its row (wrapping off): stops after the unit that went
    // into the last column (the cursor then stands past it, at columns + 1). before[i] is the cursor column that
    // unit i was written at; the result is how many were written.
    virtual size_t WriteCharsInRow(const uint16_t* units, size_t count, uint32_t columns, uint32_t* before)
    {
        size_t n = 0;
        while (n < count) {
            before[n] = GetCursorColumn();
            WriteChar(units[n++]);
            if (GetCursorColumn() > columns)
                break;
        }
        return n;
    }
    // Writes count blanks from the cursor; the cursor is put back.
    virtual void WriteBlanks(uint32_t count) = 0;
    // Moves the linear range (col1,row1)-(col2,row2) so that it starts at (col3,row3); overlap-safe; the
    // cells it leaves are blanked.
    virtual void MoveCellRange(uint32_t col1, uint32_t row1, uint32_t col2, uint32_t row2, uint32_t col3,
                               uint32_t row3) = 0;
    // 0, or -12 when top >= bottom or bottom exceeds the rows (the region then stays).
    virtual int32_t SetScrollRegion(uint32_t top, uint32_t bottom) = 0;
    virtual void SetWrapFlags(uint32_t flags) = 0;

    virtual void SetAttributes(uint16_t attributes) = 0;
    virtual void SetForegroundColour(uint32_t colour) = 0;
    virtual void SetBackgroundColour(uint32_t colour) = 0;
    virtual uint32_t GetDefaultForegroundColour() = 0;
    virtual uint32_t GetDefaultBackgroundColour() = 0;
    virtual void SetDefaultColours(uint32_t fg, uint32_t bg) = 0;
    virtual uint16_t GetCellAttributes(uint32_t col, uint32_t row) = 0;
    virtual void SetCellAttributes(uint32_t col, uint32_t row, uint16_t attributes) = 0;
    virtual void SetCellColours(uint32_t col, uint32_t row, uint32_t fg, uint32_t bg) = 0;
    // A space with the default attributes and colours.
    virtual bool IsBlankCell(uint32_t col, uint32_t row) = 0;
    virtual uint16_t ReadChar(uint32_t col, uint32_t row) = 0;

    virtual bool SaveImage(ANSIScreenImage& image) = 0;
    virtual void ShowImage(const ANSIScreenImage& image) = 0;

    virtual void ShowCursor(bool on) = 0;
    virtual void Beep() = 0;
    virtual void SetFontSize(uint32_t n) = 0;
    virtual void EnableScanner(bool on) = 0;
    // The owner under which the session's mixed charsets are built.
    virtual const void* GetTaskID() = 0;
};
