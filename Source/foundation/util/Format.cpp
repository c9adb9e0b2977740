/*
 * Expands printf-style formats one character at a time and hands each produced character to an
 * output function. FormatEngine parses a conversion into a Spec, fetches its argument, and passes
 * text or digits to the Emit helpers, which add padding and send everything through one Emitter.
 * The Emitter counts accepted characters, and that count is both the return value and what %n
 * stores. A refused character makes each helper return false at once, which ends the main loop
 * with -1.
 */
#include "foundation/util/Format.h"

#include "foundation/util/ByteBuffer.h"

#include <cstring>

namespace {

const char kUpperDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const char kNullText[] = "(null)";

// Width and precision digits are saturated here so an absurd format cannot overflow the arithmetic.
const int32_t kMaxFieldSize = 0x0FFFFFFF;

// Parsed form of one conversion. pad is either a space or '0', and the parser keeps it a space
// whenever left is set, so zeros are never added behind a number.
struct Spec {
    bool left = false;
    uint32_t pad = ' ';
    bool plus = false;
    bool space = false;
    bool alternative = false;
    int32_t width = 0;
    int32_t precision = -1;  // -1: none given
    char length = 0;         // 0, 'h' or 'l'
};

// Wraps the output function and counts what it accepts. A refused character is not counted, and
// after a false result the callers stop producing.
class Emitter {
public:
    Emitter(void* context, FormatOutputFn output) : m_context(context), m_output(output) {}

    bool Put(uint32_t character)
    {
        if (m_output(character, m_context) == -1)
            return false;
        ++m_count;
        return true;
    }

    bool Repeat(uint32_t character, int32_t times)
    {
        for (int32_t i = 0; i < times; ++i)
            if (!Put(character))
                return false;
        return true;
    }

    int Count() const { return m_count; }

private:
    void* m_context;
    FormatOutputFn m_output;
    int m_count = 0;
};

// Emits prefix, leading zeros and digits inside the field width as the flags ask.
bool EmitNumber(Emitter& out, const Spec& spec, bool precisionGiven, const char* prefix, const char* digits,
                int32_t digitCount)
{
    // With "%+08d" and 42 the body is 3 and the fill 5, giving +0000042: zero fill goes after the
    // sign. With "%8.3d" and -5 there are 2 leading zeros, a body of 4 and a fill of 4 spaces
    // before -005.
    const int32_t prefixLength = static_cast<int32_t>(std::strlen(prefix));
    const int32_t zeros = spec.precision > digitCount ? spec.precision - digitCount : 0;
    const int32_t body = prefixLength + zeros + digitCount;
    const int32_t fill = spec.width > body ? spec.width - body : 0;
    // A given precision already fixes the number of digits, so it switches the 0 flag off.
    const uint32_t pad = precisionGiven ? ' ' : spec.pad;

    if (!spec.left && pad != '0' && !out.Repeat(' ', fill))
        return false;
    for (int32_t i = 0; i < prefixLength; ++i)
        if (!out.Put(static_cast<unsigned char>(prefix[i])))
            return false;
    if (!spec.left && pad == '0' && !out.Repeat('0', fill))
        return false;
    if (!out.Repeat('0', zeros))
        return false;
    for (int32_t i = 0; i < digitCount; ++i)
        if (!out.Put(static_cast<unsigned char>(digits[i])))
            return false;
    return !spec.left || out.Repeat(' ', fill);
}

// Emits a run of characters produced by get(i) inside the field width.
template <typename Get>
bool EmitText(Emitter& out, const Spec& spec, uint32_t pad, int32_t count, Get get)
{
    // pad applies only in front of the text; fill behind it is made of spaces.
    const int32_t fill = spec.width > count ? spec.width - count : 0;
    if (!spec.left && !out.Repeat(pad, fill))
        return false;
    for (int32_t i = 0; i < count; ++i)
        if (!out.Put(get(i)))
            return false;
    return !spec.left || out.Repeat(' ', fill);
}

bool EmitNarrowText(Emitter& out, const Spec& spec, const char* text)
{
    if (!text)
        text = kNullText;
    int32_t count = 0;
    while ((spec.precision < 0 || count < spec.precision) && text[count] != '\0')
        ++count;
    return EmitText(out, spec, spec.pad, count,
                    [text](int32_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(text[i])); });
}

