#include "frontend/keyboard/KeyMapReader.h"

#include <cctype>
#include <cstdlib>

#include "foundation/util/StringUtil.h"

namespace {

// One "%i" number at *p: white space, optional sign, decimal, 0x hexadecimal or 0 octal. False without digits.
// The value keeps its low 16 bits, as a rule stores it.
bool ReadInteger(const char** p, uint16_t* value)
{
    const char* s = *p;
    while (*s == ' ' || *s == '\t' || *s == '\v' || *s == '\f' || *s == '\r' || *s == '\n')
        ++s;
    char* end = nullptr;
    const long long v = std::strtoll(s, &end, 0);
    if (end == s)
        return false;
    *value = static_cast<uint16_t>(static_cast<unsigned long long>(v) & 0xFFFFu);
    *p = end;
    return true;
}

}  // namespace

KeyMapStatements KeyMap_ReadStatements(FILE* file, bool toggleAllowed)
{
    KeyMapStatements result;
    result.toggleAllowed = toggleAllowed;
    if (file == nullptr)
        return result;
    char line[kKeyMapLineBuffer];
    for (;;) {
        // One line into the buffer. The buffer holds 126 characters and a terminator: a line of 126 characters
        // or more followed by a line end does not fit with its line end and is skipped whole; a last line
        // without line end is read when its 126 characters fit. Bytes are taken as they come, NUL included,
        // so a damaged line never runs into the next one.
        size_t length = 0;
        bool overlong = false;
        int c = std::fgetc(file);
        if (c == EOF)
            break;
        while (c != EOF && c != '\n') {
            if (length + 1 < sizeof line)
                line[length++] = static_cast<char>(c);
            else
                overlong = true;
            c = std::fgetc(file);
        }
        line[length] = 0;
        if (overlong || (c == '\n' && length + 1 == sizeof line)) {
            ++result.skippedLines;
            continue;
        }

        const char* p = line;
        uint16_t from = 0, to = 0;
        if (ReadInteger(&p, &from) && ReadInteger(&p, &to)) {
            result.rules.push_back({from, to});
            continue;
        }

        // A word line: the first word decides; '#' starts a comment, unknown words are ignored.
        const char* w = line;
        while (*w && std::isspace(static_cast<unsigned char>(*w)))
            ++w;
        char word[kKeyMapLineBuffer];
        size_t n = 0;
        while (w[n] && !std::isspace(static_cast<unsigned char>(w[n])) && n + 1 < sizeof word) {
            word[n] = w[n];
            ++n;
        }
        word[n] = 0;
        if (word[0] == '#' || n == 0)
            continue;
        if (Str_CompareNoCase(word, "ToggleOn") == 0)
            result.toggleAllowed = true;
        else if (Str_CompareNoCase(word, "ToggleOff") == 0)
            result.toggleAllowed = false;
        // "OnIndicator" and "OffIndicator" are accepted and change nothing.
    }
    return result;
}
