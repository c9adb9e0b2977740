/*
 * Provides helpers for 8-bit text that accept null pointers: comparing, skipping, copying and
 * reading numbers. Letters, digits and white space are recognised by explicit character tests, so
 * the C locale has no influence. Both comparisons fold through Lower, and Str_HexByteValue is
 * built on Str_HexDigitValue. The functions share no state.
 */
#include "foundation/util/StringUtil.h"

#include <cstdlib>
#include <cstring>

namespace {

int Lower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

int Str_CompareNoCase(const char* a, const char* b)
{
    // Null equals only null and sorts before any text, even an empty one.
    if (!a || !b)
        return a == b ? 0 : (a ? 1 : -1);
    for (;; ++a, ++b) {
        const unsigned char ca = static_cast<unsigned char>(*a);
        const unsigned char cb = static_cast<unsigned char>(*b);
        // Folding only decides whether the bytes match; the result uses them unfolded, so "aB"
        // against "Ac" gives 'B' - 'c' = -33.
        if (ca == 0 || cb == 0 || (ca != cb && Lower(ca) != Lower(cb)))
            return ca - cb;
    }
}

int Str_CompareNoCaseN(const char* a, const char* b, uint32_t n)
{
    if (n == 0)
        return 0;
    if (!a || !b)
        return a == b ? 0 : (a ? 1 : -1);
    for (uint32_t i = 0; i < n; ++i) {
        const int ca = Lower(static_cast<unsigned char>(a[i]));
        const int cb = Lower(static_cast<unsigned char>(b[i]));
        // Two terminators compare equal, so the test for 0 is what stops the loop from reading
        // past both texts.
        if (ca != cb || ca == 0)
            return ca - cb;
    }
    return 0;
}

const uint8_t* Str_SkipByteN(const uint8_t* buffer, uint8_t byte, uint32_t n)
{
    if (!buffer)
        return nullptr;
    for (uint32_t i = 0; i < n; ++i)
        if (buffer[i] != byte)
            return buffer + i;
    return nullptr;
}

const char* Str_SkipChar(const char* text, char character)
{
    if (!text)
        return nullptr;
    for (; *text != '\0'; ++text)
        if (*text != character)
            return text;
    return nullptr;
}

char* Str_Duplicate(const char* text)
{
    if (!text)
        return nullptr;
    const size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (copy)
        std::memcpy(copy, text, size);
    return copy;
}

int Str_HexDigitValue(int character)
{
    if (character >= '0' && character <= '9')
        return character - '0';
    if (character >= 'a' && character <= 'f')
        return character - 'a' + 10;
    if (character >= 'A' && character <= 'F')
        return character - 'A' + 10;
    return -1;
}

int Str_HexByteValue(const char* text)
{
    if (!text)
        return -1;
    const int high = Str_HexDigitValue(static_cast<unsigned char>(text[0]));
    // Leaving here keeps an empty text from being read beyond its terminator.
    if (high < 0)
        return high;
    const int low = Str_HexDigitValue(static_cast<unsigned char>(text[1]));
    if (low < 0)
        return low;
    return high * 16 + low;
}

int32_t Str_ParseDecimal(const char** cursor)
{
    if (!cursor || !*cursor)
        return 0;
    const char* p = *cursor;
    while (IsSpace(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // *cursor has not been written yet, so skipped white space or a lone sign is not consumed.
    if (*p < '0' || *p > '9')
        return 0;
    // Accumulate the magnitude in 64 bits and stop growing it once it is past any 32-bit limit.
    int64_t magnitude = 0;
    // Digits past the limit are still walked over so that the cursor ends behind the whole number.
    // The magnitude cannot exceed 2147483648 * 10 + 9, far within 64 bits.
    for (; *p >= '0' && *p <= '9'; ++p)
        if (magnitude <= INT64_C(0x80000000))
            magnitude = magnitude * 10 + (*p - '0');
    *cursor = p;
    // The negative range reaches one further: 2147483648 is valid with a minus sign but saturates
    // to 2147483647 without one.
    if (negative)
        return magnitude >= INT64_C(0x80000000) ? INT32_MIN : static_cast<int32_t>(-magnitude);
    return magnitude > INT32_MAX ? INT32_MAX : static_cast<int32_t>(magnitude);
}

uint32_t Str_LengthN(const char* text, uint32_t n)
{
    if (!text)
        return 0;
    uint32_t length = 0;
    // The bound is tested first, so text[n] is not read and a text without a terminator in its
    // first n bytes is accepted.
    while (length < n && text[length] != '\0')
        ++length;
    return length;
}
