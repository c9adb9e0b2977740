#include "foundation/charmap/chmap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <map>
#include <set>

#include "foundation/charmap/charmapTestSupport.h"

using namespace charmap_test;

namespace {

using B = std::vector<uint8_t>;

class CharmapTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(Restart(), OSL_OK); }
    static void TearDownTestSuite() { fin_chs(); }
};

TEST_F(CharmapTest, EightBitSetToUnicodeAndBack)
{
    B out;
    uint16_t left = 0;
    EXPECT_EQ(Convert(8, {'A', 'B', 'C'}, CHMAP_UTF16, 16, out), CHMAP_OK);
    EXPECT_EQ(out, Units({0x41, 0x42, 0x43}));

    // Room for two units: two are written, -10, and mode 1 leaves "C" in the source.
    EXPECT_EQ(Convert(8, {'A', 'B', 'C'}, CHMAP_UTF16, 4, out, CHMAP_MODE_ADVANCE, &left), CHMAP_INCOMPLETE);
    EXPECT_EQ(out, Units({0x41, 0x42}));
    EXPECT_EQ(left, 1);

    EXPECT_EQ(Convert(8, {0xE9}, CHMAP_UTF16, 4, out), CHMAP_OK);
    EXPECT_EQ(out, Units({0x00E9}));
    EXPECT_EQ(Convert(CHMAP_UTF16, Units({0x00E9}), 8, 4, out), CHMAP_OK);
    EXPECT_EQ(out, B{0xE9});
}

TEST_F(CharmapTest, ModesLeaveTheSourceAsAsked)
{
    uint8_t text[] = {'a', 'b', 'c', 'd'};
    uint8_t out[4];
    CharsetBuffer s{8, 4, 4, 0, text};
    CharsetBuffer d{CHMAP_UTF16, 4, 0, 0, out};
    EXPECT_EQ(CharConvert(&s, &d, CHMAP_MODE_COMPACT), CHMAP_INCOMPLETE);
    EXPECT_EQ(s.data, text);
    EXPECT_EQ(s.length, 2);
    EXPECT_EQ(text[0], 'c');
    EXPECT_EQ(text[1], 'd');

    uint8_t text2[] = {'a', 'b', 'c'};
    CharsetBuffer s2{8, 3, 3, 0, text2};
    d.length = 99;
    EXPECT_EQ(CharConvert(&s2, &d, CHMAP_MODE_KEEP), CHMAP_INCOMPLETE);
    EXPECT_EQ(s2.length, 3);
    EXPECT_EQ(d.length, 4);
}

TEST_F(CharmapTest, UnmappedBytesStopWithTheBytesBeforeThemConverted)
{
    B out;
    uint16_t left = 0;
    // A 7-bit set has nothing at 0x80-0xFF.
    EXPECT_EQ(Convert(97, {'x', 'y', 0xC1, 'z'}, CHMAP_UTF16, 16, out, CHMAP_MODE_ADVANCE, &left),
              CHMAP_UNCONVERTIBLE);
    EXPECT_EQ(out, Units({'x', 'y'}));
    EXPECT_EQ(left, 2);
    // A Unicode value with no code in the set.
    EXPECT_EQ(Convert(CHMAP_UTF16, Units({'a', 0x4E00}), 8, 8, out), CHMAP_UNCONVERTIBLE);
    EXPECT_EQ(out, B{'a'});
}

TEST_F(CharmapTest, DoubleByteCodesAndIncompleteLeadBytes)
{
    B out;
    uint16_t left = 0;
    // Half-width katakana is a single byte in IBM932.
    EXPECT_EQ(Convert(CHMAP_UTF16, Units({0xFF61}), 115, 4, out), CHMAP_OK);
    EXPECT_EQ(out, B{0xA1});
    EXPECT_EQ(Convert(115, {0xA1}, CHMAP_UTF16, 4, out), CHMAP_OK);
    EXPECT_EQ(out, Units({0xFF61}));

    // A lead byte as the last input byte stays in the source.
    EXPECT_EQ(Convert(115, {'a', 0x88}, CHMAP_UTF16, 8, out, CHMAP_MODE_ADVANCE, &left), CHMAP_INCOMPLETE);
    EXPECT_EQ(out, Units({'a'}));
    EXPECT_EQ(left, 1);
    EXPECT_EQ(Convert(115, {0x88, 0x9F}, CHMAP_UTF16, 8, out), CHMAP_OK);   // 亜
    EXPECT_EQ(out, Units({0x4E9C}));
    EXPECT_EQ(Convert(CHMAP_UTF16, Units({0x4E9C}), 115, 1, out), CHMAP_INCOMPLETE);   // no room for two bytes
    EXPECT_TRUE(out.empty());

    // KSC5601: ASCII passes through, B0 A1 is the first Hangul syllable.
    EXPECT_EQ(Convert(83, {'K', 0xB0, 0xA1}, CHMAP_UTF16, 8, out), CHMAP_OK);
    EXPECT_EQ(out, Units({'K', 0xAC00}));
}

TEST_F(CharmapTest, HostSetToHostSetGoesThroughUnicode)
{
    B out;
    // EBCDIC "Hello" to ISO 8859-1.
    EXPECT_EQ(Convert(9, {0xC8, 0x85, 0x93, 0x93, 0x96}, 8, 16, out), CHMAP_OK);
    EXPECT_EQ(out, (B{'H', 'e', 'l', 'l', 'o'}));
    // IBM932 to IBM936.
    EXPECT_EQ(Convert(115, {0x92, 0x86, 'x'}, 90, 16, out), CHMAP_OK);   // 中
    EXPECT_EQ(out, (B{0xD6, 0xD0, 'x'}));
}