bool EmitWideUnits(Emitter& out, const Spec& spec, const uint8_t* units, int32_t count)
{
    return EmitText(out, spec, spec.pad, count, [units](int32_t i) {
        uint16_t unit;
        std::memcpy(&unit, units + 2 * i, sizeof unit);  // ByteBuffer data need not be aligned
        return static_cast<uint32_t>(unit);
    });
}

// On entry character is the first candidate digit; on return it is the first character after the
// number, unless *end was set. Without digits the result is 0 and nothing is consumed.
int32_t ReadNumber(uint32_t& character, uint32_t* remaining, const void** cursor, int* end, int wide)
{
    int32_t value = 0;
    while (!*end && character >= '0' && character <= '9') {
        // Saturate before the step, so any number of digits stays within the arithmetic.
        const int32_t digit = static_cast<int32_t>(character - '0');
        // 268435455 is the largest value kept: for 268435456 the value before the last digit,
        // 26843545, exceeds (268435455 - 6) / 10 = 26843544, so the result saturates and stays
        // there for further digits.
        value = value > (kMaxFieldSize - digit) / 10 ? kMaxFieldSize : value * 10 + digit;
        character = Format_NextChar(remaining, cursor, end, wide);
    }
    return value;
}

// Limits only the upper side; the engine deals with negative * arguments before calling it.
int32_t ClampField(int32_t value)
{
    return value > kMaxFieldSize ? kMaxFieldSize : value;
}

}  // namespace

uint32_t Format_NextChar(uint32_t* remaining, const void** cursor, int* end, int wide)
{
    // *end is set here but never cleared, so the caller must zero it before the first call.
    if (*remaining == 0) {
        *end = 1;
        return 0;
    }
    --*remaining;
    uint32_t character;
    if (wide) {
        uint16_t unit;
        // Copying the bytes lets the format start at an odd address.
        std::memcpy(&unit, *cursor, sizeof unit);
        character = unit;
        *cursor = static_cast<const uint8_t*>(*cursor) + 2;
    } else {
        // Reading as unsigned char keeps characters above 127 positive instead of sign-extending
        // them.
        character = *static_cast<const unsigned char*>(*cursor);
        *cursor = static_cast<const uint8_t*>(*cursor) + 1;
    }
    return character;
}

int Format_Unsigned(uint32_t value, char* text, uint32_t base)
{
    if (base < 2 || base > 36)
        base = 10;
    // Base 2 needs the most room, 32 digits; the terminator goes only into text.
    char reversed[32];
    int length = 0;
    // The digits come out lowest first: 26 in base 16 yields A, then 1, and is turned round to
    // "1A". The loop runs at least once, so 0 gives "0".
    do {
        reversed[length++] = kUpperDigits[value % base];
        value /= base;
    } while (value != 0);
    for (int i = 0; i < length; ++i)
        text[i] = reversed[length - 1 - i];
    text[length] = '\0';
    return length;
}

int Format_SignedDecimal(int32_t value, char* text)
{
    if (value < 0) {
        text[0] = '-';
        // Negate in unsigned arithmetic so the most negative value keeps all its digits.
        return 1 + Format_Unsigned(0u - static_cast<uint32_t>(value), text + 1, 10);
    }
    return Format_Unsigned(static_cast<uint32_t>(value), text, 10);
}

