/*
 * Checks the converter from the table of charset pairs to the conversions in both directions. The
 * tests feed host bytes through the cell and text conversions, compare the characters with the
 * expected ones, and check that the cells still hold the bytes they came from. Mixed text comes
 * from reference files, and one run of it is converted back to host bytes. A converter that
 * records its log lines shows whether an unmappable character was reported, and that good text
 * reports nothing. The conversion tests need the character map started first, which their fixture
 * does once for the suite.
 */
#include "vorn/VornCharsetConverter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/charmap/charmapTestSupport.h"
#include "vorn/VornField.h"
#include "vorn/VornTestGrid.h"

using namespace charmap_test;

namespace {

using B = std::vector<uint8_t>;
using U = std::vector<uint16_t>;

// Keeps the converter's log lines.
class LoggingConverter : public VornCharsetConverter {
public:
    std::vector<std::string> lines;
    // Overrides the base's empty version, so each report becomes one line of the form "function:
    // text" that a test can compare.
    void ConverterReport(const char* function, const char* format, ...) override
    {
        va_list ap;
        va_start(ap, format);
        lines.push_back(VornTestLine(function, format, ap));
        va_end(ap);
    }
};

// The character map is started and ended once for the suite, while gtest builds a new fixture per
// test, so each test begins with an empty log.
class VornCharsetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(Restart(), OSL_OK); }
    static void TearDownTestSuite() { fin_chs(); }
    LoggingConverter conv;
};

// Written apart from the code under test, so that an error in CharConvert cannot hide in the
// expected text. It relies on well-formed UTF-8 and does not check continuation bytes.
U Utf8ToUtf16(const B& s)
{
    U out;
    for (size_t i = 0; i < s.size();) {
        uint32_t c = s[i];
        // The lead byte gives the number of continuation bytes, each adding six bits. E4 B8 80
        // starts from 4, then 0x138, then 0x4E00.
        int n = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        c &= n == 0 ? 0x7F : n == 1 ? 0x1F : n == 2 ? 0x0F : 0x07;
        for (int k = 1; k <= n; ++k)
            c = (c << 6) | (s[i + k] & 0x3F);
        i += n + 1;
        // Above the basic plane a character becomes a surrogate pair: 0x20000 less 0x10000 is
        // 0x10000, which gives 0xD840 and 0xDC00.
        if (c >= 0x10000) {
            out.push_back(static_cast<uint16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<uint16_t>(c));
        }
    }
    return out;
}

// The buffer may have more cells than characters, so a cell whose `ch` is 0 counts as unused.
U CellChars(const VornCellBuffer* b)
{
    U out;
    for (uint32_t i = 0; i < b->capacity; ++i)
        if (b->cells[i].ch)
            out.push_back(b->cells[i].ch);
    return out;
}

// Joins the kept bytes in cell order; equality with the host text proves that no byte was lost,
// doubled or moved.
B CellBytes(const VornCellBuffer* b)
{
    B out;
    for (uint32_t i = 0; i < b->capacity; ++i)
        if (b->cells[i].ch)
            out.insert(out.end(), b->cells[i].raw, b->cells[i].raw + b->cells[i].rawCount);
    return out;
}

// Needs no fixture, since setting the pair only stores ids and converts nothing.
TEST(VornCharsetPair, EveryCodeOfThePairTable)
{
    VornSbcsPartners partners;
    partners.ibm933 = 200;  // a changed partner must be used, not the default
    // 31 is VORN_CHARSET_NONE. Code 85 must show the changed partner 200, while 89 keeps its fixed
    // first set 9; 8, 9 and 0 have no case of their own and end without a second set.
    const struct { uint16_t code, first, second; } cases[] = {
        {82, 82, 82},   {90, 90, 90},   {115, 115, 115}, {117, 117, 117}, {83, 8, 83},
        {84, 73, 84},   {85, 200, 85},  {86, 73, 86},    {89, 9, 85},     {123, 122, 123},
        {133, 132, 133}, {8, 8, 31},    {9, 9, 31},      {0, 0, 31},
    };
    for (const auto& c : cases) {
        VornCharsetConverter conv;
        conv.SetCharsetPair(c.code, partners);
        EXPECT_EQ(conv.GetFirstCharset(), c.first) << c.code;
        EXPECT_EQ(conv.GetSecondCharset(), c.second) << c.code;
        EXPECT_EQ(conv.GetCurrentCharset(), c.second != 31 ? c.second : c.first) << c.code;
    }
}