TEST_F(CharmapTest, BackUpAfterAStoppedSecondStageCountsSourceBytes)
{
    // Two-byte source characters, one-byte destination room: the source moves back to just after the
    // characters that were written, by their real byte count.
    B in = {0x88, 0x9F, 0x88, 0x9F, 0x88, 0x9F};   // 亜亜亜 in IBM932
    uint8_t buf[8];
    memcpy(buf, in.data(), in.size());
    uint8_t out[4];
    CharsetBuffer s{115, 6, 6, 0, buf};
    CharsetBuffer d{90, 3, 0, 0, out};   // room for one two-byte code and a half
    EXPECT_EQ(CharConvert(&s, &d, CHMAP_MODE_ADVANCE), CHMAP_INCOMPLETE);
    EXPECT_EQ(d.length, 2);
    EXPECT_EQ(s.length, 4);
    EXPECT_EQ(s.data, buf + 2);

    // Mixed widths: 'a' (1 byte) and 亜 (2 bytes) into room for 'a' and half of the next code.
    uint8_t buf2[] = {'a', 0x88, 0x9F, 'b'};
    CharsetBuffer s2{115, 4, 4, 0, buf2};
    CharsetBuffer d2{90, 2, 0, 0, out};
    EXPECT_EQ(CharConvert(&s2, &d2, CHMAP_MODE_COMPACT), CHMAP_INCOMPLETE);
    EXPECT_EQ(d2.length, 1);
    EXPECT_EQ(s2.length, 3);
    EXPECT_EQ(buf2[0], 0x88);

    // An unconvertible character after what fits is met on the next call, not reported early.
    uint8_t buf3[] = {'a', 'b', 0xFF};
    CharsetBuffer s3{8, 3, 3, 0, buf3};
    CharsetBuffer d3{97, 1, 0, 0, out};
    EXPECT_EQ(CharConvert(&s3, &d3, CHMAP_MODE_ADVANCE), CHMAP_INCOMPLETE);
    EXPECT_EQ(s3.length, 2);
    EXPECT_EQ(CharConvert(&s3, &d3, CHMAP_MODE_ADVANCE), CHMAP_INCOMPLETE);
    EXPECT_EQ(CharConvert(&s3, &d3, CHMAP_MODE_ADVANCE), CHMAP_UNCONVERTIBLE);
}

struct Utf8Case {
    B bytes;
    std::vector<uint16_t> units;
};

TEST_F(CharmapTest, Utf8EncodesAndDecodes)
{
    const Utf8Case cases[] = {
        {{0x41}, {0x41}},
        {{0xC3, 0xA9}, {0x00E9}},
        {{0xE2, 0x82, 0xAC}, {0x20AC}},
        {{0xED, 0x9F, 0xBF}, {0xD7FF}},
        {{0xEE, 0x80, 0x80}, {0xE000}},
        {{0xF0, 0x9F, 0x98, 0x80}, {0xD83D, 0xDE00}},
        {{0xF4, 0x8F, 0xBF, 0xBF}, {0xDBFF, 0xDFFF}},
    };
    for (const Utf8Case& c : cases) {
        B expected;
        for (uint16_t u : c.units) {
            expected.push_back((uint8_t)u);
            expected.push_back((uint8_t)(u >> 8));
        }
        B out;
        EXPECT_EQ(Convert(CHMAP_UTF8, c.bytes, CHMAP_UTF16, 16, out), CHMAP_OK);
        EXPECT_EQ(out, expected);
        EXPECT_EQ(Convert(CHMAP_UTF16, expected, CHMAP_UTF8, 16, out), CHMAP_OK);
        EXPECT_EQ(out, c.bytes);
    }
}

struct BadUtf8 {
    B bytes;
    int result;
    uint16_t left;   // source bytes left after mode 1
};

TEST_F(CharmapTest, Utf8RefusesMalformedInput)
{
    const BadUtf8 cases[] = {
        {{0xC0, 0x80}, CHMAP_UNCONVERTIBLE, 2},          // overlong lead
        {{0x80}, CHMAP_UNCONVERTIBLE, 1},                // continuation as lead
        {{0xF5, 0x80, 0x80, 0x80}, CHMAP_UNCONVERTIBLE, 4},
        {{0xE0, 0x9F, 0x80}, CHMAP_UNCONVERTIBLE, 2},    // overlong three-byte form
        {{0xED, 0xA0, 0x80}, CHMAP_UNCONVERTIBLE, 2},    // an encoded surrogate
        {{0xED, 0xBF, 0xBF}, CHMAP_UNCONVERTIBLE, 2},
        {{0xF4, 0x90, 0x80, 0x80}, CHMAP_UNCONVERTIBLE, 3},   // beyond U+10FFFF
        {{'a', 0xC3, 'b'}, CHMAP_UNCONVERTIBLE, 1},      // missing continuation: the lead is consumed
        {{'a', 0xE2, 0x82}, CHMAP_INCOMPLETE, 2},        // incomplete at the end stays
        {{0xF0, 0x9F}, CHMAP_INCOMPLETE, 2},
    };
    for (const BadUtf8& c : cases) {
        B out;
        uint16_t left = 0;
        EXPECT_EQ(Convert(CHMAP_UTF8, c.bytes, CHMAP_UTF16, 16, out, CHMAP_MODE_ADVANCE, &left), c.result);
        EXPECT_EQ(left, c.left);
    }
    // A pair needs two units of room.
    B out;
    uint16_t left = 0;
    EXPECT_EQ(Convert(CHMAP_UTF8, {0xF0, 0x9F, 0x98, 0x80}, CHMAP_UTF16, 2, out, CHMAP_MODE_ADVANCE, &left),
              CHMAP_INCOMPLETE);
    EXPECT_EQ(left, 4);
}

TEST_F(CharmapTest, Utf16ToUtf8SurrogateRules)
{
    B out;
    uint16_t left = 0;
    EXPECT_EQ(Convert(CHMAP_UTF16, Units({'a', 0xD83D}), CHMAP_UTF8, 16, out, CHMAP_MODE_ADVANCE, &left),
              CHMAP_INCOMPLETE);
    EXPECT_EQ(out, B{'a'});
    EXPECT_EQ(left, 2);
    EXPECT_EQ(Convert(CHMAP_UTF16, Units({0xDE00, 'a'}), CHMAP_UTF8, 16, out, CHMAP_MODE_ADVANCE, &left),
              CHMAP_UNCONVERTIBLE);
    EXPECT_EQ(left, 2);
    EXPECT_EQ(Convert(CHMAP_UTF16, Units({0xD83D, 'a'}), CHMAP_UTF8, 16, out), CHMAP_UNCONVERTIBLE);
    EXPECT_EQ(Convert(CHMAP_UTF16, Units({0x20AC}), CHMAP_UTF8, 2, out), CHMAP_INCOMPLETE);
    EXPECT_TRUE(out.empty());
}

