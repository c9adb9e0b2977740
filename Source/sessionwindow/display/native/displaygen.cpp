// Build-time generator of the display-row tables (a native program of the build): Arabic joining classes,
// presentation forms and lam-alef ligatures for U+0620 to U+06FF, and the Latin and Hebrew mark compositions,
// all from one Unicode Character Database.
//
//   displaygen UCD_DIR OUTPUT.inc
//
// Joining classes follow the joining types of the characters assigned in Unicode 5.0 (U 1, D 2, R 3, T 4, the
// join-causing tatweel as dual-joining); later characters and a few unused rows get 0. A composition pair
// (base, mark) -> composed is kept for every precomposed character whose full canonical decomposition is the
// base's full decomposition followed by that one mark, in canonical order; so a base that is itself precomposed
// composes further in any order of its marks that means the same.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Char {
    std::string category;
    int combiningClass = 0;
    std::string tag;              // decomposition tag without brackets, empty for canonical
    std::vector<uint32_t> decomp;
};

std::map<uint32_t, Char> g_chars;
std::map<uint32_t, int> g_age;        // major * 10 + minor
std::map<uint32_t, char> g_joining;   // explicit joining types
std::map<uint32_t, bool> g_latin;     // Latin script

std::vector<std::string> Split(const std::string& s, char sep)
{
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(s);
    while (std::getline(in, field, sep))
        out.push_back(field);
    return out;
}

std::string Trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos)
        return "";
    const size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

uint32_t Hex(const std::string& s) { return static_cast<uint32_t>(std::strtoul(s.c_str(), nullptr, 16)); }

bool ReadRanges(const std::string& path, void (*visit)(uint32_t first, uint32_t last, const std::string& value))
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        const size_t semi = line.find(';');
        if (semi == std::string::npos)
            continue;
        const std::string range = Trim(line.substr(0, semi));
        const std::string value = Trim(line.substr(semi + 1));
        const size_t dots = range.find("..");
        const uint32_t first = Hex(range.substr(0, dots));
        const uint32_t last = dots == std::string::npos ? first : Hex(range.substr(dots + 2));
        visit(first, last, value);
    }
    return true;
}

bool ReadUnicodeData(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = Split(line, ';');
        if (f.size() < 6)
            continue;
        Char c;
        c.category = f[2];
        c.combiningClass = std::atoi(f[3].c_str());
        std::string d = f[5];
        if (!d.empty() && d[0] == '<') {
            const size_t close = d.find('>');
            c.tag = d.substr(1, close - 1);
            d = d.substr(close + 1);
        }
        for (const std::string& part : Split(d, ' '))
            if (!Trim(part).empty())
                c.decomp.push_back(Hex(part));
        g_chars[Hex(f[0])] = c;
    }
    return true;
}

// The full canonical decomposition: base first, then the marks.
std::vector<uint32_t> FullDecomposition(uint32_t cp)
{
    auto it = g_chars.find(cp);
    if (it == g_chars.end() || !it->second.tag.empty() || it->second.decomp.empty())
        return {cp};
    std::vector<uint32_t> out;
    for (uint32_t part : it->second.decomp) {
        const std::vector<uint32_t> sub = FullDecomposition(part);
        out.insert(out.end(), sub.begin(), sub.end());
    }
    return out;
}

struct Pair {
    uint16_t mark, base, composed;
    bool operator<(const Pair& o) const { return mark != o.mark ? mark < o.mark : base < o.base; }
};

int CombiningClass(uint32_t cp)
{
    auto it = g_chars.find(cp);
    return it == g_chars.end() ? 0 : it->second.combiningClass;
}

// Canonical order: marks of different classes sorted by class, marks of one class kept in their order.
void CanonicalOrder(std::vector<uint32_t>* d)
{
    std::stable_sort(d->begin() + 1, d->end(),
                     [](uint32_t a, uint32_t b) { return CombiningClass(a) < CombiningClass(b); });
}