TEST_F(VornCharsetTest, SingleByteTextGivesOneCellPerByte)
{
    const char* text = "Waiting for Host";
    // Asks for 4 cells with 16 bytes of text, so the buffer has to grow to the text.
    VornCellBuffer* cells = conv.vorn_conv_host_to_field_data(8, VORN_CHARSET_NONE,
                                                              reinterpret_cast<const uint8_t*>(text), 16, 4, nullptr);
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(cells->capacity, 16u);  // a longer text enlarges the buffer
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(cells->cells[i].ch, (uint16_t)text[i]);
        ASSERT_EQ(cells->cells[i].rawCount, 1);
        EXPECT_EQ(cells->cells[i].raw[0], (uint8_t)text[i]);
        EXPECT_EQ(cells->cells[i].width, 1);
    }
    VornCellBuffer::Free(cells);
    EXPECT_TRUE(conv.lines.empty());
}

// The mixed EBCDIC text as the machine's iconv writes it (SO, double-byte pairs, SI) must read back as the
// original characters with a space for each shift, and give back exactly the bytes it came as.
TEST_F(VornCharsetTest, DoubleByteTextMatchesIconv)
{
    B utf8 = ReadAll(ReferenceFile("vorn_dbcs_text.utf8"));
    B host = ReadAll(ReferenceFile("vorn_dbcs_text.ibm930"));
    ASSERT_FALSE(utf8.empty());
    ASSERT_FALSE(host.empty());
    U original = Utf8ToUtf16(utf8);

    // Expected display: each SO and SI is a blank; every other character as in the original text.
    U expected;
    // `k` counts characters of the original while `i` counts host bytes; they drift apart at every
    // shift and every double-byte character.
    size_t k = 0;
    for (size_t i = 0; i < host.size(); ++i) {
        if (host[i] == 0x0E || host[i] == 0x0F) {
            expected.push_back(' ');
        } else {
            ASSERT_LT(k, original.size());
            expected.push_back(original[k++]);
            bool dbcs = false;
            // inside SO..SI each character takes two bytes
            size_t so = 0;
            // Finds the shift state at byte i by replaying all shifts from the start; inside a
            // double-byte run the trail byte is then skipped.
            for (size_t j = 0; j <= i; ++j)
                if (host[j] == 0x0E) so = 1; else if (host[j] == 0x0F) so = 0;
            dbcs = so == 1;
            if (dbcs)
                ++i;
        }
    }
    // Both texts must end together, otherwise the two reference files do not belong to each other.
    ASSERT_EQ(k, original.size());

    VornSbcsPartners partners;
    conv.SetCharsetPair(123, partners);
    VornCellBuffer* cells = conv.vorn_conv_host_to_field_data(conv.GetFirstCharset(), conv.GetSecondCharset(),
                                                              host.data(), (uint32_t)host.size(), 10, nullptr);
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(CellChars(cells), expected);
    // Covers the shifts too, since each has a cell with its own byte.
    EXPECT_EQ(CellBytes(cells), host);  // a reply returns exactly the bytes that arrived
    // Double-byte characters are two cells wide, the shifts one.
    for (uint32_t i = 0; i < cells->capacity; ++i)
        if (cells->cells[i].ch)
            EXPECT_EQ(cells->cells[i].width, cells->cells[i].rawCount == 2 ? 2 : 1) << i;
    VornCellBuffer::Free(cells);

    uint16_t* text = nullptr;
    uint32_t n = 0;
    // 122 and 123 are the ids that code 123 gives with the default partners, so both conversions
    // read the same pair.
    ASSERT_TRUE(conv.vorn_si_so_to_unicode(122, 123, host.data(), (uint32_t)host.size(), &text, &n));
    EXPECT_EQ(U(text, text + n), expected);
    delete[] text;

    // Back: the double-byte run between the shifts, from the characters alone.
    size_t so = 0, si = 0;
    // Looks for the first SO and the first SI, which enclose the run converted back below.
    for (size_t i = 0; i < host.size(); ++i) {
        if (host[i] == 0x0E && !so) so = i;
        if (host[i] == 0x0F && !si) si = i;
    }
    ASSERT_LT(so, si);
    // Before the first SO each host byte is one character, so the same index fits both texts. With
    // SO at 4 and SI at 11, the 6 bytes between them are the 3 characters from index 5.
    U run(expected.begin() + so + 1, expected.begin() + so + 1 + (si - so - 1) / 2);
    uint8_t* bytes = nullptr;
    ASSERT_TRUE(conv.vorn_conv_from_unicode(run.data(), (uint32_t)run.size(), 123, &bytes, &n));
    // Converting to set 123 alone writes no shifts, so the comparison leaves out the SO and SI
    // around the run.
    EXPECT_EQ(B(bytes, bytes + n), B(host.begin() + so + 1, host.begin() + si));
    delete[] bytes;
    EXPECT_TRUE(conv.lines.empty());
}

