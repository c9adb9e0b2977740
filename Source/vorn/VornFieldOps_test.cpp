/*
 * Exercises the field operations without a terminal: a small grid stands in for the screen, an
 * owner object supplies the edit mode and other settings, and the tests compare text, flags, drawn
 * cells and printed cells. Most tests run a table in which each row builds a fresh field, acts on
 * it, checks it and deletes it, so no text or caret carries over. The owner's settings do carry
 * over inside one test, so a row that depends on one must set it before typing. Fields are filled
 * from host bytes, which is why the character map runs for the whole suite.
 */
#include "vorn/VornFieldOps.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/charmap/charmapTestSupport.h"
#include "vorn/VornTestGrid.h"

namespace {

class VornFieldOpsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(charmap_test::Restart(), OSL_OK); }
    static void TearDownTestSuite() { fin_chs(); }

    // Members are built in the order they are declared, so the grid has to stay ahead of the owner
    // that takes its address. Each test gets its own fixture, and with it an owner with fresh
    // settings.
    VornGrid grid{24, 80};
    VornGridOwner owner{&grid};

    // An entry field of `length` cells at row 2, column 10 holding the host text `text` (ISO 8859-1).
    VornField* Entry(uint32_t length, const char* text, uint8_t s = VORN_TYPE_ENTRY, uint8_t f = 0)
    {
        VornField* field = new VornField(&owner, 1, 2, 10, length);
        // The charset pair has to be in place before the text, because SetHostText converts the
        // bytes with the field's own pair.
        field->SetCharsetPair(8, owner.partners);
        VornField_SetSF(field, s, f);
        // EXPECT is used because gtest's ASSERT macros cannot stand in a function that returns a
        // value. The caller owns the returned field and deletes it.
        EXPECT_TRUE(VornField_SetHostText(field, reinterpret_cast<const uint8_t*>(text), (uint32_t)strlen(text)));
        return field;
    }
    // Narrows the text to ASCII for readable comparisons. Anything from 0x80 up becomes '?', so
    // tests of such characters compare VornField_RawText instead.
    static std::string Text(const VornField* f)
    {
        std::string s;
        for (uint16_t u : VornField_Text(f))
            s.push_back(u < 0x80 ? (char)u : '?');
        return s;
    }
};

// Keys as typed: characters, or {B} backspace, {D} delete, {E} erase input, {L} left, {R} right.
int32_t Type(VornField* f, const std::string& keys)
{
    // Only the result of the last key is returned; an empty key string gives VORN_EDIT_DONE.
    int32_t last = VORN_EDIT_DONE;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == '{') {
            char k = keys[i + 1];
            // Together with the loop's own step this passes over three characters: for "{B}X" the
            // index goes from 0 to 2 and then to 3, the X. An opening brace must therefore be
            // followed by one letter and a closing brace.
            i += 2;
            uint16_t key = k == 'B' ? VORN_KEY_BACKSPACE : k == 'D' ? VORN_KEY_DELETE : k == 'E' ? VORN_KEY_ERASE_INPUT
                         : k == 'L' ? VORN_KEY_LEFT : VORN_KEY_RIGHT;
            last = VornField_EditKey(f, key);
        } else {
            // The cast keeps a byte from 0x80 up from being sign-extended into a different UTF-16
            // unit.
            last = VornField_TypeChar(f, (uint8_t)keys[i]);
        }
    }
    return last;
}