int FormatEngine(void* context, const void* format, int wideFormat, uint32_t formatLength, va_list args,
                 int sTakesByteBuffer, FormatOutputFn output)
{
    if (!output)
        return -1;
    if (!format)
        return 0;

    va_list ap;
    // The engine reads from a copy and leaves the caller's args unread. From here on the code
    // leaves the loop by break instead of returning, so that va_end is reached.
    va_copy(ap, args);
    Emitter out(context, output);
    uint32_t remaining = formatLength;
    const void* cursor = format;
    int end = 0;
    bool ok = true;

    while (ok) {
        uint32_t c = Format_NextChar(&remaining, &cursor, &end, wideFormat);
        // The end of the format is not an error, even inside a conversion: "ab%5" produces "ab"
        // and returns 2.
        if (end)
            break;
        if (c != '%') {
            ok = out.Put(c);
            continue;
        }

        Spec spec;
        // 1. flags
        for (;;) {
            c = Format_NextChar(&remaining, &cursor, &end, wideFormat);
            if (end)
                break;
            if (c == '-') {
                spec.left = true;
                spec.pad = ' ';
            } else if (c == '0') {
                // '-' wins over '0' in either order: it resets pad when it comes later and blocks
                // the zero when it comes first.
                if (!spec.left)
                    spec.pad = '0';
            } else if (c == '+') {
                spec.plus = true;
                spec.space = false;
            } else if (c == ' ') {
                if (!spec.plus)
                    spec.space = true;
            } else if (c == '#') {
                spec.alternative = true;
            } else {
                break;
            }
        }
        if (end)
            break;

        // 2. width
        if (c == '*') {
            int32_t width = va_arg(ap, int32_t);
            // A negative * width means left alignment with the absolute value. INT32_MIN has no
            // positive counterpart, so it takes the maximum instead of being negated.
            if (width < 0) {
                spec.left = true;
                spec.pad = ' ';
                width = width == INT32_MIN ? kMaxFieldSize : -width;
            }
            spec.width = ClampField(width);
            c = Format_NextChar(&remaining, &cursor, &end, wideFormat);
        } else {
            // Leading zeros were already taken as flags, so a width starts with 1 to 9 or is
            // absent, which gives 0.
            spec.width = ReadNumber(c, &remaining, &cursor, &end, wideFormat);
        }
        if (end)
            break;

        // 3. precision
        if (c == '.') {
            c = Format_NextChar(&remaining, &cursor, &end, wideFormat);
            if (end)
                break;
            if (c == '*') {
                const int32_t precision = va_arg(ap, int32_t);
                // A negative * precision counts as none given, whereas "%.d" without digits below
                // gives 0.
                spec.precision = precision < 0 ? -1 : ClampField(precision);
                c = Format_NextChar(&remaining, &cursor, &end, wideFormat);
            } else {
                spec.precision = ReadNumber(c, &remaining, &cursor, &end, wideFormat);
            }
            if (end)
                break;
        }
        const bool precisionGiven = spec.precision >= 0;

        // 4. length
        if (c == 'h' || c == 'l') {
            // Only one length letter is taken. In "%lld" the second l becomes the conversion
            // character and is produced as it stands, followed by a literal d, with no argument
            // read.
            spec.length = static_cast<char>(c);
            c = Format_NextChar(&remaining, &cursor, &end, wideFormat);
            if (end)
                break;
        }

        // 5. conversion
        char digits[34];
        switch (c) {
        case 'd':
        case 'i': {
            int32_t value = va_arg(ap, int32_t);
            // A short argument arrives widened to int, so the full 32 bits are fetched and then
            // cut: 65535 with %hd prints -1.
            if (spec.length == 'h')
                value = static_cast<int16_t>(value);
            const bool negative = value < 0;
            const uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
            // Precision 0 with value 0 yields no digits at all, only a sign, if asked for, and the
            // width's spaces.
            int32_t count = (precisionGiven && spec.precision == 0 && magnitude == 0)
                                ? 0
                                : Format_Unsigned(magnitude, digits, 10);
            const char* prefix = negative ? "-" : spec.plus ? "+" : spec.space ? " " : "";
            ok = EmitNumber(out, spec, precisionGiven, prefix, digits, count);
            break;
        }
        case 'o':
        case 'u':
        case 'x':
        case 'X': {
            uint32_t value = va_arg(ap, uint32_t);
            if (spec.length == 'h')
                value &= 0xFFFFu;
            const uint32_t base = c == 'o' ? 8 : c == 'u' ? 10 : 16;
            int32_t count = (precisionGiven && spec.precision == 0 && value == 0)
                                ? 0
                                : Format_Unsigned(value, digits, base);
            if (c == 'x')
                for (int32_t i = 0; i < count; ++i)
                    if (digits[i] >= 'A' && digits[i] <= 'F')
                        digits[i] = static_cast<char>(digits[i] - 'A' + 'a');
            const char* prefix = "";
            // Zero gets no hexadecimal prefix. For octal 8 the digits are "10": "%#o" adds the
            // prefix for "010", while "%#.3o" gets the same text from its leading zero.
            if (spec.alternative && value != 0) {
                if (c == 'x')
                    prefix = "0x";
                else if (c == 'X')
                    prefix = "0X";
                else if (c == 'o' && spec.precision <= count)
                    prefix = "0";  // leading zeros of the precision already start the text with 0
            } else if (spec.alternative && c == 'o' && count == 0) {
                prefix = "0";  // the alternative octal form always starts with 0, even with no digits
            }
            ok = EmitNumber(out, spec, precisionGiven, prefix, digits, count);
            break;
        }
        case 'c': {
            // Length and precision have no effect on a single character; %lc still keeps 8 bits.
            const uint32_t value = va_arg(ap, uint32_t) & 0xFFu;
            ok = EmitText(out, spec, spec.pad, 1, [value](int32_t) { return value; });
            break;
        }
        case 'C': {
            const uint32_t value = va_arg(ap, uint32_t) & 0xFFFFu;
            ok = EmitText(out, spec, spec.pad, 1, [value](int32_t) { return value; });
            break;
        }
        case 's':
            ok = EmitNarrowText(out, spec, va_arg(ap, const char*));
            break;
        case 'S': {
            if (sTakesByteBuffer) {
                const ByteBuffer* buffer = va_arg(ap, const ByteBuffer*);
                if (!buffer) {
                    ok = EmitNarrowText(out, spec, nullptr);
                    break;
                }
                // The length is in bytes, so an odd last byte is dropped. Zero units inside the
                // buffer are produced like others, unlike in the terminated form below.
                uint32_t units = ByteBuffer_Length(buffer) / 2;
                if (precisionGiven && units > static_cast<uint32_t>(spec.precision))
                    units = static_cast<uint32_t>(spec.precision);
                if (units > static_cast<uint32_t>(kMaxFieldSize))
                    units = static_cast<uint32_t>(kMaxFieldSize);
                ok = EmitWideUnits(out, spec, ByteBuffer_Data(buffer), static_cast<int32_t>(units));
            } else {
                const uint8_t* text = va_arg(ap, const uint8_t*);
                if (!text) {
                    ok = EmitNarrowText(out, spec, nullptr);
                    break;
                }
                int32_t units = 0;
                for (;;) {
                    // Testing the precision first means no unit beyond it is read, so such text
                    // may lack a terminator.
                    if (precisionGiven && units >= spec.precision)
                        break;
                    uint16_t unit;
                    std::memcpy(&unit, text + 2 * units, sizeof unit);
                    if (unit == 0)
                        break;
                    ++units;
                }
                ok = EmitWideUnits(out, spec, text, units);
            }
            break;
        }
        case 'p': {
            const uint32_t value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(va_arg(ap, void*)));
            const int32_t count = Format_Unsigned(value, digits, 16);
            // Digits are capitals without a prefix, and the fill is spaces even when the 0 flag is
            // given.
            ok = EmitText(out, spec, ' ', count,
                          [&digits](int32_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(digits[i])); });
            break;
        }
        case 'n':
            // Produces nothing; the count includes padding sent so far. The length letter must
            // match the target's size, and a null target is skipped after its argument is
            // consumed.
            if (spec.length == 'h') {
                int16_t* target = va_arg(ap, int16_t*);
                if (target)
                    *target = static_cast<int16_t>(out.Count());
            } else {
                int32_t* target = va_arg(ap, int32_t*);
                if (target)
                    *target = out.Count();
            }
            break;
        default:
            // Flags and width are ignored here, so "%5%" gives a single '%'.
            ok = out.Put(c);
            break;
        }
    }

    va_end(ap);
    return ok ? out.Count() : -1;
}

int Format_PutWideChar(uint32_t character, void* context)
{
    // context points to the caller's cursor, so the advance persists from one character to the
    // next.
    uint16_t** cursor = static_cast<uint16_t**>(context);
    **cursor = static_cast<uint16_t>(character);
    ++*cursor;
    return 0;
}

int FormatToWide(uint16_t* output, const char* format, ...)
{
    if (!output)
        return -1;
    // The engine moves this cursor through its address, leaving it just past the last unit, where
    // the terminator goes. A null format has length 0 and gives an empty text.
    uint16_t* cursor = output;
    va_list args;
    va_start(args, format);
    const uint32_t length = format ? static_cast<uint32_t>(std::strlen(format)) : 0;
    const int count = FormatEngine(&cursor, format, 0, length, args, 0, Format_PutWideChar);
    va_end(args);
    *cursor = 0;
    return count;
}
