/*
 * Checks how a stored screen row becomes a display row: fillers dropped, marks merged, Arabic
 * letters shaped, text reordered and the cursor moved along. A Row owns both the model arrays and
 * the arrays to be filled, and hands them to the functions under test as bare pointers with one
 * column count. Most of the behaviour is covered by a table of cases run through one loop;
 * separate tests look at attributes, the status row, refused arguments, a wide row and the
 * character tables underneath. The Unicode property data is built once before the first test and
 * released after the last.
 */
#include "sessionwindow/display/DisplayRow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/charmap/UnicodeProperties.h"

namespace {

class UnicodeEnvironment : public ::testing::Environment {
public:
    // The assertion is fatal, so when the build fails googletest runs none of the tests instead of
    // reporting many misleading mismatches.
    void SetUp() override { ASSERT_EQ(UnicodeProperties_Build(), 0); }
    void TearDown() override { UnicodeProperties_Release(); }
};
// Registration has to happen before the tests are run, hence the initializer of a namespace-level
// constant. Googletest takes ownership of the object, so it must not be deleted here.
const auto* const g_unicode = ::testing::AddGlobalTestEnvironment(new UnicodeEnvironment);

constexpr uint16_t F = DISPLAY_FILLER;
constexpr uint16_t kAlef = 0x0627, kBeh = 0x0628, kLam = 0x0644, kFatha = 0x064E, kZwj = 0x200D;

// One screen row and its display row, with attributes that tell the cells apart: cell i has attribute i + 1,
// foreground 0x100 + i, background 0x200 + i and field tag tags[i] (all -1 unless given).
struct Row {
    // Given tags must be as many as the characters, because one column count stands for the length
    // of every array. Display characters start as 0xDEAD, so a cell that the function leaves
    // unwritten shows up in the comparison.
    explicit Row(const std::u16string& text, std::vector<int32_t> fieldTags = {})
        : chars(text.begin(), text.end()), attrs(text.size()), fg(text.size()), bg(text.size()),
          tags(fieldTags.empty() ? std::vector<int32_t>(text.size(), -1) : std::move(fieldTags)),
          dChars(text.size(), 0xDEAD), dAttrs(text.size()), dFg(text.size()), dBg(text.size()), dTags(text.size())
    {
        // Attributes start at 1 so that the zeros with which the display attributes begin cannot
        // pass for cell 0. A display attribute of 3 thus points back to model cell 2.
        for (size_t i = 0; i < text.size(); ++i) {
            attrs[i] = static_cast<uint16_t>(i + 1);
            fg[i] = 0x100 + static_cast<uint32_t>(i);
            bg[i] = 0x200 + static_cast<uint32_t>(i);
        }
    }
    // Both views point into the vectors of this object and hold only as long as it lives and none
    // of the vectors is resized.
    ConstDisplayCells Model() const { return {chars.data(), attrs.data(), fg.data(), bg.data(), tags.data()}; }
    DisplayCells Display() { return {dChars.data(), dAttrs.data(), dFg.data(), dBg.data(), dTags.data()}; }
    // Covers the full width, trailing blanks included, so an expected text needs as many code
    // units as the model row.
    std::u16string Shown() const { return std::u16string(dChars.begin(), dChars.end()); }
    uint32_t Cols() const { return static_cast<uint32_t>(chars.size()); }