// Each row starts from host text and places the caret itself. In "X{B}" for the first mode, X
// replaces ABC and leaves the field modified and not complete; the backspace then empties it,
// which brings back ABC, unmodified and complete.
TEST_F(VornFieldOpsTest, EditModesGiveTheExpectedText)
{
    // The same numbers that HandleKey gives to m_editMode: Ctrl+F 0, Ctrl+R 1, Ctrl+I 2 and Ctrl+U
    // 3.
    enum { FLD = 0, REP = 1, INS = 2, FCUR = 3 };
    const struct {
        const char* name;
        int mode;
        uint32_t length;
        const char* start;
        uint32_t caret;
        const char* keys;
        int32_t result;     // of the last key
        const char* text;
        bool modified, complete;
    } cases[] = {
        {"fld: first character clears a complete field", FLD, 5, "ABC", 3, "X", VORN_EDIT_DONE, "X", true, false},
        {"fcur: the same", FCUR, 5, "ABC", 0, "XY", VORN_EDIT_DONE, "XY", true, false},
        {"rep: overwrite the middle", REP, 5, "ABC", 1, "X", VORN_EDIT_DONE, "AXC", true, false},
        {"rep: append at the end", REP, 5, "ABC", 3, "X", VORN_EDIT_DONE, "ABCX", true, false},
        {"rep: a full field refuses at its end", REP, 3, "ABC", 3, "X", VORN_EDIT_REFUSED, "ABC", false, true},
        {"ins: insert at the caret", INS, 5, "ABC", 1, "X", VORN_EDIT_DONE, "AXBC", true, false},
        {"ins: a full field refuses", INS, 3, "ABC", 1, "X", VORN_EDIT_REFUSED, "ABC", false, true},
        {"fld: backspace refused once complete", FLD, 5, "ABC", 3, "{B}", VORN_EDIT_REFUSED, "ABC", false, true},
        {"fld: emptied by backspace returns to the host text", FLD, 5, "ABC", 3, "X{B}", VORN_EDIT_DONE, "ABC",
         false, true},
        {"ins: backspace before the caret", INS, 5, "ABC", 2, "{B}", VORN_EDIT_DONE, "AC", true, false},
        {"rep: emptied with empty host text is unmodified", REP, 5, "", 0, "X{B}", VORN_EDIT_DONE, "", false, false},
        {"fld: delete clears the whole field", FLD, 5, "ABC", 1, "{D}", VORN_EDIT_DONE, "", true, true},
        {"fld: delete of an empty host field stays unmodified", FLD, 5, "", 0, "{D}", VORN_EDIT_DONE, "", false,
         true},
        {"rep: delete erases from the caret", REP, 5, "ABC", 1, "{D}", VORN_EDIT_DONE, "A", true, false},
        {"ins: erase input from after the caret", INS, 5, "ABC", 1, "{E}", VORN_EDIT_DONE, "AB", true, false},
        {"rep: arrows move the caret, then type", REP, 5, "ABC", 0, "{R}{R}X", VORN_EDIT_DONE, "ABX", true, false},
        {"rep: right at the end is not the field's", REP, 5, "ABC", 3, "{R}", VORN_EDIT_UNUSED, "ABC", false, true},
        {"fcur: arrows leave the field", FCUR, 5, "ABC", 1, "{L}", VORN_EDIT_UNUSED, "ABC", false, true},
    };
    for (const auto& c : cases) {
        owner.editMode = c.mode;
        VornField* f = Entry(c.length, c.start);
        f->caret = c.caret;
        // EXPECT lets the remaining rows run after a failure and still reaches the delete; the
        // row's name tells which one failed.
        EXPECT_EQ(Type(f, c.keys), c.result) << c.name;
        EXPECT_EQ(Text(f), c.text) << c.name;
        EXPECT_EQ(f->IsModified(), c.modified) << c.name;
        EXPECT_EQ(f->IsComplete(), c.complete) << c.name;
        delete f;
    }
}

