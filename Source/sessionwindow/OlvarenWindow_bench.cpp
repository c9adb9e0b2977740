// Figures of the session window (not run by ctest): the cell-write rate of the public API, and the time of a
// full repaint of a 24 x 80 and a 50 x 132 screen through the window's own painting.
#include <chrono>
#include <cstdio>
#include <string>

#include "sessionwindow/WindowTestSupport.h"

using namespace window_test;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Cells per second through WriteChar (wrapping, scrolling off), a mix of attributes as a host would give them.
double CellWriteRate(OlvarenWindow& w)
{
    w.SetWrapFlags(OLV_WRAP_ADVANCE);
    const uint32_t cells = 4000000;
    const auto start = Clock::now();
    for (uint32_t i = 0; i < cells; ++i) {
        if (i % 1920 == 0)
            w.SetCursor(1, 1);
        if (i % 16 == 0)
            w.SetAttributes((i / 16) % 3 == 0 ? OLV_ATTR_BOLD : 0);
        w.WriteChar(0, static_cast<uint16_t>(u'A' + i % 26));
    }
    return cells / Seconds(start);
}

// Milliseconds of one full paint of the client area into a memory bitmap, every cell with text and every row
// with a few runs of other attributes and colours.
double FullRepaintMs(OlvarenWindow& w, uint32_t rows, uint32_t cols)
{
    for (uint32_t r = 0; r < rows; ++r) {
        w.SetCursor(1, r + 1);
        for (uint32_t c = 0; c < cols; ++c) {
            w.SetAttributes(c % 20 < 5 ? OLV_ATTR_REVERSE : (c % 20 < 8 ? OLV_ATTR_UNDERLINE : 0));
            w.SetForegroundColour(c % 40 < 20 ? 0x000000 : 0x800000);
            w.WriteChar(0, static_cast<uint16_t>(u'a' + (r + c) % 26));
        }
    }
    HWND hwnd = static_cast<HWND>(w.GetWindowHandle());
    RECT rc;
    GetClientRect(hwnd, &rc);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, rc.right, rc.bottom);
    HGDIOBJ old = SelectObject(memory, bitmap);
    PrintWindow(hwnd, memory, PW_CLIENTONLY);  // warm: display rows built once
    const int paints = 50;
    const auto start = Clock::now();
    for (int i = 0; i < paints; ++i) {
        w.MarkRowsDirty(0, 0, rows * cols);  // every display row rebuilt as after a full screen of host data
        PrintWindow(hwnd, memory, PW_CLIENTONLY);
    }
    GdiFlush();
    const double ms = Seconds(start) * 1000.0 / paints;
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return ms;
}

}  // namespace

int main()
{
    StartCharacterTables();
    ParentWindow parent(1056, 800);
    oslStatus status = OSL_OK;
    {
        RecordingSession w(&status, 1, "Bench");
        w.Create(24, 80);
        w.SetVisibleRowCol(24, 80);
        if (!WaitForFonts(w)) {
            std::printf("no window or no fonts\n");
            return 1;
        }
        std::printf("cell writes (WriteChar, 24x80): %.0f cells/s\n", CellWriteRate(w));
        std::printf("full repaint 24x80 (cell %ux%u px): %.2f ms\n", w.GetCellWidth(), w.GetCellHeight(),
                    FullRepaintMs(w, 24, 80));
    }
    {
        RecordingSession w(&status, 2, "Bench");
        w.Create(50, 132);
        w.SetVisibleRowCol(50, 132);
        if (!WaitForFonts(w)) {
            std::printf("no window or no fonts\n");
            return 1;
        }
        std::printf("full repaint 50x132 (cell %ux%u px): %.2f ms\n", w.GetCellWidth(), w.GetCellHeight(),
                    FullRepaintMs(w, 50, 132));
    }
    return 0;
}
