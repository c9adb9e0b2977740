/*
 * Checks the 16-bit text helpers against fixed inputs whose expected values pin down the edge
 * cases: saturation, truncation, consumed counts, malformed escapes and cut positions. The tests
 * share a fixture that builds the Unicode properties once before the first of them runs. Heap
 * results are released by the test that asked for them, through Take or a direct free, and the
 * ByteBuffer through ByteBuffer_Free.
 */
#include "foundation/charmap/WStr.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "foundation/charmap/UnicodeProperties.h"
#include "foundation/util/ByteBuffer.h"

namespace {

class WStrTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(UnicodeProperties_Build(), 0); }
};

// Takes over the heap text and frees it after copying. A null result becomes "<null>", so a test
// can compare the absence of a field like any other text.
std::wstring Take(wchar_t* p)
{
    std::wstring s = p ? std::wstring(p) : std::wstring(L"<null>");
    free(p);
    return s;
}

TEST_F(WStrTest, LengthCompareCopy)
{
    EXPECT_EQ(WStr_Length(L"abc"), 3u);
    EXPECT_EQ(WStr_Length(L""), 0u);
    EXPECT_EQ(WStr_CompareN(L"abcd", L"abce", 3), 0);
    EXPECT_LT(WStr_CompareN(L"abcd", L"abce", 4), 0);
    EXPECT_EQ(WStr_CompareN(L"ab", L"ab", 10), 0);    // both end together
    EXPECT_GT(WStr_CompareN(L"abc", L"ab", 10), 0);
    EXPECT_EQ(WStr_CompareN(L"x", L"y", 0), 0);

    wchar_t buf[8];
    WStr_CopyN(buf, L"hi", 8);
    EXPECT_EQ(std::wstring(buf), L"hi");
    WStr_CopyN(buf, L"abcdef", 4);   // four units without a 0: the last becomes 0
    EXPECT_EQ(std::wstring(buf), L"abc");
}

// used counts all units consumed, including skipped blanks, sign and prefix, so the ideographic
// space, tab, plus sign and 7 give 4.
struct ParseCase {
    const wchar_t* text;
    int base;
    int32_t value;
    uint32_t used;
};

TEST_F(WStrTest, ParseLongTable)
{
    // Digits past the limit are still consumed: 99999999999 saturates at 0x7FFFFFFF yet uses 11
    // units. The negative case with a trailing z uses 12, the sign and eleven digits, and leaves
    // the z.
    const ParseCase cases[] = {
        {L"0x1F", 0, 31, 4},
        {L"017", 0, 15, 3},
        {L"  -42", 0, -42, 5},
        {L"99999999999", 0, 0x7FFFFFFF, 11},
        {L"-99999999999z", 10, (int32_t)0x80000000u, 12},
        {L"-2147483648", 10, (int32_t)0x80000000u, 11},
        {L"ff", 16, 255, 2},
        {L"0XfF", 16, 255, 4},
        {L"017", 16, 23, 3},
        {L"zz", 36, 35 * 36 + 35, 2},
        {L"12a", 10, 12, 2},
        {L"\u0661\u0662", 10, 12, 2},     // Arabic-Indic digits
        {L"\u3000\t+7", 0, 7, 4},        // ideographic space and a tab are skipped
        {L"   ", 0, 0, 3},                // running out of count
        {L"-", 0, 0, 1},
    };
    for (const ParseCase& c : cases) {
        // No case expects 99, so a call that leaves the count unwritten fails the check below.
        uint32_t used = 99;
        EXPECT_EQ(WStr_ParseLong(c.base, c.text, WStr_Length(c.text), &used), c.value) << (const wchar_t*)c.text;
        EXPECT_EQ(used, c.used) << (const wchar_t*)c.text;
    }
    const wchar_t* end = nullptr;
    const wchar_t* text = L"123 rest";
    EXPECT_EQ(WStr_ToLong(text, &end, 10), 123);
    EXPECT_EQ(end, text + 3);
    EXPECT_EQ(WStr_ParseLong(10, L"12345", 3, nullptr), 123);   // the count bounds the digits
}

TEST_F(WStrTest, UnescapeTable)
{
    struct Case {
        const wchar_t* in;
        std::wstring out;
    } cases[] = {
        {L"\\e[0m", std::wstring(L"\x1b[0m")},
        {L"\\x41", L"A"},
        {L"\\0101", L"A"},
        {L"\\x4", L"4"},
        {L"a\\n\\t\\\\", L"a\n\t\\"},
        {L"\\c\\b\\f\\r\\v", std::wstring(L"\x9b\b\f\r\v")},
        {L"\\q", L"q"},
        {L"end\\", L"end\\"},
        {L"\\xg1", std::wstring(1, (wchar_t)1)},   // a non-hexadecimal digit counts 0
        {L"\\19", L"9"},                          // too few octal digits: nothing, then copying goes on
    };
    for (const Case& c : cases) {
        uint32_t count = 0;
        wchar_t* r = WStr_Unescape(c.in, &count, 0);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(count, c.out.size());
        EXPECT_EQ(std::wstring(r, count), c.out) << (const wchar_t*)c.in;
        free(r);
    }
}

