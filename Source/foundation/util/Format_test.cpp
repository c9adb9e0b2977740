/*
 * Runs the format engine and its number and character helpers and compares what they produce with
 * expected text. The narrow helpers hand FormatEngine a format, its strlen, a va_list and an
 * output callback with its context; the callback returns 0 to go on or -1 to stop the run.
 * EXPECT_FORMAT checks both the collected text and the engine's result, which on success is the
 * count of characters produced. Tests that need wide formats, byte buffers or a failing output
 * wrap the engine in variadic lambdas of their own.
 */
#include "foundation/util/Format.h"

#include "foundation/util/ByteBuffer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The cast is unchecked, so the context handed to the engine with this callback must be a vector
// of uint32_t. Returning 0 tells the engine to go on.
int Collect(uint32_t character, void* context)
{
    static_cast<std::vector<uint32_t>*>(context)->push_back(character);
    return 0;
}

// Formats a narrow format; each produced character must fit in 8 bits to be returned as text.
std::string Fmt(int* result, const char* format, ...)
{
    std::vector<uint32_t> produced;
    va_list args;
    va_start(args, format);
    *result = FormatEngine(&produced, format, 0, static_cast<uint32_t>(std::strlen(format)), args, 0, Collect);
    va_end(args);
    std::string text;
    for (uint32_t c : produced) {
        // Tested before the narrowing cast, which would turn a value such as 0x178 into 'x' and
        // hide the error.
        EXPECT_LT(c, 256u);
        text.push_back(static_cast<char>(c));
    }
    return text;
}

// Formats into at most limit characters: the output function refuses the next one.
struct LimitedSink {
    std::vector<uint32_t>* out;
    size_t limit;
};

// The size is tested before storing, so the vector stops growing at the limit. It serves as the
// counter too: characters already in it use up part of the limit.
int CollectLimited(uint32_t character, void* context)
{
    auto* sink = static_cast<LimitedSink*>(context);
    if (sink->out->size() >= sink->limit)
        return -1;
    sink->out->push_back(character);
    return 0;
}

// Characters accepted before the refusal stay in out, so a caller can look at the start of a field
// that is far too long to produce in full.
int FmtLimited(std::vector<uint32_t>* out, size_t limit, const char* format, ...)
{
    LimitedSink sink{out, limit};
    va_list args;
    va_start(args, format);
    const int result =
        FormatEngine(&sink, format, 0, static_cast<uint32_t>(std::strlen(format)), args, 0, CollectLimited);
    va_end(args);
    return result;
}

// The do/while makes the macro a single statement. The expected text is measured with strlen, so
// it cannot hold a 0 character; tests that need one compare vectors instead.
#define EXPECT_FORMAT(expected, ...)                                                         \
    do {                                                                                     \
        int result_ = 0;                                                                     \
        const std::string text_ = Fmt(&result_, __VA_ARGS__);                                \
        EXPECT_EQ(std::string(expected), text_) << "format " << #__VA_ARGS__;                \
        EXPECT_EQ(static_cast<int>(std::strlen(expected)), result_) << "format " << #__VA_ARGS__; \
    } while (0)

}  // namespace

