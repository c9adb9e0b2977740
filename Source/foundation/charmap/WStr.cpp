/*
 * Works on wide strings: measuring, copying, number parsing, escapes, braces, colon-separated
 * fields and flag letters, plus conversion between bytes and UTF-16 buffers. Parsing and cutting
 * rely on the Unicode property lookups, with ASCII fallbacks for digits and letters while the
 * property trie is not built. The public conversions are thin fronts for one shared routine in
 * each direction, chosen by a flag. Functions that return new memory take it from malloc and leave
 * it to the caller to free.
 */
#include "foundation/charmap/WStr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/charmap/UnicodeProperties.h"
#include "foundation/util/ByteBuffer.h"

namespace {

int HexValue(wchar_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Digits of any script count by their value, so 0x0661 gives 1; ASCII letters give 10 to 35.
// Whether the value fits the base is left to the caller.
int DigitOf(wchar_t c)
{
    uint16_t u = (uint16_t)c;
    if (UnicodeProperties_IsDigit(u))
        return UnicodeProperties_DigitValue(u);
    if (c >= '0' && c <= '9')   // also before the property table exists
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return -1;
}

// A terminator is not a hex digit, so the loop stops there and never reads beyond a short string.
bool IsHex4(const char* p)
{
    for (int i = 0; i < 4; ++i)
        if (HexValue((unsigned char)p[i]) < 0)
            return false;
    return true;
}

// Fills the buffer from its start, replacing what it held. A null buffer means a new one is made,
// which is the caller's on success; on failure only a buffer made here is freed.
ByteBuffer* FromAscii(ByteBuffer* buffer, const char* text, bool escapes)
{
    bool created = false;
    if (!buffer) {
        buffer = ByteBuffer_New(&ByteBuffer_Utf16Policy, 0);
        if (!buffer)
            return nullptr;
        created = true;
    }
    size_t n = text ? strlen(text) : 0;
    // One unit per input byte plus the terminator is enough, since an escape turns six bytes into
    // one unit.
    if (!ByteBuffer_Reserve(buffer, (uint32_t)(2 * n + 2))) {
        if (created)
            ByteBuffer_Free(buffer);
        return nullptr;
    }
    uint16_t* out = (uint16_t*)buffer->data;
    uint32_t units = 0;
    for (size_t i = 0; i < n; ++i) {
        if (escapes && WStr_IsUnicodeEscape(text + i)) {
            uint16_t v = 0;
            for (int k = 0; k < 4; ++k)
                v = (uint16_t)(v << 4 | HexValue((unsigned char)text[i + 2 + k]));
            out[units++] = v;
            // Together with the loop's own step this passes the six characters of the escape.
            i += 5;
        } else {
            out[units++] = (unsigned char)text[i];
        }
    }
    out[units] = 0;
    // The length is in bytes and leaves out the terminator.
    buffer->length = 2 * units;
    return buffer;
}

char* ToEscaped(char* dest, const ByteBuffer* buffer, uint32_t capacity, bool strict)
{
    const uint16_t* units = buffer ? (const uint16_t*)buffer->data : nullptr;
    uint32_t n = buffer ? buffer->length / 2 : 0;
    auto plain = [strict](uint16_t u) {
        if (strict)
            return u >= 32 && u <= 126 && u != '\\';
        return (u >= 0x20 && u <= 0x7E) || (u >= 0xA0 && u <= 0xFF);
    };
    if (!dest) {
        uint32_t needed = 1;
        for (uint32_t i = 0; i < n; ++i)
            needed += plain(units[i]) ? 1 : 6;
        dest = (char*)malloc(needed);
        if (!dest)
            return nullptr;
        capacity = needed;
    }
    if (capacity == 0)
        return dest;
    uint32_t at = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (plain(units[i])) {
            if (at + 1 >= capacity)
                break;
            dest[at++] = (char)units[i];
        } else {
            // An escape is written whole or not at all: with 6 bytes left it would have no room
            // for the terminator.
            if (at + 6 >= capacity)
                break;
            snprintf(dest + at, 7, "\\u%04x", units[i]);
            at += 6;
        }
    }
    dest[at] = 0;
    return dest;
}

} // namespace

uint32_t WStr_Length(const wchar_t* text)
{
    uint32_t n = 0;
    while (text && text[n])
        ++n;
    return n;
}

// The sign comes from the first differing unit, compared as unsigned 16-bit values. A terminator
// common to both ends the comparison early, and n = 0 counts as equal.
int WStr_CompareN(const wchar_t* a, const wchar_t* b, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return (int)(uint16_t)a[i] - (int)(uint16_t)b[i];
        if (a[i] == 0)
            return 0;
    }
    return 0;
}

// Unlike wcsncpy, it does not pad and always terminates when n > 0. Copying "abc" with n = 3
// leaves "ab".
void WStr_CopyN(wchar_t* dest, const wchar_t* source, uint32_t n)
{
    uint32_t i = 0;
    for (; i < n; ++i) {
        dest[i] = source[i];
        if (source[i] == 0)
            return;
    }
    if (n > 0)
        dest[n - 1] = 0;   // n units without a terminator: the last becomes one
}