TEST_F(WStrTest, UnbraceAndNextField)
{
    wchar_t braced[] = L"{inner}";
    wchar_t* in = WStr_Unbrace(braced);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(std::wstring(in), L"inner");
    wchar_t plain[] = L"{open";
    EXPECT_EQ(WStr_Unbrace(plain), nullptr);

    const wchar_t* rest = nullptr;
    // The colon inside the braces does not end the field, so the first field is a{b:c} and the
    // rest starts at d.
    EXPECT_EQ(Take(WStr_NextField(L"a{b:c}:d", &rest)), L"a{b:c}");
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(std::wstring(rest), L"d");
    EXPECT_EQ(Take(WStr_NextField(L":x", &rest)), L"<null>");
    EXPECT_EQ(std::wstring(rest), L"x");
    EXPECT_EQ(Take(WStr_NextField(L"a\\:b:c", &rest)), L"a\\:b");
    EXPECT_EQ(std::wstring(rest), L"c");
    EXPECT_EQ(Take(WStr_NextField(L"a\\\\:b", &rest)), L"a\\\\");   // an escaped backslash escapes nothing
    EXPECT_EQ(Take(WStr_NextField(L"last", &rest)), L"last");
    EXPECT_EQ(rest, nullptr);
}

TEST_F(WStrTest, FlagLetters)
{
    uint32_t flags = 0;
    WStr_ParseFlagLetters(&flags, L"ex", 0xFFFFFFFF);
    EXPECT_EQ(flags, 0x60u);
    flags = 0;
    WStr_ParseFlagLetters(&flags, L"uLq", 0x3F);   // U and L of the low set, q ignored
    EXPECT_EQ(flags, 0x03u);
    // Bits already set must survive: R adds 0x4000 to 0x1000, which gives 0x5000.
    flags = 0x1000;
    WStr_ParseFlagLetters(&flags, L"R", 0xFFFFFFFF);
    EXPECT_EQ(flags, 0x5000u);
}

TEST_F(WStrTest, AsciiAndEscapedForms)
{
    // The last escape has two digits instead of four and stays as plain text, so the units are A,
    // U+00E9, U+4E2D, Z, backslash, u, 1 and 2: eight units or 16 bytes.
    ByteBuffer* b = WStr_FromEscapedAscii(nullptr, "A\\u00e9\\u4e2dZ\\u12");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(ByteBuffer_Length(b), 2u * 8);
    const uint16_t* u = (const uint16_t*)ByteBuffer_Data(b);
    EXPECT_EQ(u[0], 'A');
    EXPECT_EQ(u[1], 0x00E9);
    EXPECT_EQ(u[2], 0x4E2D);
    EXPECT_EQ(u[3], 'Z');
    EXPECT_EQ(u[4], '\\');   // too short to be an escape

    char* loose = WStr_ToEscapedAscii(nullptr, b, 0);
    EXPECT_STREQ(loose, "A\xe9\\u4e2dZ\\u12");
    free(loose);
    // The strict form also escapes U+00E9 and the backslash itself, both of which the loose form
    // writes as single bytes.
    char* strict = WStr_ToEscapedAsciiStrict(nullptr, b, 0);
    EXPECT_STREQ(strict, "A\\u00e9\\u4e2dZ\\u005cu12");
    free(strict);
    // A and one escape take 7 characters plus the terminator, 8 of the 9 bytes. Another escape
    // would need six more, and it is left out whole, not cut.
    char small[9];
    EXPECT_STREQ(WStr_ToEscapedAsciiStrict(small, b, sizeof small), "A\\u00e9");   // the next escape no longer fits

    EXPECT_TRUE(WStr_IsUnicodeEscape("\\u0041"));
    EXPECT_FALSE(WStr_IsUnicodeEscape("\\u004"));
    // The given buffer is refilled and returned, so one ByteBuffer_Free at the end is enough.
    EXPECT_EQ(WStr_FromAscii(b, "hi"), b);
    EXPECT_EQ(ByteBuffer_Length(b), 4u);
    EXPECT_EQ(((const uint16_t*)ByteBuffer_Data(b))[1], 'i');
    ByteBuffer_Free(b);
}

TEST_F(WStrTest, SafeCutKeepsMarksAndPairs)
{
    const wchar_t text[] = {'a', 'e', 0x0301, 0x0302, 'x', 0xD83D, 0xDE00, 0};
    EXPECT_EQ(WStr_SafeCut(text, text + 3), text + 1);   // inside e + marks: before the e
    EXPECT_EQ(WStr_SafeCut(text, text + 4), text + 4);   // after the marks, at x
    EXPECT_EQ(WStr_SafeCut(text, text + 6), text + 5);   // between the halves of a pair
    EXPECT_EQ(WStr_SafeCut(text + 2, text + 3), text + 2);   // never before start
}

} // namespace