TEST(FormatEngine, SignsWidthPrecisionAndPadding)
{
    // The sign counts towards the width: 5 less '-' and two digits leaves two zeros, placed after
    // the sign.
    EXPECT_FORMAT("-0042", "%05d", -42);
    EXPECT_FORMAT("  +42", "%+5d", 42);
    // The precision acts first and makes 005; the width of 6 then adds three spaces.
    EXPECT_FORMAT("005   ", "%-6.3d", 5);
    EXPECT_FORMAT("   005", "%6.3d", 5);
    EXPECT_FORMAT("   42", "%05.2d", 42);   // a precision makes the pad a space
    EXPECT_FORMAT(" 42", "% d", 42);
    EXPECT_FORMAT("-42", "% d", -42);
    EXPECT_FORMAT("+42", "% +d", 42);       // + cancels an earlier space
    EXPECT_FORMAT("+42", "%+ d", 42);       // a space after + is ignored
    EXPECT_FORMAT("42   ", "%-05d", 42);    // - before 0 keeps spaces
    EXPECT_FORMAT("42   ", "%0-5d", 42);    // - after 0 makes the pad a space again
    EXPECT_FORMAT("   42", "%*d", 5, 42);
    EXPECT_FORMAT("42   ", "%*d", -5, 42);  // a negative * width left-justifies
    EXPECT_FORMAT("00042", "%.*d", 5, 42);
    EXPECT_FORMAT("42", "%.*d", -3, 42);    // a negative * precision is no precision
    // Value 0 with precision 0 has no digits, and a point without digits means precision 0. A sign
    // asked for with + is still written.
    EXPECT_FORMAT("", "%.0d", 0);
    EXPECT_FORMAT("", "%.d", 0);
    EXPECT_FORMAT("+", "%+.0d", 0);
    // The magnitude 2147483648 does not fit in an int, so the digits cannot come from simply
    // negating the value as an int.
    EXPECT_FORMAT("-2147483648", "%d", INT_MIN);
    EXPECT_FORMAT("-2147483648", "%i", INT_MIN);
    EXPECT_FORMAT("2147483647", "%ld", INT_MAX);
}

TEST(FormatEngine, UnsignedBasesAndAlternativeForms)
{
    // The prefix follows the case of the conversion letter, and a value of 0 gets none.
    EXPECT_FORMAT("0xff", "%#x", 255);
    EXPECT_FORMAT("0XFF", "%#X", 255);
    EXPECT_FORMAT("0", "%#x", 0);
    EXPECT_FORMAT("010", "%#o", 8);
    // The zeros made by the precision already give the leading 0, so # adds no further one: 10
    // becomes 00010, not 000010.
    EXPECT_FORMAT("00010", "%#.5o", 8);
    EXPECT_FORMAT("0", "%#.0o", 0);          // the alternative octal form starts with 0 whatever the precision
    EXPECT_FORMAT("0", "%#.o", 0);
    EXPECT_FORMAT("    0", "%#5.0o", 0);
    EXPECT_FORMAT("0    ", "%-#5.0o", 0);
    EXPECT_FORMAT("0", "%#o", 0);
    EXPECT_FORMAT("000", "%#.3o", 0);
    // The prefix counts towards the width: 6 less 0x and two digits leaves two zeros.
    EXPECT_FORMAT("0x00ff", "%#06x", 255);   // prefix before the zeros
    EXPECT_FORMAT("  0xff", "%#6x", 255);    // prefix after the spaces
    EXPECT_FORMAT("deadbeef", "%x", 0xDEADBEEFu);
    EXPECT_FORMAT("DEADBEEF", "%X", 0xDEADBEEFu);
    EXPECT_FORMAT("4294967295", "%u", 0xFFFFFFFFu);
    // 32 bits make eleven octal digits; the first covers only the top two bits and is therefore 3.
    EXPECT_FORMAT("37777777777", "%o", 0xFFFFFFFFu);
    EXPECT_FORMAT("42", "%+u", 42);          // sign flags do not apply to unsigned conversions
    EXPECT_FORMAT("", "%.0x", 0);
}

