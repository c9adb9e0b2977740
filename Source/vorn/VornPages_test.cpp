// Pages, fields, keys, scans and the local menu of a terminal in plain memory: a recorded host stream builds a
// page whose cells are read back, and the operator's input gives the exact reply bytes.
#include <gtest/gtest.h>

#include <string>

#include "foundation/charmap/charmapTestSupport.h"
#include "foundation/util/Crc16.h"
#include "vorn/VornFieldOps.h"
#include "vorn/VornMemoryTerminal.h"
#include "vorn/VornTypingTestSupport.h"

namespace {

char N(int n) { return static_cast<char>(48 + n); }
std::string L(const std::string& s) { return std::string(1, N(static_cast<int>(s.size()))) + s; }

class VornPagesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(charmap_test::Restart(), OSL_OK); }
    static void TearDownTestSuite() { fin_chs(); }
    void SetUp() override
    {
        t.m_cfg.charset = 123;  // what "$c1" selects: the mixed Japanese EBCDIC pair
        ASSERT_TRUE(t.StartLikeTheSession());
        t.RunHost();
        t.sent.clear();
    }
    // The plain single-byte set for the tests that type.
    void Latin1() { Host(std::string("$") + L("c0")); }
    void Host(const std::string& s)
    {
        t.Host(s);
        t.RunHost();
    }
    std::string Cells(uint32_t row, uint32_t col, uint32_t n) { return t.Row(row).substr(col, n); }
    VornField* Field(int n) { return t.GetField(t.WorkPage(), n); }
    VornMemoryTerminal t;
};

// Entry field n at (row, col): S byte, F byte, length.
std::string Item(int n, int row, int col, uint8_t s, uint8_t f, int len)
{
    return std::string("i") + N(n) + N(row) + N(col) + char(s) + char(f) + N(len);
}

TEST_F(VornPagesTest, ARecordedStreamBuildsThePageReadBackCellByCell)
{
    std::vector<uint8_t> dbcs = charmap_test::ReadAll(charmap_test::ReferenceFile("vorn_dbcs_text.ibm930"));
    std::vector<uint8_t> utf8 = charmap_test::ReadAll(charmap_test::ReferenceFile("vorn_dbcs_text.utf8"));
    ASSERT_FALSE(dbcs.empty());
    const std::string stream =
        // '%' (not '$') so that each charset change takes its turn among the field commands.
        std::string("%") + L("c0") + "s0d0" + "D26Dec190930" +
        "f" + N(0) + N(0) + N(2) + L("Order entry") +                 // fixed
        Item(1, 2, 10, 0x03, 0x00, 8) + "u" + N(1) + L("ABC") +        // entry, fill after the text
        Item(2, 3, 10, 0x02, 0x00, 5) +                                 // system: time
        Item(3, 4, 10, 0x0A, 0x00, 9) +                                 // system, ECHO=N: date
        Item(4, 5, 10, 0x0B, 0x00, 6) + "u" + N(4) + L("pw") +         // entry, ECHO=N
        Item(5, 6, 10, 0x13, 0x00, 6) + "u" + N(5) + L("42") +         // entry, right-justified
        Item(6, 7, 10, 0x03, 0x02, 6) + "u" + N(6) + L("gone") +       // FIELD=OFF
        Item(7, 8, 10, 0x03, 0x00, 5) + "v" + N(7) + L("###") +        // visible mask (also its text)
        Item(8, 9, 10, 0x03, 0x30, 4) + "u" + N(8) + L("rv") +         // reverse video
        std::string("%") + L("c1") +
        "f" + N(9) + N(11) + N(4) + N((int)dbcs.size()) + std::string(dbcs.begin(), dbcs.end()) +
        std::string("%") + L("c0") +
        "f" + N(10) + N(30) + N(0) + L("clipped");                      // row past the screen: the last row
    // Cut anywhere, the page is the same.
    for (size_t cut : {stream.size(), size_t(7), size_t(40), stream.size() - 3}) {
        VornMemoryTerminal u;
        u.m_cfg.charset = 123;
        ASSERT_TRUE(u.StartLikeTheSession());
        u.RunHost();
        u.Host(stream.substr(0, cut));
        if (cut < stream.size())
            u.Host(stream.substr(cut));
        u.RunHost();
        const struct { uint32_t row, col, n; const char* cells; } table[] = {
            {0, 0, 16, "  Order entry   "},
            {2, 10, 9, "ABC..... "},
            {3, 10, 6, "09:30 "},
            {4, 10, 10, "19-Dec-26 "},
            {5, 10, 7, "**.... "},
            {6, 10, 7, "....42 "},
            {7, 10, 7, "       "},
            {8, 10, 6, "###.. "},
            {9, 10, 5, "rv.. "},
            {23, 0, 8, "clipped "},
        };
        for (const auto& c : table)
            EXPECT_EQ(u.Row(c.row).substr(c.col, c.n), c.cells) << "row " << c.row << " cut " << cut;
        EXPECT_EQ(u.attrs[9 * 80 + 10], 32u) << "reverse video is the table's entry 3";
        EXPECT_EQ(u.attrs[8 * 80 + 10], 0u);
        // The double-byte field: the characters iconv converted, a blank for each shift.
        VornField* f = u.GetField(u.WorkPage(), 9);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(VornField_RawText(f), dbcs) << "the field keeps exactly the bytes that arrived";
        std::u16string shown;
        for (uint32_t c = 4; c < 80 && u.screen[11 * 80 + c] != ' ' ; ++c)
            shown.push_back((char16_t)u.screen[11 * 80 + c]);
        EXPECT_EQ(shown.size(), 2u) << "\"AB\" before the first shift";
        std::vector<uint16_t> text = VornField_Text(f);
        size_t shifts = 0;
        for (uint8_t b : dbcs)
            shifts += b == 0x0E || b == 0x0F;
        EXPECT_EQ(text.size(), shifts + (dbcs.size() - shifts) - (dbcs.size() - shifts - 6) / 2);
    }
    // The field read back to the host returns the same bytes.
    Host(stream);
    t.sent.clear();
    Host(std::string("r") + N(9));
    ASSERT_EQ(t.sent.size(), 1u);
    EXPECT_EQ(t.sent[0], std::string("R=") + N(9) + N((int)dbcs.size()) + std::string(dbcs.begin(), dbcs.end()));
    // Out-of-range and absent fields change nothing and say so.
    t.log.clear();
    Host(std::string("c/") + "c" + N(99) + "s" + N(16));
    EXPECT_NE(t.log.find("Illegal field number: -1"), std::string::npos) << t.log;
    EXPECT_NE(t.log.find("Bad field: 99"), std::string::npos) << t.log;
    EXPECT_NE(t.log.find("Select bad page: 16"), std::string::npos) << t.log;
}

