// The screen model and the emulation API, read back through the window's own read operations.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sessionwindow/WindowTestFixture.h"

using namespace window_test;

namespace {

constexpr uint16_t kWide = 0x4E00;  // a CJK ideograph: two cells

class ScreenModel : public WindowTest {
protected:
    std::u16string Row(uint32_t row, uint32_t col = 0, uint32_t len = 80)
    {
        std::u16string s(len, u'\0');
        s.resize(w->ReadChars(row, col, reinterpret_cast<uint16_t*>(s.data()), len));
        return s;
    }
    void Put(const char* text)
    {
        for (; *text; ++text)
            w->WriteChar(0, static_cast<uint8_t>(*text));
    }
};

TEST_F(ScreenModel, NewScreenIsBlankWithTheDefaults)
{
    EXPECT_EQ(w->GetRows(), 24u);
    EXPECT_EQ(w->GetColumns(), 80u);
    EXPECT_EQ(Row(23), std::u16string(80, u' '));
    uint32_t bg[80];
    ASSERT_EQ(w->ReadBackgroundColours(5, 0, bg, 80), 80u);
    for (uint32_t c : bg)
        EXPECT_EQ(c, 0xFFFFFFu);
    int32_t tags[3];
    w->ReadFieldTags(0, 0, tags, 3);
    EXPECT_EQ(tags[0], -1);
    EXPECT_TRUE(w->IsBlankCell(80, 24));
}

TEST_F(ScreenModel, WideCharactersAndTheirFillers)
{
    ASSERT_EQ(w->GetCharCellWidth(kWide), 2u);
    EXPECT_EQ(w->GetCharCellWidth(u'A'), 1u);
    EXPECT_EQ(w->GetCharCellWidth(OLV_FILLER), 0u);

    // At the last column only the character fits: no filler, one cell used.
    w->SetCursorIndex(79, 0);
    EXPECT_EQ(w->PlaceChar(kWide), 1u);
    EXPECT_EQ(Row(0, 79, 1), std::u16string(1, kWide));
    EXPECT_EQ(Row(1, 0, 1), u" ");

    // A one-cell character on the filler blanks the wide character's first cell with the current values.
    w->SetCursorIndex(10, 2);
    EXPECT_EQ(w->PlaceChar(kWide), 2u);
    EXPECT_EQ(Row(2, 10, 2), std::u16string({kWide, OLV_FILLER}));
    w->SetCurrentAttributes(OLV_ATTR_BOLD);
    w->SetCursorIndex(11, 2);
    EXPECT_EQ(w->PlaceChar(u'x'), 1u);
    EXPECT_EQ(Row(2, 10, 2), u" x");
    uint16_t attr = 0;
    w->ReadAttributes(2, 10, &attr, 1);
    EXPECT_EQ(attr, OLV_ATTR_BOLD);

    // A one-cell character on the first cell leaves the old filler blanked.
    w->SetCursorIndex(20, 3);
    w->PlaceChar(kWide);
    w->PlaceChar(u'y');
    EXPECT_EQ(Row(3, 20, 2), u"y ");

    // WriteChar advances once per cell used.
    w->SetCursorIndex(0, 4);
    w->WriteChar(0, kWide);
    EXPECT_EQ(w->GetCursorColumn(), 3u);
}

TEST_F(ScreenModel, AdvanceCursorAtTheEdges)
{
    // Without wrap the column may stand after the last column; the next write goes to the last column again.
    w->SetWrapFlags(0);
    w->SetCursor(80, 1);
    w->WriteChar(0, u'A');
    EXPECT_EQ(w->GetCursorColumn(), 81u);
    w->WriteChar(0, u'B');
    EXPECT_EQ(Row(0, 79, 1), u"B");
    EXPECT_EQ(Row(0, 78, 1), u" ");

    // With wrap the bottom-right cell is the end: the cursor stays there.
    w->SetWrapFlags(OLV_WRAP_ADVANCE);
    w->SetCursor(80, 24);
    w->AdvanceCursor();
    EXPECT_EQ(w->GetCursorColumnIndex(), 79u);
    EXPECT_EQ(w->GetCursorRowIndex(), 23u);
    w->SetCursor(80, 5);
    w->AdvanceCursor();
    EXPECT_EQ(w->GetCursorColumnIndex(), 0u);
    EXPECT_EQ(w->GetCursorRowIndex(), 5u);
}

TEST_F(ScreenModel, MoveCellsTowardsEitherEnd)
{
    for (uint32_t r = 0; r < 24; ++r) {
        w->SetCursorIndex(0, r);
        w->PlaceChar(static_cast<uint16_t>(u'a' + r));
    }
    // Rows 1 to 23 up to row 0: row 23 becomes blank, first cell included.
    w->MoveCells(0, 1, 79, 23, 0, 0);
    EXPECT_EQ(Row(0, 0, 1), u"b");
    EXPECT_EQ(Row(22, 0, 1), u"x");
    EXPECT_EQ(Row(23), std::u16string(80, u' '));

    // Two cells one cell towards the end: both kept, only the first source cell blanked.
    w->ClearScreen();
    w->SetCursorIndex(5, 0);
    Put("PQ");
    w->MoveCells(5, 0, 6, 0, 6, 0);
    EXPECT_EQ(Row(0, 4, 5), u"  PQ ");

    // Towards the start to a place that does not overlap: the source stays.
    w->ClearScreen();
    w->SetCursorIndex(40, 2);
    Put("XY");
    w->MoveCells(40, 2, 41, 2, 10, 2);
    EXPECT_EQ(Row(2, 10, 2), u"XY");
    EXPECT_EQ(Row(2, 40, 2), u"XY");
    EXPECT_TRUE(w->IsRowDirty(2));
}

TEST_F(ScreenModel, ReadsAndWritesStopAtTheLastCell)
{
    std::vector<uint16_t> many(200, u'z');
    EXPECT_EQ(w->WriteChars(23, 70, many.data(), 200), 10u);
    EXPECT_EQ(w->WriteChars(23, 70, nullptr, 5), 0u);
    EXPECT_EQ(w->WriteChars(23, 70, many.data(), 0), 0u);
    std::vector<uint16_t> back(200);
    EXPECT_EQ(w->ReadChars(23, 75, back.data(), 200), 5u);
    // Positions past the grid are clamped to the last row and column.
    EXPECT_EQ(w->CellIndex(500, 500), 24u * 80u - 1);
    EXPECT_EQ(w->ReadChars(999, 999, back.data(), 3), 1u);
}

TEST_F(ScreenModel, CursorPositionsAreOneBasedAndClamped)
{
    struct Case {
        uint32_t col, row, wantCol, wantRow;
    } cases[] = {{0, 0, 1, 1}, {200, 200, 80, 24}, {80, 24, 80, 24}, {7, 3, 7, 3}};
    for (const Case& c : cases) {
        w->SetCursor(c.col, c.row);
        EXPECT_EQ(w->GetCursorColumn(), c.wantCol) << c.col << "," << c.row;
        EXPECT_EQ(w->GetCursorRow(), c.wantRow) << c.col << "," << c.row;
    }
    w->SetCursor(1, 1);
    w->MoveCursorLeft();
    w->MoveCursorUp();
    EXPECT_EQ(w->GetCursorColumn(), 1u);
    EXPECT_EQ(w->GetCursorRow(), 1u);
}

TEST_F(ScreenModel, ScrollRegionBounds)
{
    struct Case {
        uint32_t top, bottom;
        int32_t result;
    } cases[] = {{1, 24, 0}, {1, 25, -12}, {5, 5, -12}, {0, 10, 0}, {10, 3, -12}};
    for (const Case& c : cases)
        EXPECT_EQ(w->SetScrollRegion(c.top, c.bottom), c.result) << c.top << "-" << c.bottom;
    uint32_t top, bottom;
    w->GetScrollRegion(&top, &bottom);
    EXPECT_EQ(top, 0u);
    EXPECT_EQ(bottom, 9u);
}

TEST_F(ScreenModel, TeletypeControls)
{
    ASSERT_EQ(w->SetTeletypeCharset(CHMAP_UTF16), 0);
    struct Case {
        const char* name;
        uint32_t controls;
        std::vector<uint32_t> input;
        uint32_t wantCol, wantRow;  // 1-based cursor afterwards
        uint32_t checkCol, checkRow;
        char16_t want;              // character at the checked position
    } cases[] = {
        {"tab to column 9", 0x0B, {'A', 9, 'B'}, 10, 1, 9, 1, u'B'},
        {"CR LF", 0x0B, {'A', 'B', 13, 10, 'C'}, 2, 2, 1, 2, u'C'},
        {"LF returns the carriage", 0x0F, {'A', 'B', 10, 'C'}, 2, 2, 1, 2, u'C'},
        {"bell off is a cell", 0x0B, {7}, 2, 1, 1, 1, u'\x07'},
        {"tab off is a cell", 0x03, {9}, 2, 1, 1, 1, u'\t'},
        {"delete at column 5", 0x2B, {'a', 'b', 'c', 'd', 127}, 4, 1, 4, 1, u' '},
        {"delete at column 1", 0x2B, {127}, 1, 1, 1, 1, u' '},
    };
    for (const Case& c : cases) {
        w->ClearScreen();
        w->SetTeletypeControls(c.controls);
        for (uint32_t v : c.input)
            EXPECT_EQ(w->PutTeletypeChar(v), 0) << c.name;
        EXPECT_EQ(w->GetCursorColumn(), c.wantCol) << c.name;
        EXPECT_EQ(w->GetCursorRow(), c.wantRow) << c.name;
        EXPECT_EQ(Row(c.checkRow - 1, c.checkCol - 1, 1), std::u16string(1, c.want)) << c.name;
    }
}

TEST_F(ScreenModel, LineFeedOnTheLastRowScrollsTheRegion)
{
    w->SetTeletypeCharset(CHMAP_UTF16);
    w->SetCursor(1, 1);
    w->PutString("top");
    w->SetCursor(1, 24);
    w->PutString("bottom");
    w->PutTeletypeChar(10);
    EXPECT_EQ(Row(22, 0, 6), u"bottom");
    EXPECT_EQ(Row(23), std::u16string(80, u' '));
    EXPECT_EQ(Row(0, 0, 3), u"   ");
    EXPECT_EQ(w->GetCursorRow(), 24u);

    // A region of rows 5 to 10 scrolls only those rows.
    w->ClearScreen();
    ASSERT_EQ(w->SetScrollRegion(5, 10), 0);
    w->SetCursor(1, 5);
    w->PutString("r5");
    w->SetCursor(1, 11);
    w->PutString("r11");
    w->SetCursor(1, 10);
    w->PutTeletypeChar(10);
    EXPECT_EQ(Row(4, 0, 2), u"  ");
    EXPECT_EQ(Row(10, 0, 3), u"r11");
    EXPECT_EQ(w->GetCursorRow(), 10u);

    // Without the scroll bit the cursor just stays on the last row.
    w->SetWrapFlags(0);
    w->SetScrollRegion(1, 24);
    w->SetCursor(1, 24);
    w->PutString("x");
    w->PutTeletypeChar(10);
    EXPECT_EQ(Row(23, 0, 1), u"x");
}

TEST_F(ScreenModel, TeletypeThroughACharset)
{
    // Charset 0, selected at construction, is a single-byte set: 'A' arrives as the byte 0x41, and a byte
    // above 0x7F comes sign-extended through PutString.
    w->SetCursor(1, 1);
    EXPECT_EQ(w->PutString("Hi"), 0);
    EXPECT_EQ(Row(0, 0, 2), u"Hi");
    EXPECT_EQ(w->SetTeletypeCharset(9999), -15);
    w->SetCursor(1, 2);
    WindowPrintf(w.get(), "n=%d %s", 42, "ok");
    EXPECT_EQ(Row(1, 0, 7), u"n=42 ok");
    WindowPrintf(nullptr, "dropped");
}

TEST_F(ScreenModel, RepeatBlanksAndEraseToEndOfLine)
{
    w->SetCursor(1, 1);
    Put("abcdefghij");
    w->SetCursor(3, 1);
    w->RepeatChar(0, 0, 5);
    EXPECT_EQ(Row(0, 0, 10), u"ab     hij");
    EXPECT_EQ(w->GetCursorColumn(), 8u);
    w->SetCursor(1, 2);
    w->RepeatChar(0, u'-', 4);
    EXPECT_EQ(Row(1, 0, 5), u"---- ");
    w->SetCursor(2, 2);
    w->WriteBlanks(2);
    EXPECT_EQ(Row(1, 0, 5), u"-  - ");
    EXPECT_EQ(w->GetCursorColumn(), 2u);
    w->EraseToEndOfLine();
    EXPECT_EQ(Row(1, 0, 5), u"-    ");
    // A host's huge count ends at the last cell and cannot hang the writer.
    w->SetWrapFlags(OLV_WRAP_ADVANCE);
    w->SetCursor(1, 1);
    w->RepeatChar(0, u'#', 0xFFFFFFFF);
    EXPECT_EQ(Row(23, 79, 1), u"#");
}

TEST_F(ScreenModel, SnapshotRestoresCellsButNotFieldTags)
{
    w->SetFieldTag(7);
    w->SetForegroundColour(0x0000FF);
    w->SetCursor(1, 1);
    Put("snap");
    ScreenSnapshot snap;
    ASSERT_EQ(w->TakeSnapshot(&snap), 0);
    EXPECT_EQ(snap.cells, 24u * 80u);
    w->ClearScreen();
    EXPECT_EQ(Row(0, 0, 4), u"    ");
    ASSERT_EQ(w->RestoreSnapshot(snap), 0);
    EXPECT_EQ(Row(0, 0, 4), u"snap");
    uint32_t fg = 0;
    w->ReadForegroundColours(0, 0, &fg, 1);
    EXPECT_EQ(fg, 0x0000FFu);
    int32_t tag = 0;
    w->ReadFieldTags(0, 0, &tag, 1);
    EXPECT_EQ(tag, -1);
    OlvarenWindow::FreeSnapshot(&snap);
    EXPECT_EQ(snap.valid, 0);
    EXPECT_EQ(w->RestoreSnapshot(snap), -12);
    EXPECT_EQ(w->TakeSnapshot(nullptr), -12);
}

TEST_F(ScreenModel, DefaultColoursFollowIntoCurrentOnesOnlyWhenEqual)
{
    w->SetDefaultColours(0x111111, 0x222222);
    EXPECT_EQ(w->GetForegroundColour(), 0x111111u);
    EXPECT_EQ(w->GetBackgroundColour(), 0x222222u);
    w->SetForegroundColour(0x333333);
    w->SetDefaultColours(0x444444, 0x555555);
    EXPECT_EQ(w->GetForegroundColour(), 0x333333u);
    EXPECT_EQ(w->GetBackgroundColour(), 0x555555u);
    w->ClearScreen();
    EXPECT_TRUE(w->IsBlankCell(1, 1));
    uint32_t bg = 0;
    w->ReadBackgroundColours(0, 0, &bg, 1);
    EXPECT_EQ(bg, 0x555555u);
}

TEST_F(ScreenModel, ResizeKeepsCursorAndStatusArea)
{
    w->SetCursor(10, 5);
    w->CreateStatusArea(2);
    w->ShowStatusArea(0);
    EXPECT_EQ(w->SetScreenSize(0, 10), OSL_BAD_PARAMETER);
    ASSERT_EQ(w->SetScreenSize(30, 132), OSL_OK);
    EXPECT_EQ(w->GetRows(), 30u);
    EXPECT_EQ(w->GetColumns(), 132u);
    EXPECT_EQ(w->GetCursorColumn(), 10u);
    EXPECT_EQ(w->GetCursorRow(), 5u);
    EXPECT_EQ(w->GetStatusRows(), 2u);
    EXPECT_TRUE(w->IsStatusAreaShown());
    EXPECT_EQ(w->AllocateCells(0, 5), OSL_BAD_PARAMETER);
    EXPECT_EQ(w->GetRows(), 0u);
    EXPECT_EQ(w->ReadChars(0, 0, nullptr, 0), 0u);
    EXPECT_EQ(w->AllocateCells(0x10000, 0x10000), OSL_OUT_OF_MEMORY);
    EXPECT_EQ(w->SetScreenSize(24, 80), OSL_OK);
}

TEST_F(ScreenModel, StatusAreaTextAndCursor)
{
    EXPECT_EQ(w->WriteStatusText(reinterpret_cast<const uint16_t*>(u"x"), 1), OSL_ERROR);
    EXPECT_EQ(w->SetStatusCursor(true, 0, 0), OSL_ERROR);
    EXPECT_EQ(w->AllocateStatusArea(0), OSL_BAD_PARAMETER);
    ASSERT_EQ(w->AllocateStatusArea(2), OSL_OK);
    EXPECT_FALSE(w->IsStatusCursorActive());
    EXPECT_EQ(w->WriteStatusText(nullptr, 3), OSL_BAD_PARAMETER);
    const std::u16string text = Text("Status line");
    ASSERT_EQ(w->WriteStatusText(reinterpret_cast<const uint16_t*>(text.data()), text.size()), OSL_OK);
    uint16_t back[11];
    ASSERT_EQ(w->ReadStatusChars(0, 0, back, 11), 11u);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(back), 11), text);
    uint32_t row, col;
    w->GetStatusCursor(&row, &col);
    EXPECT_EQ(col, 11u);

    // Text that runs past the row's end continues in the next row; the cursor stops at the last column.
    w->SetStatusCursor(true, 0, 75);
    ASSERT_EQ(w->WriteStatusText(reinterpret_cast<const uint16_t*>(text.data()), text.size()), OSL_OK);
    ASSERT_EQ(w->ReadStatusChars(1, 0, back, 6), 6u);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(back), 6), u"s line");
    w->GetStatusCursor(&row, &col);
    EXPECT_EQ(row, 0u);
    EXPECT_EQ(col, 79u);
    EXPECT_TRUE(w->IsStatusCursorActive());

    // A wide character in the last cell is cut off.
    w->SetStatusCursor(true, 1, 79);
    const uint16_t wide[2] = {kWide, u'z'};
    w->WriteStatusText(wide, 2);
    w->ReadStatusChars(1, 79, back, 1);
    EXPECT_EQ(back[0], kWide);

    w->ClearStatusArea();
    w->GetStatusCursor(&row, &col);
    EXPECT_EQ(row + col, 0u);
    w->FreeStatusArea();
    EXPECT_EQ(w->GetStatusRows(), 0u);
    EXPECT_FALSE(w->IsStatusCursorActive());
}

