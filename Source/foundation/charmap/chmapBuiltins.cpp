// The built-in encodings: UTF-8 (id 99), GB18030 (id 127) and the UTF-16 copy (id 10 to id 10).
#include "foundation/charmap/UnicodeProperties.h"
#include "foundation/charmap/chmap.h"
#include "foundation/charmap/chmapInternal.h"

namespace {

// One run of consecutive characters that map to consecutive four-byte codes. Both code ends are
// inclusive, and the last character is not stored but follows as firstChar + (lastCode -
// firstCode). The table must ascend by code, because the lookup from GB18030 stops at the first
// entry whose lastCode reaches the wanted value.
struct Gb18030Range {
    uint16_t firstChar;
    uint32_t firstCode;   // linear offset of the four-byte code from 81 30 81 30
    uint32_t lastCode;
};

#include "Gb18030Ranges.inc"

// Leads 90 and up start here: (0x90 - 0x81) * 10 * 126 * 10 = 189000. U+10000 sits at this offset,
// and the 0x100000 supplementary characters follow without gaps.
constexpr uint32_t kGbSupplementaryBase = 189000;   // linear offset of 90 30 81 30
constexpr uint32_t kGbSupplementaryLast = kGbSupplementaryBase + 0xFFFFF;

// Reads the four bytes as digits of a mixed-radix number with bases 10, 126 and 10 below the lead.
// The caller must have checked the ranges of all four bytes, since the subtractions assume them.
uint32_t GbLinear(const uint8_t* b)
{
    return (((uint32_t)(b[0] - 0x81) * 10 + (b[1] - 0x30)) * 126 + (b[2] - 0x81)) * 10 + (b[3] - 0x30);
}

// Inverse of GbLinear, peeling off digits from the last byte to the first. 189000 gives 30, then
// 18900 gives 81, then 150 gives 30, and 15 remains for the lead 90. The lead is not reduced, so
// the value must lie within the four-byte code space.
void GbFromLinear(uint32_t linear, uint8_t* out)
{
    out[3] = (uint8_t)(0x30 + linear % 10);
    linear /= 10;
    out[2] = (uint8_t)(0x81 + linear % 126);
    linear /= 126;
    out[1] = (uint8_t)(0x30 + linear % 10);
    out[0] = (uint8_t)(0x81 + linear / 10);
}

bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// A nested conversion of one character through IBM936 (the library lock is re-entrant).
int ThroughIbm936(const uint8_t* in, uint16_t inLength, uint16_t inCharset, uint8_t* out, uint16_t outCapacity,
                  uint16_t outCharset, uint16_t* written)
{
    // CharsetBuffer takes a writable pointer while the input is const, hence the copy. inLength
    // must not exceed 4; both callers pass 2.
    uint8_t copy[4];
    memcpy(copy, in, inLength);
    CharsetBuffer s{inCharset, inLength, inLength, 0, copy};
    CharsetBuffer d{outCharset, outCapacity, 0, 0, out};
    // The length written is handed back even on failure, so callers test both the result code and
    // the count.
    int r = CharConvert(&s, &d, CHMAP_MODE_KEEP);
    *written = d.length;
    return r;
}

} // namespace

