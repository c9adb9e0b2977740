// Fuzz target: conversions of every shape through the format engine, each with arguments of the types it
// takes. Where C's snprintf defines the result (d i o u x X c s with modest widths), the engine's text must be
// the same; absurd widths and precisions must neither overflow nor run away.
#include "foundation/util/Format.h"

#include "foundation/util/ByteBuffer.h"

#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const size_t kOutputCap = 2048;  // the sink refuses more, which stops the engine

// Characters are kept as 32-bit values, so narrow characters and 16-bit units are both stored
// uncut.
struct Sink {
    std::vector<uint32_t> produced;
};

// Refuses the 2049th character, which bounds a field of up to 0x0FFFFFFF characters. A failed run
// therefore leaves exactly kOutputCap entries, a fact the check on the result relies on.
int Collect(uint32_t character, void* context)
{
    Sink* sink = static_cast<Sink*>(context);
    if (sink->produced.size() >= kOutputCap)
        return -1;
    sink->produced.push_back(character);
    return 0;
}

// Turns its variable arguments into the va_list the engine takes. They must come in the order the
// engine reads them: * width, * precision, then the value.
int Run(Sink* sink, const void* format, int wide, uint32_t length, int sTakesByteBuffer, ...)
{
    va_list args;
    va_start(args, sTakesByteBuffer);
    const int count = FormatEngine(sink, format, wide, length, args, sTakesByteBuffer, Collect);
    va_end(args);
    return count;
}

// One conversion: its text for the engine and for snprintf, and what it takes.
struct Conversion {
    std::string text;    // for the engine
    std::string cText;   // for snprintf ('l' left out: the engine's l is 32 bits)
    // When one of these is set, the number travels as an argument and the matching field below
    // keeps its default.
    bool widthStar = false, precisionStar = false;
    long long width = 0, precision = -1;  // as written, before any clamping
    bool zeroFlag = false;
    char length = 0;
    char conversion = 0;
};

// Up to 14 digits go well past 32 bits, which exercises the engine's saturation. A width must not
// start with 0, because the engine would take it as a flag that zeroFlag does not record; such a
// digit becomes 1.
std::string Digits(FuzzedDataProvider& in, bool leadingZeroAllowed)
{
    std::string digits;
    const size_t count = in.ConsumeIntegralInRange<size_t>(1, 14);
    for (size_t i = 0; i < count; ++i) {
        char d = static_cast<char>('0' + in.ConsumeIntegralInRange<int>(0, 9));
        if (i == 0 && !leadingZeroAllowed && d == '0')
            d = '1';
        digits += d;
    }
    return digits;
}

// Text of more than 12 digits counts as 999999999999, even if it is mostly leading zeros. The
// value only decides whether snprintf is consulted, so one that is too large merely skips that
// comparison.
long long Value(const std::string& digits)
{
    return digits.size() > 12 ? 999999999999LL : std::atoll(digits.c_str());
}