    // Model side first, then the display side with the d prefix. All ten vectors have the same
    // length, which Cols() takes from chars.
    std::vector<uint16_t> chars, attrs;
    std::vector<uint32_t> fg, bg;
    std::vector<int32_t> tags;
    std::vector<uint16_t> dChars, dAttrs;
    std::vector<uint32_t> dFg, dBg;
    std::vector<int32_t> dTags;
};

// Sets the fields by name, so the cases do not depend on the order in which BidiMode declares
// them. Per-field reversal stays off unless a case asks for it.
BidiMode Mode(bool enabled, bool rtl, bool fieldMode = false, bool fieldRtl = false)
{
    BidiMode m;
    m.enabled = enabled;
    m.rtl = rtl;
    m.fieldMode = fieldMode;
    m.fieldRtl = fieldRtl;
    return m;
}

// Attribute, foreground and background, in that order. The colours lie outside the 0x100 and 0x200
// series that Row hands out, so a blank cannot be confused with a copied cell in the short rows
// compared here.
const BlankCell kBlank{0x0040, 0x00ABCDEF, 0x00123456};

// Failure messages show code units instead of text, since combining marks, joiners and
// right-to-left letters would be unreadable or reordered in a terminal. U+00C1 and a space become
// "00C1 0020 ".
std::string Hex(const std::u16string& s)
{
    std::string out;
    // Four digits, a space and the closing zero take six bytes; a char16_t never needs more than
    // four hexadecimal digits.
    char buf[8];
    for (char16_t c : s) {
        snprintf(buf, sizeof buf, "%04X ", static_cast<unsigned>(c));
        out += buf;
    }
    return out;
}

// Cursors are columns counted from 0. A model cursor of -1 means none and must come back as -1,
// while one equal to the row's width is allowed. Empty tags stand for -1 in each cell, and shown
// must be as long as model because freed cells turn into blanks.
struct RowCase {
    const char* name;
    std::u16string model;
    std::vector<int32_t> tags;
    BidiMode mode;
    int32_t cursor;
    std::u16string shown;
    int32_t shownCursor;
};

// The table is built at the first call and lives until the program ends, so the returned reference
// stays good and nothing depends on the order of static initialisation.
const std::vector<RowCase>& RowCases()
{
    // Two cases traced: with a filler in column 3, the C of column 4 moves to column 3, a blank
    // fills the end and a cursor on 4 becomes 3. In the ten-column right-to-left row the first
    // Hebrew letter goes from column 0 to 9 and takes the cursor with it, while the digits keep
    // their order and land in columns 3 to 5.
    static const std::vector<RowCase> cases = {
        // Fillers and the cursor, bidirectional display off.
        {"wide character, filler dropped", u"AB\u4E00\uFEFF", {}, Mode(false, false), 3, u"AB\u4E00 ", 3},
        {"cursor before the wide character", u"AB\u4E00\uFEFFC", {}, Mode(false, false), 2, u"AB\u4E00C ", 2},
        {"cursor after the wide character", u"AB\u4E00\uFEFFC", {}, Mode(false, false), 4, u"AB\u4E00C ", 3},
        {"cursor past the last column", u"ABC", {}, Mode(false, false), 3, u"ABC", 3},
        {"cursor elsewhere", u"ABC", {}, Mode(false, false), -1, u"ABC", -1},
        {"Hebrew stays as stored with bidi off", u"\u05D0\u05D1 1", {}, Mode(false, false), 0, u"\u05D0\u05D1 1", 0},

        // Reordering.
        {"right-to-left row with a number", u"\u05D0\u05D1\u05D2 123   ", {}, Mode(true, true), 0,
         u"   123 \u05D2\u05D1\u05D0", 9},
        {"right-to-left flag alone reorders nothing but keeps the end", u"\u05D0\u05D1\u05D2", {}, Mode(false, true), 0,
         u"\u05D0\u05D1\u05D2", 0},
        {"Hebrew run in a left-to-right row", u"abc \u05D0\u05D1 def", {}, Mode(true, false), 5,
         u"abc \u05D1\u05D0 def", 4},
        {"digits end a Hebrew run in a left-to-right row", u"x\u05D0\u05D1 12 \u05D2\u05D3y", {}, Mode(true, false), -1,
         u"x\u05D1\u05D0 12 \u05D3\u05D2y", -1},
        {"a number ends a run before the neutral after it", u"\u05D0 12 \u05D1 ", {}, Mode(true, true), -1,
         u" \u05D1 12 \u05D0", -1},
        {"Latin run in a right-to-left row", u"\u05D0 ab \u05D1", {}, Mode(true, true), 2, u"\u05D1 ab \u05D0", 2},
        {"per-field mode reverses only the fields", u"ab\u05D0\u05D1\u05D2cd", {-1, -1, 1, 1, 1, -1, -1},
         Mode(false, false, true, true), 2, u"ab\u05D2\u05D1\u05D0cd", 4},
        {"per-field mode, two fields", u"\u05D0\u05D1\u05D2\u05D3", {1, 1, 2, 2}, Mode(false, false, true, true), -1,
         u"\u05D1\u05D0\u05D3\u05D2", -1},

        // Arabic shaping (right-to-left rows: the first letter in logical order is shown rightmost).
        {"three behs: final, medial, initial", u"\u0628\u0628\u0628", {}, Mode(true, true), -1,
         u"\uFE90\uFE92\uFE91", -1},
        {"beh then alef joins", u"\u0628\u0627", {}, Mode(true, true), -1, u"\uFE8E\uFE91", -1},
        {"alef then beh does not join", u"\u0627\u0628", {}, Mode(true, true), -1, u"\uFE8F\uFE8D", -1},
        {"a mark between letters is transparent", u"\u0628\u064E\u0628", {}, Mode(true, true), -1,
         u"\uFE90\u064E\uFE91", -1},
        {"zero-width joiner joins", u"\u0628\u200D", {}, Mode(true, true), -1, u"\u200D\uFE91", -1},
        {"space ends the joining", u"\u0628 \u0628", {}, Mode(true, true), -1, u"\uFE8F \uFE8F", -1},
        {"hamza does not join", u"\u0628\u0621\u0628", {}, Mode(true, true), -1, u"\uFE8F\uFE80\uFE8F", -1},
        {"lam-alef alone", u"\u0644\u0627", {}, Mode(true, true), 0, u" \uFEFB", 1},
        {"lam-alef after a beh", u"\u0628\u0644\u0627", {}, Mode(true, true), 2, u" \uFEFC\uFE91", 1},
        {"lam-alef with madda", u"\u0644\u0622x", {}, Mode(true, true), -1, u" x\uFEF5", -1},
        {"lam then beh is no ligature", u"\u0644\u0628", {}, Mode(true, true), -1, u"\uFE90\uFEDF", -1},
        {"Arabic shaped with bidi off too", u"\u0627\u0644", {}, Mode(false, false), -1, u"\uFEFB ", -1},

        // Mark composition (bidirectional display off).
        {"A and acute", u"A\u0301", {}, Mode(false, false), 1, u"\u00C1 ", 0},
        {"A and overline stay apart", u"A\u0305", {}, Mode(false, false), 1, u"A\u0305", 1},
        {"O grave and horn", u"\u00D2\u031B", {}, Mode(false, false), -1, u"\u1EDC ", -1},
        {"A breve and dot below", u"\u0102\u0323", {}, Mode(false, false), -1, u"\u1EB6 ", -1},
        {"two marks in a row", u"u\u0308\u0300x", {}, Mode(false, false), 3, u"\u01DCx  ", 1},
        {"marks of one class in another order stay apart", u"u\u0300\u0308", {}, Mode(false, false), -1,
         u"\u00F9\u0308 ", -1},
        {"a second acute is not merged", u"e\u0301\u0301", {}, Mode(false, false), -1, u"\u00E9\u0301 ", -1},
        {"a mark without a base", u"\u0301a", {}, Mode(false, false), -1, u"\u0301a", -1},
        {"alef and patah", u"\u05D0\u05B7", {}, Mode(false, false), -1, u"\uFB2E ", -1},
        {"shin and shin dot", u"\u05E9\u05C1", {}, Mode(false, false), -1, u"\uFB2A ", -1},
        {"shin, dagesh and shin dot", u"\u05E9\u05BC\u05C1", {}, Mode(false, false), -1, u"\uFB2C  ", -1},
        {"shin, shin dot and dagesh", u"\u05E9\u05C1\u05BC", {}, Mode(false, false), -1, u"\uFB2C  ", -1},
        {"shin with dagesh and sin dot", u"\uFB49\u05C2", {}, Mode(false, false), -1, u"\uFB2D ", -1},
        {"a cursor on a trailing filler stays in a right-to-left row", u"a\u4E00\uFEFF", {}, Mode(false, true), 2,
         u" a\u4E00", 2},
        {"merged cells leave blanks at the start of a right-to-left row", u"A\u0301", {}, Mode(false, true), 0,
         u" \u00C1", 1},
    };
    return cases;
}

TEST(DisplayRow, Rows)
{
    for (const RowCase& c : RowCases()) {
        // A new Row for each case, so no display cell is left over from the case before.
        Row row(c.model, c.tags);
        // No case expects -99, so a cursor that was never written fails the comparison.
        int32_t cursor = -99;
        // Without a built row the two comparisons below mean nothing, hence the fatal check; they
        // themselves let the loop go on, and the case name tells which entry failed.
        ASSERT_EQ(DisplayRow_Build(row.Model(), row.Cols(), c.mode, kBlank, c.cursor, row.Display(), &cursor), OSL_OK)
            << c.name;
        EXPECT_EQ(Hex(row.Shown()), Hex(c.shown)) << c.name;
        EXPECT_EQ(cursor, c.shownCursor) << c.name;
    }
}

// Each display cell takes the attributes, colours and tag of the model cell it shows (the first of a merged
// sequence); the freed cells are blanks.
TEST(DisplayRow, CellsKeepTheirAttributesAndBlanksAreDefaults)
{
    // Cells 0 and 1 merge into U+00C1 and keep attribute 1. The wide character is cell 2 with
    // attribute 3, the filler in cell 3 goes, and z is cell 4 with attribute 5. Five cells become
    // three, which leaves two blanks at the end.
    Row row(u"A\u0301\u4E00\uFEFFz", {-1, -1, 4, 4, 7});
    // A caller with no interest in the cursor may pass null for its result.
    ASSERT_EQ(DisplayRow_Build(row.Model(), row.Cols(), Mode(false, false), kBlank, -1, row.Display(), nullptr), OSL_OK);
    EXPECT_EQ(Hex(row.Shown()), Hex(u"\u00C1\u4E00z  "));
    EXPECT_EQ(row.dAttrs, (std::vector<uint16_t>{1, 3, 5, 0x40, 0x40}));
    EXPECT_EQ(row.dFg, (std::vector<uint32_t>{0x100, 0x102, 0x104, 0xABCDEF, 0xABCDEF}));
    EXPECT_EQ(row.dBg, (std::vector<uint32_t>{0x200, 0x202, 0x204, 0x123456, 0x123456}));
    EXPECT_EQ(row.dTags, (std::vector<int32_t>{-1, 4, 7, -1, -1}));

    // Attributes have to travel with reordered cells as well: a and b, cells 2 and 3, come first,
    // then the Hebrew letters in reverse, which gives 3, 4, 2, 1.
    Row rtl(u"\u05D0\u05D1ab");
    ASSERT_EQ(DisplayRow_Build(rtl.Model(), rtl.Cols(), Mode(true, true), kBlank, -1, rtl.Display(), nullptr), OSL_OK);
    EXPECT_EQ(Hex(rtl.Shown()), Hex(u"ab\u05D1\u05D0"));
    EXPECT_EQ(rtl.dAttrs, (std::vector<uint16_t>{3, 4, 2, 1}));
}

TEST(DisplayRow, StatusRowDropsFillersOnly)
{
    // The row mixes a Hebrew letter, a wide character with its filler and a letter with a
    // combining acute. Only the filler may go: A and its mark stay two cells, although the
    // ordinary build would merge them.
    Row row(u"\u05D0\u4E00\uFEFFA\u0301");
    int32_t cursor = -99;
    ASSERT_EQ(DisplayRow_BuildStatus(row.Model(), row.Cols(), kBlank, 3, row.Display(), &cursor), OSL_OK);
    EXPECT_EQ(Hex(row.Shown()), Hex(u"\u05D0\u4E00A\u0301 "));
    // The cursor stood on A in column 3, which moves one to the left when the filler in column 2
    // is dropped.
    EXPECT_EQ(cursor, 2);
    EXPECT_EQ(row.dAttrs, (std::vector<uint16_t>{1, 2, 4, 5, 0x40}));
    // Display tags begin as 0, so -1 proves that the blank's tag was written too.
    EXPECT_EQ(row.dTags[4], -1);
    ASSERT_EQ(DisplayRow_BuildStatus(row.Model(), row.Cols(), kBlank, 2, row.Display(), &cursor), OSL_OK);
    EXPECT_EQ(cursor, 2) << "a cursor on the filler shows after the wide character";
}

TEST(DisplayRow, BadArgumentsAreRefused)
{
    Row row(u"ab");
    // One absent array among five is enough for the call to be refused.
    DisplayCells missing = row.Display();
    missing.tags = nullptr;
    EXPECT_EQ(DisplayRow_Build(row.Model(), row.Cols(), BidiMode{}, kBlank, 0, missing, nullptr), OSL_BAD_PARAMETER);
    EXPECT_EQ(DisplayRow_Build(row.Model(), 0, BidiMode{}, kBlank, 0, row.Display(), nullptr), OSL_BAD_PARAMETER);
    EXPECT_EQ(DisplayRow_BuildStatus(row.Model(), 0, kBlank, 0, row.Display(), nullptr), OSL_BAD_PARAMETER);
    // The calls above that got this row's display arrays were refused for a width of 0, and the
    // start value must have survived them.
    EXPECT_EQ(row.dChars[0], 0xDEAD) << "nothing written";

    int32_t order[4];
    const uint16_t chars[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(DisplayRow_ReorderRun(nullptr, order, 0, 3, false), OSL_BAD_PARAMETER);
    EXPECT_EQ(DisplayRow_ReorderRun(chars, nullptr, 0, 3, false), OSL_BAD_PARAMETER);
    // A run whose first position lies after its last is an error, not an empty run.
    EXPECT_EQ(DisplayRow_ReorderRun(chars, order, 2, 1, false), OSL_BAD_PARAMETER);
    const uint16_t hebrew[4] = {0x05D0, 0x05D1, 0x05D2, 0x05D3};
    // Both ends of the run are included. Reversing positions 1 and 2 makes order[1] name cell 2
    // and order[2] name cell 1.
    EXPECT_EQ(DisplayRow_ReorderRun(hebrew, order, 1, 2, true), OSL_OK);
    EXPECT_EQ(order[1], 2);
    EXPECT_EQ(order[2], 1);
    // Index 4 is one past the four cells, and 2 is no step to a direct neighbour; both calls
    // answer false.
    EXPECT_FALSE(DisplayRow_JoinsToward(chars, order, 4, 4, 1));
    EXPECT_FALSE(DisplayRow_JoinsToward(chars, order, 4, 0, 2));
}

// A screen wider than the working array on the stack.
TEST(DisplayRow, WideRow)
{
    // The Hebrew pair at the start shows that reordering still works at this width: the two
    // letters swap in place, as the row runs left to right. Column 999 shows that the row is
    // filled to its end.
    std::u16string text(1000, u'x');
    text[0] = u'\u05D0';
    text[1] = u'\u05D1';
    Row row(text);
    ASSERT_EQ(DisplayRow_Build(row.Model(), row.Cols(), Mode(true, false), kBlank, 0, row.Display(), nullptr), OSL_OK);
    EXPECT_EQ(row.dChars[0], 0x05D1);
    EXPECT_EQ(row.dChars[1], 0x05D0);
    EXPECT_EQ(row.dChars[999], 'x');
}

TEST(DisplayRowTables, JoiningClassesFormsAndCompositions)
{
    struct ClassCase {
        uint16_t c;
        uint8_t cls;
    };
    // 1 is non-joining, 2 dual-joining, 3 right-joining and 4 transparent; 0 means no class. The
    // last two characters lie outside U+0620 to U+06FF and so have none, even the joiner U+200D,
    // which the row cases show to join all the same.
    for (const ClassCase& c : {ClassCase{0x0620, 0}, {0x0621, 1}, {0x0622, 3}, {0x0627, 3}, {0x0628, 2}, {0x063B, 0},
                               {0x063F, 0}, {0x0640, 2}, {0x0644, 2}, {0x064B, 4}, {0x0656, 0}, {0x065F, 0},
                               {0x0660, 1}, {0x066E, 0}, {0x0670, 4}, {0x06CC, 2}, {0x06EE, 0}, {0x06FF, 0},
                               {0x0041, 0}, {0x200D, 0}})
        EXPECT_EQ(DisplayRow_JoiningClass(c.c), c.cls) << std::hex << c.c;

    // The forms are in the order isolated, final, initial, medial, and 0 marks a form that does
    // not exist.
    struct FormCase {
        uint16_t c;
        uint16_t forms[4];
    };
    // Alef joins only to the letter before it, so its medial slot repeats the final form 0xFE8E.
    // U+0649 takes its initial and medial forms from the other presentation block, at 0xFBE8 and
    // 0xFBE9. Hamza has just the isolated form, and the fatha none.
    for (const FormCase& c : {FormCase{0x0628, {0xFE8F, 0xFE90, 0xFE91, 0xFE92}},
                              FormCase{0x0627, {0xFE8D, 0xFE8E, 0, 0xFE8E}},
                              FormCase{0x0649, {0xFEEF, 0xFEF0, 0xFBE8, 0xFBE9}},
                              FormCase{0x0621, {0xFE80, 0, 0, 0}}, FormCase{0x064E, {0, 0, 0, 0}}}) {
        for (int f = 0; f < 4; ++f)
            EXPECT_EQ(DisplayRow_ArabicForm(c.c, f), c.forms[f]) << std::hex << c.c << " form " << f;
    }
    // A form index past 3 and a character that is no Arabic letter both give 0 and must not read
    // beyond the table.
    EXPECT_EQ(DisplayRow_ArabicForm(0x0628, 4), 0);
    EXPECT_EQ(DisplayRow_ArabicForm(0x0041, 0), 0);

    struct LigatureCase {
        uint16_t c, partner, isolated, final;
    };
    // Only the four alefs pair with lam. U+0624 and U+0620 lie within the eight ligature rows but
    // have no ligature, and U+0628 is the first character past those rows.
    for (const LigatureCase& c : {LigatureCase{0x0622, 0x0644, 0xFEF5, 0xFEF6}, {0x0623, 0x0644, 0xFEF7, 0xFEF8},
                                  {0x0625, 0x0644, 0xFEF9, 0xFEFA}, {0x0627, 0x0644, 0xFEFB, 0xFEFC},
                                  {0x0624, 0, 0, 0}, {0x0620, 0, 0, 0}, {0x0628, 0, 0, 0}}) {
        EXPECT_EQ(DisplayRow_LamAlefPartner(c.c), c.partner) << std::hex << c.c;
        EXPECT_EQ(DisplayRow_LamAlefForm(c.c, 0), c.isolated) << std::hex << c.c;
        EXPECT_EQ(DisplayRow_LamAlefForm(c.c, 1), c.final) << std::hex << c.c;
        // A lam-alef never joins to the letter after it, so it has no initial form.
        EXPECT_EQ(DisplayRow_LamAlefForm(c.c, 2), 0);
    }

    // A composed value of 0 means that the pair stays two characters.
    struct ComposeCase {
        uint16_t base, mark, composed;
    };
    // U+1EDC is reached from O grave with a horn and from O horn with a grave, since the two marks
    // have different combining classes. The zeros include pairs that Unicode does compose but the
    // tables omit: o with U+030B, whose mark is not covered, and Greek alpha with an acute, which
    // is not Latin.
    for (const ComposeCase& c :
         {ComposeCase{'A', 0x0300, 0x00C0}, {'a', 0x0301, 0x00E1}, {'N', 0x0303, 0x00D1}, {'o', 0x0304, 0x014D},
          {'g', 0x0306, 0x011F}, {'Z', 0x0307, 0x017B}, {'y', 0x0308, 0x00FF}, {'a', 0x030A, 0x00E5},
          {'c', 0x030C, 0x010D}, {'U', 0x031B, 0x01AF}, {'e', 0x0323, 0x1EB9}, {'c', 0x0327, 0x00E7},
          {'a', 0x0328, 0x0105}, {0x00D2, 0x031B, 0x1EDC}, {0x01A0, 0x0300, 0x1EDC}, {0x0102, 0x0323, 0x1EB6},
          {'o', 0x030B, 0}, {'a', 0x0305, 0}, {'1', 0x0301, 0}, {0x0391, 0x0301, 0},
          {0x05D0, 0x05B7, 0xFB2E}, {0x05D0, 0x05B8, 0xFB2F}, {0x05D5, 0x05B9, 0xFB4B}, {0x05D1, 0x05BF, 0xFB4C},
          {0x05E9, 0x05C1, 0xFB2A}, {0x05E9, 0x05C2, 0xFB2B}, {0xFB49, 0x05C1, 0xFB2C}, {0xFB2B, 0x05BC, 0xFB2D},
          {0x05D9, 0x05B4, 0}, {0x05D0, 0x05B0, 0}})
        EXPECT_EQ(DisplayRow_Compose(c.base, c.mark), c.composed) << std::hex << c.base << " + " << c.mark;

    EXPECT_TRUE(DisplayRow_IsJoiningTransparent(kFatha));
    EXPECT_TRUE(DisplayRow_IsJoiningTransparent(0x0301));
    // These are the first and last characters of three ranges of invisible controls, so a bound
    // that is off by one fails here.
    for (uint16_t c : {0x200E, 0x200F, 0x202A, 0x202E, 0x206A, 0x206F})
        EXPECT_TRUE(DisplayRow_IsJoiningTransparent(c)) << std::hex << c;
    // The zero-width joiner must not be skipped like the other controls, because it causes joining
    // itself. U+2029 lies just below the range that starts at U+202A. The braces give all elements
    // one type, which the list in the loop needs.
    for (uint16_t c : {kZwj, kBeh, kAlef, kLam, uint16_t{' '}, uint16_t{0x2029}})
        EXPECT_FALSE(DisplayRow_IsJoiningTransparent(c)) << std::hex << c;
}

}  // namespace
