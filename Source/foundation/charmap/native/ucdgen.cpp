// Build-time generator of the Unicode character-property tables from the Unicode Character Database.
//
// Reads UnicodeData.txt and EastAsianWidth.txt and writes
//  - a C++ include with the property records, their size groups and the compact run table;
//  - a plain reference list for the tests: one line per BMP code point with the database's own answers.
//
// usage: ucdgen UnicodeData.txt EastAsianWidth.txt UnicodeTables.inc UnicodeRef.txt
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// What the two input files say about one code point. -1 marks a missing digit or case mapping,
// because 0 is a real digit value. Width starts as "N", which stays for code points that the width
// file doesn't list.
struct Cp {
    bool assigned = false;
    std::string cat, bidi;
    int digit = -1;
    long upper = -1, lower = -1;
    std::string eaw = "N";
};

// Keeps empty fields so that later fields hold their index: "A;;B" gives three strings, the middle
// one empty. The last field keeps the line break that fgets leaves, and a line without the
// separator comes back as one field.
std::vector<std::string> Split(const std::string& line, char sep)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t p = line.find(sep, start);
        out.push_back(line.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos)
            return out;
        start = p + 1;
    }
}

std::string Trim(const std::string& s)
{
    size_t a = s.find_first_not_of(" \t\r\n");
    size_t b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Maps a two-letter category to its table number. Ps and Pi share 9, Pe and Pf share 10. An
// unknown name gives 0, the same number the reference list prints for code points without a
// record. Numbers must stay below 32 to fit the five bits above bit 11 of word 0.
int Category(const std::string& c)
{
    static const std::map<std::string, int> k = {
        {"Cc", 1}, {"Cf", 2},  {"Mn", 5},  {"Mc", 6},  {"Me", 7},  {"Pd", 8},  {"Ps", 9},
        {"Pi", 9}, {"Pe", 10}, {"Pf", 10}, {"Po", 11}, {"Pc", 12}, {"Nd", 13}, {"Nl", 14},
        {"No", 15}, {"Zl", 16}, {"Zp", 17}, {"Zs", 18}, {"Lu", 19}, {"Ll", 20}, {"Lt", 21},
        {"Lm", 22}, {"Lo", 23}, {"Sm", 24}, {"Sc", 25}, {"So", 26}, {"Sk", 27}};
    auto it = k.find(c);
    return it == k.end() ? 0 : it->second;
}

// Folds bidi classes into numbers that must fit the four bits from bit 7 up. R and AL share 3, ES
// and ET share 6, and a class not listed here, such as ON or NSM, becomes 0.
int Bidi(const std::string& b)
{
    static const std::map<std::string, int> k = {{"WS", 1}, {"L", 2}, {"R", 3}, {"AL", 3}, {"EN", 4},
                                                 {"CS", 5}, {"ES", 6}, {"ET", 6}, {"AN", 7}, {"B", 9},
                                                 {"S", 10}};
    auto it = k.find(b);
    return it == k.end() ? 0 : it->second;
}

// Limits which code points get records. The reference list applies the same test, so both outputs
// agree on which code points count as having no properties.
bool Covered(uint32_t cp) { return cp <= 0x33FE || (cp >= 0xFB00 && cp <= 0xFFFD); }

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: ucdgen UnicodeData.txt EastAsianWidth.txt UnicodeTables.inc UnicodeRef.txt\n");
        return 2;
    }
    std::vector<Cp> cps(0x10000);
    FILE* f = fopen(argv[1], "r");
    if (!f) {
        perror(argv[1]);
        return 1;
    }
    char buf[4096];
    while (fgets(buf, sizeof buf, f)) {
        std::vector<std::string> v = Split(buf, ';');
        if (v.size() < 15)
            continue;
        unsigned long cp = strtoul(v[0].c_str(), nullptr, 16);
        if (cp > 0xFFFF)
            continue;
        // Ranges given by First/Last lines (ideographs, Hangul, surrogates, private use) carry no records.
        if (v[1].find(", First>") != std::string::npos || v[1].find(", Last>") != std::string::npos)
            continue;
        Cp& c = cps[cp];
        c.assigned = true;
        c.cat = v[2];
        c.bidi = v[4];
        // The decimal value is taken for Nd only; other categories keep -1 and so never become
        // digit records.
        if (!v[6].empty() && v[2] == "Nd")
            c.digit = atoi(v[6].c_str());
        if (!Trim(v[12]).empty())
            c.upper = strtol(v[12].c_str(), nullptr, 16);
        if (!Trim(v[13]).empty())
            c.lower = strtol(v[13].c_str(), nullptr, 16);
    }
    fclose(f);

    f = fopen(argv[2], "r");
    if (!f) {
        perror(argv[2]);
        return 1;
    }
    while (fgets(buf, sizeof buf, f)) {
        std::string line = buf;
        size_t hash = line.find('#');
        if (hash != std::string::npos)
            line = line.substr(0, hash);
        line = Trim(line);
        if (line.empty())
            continue;
        std::vector<std::string> v = Split(line, ';');
        if (v.size() < 2)
            continue;
        std::string range = Trim(v[0]);
        unsigned long lo, hi;
        size_t dots = range.find("..");
        lo = strtoul(range.c_str(), nullptr, 16);
        // A line names one code point or an inclusive range such as "1100..115F"; strtoul stops at
        // the dots, so the low end parses from the whole string.
        hi = dots == std::string::npos ? lo : strtoul(range.c_str() + dots + 2, nullptr, 16);
        // The second bound clips ranges reaching past the BMP, which would otherwise index beyond
        // the vector.
        for (unsigned long cp = lo; cp <= hi && cp <= 0xFFFF; ++cp)
            cps[cp].eaw = Trim(v[1]);
    }
    fclose(f);

    // Records: word 0 = category << 11 | bidi << 7 | value kind << 3, word 1 the value when there is one.
    std::map<std::pair<int, int>, int> shortIds, longIds;   // (word0, word1) -> index within its group
    // 0xFFFFFFFF means no record. Otherwise the top bit marks an index into longs, and without it
    // the index is into shorts. The sentinel has the top bit set too, so test for it before
    // calling number().
    std::vector<uint32_t> recOf(0x10000, 0xFFFFFFFF);
    std::vector<std::pair<uint16_t, int>> shorts, longs;
    for (uint32_t cp = 0; cp <= 0xFFFF; ++cp) {
        const Cp& c = cps[cp];
        if (!c.assigned || !Covered(cp))
            continue;
        int kind = 0;
        int value = 0;
        // The order decides which value wins, since a record holds one kind: a digit first, then
        // both case deltas if each fits a signed byte, then upper alone, then lower alone.
        if (c.digit >= 0) {
            kind = 2;
            value = c.digit;
        } else if (c.upper >= 0 && c.lower >= 0 && c.upper - (long)cp >= -128 && c.upper - (long)cp <= 127 &&
                   c.lower - (long)cp >= -128 && c.lower - (long)cp <= 127) {
            kind = 5;
            // Lower delta in the high byte, upper delta in the low byte. U+01C5 with upper 01C4
            // and lower 01C6 has deltas -1 and +1, giving 0x01FF.
            value = ((int)(c.lower - (long)cp) & 0xFF) << 8 | ((int)(c.upper - (long)cp) & 0xFF);
        } else if (c.upper >= 0) {
            kind = 3;
            // Storing a distance instead of the target lets whole alphabets share a record: a to z
            // all have delta -32, stored as 0xFFE0.
            value = (int)((c.upper - (long)cp) & 0xFFFF);
        } else if (c.lower >= 0) {
            kind = 4;   // lower-case delta, kept for completeness; no lookup reads it
            value = (int)((c.lower - (long)cp) & 0xFFFF);
        }
        uint16_t w0 = (uint16_t)(Category(c.cat) << 11 | Bidi(c.bidi) << 7 | kind << 3);
        if (kind == 0) {
            auto key = std::make_pair((int)w0, 0);
            auto it = shortIds.find(key);
            if (it == shortIds.end()) {
                it = shortIds.emplace(key, (int)shorts.size()).first;
                shorts.push_back({w0, 0});
            }
            recOf[cp] = (uint32_t)it->second;
        } else {
            auto key = std::make_pair((int)w0, value);
            auto it = longIds.find(key);
            if (it == longIds.end()) {
                it = longIds.emplace(key, (int)longs.size()).first;
                longs.push_back({w0, value});
            }
            recOf[cp] = 0x80000000u | (uint32_t)it->second;
        }
    }
    uint32_t firstLong = (uint32_t)shorts.size();
    // Final numbers put the long records after the short ones, so they can be worked out only once
    // the loop above has fixed the count of shorts. With 100 shorts, 0x80000002 becomes 102.
    auto number = [&](uint32_t r) { return r & 0x80000000u ? firstLong + (r & 0x7FFFFFFF) : r; };
    // Run items hold plain record numbers next to tagged values from 0x8000 up, so the numbers
    // must stay below the tags. This check comes before any output file is opened.
    if (firstLong + longs.size() >= 0x1000) {
        fprintf(stderr, "ucdgen: too many records\n");
        return 1;
    }

    // Run table: runs of one record, single records, skips over code points without a record.
    std::vector<uint16_t> run;
    uint32_t cp = 0;
    while (cp <= 0xFFFF) {
        if (recOf[cp] == 0xFFFFFFFF) {
            uint32_t n = 0;
            // Lengths stop at 0x1FFF, the 13 bits below the tag, so a longer gap takes several
            // skip items.
            while (cp + n <= 0xFFFF && recOf[cp + n] == 0xFFFFFFFF && n < 0x1FFF)
                ++n;
            // A gap reaching the end of the BMP needs no skip item; the end mark pushed after the
            // loop covers it.
            if (cp + n > 0xFFFF)
                break;
            run.push_back((uint16_t)(0xC000 + n));
            cp += n;
            continue;
        }
        uint32_t r = number(recOf[cp]);
        uint32_t n = 1;
        while (cp + n <= 0xFFFF && recOf[cp + n] != 0xFFFFFFFF && number(recOf[cp + n]) == r && n < 0x1FFF)
            ++n;
        if (n == 1) {
            // Consecutive records (each code point the next record) take one item and a first number.
            uint32_t m = 1;
            while (cp + m <= 0xFFFF && recOf[cp + m] != 0xFFFFFFFF && number(recOf[cp + m]) == r + m &&
                   m < 0x1FFF)
                ++m;
            // Two consecutive records would cost two words either way, so only three or more use
            // this form. The digits 0 to 9 have ten successive records and become 0xA00A followed
            // by the first number.
            if (m >= 3) {
                run.push_back((uint16_t)(0xA000 + m));
                run.push_back((uint16_t)r);
                cp += m;
                continue;
            }
            run.push_back((uint16_t)r);
        } else {
            run.push_back((uint16_t)(0x8000 + n));
            run.push_back((uint16_t)r);
        }
        cp += n;
    }
    run.push_back(0xF000);

    FILE* o = fopen(argv[3], "w");
    if (!o) {
        perror(argv[3]);
        return 1;
    }
    fprintf(o, "// Generated at build time from the Unicode Character Database (UnicodeData.txt).\n");
    fprintf(o, "static const uint16_t kUnicodeRecords[] = {\n");
    int col = 0;
    // Both arrays are written through this lambda, twelve words to a row. It shares col with the
    // code around it, which must reset col before starting the second array.
    auto word = [&](unsigned v) {
        fprintf(o, "%s0x%04X,", col == 0 ? "    " : " ", v);
        if (++col == 12) {
            fprintf(o, "\n");
            col = 0;
        }
    };
    for (auto& s : shorts)
        word(s.first);
    for (auto& l : longs) {
        word(l.first);
        word((unsigned)l.second & 0xFFFF);
    }
    fprintf(o, "%s};\n", col ? "\n" : "");
    // Each group gives its first record number and its record size in bytes: one 16-bit word for
    // shorts, two for longs.
    fprintf(o, "static const UnicodeRecordGroup kUnicodeGroups[] = {{0, 2}, {%u, 4}};\n", firstLong);
    fprintf(o, "static const uint16_t kUnicodeRunTable[] = {\n");
    col = 0;
    for (uint16_t v : run)
        word(v);
    fprintf(o, "%s};\n", col ? "\n" : "");
    fclose(o);

    o = fopen(argv[4], "w");
    if (!o) {
        perror(argv[4]);
        return 1;
    }
    // code point, category number, bidi class number, simple upper case, digit value, east-asian width
    for (uint32_t c = 0; c <= 0xFFFF; ++c) {
        const Cp& p = cps[c];
        bool rec = p.assigned && Covered(c);
        // Values come straight from the parsed data, not from the packed records. Without a
        // mapping the upper case is the code point itself, and a non-digit prints 0 just as a zero
        // digit does. Width is printed even where there is no record.
        fprintf(o, "%04X %d %d %04lX %d %s\n", c, rec ? Category(p.cat) : 0, rec ? Bidi(p.bidi) : 0,
                rec && p.upper >= 0 ? (unsigned long)p.upper : (unsigned long)c, rec && p.digit >= 0 ? p.digit : 0,
                p.eaw.c_str());
    }
    fclose(o);
    printf("ucdgen: %zu records, %zu run items\n", shorts.size() + longs.size(), run.size());
    return 0;
}
