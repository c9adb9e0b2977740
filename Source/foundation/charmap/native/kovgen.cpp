// Build-time generator of the character-map data file KovData.bin.
//
// Every map is read from a public conversion table of the build machine (glibc iconv or ICU), code by code,
// and written as one CMAP record. Beside the data file the tool writes a reference file for the tests: for every
// code of every map the value the public source gives and the code the source gives back for that value, queried
// directly from the source (not read back from the data file). It also derives the four-byte ranges of GB18030's
// Basic Multilingual Plane part from glibc's GB18030 converter.
//
// usage: kovgen KovData.bin KovDataRef.bin Gb18030Ranges.inc
#include <iconv.h>
#include <unicode/ucnv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;   // no mapping
constexpr uint32_t kLead = 0xFFFFFFFEu;   // the first byte of a longer code

// ---------------------------------------------------------------------------------------------------------
// Public sources: one code in, UTF-16 out; one UTF-16 value in, code bytes out.

class Source {
public:
    virtual ~Source() = default;
    // Converts bytes; returns the unit, kNone when unmappable, kLead when incomplete.
    virtual uint32_t Decode(const uint8_t* bytes, size_t length) = 0;
    // Bytes for one BMP value; empty when unmappable.
    virtual std::vector<uint8_t> Encode(uint16_t unit) = 0;
};

class IconvSource : public Source {
public:
    explicit IconvSource(const std::string& name) : m_name(name)
    {
        m_to = iconv_open("UTF-16LE", name.c_str());
        m_from = iconv_open(name.c_str(), "UTF-16LE");
        if (m_to == (iconv_t)-1 || m_from == (iconv_t)-1) {
            fprintf(stderr, "kovgen: iconv has no converter %s\n", name.c_str());
            exit(1);
        }
    }
    ~IconvSource() override
    {
        iconv_close(m_to);
        iconv_close(m_from);
    }
    uint32_t Decode(const uint8_t* bytes, size_t length) override
    {
        iconv(m_to, nullptr, nullptr, nullptr, nullptr);
        char in[8];
        memcpy(in, bytes, length);
        char out[32];
        char* ip = in;
        char* op = out;
        size_t il = length, ol = sizeof out;
        size_t r = iconv(m_to, &ip, &il, &op, &ol);
        if (r == (size_t)-1) {
            int e = errno;
            iconv(m_to, nullptr, nullptr, nullptr, nullptr);
            return e == EINVAL ? kLead : kNone;
        }
        // Converters that compose (a base letter waits for a combining mark) release it on the flush.
        if (iconv(m_to, nullptr, nullptr, &op, &ol) == (size_t)-1)
            return kNone;
        size_t units = (size_t)(op - out) / 2;
        if (units != 1)
            return kNone;
        return (uint8_t)out[0] | ((uint8_t)out[1] << 8);
    }
    std::vector<uint8_t> Encode(uint16_t unit) override
    {
        iconv(m_from, nullptr, nullptr, nullptr, nullptr);
        char in[2] = {(char)(unit & 0xFF), (char)(unit >> 8)};
        char out[16];
        char* ip = in;
        char* op = out;
        size_t il = 2, ol = sizeof out;
        if (iconv(m_from, &ip, &il, &op, &ol) == (size_t)-1)
            return {};
        if (iconv(m_from, nullptr, nullptr, &op, &ol) == (size_t)-1)
            return {};
        return std::vector<uint8_t>(out, op);
    }

private:
    std::string m_name;
    iconv_t m_to;
    iconv_t m_from;
};

