#include "foundation/console/oslConsoleSecrets.h"

#include <cctype>
#include <cstring>

#include "foundation/config/cfgKey.h"

namespace {

bool SameNoCase(const std::string& a, const char* b) {
    if (a.size() != strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

// The text rule, kept only for a key the parser refuses (the store then refuses it too): its last component
// names a password keyword, or the one before names the extra login answers.
bool LooksSecret(const char* keyText) {
    std::string text = keyText;
    while (!text.empty() && (text.back() == '.' || text.back() == '/')) text.pop_back();
    const size_t cut = text.find_last_of("./");
    const std::string leaf = cut == std::string::npos ? text : text.substr(cut + 1);
    if (SameNoCase(leaf, "password") || SameNoCase(leaf, "autologinpword")) return true;
    if (cut == std::string::npos) return false;
    const std::string head = text.substr(0, cut);
    const size_t before = head.find_last_of("./");
    return SameNoCase(before == std::string::npos ? head : head.substr(before + 1), "autologinextrareply");
}

}  // namespace

bool oslConsole_IsKeyChar(char c) {
    return isalnum(static_cast<unsigned char>(c)) || c == '#' || c == '.' || c == '_';
}

std::string oslConsole_ReadKeyWord(const char** cursor) {
    const char* p = *cursor;
    while (*p && isspace(static_cast<unsigned char>(*p))) ++p;
    std::string key;
    while (*p && oslConsole_IsKeyChar(*p) && key.size() < kConsoleKeyWordMax) key += *p++;
    *cursor = p;
    return key;
}

bool oslConsole_IsSecretKey(const char* keyText) {
    if (!keyText) return false;
    // Secrecy is the store's own rule on the key as the store parses it, so every spelling the parser accepts
    // (any case, a trailing separator, '/' for '.') is judged the same.
    cfgKey key;
    cfg_parseKey(&key, keyText);
    if (key.count >= 1 && key.components[0] == CFG_ERROR_MARKER) return LooksSecret(keyText);
    return cfg_isSecretKey(&key);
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
    // The key word as the command interpreter reads it (same characters, same length limit): what follows
    // it is the value the interpreter stores.
    const char* cursor = text.c_str() + (command.size() > 3 ? p - (command.size() - 3) : p);
    const std::string key = oslConsole_ReadKeyWord(&cursor);
    p = static_cast<size_t>(cursor - text.c_str());
    if (!oslConsole_IsSecretKey(key.c_str())) return npos;
    // The value begins after the white space behind the key.
    skipSpace();
    if (p >= text.size()) return npos;
    return p;
}
