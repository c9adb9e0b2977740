// Character conversion of the Vorn terminal. Every step goes through CharConvert with a small output area;
// what a step produced is appended, and an unmappable unit or byte is logged and replaced (host side) or dropped
// (Unicode side), so a conversion always finishes.
#include "vorn/VornCharsetConverter.h"

#include <cstddef>
#include <new>
#include <vector>

#include "foundation/charmap/UnicodeProperties.h"
#include "foundation/charmap/chmap.h"
#include "vorn/VornField.h"

namespace {

// These bytes switch character sets inside a text and are not characters of either set. SO and
// SWITCH_DBCS go to the second set, SI goes back to the first.
enum : uint8_t { SO = 0x0E, SI = 0x0F, SWITCH_DBCS = 0x11 };
enum : uint16_t { REPLACEMENT = 0xFFFD, ZWNBSP = 0xFEFF };

// One conversion of (part of) `bytes` into `room` bytes of output; `consumed` and `produced` count bytes.
int ConvertStep(uint16_t from, const uint8_t* bytes, uint32_t count, uint16_t to, uint8_t* out, uint16_t room,
                uint32_t* consumed, uint32_t* produced)
{
    // The buffer lengths are 16-bit, so a longer input is cut to 65535 bytes for this step. The
    // callers loop on `consumed` and hand over the rest in later steps.
    uint16_t n = count > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(count);
    CharsetBuffer source{from, n, n, 0, const_cast<uint8_t*>(bytes)};
    CharsetBuffer destination{to, room, 0, 0, out};
    // In advance mode the source length counts down to what is left, which is why `consumed` is n
    // minus that length, while the destination length counts up from 0.
    int r = CharConvert(&source, &destination, CHMAP_MODE_ADVANCE);
    *consumed = n - source.length;
    *produced = destination.length;
    return r;
}

bool IsDoubleByte(uint16_t charset)
{
    // Decides how much input one failure costs: for these classes the callers skip a bad character
    // as a pair of bytes, for other sets as one.
    uint8_t cls = chmap_GetCharsetClass(charset);
    return cls == CHMAP_CLASS_DBCS || cls == CHMAP_CLASS_DBCS2 || cls == CHMAP_CLASS_MULTIBYTE;
}

template <typename T> bool Hand(const std::vector<T>& v, T** out, uint32_t* count)
{
    // An empty result still allocates one element, so the caller gets a non-null pointer to
    // delete[] along with a count of 0. A null pointer thus means failure alone.
    T* p = new (std::nothrow) T[v.empty() ? 1 : v.size()];
    if (!p) {
        *out = nullptr;
        *count = 0;
        return false;
    }
    for (size_t i = 0; i < v.size(); ++i) {
        p[i] = v[i];
    }
    *out = p;
    *count = static_cast<uint32_t>(v.size());
    return true;
}

} // namespace

void VornCharsetConverter::SetCharsetPair(uint16_t code, const VornSbcsPartners& partners)
{
    // Codes 82, 90, 115 and 117 fill both ids with the same set, which makes
    // vorn_conv_host_to_field_data treat the shift bytes as ordinary input. Code 85 takes its
    // single-byte partner from the configuration, while 89 pairs the same double-byte set with the
    // fixed set 9. A code without a case becomes a first set with no second one.
    switch (code) {
    case 82: case 90: case 115: case 117: SetCharsets(code, code); break;
    case 83: SetCharsets(8, 83); break;
    case 84: SetCharsets(73, 84); break;
    case 85: SetCharsets(partners.ibm933, 85); break;
    case 86: SetCharsets(partners.ibm937, 86); break;
    case 89: SetCharsets(9, 85); break;
    case 123: SetCharsets(partners.ibm930, 123); break;
    case 133: SetCharsets(partners.ibm935, 133); break;
    default: SetCharsets(code, VORN_CHARSET_NONE); break;
    }
}