TEST_F(VornPagesTest, TypedFieldsAndAFunctionKeyGiveTheExactReply)
{
    Latin1();
    Host("s0d0" + Item(2, 1, 0, 0x03, 0, 5) + Item(5, 2, 0, 0x03, 0, 5) + Item(7, 3, 0, 0x03, 0, 5) + "o" + N(2));
    ASSERT_EQ(t.GetLock(), VORN_UNLOCKED);
    for (char c : std::string("12"))
        t.KeyHandler((uint8_t)c);
    t.KeyHandler(0xE0A0);  // Tab: field 5
    t.KeyHandler(0xE0A0);  // field 7, untouched
    t.KeyHandler(0xE0B1);  // Shift+Tab: back to 5
    t.KeyHandler(9);       // Ctrl+I: insert mode
    for (char c : std::string("xy"))
        t.KeyHandler((uint8_t)c);
    t.KeyHandler(0xE003);  // F3
    ASSERT_EQ(t.sent.size(), 1u);
    EXPECT_EQ(t.sent[0], std::string("F") + N(3) + N(5) + "=" + N(2) + L("12") + "=" + N(5) + L("xy"));
    EXPECT_FALSE(Field(2)->IsModified());
    EXPECT_FALSE(Field(5)->IsModified());
    EXPECT_NE(t.GetLock(), VORN_UNLOCKED);
    // Locked: keys are refused with the error beep and change nothing.
    size_t beeps = t.sounds.size();
    t.KeyHandler('z');
    EXPECT_EQ(t.sounds.size(), beeps + 1);
    EXPECT_EQ(VornField_TextCount(Field(5)), 2u);
}

