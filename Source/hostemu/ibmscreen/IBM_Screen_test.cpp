/*
 * Checks the screen through its public methods on an 80 by 24 grid, 1920 cells, reading the planes
 * directly to see what was written. The cases concentrate on the edges: the last cell, wrapped and
 * cut writes, refused arguments, and the terminator byte behind the cells. Within a test the steps
 * share one screen, so later expectations often rest on the state left by earlier ones.
 */
#include "hostemu/ibmscreen/IBM_Screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Takes offsets and column/row pairs through their limits, first by conversion and then through
// the cursor and the buffer address.
TEST(IBMScreen, PositionArithmeticAndWrappingSetters)
{
    IBM_Screen s(80, 24);
    ASSERT_EQ(s.status(), OSL_OK);
    EXPECT_EQ(s.Size(), 1920u);
    EXPECT_EQ(s.OffsetOf(80, 24), 1919u);
    EXPECT_EQ(s.OffsetOf(0, 5), 0u);
    int32_t c = 0, r = 0;
    s.ColRowOf(1919, &c, &r);
    EXPECT_EQ(c, 80);
    EXPECT_EQ(r, 24);

    // The order matters: the refused cases expect the 80, 24 that the case before them left
    // behind.
    struct Case {
        int32_t column, row;
        oslStatus result;
        int32_t wantColumn, wantRow;
    } cases[] = {
        {81, 1, OSL_OK, 2, 1},    // 81 mod 80 + 1, not 1
        {1, 25, OSL_OK, 1, 2},    // 25 mod 24 + 1
        {80, 24, OSL_OK, 80, 24},
        {0, 3, OSL_BAD_PARAMETER, 80, 24},  // refused: unchanged
        {3, 0, OSL_BAD_PARAMETER, 80, 24},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(s.SetCursorColRow(k.column, k.row), k.result) << k.column << "," << k.row;
        EXPECT_EQ(s.CursorColumn(), k.wantColumn) << k.column << "," << k.row;
        EXPECT_EQ(s.CursorRow(), k.wantRow) << k.column << "," << k.row;
    }
    EXPECT_EQ(s.CursorOffset(), 1919u);
    s.MoveCursor(1);
    EXPECT_EQ(s.CursorOffset(), 0u);
    s.MoveCursor(-1);
    EXPECT_EQ(s.CursorOffset(), 1919u);

    s.SetBufferAddress(1925);
    EXPECT_EQ(s.BufferAddress(), 5u);
    // 5 + 5762 = 5767, which is three whole screens of 1920 and 7 more.
    s.AdvanceBufferAddress(1920 * 3 + 2);
    EXPECT_EQ(s.BufferAddress(), 7u);
    // The marker is replaced by the buffer address, which is 7 at this point.
    s.SetCursor(IBM_Screen::kBufferAddress);
    EXPECT_EQ(s.CursorOffset(), 7u);
}

TEST(IBMScreen, InsertCursorNoneIsSize)
{
    IBM_Screen s(80, 24);
    for (uint32_t off : {IBM_Screen::kBufferAddress, 1920u, 5000u}) {
        // Moves the cursor away first, so that each offset has to bring it to 1920 by itself and
        // no earlier pass can hide a failure.
        s.SetInsertCursor(3);
        s.SetInsertCursor(off);
        EXPECT_EQ(s.InsertCursor(), 1920u) << off;
    }
    s.SetInsertCursorColRow(7, 2);
    // Row 2, column 7 is 1 * 80 + 6.
    EXPECT_EQ(s.InsertCursor(), 86u);
}

TEST(IBMScreen, RepeatToWrapsAndReportsACutPattern)
{
    IBM_Screen s(80, 24);
    const uint8_t x = 0xE7;
    // Twenty cells up to the end of the plane and twenty from its start.
    ASSERT_EQ(s.RepeatTo(&x, 1, 1900, 20), OSL_OK);
    const uint8_t* p = s.Plane(0);
    for (uint32_t i = 0; i < 1920; ++i) {
        bool filled = i >= 1900 || i < 20;
        EXPECT_EQ(p[i], filled ? 0xE7 : 0) << i;
    }
    EXPECT_EQ(s.BufferAddress(), 20u);

    // 33 is a value the next call would not set, so it shows that an empty range leaves the
    // address alone.
    s.SetBufferAddress(33);
    EXPECT_EQ(s.RepeatTo(&x, 1, 500, 500), OSL_OK);
    EXPECT_EQ(s.BufferAddress(), 33u);
    EXPECT_EQ(p[500], 0);

    const uint8_t ab[] = {0xC1, 0xC2};
    EXPECT_EQ(s.RepeatTo(ab, 2, 100, 105), OSL_OUT_OF_SPACE);  // 5 cells: the last AB cut short
    EXPECT_EQ(std::memcmp(p + 100, "\xC1\xC2\xC1\xC2\xC1", 5), 0);
    EXPECT_EQ(p[105], 0);
    // Four cells hold the two-byte pattern exactly twice, so nothing is cut.
    EXPECT_EQ(s.RepeatTo(ab, 2, 200, 204), OSL_OK);
    EXPECT_EQ(s.RepeatTo(nullptr, 2, 200, 204), OSL_BAD_PARAMETER);

    // Plane 1 is cleared on the cells written.
    s.Plane(1)[300] = 0x80;
    s.RepeatTo(&x, 1, 300, 301);
    EXPECT_EQ(s.Plane(1)[300], 0);
}