TEST_F(ScreenModel, ConvertedTextAndCellAttributes)
{
    const char* host = "HOST";
    CharsetBuffer in{CHMAP_UTF8, 4, 4, 0, reinterpret_cast<uint8_t*>(const_cast<char*>(host))};
    ASSERT_EQ(w->WriteConvertedText(3, 2, &in), 0);
    EXPECT_EQ(Row(1, 2, 4), u"HOST");
    EXPECT_EQ(w->GetCursorColumn(), 1u);  // no cursor movement
    uint8_t outBytes[16] = {};
    CharsetBuffer out{CHMAP_UTF8, sizeof outBytes, 0, 0, outBytes};
    ASSERT_EQ(w->ReadConvertedText(3, 2, 4, &out), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(outBytes), out.length), "HOST");
    EXPECT_EQ(w->ReadConvertedText(3, 2, 0, &out), -12);
    EXPECT_EQ(w->WriteConvertedText(3, 2, nullptr), -12);

    EXPECT_EQ(w->SetCellAttributes(5, 5, OLV_ATTR_REVERSE | 0x8000), OSL_OK);
    uint16_t a = 0;
    EXPECT_EQ(w->GetCellAttributes(5, 5, &a), OSL_OK);
    EXPECT_EQ(a, OLV_ATTR_REVERSE | 0x8000);
    EXPECT_EQ(w->ExtAppGetText(1, 2, reinterpret_cast<uint16_t*>(outBytes), 4), 4u);
}