TEST_F(VornPagesTest, MandatoryFieldAndValidationRefuseTheKey)
{
    Latin1();
    // Field 1 is mandatory (E byte bit 3).
    Host("s0d0" + Item(1, 1, 0, 0x03, 0, 3) + "b" + N(1) + char(0x08) + Item(2, 2, 0, 0x03, 0, 3) + "v" + N(2) + L("###") +
         "o" + N(2));
    t.sent.clear();
    t.KeyHandler('1');
    t.KeyHandler('2');
    t.KeyHandler(0xE001);  // two digits of three: the field cannot be left
    EXPECT_TRUE(t.sent.empty());
    t.KeyHandler('3');
    t.KeyHandler(13);      // Enter = F0: field 1 is mandatory and still empty
    EXPECT_TRUE(t.sent.empty());
    ASSERT_TRUE(t.IsAdvisoryShown());
    EXPECT_EQ(t.Row(24).substr(0, 9), "ME Error!");
    EXPECT_EQ(t.WorkPage()->currentField, 1);
}

TEST_F(VornPagesTest, AScanFillsTheAiagFieldOutOfCursorOrder)
{
    Latin1();
    // Field 3 takes scans that begin with "P"; the cursor is in field 1.
    Host("s0d0" + Item(1, 1, 0, 0x03, 0, 6) + Item(3, 5, 0, 0x03, 0, 8) + "y" + N(3) + char(0x01) + L("P") +
         "o" + N(1));
    const std::u16string scan = u"P4711";
    t.ScanHandler(reinterpret_cast<const uint16_t*>(scan.data()), (uint32_t)scan.size());
    VornField* f = Field(3);
    EXPECT_TRUE(f->IsModified());
    EXPECT_EQ(f->textState, VORN_TEXT_SCANNED);
    EXPECT_EQ(t.Row(5).substr(0, 8), "4711....") << "DISP=N shows the scan without its mask";
    EXPECT_EQ(VornField_TextCount(Field(1)), 0u);
    t.sent.clear();
    t.KeyHandler(0xE001);
    ASSERT_EQ(t.sent.size(), 1u);
    EXPECT_EQ(t.sent[0], std::string("F") + N(1) + N(1) + "=" + N(3) + L("P4711"));

    // With the TX flag the scan that fills the field sends function key 0 by itself.
    Host(std::string("E") + Item(4, 6, 0, 0x03, 0, 8) + "y" + N(4) + char(0x04) + L("Q") + "o" + N(4));
    t.sent.clear();
    const std::u16string second = u"Q9";
    t.ScanHandler(reinterpret_cast<const uint16_t*>(second.data()), (uint32_t)second.size());
    ASSERT_EQ(t.sent.size(), 1u);
    EXPECT_EQ(t.sent[0], std::string("F") + N(0) + N(4) + "=" + N(4) + L("Q9"));
}

// Characters typed into a field of the mixed Japanese pair keep the bytes iconv gives them: single-byte
// characters in the single-byte half, double-byte ones as their two bytes (the shifts belong to the field's
// text, not to a character); a character neither half holds is refused.
TEST_F(VornPagesTest, TypedDoubleByteCharactersKeepIconvsBytes)
{
    const VornTypedReference ref = ReadTypedReference();
    ASSERT_FALSE(ref.typed.empty() || ref.bytes.empty());
    const std::u16string& typed = ref.typed;
    const std::string& expected = ref.bytes;
    Host("s0d0" + Item(1, 2, 0, 0x03, 0x00, 30) + "o" + N(1));
    ASSERT_EQ(t.GetLock(), VORN_UNLOCKED);
    for (char16_t c : typed)
        t.KeyHandler(static_cast<uint16_t>(c));
    const size_t beeps = t.sounds.size();
    t.KeyHandler(0x05D0);  // Hebrew alef: in neither half of the pair
    EXPECT_EQ(t.sounds.size(), beeps + 1) << "refused with the error beep";
    t.KeyHandler(0xE001);
    ASSERT_EQ(t.sent.size(), 1u);
    EXPECT_EQ(t.sent[0], std::string("F") + N(1) + N(1) + "=" + N(1) + N((int)expected.size()) + expected);
    // What the window shows is what was typed, each double-byte character over two cells.
    std::u16string shown;
    for (uint32_t c = 0; c < 30; ++c)
        if (t.screen[2 * 80 + c] != 0xFEFF && t.screen[2 * 80 + c] != '.' && t.screen[2 * 80 + c] != 0)
            shown.push_back(static_cast<char16_t>(t.screen[2 * 80 + c]));
    EXPECT_EQ(shown, typed);
}