TEST_F(CharmapTest, Gb18030FourAndTwoByteCodes)
{
    const Utf8Case cases[] = {
        {{0x81, 0x30, 0x84, 0x38}, {0x00A9}},
        {{0x81, 0x30, 0x85, 0x30}, {0x00AB}},
        {{0x81, 0x30, 0x81, 0x30}, {0x0080}},
        {{0xA2, 0xE3}, {0x20AC}},
        {{0x90, 0x30, 0x81, 0x30}, {0xD800, 0xDC00}},
        {{0xE3, 0x32, 0x9A, 0x35}, {0xDBFF, 0xDFFF}},   // U+10FFFF, the last code point
        {{0xB0, 0xA1}, {0x554A}},
        {{0x81, 0x80}, {0x4E90}},
        {{'z'}, {'z'}},
    };
    for (const Utf8Case& c : cases) {
        B expected;
        for (uint16_t u : c.units) {
            expected.push_back((uint8_t)u);
            expected.push_back((uint8_t)(u >> 8));
        }
        B out;
        EXPECT_EQ(Convert(CHMAP_GB18030, c.bytes, CHMAP_UTF16, 16, out), CHMAP_OK);
        EXPECT_EQ(out, expected);
        EXPECT_EQ(Convert(CHMAP_UTF16, expected, CHMAP_GB18030, 16, out), CHMAP_OK);
        EXPECT_EQ(out, c.bytes);
    }
}

TEST_F(CharmapTest, Gb18030RefusesBadAndOutOfRangeCodes)
{
    const BadUtf8 cases[] = {
        {{0xFF}, CHMAP_UNCONVERTIBLE, 1},
        {{0xE3, 0x32, 0x9A, 0x36}, CHMAP_UNCONVERTIBLE, 4},   // one past U+10FFFF
        {{0xFE, 0x39, 0xFE, 0x39}, CHMAP_UNCONVERTIBLE, 4},   // the last four-byte code
        {{0x81, 0x30, 0x20, 0x30}, CHMAP_UNCONVERTIBLE, 4},   // bad third byte
        {{0x81, 0x30, 0x81, 0x7A}, CHMAP_UNCONVERTIBLE, 4},   // bad fourth byte
        {{0x84, 0x31, 0xA5, 0x30}, CHMAP_UNCONVERTIBLE, 4},   // past the BMP ranges, below 0x90
        {{0x81, 0x20}, CHMAP_UNCONVERTIBLE, 2},
        {{'a', 0x81}, CHMAP_INCOMPLETE, 1},
        {{0x81, 0x30, 0x81}, CHMAP_INCOMPLETE, 3},
    };
    for (const BadUtf8& c : cases) {
        B out;
        uint16_t left = 0;
        EXPECT_EQ(Convert(CHMAP_GB18030, c.bytes, CHMAP_UTF16, 16, out, CHMAP_MODE_ADVANCE, &left), c.result);
        EXPECT_EQ(left, c.left);
    }
    B out;
    EXPECT_EQ(Convert(CHMAP_UTF16, Units({0xDC00}), CHMAP_GB18030, 16, out), CHMAP_UNCONVERTIBLE);
    EXPECT_EQ(Convert(CHMAP_UTF16, Units({0x00A9}), CHMAP_GB18030, 3, out), CHMAP_INCOMPLETE);
    EXPECT_TRUE(out.empty());
}

TEST_F(CharmapTest, Utf16CopyKeepsMarksAndPairsWhole)
{
    B out;
    uint16_t left = 0;
    EXPECT_EQ(Convert(CHMAP_UTF16, Units({'a', 'e', 0x0301, 'x'}), CHMAP_UTF16, 4, out, CHMAP_MODE_ADVANCE, &left),
              CHMAP_INCOMPLETE);
    EXPECT_EQ(out, Units({'a'}));
    EXPECT_EQ(left, 6);
    EXPECT_EQ(Convert(CHMAP_UTF16, Units({'a', 0xD83D, 0xDE00}), CHMAP_UTF16, 4, out), CHMAP_INCOMPLETE);
    EXPECT_EQ(out, Units({'a'}));
    EXPECT_EQ(Convert(CHMAP_UTF16, Units({'a', 0xD83D}), CHMAP_UTF16, 8, out), CHMAP_INCOMPLETE);
    EXPECT_EQ(out, Units({'a'}));
    EXPECT_EQ(Convert(CHMAP_UTF16, Units({'a', 'b'}), CHMAP_UTF16, 8, out), CHMAP_OK);
    EXPECT_EQ(out, Units({'a', 'b'}));
}

TEST_F(CharmapTest, ClassesSelectionAndUnknownIds)
{
    EXPECT_EQ(chmap_GetCharsetClass(8), CHMAP_CLASS_8BIT);
    EXPECT_EQ(chmap_GetCharsetClass(97), CHMAP_CLASS_7BIT);
    EXPECT_EQ(chmap_GetCharsetClass(83), CHMAP_CLASS_DBCS);
    EXPECT_EQ(chmap_GetCharsetClass(CHMAP_UTF8), CHMAP_CLASS_ALGORITHMIC);
    EXPECT_EQ(chmap_GetCharsetClass(31), CHMAP_CLASS_UNKNOWN);
    EXPECT_TRUE(chmap_IsMultiByteCharset(90));
    EXPECT_FALSE(chmap_IsMultiByteCharset(9));

    CharsetSlot h{};
    EXPECT_EQ(chmap_SelectCharset(CHMAP_UTF16, nullptr, &h), CHMAP_OK);
    EXPECT_EQ(h.charset, CHMAP_UTF16);
    EXPECT_EQ(chmap_SelectCharset(9, nullptr, &h), CHMAP_OK);
    EXPECT_EQ(h.charset, 9);
    ASSERT_NE(h.toUnicode, nullptr);
    uint8_t in[] = {0xC1};
    uint8_t out[2];
    CharsetBuffer s{9, 1, 1, 0, in};
    CharsetBuffer d{CHMAP_UTF16, 2, 0, 0, out};
    EXPECT_EQ(h.toUnicode(h.toUnicodeData, &s, &d, CHMAP_MODE_KEEP), CHMAP_OK);   // the handle works on its own
    EXPECT_EQ(chmap_SelectCharset(31, nullptr, &h), CHMAP_UNKNOWN);

    B o;
    EXPECT_EQ(Convert(200, {'a'}, CHMAP_UTF16, 4, o), CHMAP_UNKNOWN);
    EXPECT_EQ(Convert(CHMAP_UTF16, Units({'a'}), 31, 4, o), CHMAP_UNKNOWN);
}