bool VornCharsetConverter::vorn_conv_from_unicode(const uint16_t* text, uint32_t count, uint16_t charset,
                                                  uint8_t** bytes, uint32_t* outCount)
{
    std::vector<uint8_t> result;
    const uint8_t* src = reinterpret_cast<const uint8_t*>(text);
    // Counted in bytes, two per unit; a null text gives 0 and so an empty result that still
    // succeeds.
    uint32_t left = text ? count * 2 : 0;
    while (left >= 2) {
        // A full area is no error: the step then reports CHMAP_INCOMPLETE with some output, and
        // the next round goes on from where it stopped.
        uint8_t area[32];
        uint32_t consumed = 0, produced = 0;
        int r = ConvertStep(CHMAP_UTF16, src, left, charset, area, sizeof area, &consumed, &produced);
        result.insert(result.end(), area, area + produced);
        // Three outcomes cost the unit at the front: a real error, a step that moved nothing, and
        // an incomplete one without output, which would repeat for ever. Whatever the step wrote
        // before it stopped is already in `result`, so 'A', 0x4E00, 'B' to set 8 gives 'A', 'B'.
        if ((r != CHMAP_OK && r != CHMAP_INCOMPLETE) || (produced == 0 && consumed == 0) ||
            (r == CHMAP_INCOMPLETE && produced == 0)) {
            // The unit at the front has no host form (or cannot be converted at all): drop it.
            uint16_t unit = static_cast<uint16_t>(src[consumed] | (src[consumed + 1] << 8));
            ConverterReport("vorn_conv_from_unicode", "Can't map char: %04x", unit);
            consumed += 2;
        }
        // Keeps `src` on a unit boundary; the check after it forces at least one unit of progress
        // so that the loop ends.
        consumed &= ~1u;
        if (consumed == 0) {
            consumed = 2;
        }
        // Without this bound `left` would wrap below zero: with 2 bytes left, a consumed count of
        // 2 plus the 2 for a dropped unit makes 4.
        if (consumed > left) {
            consumed = left;
        }
        src += consumed;
        left -= consumed;
    }
    if (!Hand(result, bytes, outCount)) {
        ConverterReport("vorn_conv_from_unicode", "Char Insertion Error");
        return false;
    }
    return true;
}

namespace {

// Converts one run of bytes of one set, appending UTF-16 units; unmappable bytes give U+FFFD and a log line
// through `bad(byte, isTrail)`; returns after the whole run.
template <typename Bad>
void RunToUnicode(uint16_t charset, const uint8_t* bytes, uint32_t count, std::vector<uint16_t>& out, Bad bad)
{
    bool dbcs = IsDoubleByte(charset);
    while (count > 0) {
        uint8_t area[64];
        uint32_t consumed = 0, produced = 0;
        int r = ConvertStep(charset, bytes, count, CHMAP_UTF16, area, sizeof area, &consumed, &produced);
        // The output is UTF-16 with the low byte first, so 0x00 0x4E becomes 0x4E00.
        for (uint32_t i = 0; i + 1 < produced; i += 2) {
            out.push_back(static_cast<uint16_t>(area[i] | (area[i + 1] << 8)));
        }
        bytes += consumed;
        count -= consumed;
        // Tested before the result code, because with no bytes left there is none to replace or
        // log.
        if (count == 0) {
            break;
        }
        // Only the bytes at the front are given up, then conversion resumes behind them. In a
        // double-byte set a bad pair gives two U+FFFD, so FF FE yields two units; a lone last byte
        // yields one.
        if ((r != CHMAP_OK && r != CHMAP_INCOMPLETE) || (consumed == 0 && produced == 0)) {
            out.push_back(REPLACEMENT);
            bad(bytes[0], false);
            uint32_t skip = 1;
            if (dbcs && count >= 2) {
                out.push_back(REPLACEMENT);
                bad(bytes[1], true);
                skip = 2;
            }
            bytes += skip;
            count -= skip;
        }
    }
}

} // namespace

bool VornCharsetConverter::vorn_conv_to_unicode(uint16_t charset, const uint8_t* bytes, uint32_t count,
                                                uint16_t** text, uint32_t* outCount)
{
    std::vector<uint16_t> out;
    if (bytes) {
        // The trail byte of a bad pair is not logged here, so such a pair gives two U+FFFD but one
        // log line.
        RunToUnicode(charset, bytes, count, out, [&](uint8_t b, bool trail) {
            if (!trail) {
                ConverterReport("vorn_conv_to_unicode", "Can't map char: %02x", b);
            }
        });
    }
    return Hand(out, text, outCount);
}

bool VornCharsetConverter::vorn_si_so_to_unicode(uint16_t first, uint16_t second, const uint8_t* bytes,
                                                 uint32_t count, uint16_t** text, uint32_t* outCount)
{
    std::vector<uint16_t> out;
    uint16_t current = first;
    uint32_t start = 0;
    // Converts the bytes from `start` up to `end` in the set current at that moment. It must
    // therefore run before `current` or `start` changes, and before the blank for a shift is
    // appended, or the text would come out in the wrong order or set.
    auto flush = [&](uint32_t end) {
        if (end > start) {
            bool dbcs = current == second && second != VORN_CHARSET_NONE;
            RunToUnicode(current, bytes + start, end - start, out, [&](uint8_t b, bool trail) {
                if (trail) {
                    ConverterReport("vorn_si_so_to_unicode", "Can't map trail-byte: %02x", b);
                } else {
                    ConverterReport("vorn_si_so_to_unicode", "Can't map %sbyte: %02x", dbcs ? "lead-" : "", b);
                }
            });
        }
    };
    for (uint32_t i = 0; bytes && i < count; ++i) {
        uint8_t b = bytes[i];
        if (b != SO && b != SI && b != SWITCH_DBCS) {
            continue;
        }
        flush(i);
        // The next run starts behind the shift byte, which is never passed to the converter
        // itself.
        start = i + 1;
        if (b == SO) {
            out.push_back(' ');
            current = second;
        } else if (b == SI) {
            out.push_back(' ');
            current = first;
        } else {
            // 0x11 changes the set without adding a unit, unlike SO and SI, which each show as a
            // blank.
            current = second;
        }
    }
    if (bytes) {
        // The last run has no shift byte after it to trigger its conversion.
        flush(count);
    }
    return Hand(out, text, outCount);
}