// Skips white space, takes one sign, settles the base, then collects digits until one does not
// fit. Values out of range are clamped to the int32_t limits. endIndex receives the position where
// reading stopped, whichever way the function ends.
int32_t WStr_ParseLong(int base, const wchar_t* text, uint32_t count, uint32_t* endIndex)
{
    uint32_t i = 0;
    auto finish = [&](int32_t value) {
        if (endIndex)
            *endIndex = i;
        return value;
    };
    while (i < count && (UnicodeProperties_IsSeparator((uint16_t)text[i]) || (text[i] >= 9 && text[i] <= 13)))
        ++i;
    if (i >= count)
        return finish(0);
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        if (++i >= count)
            return finish(0);
    }
    // A base outside 2-36 means it is read from the prefix: 0x gives 16, a leading 0 gives 8,
    // anything else 10. Base 16 merely allows the prefix. So "017" with base 0 is 15, and "-0x1F"
    // is -31.
    if (base == 0 || base < 2 || base > 36 || base == 16) {
        if (text[i] == '0' && i + 1 < count && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
            base = 16;
            i += 2;
            if (i >= count)
                return finish(0);
        } else if (text[i] == '0' && base != 16) {
            base = 8;
        } else if (base != 16) {
            base = 10;
        }
    }
    uint64_t magnitude = 0;
    bool overflow = false;
    // The negative side reaches one further, so -2147483648 is not an overflow.
    const uint64_t limit = negative ? 0x80000000ull : 0x7FFFFFFFull;
    while (i < count) {
        int d = DigitOf(text[i]);
        if (d < 0 || d >= base)
            break;
        // Once past the limit, magnitude is left alone; otherwise a long digit string could wrap
        // even 64 bits.
        if (!overflow) {
            magnitude = magnitude * (uint64_t)base + (uint64_t)d;
            if (magnitude > limit)
                overflow = true;   // the remaining digits are still passed over
        }
        ++i;
    }
    if (overflow)
        return finish(negative ? (int32_t)0x80000000u : 0x7FFFFFFF);
    // Negated in 64 bits, because 2147483648 does not fit an int32_t.
    int64_t v = negative ? -(int64_t)magnitude : (int64_t)magnitude;
    return finish((int32_t)v);
}

int32_t WStr_ToLong(const wchar_t* text, const wchar_t** end, int base)
{
    uint32_t used = 0;
    int32_t v = WStr_ParseLong(base, text, WStr_Length(text), &used);
    if (end)
        *end = text + used;
    return v;
}

// Returns a new string with backslash escapes resolved. An escape uses at least two units and
// yields at most one, so the text's own length is always enough. A larger minimumLength reserves
// spare room behind the result. count matters because \x00 can put a zero inside the text.
wchar_t* WStr_Unescape(const wchar_t* text, uint32_t* count, uint32_t minimumLength)
{
    uint32_t n = WStr_Length(text);
    uint32_t size = (n > minimumLength ? n : minimumLength) + 1;
    wchar_t* out = (wchar_t*)malloc(size * sizeof(wchar_t));
    if (!out)
        return nullptr;
    uint32_t w = 0, i = 0;
    while (i < n && w + 1 < size) {
        wchar_t c = text[i++];
        if (c != '\\') {
            out[w++] = c;
            continue;
        }
        if (i >= n) {
            out[w++] = '\\';   // a backslash at the end stands for itself and ends the copy
            break;
        }
        wchar_t sel = text[i++];
        switch (sel) {
        case '\\': out[w++] = '\\'; break;
        case 'b': out[w++] = 8; break;
        case 'c': out[w++] = 0x9B; break;
        case 'e': out[w++] = 0x1B; break;
        case 'f': out[w++] = 0x0C; break;
        case 'n': out[w++] = 0x0A; break;
        case 'r': out[w++] = 0x0D; break;
        case 't': out[w++] = 0x09; break;
        case 'v': out[w++] = 0x0B; break;
        case 'x':
            // Two units are always taken, and one that is not a hex digit counts as 0. With fewer
            // than two left, nothing is written here and the rest is copied as ordinary text.
            if (i + 2 <= n) {
                int a = HexValue(text[i]), b = HexValue(text[i + 1]);
                out[w++] = (wchar_t)(16 * (a < 0 ? 0 : a) + (b < 0 ? 0 : b));
                i += 2;
            }
            break;
        default:
            // The digit after the backslash only introduces the number; the three after it are the
            // octal value. \0101 therefore gives 65.
            if (sel >= '0' && sel <= '9') {
                if (i + 3 <= n) {
                    int v = 0;
                    for (int k = 0; k < 3; ++k) {
                        wchar_t d = text[i + k];
                        v = v * 8 + (d >= '0' && d <= '7' ? d - '0' : 0);
                    }
                    out[w++] = (wchar_t)v;
                    i += 3;
                }
            } else {
                out[w++] = sel;
            }
        }
    }
    out[w] = 0;
    if (count)
        *count = w;
    return out;
}