// Width and precision digits beyond what an int holds saturate at the field limit instead of overflowing;
// such a field then runs until the output refuses more.
TEST(FormatEngine, LongDigitRunsSaturate)
{
    // 4294967297 is 2^32 + 1, so a width that wrapped would be 1 and give just "7" with result 1.
    // Expecting padding and -1 tells saturation from wrapping.
    struct Case {
        const char* format;
        const char* expectedStart;
        int expectedResult;  // -1: stopped by the output's limit
    } cases[] = {
        {"%2147483648d", "    ", -1},          // one past INT32_MAX
        {"%99999999999d", "    ", -1},         // 11 digits
        {"%.99999999999d", "0000", -1},
        {"%-4294967297d", "7   ", -1},
        {"%0000000000000000000001d", "7", 1},  // zeros are flags, the width is 1
        {"%.00000000000000000001d", "7", 1},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> produced;
        // A limit of 64 ends the huge fields quickly and still leaves more than the four
        // characters that are compared.
        const int result = FmtLimited(&produced, 64, c.format, 7);
        // This must be a fatal check, because the next one builds a string from that many elements
        // and would run past the end of a shorter vector.
        ASSERT_GE(produced.size(), std::strlen(c.expectedStart)) << c.format;
        EXPECT_EQ(c.expectedStart, std::string(produced.begin(), produced.begin() + std::strlen(c.expectedStart)))
            << c.format;
        EXPECT_EQ(c.expectedResult, result) << c.format;
    }
}

TEST(FormatEngine, LengthModifiers)
{
    // With h only the low 16 bits count: 0x8001 is -32767 when signed, and 0x8000 is 32768 when
    // unsigned.
    EXPECT_FORMAT("-32767", "%hd", 0x00018001);
    EXPECT_FORMAT("32768", "%hu", 0xFFFF8000u);
    EXPECT_FORMAT("8000", "%hx", 0xFFFF8000u);
    EXPECT_FORMAT("-1", "%ld", -1);
    // Starts at -1 so that a stored count can be told from an untouched variable. %n itself adds
    // nothing to the output.
    int32_t count32 = -1;
    EXPECT_FORMAT("abc", "abc%n", &count32);
    EXPECT_EQ(3, count32);
    // The patterns show how far the store reaches. The expected 0x11110002 presumes little-endian
    // memory, where the first two bytes are the low half.
    int32_t guard[2] = {0x11111111, 0x22222222};
    EXPECT_FORMAT("ab", "ab%hn", reinterpret_cast<int16_t*>(guard));
    EXPECT_EQ(0x11110002, guard[0]);  // only 16 bits are stored with h
    EXPECT_EQ(0x22222222, guard[1]);
}

TEST(FormatEngine, CharactersAndTexts)
{
    // The precision cuts the text to "ab" first, then the width pads it with three spaces.
    EXPECT_FORMAT("   ab", "%5.2s", "abc");
    EXPECT_FORMAT("ab   ", "%-5s", "ab");
    // A null text is replaced by "(null)", and the precision cuts that replacement like any other
    // text.
    EXPECT_FORMAT("(null)", "%s", static_cast<const char*>(nullptr));
    EXPECT_FORMAT("(nu", "%.3s", static_cast<const char*>(nullptr));
    EXPECT_FORMAT("x", "%c", 0x178);       // only the low 8 bits
    EXPECT_FORMAT("  x", "%3c", 'x');
    EXPECT_FORMAT("1A2B", "%p", reinterpret_cast<void*>(0x1A2B));
    EXPECT_FORMAT("    1A2B", "%08p", reinterpret_cast<void*>(0x1A2B));  // never zero-filled

    const char unterminated[3] = {'a', 'b', 'c'};
    EXPECT_FORMAT("ab", "%.2s", unterminated);  // the precision bounds the read
}

TEST(FormatEngine, OtherConversionsAreProducedAsTheyStand)
{
    // The f is produced as a plain character and the 1 is left for %d.
    EXPECT_FORMAT("f1", "%f%d", 1);          // %f takes no argument
    EXPECT_FORMAT("%", "%%");
    EXPECT_FORMAT("%", "%-5%");              // flags and width are dropped
    EXPECT_FORMAT("q", "%08.3q");
    // After l, the h is taken as the conversion character and produced as it stands; the d is then
    // ordinary text and the 5 is not read.
    EXPECT_FORMAT("hd", "%lhd", 5);          // only one length modifier exists
    EXPECT_FORMAT("ab", "ab%");              // a lone % at the end produces nothing
    EXPECT_FORMAT("ab", "ab%-08.3");
}