VornCellBuffer* VornCharsetConverter::vorn_conv_host_to_field_data(uint16_t first, uint16_t second,
                                                                   const uint8_t* bytes, uint32_t count,
                                                                   uint32_t capacity, VornFieldOwner* owner)
{
    // The owner decides the width when there is one; otherwise the character tables do, with a
    // negative width taken as 1.
    auto width = [owner](uint16_t ch) -> uint8_t {
        if (owner) {
            return static_cast<uint8_t>(owner->CharCellWidth(ch));
        }
        int w = UnicodeProperties_CharWidth(ch);
        return static_cast<uint8_t>(w < 0 ? 1 : w);
    };
    std::vector<VornCell> cells;
    auto cell = [&](uint16_t ch, const uint8_t* raw, uint32_t rawCount) {
        VornCell c{};
        c.ch = ch;
        c.width = width(ch);
        // Bytes beyond VORN_CELL_RAW_MAX are not kept, which holds the copy within the cell's raw
        // array.
        c.rawCount = static_cast<uint8_t>(rawCount > VORN_CELL_RAW_MAX ? VORN_CELL_RAW_MAX : rawCount);
        for (uint32_t i = 0; i < c.rawCount; ++i) {
            c.raw[i] = raw[i];
        }
        cells.push_back(c);
    };
    // Shifts are recognised only with two different sets. With one set, or a pair such as 82/82,
    // the bytes 0x0E, 0x0F and 0x11 are converted like any others.
    bool pair = second != VORN_CHARSET_NONE && second != first;
    uint16_t current = first;
    uint32_t i = 0;
    while (bytes && i < count) {
        uint8_t b = bytes[i];
        if (pair && (b == SO || b == SI)) {
            // The shift gets a cell of its own holding its byte, so that the raw bytes of the
            // cells, read in order, give back the host text including its shifts.
            cell(' ', &b, 1);
            current = b == SO ? second : first;
            ++i;
            continue;
        }
        if (pair && b == SWITCH_DBCS) {
            cell(ZWNBSP, &b, 1);
            current = second;
            ++i;
            continue;
        }
        // One character: room for one unit first, then for two (a character outside the basic plane).
        uint8_t area[4];
        uint32_t consumed = 0, produced = 0;
        // Two bytes of output hold one UTF-16 unit, so `consumed` covers the bytes of a single
        // character, and these become the cell's raw bytes.
        int r = ConvertStep(current, bytes + i, count - i, CHMAP_UTF16, area, 2, &consumed, &produced);
        if (produced == 0 && r == CHMAP_INCOMPLETE) {
            r = ConvertStep(current, bytes + i, count - i, CHMAP_UTF16, area, 4, &consumed, &produced);
        }
        if (produced >= 2 && consumed > 0) {
            cell(static_cast<uint16_t>(area[0] | (area[1] << 8)), bytes + i, consumed);
            if (produced >= 4) {
                // The second half of a surrogate pair carries no raw bytes: the first half holds
                // them all, and keeping them twice would duplicate the character when the bytes
                // are read back.
                cell(static_cast<uint16_t>(area[2] | (area[3] << 8)), nullptr, 0);
            }
            i += consumed;
            continue;
        }
        // The current set counts as double-byte when it is the second of a pair, whatever its
        // class says.
        bool dbcs = current == second && pair ? true : IsDoubleByte(current);
        cell(REPLACEMENT, &b, 1);
        ConverterReport("vorn_conv_host_to_field_data", "Can't map %sbyte: %02x", dbcs ? "lead-" : "", b);
        ++i;
        // A bad lead byte takes the next byte with it, each in its own replacement cell with its
        // raw byte, so nothing the host sent is lost. At the end of the input there is no trail
        // byte to take.
        if (dbcs && i < count) {
            cell(REPLACEMENT, bytes + i, 1);
            ConverterReport("vorn_conv_host_to_field_data", "Can't map trail-byte: %02x", bytes[i]);
            ++i;
        }
        (void)r;
    }
    uint32_t n = static_cast<uint32_t>(cells.size());
    // `capacity` is a minimum: 16 cells with a capacity of 4 make a buffer of 16. Cells past the
    // last one converted stay as New left them.
    VornCellBuffer* buffer = VornCellBuffer::New(capacity > n ? capacity : n);
    if (!buffer) {
        return nullptr;
    }
    for (uint32_t k = 0; k < n; ++k) {
        buffer->cells[k] = cells[k];
    }
    return buffer;
}