TEST_F(VornFieldOpsTest, CharacterRulesOfTheField)
{
    owner.editMode = 2;
    struct Case {
        const char* name;
        uint32_t s;     // S byte
        // The attribute constants hold the S byte in bits 0 to 7 and the F byte in bits 8 to 15,
        // so the rows shift F constants down by 8.
        uint32_t f;     // F byte
        bool upper, ignoreBarcode;
        uint16_t ch;
        int32_t result;
        // The first stored unit, or 0 when the field must stay empty.
        uint16_t stored;
    };
    const Case cases[] = {
        {"numeric refuses a letter", VORN_TYPE_ENTRY | VORN_ATTR_NUM, 0, false, false, 'A', VORN_EDIT_REFUSED, 0},
        {"numeric takes a digit", VORN_TYPE_ENTRY | VORN_ATTR_NUM, 0, false, false, '7', VORN_EDIT_DONE, '7'},
        {"numeric takes a valid sign", VORN_TYPE_ENTRY | VORN_ATTR_NUM, 0, false, false, '-', VORN_EDIT_DONE, '-'},
        {"barcode-only refuses typing", VORN_TYPE_ENTRY, VORN_ATTR_BCODE >> 8, false, false, 'A', VORN_EDIT_REFUSED,
         0},
        {"barcode-only with the attribute ignored", VORN_TYPE_ENTRY, VORN_ATTR_BCODE >> 8, false, true, 'A',
         VORN_EDIT_DONE, 'A'},
        {"upper case", VORN_TYPE_ENTRY, 0, true, false, 'q', VORN_EDIT_DONE, 'Q'},
        {"a character the charset cannot hold", VORN_TYPE_ENTRY, 0, false, false, 0x4E00, VORN_EDIT_REFUSED, 0},
        {"a fixed field takes nothing", VORN_TYPE_FIXED, 0, false, false, 'A', VORN_EDIT_REFUSED, 0},
        {"a switched-off field takes nothing", VORN_TYPE_ENTRY, VORN_ATTR_FIELD_OFF >> 8, false, false, 'A',
         VORN_EDIT_REFUSED, 0},
    };
    for (const auto& c : cases) {
        owner.upper = c.upper;
        owner.ignoreBarcode = c.ignoreBarcode;
        VornField* f = Entry(4, "", (uint8_t)c.s, (uint8_t)c.f);
        EXPECT_EQ(VornField_TypeChar(f, c.ch), c.result) << c.name;
        auto t = VornField_Text(f);
        EXPECT_EQ(t.empty() ? 0 : t[0], c.stored) << c.name;
        delete f;
    }
}

// With two cells and auto-tab, 'A' leaves one cell free and is simply done. The second character
// fills the field with the caret at 2, and the result changes to VORN_EDIT_EXIT.
TEST_F(VornFieldOpsTest, AutoTabAndTypedBytesInTheFieldCharset)
{
    owner.editMode = 0;
    VornField* f = Entry(2, "", VORN_TYPE_ENTRY, VORN_ATTR_ATAB >> 8);
    EXPECT_EQ(VornField_TypeChar(f, 'A'), VORN_EDIT_DONE);
    EXPECT_EQ(VornField_TypeChar(f, 0xE9), VORN_EDIT_EXIT);   // full with the caret at its end
    EXPECT_EQ(VornField_RawText(f), (std::vector<uint8_t>{'A', 0xE9}));
    delete f;

    // In an EBCDIC field the typed character keeps its EBCDIC byte for the reply.
    VornField* e = Entry(4, "");
    // Changing the pair after Entry is harmless here because the field is still empty; only the
    // character typed next uses it.
    e->SetCharsetPair(9, owner.partners);
    EXPECT_EQ(VornField_TypeChar(e, 'A'), VORN_EDIT_DONE);
    EXPECT_EQ(VornField_RawText(e), (std::vector<uint8_t>{0xC1}));
    delete e;
}

// Leaving must both report the outcome and set the complete state to match it. The field has 6
// cells and no mask is that long, so a refusal of "12" against "###" comes from the mask and not
// from the field's length.
TEST_F(VornFieldOpsTest, LeavingValidatesAgainstTheMask)
{
    const struct {
        const char* mask;
        uint8_t kind;
        const char* typed;
        bool leaves;
    } cases[] = {
        {"###", VORN_MATCH_VISIBLE, "12", false},   // shorter than the mask
        {"###", VORN_MATCH_VISIBLE, "123", true},
        {"###", VORN_MATCH_HIDDEN, "12A", false},
        {"^_&", VORN_MATCH_VISIBLE, "AbZ", true},
        {"^_&", VORN_MATCH_VISIBLE, "abZ", false},
        {"|\"?", VORN_MATCH_VISIBLE, "9 ;", true},
        {"|\"?", VORN_MATCH_VISIBLE, "9 a", false},
        {"AB-", VORN_MATCH_VISIBLE, "AB-", true},
        {"AB-", VORN_MATCH_VISIBLE, "AB+", false},
        {"P1", VORN_MATCH_AIAG, "P1234", true},     // typed AIAG content must begin with the mask
        {"P1", VORN_MATCH_AIAG, "1234", false},
    };
    owner.editMode = 0;
    for (const auto& c : cases) {
        VornField* f = Entry(6, "");
        ASSERT_TRUE(VornField_SetMask(f, (const uint8_t*)c.mask, (uint32_t)strlen(c.mask), c.kind));
        Type(f, c.typed);
        EXPECT_EQ(VornField_Leave(f), c.leaves) << c.mask << " " << c.typed;
        EXPECT_EQ(f->IsComplete(), c.leaves) << c.mask << " " << c.typed;
        delete f;
    }
    // A field that was not modified passes whatever its text.
    VornField* f = Entry(6, "x");
    // The text came from the host and does not fit the mask, yet validation passes because nothing
    // was typed.
    VornField_SetMask(f, (const uint8_t*)"###", 3, VORN_MATCH_VISIBLE);
    EXPECT_TRUE(VornField_Validate(f));
    delete f;
}