TEST(FormatEngine, HandsCharactersOnAsUnsignedValues)
{
    std::vector<uint32_t> produced;
    // Where char is signed, \xE9 is negative; the expected 233 shows that it is not sign-extended
    // on the way to the callback.
    const char narrow[] = "\xE9%c%S";
    // 0xFFFF is a unit like any other here; only the 0 ends the text.
    const uint16_t wideArgument[] = {0x0125, 0xFFFF, 0};
    // The format is a void pointer so that one lambda serves both unit sizes, with wide telling
    // the engine which one it gets. The length is the last named parameter, as va_start needs.
    auto run = [&](const void* format, int wide, uint32_t length, ...) {
        va_list args;
        va_start(args, length);
        const int result = FormatEngine(&produced, format, wide, length, args, 0, Collect);
        va_end(args);
        return result;
    };
    EXPECT_EQ(4, run(narrow, 0, 5, 0xF1, wideArgument));
    EXPECT_EQ((std::vector<uint32_t>{233, 0xF1, 0x0125, 0xFFFF}), produced);

    produced.clear();
    // This format has no terminator, so the length of 6 alone bounds the read. %C keeps the low 16
    // bits of its argument: 0x12345 gives 0x2345.
    const uint16_t wideFormat[] = {0x0125, '%', 'd', '%', 'C', 0x20AC};
    EXPECT_EQ(4, run(wideFormat, 1, 6, 7, 0x12345));
    EXPECT_EQ((std::vector<uint32_t>{293, '7', 0x2345, 0x20AC}), produced);

    // The length counts characters, not bytes, and a 0 unit inside it is produced like any other.
    produced.clear();
    // The 'c' lies beyond the length of 3 and must not appear in the output.
    const uint16_t withZero[] = {'a', 0, 'b', 'c'};
    EXPECT_EQ(3, run(withZero, 1, 3));
    EXPECT_EQ((std::vector<uint32_t>{'a', 0, 'b'}), produced);
}

TEST(FormatEngine, WideTextArguments)
{
    std::vector<uint32_t> produced;
    // Clears the vector first, so each expectation sees one run only. A flag of 1 makes %S take a
    // ByteBuffer pointer in place of a 0-terminated array of units.
    auto run = [&](int byteBufferFlag, const char* format, ...) {
        produced.clear();
        va_list args;
        va_start(args, format);
        const int result = FormatEngine(&produced, format, 0, static_cast<uint32_t>(std::strlen(format)), args,
                                        byteBufferFlag, Collect);
        va_end(args);
        return result;
    };
    const uint16_t text[] = {'h', 'i', 0x263A, 0};
    EXPECT_EQ(3, run(0, "%S", text));
    EXPECT_EQ((std::vector<uint32_t>{'h', 'i', 0x263A}), produced);
    EXPECT_EQ(4, run(0, "%4.1S", text));
    EXPECT_EQ((std::vector<uint32_t>{' ', ' ', ' ', 'h'}), produced);

    ByteBuffer* buffer = ByteBuffer_New(&ByteBuffer_Utf16Policy, 0);
    ASSERT_NE(nullptr, buffer);
    const uint8_t bytes[] = {'o', 0, 'k', 0, '!'};  // the odd last byte is no unit
    ASSERT_EQ(1, ByteBuffer_Insert(buffer, 0, bytes, sizeof bytes));
    EXPECT_EQ(2, run(1, "%S", buffer));
    EXPECT_EQ((std::vector<uint32_t>{'o', 'k'}), produced);
    // The precision counts 16-bit units, not bytes.
    EXPECT_EQ(1, run(1, "%.1S", buffer));
    // Six is the length of "(null)", the text a null %s gives; only the count is checked here.
    EXPECT_EQ(6, run(1, "%S", static_cast<ByteBuffer*>(nullptr)));
    ByteBuffer_Free(buffer);
}

