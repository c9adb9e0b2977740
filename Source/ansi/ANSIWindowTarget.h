// The session window as the screen the control functions draw on: each call is the window's own public
// emulation operation (1-based, column first), or its raw counterpart where only that exists.
#pragma once

#include "ansi/ANSIScreenTarget.h"
#include "frontend/window/OlvarenWindow.h"

// Adapts one window to the screen interface by forwarding, and keeps no cursor, colours or
// attributes itself, so that state is whatever the window holds. Callers count cells from 1,
// column first. The raw window calls count from 0 and mostly take the row first, so the methods
// using them convert, and turn away 0 before subtracting. SaveImage and ShowImage are a pair that
// carries the whole screen through flat arrays, one row after another.
class ANSIWindowTarget : public ANSIScreenTarget {
public:
    // The window is borrowed, not owned: it must outlive this object, which never deletes it.
    explicit ANSIWindowTarget(OlvarenWindow& window) : m_w(window) {}

    uint32_t GetScreenRows() override { return m_w.GetScreenRows(); }
    uint32_t GetScreenColumns() override { return m_w.GetScreenColumns(); }
    int32_t SetScreenSize(uint32_t rows, uint32_t cols) override
    {
        // A zero dimension never reaches the window; the caller gets 0 instead.
        return rows == 0 || cols == 0 ? 0 : static_cast<int32_t>(m_w.SetScreenSize(rows, cols));
    }
    void SetCursor(uint32_t col, uint32_t row) override { m_w.SetCursor(col, row); }
    uint32_t GetCursorColumn() override { return m_w.GetCursorColumn(); }
    uint32_t GetCursorRow() override { return m_w.GetCursorRow(); }
    void ClearScreen() override { m_w.ClearScreen(); }
    void EraseToEndOfLine() override { m_w.EraseToEndOfLine(); }
    void EraseRange(uint32_t col1, uint32_t row1, uint32_t col2, uint32_t row2) override
    {
        // The coordinates are unsigned, so 0 - 1 would wrap to 4294967295; a zero in any corner
        // makes the call do nothing.
        if (col1 == 0 || row1 == 0 || col2 == 0 || row2 == 0)
            return;
        // This raw call counts from 0 but keeps column first: columns 1 to 80 of row 24 go out as
        // (0, 23) to (79, 23).
        m_w.EraseCellRange(col1 - 1, row1 - 1, col2 - 1, row2 - 1);
    }
    void WriteChar(uint16_t ch) override { m_w.WriteChar(0, ch); }
    size_t WriteCharsInRow(const uint16_t* units, size_t count, uint32_t columns, uint32_t* before) override
    {
        return m_w.WriteCharsInRow(units, count, columns, before);
    }
    void WriteBlanks(uint32_t count) override { m_w.WriteBlanks(count); }
    void MoveCellRange(uint32_t col1, uint32_t row1, uint32_t col2, uint32_t row2, uint32_t col3,
                       uint32_t row3) override
    {
        // Passed on unchanged, because this operation counts from 1, unlike the one behind
        // EraseRange.
        m_w.MoveCellRange(col1, row1, col2, row2, col3, row3);
    }
    int32_t SetScrollRegion(uint32_t top, uint32_t bottom) override { return m_w.SetScrollRegion(top, bottom); }
    void SetWrapFlags(uint32_t flags) override { m_w.SetWrapFlags(flags); }
    void SetAttributes(uint16_t attributes) override { m_w.SetAttributes(attributes); }
    void SetForegroundColour(uint32_t colour) override { m_w.SetForegroundColour(colour); }
    void SetBackgroundColour(uint32_t colour) override { m_w.SetBackgroundColour(colour); }
    uint32_t GetDefaultForegroundColour() override { return m_w.GetDefaultForegroundColour(); }
    uint32_t GetDefaultBackgroundColour() override { return m_w.GetDefaultBackgroundColour(); }
    void SetDefaultColours(uint32_t fg, uint32_t bg) override { m_w.SetDefaultColours(fg, bg); }
    uint16_t GetCellAttributes(uint32_t col, uint32_t row) override
    {
        // Preset, so the answer is 0 if the window does not fill it in.
        uint16_t a = 0;
        m_w.GetCellAttributes(col, row, &a);
        return a;
    }
    void SetCellAttributes(uint32_t col, uint32_t row, uint16_t attributes) override
    {
        m_w.SetCellAttributes(col, row, attributes);
    }
    void SetCellColours(uint32_t col, uint32_t row, uint32_t fg, uint32_t bg) override
    {
        if (col == 0 || row == 0)
            return;
        // Row first and counted from 0 here: column 5, row 3 becomes (2, 4). The final 1 limits
        // the write to a single cell.
        m_w.WriteForegroundColours(row - 1, col - 1, &fg, 1);
        m_w.WriteBackgroundColours(row - 1, col - 1, &bg, 1);
    }
    bool IsBlankCell(uint32_t col, uint32_t row) override { return m_w.IsBlankCell(col, row); }
    uint16_t ReadChar(uint32_t col, uint32_t row) override
    {
        // A space is the answer for column or row 0, and also when the read stores nothing.
        uint16_t ch = 0x20;
        if (col > 0 && row > 0)
            m_w.ReadChars(row - 1, col - 1, &ch, 1);
        return ch;
    }
    bool SaveImage(ANSIScreenImage& image) override
    {
        ScreenSnapshot snapshot;
        // Success needs both a zero status and the valid flag. The snapshot is freed on this path
        // too, and the image keeps its earlier contents.
        if (m_w.TakeSnapshot(&snapshot) != 0 || !snapshot.valid) {
            OlvarenWindow::FreeSnapshot(&snapshot);
            return false;
        }
        const uint32_t n = snapshot.cells;
        // The cells are copied, so the image does not depend on the snapshot's arrays, which must
        // stay allocated until the last of the four copies is made.
        image.characters.assign(snapshot.characters, snapshot.characters + n);
        image.attributes.assign(snapshot.attributes, snapshot.attributes + n);
        image.foreground.assign(snapshot.foreground, snapshot.foreground + n);
        image.background.assign(snapshot.background, snapshot.background + n);
        image.valid = true;
        OlvarenWindow::FreeSnapshot(&snapshot);
        return true;
    }
    void ShowImage(const ANSIScreenImage& image) override
    {
        if (!image.valid)
            return;
        const uint32_t rows = m_w.GetScreenRows(), cols = m_w.GetScreenColumns();
        // The row writes below index all four arrays, so the characters must cover the window's
        // present size (24 x 80 needs 1920) and the other arrays must be at least as long as the
        // characters. Widening before the multiplication keeps the product from overflowing 32
        // bits.
        if (image.characters.size() < static_cast<size_t>(rows) * cols || image.attributes.size() < image.characters.size() ||
            image.foreground.size() < image.characters.size() || image.background.size() < image.characters.size())
            return;  // an image of another size is not shown
        for (uint32_t row = 0; row < rows; ++row) {
            // Start of the row in the flat arrays: at 80 columns, row 2 begins at cell 160.
            const size_t at = static_cast<size_t>(row) * cols;
            m_w.WriteChars(row, 0, &image.characters[at], cols);
            m_w.WriteAttributes(row, 0, &image.attributes[at], cols);
            m_w.WriteForegroundColours(row, 0, &image.foreground[at], cols);
            m_w.WriteBackgroundColours(row, 0, &image.background[at], cols);
        }
    }
    void ShowCursor(bool on) override { m_w.ShowCursor(on); }
    void Beep() override { m_w.Beep(); }
    void SetFontSize(uint32_t n) override { m_w.SetFontSize(n); }
    void EnableScanner(bool on) override { m_w.EnableScanner(on); }
    const void* GetTaskID() override
    {
        // Stays null if the window supplies no value.
        void* id = nullptr;
        m_w.GetTaskID(&id);
        return id;
    }

private:
    OlvarenWindow& m_w;
};