// A Vorn page sets labels up to 30: all are kept, beyond 30 nothing is.
TEST_F(ScreenModel, SoftKeyLabelsOneToThirtyAreKept)
{
    const std::u16string longText = Text("a label of more than twenty characters");
    uint16_t out[32];
    for (uint32_t n : {1u, 24u, 25u, 30u}) {
        EXPECT_EQ(w->SetSoftKeyLabel(n, reinterpret_cast<const uint16_t*>(longText.c_str())), OSL_OK);
        EXPECT_EQ(w->GetSoftKeyLabel(n, out, 32), 20u) << n;
    }
    EXPECT_EQ(w->SetSoftKeyLabel(31, reinterpret_cast<const uint16_t*>(longText.c_str())), OSL_OK);
    EXPECT_EQ(w->GetSoftKeyLabel(31, out, 32), 0u);
    w->SetSoftKeyLabel(30, nullptr);
    EXPECT_EQ(w->GetSoftKeyLabel(30, out, 32), 0u);
}

TEST_F(ScreenModel, RowMarksFollowChangesAndTheTickClearsThem)
{
    // The refresh tick clears every mark within a few periods.
    for (int i = 0; i < 200 && w->IsRowDirty(0); ++i)
        Sleep(20);
    ASSERT_FALSE(w->IsRowDirty(0));
    w->SetCursorIndex(0, 12);
    w->PlaceChar(u'm');
    EXPECT_TRUE(w->IsRowDirty(12));
    for (int i = 0; i < 200 && w->IsRowDirty(12); ++i)
        Sleep(20);
    EXPECT_FALSE(w->IsRowDirty(12));
    // A write that runs into the next rows marks each of them.
    std::vector<uint16_t> text(170, u'q');
    w->WriteChars(3, 70, text.data(), text.size());
    EXPECT_TRUE(w->IsRowDirty(3));
    EXPECT_TRUE(w->IsRowDirty(4));
    EXPECT_TRUE(w->IsRowDirty(5));
}

}  // namespace