TEST_F(VornPagesTest, LocalMenuShowsTheSlotsAndComesBack)
{
    Latin1();
    Host("s0d0f" + std::string(1, N(0)) + N(0) + N(0) + L("host screen") + "L" + "A" + "1" + L("Stock count"));
    t.KeyHandler(12);  // Ctrl+L
    EXPECT_EQ(t.Row(0).substr(5, 10), "LOCAL MENU");
    EXPECT_EQ(t.Row(1).substr(0, 16), "F1 - Stock count");
    EXPECT_EQ(t.Row(9).substr(0, 16), "F9 - Select Host");
    EXPECT_EQ(t.GetLock(), VORN_UNLOCKED);
    t.KeyHandler(0xE00A);  // F10: no procedure, leaves the menu
    EXPECT_EQ(t.m_localMode, 0);
    EXPECT_EQ(t.Row(0).substr(0, 11), "host screen");
}

} // namespace

namespace {

class VornKeysTest : public VornPagesTest {
protected:
    void SetUp() override
    {
        VornPagesTest::SetUp();
        Latin1();
    }
};

TEST_F(VornKeysTest, SoftKeysWakeAndTheSpecialKeys)
{
    t.m_cfg.softKeyValues[2] = 0xE005;  // soft key 3 sends F5
    Host("s0d0" + Item(1, 1, 0, 0x03, 0, 4) + "o" + N(1));
    t.KeyHandler(0xE0B1 + 3);
    ASSERT_EQ(t.sent.size(), 1u);
    EXPECT_EQ(t.sent[0].substr(0, 2), std::string("F") + N(5));
    // The host's wake acts as the key, once the session is unlocked again.
    t.sent.clear();
    Host(std::string("W") + N(7) + "o" + N(1) + "W" + N(7) + "W" + N(64));
    ASSERT_EQ(t.sent.size(), 1u) << "the first 'W' came while locked";
    EXPECT_EQ(t.sent[0].substr(0, 2), std::string("F") + N(7));
    EXPECT_NE(t.log.find("illegal function key: 64"), std::string::npos);
    // Clear (a block-mode host key) is function key 51.
    t.sent.clear();
    Host(std::string("o") + N(1));
    t.KeyHandler(0xE094);
    ASSERT_EQ(t.sent.size(), 1u);
    EXPECT_EQ(t.sent[0].substr(0, 2), std::string("F") + N(51));
}

TEST_F(VornKeysTest, EnterAsNextFieldSendsTheAutomaticTransmission)
{
    t.m_cfg.enterToF0 = false;
    // Field 1 has the transmit attribute (S bit 2), field 2 has not.
    Host("s0d0" + Item(1, 1, 0, 0x07, 0, 4) + Item(2, 2, 0, 0x03, 0, 4) + "o" + N(2));
    t.KeyHandler(13);  // from a field without it: just the next field
    EXPECT_TRUE(t.sent.empty());
    EXPECT_EQ(t.WorkPage()->currentField, 1);
    t.KeyHandler('5');
    t.KeyHandler(0xE0A0);  // Tab never transmits
    EXPECT_TRUE(t.sent.empty());
    EXPECT_EQ(t.WorkPage()->currentField, 2);
    t.KeyHandler(0xE0B1);
    t.KeyHandler('6');
    t.KeyHandler(13);
    ASSERT_EQ(t.sent.size(), 1u);
    EXPECT_EQ(t.sent[0], std::string("%") + N(1) + "=" + N(1) + L("6"));
}

TEST_F(VornKeysTest, ATouchedButtonRunsItsProcedure)
{
    // Procedure '2' sets the font; field 3 is a button for it.
    Host("P2F" + std::string(1, N(9)) + "B" + "s0d0f" + N(3) + N(4) + N(4) + L("[OK]") + "g" + N(3) + "B" + N(2) +
         "o/");
    t.fontSizes.clear();
    t.TouchHandler(4, 5);
    t.RunHost();
    EXPECT_EQ(t.fontSizes, (std::vector<uint32_t>{9}));
    // Three Ctrl+C within two seconds end the session with "User request".
    t.KeyHandler(3);
    t.clockMs += 500;
    t.KeyHandler(3);
    t.clockMs += 500;
    t.KeyHandler(3);
    EXPECT_TRUE(t.IsFatalShown());
    EXPECT_EQ(t.Row(24).substr(0, 19), "RESET: User request");
}

TEST_F(VornKeysTest, SerialInputFillsSerialFieldsAndABadCrcChangesNothing)
{
    t.m_cfg.serialIn = true;
    t.m_cfg.serialSiMode = 0;  // field mode
    t.m_cfg.serialSiCrc = true;
    t.m_serialCharset = 8;
    t.m_deframer.Configure(10, 13, true);
    t.m_runState = 1;
    // Two serial entry fields (E bit 0 on entry fields), and an ordinary one with the cursor.
    Host("s0d0" + Item(1, 1, 0, 0x03, 0, 4) + "b" + N(1) + char(0x01) + Item(2, 2, 0, 0x03, 0, 4) + "b" + N(2) +
         char(0x01) + Item(3, 3, 0, 0x03, 0, 4) + "o" + N(3));
    auto frame = [](const std::string& data, bool damage) {
        std::string block = data;
        uint16_t crc = Crc16_Compute(nullptr, data.data(), (uint32_t)data.size());
        block += char(crc & 0xFF);
        block += char(crc >> 8);
        std::string wire = "\n";
        for (unsigned char b : block)
            wire += (b == 0x10 || b == '\n' || b == '\r') ? std::string("\x10") + char(~b) : std::string(1, char(b));
        if (damage)
            wire[1] ^= 0x01;
        return wire + "\r";
    };
    std::string bad = frame("123456", true);
    t.SerialHandler((const uint8_t*)bad.data(), (uint32_t)bad.size());
    EXPECT_EQ(VornField_TextCount(Field(1)), 0u);
    EXPECT_EQ(VornField_TextCount(Field(2)), 0u);
    std::string good = frame("123456", false);
    t.SerialHandler((const uint8_t*)good.data(), (uint32_t)good.size());
    EXPECT_EQ(t.Row(1).substr(0, 4), "1234");
    EXPECT_EQ(t.Row(2).substr(0, 4), "56..") << "what does not fit goes on into the next serial field";
    EXPECT_EQ(Field(1)->textState, VORN_TEXT_SERIAL);
    EXPECT_TRUE(Field(2)->IsModified());
}

} // namespace

