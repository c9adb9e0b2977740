/*
 * Exercises the text helpers and SimpleString, mostly at their edges: null and empty input, ends
 * of texts, count limits and the 32-bit range. Comparisons and decimal parsing run through tables
 * of cases, the rest through single checks. The SimpleString test also pins the exact capacities,
 * which show whether an assignment kept its buffer or made a new one.
 */
#include "foundation/util/SimpleString.h"
#include "foundation/util/StringUtil.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

namespace {
// Reduces a comparison result to -1, 0 or 1, so a table can state the order without the exact byte
// difference.
int Sign(int value)
{
    return (value > 0) - (value < 0);
}
}  // namespace

TEST(StrCompareNoCase, FoldsOnlyAsciiLetters)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    // '[' and '{', like \xE9 and \xC9, are 32 apart just as the two cases of a letter are, yet
    // they must stay different because only A-Z folds.
    const Case cases[] = {
        {"Error", "error", 0}, {"ERROR", "error", 0}, {"", "", 0},    {"[", "{", -1},
        {"abc", "abd", -1},    {"abc", "ab", 1},      {"ab", "abc", -1}, {"\xE9", "\xC9", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.sign, Sign(Str_CompareNoCase(c.a, c.b))) << c.a << " / " << c.b;
    EXPECT_EQ('[' - '{', Str_CompareNoCase("[", "{"));
    EXPECT_EQ('B' - 'c', Str_CompareNoCase("aB", "Ac"));  // difference of the bytes as they stand
}

TEST(StrCompareNoCase, BoundedByCount)
{
    EXPECT_EQ(0, Str_CompareNoCaseN("abcX", "ABCy", 3));
    // The fourth characters are X and y, but the difference is taken after folding, unlike in
    // Str_CompareNoCase.
    EXPECT_EQ('x' - 'y', Str_CompareNoCaseN("abcX", "ABCy", 4));
    EXPECT_EQ(0, Str_CompareNoCaseN("a", "b", 0));
    EXPECT_EQ(0, Str_CompareNoCaseN("Ab", "aB", 10));
    EXPECT_EQ(-'c', Str_CompareNoCaseN("ab", "abC", 10));  // end of one text: lowered difference
}

TEST(StrHelpers, SkipDuplicateAndLength)
{
    const uint8_t bytes[] = {0, 0, 7, 0};
    EXPECT_EQ(bytes + 2, Str_SkipByteN(bytes, 0, 4));
    // The 7 at index 2 lies outside the two bytes searched.
    EXPECT_EQ(nullptr, Str_SkipByteN(bytes, 0, 2));
    EXPECT_EQ(nullptr, Str_SkipByteN(nullptr, 0, 2));
    const char* text = "   x";
    EXPECT_EQ(text + 3, Str_SkipChar(text, ' '));
    EXPECT_EQ(nullptr, Str_SkipChar("   ", ' '));

    char* copy = Str_Duplicate("copy me");
    ASSERT_NE(nullptr, copy);
    EXPECT_STREQ("copy me", copy);
    std::free(copy);
    EXPECT_EQ(nullptr, Str_Duplicate(nullptr));

    EXPECT_EQ(3u, Str_LengthN("abc", 10));
    EXPECT_EQ(2u, Str_LengthN("abc", 2));
    EXPECT_EQ(0u, Str_LengthN(nullptr, 2));
}

TEST(StrHelpers, HexDigits)
{
    EXPECT_EQ(0, Str_HexDigitValue('0'));
    EXPECT_EQ(9, Str_HexDigitValue('9'));
    EXPECT_EQ(10, Str_HexDigitValue('a'));
    EXPECT_EQ(15, Str_HexDigitValue('F'));
    EXPECT_EQ(-1, Str_HexDigitValue('g'));
    EXPECT_EQ(-1, Str_HexDigitValue(0));
    EXPECT_EQ(0xA5, Str_HexByteValue("a5"));
    // Only two characters are read, so the Z after them does not matter.
    EXPECT_EQ(0xFF, Str_HexByteValue("FfZ"));
    EXPECT_EQ(-1, Str_HexByteValue("x0"));
    EXPECT_EQ(-1, Str_HexByteValue("0"));  // the terminator is no digit
}

TEST(StrParseDecimal, ParsesSignsAndSaturates)
{
    struct Case {
        const char* text;
        int32_t value;
        int consumed;
    };
    // consumed includes white space and sign: "  -17x" takes 2 + 1 + 2 = 5 characters. Saturated
    // numbers are consumed to their last digit.
    const Case cases[] = {
        {"42", 42, 2},
        {"  -17x", -17, 5},
        {"\t+8 9", 8, 3},
        {"2147483647", INT32_MAX, 10},
        {"2147483648", INT32_MAX, 10},
        {"-2147483648", INT32_MIN, 11},
        {"-99999999999999999999", INT32_MIN, 21},
        {"abc", 0, 0},
        {"-", 0, 0},
    };
    for (const Case& c : cases) {
        const char* cursor = c.text;
        EXPECT_EQ(c.value, Str_ParseDecimal(&cursor)) << c.text;
        EXPECT_EQ(c.consumed, cursor - c.text) << c.text;
    }
    EXPECT_EQ(0, Str_ParseDecimal(nullptr));
}

TEST(SimpleString, OwnsItsTextWithSpareRoom)
{
    SimpleString empty;
    EXPECT_STREQ("", empty.Text());
    EXPECT_EQ(0u, empty.Length());
    EXPECT_EQ(10u, empty.Capacity());

    SimpleString hello("hello");
    EXPECT_STREQ("hello", hello.Text());
    EXPECT_EQ(15u, hello.Capacity());

    SimpleString target("x");
    target = hello;  // 5 fits below the capacity 11: the buffer is kept
    EXPECT_STREQ("hello", target.Text());
    EXPECT_EQ(11u, target.Capacity());

    SimpleString longer("a longer text");
    // 13 characters do not fit in capacity 11, so a new buffer of 13 + 10 = 23 bytes replaces the
    // old one.
    target = longer;
    EXPECT_STREQ("a longer text", target.Text());
    EXPECT_EQ(23u, target.Capacity());
    target = target;
    EXPECT_STREQ("a longer text", target.Text());

    SimpleString copied(hello);
    EXPECT_STREQ("hello", copied.Text());
    // The copy needs a buffer of its own, since each destructor deletes the one it holds.
    EXPECT_NE(hello.Text(), copied.Text());

    EXPECT_EQ(1, SimpleString_EqualsText(hello, "hello"));
    EXPECT_EQ(0, SimpleString_EqualsText(hello, "Hello"));
    EXPECT_EQ(0, SimpleString_EqualsText(hello, nullptr));
    EXPECT_EQ(1, Text_EqualsSimpleString("", empty));
    // The temporary lives until the comparison is done, so the pointer from Text() is still valid
    // there.
    EXPECT_STREQ("", SimpleString(nullptr).Text());
}
