// Fuzz target: the key-map file reader against the file's rules read the plain way. The input's first byte says
// whether toggling was allowed before; the rest is the file. Its lines (a line of 126 characters or more skipped
// whole, a last line without line end read when it has at most 126) each give a rule when "%i" reads two
// numbers from them (each kept as its low 16 bits), or set toggling with a first word ToggleOn or ToggleOff in
// any letter case; the reader must give the same rules in the same order, the same toggle and the same count of
// skipped lines.
#include "frontend/keyboard/KeyMapReader.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzSupport.h"

namespace {

// One "%i" number from *at, as sscanf reads it; a "0x" without hexadecimal digits after it reads as the 0
// alone (the C library would take the x too).
bool ScanNumber(const std::string& text, size_t* at, long long* value)
{
    int used = 0;
    if (*at > text.size() || std::sscanf(text.c_str() + *at, "%lli%n", value, &used) != 1) {
        return false;
    }
    if (used > 0 && (text[*at + used - 1] == 'x' || text[*at + used - 1] == 'X')) {
        --used;
        *value = 0;
    }
    *at += static_cast<size_t>(used);
    return true;
}

KeyMapStatements Expected(const std::string& file, bool toggleAllowed)
{
    KeyMapStatements out;
    out.toggleAllowed = toggleAllowed;
    size_t at = 0;
    while (at < file.size()) {
        const size_t end = file.find('\n', at);
        const bool lastWithoutEnd = end == std::string::npos;
        const std::string line = file.substr(at, (lastWithoutEnd ? file.size() : end) - at);
        at = lastWithoutEnd ? file.size() : end + 1;
        if (line.size() > 126 || (!lastWithoutEnd && line.size() == 126)) {
            ++out.skippedLines;
            continue;
        }
        const std::string text = line.substr(0, line.find('\0'));
        long long from = 0, to = 0;
        size_t next = 0;
        if (ScanNumber(text, &next, &from) && ScanNumber(text, &next, &to)) {
            out.rules.push_back({static_cast<uint16_t>(from & 0xFFFF), static_cast<uint16_t>(to & 0xFFFF)});
            continue;
        }
        size_t w = 0;
        while (w < text.size() && std::isspace(static_cast<unsigned char>(text[w]))) {
            ++w;
        }
        size_t n = 0;
        while (w + n < text.size() && !std::isspace(static_cast<unsigned char>(text[w + n]))) {
            ++n;
        }
        const std::string word = text.substr(w, n);
        if (strcasecmp(word.c_str(), "toggleon") == 0) {
            out.toggleAllowed = true;
        } else if (strcasecmp(word.c_str(), "toggleoff") == 0) {
            out.toggleAllowed = false;
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const bool toggleAllowed = data[0] & 1;
    const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
    FILE* f = fmemopen(const_cast<char*>(file.data()), file.size(), "rb");
    if (!file.empty()) {
        FUZZ_CHECK(f != nullptr);
    }
    const KeyMapStatements got = KeyMap_ReadStatements(f, toggleAllowed);
    if (f) {
        std::fclose(f);
    }
    const KeyMapStatements expected = Expected(file, toggleAllowed);
    FUZZ_CHECK(got.rules.size() == expected.rules.size());
    for (size_t i = 0; i < got.rules.size(); ++i) {
        FUZZ_CHECK(got.rules[i].from == expected.rules[i].from && got.rules[i].to == expected.rules[i].to);
    }
    FUZZ_CHECK(got.toggleAllowed == expected.toggleAllowed);
    FUZZ_CHECK(got.skippedLines == expected.skippedLines);
    return 0;
}