// Pairs for the marks the filter accepts, composed characters the filter accepts.
std::vector<Pair> Compositions(bool (*markWanted)(uint32_t), bool (*composedWanted)(uint32_t))
{
    // Precomposed characters keyed by their full canonical decomposition (canonically ordered).
    std::map<std::vector<uint32_t>, uint32_t> byDecomposition;
    for (const auto& [cp, c] : g_chars) {
        if (cp > 0xFFFF)
            continue;
        if (!c.tag.empty() || c.decomp.empty() || !composedWanted(cp))
            continue;
        byDecomposition.emplace(FullDecomposition(cp), cp);
    }
    // (base, mark) composes to C when the base's decomposition followed by the mark, canonically ordered, is
    // C's decomposition: so a mark typed after another of a different class still merges, and one typed in
    // an order that means something else does not.
    std::vector<Pair> pairs;
    for (const auto& [d, composed] : byDecomposition) {
        for (size_t i = 1; i < d.size(); ++i) {
            if (!markWanted(d[i]))
                continue;
            std::vector<uint32_t> rest(d);
            rest.erase(rest.begin() + static_cast<long>(i));
            uint32_t base = rest[0];
            if (rest.size() > 1) {
                auto found = byDecomposition.find(rest);
                if (found == byDecomposition.end())
                    continue;
                base = found->second;
            }
            std::vector<uint32_t> check = FullDecomposition(base);
            check.push_back(d[i]);
            CanonicalOrder(&check);
            if (check != d || base > 0xFFFF)
                continue;
            pairs.push_back({static_cast<uint16_t>(d[i]), static_cast<uint16_t>(base), static_cast<uint16_t>(composed)});
        }
    }
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end(),
                            [](const Pair& a, const Pair& b) { return a.mark == b.mark && a.base == b.base; }),
                pairs.end());
    return pairs;
}

bool LatinMark(uint32_t m)
{
    return (m >= 0x300 && m <= 0x304) || (m >= 0x306 && m <= 0x30A) || m == 0x30C || m == 0x31B || m == 0x323 ||
           m == 0x327 || m == 0x328;
}
bool LatinComposed(uint32_t cp) { return g_latin.count(cp) != 0; }
bool HebrewPoint(uint32_t m)
{
    // patah, qamats, holam, dagesh, rafe, shin dot, sin dot
    return m == 0x5B7 || m == 0x5B8 || m == 0x5B9 || m == 0x5BC || m == 0x5BF || m == 0x5C1 || m == 0x5C2;
}
bool HebrewComposed(uint32_t cp) { return cp >= 0xFB2A && cp <= 0xFB4E; }