TEST(FormatEngine, StopsWhenTheOutputFails)
{
    struct Sink {
        int accepted;
    } sink{2};
    // The lambda captures nothing, so it can convert to a plain function pointer; the sink has to
    // reach it through the context.
    auto output = [](uint32_t, void* context) {
        Sink* s = static_cast<Sink*>(context);
        // With accepted at 2 the answers are 0, 0 and then -1.
        return s->accepted-- > 0 ? 0 : -1;
    };
    auto run = [&](const char* format, ...) {
        va_list args;
        va_start(args, format);
        const int result = FormatEngine(&sink, format, 0, static_cast<uint32_t>(std::strlen(format)), args, 0, output);
        va_end(args);
        return result;
    };
    // The field needs ten characters, so the refusal comes during the padding, and -1 replaces the
    // count.
    EXPECT_EQ(-1, run("%10d", 1));
    // The refused call took the counter below zero, so it is set again. Three is exactly what
    // "%3d" needs.
    sink.accepted = 3;
    EXPECT_EQ(3, run("%3d", 1));
}

TEST(FormatToWide, WritesUnitsAndTerminator)
{
    uint16_t buffer[32];
    // The fill is not zero, so the comparison passes only if the terminator was really written.
    std::memset(buffer, 0xAB, sizeof buffer);
    const uint16_t name[] = {'x', 0x00E9, 0};
    // The result of 10 leaves out the terminator, while the comparison below covers all 11 units.
    EXPECT_EQ(10, FormatToWide(buffer, "%s=%04X;%S", "ab", 0x1F, name));
    const uint16_t expected[] = {'a', 'b', '=', '0', '0', '1', 'F', ';', 'x', 0x00E9, 0};
    EXPECT_EQ(0, std::memcmp(expected, buffer, sizeof expected));
}

TEST(FormatNumbers, DecimalAndBases)
{
    // The longest text is 32 binary digits and a terminator, 33 characters.
    char text[40];
    struct Case {
        uint32_t value;
        uint32_t base;
        const char* expected;
    };
    // Bases 0, 1 and 37 fall back to decimal. Digits above 9 are upper-case letters, so 35 in base
    // 36 is Z.
    const Case cases[] = {
        {0, 10, "0"},          {255, 16, "FF"},     {255, 2, "11111111"}, {35, 36, "Z"},
        {1234, 1, "1234"},     {1234, 37, "1234"},  {1234, 0, "1234"},    {0xFFFFFFFFu, 2, "11111111111111111111111111111111"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<int>(std::strlen(c.expected)), Format_Unsigned(c.value, text, c.base));
        EXPECT_STREQ(c.expected, text) << c.value << " base " << c.base;
    }
    EXPECT_EQ(11, Format_SignedDecimal(INT_MIN, text));
    EXPECT_STREQ("-2147483648", text);
    EXPECT_EQ(2, Format_SignedDecimal(-7, text));
    EXPECT_STREQ("-7", text);
    EXPECT_EQ(1, Format_SignedDecimal(0, text));
    EXPECT_STREQ("0", text);
}

TEST(FormatNumbers, NextCharCountsDown)
{
    const char narrow[] = "a\xFF";
    const void* cursor = narrow;
    // Counts the two characters and leaves out the literal's terminator.
    uint32_t remaining = 2;
    int end = 0;
    EXPECT_EQ(uint32_t('a'), Format_NextChar(&remaining, &cursor, &end, 0));
    EXPECT_EQ(0xFFu, Format_NextChar(&remaining, &cursor, &end, 0));
    EXPECT_EQ(0, end);
    // The returned 0 could also be a real character; only the end flag tells that the input is
    // used up.
    EXPECT_EQ(0u, Format_NextChar(&remaining, &cursor, &end, 0));
    EXPECT_EQ(1, end);

    const uint16_t wide[] = {0xFFFE};
    cursor = wide;
    remaining = 1;
    end = 0;
    EXPECT_EQ(0xFFFEu, Format_NextChar(&remaining, &cursor, &end, 1));
    // In wide mode the cursor moves by a whole 16-bit unit.
    EXPECT_EQ(static_cast<const void*>(wide + 1), cursor);
}