// Decodes one whole character per round. Both counters move only after a character has been
// written, so a break leaves the source at a character boundary. A break without an error means a
// full output or a cut-off sequence, and chmap_Finish gets the counts either way.
int chmap_Utf8ToUnicode(void*, CharsetBuffer* source, CharsetBuffer* destination, int mode)
{
    const uint8_t* s = source->data;
    uint32_t n = source->length, i = 0, written = 0;
    int error = CHMAP_OK;
    while (i < n) {
        uint8_t b = s[i];
        if (b < 0x80) {
            if (written + 2 > destination->capacity)
                break;
            chmap_WriteUnit(destination->data + written, b);
            written += 2;
            ++i;
            continue;
        }
        uint32_t need;
        uint32_t cp;
        // Limits for the second byte, narrowed for some leads: E0 below A0 and F0 below 90 would
        // be overlong forms, and F4 above 8F would pass U+10FFFF.
        uint8_t min2 = 0x80, max2 = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            cp = b & 0x0F;
            if (b == 0xE0)
                min2 = 0xA0;
            if (b == 0xED)
                max2 = 0x9F;   // ED A0-BF would encode a surrogate
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            cp = b & 0x07;
            if (b == 0xF0)
                min2 = 0x90;
            if (b == 0xF4)
                max2 = 0x8F;
        } else {
            error = CHMAP_UNCONVERTIBLE;   // 80-C1, F5-FF cannot start a character
            break;
        }
        // Check the continuation bytes that are there before deciding the sequence is only incomplete.
        uint32_t have = n - i - 1 < need ? n - i - 1 : need;
        // Position of the first wrong byte counted from the lead, with 0 meaning none.
        uint32_t bad = 0;
        for (uint32_t k = 1; k <= have && !bad; ++k) {
            uint8_t c = s[i + k];
            bool ok = k == 1 ? c >= min2 && c <= max2 : IsContinuation(c);
            if (!ok)
                bad = k;
        }
        // In E4 B8 41 the third byte fails, so bad is 2: E4 B8 is consumed and 41 stays to be read
        // as a character of its own.
        if (bad) {
            i += bad;   // the bytes read before the offending one count as consumed
            error = CHMAP_UNCONVERTIBLE;
            break;
        }
        if (have < need)
            break;   // incomplete: stays in the source
        // Each continuation byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
        for (uint32_t k = 1; k <= need; ++k)
            cp = cp << 6 | (s[i + k] & 0x3F);
        uint32_t units = cp >= 0x10000 ? 2 : 1;
        if (written + 2 * units > destination->capacity)
            break;
        // U+1F600 leaves 0xF600 after the subtraction, which splits into D83D and DE00.
        if (units == 2) {
            cp -= 0x10000;
            chmap_WriteUnit(destination->data + written, (uint16_t)(0xD800 + (cp >> 10)));
            chmap_WriteUnit(destination->data + written + 2, (uint16_t)(0xDC00 + (cp & 0x3FF)));
        } else {
            chmap_WriteUnit(destination->data + written, (uint16_t)cp);
        }
        written += 2 * units;
        i += need + 1;
    }
    return chmap_Finish(source, destination, i, written, error, mode);
}

// Works in whole UTF-16 units, so an odd last byte is not counted as consumed. An unpaired
// surrogate is an error that consumes just that unit; the unit after it remains for the next call.
int chmap_UnicodeToUtf8(void*, CharsetBuffer* source, CharsetBuffer* destination, int mode)
{
    uint32_t units = source->length / 2u, i = 0, written = 0;
    int error = CHMAP_OK;
    uint8_t* out = destination->data;
    while (i < units) {
        uint16_t u = chmap_ReadUnit(source->data + 2 * i);
        uint32_t cp = u, used = 1;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= units)
                break;   // the low half may still come
            uint16_t low = chmap_ReadUnit(source->data + 2 * (i + 1));
            if (low < 0xDC00 || low > 0xDFFF) {
                ++i;
                error = CHMAP_UNCONVERTIBLE;
                break;
            }
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((uint32_t)(u - 0xD800) << 10) + (low - 0xDC00);
            used = 2;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            ++i;
            error = CHMAP_UNCONVERTIBLE;
            break;
        }
        // The length is settled before anything is written, so a character that does not fit
        // leaves no partial bytes behind.
        uint32_t len = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        if (written + len > destination->capacity)
            break;
        switch (len) {
        case 1:
            out[written] = (uint8_t)cp;
            break;
        case 2:
            out[written] = (uint8_t)(0xC0 | cp >> 6);
            out[written + 1] = (uint8_t)(0x80 | (cp & 0x3F));
            break;
        case 3:
            out[written] = (uint8_t)(0xE0 | cp >> 12);
            out[written + 1] = (uint8_t)(0x80 | ((cp >> 6) & 0x3F));
            out[written + 2] = (uint8_t)(0x80 | (cp & 0x3F));
            break;
        default:
            out[written] = (uint8_t)(0xF0 | cp >> 18);
            out[written + 1] = (uint8_t)(0x80 | ((cp >> 12) & 0x3F));
            out[written + 2] = (uint8_t)(0x80 | ((cp >> 6) & 0x3F));
            out[written + 3] = (uint8_t)(0x80 | (cp & 0x3F));
        }
        written += len;
        i += used;
    }
    return chmap_Finish(source, destination, 2 * i, written, error, mode);
}