class IcuSource : public Source {
public:
    explicit IcuSource(const std::string& name)
    {
        UErrorCode err = U_ZERO_ERROR;
        m_conv = ucnv_open(name.c_str(), &err);
        if (U_FAILURE(err)) {
            fprintf(stderr, "kovgen: ICU has no converter %s\n", name.c_str());
            exit(1);
        }
        err = U_ZERO_ERROR;
        ucnv_setToUCallBack(m_conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
        ucnv_setFromUCallBack(m_conv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    }
    ~IcuSource() override { ucnv_close(m_conv); }
    uint32_t Decode(const uint8_t* bytes, size_t length) override
    {
        ucnv_resetToUnicode(m_conv);
        UChar out[8];
        UChar* op = out;
        const char* ip = (const char*)bytes;
        UErrorCode err = U_ZERO_ERROR;
        ucnv_toUnicode(m_conv, &op, out + 8, &ip, ip + length, nullptr, true, &err);
        ucnv_resetToUnicode(m_conv);
        if (err == U_TRUNCATED_CHAR_FOUND)
            return kLead;
        if (U_FAILURE(err) || op - out != 1)
            return kNone;
        return out[0];
    }
    std::vector<uint8_t> Encode(uint16_t unit) override
    {
        ucnv_resetFromUnicode(m_conv);
        char out[16];
        char* op = out;
        UChar in = unit;
        const UChar* ip = &in;
        UErrorCode err = U_ZERO_ERROR;
        ucnv_fromUnicode(m_conv, &op, out + sizeof out, &ip, ip + 1, nullptr, true, &err);
        ucnv_resetFromUnicode(m_conv);
        if (U_FAILURE(err))
            return {};
        return std::vector<uint8_t>(out, op);
    }

private:
    UConverter* m_conv;
};

// DEC special graphics: ASCII with the line-drawing and symbol characters at 0x5F to 0x7E, as the VT100
// documentation gives them. No converter on the build machine has it, so the table is here.
class DecGraphicsSource : public Source {
public:
    uint32_t Decode(const uint8_t* bytes, size_t length) override
    {
        if (length != 1 || bytes[0] > 0x7F)
            return kNone;
        return bytes[0] >= 0x5F && bytes[0] <= 0x7E ? kGraphics[bytes[0] - 0x5F] : bytes[0];
    }
    std::vector<uint8_t> Encode(uint16_t unit) override
    {
        for (int i = 0; i < 32; ++i)
            if (kGraphics[i] == unit)
                return {static_cast<uint8_t>(0x5F + i)};
        if (unit < 0x5F || unit == 0x7F)
            return {static_cast<uint8_t>(unit)};
        return {};
    }

private:
    static constexpr uint16_t kGraphics[32] = {
        0x00A0, 0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0, 0x00B1, 0x2424, 0x240B,
        0x2518, 0x2510, 0x250C, 0x2514, 0x253C, 0x23BA, 0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C,
        0x2524, 0x2534, 0x252C, 0x2502, 0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7,
    };
};

std::unique_ptr<Source> OpenSource(const std::string& spec)
{
    if (spec == "builtin:decgraph")
        return std::make_unique<DecGraphicsSource>();
    if (spec.rfind("icu:", 0) == 0)
        return std::make_unique<IcuSource>(spec.substr(4));
    return std::make_unique<IconvSource>(spec);
}

// ---------------------------------------------------------------------------------------------------------
// The maps. A map's code view says how its codes relate to the source's codes.

enum class View {
    Eight,      // byte b is the source's byte b
    Seven,      // byte b (0-127) is the source's byte b
    Upper,      // 7-bit set of the source's upper half: 0x20-0x7F is the source's 0xA0-0xFF, 0x00-0x1F controls
    MultiByte,  // single bytes and two-byte codes as the source has them
    DbcsOnly,   // two-byte codes only, without the pass-through bytes (94x94 set in its 8-bit form)
    EbcdicSbcs, // the single-byte half of a mixed EBCDIC code page (shift-in state)
    EbcdicDbcs, // the double-byte half of a mixed EBCDIC code page (between shift-out and shift-in)
};

struct MapDef {
    uint16_t id;
    const char* name;
    uint8_t kind;   // 0 full, 1 delta, 2 range
    uint8_t cls;    // 1 seven-bit, 2 eight-bit, 3 94x94, 5 multi-byte
    uint16_t parent;
    const char* source;
    View view;
};

// clang-format off
const MapDef kMaps[] = {
    {0, "PCSET", 0, 2, 0, "IBM437", View::Eight},
    {1, "DECMULTI", 0, 1, 0, "DEC-MCS", View::Upper},
    {2, "DECGRAPH", 0, 1, 0, "builtin:decgraph", View::Seven},
    {3, "ISOLATIN", 0, 1, 0, "ISO-8859-1", View::Upper},
    {8, "ISO8859_1", 0, 2, 0, "ISO-8859-1", View::Eight},
    {9, "EBCDIC", 0, 2, 0, "IBM037", View::Eight},
    {11, "ISO8859_2", 0, 2, 0, "ISO-8859-2", View::Eight},
    {12, "ISO8859_3", 0, 2, 0, "ISO-8859-3", View::Eight},
    {13, "ISO8859_4", 0, 2, 0, "ISO-8859-4", View::Eight},
    {14, "ISO8859_5", 0, 2, 0, "ISO-8859-5", View::Eight},
    {15, "ISO8859_6", 0, 2, 0, "ISO-8859-6", View::Eight},
    {16, "ISO8859_7", 0, 2, 0, "ISO-8859-7", View::Eight},
    {17, "ISO8859_8", 0, 2, 0, "ISO-8859-8", View::Eight},
    {18, "ISO8859_9", 0, 2, 0, "ISO-8859-9", View::Eight},
    {19, "ISO8859_10", 0, 2, 0, "ISO-8859-10", View::Eight},
    {20, "KOI_8R", 0, 2, 0, "KOI8-R", View::Eight},
    {21, "MS1251", 0, 2, 0, "CP1251", View::Eight},
    {24, "IBM855", 0, 2, 0, "IBM855", View::Eight},
    {26, "IBM875", 0, 2, 0, "IBM875", View::Eight},
    {33, "British_DEC", 1, 1, 8, "BS_4730", View::Seven},
    {34, "German_DEC", 1, 1, 8, "DIN_66003", View::Seven},
    {35, "French_DEC", 1, 1, 8, "NF_Z_62-010", View::Seven},
    {36, "Italian_DEC", 1, 1, 8, "IT", View::Seven},
    {37, "Finnish_DEC", 1, 1, 8, "SEN_850200_B", View::Seven},
    {38, "Finnish_IBM", 1, 2, 9, "IBM278", View::Eight},
    {39, "FrenCDN_DEC", 1, 1, 8, "CSA_Z243.4-1985-1", View::Seven},
    {40, "FrenCDN_IBM", 1, 2, 9, "IBM037", View::Eight},
    {41, "Danish_DEC", 1, 1, 8, "NS_4551-1", View::Seven},
    {42, "Danish_IBM", 1, 2, 9, "IBM277", View::Eight},
    {43, "Portugal_DEC", 1, 1, 8, "PT", View::Seven},
    {44, "Portugal_IBM", 1, 2, 9, "EBCDIC-PT", View::Eight},
    {45, "Spanish_DEC", 1, 1, 8, "ES", View::Seven},
    {46, "Spanish_IBM", 1, 2, 9, "IBM284", View::Eight},
    {47, "Swedish_DEC", 1, 1, 8, "SEN_850200_B", View::Seven},
    {49, "Belgium_IBM", 1, 2, 9, "IBM500", View::Eight},
    {50, "Brazil_IBM", 1, 2, 9, "IBM275", View::Eight},
    {67, "British_IBM", 1, 2, 9, "IBM285", View::Eight},
    {68, "French_IBM", 1, 2, 9, "IBM297", View::Eight},
    {69, "Italian_IBM", 1, 2, 9, "IBM280", View::Eight},
    {70, "German_IBM", 1, 2, 9, "IBM273", View::Eight},
    {71, "Spain_IBM", 1, 2, 9, "EBCDIC-ES", View::Eight},
    {72, "IBM256", 1, 2, 9, "IBM256", View::Eight},
    {73, "IBM037", 1, 2, 9, "IBM037", View::Eight},
    {75, "Roman8_HP", 1, 2, 8, "HP-ROMAN8", View::Eight},
    {80, "IBM273", 1, 2, 9, "IBM273", View::Eight},
    {81, "IBM871", 1, 2, 9, "IBM871", View::Eight},
    {82, "IBM950", 2, 5, 0, "icu:ibm-950", View::MultiByte},
    {83, "KSC5601", 2, 3, 0, "EUC-KR", View::DbcsOnly},
    {85, "IBM_Korean", 2, 5, 0, "icu:ibm-933", View::EbcdicDbcs},
    {86, "IBM835", 2, 5, 0, "icu:ibm-937", View::EbcdicDbcs},
    {87, "THAI", 0, 2, 0, "TIS-620", View::Eight},
    {88, "THAI_IBM", 1, 2, 9, "icu:ibm-838", View::Eight},
    {90, "IBM936", 2, 5, 0, "GBK", View::MultiByte},
    {96, "CH_DOS850", 0, 2, 0, "IBM850", View::Eight},
    {97, "ISO6", 0, 1, 0, "ISO646-US", View::Seven},
    {98, "CH_IBM869", 0, 2, 0, "IBM869", View::Eight},
    {100, "CH_DOS852", 0, 2, 0, "IBM852", View::Eight},
    {101, "MS1250", 0, 2, 0, "CP1250", View::Eight},
    {102, "DOS864", 0, 2, 0, "IBM864", View::Eight},
    {103, "MS1256", 0, 2, 0, "CP1256", View::Eight},
    {104, "IBM420", 0, 2, 0, "IBM420", View::Eight},
    {105, "CH_ISO_IR101", 0, 1, 0, "ISO-8859-2", View::Upper},
    {106, "CH_ISO_IR109", 0, 1, 0, "ISO-8859-3", View::Upper},
    {107, "CH_ISO_IR110", 0, 1, 0, "ISO-8859-4", View::Upper},
    {108, "CH_ISO_IR144", 0, 1, 0, "ISO-8859-5", View::Upper},
    {110, "CH_ISO_IR126", 0, 1, 0, "ISO-8859-7", View::Upper},
    {111, "CH_ISO_IR138", 0, 1, 0, "ISO-8859-8", View::Upper},
    {112, "CH_ISO_IR148", 0, 1, 0, "ISO-8859-9", View::Upper},
    {113, "CH_ISO_IR157", 0, 1, 0, "ISO-8859-10", View::Upper},
    {114, "CH_ISO_IR166", 0, 1, 0, "TIS-620", View::Upper},
    {115, "IBM932", 2, 5, 0, "IBM943", View::MultiByte},
    {116, "IBMPC863", 0, 2, 0, "IBM863", View::Eight},
    {117, "IBM949", 2, 5, 0, "icu:ibm-949", View::MultiByte},
    {118, "IBM870", 1, 2, 9, "IBM870", View::Eight},
    {119, "MS1253", 0, 2, 0, "CP1253", View::Eight},
    {120, "IBM1026", 1, 2, 9, "IBM1026", View::Eight},
    {121, "IBM424", 1, 2, 9, "IBM424", View::Eight},
    {122, "IBM290", 0, 2, 0, "IBM290", View::Eight},
    {123, "IBM930", 2, 5, 0, "IBM930", View::EbcdicDbcs},
    {124, "IBM1025", 1, 2, 9, "IBM1025", View::Eight},
    {125, "IBMPC862", 1, 2, 0, "IBM862", View::Eight},
    {126, "MS1255", 1, 2, 97, "CP1255", View::Eight},
    {128, "MS1252", 1, 2, 97, "CP1252", View::Eight},
    {129, "MS1254", 1, 2, 97, "CP1254", View::Eight},
    {130, "MS1257", 1, 2, 97, "CP1257", View::Eight},
    {131, "MS1258", 1, 2, 97, "CP1258", View::Eight},
    {132, "IBM836", 0, 2, 0, "icu:ibm-935", View::EbcdicSbcs},
    {133, "IBM837", 2, 5, 0, "icu:ibm-935", View::EbcdicDbcs},
    {134, "IBM833", 0, 2, 0, "icu:ibm-933", View::EbcdicSbcs},
    {135, "IBMPC737", 1, 2, 0, "CP737", View::Eight},
};
// clang-format on

constexpr uint8_t SO = 0x0E, SI = 0x0F;

// One code of a map: its bytes as the map sees them and as the source sees them.
uint32_t DecodeCode(Source& src, View view, const uint8_t* code, size_t length)
{
    uint8_t buf[4];
    switch (view) {
    case View::Eight:
    case View::MultiByte:
        return src.Decode(code, length);
    case View::Seven:
        return code[0] < 0x80 ? src.Decode(code, 1) : kNone;
    case View::Upper:
        if (code[0] >= 0x80)
            return kNone;
        if (code[0] < 0x20)
            return code[0];
        buf[0] = code[0] | 0x80;
        return src.Decode(buf, 1);
    case View::DbcsOnly: {
        if (length == 1) {
            if (code[0] < 0x80)
                return src.Decode(code, 1);
            if (code[0] <= 0x9F)
                return code[0];   // C1 controls stand for themselves in a 94x94 set's 8-bit form
            uint32_t v = src.Decode(code, 1);
            return v == kLead ? kLead : kNone;
        }
        return src.Decode(code, 2);
    }
    case View::EbcdicSbcs:
        if (code[0] == SO || code[0] == SI)
            return kNone;
        return src.Decode(code, 1);
    case View::EbcdicDbcs: {
        // Both bytes of a double-byte EBCDIC code lie in 0x40-0xFE; anything else between shift-out and
        // shift-in (the shifts themselves, controls) is not a double-byte character.
        if (code[0] < 0x40 || code[0] > 0xFE || (length == 2 && (code[1] < 0x40 || code[1] > 0xFE)))
            return kNone;
        if (length == 1) {
            // Any byte that opens a mapped pair is a lead byte of the double-byte half.
            for (int t = 0x40; t <= 0xFE; ++t) {
                uint8_t p[4] = {SO, code[0], (uint8_t)t, SI};
                if (src.Decode(p, 4) != kNone && src.Decode(p, 4) != kLead)
                    return kLead;
            }
            return kNone;
        }
        uint8_t p[4] = {SO, code[0], code[1], SI};
        uint32_t v = src.Decode(p, 4);
        return v == kLead ? kNone : v;
    }
    }
    return kNone;
}

// The code the source gives for a value, in the map's view; kNone when it has none there.
// Result: length << 16 | code.
uint32_t EncodeUnit(Source& src, View view, uint16_t unit)
{
    std::vector<uint8_t> b = src.Encode(unit);
    switch (view) {
    case View::Eight:
    case View::EbcdicSbcs:
        if (b.size() == 1)
            return 1u << 16 | b[0];
        return kNone;
    case View::Seven:
        if (b.size() == 1 && b[0] < 0x80)
            return 1u << 16 | b[0];
        return kNone;
    case View::Upper:
        if (unit < 0x20)
            return 1u << 16 | unit;
        if (b.size() == 1 && b[0] >= 0xA0)
            return 1u << 16 | (b[0] & 0x7F);
        return kNone;
    case View::MultiByte:
    case View::DbcsOnly:
        if (view == View::DbcsOnly && unit >= 0x80 && unit <= 0x9F)
            return 1u << 16 | unit;
        if (b.size() == 1)
            return 1u << 16 | b[0];
        if (b.size() == 2)
            return 2u << 16 | b[0] << 8 | b[1];
        return kNone;
    case View::EbcdicDbcs:
        if (b.size() == 4 && b[0] == SO && b[3] == SI)
            return 2u << 16 | b[1] << 8 | b[2];
        return kNone;
    }
    return kNone;
}

// ---------------------------------------------------------------------------------------------------------
// Big-endian writer.

struct Out {
    std::vector<uint8_t> b;
    void u8(uint32_t v) { b.push_back((uint8_t)v); }
    void u16(uint32_t v)
    {
        u8(v >> 8);
        u8(v);
    }
    void u32(uint32_t v)
    {
        u16(v >> 16);
        u16(v);
    }
    void put16(size_t at, uint32_t v)
    {
        b[at] = (uint8_t)(v >> 8);
        b[at + 1] = (uint8_t)v;
    }
    void put32(size_t at, uint32_t v)
    {
        put16(at, v >> 16);
        put16(at + 2, v);
    }
};

uint32_t Sum(const std::vector<uint8_t>& b, size_t from, size_t count)
{
    uint32_t s = 0;
    for (size_t i = 0; i < count; i += 4)
        s += (uint32_t)b[from + i] << 24 | (uint32_t)b[from + i + 1] << 16 | (uint32_t)b[from + i + 2] << 8 |
             b[from + i + 3];
    return s;
}

// ---------------------------------------------------------------------------------------------------------
// Range tables.

struct Range {
    uint8_t children, low, high, depth;
    std::vector<uint16_t> values;   // unicode values (leaf) or child distances (parent)
};

// Splits byte values lo..hi of a leaf into runs, dropping unmapped stretches of 8 or more.
void AddLeaves(std::vector<Range>& out, const uint32_t* v, int lo, int hi, uint8_t depth)
{
    int i = lo;
    while (i <= hi) {
        while (i <= hi && v[i] == kNone)
            ++i;
        if (i > hi)
            break;
        int start = i, last = i, gap = 0;
        for (int j = i; j <= hi; ++j) {
            if (v[j] == kNone) {
                if (++gap >= 8)
                    break;
            } else {
                gap = 0;
                last = j;
            }
        }
        Range r{0, (uint8_t)start, (uint8_t)last, depth, {}};
        for (int j = start; j <= last; ++j)
            r.values.push_back(v[j] == kNone ? 0xFFFF : (uint16_t)v[j]);
        out.push_back(std::move(r));
        i = last + 1;
    }
}

// Builds the range list of a multi-byte map from its decoded codes.
std::vector<Range> BuildRanges(const uint32_t single[256], const std::map<int, std::vector<uint32_t>>& pairs)
{
    std::vector<Range> out;
    int b = 0;
    while (b < 256) {
        if (single[b] == kLead) {
            // One parent per run of lead bytes, cut where its children would pass the 8-bit child count.
            int start = b;
            Range parent{0, (uint8_t)start, (uint8_t)start, 0, {}};
            std::vector<Range> kids;
            while (b < 256 && single[b] == kLead) {
                std::vector<Range> mine;
                AddLeaves(mine, pairs.at(b).data(), 0, 255, 1);
                if (mine.empty())
                    mine.push_back(Range{0, 0x40, 0x40, 1, {0xFFFF}});   // a lead byte needs a child to point at
                if (kids.size() + mine.size() > 255)
                    break;
                parent.values.push_back((uint16_t)(1 + kids.size()));
                parent.high = (uint8_t)b;
                for (auto& k : mine)
                    kids.push_back(std::move(k));
                ++b;
            }
            parent.children = (uint8_t)kids.size();
            out.push_back(std::move(parent));
            for (auto& k : kids)
                out.push_back(std::move(k));
        } else {
            int start = b;
            while (b < 256 && single[b] != kLead)
                ++b;
            AddLeaves(out, single, start, b - 1, 0);
        }
    }
    return out;
}

void WriteRangeTable(Out& o, const std::vector<Range>& ranges)
{
    o.u16((uint32_t)ranges.size());
    size_t rangeStart = o.b.size();
    size_t valuesAt = ranges.size() * 6;   // offsets counted from the first byte after the count
    for (const Range& r : ranges) {
        o.u8(r.children);
        o.u8(r.low);
        o.u8(r.high);
        o.u8(r.depth);
        if (valuesAt > 0xFFFF) {
            fprintf(stderr, "kovgen: range table too large for 16-bit offsets\n");
            exit(1);
        }
        o.u16((uint32_t)valuesAt);
        valuesAt += r.values.size() * 2;
    }
    (void)rangeStart;
    for (const Range& r : ranges)
        for (uint16_t v : r.values)
            o.u16(v);
}

// ---------------------------------------------------------------------------------------------------------

struct Built {
    const MapDef* def;
    uint32_t single[256];                        // per byte: unit, kNone or kLead
    std::map<int, std::vector<uint32_t>> pairs;  // per lead byte: 256 units or kNone
    std::vector<uint16_t> full;                  // 128/256 values for table maps (0xFFFF none)
};

void Fail(const char* what, const char* name)
{
    fprintf(stderr, "kovgen: %s: %s\n", name, what);
    exit(1);
}

void WriteReference(FILE* f, const Built& m, Source& src)
{
    // Per map: 'MAPR', id, kind, class, entry count; entries {code (length << 16 | code), unit, back code}.
    std::vector<uint32_t> entries;
    auto add = [&](uint32_t code, uint32_t unit) {
        uint32_t back = kNone;
        if (unit != kNone && unit != kLead)
            back = EncodeUnit(src, m.def->view, (uint16_t)unit);
        entries.push_back(code);
        entries.push_back(unit);
        entries.push_back(back);
    };
    int codes = m.def->cls == 1 ? 128 : 256;
    for (int b = 0; b < codes; ++b) {
        uint8_t c = (uint8_t)b;
        // Queried again from the source, not taken from the table that went into the data file.
        add(1u << 16 | b, DecodeCode(src, m.def->view, &c, 1));
    }
    for (const auto& [lead, row] : m.pairs) {
        for (int t = 0; t < 256; ++t) {
            uint8_t c[2] = {(uint8_t)lead, (uint8_t)t};
            uint32_t u = DecodeCode(src, m.def->view, c, 2);
            add(2u << 16 | lead << 8 | t, u == kLead ? kNone : u);
        }
    }
    uint32_t head[5] = {0x5250414Du, m.def->id, m.def->kind, m.def->cls, (uint32_t)(entries.size() / 3)};
    fwrite(head, 4, 5, f);
    fwrite(entries.data(), 4, entries.size(), f);
}

void WriteGb18030Ranges(const char* path)
{
    // Linear runs of BMP characters whose GB18030 codes are four bytes long, from glibc's converter.
    IconvSource gb("GB18030");
    struct Run {
        uint32_t firstChar, firstCode, lastCode;
    };
    std::vector<Run> runs;
    auto linear = [](const std::vector<uint8_t>& b) {
        return (((uint32_t)(b[0] - 0x81) * 10 + (b[1] - 0x30)) * 126 + (b[2] - 0x81)) * 10 + (b[3] - 0x30);
    };
    uint32_t prevChar = 0, prevLin = 0;
    bool open = false;
    for (uint32_t u = 0x80; u <= 0xFFFF; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF)
            continue;
        std::vector<uint8_t> b = gb.Encode((uint16_t)u);
        if (b.size() != 4) {
            open = false;
            continue;
        }
        uint32_t lin = linear(b);
        if (open && u == prevChar + 1 && lin == prevLin + 1) {
            runs.back().lastCode = lin;
        } else {
            runs.push_back({u, lin, lin});
            open = true;
        }
        prevChar = u;
        prevLin = lin;
    }
    FILE* f = fopen(path, "w");
    if (!f)
        Fail("cannot write", path);
    fprintf(f, "// Generated at build time from glibc's GB18030 converter: the four-byte ranges of the\n"
               "// Basic Multilingual Plane as {first character, first code, last code}, the codes as linear\n"
               "// offsets from 81 30 81 30, in ascending order of their last code.\n");
    fprintf(f, "static const Gb18030Range kGb18030Ranges[] = {\n");
    for (const Run& r : runs)
        fprintf(f, "    {0x%04X, %u, %u},\n", r.firstChar, r.firstCode, r.lastCode);
    fprintf(f, "};\n");
    fclose(f);
    printf("kovgen: %zu GB18030 four-byte ranges\n", runs.size());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: kovgen KovData.bin KovDataRef.bin Gb18030Ranges.inc\n");
        return 2;
    }
    const char* epoch = getenv("SOURCE_DATE_EPOCH");
    uint32_t created = epoch ? (uint32_t)strtoul(epoch, nullptr, 10) : (uint32_t)time(nullptr);