namespace {

// Every cell of the screen as the read operations give it, and the cursor.
struct Cells {
    std::vector<uint16_t> chars, attrs;
    std::vector<uint32_t> fg, bg;
    std::vector<int32_t> tags;
    uint32_t col = 0, row = 0;
    bool operator==(const Cells&) const = default;
};

Cells ReadAll(OlvarenWindow& w)
{
    Cells c;
    const uint32_t rows = w.GetRows(), cols = w.GetColumns(), n = rows * cols;
    c.chars.resize(n);
    c.attrs.resize(n);
    c.fg.resize(n);
    c.bg.resize(n);
    c.tags.resize(n);
    w.ReadChars(0, 0, c.chars.data(), n);
    w.ReadAttributes(0, 0, c.attrs.data(), n);
    w.ReadForegroundColours(0, 0, c.fg.data(), n);
    w.ReadBackgroundColours(0, 0, c.bg.data(), n);
    w.ReadFieldTags(0, 0, c.tags.data(), n);
    c.col = w.GetCursorColumnIndex();
    c.row = w.GetCursorRowIndex();
    return c;
}

}  // namespace

// A run written in one call leaves the cells, the cursor and the columns written at exactly as the same
// characters written one at a time with wrapping off, stopping after the last column: from any start, with
// wide characters and their fillers on the row before, and wide characters in the run.
TEST_F(ScreenModel, ARowRunEqualsItsCharactersOneAtATime)
{
    const std::u16string ascii = u"the host writes this line";
    struct Case {
        const char* what;
        std::u16string before;  // written at column 0 of row 3 first, in other attributes
        std::u16string run;
        uint32_t columns;
    };
    const std::u16string wide(1, kWide);
    const Case cases[] = {
        {"plain text on blanks", u"", ascii, 80},
        {"over old text", std::u16string(80, u'z'), ascii, 80},
        {"over wide characters", wide + wide + u"ab" + wide + wide + wide, ascii, 80},
        {"a wide character in the run", u"", u"ab" + wide + u"cd" + wide + u"e", 80},
        {"to the row's end", u"", std::u16string(100, u'q'), 80},
        {"to a page narrower than the row", u"", std::u16string(100, u'r'), 40},
        {"a wide character at the last column", u"", std::u16string(79, u's') + wide + u"t", 80},
    };
    for (const Case& c : cases) {
        for (uint32_t start : {0u, 1u, 2u, 3u, 5u, 38u, 39u, 78u, 79u}) {
            Cells results[2];
            std::vector<uint32_t> columnsAt[2];
            size_t wrote[2] = {0, 0};
            for (int way = 0; way < 2; ++way) {
                w->SetCurrentAttributes(0);
                w->SetForegroundColour(0x111111);
                w->SetFieldTag(-1);
                w->ClearScreen();
                w->SetWrapFlags(0);
                w->SetCursorIndex(0, 3);
                for (char16_t ch : c.before)
                    w->WriteChar(0, ch);
                w->SetCurrentAttributes(OLV_ATTR_BOLD);
                w->SetForegroundColour(0x0000FF);
                w->SetFieldTag(7);
                w->SetCursorIndex(start, 3);
                const auto* units = reinterpret_cast<const uint16_t*>(c.run.data());
                std::vector<uint32_t> before(c.run.size());
                if (way == 0) {
                    wrote[0] = w->WriteCharsInRow(units, c.run.size(), c.columns, before.data());
                } else {
                    // One character a call, as the control functions wrote before runs.
                    while (wrote[1] < c.run.size()) {
                        before[wrote[1]] = w->GetCursorColumnIndex() + 1;
                        w->WriteChar(0, units[wrote[1]++]);
                        if (w->GetCursorColumnIndex() + 1 > c.columns)
                            break;
                    }
                }
                before.resize(wrote[way]);
                columnsAt[way] = before;
                results[way] = ReadAll(*w);
            }
            EXPECT_EQ(wrote[0], wrote[1]) << c.what << ", from column " << start;
            EXPECT_EQ(columnsAt[0], columnsAt[1]) << c.what << ", from column " << start;
            EXPECT_TRUE(results[0] == results[1]) << c.what << ", from column " << start;
        }
    }
}