// Builds both spellings from the same flags, width and precision. Flags may repeat or contradict
// each other, as in "%-0+ d", to exercise the rules on which one wins.
Conversion MakeConversion(FuzzedDataProvider& in)
{
    static const char kFlags[] = "-0+ #";
    static const char kConversions[] = "diouxXcCsSpn%";
    Conversion c;
    std::string spec = "%";
    const int flagCount = in.ConsumeIntegralInRange<int>(0, 4);
    for (int i = 0; i < flagCount; ++i) {
        const char flag = kFlags[in.ConsumeIntegralInRange<int>(0, 4)];
        c.zeroFlag |= flag == '0';
        spec += flag;
    }
    switch (in.ConsumeIntegralInRange<int>(0, 2)) {
    case 1: {
        const std::string digits = Digits(in, false);
        c.width = Value(digits);
        spec += digits;
        break;
    }
    case 2:
        c.widthStar = true;
        spec += '*';
        break;
    default: break;
    }
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    // A lone '.' means precision 0, since the engine finds no digit after it.
    case 1: c.precision = 0; spec += '.'; break;
    case 2: {
        const std::string digits = Digits(in, true);
        c.precision = Value(digits);
        spec += "." + digits;
        break;
    }
    case 3:
        c.precisionStar = true;
        spec += ".*";
        break;
    default: break;
    }
    c.text = spec;
    c.cText = spec;
    switch (in.ConsumeIntegralInRange<int>(0, 2)) {
    case 1: c.length = 'h'; c.text += 'h'; c.cText += 'h'; break;
    case 2: c.length = 'l'; c.text += 'l'; break;
    default: break;
    }
    // Picks either a listed conversion or an arbitrary byte. The latter reaches the engine's
    // default branch, and a byte such as a digit can be taken as part of the width, so that the
    // format ends without a conversion.
    c.conversion = in.ConsumeBool() ? kConversions[in.ConsumeIntegralInRange<int>(0, 12)]
                                    : static_cast<char>(in.ConsumeIntegral<uint8_t>());
    c.text += c.conversion;
    c.cText += c.conversion;
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const bool wide = in.ConsumeBool();
    const bool sTakesByteBuffer = in.ConsumeBool();
    std::string literal = in.ConsumeRandomLengthString(16);
    // A '%' would start a second conversion that has no argument, and a zero byte would end
    // snprintf's format early.
    for (char& ch : literal)
        if (ch == '%' || ch == '\0')
            ch = '!';
    Conversion c = MakeConversion(in);
    const int32_t starWidth = in.ConsumeIntegral<int32_t>();
    const int32_t starPrecision = in.ConsumeIntegral<int32_t>();
    const uint32_t number = in.ConsumeIntegral<uint32_t>();
    const bool nullText = in.ConsumeBool();
    const std::string text = in.ConsumeRandomLengthString(64);
    const bool truncated = in.ConsumeBool();  // the format ends inside the conversion

    std::string format = literal + c.text;
    // Drops the conversion character, so the engine runs out of format inside the conversion and
    // should produce only the literal.
    if (truncated && !c.text.empty())
        format.pop_back();
    std::vector<uint16_t> wideFormat;
    for (unsigned char ch : format)
        wideFormat.push_back(ch);
    const void* formatData = wide ? static_cast<const void*>(wideFormat.data()) : format.data();
    const uint32_t formatLength = static_cast<uint32_t>(format.size());

    std::vector<uint16_t> wideText;
    for (unsigned char ch : text)
        wideText.push_back(ch);
    wideText.push_back(0);
    ByteBuffer* buffer = ByteBuffer_New(&ByteBuffer_Utf16Policy, 0);
    if (buffer && ByteBuffer_Reserve(buffer, static_cast<uint32_t>(2 * text.size()))) {
        // The length leaves out the final 0 unit of wideText: the buffer form of %S goes by
        // length, not by a terminator.
        ByteBuffer_SetLength(buffer, static_cast<uint32_t>(2 * text.size()));
        std::memcpy(ByteBuffer_Data(buffer), wideText.data(), 2 * text.size());
    }
    int32_t count32 = -1;
    int16_t count16 = -1;

    Sink sink;
    // Each combination of stars needs its own call, because an extra argument would be read in
    // place of the value. The generic parameter keeps the value's type, which has to suit the
    // va_arg in the engine.
    auto call = [&](auto value) {
        if (c.widthStar && c.precisionStar)
            return Run(&sink, formatData, wide, formatLength, sTakesByteBuffer, starWidth, starPrecision, value);
        if (c.widthStar)
            return Run(&sink, formatData, wide, formatLength, sTakesByteBuffer, starWidth, value);
        if (c.precisionStar)
            return Run(&sink, formatData, wide, formatLength, sTakesByteBuffer, starPrecision, value);
        return Run(&sink, formatData, wide, formatLength, sTakesByteBuffer, value);
    };
    int result;
    switch (c.conversion) {
    case 'd': case 'i': result = call(static_cast<int32_t>(number)); break;
    case 'o': case 'u': case 'x': case 'X': case 'c': case 'C': result = call(number); break;
    case 's': result = call(nullText ? nullptr : text.c_str()); break;
    case 'S':
        if (sTakesByteBuffer)
            result = call(static_cast<const ByteBuffer*>(nullText ? nullptr : buffer));
        else
            result = call(reinterpret_cast<const uint8_t*>(nullText ? nullptr : wideText.data()));
        break;
    case 'p': result = call(reinterpret_cast<void*>(static_cast<uintptr_t>(number))); break;
    case 'n':
        // The target's type follows the length letter, as the engine writes 16 bits for h and 32
        // bits otherwise.
        result = c.length == 'h' ? call(nullText ? nullptr : &count16) : call(nullText ? nullptr : &count32);
        break;
    default: result = call(0); break;
    }
    ByteBuffer_Free(buffer);

    // The sink refuses characters only when full, so -1 must coincide with a full sink; otherwise
    // the returned count must equal what was collected.
    FUZZ_CHECK(result == -1 ? sink.produced.size() == kOutputCap : result == static_cast<int>(sink.produced.size()));
    // The conversion follows the literal directly and %n produces nothing itself, so the stored
    // count is the literal's length.
    if (c.conversion == 'n' && !nullText && !truncated && result >= 0) {
        if (c.length == 'h')
            FUZZ_CHECK(count16 == static_cast<int16_t>(literal.size()));
        else
            FUZZ_CHECK(count32 == static_cast<int32_t>(literal.size()));
    }

    // The conversions whose result C defines.
    const long long width = c.widthStar ? (starWidth == INT32_MIN ? 1LL << 40 : std::llabs(starWidth)) : c.width;
    // A negative precision passes the limit below, as both formatters treat it as none given.
    const long long precision = c.precisionStar ? starPrecision : c.precision;
    // strchr also finds the terminator, so a zero conversion byte is excluded separately. C leaves
    // the 0 flag with c or s undefined, as well as a null text for s, so those cases are not
    // compared.
    const bool comparable = std::strchr("diouxXcs", c.conversion) && c.conversion != '\0' && !truncated &&
                            result >= 0 && width <= 512 && precision <= 512 &&
                            !(c.zeroFlag && (c.conversion == 'c' || c.conversion == 's')) &&
                            !(c.conversion == 's' && nullText) && !(c.conversion == 'c' && c.length != 0);
    if (!comparable)
        return 0;
    const std::string cFormat = literal + c.cText;
    // Large enough for the literal of at most 16 characters plus a field whose width and precision
    // are at most 512.
    std::vector<char> expected(4096);
    int n;
    auto cCall = [&](auto value) {
        if (c.widthStar && c.precisionStar)
            return std::snprintf(expected.data(), expected.size(), cFormat.c_str(), starWidth, starPrecision, value);
        if (c.widthStar)
            return std::snprintf(expected.data(), expected.size(), cFormat.c_str(), starWidth, value);
        if (c.precisionStar)
            return std::snprintf(expected.data(), expected.size(), cFormat.c_str(), starPrecision, value);
        return std::snprintf(expected.data(), expected.size(), cFormat.c_str(), value);
    };
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wformat-nonliteral"
#pragma clang diagnostic ignored "-Wformat-security"
    switch (c.conversion) {
    case 'd': case 'i': n = cCall(static_cast<int>(static_cast<int32_t>(number))); break;
    // Masked like the engine's own %c, which keeps the low 8 bits.
    case 'c': n = cCall(static_cast<int>(number & 0xFF)); break;
    case 's': n = cCall(text.c_str()); break;
    default: n = cCall(static_cast<unsigned>(number)); break;
    }
#pragma clang diagnostic pop
    FUZZ_CHECK(n >= 0 && static_cast<size_t>(n) == sink.produced.size());
    // Compares by count because %c with value 0 puts a zero byte inside the text, where a string
    // comparison would stop.
    for (int i = 0; i < n; ++i)
        FUZZ_CHECK(sink.produced[i] == static_cast<unsigned char>(expected[i]));
    return 0;
}