TEST_F(CharmapTest, ThirtyThirdCharsetFindsTheCacheFull)
{
    std::vector<uint8_t> ref = ReadAll(ReferenceFile("KovDataRef.bin"));
    std::vector<uint16_t> ids;
    for (size_t at = 0; at + 20 <= ref.size();) {
        uint32_t head[5];
        memcpy(head, &ref[at], sizeof head);
        if (head[3] == CHMAP_CLASS_7BIT || head[3] == CHMAP_CLASS_8BIT)   // one byte, one character
            ids.push_back((uint16_t)head[1]);
        at += 20 + 12 * (size_t)head[4];
    }
    ASSERT_GE(ids.size(), 33u);
    B out;
    for (int i = 0; i < 32; ++i)
        EXPECT_NE(Convert(ids[i], {0x40}, CHMAP_UTF16, 4, out), CHMAP_INCOMPLETE) << ids[i];
    EXPECT_EQ(Convert(ids[32], {0x40}, CHMAP_UTF16, 4, out), CHMAP_INCOMPLETE);
    EXPECT_EQ(Convert(ids[0], {0x40}, CHMAP_UTF16, 4, out), CHMAP_OK);   // loaded ones still work
}

TEST_F(CharmapTest, MixedCharsetsAreBuiltReusedAndOwned)
{
    int ownerA = 0, ownerB = 0;
    uint16_t id1 = 0, id2 = 0, id3 = 0;
    ASSERT_EQ(chmap_GetMixedCharset(1, 3, &id1, &ownerA), CHMAP_OK);
    EXPECT_GE(id1, CHMAP_MIXED_FIRST);
    ASSERT_EQ(chmap_GetMixedCharset(1, 3, &id2, &ownerA), CHMAP_OK);
    EXPECT_EQ(id1, id2);

    // Another owner may not use it while A holds it, and gets its own charset.
    CharsetSlot h{};
    EXPECT_EQ(chmap_SelectCharset(id1, &ownerB, &h), CHMAP_UNKNOWN);
    EXPECT_EQ(chmap_SelectCharset(id1, &ownerA, &h), CHMAP_OK);
    ASSERT_EQ(chmap_GetMixedCharset(1, 3, &id3, &ownerB), CHMAP_OK);
    EXPECT_NE(id3, id1);
    EXPECT_EQ(chmap_ReleaseMixedCharset(id3, &ownerA), CHMAP_UNKNOWN);
    EXPECT_EQ(chmap_ReleaseMixedCharset(id3, &ownerB), CHMAP_OK);

    // After A releases it, B receives the same id again, with the tables already built.
    EXPECT_EQ(chmap_ReleaseMixedCharset(id1, &ownerA), CHMAP_OK);
    EXPECT_EQ(chmap_SelectCharset(id1, &ownerA, &h), CHMAP_OK);   // the handle A holds is left alone
    void* tables = h.toUnicodeData;
    uint16_t again = 0;
    ASSERT_EQ(chmap_GetMixedCharset(1, 3, &again, &ownerB), CHMAP_OK);
    EXPECT_EQ(again, id1);
    CharsetSlot hb{};
    ASSERT_EQ(chmap_SelectCharset(again, &ownerB, &hb), CHMAP_OK);
    EXPECT_EQ(hb.toUnicodeData, tables);

    // Two 7-bit sets: lower codes from DEC multinational, 0xA0-0xFF from the Latin-1 supplement.
    B out;
    EXPECT_EQ(Convert(again, {0x41, 0x85, 0xE9}, CHMAP_UTF16, 16, out), CHMAP_OK);
    EXPECT_EQ(out, Units({0x00C1, 0x0085, 0x00E9}));
    // Both halves give U+00E9; the lower code wins on the way back.
    EXPECT_EQ(Convert(CHMAP_UTF16, Units({0x00E9}), again, 4, out), CHMAP_OK);
    EXPECT_EQ(out, B{0x69});

    EXPECT_EQ(chmap_ReleaseMixedCharset(5, &ownerA), CHMAP_UNCONVERTIBLE);
    EXPECT_EQ(chmap_GetMixedCharset(8, 3, &id1, &ownerA), CHMAP_UNKNOWN);   // 8-bit sets do not mix
    EXPECT_EQ(chmap_GetMixedCharset(1, 3, nullptr, &ownerA), CHMAP_UNCONVERTIBLE);
}

TEST_F(CharmapTest, MixedCharsetWithADoubleByteSet)
{
    int owner = 0;
    uint16_t id = 0;
    // ASCII below, KSC5601 above.
    ASSERT_EQ(chmap_GetMixedCharset(97, 83, &id, &owner), CHMAP_OK);
    B out;
    EXPECT_EQ(Convert(id, {'A', 0xB0, 0xA1}, CHMAP_UTF16, 16, out), CHMAP_OK);
    EXPECT_EQ(out, Units({'A', 0xAC00}));
    EXPECT_EQ(Convert(CHMAP_UTF16, Units({0xAC00, 'A'}), id, 8, out), CHMAP_OK);
    EXPECT_EQ(out, (B{0xB0, 0xA1, 'A'}));
    EXPECT_EQ(chmap_ReleaseMixedCharset(id, &owner), CHMAP_OK);

    // KSC5601 below (moved to 0x21-0x7E), ASCII above (moved to 0x80-0xFF).
    ASSERT_EQ(chmap_GetMixedCharset(83, 97, &id, &owner), CHMAP_OK);
    EXPECT_EQ(Convert(id, {0x30, 0x21, 0xC1}, CHMAP_UTF16, 16, out), CHMAP_OK);
    EXPECT_EQ(out, Units({0xAC00, 'A'}));
}

TEST_F(CharmapTest, AllMixedEntriesInUseGivesIncompleteUntilOneIsReleased)
{
    int owners[11];
    uint16_t ids[11];
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(chmap_GetMixedCharset(1, 3, &ids[i], &owners[i]), CHMAP_OK);
    EXPECT_EQ(chmap_GetMixedCharset(1, 3, &ids[10], &owners[10]), CHMAP_INCOMPLETE);
    EXPECT_EQ(chmap_ReleaseMixedCharset(ids[4], &owners[4]), CHMAP_OK);
    EXPECT_EQ(chmap_GetMixedCharset(97, 3, &ids[10], &owners[10]), CHMAP_OK);   // reuses the released entry
    EXPECT_EQ(ids[10], ids[4]);
    B out;
    EXPECT_EQ(Convert(ids[10], {'A', 0xE9}, CHMAP_UTF16, 8, out), CHMAP_OK);
    EXPECT_EQ(out, Units({'A', 0x00E9}));
}