// The whole screen scrolled up a row at a time, far more often than the cells have room to slide: the rows
// keep their order and contents, and every new last row is blank with the default values.
TEST_F(ScreenModel, ScrollingTheWholeScreenManyTimesKeepsItsRows)
{
    w->SetDefaultColours(0x222222, 0xEEEEEE);
    auto line = [](int n) {
        std::string text = "line " + std::to_string(n);
        return std::u16string(text.begin(), text.end());
    };
    for (int n = 0; n < 500; ++n) {
        w->MoveCells(0, 1, 79, 23, 0, 0);
        ASSERT_EQ(Row(23), std::u16string(80, u' ')) << "after " << n << " scrolls";
        uint32_t bg[80];
        w->ReadBackgroundColours(23, 0, bg, 80);
        ASSERT_EQ(bg[0], 0xEEEEEEu);
        ASSERT_EQ(bg[79], 0xEEEEEEu);
        w->SetCurrentAttributes(static_cast<uint16_t>(n & OLV_ATTR_BOLD));
        w->SetCursorIndex(0, 23);
        for (char16_t ch : line(n))
            w->WriteChar(0, ch);
        if (n >= 23 && n % 37 == 0)
            for (int r = 0; r < 24; ++r) {
                const std::u16string expected = line(n - 23 + r);
                ASSERT_EQ(Row(static_cast<uint32_t>(r), 0, static_cast<uint32_t>(expected.size())), expected)
                    << "row " << r << " after " << n << " scrolls";
            }
    }
    // A region short of the whole screen still moves its own rows only.
    w->MoveCells(0, 1, 79, 11, 0, 0);
    EXPECT_EQ(Row(0, 0, 8), line(499 - 23 + 1).substr(0, 8));  // row 1 of the screen
    EXPECT_EQ(Row(23, 0, 8), line(499).substr(0, 8));
}