namespace {

// Each row: a stream on a fresh page (after "s0d0" and the two fields below), then what one screen row shows
// and the log line it must leave (empty: none expected).
TEST_F(VornKeysTest, FieldCommandsOneByOne)
{
    const std::string base = "s0d0" + std::string("f") + N(1) + N(1) + N(0) + L("source") + Item(2, 2, 0, 0x03, 0, 4) +
                             "u" + N(2) + L("ab");
    const struct {
        const char* name;
        std::string stream;
        uint32_t row;
        const char* cells;   // the first 8 cells of that row
        const char* log;
    } cases[] = {
        {"copy a field onto another at its own place", std::string("k") + N(1) + N(2), 2, "source  ", ""},
        {"copy from a missing field", std::string("k") + N(9) + N(2), 2, "ab..    ", "Bad source field: 9"},
        {"erase one field", std::string("e") + N(1), 1, "        ", ""},
        {"erase every field", "E", 2, "        ", ""},
        {"clear a field", std::string("c") + N(2), 2, "....    ", ""},
        {"clear every entry field", "C", 1, "source  ", ""},
        {"replace a fixed field", std::string("f") + N(1) + N(1) + N(2) + L("new"), 1, "  new   ", ""},
        {"a longer text scrolls in a scrolling field", std::string("g") + N(2) + "S" + N(10) + "u" + N(2) +
             L("abcdefgh"), 2, "abcd    ", ""},
        {"a button may not be an entry field", std::string("g") + N(2) + "B" + N(1), 2, "ab..    ",
         "Cannot make field 2 a button."},
        {"a field out of range", std::string("e/"), 1, "source  ", "Illegal field number: -1"},
        {"an impossible date", "D26Feb301200", 1, "source  ", "Illegal date: y2026-m02-d30, 12:00"},
        {"an unknown month", "D26Xyz011200", 1, "source  ", "Unknown month"},
        {"the cursor into a fixed field", std::string("@") + N(1), 1, "source  ", "Field 1 can't accept cursor."},
    };
    for (const auto& c : cases) {
        Host("E");
        t.log.clear();
        Host(base + c.stream);
        EXPECT_EQ(t.Row(c.row).substr(0, 8), c.cells) << c.name;
        if (*c.log)
            EXPECT_NE(t.log.find(c.log), std::string::npos) << c.name << "\n" << t.log;
    }
    // Colours and video words: host colour '1' (red) on '?' (purple); video entries 2 and 3 together.
    Host("E" + base + "g" + N(2) + "C1?" + "g" + N(2) + "V" + L("23"));
    EXPECT_EQ(Field(2)->foreground, 255u);
    EXPECT_EQ(Field(2)->background, 8388736u);
    EXPECT_EQ(Field(2)->videoAttribute, 1u | 32u);
    EXPECT_EQ(t.attrs[2 * 80 + 0], 33u);
}

TEST_F(VornKeysTest, HeyYouPromptAnswerAndAdvisoryLine)
{
    Host("s0d0" + std::string("h") + N(4) + L("Qty?"));
    ASSERT_TRUE(t.IsHeyYouOpen());
    EXPECT_EQ(t.Row(24).substr(0, 4), "Qty?");
    for (char c : std::string("12"))
        t.KeyHandler((uint8_t)c);
    EXPECT_EQ(t.Row(24).substr(4, 4), "12..");
    t.KeyHandler(13);  // the hey-you key (function key 0)
    ASSERT_EQ(t.sent.size(), 1u);
    EXPECT_EQ(t.sent[0], std::string("?") + L("12"));
    EXPECT_FALSE(t.IsHeyYouOpen());
    // An advisory line takes only its own key; the next queued one then shows.
    t.sent.clear();
    Host(std::string("a/") + L("Check the label"));
    EXPECT_EQ(t.Row(24).substr(0, 15), "Check the label");
    size_t beeps = t.sounds.size();
    t.KeyHandler('x');
    EXPECT_EQ(t.sounds.size(), beeps + 1) << "refused with the error beep";
    t.KeyHandler(13);
    EXPECT_FALSE(t.IsAdvisoryShown());
    EXPECT_TRUE(t.sent.empty());
    // The prompt without an entry answers at once with empty text.
    Host(std::string("h/") + L("gone"));
    ASSERT_EQ(t.sent.size(), 1u);
    EXPECT_EQ(t.sent[0], std::string("?") + N(0));
}

TEST_F(VornKeysTest, ALocalMenuEntryRunsItsProcedure)
{
    // Procedure 'A' writes a field and ends; slot 1 of the menu names it.
    Host(std::string("PA") + "f" + N(0) + N(3) + N(0) + L("in A") + "B" + "LA1" + L("Proc A"));
    t.KeyHandler(12);
    t.KeyHandler(0xE001);  // F1
    t.RunHost();
    EXPECT_EQ(t.Row(3).substr(0, 4), "in A");
    EXPECT_NE(t.m_localMode, 0);
}

// After a local procedure a key locks the session; then Enter runs it again, a key of another slot runs that
// slot's procedure, and any other key (or any key after the host selection) brings the menu back.
TEST_F(VornKeysTest, ALocalProcedureLoopsBackByTheKeyThatEndedIt)
{
    auto proc = [](char id, const std::string& text) {
        return std::string("P") + id + "f" + N(0) + N(3) + N(0) + L(text) + Item(1, 4, 0, 0x03, 0, 4) + "o" + N(1) +
               "B";
    };
    struct Case {
        const char* name;
        uint16_t key;
        std::string typed;  // into the procedure's field before the key
        std::string reply;  // the local key reply ("" = none: the session only locks)
        std::string shows;  // row 3 afterwards ("LOCAL MENU" is row 0 of the menu)
    };
    const Case cases[] = {
        {"Enter runs it again", 13, "7", std::string("LAF") + N(0) + N(1) + "=" + N(1) + L("7") + "B", "in A"},
        {"F2 runs slot 2", 0xE002, "", "", "in B"},
        {"F3 has no procedure", 0xE003, "", "", "LOCAL MENU"},
        {"F9 selects the host", 0xE009, "", "", "in /"},
        {"F5 has no slot", 0xE005, "", "", "LOCAL MENU"},
    };
    for (const Case& c : cases) {
        VornMemoryTerminal u;
        u.m_cfg.charset = 8;
        ASSERT_TRUE(u.StartLikeTheSession());
        u.Host(proc('A', "in A") + proc('B', "in B") + proc('/', "in /") + "LA1" + L("Proc A") + "LB2" + L("Proc B"));
        u.RunHost();
        u.KeyHandler(12);
        u.KeyHandler(0xE001);  // F1: procedure A
        u.RunHost();
        ASSERT_EQ(u.Row(3).substr(0, 4), "in A") << c.name;
        ASSERT_EQ(u.GetLock(), VORN_UNLOCKED) << c.name;
        u.sent.clear();
        for (char ch : c.typed)
            u.KeyHandler(static_cast<uint8_t>(ch));
        u.KeyHandler(c.key);
        EXPECT_NE(u.GetLock(), VORN_UNLOCKED) << c.name << ": the key locks the session";
        if (c.reply.empty())
            EXPECT_TRUE(u.sent.empty()) << c.name;
        else
            EXPECT_EQ(u.sent, std::vector<std::string>{c.reply}) << c.name;
        u.RunHost();
        if (c.shows == "LOCAL MENU")
            EXPECT_EQ(u.Row(0).substr(5, 10), c.shows) << c.name;
        else
            EXPECT_EQ(u.Row(3).substr(0, 4), c.shows) << c.name;
        EXPECT_EQ(u.GetLock(), VORN_UNLOCKED) << c.name << ": the next screen takes keys";
        EXPECT_NE(u.m_localMode, 0) << c.name;
        if (c.shows == "in /") {
            // After the host selection, whatever the key, the menu comes back.
            u.KeyHandler(0xE001);
            u.RunHost();
            EXPECT_EQ(u.Row(0).substr(5, 10), "LOCAL MENU") << c.name;
        }
    }
    // The host selection entered directly (Ctrl+Backspace) ends the local mode once a key locks the session.
    VornMemoryTerminal u;
    u.m_cfg.charset = 8;
    ASSERT_TRUE(u.StartLikeTheSession());
    u.Host("s0d0f" + std::string(1, N(0)) + N(0) + N(0) + L("host screen") + proc('/', "in /"));
    u.RunHost();
    u.KeyHandler(8);
    u.RunHost();
    ASSERT_EQ(u.Row(3).substr(0, 4), "in /");
    u.KeyHandler(0xE001);
    u.RunHost();
    EXPECT_EQ(u.m_localMode, 0);
    EXPECT_EQ(u.Row(0).substr(0, 11), "host screen");
}

// With an advisory line shown, the arrows and the shifted arrows are refused even when one of them is the key
// configured to dismiss it; the configured key that is not an arrow still dismisses it.
TEST_F(VornKeysTest, ArrowsAndShiftedArrowsNeverAnswerTheAdvisoryLine)
{
    const uint16_t arrows[] = {0xE073, 0xE074, 0xE075, 0xE076, 0xE077, 0xE078, 0xE079, 0xE07A};
    Host("s0d0" + Item(1, 1, 0, 0x03, 0, 4) + Item(2, 2, 0, 0x03, 0, 4) + "o" + N(1));
    for (uint16_t key : arrows) {
        for (bool heyyou : {false, true}) {
            t.m_cfg.advisoryKey = key;
            t.m_cfg.heyyouKey = key;
            Host(heyyou ? std::string("h") + N(3) + L("Qty?") : std::string("a/") + L("Check"));
            ASSERT_TRUE(t.IsAdvisoryShown() || t.IsHeyYouOpen());
            if (heyyou)
                t.KeyHandler('5');
            const size_t beeps = t.sounds.size();
            t.KeyHandler(key);
            EXPECT_EQ(t.sounds.size(), beeps + 1) << std::hex << key << " heyyou " << heyyou;
            EXPECT_TRUE(heyyou ? t.IsHeyYouOpen() : t.IsAdvisoryShown()) << std::hex << key;
            EXPECT_TRUE(t.sent.empty()) << std::hex << key;
            t.m_cfg.advisoryKey = t.m_cfg.heyyouKey = 0xE000;
            t.KeyHandler(13);
            EXPECT_FALSE(t.IsAdvisoryShown() || t.IsHeyYouOpen()) << std::hex << key;
            if (heyyou) {
                EXPECT_EQ(t.sent, std::vector<std::string>{std::string("?") + L("5")}) << std::hex << key;
                t.sent.clear();
            }
        }
    }
    // Without a line the shifted arrows move between the fields.
    Host(std::string("o") + N(1));
    EXPECT_EQ(t.DisplayedPage()->currentField, 1);
    t.KeyHandler(0xE078);
    EXPECT_EQ(t.DisplayedPage()->currentField, 2);
    t.KeyHandler(0xE077);
    EXPECT_EQ(t.DisplayedPage()->currentField, 1);
}

} // namespace