TEST_F(VornFieldOpsTest, DrawingFillsHidesAndJustifies)
{
    owner.editMode = 0;
    const struct {
        const char* name;
        uint8_t s, f;
        const char* text;
        bool current;
        const char* cells;   // the field's 6 cells on the grid
        uint32_t video;      // video of the first text cell
    } cases[] = {
        {"entry fill", VORN_TYPE_ENTRY, 0, "AB", false, "AB....", 0},
        {"fixed fill", VORN_TYPE_FIXED, 0, "AB", false, "AB    ", 0},
        {"echo off", VORN_TYPE_ENTRY | VORN_ATTR_ECHO_N, 0, "AB", false, "**....", 0},
        {"right-justified", VORN_TYPE_ENTRY | VORN_ATTR_JUST_R, 0, "AB", false, "....AB", 0},
        {"switched off", VORN_TYPE_ENTRY, VORN_ATTR_FIELD_OFF >> 8, "AB", false, "      ", 0},
        {"reverse video", VORN_TYPE_FIXED, 0x30, "AB", false, "AB    ", 32},
        {"text longer than the field scrolls", VORN_TYPE_ENTRY, 0, "ABCDEFGH", false, "ABCDEF", 0},
    };
    for (const auto& c : cases) {
        grid.Clear();
        // The cells are dirtied first, so a cell that drawing fails to write shows up as '#' in
        // the comparison.
        for (uint32_t i = 0; i < 6; ++i)
            grid.cells[2 * 80 + 10 + i].ch = '#';
        VornField* f = Entry(6, c.text, c.s, c.f);
        VornField_Draw(f, 24, 80, c.current);
        EXPECT_EQ(grid.Ascii(2, 10, 6), c.cells) << c.name;
        // A switched-off field shows no text whose video could be checked. For a right-justified
        // field the first text cell is column 14: 10 plus 6 cells minus 2 characters.
        if (!(c.f & (VORN_ATTR_FIELD_OFF >> 8)))
            EXPECT_EQ(grid.At(2, c.s & VORN_ATTR_JUST_R ? 14 : 10).video, c.video) << c.name;
        EXPECT_EQ(grid.At(2, 9).ch, ' ') << c.name;    // nothing outside the field
        EXPECT_EQ(grid.At(2, 16).ch, ' ') << c.name;
        delete f;
    }
    // The caret of the current entry field, and a field cut at the last column.
    VornField* f = Entry(6, "AB");
    // A caret behind both characters puts the cursor at column 10 + 2 = 12.
    f->caret = 2;
    VornField_Draw(f, 24, 80, true);
    EXPECT_TRUE(grid.caret);
    EXPECT_EQ(grid.cursorRow, 2u);
    EXPECT_EQ(grid.cursorColumn, 12u);
    // From column 77 only columns 77 to 79 are left on an 80-column row, so three of the six cells
    // are drawn.
    f->column = 77;
    VornField_Draw(f, 24, 80, false);
    EXPECT_EQ(grid.Ascii(2, 77, 3), "AB.");
    delete f;
}

TEST_F(VornFieldOpsTest, PrintTextOfAField)
{
    // ECHO=N hides the two characters only; the three empty cells keep the fill character.
    VornField* f = Entry(5, "AB", VORN_TYPE_ENTRY | VORN_ATTR_ECHO_N);
    EXPECT_EQ(VornField_PrintText(f, '.'), (std::vector<uint16_t>{'*', '*', '.', '.', '.'}));
    delete f;
    // One character in four cells leaves three fill cells, which come first because the text sits
    // at the right end.
    VornField* r = Entry(4, "7", VORN_TYPE_FIXED | VORN_ATTR_JUST_R);
    EXPECT_EQ(VornField_PrintText(r, ' '), (std::vector<uint16_t>{' ', ' ', ' ', '7'}));
    delete r;
}

} // namespace