TEST(IBMScreen, WriteBytesStopsAtTheEndAndFillRangeWraps)
{
    IBM_Screen s(80, 24);
    std::vector<uint8_t> bytes(30, 0xC1);
    // Only 10 of the 30 bytes fit from 1910 on; the address then wraps from 1920 to 0.
    ASSERT_EQ(s.WriteBytes(bytes.data(), 30, 1910, 1), OSL_OK);
    const uint8_t* p = s.Plane(0);
    for (uint32_t i = 1910; i < 1920; ++i)
        EXPECT_EQ(p[i], 0xC1);
    EXPECT_EQ(p[0], 0);          // no wrap
    EXPECT_EQ(p[1920], 0);       // the terminator is kept
    EXPECT_EQ(s.BufferAddress(), 0u);
    EXPECT_EQ(s.WriteBytes(bytes.data(), 0, 0, 1), OSL_BAD_PARAMETER);
    EXPECT_EQ(s.WriteBytes(nullptr, 3, 0, 1), OSL_BAD_PARAMETER);

    s.Clear();
    EXPECT_EQ(s.Cleared(), 1);
    s.FillRange(0x40, 1915, 3);
    for (uint32_t i = 0; i < 1920; ++i)
        EXPECT_EQ(p[i], (i >= 1915 || i < 3) ? 0x40 : 0) << i;
    EXPECT_EQ(p[1920], 0);
    s.Clear();
    s.FillRange(0x40, 1920 + 10, 1920 + 12);  // both folded
    EXPECT_EQ(p[10], 0x40);
    EXPECT_EQ(p[11], 0x40);
    EXPECT_EQ(p[12], 0);

    // Sets the same cell in both planes to tell the two modes of ClearCell apart.
    s.Plane(1)[9] = 1;
    s.Plane(0)[9] = 1;
    EXPECT_EQ(s.ClearCell(9, 0), 1);
    EXPECT_EQ(s.Plane(1)[9], 1);
    EXPECT_EQ(s.ClearCell(9, 1), 2);
    EXPECT_EQ(s.Plane(1)[9], 0);
}

TEST(IBMScreen, AlternatePrintBecomesAPassThroughScreen)
{
    const uint8_t start[] = {0xD7, 0xD9, 0xD5, 0x7A};
    const uint8_t end[] = {0x7A, 0xD7, 0xD9, 0xD5};
    const uint8_t text[] = {0xC8, 0xC9, 0x40, 0xE3, 0xC8};  // "HI TH"
    IBM_Screen s(80, 24);
    // Offset 160 is row 2, column 0 counted from zero in lines of 80. Marker, text and end marker
    // follow each other at 160, 164 and 169.
    s.WriteBytes(start, 4, 160, 0);
    s.WriteBytes(text, 5, 164, 0);
    s.WriteBytes(end, 4, 169, 0);
    // An attribute within the old end marker, there to show that the conversion clears plane 1 as
    // well.
    s.Plane(1)[170] = 0x80;
    EXPECT_EQ(s.IsPassthroughScreen(), 0);
    ASSERT_EQ(s.ConvertAltPrint(2, 0, start, 4, end, 4), 1);
    const uint8_t* p = s.Plane(0);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(std::memcmp(p + 1, IBM_Screen::kPassthruSignature, 8), 0);
    EXPECT_EQ(p[9], 0xF0);
    EXPECT_EQ(std::memcmp(p + 10, text, 5), 0);
    // Five bytes of text fill 10 to 14, so the zero here ends the text.
    EXPECT_EQ(p[15], 0);
    EXPECT_EQ(s.Plane(1)[170], 0);
    EXPECT_EQ(s.IsPassthroughScreen(), 1);

    // No end marker, markers back to back, a missing marker: nothing changes.
    IBM_Screen t(80, 24);
    t.WriteBytes(start, 4, 0, 0);
    t.WriteBytes(text, 5, 4, 0);
    EXPECT_EQ(t.ConvertAltPrint(0, 0, start, 4, end, 4), 0);
    // Overwrites the text with the end marker directly behind the start marker, which leaves a
    // text of length zero.
    t.WriteBytes(end, 4, 4, 0);
    EXPECT_EQ(t.ConvertAltPrint(0, 0, start, 4, end, 4), 0);
    EXPECT_EQ(t.ConvertAltPrint(0, 0, nullptr, 0, end, 4), 0);
    EXPECT_EQ(t.Plane(0)[0], 0xD7);
}

}  // namespace