TEST_F(VornCharsetTest, UnmappableInputIsReplacedOrDroppedAndLogged)
{
    // Unicode without a host form is dropped, the rest converted.
    U text{'A', 0x4E00, 'B'};
    uint8_t* bytes = nullptr;
    uint32_t n = 0;
    ASSERT_TRUE(conv.vorn_conv_from_unicode(text.data(), 3, 8, &bytes, &n));
    EXPECT_EQ(B(bytes, bytes + n), (B{'A', 'B'}));
    delete[] bytes;
    ASSERT_EQ(conv.lines.size(), 1u);
    EXPECT_EQ(conv.lines[0], "vorn_conv_from_unicode: Can't map char: 4e00");

    // A bad double-byte pair gives two replacement cells that keep their bytes.
    conv.lines.clear();
    // 0xC1 and 0xC2 are 'A' and 'B' in the first set; FF FE has no character in the second. The SI
    // after the bad pair must still switch back, or 'B' would not come out.
    B host{0xC1, 0x0E, 0xFF, 0xFE, 0x0F, 0xC2};
    VornCellBuffer* cells = conv.vorn_conv_host_to_field_data(122, 123, host.data(), (uint32_t)host.size(), 1,
                                                              nullptr);
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(CellChars(cells), (U{'A', ' ', 0xFFFD, 0xFFFD, ' ', 'B'}));
    EXPECT_EQ(CellBytes(cells), host);
    VornCellBuffer::Free(cells);
    ASSERT_EQ(conv.lines.size(), 2u);
    EXPECT_EQ(conv.lines[0], "vorn_conv_host_to_field_data: Can't map lead-byte: ff");
    EXPECT_EQ(conv.lines[1], "vorn_conv_host_to_field_data: Can't map trail-byte: fe");

    // The same through the text conversion.
    conv.lines.clear();
    uint16_t* out = nullptr;
    ASSERT_TRUE(conv.vorn_si_so_to_unicode(122, 123, host.data(), (uint32_t)host.size(), &out, &n));
    EXPECT_EQ(U(out, out + n), (U{'A', ' ', 0xFFFD, 0xFFFD, ' ', 'B'}));
    delete[] out;
    // This path logs the trail byte as well, hence two lines for one bad pair.
    EXPECT_EQ(conv.lines.size(), 2u);
}

} // namespace