namespace {

TEST_F(VornKeysTest, DumpsShowTheFieldsButNeverHiddenText)
{
    Host("s0d0" + Item(1, 1, 3, 0x03, 0, 4) + "u" + N(1) + L("ab") + Item(2, 2, 0, 0x0B, 0, 4) + "u" + N(2) +
         L("pw"));
    t.console.clear();
    t.DumpPage(-1);
    EXPECT_NE(t.console.find("Page # 0\n"), std::string::npos) << t.console;
    EXPECT_NE(t.console.find("01. (1,3) S=03 F=00 E=00 VA=0000 FC=000000 BC=FFFFFF AIAG=00 len=4\n"), std::string::npos)
        << t.console;
    t.console.clear();
    t.DumpField(1);
    EXPECT_NE(t.console.find("Host Text ab\n"), std::string::npos) << t.console;
    EXPECT_NE(t.console.find("Host Data (61)(62)\n"), std::string::npos) << t.console;
    t.console.clear();
    t.DumpField(2);  // ECHO=N: the text stays hidden in the dump too
    EXPECT_EQ(t.console.find("pw"), std::string::npos) << t.console;
    EXPECT_EQ(t.console.find("(70)"), std::string::npos) << t.console;
    EXPECT_NE(t.console.find("Host Text **\n"), std::string::npos) << t.console;
    t.console.clear();
    t.DumpField(7);
    EXPECT_EQ(t.console, "No such field\n");
}

} // namespace