// The second byte decides the form: 40-FE except 7F makes a two-byte code, 30-39 a four-byte one.
// On an error the source position stays at the lead byte of the offending character, unlike in
// chmap_Utf8ToUnicode, which steps over the bytes it accepted.
int chmap_Gb18030ToUnicode(void*, CharsetBuffer* source, CharsetBuffer* destination, int mode)
{
    const uint8_t* s = source->data;
    uint32_t n = source->length, i = 0, written = 0;
    int error = CHMAP_OK;
    while (i < n) {
        uint8_t b = s[i];
        if (b < 0x80) {
            if (written + 2 > destination->capacity)
                break;
            chmap_WriteUnit(destination->data + written, b);
            written += 2;
            ++i;
            continue;
        }
        if (b == 0x80 || b == 0xFF) {
            error = CHMAP_UNCONVERTIBLE;
            break;
        }
        if (i + 1 >= n)
            break;   // incomplete
        uint8_t b2 = s[i + 1];
        if (b2 >= 0x40 && b2 <= 0xFE && b2 != 0x7F) {
            if (written + 2 > destination->capacity)
                break;
            // The euro sign is mapped here and not through IBM936. chmap_UnicodeToGb18030 has the
            // matching case, and the two must agree for a round trip.
            if (b == 0xA2 && b2 == 0xE3) {
                chmap_WriteUnit(destination->data + written, 0x20AC);
                written += 2;
            } else {
                uint16_t got = 0;
                // The result goes straight into the destination with room for one unit. If the
                // call fails, written does not advance, so those bytes do not count as output.
                int r = ThroughIbm936(s + i, 2, CHMAP_IBM936, destination->data + written, 2, CHMAP_UTF16, &got);
                if (r != CHMAP_OK || got != 2) {
                    error = r != CHMAP_OK ? r : CHMAP_UNCONVERTIBLE;
                    break;
                }
                written += 2;
            }
            i += 2;
            continue;
        }
        if (b2 < 0x30 || b2 > 0x39) {
            error = CHMAP_UNCONVERTIBLE;
            break;
        }
        // The third and fourth bytes are checked as far as they are present, so 81 30 20 is
        // reported as unconvertible at once instead of waiting for a fourth byte.
        if (i + 2 < n && (s[i + 2] < 0x81 || s[i + 2] > 0xFE)) {
            error = CHMAP_UNCONVERTIBLE;
            break;
        }
        if (i + 3 < n && (s[i + 3] < 0x30 || s[i + 3] > 0x39)) {
            error = CHMAP_UNCONVERTIBLE;
            break;
        }
        if (i + 4 > n)
            break;   // incomplete
        uint32_t linear = GbLinear(s + i);
        if (b >= 0x90) {
            // Supplementary planes; codes past U+10FFFF name no character.
            if (linear < kGbSupplementaryBase || linear > kGbSupplementaryLast) {
                error = CHMAP_UNCONVERTIBLE;
                break;
            }
            if (written + 4 > destination->capacity)
                break;
            // This is the offset above U+10000, so it splits into surrogates without a further
            // subtraction: 90 30 81 30 gives 0 and thus D800 DC00.
            uint32_t cp = linear - kGbSupplementaryBase;
            chmap_WriteUnit(destination->data + written, (uint16_t)(0xD800 + (cp >> 10)));
            chmap_WriteUnit(destination->data + written + 2, (uint16_t)(0xDC00 + (cp & 0x3FF)));
            written += 4;
            i += 4;
            continue;
        }
        const Gb18030Range* hit = nullptr;
        // The first range ending at or after the code is the only candidate in an ascending table.
        // If it starts later, the code falls in a gap and has no character.
        for (const Gb18030Range& r : kGb18030Ranges) {
            if (r.lastCode >= linear) {
                if (linear >= r.firstCode)
                    hit = &r;
                break;
            }
        }
        if (!hit) {
            error = CHMAP_UNCONVERTIBLE;
            break;
        }
        if (written + 2 > destination->capacity)
            break;
        chmap_WriteUnit(destination->data + written, (uint16_t)(hit->firstChar + (linear - hit->firstCode)));
        written += 2;
        i += 4;
    }
    return chmap_Finish(source, destination, i, written, error, mode);
}