TEST_F(CharmapTest, ConcurrentCallersIncludingNestedGb18030Conversions)
{
    std::atomic<int> wrong{0};
    auto work = [&wrong](int seed) {
        for (int i = 0; i < 2000; ++i) {
            B out;
            if ((i + seed) % 2) {
                // GB18030 two-byte codes go through IBM936 with the lock already held.
                if (Convert(CHMAP_GB18030, {0xB0, 0xA1, 0x81, 0x30, 0x84, 0x38}, CHMAP_UTF16, 8, out) != CHMAP_OK ||
                    out != Units({0x554A, 0x00A9}))
                    ++wrong;
            } else if (Convert(9, {0xC1, 0xC2}, 115, 8, out) != CHMAP_OK || out != B{'A', 'B'}) {
                ++wrong;
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(work, t);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Random input placed against an inaccessible page, and every destination ending at one too: a converter that
// reads one byte past its source or writes one byte past its capacity faults.
class GuardedPages {
public:
    GuardedPages()
    {
        SYSTEM_INFO si;
        GetSystemInfo(&si);
        m_page = si.dwPageSize;
        m_mem = (uint8_t*)VirtualAlloc(nullptr, 4 * m_page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        DWORD old;
        if (m_mem && (!VirtualProtect(m_mem + m_page, m_page, PAGE_NOACCESS, &old) ||
                      !VirtualProtect(m_mem + 3 * m_page, m_page, PAGE_NOACCESS, &old))) {
            VirtualFree(m_mem, 0, MEM_RELEASE);
            m_mem = nullptr;
        }
    }
    ~GuardedPages()
    {
        if (m_mem)
            VirtualFree(m_mem, 0, MEM_RELEASE);
    }
    bool ok() const { return m_mem != nullptr; }
    // n bytes that end where the inaccessible page begins.
    uint8_t* source(size_t n) { return m_mem + m_page - n; }
    uint8_t* destination(size_t n) { return m_mem + 3 * m_page - n; }

private:
    size_t m_page = 0;
    uint8_t* m_mem = nullptr;
};

TEST_F(CharmapTest, RandomInputNeverReadsOrWritesPastItsBuffers)
{
    GuardedPages pages;
    ASSERT_TRUE(pages.ok());
    int owner = 0;
    uint16_t mixed7 = 0, mixedDbcs = 0;
    ASSERT_EQ(chmap_GetMixedCharset(1, 3, &mixed7, &owner), CHMAP_OK);
    ASSERT_EQ(chmap_GetMixedCharset(97, 83, &mixedDbcs, &owner), CHMAP_OK);
    const uint16_t ids[] = {82, 83, 85, 86, 90, 115, 117, 123, 133, CHMAP_UTF8, CHMAP_GB18030, 9, 97, 8,
                            mixed7, mixedDbcs, CHMAP_UTF16};
    const uint16_t targets[] = {CHMAP_UTF16, 8, CHMAP_UTF8, CHMAP_GB18030, 90, mixedDbcs};
    static const uint8_t kHighBytes[] = {0x00, 0x4E, 0xAC, 0xD8, 0xDC, 0xFF};
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    for (uint16_t id : ids) {
        size_t consumed = 0;
        for (int round = 0; round < 300; ++round) {
            size_t n = 1 + round % 40;
            uint8_t* in = pages.source(n);
            for (size_t i = 0; i < n; ++i)
                in[i] = (uint8_t)next();
            // Units near the surrogates, the ASCII range and the CJK block turn up often enough to matter.
            if (id == CHMAP_UTF16 && round % 2)
                for (size_t i = 1; i < n; i += 2)
                    in[i] = kHighBytes[next() % 6];
            uint16_t to = id == CHMAP_UTF16 ? targets[1 + round % 5] : targets[round % 6];
            CharsetBuffer src{id, (uint16_t)n, (uint16_t)n, 0, in};
            for (int guard = 0; guard < 100 && src.length; ++guard) {
                uint16_t capacity = (uint16_t)(1 + next() % 17);
                CharsetBuffer dst{to, capacity, 0, 0, pages.destination(capacity)};
                uint16_t before = src.length;
                int r = CharConvert(&src, &dst, CHMAP_MODE_ADVANCE);
                ASSERT_LE(dst.length, capacity) << "from " << id << " to " << to;
                consumed += before - src.length;
                if (r == CHMAP_UNCONVERTIBLE && src.length == before) {
                    ++src.data;   // step over the byte that cannot be converted
                    --src.length;
                } else if (src.length == before && capacity < 8) {
                    continue;   // perhaps only too little room
                } else if (src.length == before) {
                    break;   // an incomplete sequence at the end
                }
            }
        }
        EXPECT_GT(consumed, 300u) << "charset " << id << " converted next to nothing";
    }
}

// ----------------------------------------------------------------------------------------------------------
// Every map against the tables its public source gives.

struct RefEntry {
    uint32_t code, unit, back;
};

struct RefMap {
    uint32_t id, kind, cls;
    std::vector<RefEntry> entries;
};

std::vector<RefMap> LoadReference()
{
    std::vector<RefMap> maps;
    std::vector<uint8_t> ref = ReadAll(ReferenceFile("KovDataRef.bin"));
    for (size_t at = 0; at + 20 <= ref.size();) {
        uint32_t head[5];
        memcpy(head, &ref[at], sizeof head);
        RefMap m{head[1], head[2], head[3], {}};
        m.entries.resize(head[4]);
        memcpy(m.entries.data(), &ref[at + 20], 12 * (size_t)head[4]);
        at += 20 + 12 * (size_t)head[4];
        maps.push_back(std::move(m));
    }
    return maps;
}

B CodeBytes(uint32_t code)
{
    if ((code >> 16) == 2)
        return {(uint8_t)(code >> 8), (uint8_t)code};
    return {(uint8_t)code};
}

TEST_F(CharmapTest, EveryMapConvertsEveryCodeAsItsSourceSays)
{
    std::vector<RefMap> maps = LoadReference();
    ASSERT_GT(maps.size(), 80u);
    size_t codes = 0;
    for (const RefMap& m : maps)
        codes += m.entries.size();
    EXPECT_GT(codes, 200000u);   // every byte of every map and every pair under every lead byte
    for (const RefMap& m : maps) {
        SCOPED_TRACE("charset " + std::to_string(m.id));
        ASSERT_EQ(Restart(), OSL_OK);   // a fresh cache: more maps than its 32 slots are checked
        ASSERT_EQ(chmap_GetCharsetClass((uint16_t)m.id), m.cls);
        // Which codes give each value, to tell a source's own preference among duplicates.
        std::map<uint32_t, std::set<uint32_t>> codesOf;
        for (const RefEntry& e : m.entries)
            if (e.unit < 0x10000)
                codesOf[e.unit].insert(e.code);
        int failures = 0;
        for (const RefEntry& e : m.entries) {
            if (failures > 10)
                break;
            B in = CodeBytes(e.code);
            B out;
            int r = Convert((uint16_t)m.id, in, CHMAP_UTF16, 4, out);
            if (e.unit == 0xFFFFFFFEu) {
                failures += r != CHMAP_INCOMPLETE;
                EXPECT_EQ(r, CHMAP_INCOMPLETE) << std::hex << "code " << e.code;
                continue;
            }
            if (e.unit == 0xFFFFFFFFu) {
                failures += r != CHMAP_UNCONVERTIBLE;
                EXPECT_EQ(r, CHMAP_UNCONVERTIBLE) << std::hex << "code " << e.code;
                continue;
            }
            bool ok = r == CHMAP_OK && out == Units({(uint16_t)e.unit});
            failures += !ok;
            EXPECT_TRUE(ok) << std::hex << "code " << e.code << " gives " << r << " expected U+" << e.unit;

            // Back from UTF-16: the code that gives this value; where several do, the first in byte order
            // (the map keeps the lowest code for a value).
            r = Convert(CHMAP_UTF16, Units({(uint16_t)e.unit}), (uint16_t)m.id, 4, out);
            uint32_t first = 0xFFFFFFFF, firstKey = 0xFFFFFFFF;
            for (uint32_t c : codesOf[e.unit]) {
                uint32_t key = (c >> 16) == 2 ? (c & 0xFFFF) : (c & 0xFF) << 8;
                if (key < firstKey) {
                    firstKey = key;
                    first = c;
                }
            }
            B expected = CodeBytes(first);
            // With one code for the value, that is also the code the source's own encoder gives.
            if (codesOf[e.unit].size() == 1) {
                EXPECT_EQ(e.back, e.code) << std::hex << "source encoder for U+" << e.unit;
            }
            ok = r == CHMAP_OK && out == expected;
            failures += !ok;
            EXPECT_TRUE(ok) << std::hex << "U+" << e.unit << " gives " << r;
        }
    }
}

// ----------------------------------------------------------------------------------------------------------
// Damaged tables whose sums are right.

struct Record {
    size_t header, data;
    uint32_t dataLength;
    uint16_t id;
    uint8_t kind;
};

uint32_t Get32(const B& b, size_t at)
{
    return (uint32_t)b[at] << 24 | (uint32_t)b[at + 1] << 16 | (uint32_t)b[at + 2] << 8 | b[at + 3];
}
void Set32(B& b, size_t at, uint32_t v)
{
    b[at] = (uint8_t)(v >> 24);
    b[at + 1] = (uint8_t)(v >> 16);
    b[at + 2] = (uint8_t)(v >> 8);
    b[at + 3] = (uint8_t)v;
}

std::vector<Record> Records(const B& f)
{
    std::vector<Record> out;
    size_t at = 0;
    while (at + 44 <= f.size() && f[at + 1] == 44) {
        uint32_t length = Get32(f, at + 32);
        size_t data = at + 44;
        out.push_back({at, data, length, (uint16_t)(f[data + 96 + 6] << 8 | f[data + 96 + 7]), f[data + 96 + 2]});
        at = data + ((length + 3) & ~3u);
    }
    return out;
}

// Makes the record's sums right again after its data or header were changed.
void Reseal(B& f, const Record& r)
{
    Set32(f, r.header + 40, DataFile_Sum((Get32(f, r.header + 32) + 3) & ~3u, &f[r.data]));
    Set32(f, r.header + 12, 0);
    Set32(f, r.header + 12, 0u - DataFile_Sum(44, &f[r.header]));
}

class DamagedTableTest : public ::testing::Test {
protected:
    static void TearDownTestSuite() { fin_chs(); }

    // Applies the damage to one record of the given id, loads the copy and expects that map refused while the
    // others still load.
    void ExpectRefused(uint16_t id, void (*damage)(B& f, const Record& r))
    {
        B f = ReadAll(ShippedFile());
        ASSERT_FALSE(f.empty());
        std::vector<Record> records = Records(f);
        const Record* target = nullptr;
        for (const Record& r : records)
            if (r.id == id)
                target = &r;
        ASSERT_NE(target, nullptr);
        damage(f, *target);
        Reseal(f, *target);
        std::string path = ExeDir() + "kovdata_damaged.bin";
        ASSERT_TRUE(WriteAll(path, f));
        ASSERT_EQ(Restart(path), OSL_OK);
        EXPECT_EQ(chmap_GetCharsetClass(id), CHMAP_CLASS_UNKNOWN);
        B out;
        EXPECT_EQ(Convert(id, {0x41, 0x41}, CHMAP_UTF16, 8, out), CHMAP_UNKNOWN);
        EXPECT_EQ(Convert(8, {'o', 'k'}, CHMAP_UTF16, 8, out), CHMAP_OK);
        fin_chs();
        remove(path.c_str());
    }
};

size_t TableAt(const B& f, const Record& r) { return r.data + 96 + f[r.data + 96 + 5]; }

TEST_F(DamagedTableTest, ValueTableOffsetBeyondTheRecord)
{
    ExpectRefused(90, [](B& f, const Record& r) {
        size_t t = TableAt(f, r);
        f[t + 2 + 4] = 0xFF;   // first range's value-table offset
        f[t + 2 + 5] = 0xF0;
    });
}

TEST_F(DamagedTableTest, ChildDistanceOutsideItsParent)
{
    ExpectRefused(115, [](B& f, const Record& r) {
        size_t t = TableAt(f, r);
        uint16_t n = (uint16_t)(f[t] << 8 | f[t + 1]);
        for (uint16_t i = 0; i < n; ++i) {
            size_t x = t + 2 + 6 * i;
            if (f[x] != 0) {   // the first parent: its second byte's distance points far away
                size_t values = t + 2 + (f[x + 4] << 8 | f[x + 5]);
                f[values + 2] = 0x7F;
                f[values + 3] = 0xFF;
                return;
            }
        }
    });
}

TEST_F(DamagedTableTest, RangeCountLargerThanTheRecord)
{
    ExpectRefused(82, [](B& f, const Record& r) {
        size_t t = TableAt(f, r);
        f[t] = 0xFF;
        f[t + 1] = 0xFF;
    });
}

TEST_F(DamagedTableTest, TableOffsetAndPairCountBeyondTheRecord)
{
    ExpectRefused(0, [](B& f, const Record& r) { f[r.data + 96 + 5] = 0xFC; });
    ExpectRefused(33, [](B& f, const Record& r) {
        size_t t = TableAt(f, r);
        f[t + 2] = 0x7F;   // delta pair count
    });
}

TEST_F(DamagedTableTest, DeltaThatIsItsOwnParentFailsToLoadInsteadOfRecursing)
{
    B f = ReadAll(ShippedFile());
    for (const Record& r : Records(f)) {
        if (r.id != 34)
            continue;
        size_t t = TableAt(f, r);
        f[t] = 0;
        f[t + 1] = 34;
        Reseal(f, r);
    }
    std::string path = ExeDir() + "kovdata_cycle.bin";
    ASSERT_TRUE(WriteAll(path, f));
    ASSERT_EQ(Restart(path), OSL_OK);
    B out;
    EXPECT_EQ(Convert(34, {'A'}, CHMAP_UTF16, 4, out), CHMAP_UNKNOWN);
    EXPECT_EQ(Convert(33, {'A'}, CHMAP_UTF16, 4, out), CHMAP_OK);
    fin_chs();
    remove(path.c_str());
}

TEST_F(DamagedTableTest, MapsUnderTheLibrarysOwnIdsAreRefused)
{
    const uint16_t ids[] = {CHMAP_FREE_SLOT, CHMAP_UTF16, CHMAP_MIXED_FIRST};
    for (uint16_t id : ids) {
        SCOPED_TRACE(id);
        B f = ReadAll(ShippedFile());
        bool found = false;
        for (const Record& r : Records(f)) {
            if (r.id != 9)
                continue;
            f[r.data + 96 + 6] = (uint8_t)(id >> 8);
            f[r.data + 96 + 7] = (uint8_t)id;
            Reseal(f, r);
            found = true;
        }
        ASSERT_TRUE(found);
        std::string path = ExeDir() + "kovdata_reserved.bin";
        ASSERT_TRUE(WriteAll(path, f));
        ASSERT_EQ(Restart(path), OSL_OK);
        if (id != CHMAP_UTF16) {
            EXPECT_EQ(chmap_GetCharsetClass(id), CHMAP_CLASS_UNKNOWN);
        }
        CharsetSlot h{};
        if (id == CHMAP_FREE_SLOT) {
            EXPECT_NE(chmap_SelectCharset(id, nullptr, &h), CHMAP_OK);   // it would hand out no converters
        }
        // A mixed charset built now converts by its own table.
        int owner = 0;
        uint16_t mixed = 0;
        ASSERT_EQ(chmap_GetMixedCharset(1, 3, &mixed, &owner), CHMAP_OK);
        B out;
        EXPECT_EQ(Convert(mixed, {0x41, 0x85, 0xE9}, CHMAP_UTF16, 16, out), CHMAP_OK);
        EXPECT_EQ(out, Units({0x00C1, 0x0085, 0x00E9}));
        fin_chs();
        remove(path.c_str());
    }
}

// A map record of the file's own form holding the given range table, placed in front of the shipped file.
B WithRangeMap(const B& file, uint16_t id, const B& table)
{
    B data(96, 0);
    data.insert(data.end(), {1, 0, CHMAP_KIND_RANGE, CHMAP_CLASS_DBCS, 0, 8, (uint8_t)(id >> 8), (uint8_t)id});
    data.insert(data.end(), table.begin(), table.end());
    const uint32_t length = (uint32_t)data.size();
    data.resize((length + 3) & ~3u, 0);
    B f;
    f.reserve(44 + data.size() + file.size());
    f.assign(file.begin(), file.begin() + 44);   // a header of the file's own form, rewritten below
    Set32(f, 8, 44 + (uint32_t)data.size());
    Set32(f, 32, length);
    f.insert(f.end(), data.begin(), data.end());
    Reseal(f, Record{0, 44, length, id, CHMAP_KIND_RANGE});
    f.insert(f.end(), file.begin(), file.end());
    return f;
}

// A double-byte upper set whose lead-byte range runs across 0x80: in the mixed charset that range lands on
// 0xFF-0x00, which no byte can reach. Its children are left out, as a single-byte range there would be; the
// rest of the set still converts, and the range's distance table is read only as far as it goes.
TEST_F(DamagedTableTest, UpperSetWithALeadRangeAcross0x80)
{
    const uint16_t kId = 777;
    B table = {0, 4,                         // four ranges
               0, 0x00, 0x3F, 0, 0, 24,      // single bytes 0x00-0x3F
               2, 0x7F, 0x80, 0, 0, 156,     // lead bytes 0x7F-0x80, one child each
               0, 0x40, 0x40, 1, 0, 152,     // 7F 40
               0, 0x41, 0x41, 1, 0, 154};    // 80 41
    for (int k = 0; k < 64; ++k) {
        table.push_back(0x30);
        table.push_back((uint8_t)k);   // U+3000 + k
    }
    table.insert(table.end(), {0x4E, 0x00, 0x4E, 0x01, 0, 1, 0, 2});   // the children, then the distances last
    B f = ReadAll(ShippedFile());
    ASSERT_FALSE(f.empty());
    f = WithRangeMap(f, kId, table);
    std::string path = ExeDir() + "kovdata_across.bin";
    ASSERT_TRUE(WriteAll(path, f));
    ASSERT_EQ(Restart(path), OSL_OK);
    ASSERT_EQ(chmap_GetCharsetClass(kId), CHMAP_CLASS_DBCS);

    int owner = 0;
    uint16_t id = 0;
    ASSERT_EQ(chmap_GetMixedCharset(97, kId, &id, &owner), CHMAP_OK);   // ASCII below, the set above
    B out;
    EXPECT_EQ(Convert(id, {'A', 0x80, 0xBF}, CHMAP_UTF16, 16, out), CHMAP_OK);
    EXPECT_EQ(out, Units({'A', 0x3000, 0x303F}));
    EXPECT_EQ(Convert(CHMAP_UTF16, Units({0x3001, 'b'}), id, 8, out), CHMAP_OK);
    EXPECT_EQ(out, (B{0x81, 'b'}));
    // Nothing reaches the children of the lost range, so nothing is encoded to them either.
    EXPECT_EQ(Convert(CHMAP_UTF16, Units({0x4E00}), id, 8, out), CHMAP_UNCONVERTIBLE);
    EXPECT_EQ(Convert(CHMAP_UTF16, Units({0x4E01}), id, 8, out), CHMAP_UNCONVERTIBLE);
    fin_chs();
    remove(path.c_str());
}

// Two double-byte sets of 32768 ranges each (128 lead bytes of 255 trail bytes): merged they hold one range more
// than a range table can count.
TEST_F(DamagedTableTest, MixedCharsetWithMoreRangesThanATableCountsIsRefused)
{
    const int kLeads = 128, kTrails = 255;
    const uint32_t n = kLeads * (1 + kTrails);
    // Value offsets reach only the first 64 KiB, which the range records fill: every table points at the
    // record of lead 0, trail 1, whose first bytes 00 01 serve as the distance of every lead byte and as the
    // value (U+0001) of every trail byte.
    const uint8_t kShared = 12;
    B table = {(uint8_t)(n >> 8), (uint8_t)n};
    for (int lead = 0; lead < kLeads; ++lead) {
        table.insert(table.end(), {(uint8_t)kTrails, (uint8_t)lead, (uint8_t)lead, 0, 0, kShared});
        for (int trail = 0; trail < kTrails; ++trail)
            table.insert(table.end(), {0, (uint8_t)trail, (uint8_t)trail, 1, 0, kShared});
    }
    B f = ReadAll(ShippedFile());
    ASSERT_FALSE(f.empty());
    f = WithRangeMap(WithRangeMap(f, 778, table), 779, table);
    std::string path = ExeDir() + "kovdata_many.bin";
    ASSERT_TRUE(WriteAll(path, f));
    ASSERT_EQ(Restart(path), OSL_OK);
    ASSERT_EQ(chmap_GetCharsetClass(778), CHMAP_CLASS_DBCS);
    ASSERT_EQ(chmap_GetCharsetClass(779), CHMAP_CLASS_DBCS);
    B out;
    EXPECT_EQ(Convert(778, {0x05, 0x07}, CHMAP_UTF16, 4, out), CHMAP_OK);   // each set on its own is sound
    EXPECT_EQ(out, Units({0x0001}));

    int owner = 0;
    uint16_t id = 0;
    EXPECT_EQ(chmap_GetMixedCharset(778, 779, &id, &owner), CHMAP_UNCONVERTIBLE);
    fin_chs();
    remove(path.c_str());
}

TEST_F(DamagedTableTest, DataLengthTooShortForTheDescriptor)
{
    ExpectRefused(9, [](B& f, const Record& r) {
        // The record claims less data than its table needs (the rest stays in the padded area).
        Set32(f, r.header + 32, 100);
    });
}

// Files damaged at random, some with their sums made right again so that only the structure checks stand between
// the damage and the converters; then random text through every map of the file, mixed ones included, with the
// buffers against inaccessible pages.
TEST_F(DamagedTableTest, RandomlyDamagedFilesNeverTakeAConversionOutOfItsBuffers)
{
    GuardedPages pages;
    ASSERT_TRUE(pages.ok());
    const B shipped = ReadAll(ShippedFile());
    ASSERT_FALSE(shipped.empty());
    const std::vector<Record> records = Records(shipped);
    ASSERT_GT(records.size(), 10u);
    uint32_t seed = 4711;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    std::string path = ExeDir() + "kovdata_random.bin";
    int loaded = 0;
    const int files = 200;
    for (int file = 0; file < files; ++file) {
        B f = shipped;
        const bool reseal = file % 4 != 0;
        std::vector<uint16_t> ids;
        for (int hit = 0; hit < 6; ++hit) {
            const Record& r = records[next() % records.size()];
            ids.push_back(r.id);
            // Mostly the descriptor and the table, sometimes the header; one to four bytes each time.
            size_t span = r.dataLength > 96 ? r.dataLength - 96 : 1;
            size_t at = hit == 5 ? r.header + next() % 44 : r.data + 96 + next() % span;
            for (uint32_t n = 1 + next() % 4; n && at < f.size(); --n, ++at)
                f[at] = (uint8_t)next();
            if (reseal && hit != 5)
                Reseal(f, r);
        }
        ASSERT_TRUE(WriteAll(path, f));
        if (Restart(path) != OSL_OK)
            continue;
        ++loaded;
        int owner = 0;
        for (int m = 0; m < 4; ++m) {
            uint16_t mixed = 0;
            if (chmap_GetMixedCharset(ids[m], ids[m + 1], &mixed, &owner) == CHMAP_OK)
                ids.push_back(mixed);
        }
        ids.push_back(83);
        ids.push_back(90);
        ids.push_back(CHMAP_GB18030);
        for (uint16_t id : ids) {
            for (int round = 0; round < 40; ++round) {
                size_t n = 1 + next() % 24;
                uint8_t* in = pages.source(n);
                for (size_t i = 0; i < n; ++i)
                    in[i] = (uint8_t)next();
                const bool toHost = round % 2 == 1;
                CharsetBuffer src{toHost ? (uint16_t)CHMAP_UTF16 : id, (uint16_t)n, (uint16_t)n, 0, in};
                uint16_t capacity = (uint16_t)(1 + next() % 17);
                CharsetBuffer dst{(uint16_t)(toHost ? id : (round % 4 ? CHMAP_UTF16 : 8)), capacity, 0, 0,
                                  pages.destination(capacity)};
                int r = CharConvert(&src, &dst, CHMAP_MODE_ADVANCE);
                ASSERT_LE(dst.length, capacity) << "charset " << id;
                ASSERT_LE(src.length, n) << "charset " << id;
                if (r == CHMAP_OK) {
                    EXPECT_EQ(src.length, 0u) << "charset " << id;
                }
            }
        }
    }
    EXPECT_GT(loaded, files / 2);   // most damage leaves the file itself readable
    fin_chs();
    remove(path.c_str());
}

} // namespace