// Runs and blanks take the values current when they are written, however often those change between them:
// runs in turn in other attributes, colours and field tags, and rows scrolled in after the default colours
// changed.
TEST_F(ScreenModel, RunsAndBlanksTakeTheValuesOfTheirTime)
{
    const std::u16string run(20, u'x');
    const auto* units = reinterpret_cast<const uint16_t*>(run.data());
    std::vector<uint32_t> before(run.size());
    struct Written {
        uint16_t attrs;
        uint32_t fg, bg;
        int32_t tag;
    };
    const Written rows[] = {{0, 0x010101, 0xFEFEFE, -1}, {OLV_ATTR_BOLD, 0x0000FF, 0xFEFEFE, 3},
                            {OLV_ATTR_BOLD, 0x0000FF, 0x00FF00, 3}, {0, 0x010101, 0xFEFEFE, 4}};
    for (uint32_t r = 0; r < 4; ++r) {
        w->SetCurrentAttributes(rows[r].attrs);
        w->SetForegroundColour(rows[r].fg);
        w->SetBackgroundColour(rows[r].bg);
        w->SetFieldTag(rows[r].tag);
        w->SetCursorIndex(0, r);
        ASSERT_EQ(w->WriteCharsInRow(units, run.size(), 80, before.data()), run.size());
    }
    for (uint32_t r = 0; r < 4; ++r) {
        uint16_t attrs[20];
        uint32_t fg[20], bg[20];
        int32_t tags[20];
        w->ReadAttributes(r, 0, attrs, 20);
        w->ReadForegroundColours(r, 0, fg, 20);
        w->ReadBackgroundColours(r, 0, bg, 20);
        w->ReadFieldTags(r, 0, tags, 20);
        for (uint32_t c = 0; c < 20; c += 19) {
            EXPECT_EQ(attrs[c], rows[r].attrs) << "row " << r << " column " << c;
            EXPECT_EQ(fg[c], rows[r].fg) << "row " << r << " column " << c;
            EXPECT_EQ(bg[c], rows[r].bg) << "row " << r << " column " << c;
            EXPECT_EQ(tags[c], rows[r].tag) << "row " << r << " column " << c;
        }
    }
    for (uint32_t colour : {0x123456u, 0x654321u}) {
        w->SetDefaultColours(0x000000, colour);
        w->MoveCells(0, 1, 79, 23, 0, 0);
    }
    uint32_t bg[80];
    w->ReadBackgroundColours(22, 0, bg, 80);
    EXPECT_EQ(bg[0], 0x123456u);
    EXPECT_EQ(bg[79], 0x123456u);
    w->ReadBackgroundColours(23, 0, bg, 80);
    EXPECT_EQ(bg[0], 0x654321u);
    EXPECT_EQ(bg[79], 0x654321u);
}