// Tries ASCII, surrogate pairs, the euro sign and the range table in turn; what is left goes
// through IBM936 as a two-byte code. Errors leave the offending unit unconsumed.
int chmap_UnicodeToGb18030(void*, CharsetBuffer* source, CharsetBuffer* destination, int mode)
{
    uint32_t units = source->length / 2u, i = 0, written = 0;
    int error = CHMAP_OK;
    uint8_t* out = destination->data;
    while (i < units) {
        uint16_t u = chmap_ReadUnit(source->data + 2 * i);
        if (u < 0x80) {
            if (written + 1 > destination->capacity)
                break;
            out[written++] = (uint8_t)u;
            ++i;
            continue;
        }
        if (u >= 0xD800 && u <= 0xDFFF) {
            if (u >= 0xDC00) {
                error = CHMAP_UNCONVERTIBLE;
                break;
            }
            if (i + 1 >= units)
                break;   // the low half may still come
            uint16_t low = chmap_ReadUnit(source->data + 2 * (i + 1));
            if (low < 0xDC00 || low > 0xDFFF) {
                error = CHMAP_UNCONVERTIBLE;
                break;
            }
            if (written + 4 > destination->capacity)
                break;
            // 0x10000 is deliberately not added, because kGbSupplementaryBase already stands for
            // U+10000.
            uint32_t cp = ((uint32_t)(u - 0xD800) << 10) + (low - 0xDC00);
            GbFromLinear(kGbSupplementaryBase + cp, out + written);
            written += 4;
            i += 2;
            continue;
        }
        if (u == 0x20AC) {
            if (written + 2 > destination->capacity)
                break;
            out[written++] = 0xA2;
            out[written++] = 0xE3;
            ++i;
            continue;
        }
        const Gb18030Range* hit = nullptr;
        for (const Gb18030Range& r : kGb18030Ranges) {
            // The table is ordered for lookups by code, so this search tests both ends of each
            // range and does not rely on the order of the characters.
            if (u >= r.firstChar && u <= r.firstChar + (r.lastCode - r.firstCode)) {
                hit = &r;
                break;
            }
        }
        if (hit) {
            if (written + 4 > destination->capacity)
                break;
            GbFromLinear(hit->firstCode + (u - hit->firstChar), out + written);
            written += 4;
            ++i;
            continue;
        }
        if (written + 2 > destination->capacity)
            break;
        uint8_t unit[2];
        chmap_WriteUnit(unit, u);
        uint16_t got = 0;
        int r = ThroughIbm936(unit, 2, CHMAP_UTF16, out + written, 2, CHMAP_IBM936, &got);
        // Exactly two bytes are accepted; a shorter result counts as unconvertible even when the
        // call itself succeeds.
        if (r != CHMAP_OK || got != 2) {
            error = r != CHMAP_OK ? r : CHMAP_UNCONVERTIBLE;
            break;
        }
        written += 2;
        ++i;
    }
    return chmap_Finish(source, destination, 2 * i, written, error, mode);
}

// Copies as many whole units as fit and reports no error of its own; what is held back shows as
// unconsumed source. memmove allows the two buffers to overlap.
int chmap_CopyUnicode(CharsetBuffer* source, CharsetBuffer* destination, int mode)
{
    uint32_t units = source->length / 2u;
    uint32_t room = destination->capacity / 2u;
    const uint8_t* s = source->data;
    uint32_t cut;
    if (units > room) {
        cut = room;
        // Keep a base character with its marks, then a surrogate pair whole.
        bool moved = false;
        // The unit at cut is the first one left out, and it exists because units > room. While it
        // is a mark, the cut moves back until the base character is left out too: for a, e, U+0301
        // and room for two units, just a is copied.
        while (cut > 0 && UnicodeProperties_IsMark(chmap_ReadUnit(s + 2 * cut))) {
            --cut;
            moved = true;
        }
        (void)moved;
        if (cut > 0 && UnicodeProperties_IsLowSurrogate(chmap_ReadUnit(s + 2 * cut)))
            --cut;
    } else {
        cut = units;
        // A high surrogate at the very end is held back, since its low half may come with the next
        // input.
        if (cut > 0 && UnicodeProperties_IsHighSurrogate(chmap_ReadUnit(s + 2 * (cut - 1))))
            --cut;
    }
    if (cut > 0)  // an empty copy may have no buffers at all
        memmove(destination->data, s, 2 * cut);
    return chmap_Finish(source, destination, 2 * cut, 2 * cut, CHMAP_OK, mode);
}