// Changes the text in place and returns a pointer into it, so the original pointer remains the one
// to free. Just the outer characters are checked: "{a}{b}" becomes "a}{b".
wchar_t* WStr_Unbrace(wchar_t* text)
{
    uint32_t n = WStr_Length(text);
    if (n < 2 || text[0] != '{' || text[n - 1] != '}')
        return nullptr;
    text[n - 1] = 0;
    return text + 1;
}

// Copies the text up to the first colon that is neither escaped nor inside braces; "{a:b}:c" gives
// "{a:b}" and leaves "c". Backslashes and braces stay in the copy. An empty field returns null
// just as a failed allocation does, so the end of the list shows in *rest being null, not in the
// result.
wchar_t* WStr_NextField(const wchar_t* text, const wchar_t** rest)
{
    uint32_t i = 0;
    // A closing brace without an opening one is ignored; a negative depth would hide the colons
    // after it.
    int depth = 0;
    bool escaped = false;
    for (; text[i]; ++i) {
        wchar_t c = text[i];
        if (escaped) {
            escaped = false;
            continue;
        }
        if (c == '\\')
            escaped = true;
        else if (c == '{')
            ++depth;
        else if (c == '}' && depth > 0)
            --depth;
        else if (c == ':' && depth == 0)
            break;
    }
    if (rest)
        *rest = text[i] ? text + i + 1 : nullptr;
    if (i == 0)
        return nullptr;
    wchar_t* field = (wchar_t*)malloc((i + 1) * sizeof(wchar_t));
    if (!field)
        return nullptr;
    memcpy(field, text, i * sizeof(wchar_t));
    field[i] = 0;
    return field;
}

// Adds bits to *flags and never clears any. Some letters stand in the table twice, and allowedMask
// decides which meaning applies: U gives 0x8000 or 0x01. If the mask allows both, the earlier
// entry wins. Unknown letters are skipped.
void WStr_ParseFlagLetters(uint32_t* flags, const wchar_t* text, uint32_t allowedMask)
{
    static const struct {
        char letter;
        uint32_t bit;
    } kLetters[] = {
        {'E', 0x20},     {'X', 0x40},     {'N', 0x80},      {'J', 0x100},     {'M', 0x200},    {'O', 0x400},
        {'A', 0x800},    {'I', 0x1000},   {'B', 0x2000},    {'R', 0x4000},    {'U', 0x8000},   {'H', 0x10000},
        {'V', 0x20000},  {'T', 0x40000},  {'C', 0x80000},   {'Z', 0x100000},  {'S', 0x200000}, {'P', 0x400000},
        {'D', 0x800000}, {'U', 0x01},     {'L', 0x02},      {'R', 0x04},      {'D', 0x08},     {'M', 0x10},
        {'V', 0x20},
    };
    for (; text && *text; ++text) {
        uint16_t up = UnicodeProperties_ToUpper((uint16_t)*text);
        if (up >= 'a' && up <= 'z')
            up = (uint16_t)(up - 32);   // also before the property table exists
        for (const auto& l : kLetters) {
            if (l.letter == up && (l.bit & allowedMask)) {
                *flags |= l.bit;
                break;
            }
        }
    }
}

ByteBuffer* WStr_FromAscii(ByteBuffer* buffer, const char* text) { return FromAscii(buffer, text, false); }

bool WStr_IsUnicodeEscape(const char* text)
{
    // The characters are tested in order, so a short string is not read past its terminator.
    return text && text[0] == '\\' && text[1] == 'u' && text[2] && text[3] && text[4] && text[5] && IsHex4(text + 2);
}

ByteBuffer* WStr_FromEscapedAscii(ByteBuffer* buffer, const char* text) { return FromAscii(buffer, text, true); }

char* WStr_ToEscapedAscii(char* dest, const ByteBuffer* buffer, uint32_t capacity)
{
    return ToEscaped(dest, buffer, capacity, false);
}

char* WStr_ToEscapedAsciiStrict(char* dest, const ByteBuffer* buffer, uint32_t capacity)
{
    return ToEscaped(dest, buffer, capacity, true);
}

// Moves a cut back so that it does not part a combining mark from its base, or a surrogate pair.
// The unit at limit itself is read, so it must be readable. With x, e, 0x0301 and limit on the
// mark, the cut moves to before the e. The result can be start, leaving an empty piece.
const wchar_t* WStr_SafeCut(const wchar_t* start, const wchar_t* limit)
{
    const wchar_t* p = limit;
    while (p > start && UnicodeProperties_IsMark((uint16_t)*p))
        --p;
    if (p > start && UnicodeProperties_IsLowSurrogate((uint16_t)*p))
        --p;
    return p;
}