    std::map<uint16_t, Built*> byId;
    std::vector<std::unique_ptr<Built>> all;
    Out file;
    FILE* ref = fopen(argv[2], "wb");
    if (!ref)
        Fail("cannot write", argv[2]);

    for (const MapDef& def : kMaps) {
        auto m = std::make_unique<Built>();
        m->def = &def;
        std::unique_ptr<Source> src = OpenSource(def.source);
        int codes = def.cls == 1 ? 128 : 256;
        for (int b = 0; b < 256; ++b) {
            uint8_t c = (uint8_t)b;
            m->single[b] = b < codes ? DecodeCode(*src, def.view, &c, 1) : kNone;
        }
        if (def.kind == 2) {
            // A 94x94 set's single bytes pass through by the map's flags, not by ranges.
            if (def.view == View::DbcsOnly)
                for (int b = 0; b < 256; ++b)
                    if (m->single[b] != kLead)
                        m->single[b] = kNone;
            for (int b = 0; b < 256; ++b) {
                if (m->single[b] != kLead)
                    continue;
                std::vector<uint32_t> row(256, kNone);
                for (int t = 0; t < 256; ++t) {
                    uint8_t c[2] = {(uint8_t)b, (uint8_t)t};
                    uint32_t u = DecodeCode(*src, def.view, c, 2);
                    row[t] = u == kLead ? kNone : u;
                }
                m->pairs[b] = std::move(row);
            }
        } else {
            for (int b = 0; b < codes; ++b) {
                if (m->single[b] == kLead)
                    m->single[b] = kNone;
                m->full.push_back(m->single[b] == kNone ? 0xFFFF : (uint16_t)m->single[b]);
            }
        }

        // The record's data.
        Out d;
        d.u32(1);
        d.u32(0);   // data length, filled in below
        d.u32(96);
        d.u32(0);   // descriptor length, filled in below
        for (int i = 0; i < 40; ++i)
            d.u16(i < (int)strlen(def.name) ? (uint8_t)def.name[i] : 0);
        size_t desc = d.b.size();
        d.u8(1);
        d.u8(0);
        d.u8(def.kind);
        d.u8(def.cls);
        d.u8(0);
        d.u8(8);
        d.u16(def.id);
        if (def.kind == 0) {
            for (uint16_t v : m->full)
                d.u16(v);
        } else if (def.kind == 1) {
            auto it = byId.find(def.parent);
            if (it == byId.end())
                Fail("parent map missing", def.name);
            // The parent's table as a delta child sees it: its codes, then U+0000 for codes it does not give.
            std::vector<uint16_t> base(codes, 0);
            const std::vector<uint16_t>& pf = it->second->full;
            for (int c = 0; c < codes && c < (int)pf.size(); ++c)
                base[c] = pf[c];
            std::vector<std::pair<uint16_t, uint16_t>> diffs;
            for (int c = 0; c < codes; ++c)
                if (m->full[c] != base[c])
                    diffs.push_back({(uint16_t)c, m->full[c]});
            d.u16(def.parent);
            d.u16((uint32_t)diffs.size());
            for (auto& p : diffs) {
                d.u16(p.first);
                d.u16(p.second);
            }
        } else {
            WriteRangeTable(d, BuildRanges(m->single, m->pairs));
        }
        uint32_t dataLength = (uint32_t)d.b.size();
        d.put32(4, dataLength);
        d.put32(12, dataLength - (uint32_t)desc);
        while (d.b.size() % 4)
            d.u8(0);

        // The record header.
        size_t h = file.b.size();
        file.u8(0);
        file.u8(44);
        file.u16(0xFFFF);
        file.u8('C');
        file.u8('M');
        file.u8('A');
        file.u8('P');
        file.u32(44 + (uint32_t)d.b.size());
        file.u32(0);   // header check
        std::string srcName = def.source;
        if (srcName.rfind("icu:", 0) == 0)
            srcName = srcName.substr(4);
        for (int i = 0; i < 16; ++i)
            file.u8(i < (int)srcName.size() && i < 15 ? (uint8_t)srcName[i] : 0);
        file.u32(dataLength);
        file.u32(created);
        file.u32(Sum(d.b, 0, d.b.size()));
        file.put32(h + 12, 0u - Sum(file.b, h, 44));
        file.b.insert(file.b.end(), d.b.begin(), d.b.end());

        WriteReference(ref, *m, *src);
        byId[def.id] = m.get();
        all.push_back(std::move(m));
    }
    for (int i = 0; i < 44; ++i)
        file.u8(0xFF);
    fclose(ref);

    FILE* f = fopen(argv[1], "wb");
    if (!f || fwrite(file.b.data(), 1, file.b.size(), f) != file.b.size())
        Fail("cannot write", argv[1]);
    fclose(f);
    printf("kovgen: %zu maps, %zu bytes\n", all.size(), file.b.size());

    WriteGb18030Ranges(argv[3]);
    return 0;
}