int JoiningClass(uint32_t cp)
{
    if (cp == 0x620 || (cp >= 0x63B && cp <= 0x63F) || (cp >= 0x656 && cp <= 0x65F) || cp == 0x66E ||
        cp == 0x66F || cp == 0x6EE || cp == 0x6EF || cp == 0x6FF)
        return 0;
    auto c = g_chars.find(cp);
    auto age = g_age.find(cp);
    if (c == g_chars.end() || age == g_age.end() || age->second > 50)
        return 0;
    if (cp == 0x640)
        return 2;
    char type = 0;
    auto j = g_joining.find(cp);
    if (j != g_joining.end())
        type = j->second;
    else
        type = (c->second.category == "Mn" || c->second.category == "Me" || c->second.category == "Cf") ? 'T' : 'U';
    switch (type) {
    case 'U': return 1;
    case 'D': case 'C': return 2;
    case 'R': return 3;
    case 'T': return 4;
    default: return 0;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: displaygen UCD_DIR OUTPUT.inc\n");
        return 2;
    }
    const std::string dir = argv[1];
    if (!ReadUnicodeData(dir + "/UnicodeData.txt") ||
        !ReadRanges(dir + "/DerivedAge.txt",
                    [](uint32_t a, uint32_t b, const std::string& v) {
                        const size_t dot = v.find('.');
                        const int age = std::atoi(v.c_str()) * 10 + std::atoi(v.c_str() + dot + 1);
                        for (uint32_t cp = a; cp <= b; ++cp)
                            g_age[cp] = age;
                    }) ||
        !ReadRanges(dir + "/Scripts.txt",
                    [](uint32_t a, uint32_t b, const std::string& v) {
                        if (v == "Latin")
                            for (uint32_t cp = a; cp <= b; ++cp)
                                g_latin[cp] = true;
                    })) {
        std::fprintf(stderr, "displaygen: cannot read the Unicode data in %s\n", dir.c_str());
        return 1;
    }
    {
        std::ifstream in(dir + "/ArabicShaping.txt");
        if (!in) {
            std::fprintf(stderr, "displaygen: no ArabicShaping.txt in %s\n", dir.c_str());
            return 1;
        }
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            const std::vector<std::string> f = Split(line, ';');
            if (f.size() >= 3)
                g_joining[Hex(Trim(f[0]))] = Trim(f[2]).c_str()[0];
        }
    }

    // Presentation forms of single letters: the later (FExx) block wins over the extended (FBxx) one.
    uint16_t forms[224][4] = {};
    uint16_t lamAlef[8][2] = {};
    const char* formTags[4] = {"isolated", "final", "initial", "medial"};
    for (const auto& [cp, c] : g_chars) {
        if (cp < 0xFB50 || cp > 0xFEFF)
            continue;
        for (int form = 0; form < 4; ++form) {
            if (c.tag != formTags[form])
                continue;
            if (c.decomp.size() == 1 && c.decomp[0] >= 0x620 && c.decomp[0] <= 0x6FF)
                forms[c.decomp[0] - 0x620][form] = static_cast<uint16_t>(cp);
            if (c.decomp.size() == 2 && c.decomp[0] == 0x644 && c.decomp[1] >= 0x620 && c.decomp[1] <= 0x627 &&
                form < 2)
                lamAlef[c.decomp[1] - 0x620][form] = static_cast<uint16_t>(cp);
        }
    }
    int classes[224];
    for (int i = 0; i < 224; ++i) {
        classes[i] = JoiningClass(0x620 + static_cast<uint32_t>(i));
        // A right-joining letter has no medial form of its own; joined on both sides it shows its final form.
        if (classes[i] == 3 && forms[i][3] == 0)
            forms[i][3] = forms[i][1];
    }

    const std::vector<Pair> latin = Compositions(LatinMark, LatinComposed);
    const std::vector<Pair> hebrew = Compositions(HebrewPoint, HebrewComposed);

    FILE* out = std::fopen(argv[2], "w");
    if (!out)
        return 1;
    std::fprintf(out, "// Generated by displaygen from the Unicode Character Database; do not edit.\n");
    std::fprintf(out, "static const uint8_t kJoiningClass[224] = {");
    for (int i = 0; i < 224; ++i)
        std::fprintf(out, "%s%d,", i % 32 == 0 ? "\n    " : " ", classes[i]);
    std::fprintf(out, "\n};\nstatic const uint16_t kArabicForms[224][4] = {");
    for (int i = 0; i < 224; ++i)
        std::fprintf(out, "%s{0x%04X, 0x%04X, 0x%04X, 0x%04X},", i % 4 == 0 ? "\n    " : " ", forms[i][0], forms[i][1],
                     forms[i][2], forms[i][3]);
    std::fprintf(out, "\n};\nstatic const uint16_t kLamAlef[8][2] = {");
    for (int i = 0; i < 8; ++i)
        std::fprintf(out, "%s{0x%04X, 0x%04X},", i % 4 == 0 ? "\n    " : " ", lamAlef[i][0], lamAlef[i][1]);
    std::fprintf(out, "\n};\n");
    auto writePairs = [out](const char* name, const std::vector<Pair>& pairs) {
        std::fprintf(out, "// %zu pairs, sorted by mark, then base.\nstatic const CompositionPair %s[%zu] = {", pairs.size(),
                     name, pairs.size());
        for (size_t i = 0; i < pairs.size(); ++i)
            std::fprintf(out, "%s{0x%04X, 0x%04X, 0x%04X},", i % 4 == 0 ? "\n    " : " ", pairs[i].mark, pairs[i].base,
                         pairs[i].composed);
        std::fprintf(out, "\n};\n");
    };
    writePairs("kLatinCompositions", latin);
    writePairs("kHebrewCompositions", hebrew);
    std::fclose(out);
    std::printf("displaygen: %zu Latin and %zu Hebrew composition pairs\n", latin.size(), hebrew.size());
    return 0;
}
