#include "foundation/console/oslConsoleSecrets.h"

#include <cctype>
#include <cstring>

namespace {

bool SameNoCase(const std::string& a, const char* b) {
    if (a.size() != strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

bool IsKeyChar(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '#' || c == '.' || c == '_'; }

}  // namespace

bool oslConsole_IsSecretKey(const char* keyText) {
    if (!keyText) return false;
    const char* last = strrchr(keyText, '.');
    std::string leaf = last ? last + 1 : keyText;
    while (!leaf.empty() && !IsKeyChar(leaf.back())) leaf.pop_back();
    if (SameNoCase(leaf, "password") || SameNoCase(leaf, "autologinpword")) return true;
    // The answers to the extra login prompts: autologinextrareply.<n>, as the store keeps them protected.
    if (!last) return false;
    const char* before = last;
    while (before > keyText && before[-1] != '.') --before;
    return SameNoCase(std::string(before, last), "autologinextrareply");
}

std::string oslConsole_MaskSecrets(const char* line) {
    std::string text = line ? line : "";
    size_t start = oslConsole_SecretValueStart(text);
    if (start == std::string::npos) return text;
    return text.substr(0, start) + kConsoleSecretMask;
}

size_t oslConsole_SecretValueStart(const std::string& text) {
    const size_t npos = std::string::npos;
    size_t p = 0;
    auto skipSpace = [&] {
        while (p < text.size() && isspace(static_cast<unsigned char>(text[p]))) ++p;
    };
    auto word = [&] {
        size_t start = p;
        while (p < text.size() && !isspace(static_cast<unsigned char>(text[p]))) ++p;
        return text.substr(start, p - start);
    };
    skipSpace();
    if (!SameNoCase(word(), "cfg")) return npos;
    skipSpace();
    std::string command = word();
    // "put" and "set" are recognised by their beginning, as the command interpreter does.
    std::string head = command.substr(0, 3);
    if (!SameNoCase(head, "put") && !SameNoCase(head, "set")) return npos;
    size_t keyStart;
    if (command.size() > 3) {
        p = p - (command.size() - 3);
        keyStart = p;
    } else {
        skipSpace();
        keyStart = p;
    }
    while (p < text.size() && IsKeyChar(text[p])) ++p;
    std::string key = text.substr(keyStart, p - keyStart);
    if (!oslConsole_IsSecretKey(key.c_str())) return npos;
    // The value begins after the white space behind the key.
    skipSpace();
    if (p >= text.size()) return npos;
    return p;
}