namespace {

TEST_F(VornKeysTest, ScansIntoNumericAndHeyYouFieldsAndTheAddOnCalls)
{
    t.m_cfg.scannerRejectIfAlpha = true;
    t.m_cfg.scannerAppendEnter = false;
    Host("s0d0" + Item(1, 1, 0, 0x23, 0, 4) + Item(2, 2, 0, 0x03, 0, 4) + "o" + N(1));
    const std::u16string alpha = u"12a";
    t.ScanHandler(reinterpret_cast<const uint16_t*>(alpha.data()), 3);
    EXPECT_EQ(VornField_TextCount(Field(1)), 0u);
    EXPECT_EQ(t.Row(24).substr(0, 25), "Invalid char: a (U+0061) ");
    t.KeyHandler(13);  // the advisory key takes the message away
    // A numeric scan that fills the auto-tab-less field stays in it.
    const std::u16string digits = u"42";
    t.ScanHandler(reinterpret_cast<const uint16_t*>(digits.data()), 2);
    EXPECT_EQ(t.Row(1).substr(0, 4), "42..");

    // The add-on: a position without a field changes nothing; the cursor moves into field 2; text is typed.
    t.ExtClearFieldAt(10, 10);
    EXPECT_EQ(t.Row(1).substr(0, 4), "42..");
    t.ExtSetCursor(2, 1);
    EXPECT_EQ(t.WorkPage()->currentField, 2);
    const std::u16string typed = u"ok";
    t.ExtSetText(reinterpret_cast<const uint16_t*>(typed.data()), 2);
    EXPECT_EQ(t.Row(2).substr(0, 4), "ok..");
    t.ExtClearFieldAt(2, 3);
    EXPECT_EQ(t.Row(2).substr(0, 4), "....");

    // 'G' puts the cursor at a position (large values at the last row and column) and unlocks.
    Host(std::string("l") + "G" + N(200) + N(200));
    EXPECT_EQ(t.GetLock(), VORN_UNLOCKED);
    EXPECT_EQ(t.m_cursorRow, 23u);
    EXPECT_EQ(t.m_cursorColumn, 79u);

    // A scan while a hey-you entry is open answers it when the scan ends with Enter.
    t.m_cfg.scannerAppendEnter = true;
    t.sent.clear();
    Host(std::string("h") + N(6) + L("Bin?"));
    const std::u16string bin = u"B7";
    t.ScanHandler(reinterpret_cast<const uint16_t*>(bin.data()), 2);
    ASSERT_EQ(t.sent.size(), 1u);
    EXPECT_EQ(t.sent[0], std::string("?") + L("B7"));
}

} // namespace
