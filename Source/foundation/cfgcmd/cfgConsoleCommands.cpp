/*
 * Turns typed commands into operations on the configuration store and converts single settings
 * between their stored type and display text. cfg_command matches the text against its command
 * words; reading goes through PrintKey to cfg_getUIString, writing through PutCommand to
 * cfg_putUIString. Both conversions start in PrepareKey, which checks the key and finds its type,
 * and then switch on that type, so a format changed in one switch must be changed in the other. A
 * put leaves the commit to the user, while set commits right after a successful put.
 */
#include "foundation/cfgcmd/cfgConsoleCommands.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/charmap/WStr.h"
#include "foundation/config/cfgFlash.h"
#include "foundation/config/cfgStore.h"
#include "foundation/console/oslConsoleSecrets.h"
#include "foundation/console/oslConsoleTask.h"
#include "foundation/osl/oslPlatform.h"
#include "foundation/util/ByteBuffer.h"
#include "foundation/util/SecureWipe.h"

namespace {

const uint32_t kSupervisorLevel = 35;

// Text from the user or the store must be passed as an argument of %s and not as the format, since
// a percent sign in it would be read as a conversion. Without a console the output is dropped
// silently.
void Out(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Out(const char* format, ...) {
    oslStatus st = OSL_OK;
    oslConsoleTask* console = oslConsoleTask::GetInstance(&st);
    if (!console || st != OSL_OK) return;
    va_list args;
    va_start(args, format);
    console->VPrint(format, args);
    va_end(args);
}

// A shorter string fails because its terminator differs from the other string's character. The
// casts are needed because tolower is undefined for negative values other than EOF, and a plain
// char can be negative.
bool EqualNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        int ca = tolower(static_cast<unsigned char>(*a)), cb = tolower(static_cast<unsigned char>(*b));
        if (ca != cb) return false;
        if (!ca) return true;
    }
}

// When text is shorter than prefix, its terminator fails the comparison, so nothing behind it is
// read. An empty prefix matches.
bool StartsNoCase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix) {
        if (tolower(static_cast<unsigned char>(*text)) != tolower(static_cast<unsigned char>(*prefix))) return false;
    }
    return true;
}

const char* SkipSpace(const char* p) {
    while (*p && isspace(static_cast<unsigned char>(*p))) ++p;
    return p;
}

// The key word of a command: after white space, the longest run of key characters, at most 99.
std::string ReadKeyWord(const char** cursor) { return oslConsole_ReadKeyWord(cursor); }

// Every "&#" followed by three decimal digits becomes the byte of that value.
std::string DecodeCharRefs(const char* text) {
    std::string out;
    for (const char* p = text; *p;) {
        // The tests run from left to right and stop at the first mismatch, so a text that ends
        // inside a reference is not read past its terminator. "&#065" gives the single byte 65, an
        // A.
        if (p[0] == '&' && p[1] == '#' && isdigit(static_cast<unsigned char>(p[2])) &&
            isdigit(static_cast<unsigned char>(p[3])) && isdigit(static_cast<unsigned char>(p[4]))) {
            int v = (p[2] - '0') * 100 + (p[3] - '0') * 10 + (p[4] - '0');
            // A number above 255 does not fit a byte. For "&#300" the & is copied as it stands and
            // scanning goes on at the #, so the text comes out unchanged.
            if (v <= 255) {
                out += static_cast<char>(v);
                p += 5;
                continue;
            }
        }
        out += *p++;
    }
    return out;
}

// The characters that are written as character references in display text.
std::string EncodeCharRefs(const char* text) {
    // References have three digits because DecodeCharRefs accepts nothing shorter. The & must be
    // encoded too, or a stored literal "&#060" would come back as <; encoded it is "&#038#060",
    // which decodes to "&#060" again.
    std::string out;
    for (const char* p = text; *p; ++p) {
        switch (*p) {
        case '"': out += "&#034"; break;
        case '&': out += "&#038"; break;
        case '\'': out += "&#039"; break;
        case '<': out += "&#060"; break;
        case '>': out += "&#062"; break;
        case '{': out += "&#123"; break;
        default: out += *p; break;
        }
    }
    return out;
}

// A parsed key, freed with the object.
class KeyHolder {
public:
    // The key may be null when creation fails, which PrepareKey tests before using it. The holder
    // is passed by reference, as a copy would free the same key a second time.
    KeyHolder() : key_(cfg_newKey()) {}
    ~KeyHolder() { cfg_freeKey(key_); }
    cfgKey* get() const { return key_; }

private:
    cfgKey* key_;
};

// Key creation, key check, access check and type, as both conversions do them.
oslStatus PrepareKey(const char* fn, const char* keyText, bool change, KeyHolder& holder, cfgType* type) {
    if (!holder.get()) {
        cfg_debugPrint(0, "### %s: Failed to create key.\n", fn);
        return OSL_OUT_OF_MEMORY;
    }
    cfg_parseKey(holder.get(), keyText);
    if (cfg_checkKey(holder.get()) != OSL_OK) {
        cfg_debugPrint(0, "### %s: Bad key \"%s\".\n", fn, keyText);
        return OSL_NOT_FOUND;
    }
    // Access is checked for writes only, and a refused write ends before the store is asked for
    // the type.
    if (change && !cfg_consoleMayChange()) {
        cfg_debugPrint(0, "### %s: Change access denied to \"%s\".\n", fn, keyText);
        return OSL_ACCESS_DENIED;
    }
    if (cfg_getType(holder.get(), type) != OSL_OK) {
        cfg_debugPrint(0, "### %s: Failed to get key type for \"%s\".\n", fn, keyText);
        return OSL_ERROR;
    }
    return OSL_OK;
}

// Whole text one C integer (decimal, 0x hex, leading-0 octal), followed only by white space.
bool ParseSigned(const char* text, int32_t* value) {
    // strtoll sets errno only on failure, so an old ERANGE has to be cleared first. Base 0 picks
    // the radix from the prefix: "0x1F" gives 31 and "010" gives 8.
    errno = 0;
    char* end = nullptr;
    long long v = strtoll(text, &end, 0);
    // When end equals text, no number was found. The 64-bit result makes a 32-bit overflow
    // visible: 2147483648 parses without ERANGE but exceeds INT32_MAX and is refused.
    if (end == text || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
    if (*SkipSpace(end)) return false;
    *value = static_cast<int32_t>(v);
    return true;
}

bool ParseUnsigned(const char* text, uint32_t* value) {
    const char* p = SkipSpace(text);
    // strtoull accepts a minus sign and negates in unsigned arithmetic, so "-18446744073709551615"
    // would come out as 1. Signs are therefore refused before the conversion.
    if (*p == '-' || *p == '+') return false;
    if (!isdigit(static_cast<unsigned char>(*p))) return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long v = strtoull(p, &end, 0);
    if (end == p || errno == ERANGE || v > UINT32_MAX) return false;
    if (*SkipSpace(end)) return false;
    *value = static_cast<uint32_t>(v);
    return true;
}

// Reads comma-separated bytes of exactly two hex digits, so "0a,ff" gives 10 and 255. Empty text,
// a single digit, white space and a trailing comma all fail. After a failure the vector may
// already hold the pairs read so far.
bool ParseBinary(const char* text, std::vector<uint8_t>* bytes) {
    const char* p = text;
    for (;;) {
        if (!isxdigit(static_cast<unsigned char>(p[0])) || !isxdigit(static_cast<unsigned char>(p[1]))) return false;
        char pair[3] = {p[0], p[1], 0};
        bytes->push_back(static_cast<uint8_t>(strtoul(pair, nullptr, 16)));
        p += 2;
        if (*p == 0) return true;
        if (*p != ',') return false;
        ++p;
    }
}

// Takes six groups of one or two hex digits with colons between them, so "0:1a:2:3:4:5" is
// accepted and starts with 0 and 26. White space may follow the last group.
bool ParseMac(const char* text, uint8_t mac[6]) {
    const char* p = text;
    for (int i = 0; i < 6; ++i) {
        if (!isxdigit(static_cast<unsigned char>(*p))) return false;
        char* end = nullptr;
        unsigned long v = strtoul(p, &end, 16);
        // The length limit also keeps out the 0x prefix that strtoul accepts in base 16: "0x1" is
        // three characters long.
        if (end - p > 2 || v > 255) return false;
        mac[i] = static_cast<uint8_t>(v);
        p = end;
        if (i < 5) {
            if (*p != ':') return false;
            ++p;
        }
    }
    return *SkipSpace(p) == 0;
}

bool ParseIp(const char* text, uint8_t ip[4]) {
    const char* p = text;
    for (int i = 0; i < 4; ++i) {
        if (!isdigit(static_cast<unsigned char>(*p))) return false;
        char* end = nullptr;
        // The base is fixed at 10, so a leading zero does not mean octal and "010" is 10. The
        // limits below refuse "0010" for its length and "256" for its value.
        unsigned long v = strtoul(p, &end, 10);
        if (end - p > 3 || v > 255) return false;
        ip[i] = static_cast<uint8_t>(v);
        p = end;
        if (i < 3) {
            if (*p != '.') return false;
            ++p;
        }
    }
    return *SkipSpace(p) == 0;
}

// ---- commands ----------------------------------------------------------------------------------------------

// Text of a setting is wiped before its memory goes back: it may be a password.
void FreeWiped(ByteBuffer* text) {
    SecureWipe(ByteBuffer_Data(text), ByteBuffer_Length(text));
    ByteBuffer_Free(text);
}

// Wipes the string on every way out of the scope, early returns included. It must be declared
// after the string it refers to: locals are destroyed in reverse order, so the text still exists
// when it is wiped.
struct WipeOnExit {
    std::string& text;
    ~WipeOnExit() { SecureWipe(text.data(), text.size()); }
};

// Hidden keys are left out without a message. A secret key is still fetched first, so a failed
// read is reported for it as well.
void PrintKey(const std::string& key) {
    if (StartsNoCase(key.c_str(), "hidden.")) return;
    ByteBuffer* value = nullptr;
    if (cfg_getUIString(key.c_str(), &value, 0, 10, 1) != OSL_OK) {
        Out("### Could not retrieve \"%s\".\n", key.c_str());
        return;
    }
    if (oslConsole_IsSecretKey(key.c_str())) {
        Out(">>> %s = \"%s\"\n", key.c_str(), kConsoleSecretMask);
        FreeWiped(value);
        return;
    }
    char escaped[129];
    // If the conversion fails, the value is shown as empty. DecodeCharRefs below undoes the
    // references that cfg_getUIString put in, so the user sees < and not "&#060".
    if (!WStr_ToEscapedAsciiStrict(escaped, value, sizeof escaped)) escaped[0] = 0;
    escaped[128] = 0;
    ByteBuffer_Free(value);
    Out(">>> %s = \"%s\"\n", key.c_str(), DecodeCharRefs(escaped).c_str());
}

// Splits the rest of the line into key and value, applies extra rules to user names and passwords,
// and leaves type conversion and the access check to cfg_putUIString. The value is what follows
// the white space after the key, inner spaces included, cut at 99 characters.
oslStatus PutCommand(const char* rest) {
    const char* p = rest;
    std::string key = ReadKeyWord(&p);
    p = SkipSpace(p);
    std::string value(p, strnlen(p, 99));
    WipeOnExit wipeValue{value};
    bool secret = oslConsole_IsSecretKey(key.c_str());
    const char* shown = secret ? kConsoleSecretMask : value.c_str();

    if (StartsNoCase(key.c_str(), "hidden.users.")) {
        // The prefix "hidden.users." has 13 characters, so the search starts behind it: in
        // "hidden.users.3.name" it finds the dot before "name". Only the start of what follows
        // that dot is compared.
        const char* after = strchr(key.c_str() + 13, '.');
        bool isName = after && StartsNoCase(after + 1, "name");
        bool isPassword = after && StartsNoCase(after + 1, "password");
        if (isName || isPassword) {
            for (char c : value) {
                if (!isalnum(static_cast<unsigned char>(c))) {
                    Out("### Error: illegal characters.\n");
                    return OSL_ACCESS_DENIED;
                }
            }
            size_t n = value.size();
            if (isName && n < 4) { Out("### Error: user name is too short.\n"); return OSL_ACCESS_DENIED; }
            if (isName && n > 32) { Out("### Error: user name is too long.\n"); return OSL_ACCESS_DENIED; }
            if (isPassword && n < 6) { Out("### Error: user password is too short.\n"); return OSL_ACCESS_DENIED; }
            if (isPassword && n > 32) { Out("### Error: user password is too long.\n"); return OSL_ACCESS_DENIED; }
        }
    }

    ByteBuffer* text = WStr_FromEscapedAscii(nullptr, value.c_str());
    oslStatus st = text ? cfg_putUIString(key.c_str(), text, 0) : OSL_OUT_OF_MEMORY;
    FreeWiped(text);
    if (st == OSL_OK) Out("::: Put \"%s\" as \"%s\".\n", key.c_str(), shown);
    else Out("### Error putting \"%s\" as \"%s\".\n", key.c_str(), shown);
    return st;
}

void ReportDebugLevel() {
    int level = cfg_getDebugLevel();
    switch (level) {
    case 0: Out("=== Debug is OFF ( %d ).\n", level); break;
    case 1: Out("=== Debug Level is LOW ( %d ).\n", level); break;
    case 2: Out("=== Debug Level is MEDIUM ( %d ).\n", level); break;
    case 3: Out("=== Debug Level is HIGH ( %d ).\n", level); break;
    default: Out("=== Unknown Debug Level.\n"); break;
    }
}

void ListKeys(bool internalOnly) {
    cfgDirList* list = nullptr;
    if (cfg_getDirFull(&list) != OSL_OK || !list) {
        Out("### Failed to getDirFull.\n");
        return;
    }
    // The vector borrows the strings of the list, so the list is freed only after the last key was
    // printed.
    std::vector<const char*> keys;
    for (int32_t i = 0; i < list->count; ++i) {
        const char* k = list->items[i];
        if (!k) continue;
        bool internal = StartsNoCase(k, "internal.");
        bool hidden = StartsNoCase(k, "hidden.");
        // With internalOnly the "internal." keys are picked; otherwise both these and the
        // "hidden." keys are left out.
        if (internalOnly ? internal : !(internal || hidden)) keys.push_back(k);
    }
    // Selection sort into ascending byte order, giving up the processor once per pass: the listing may be
    // long and runs on the configuration task's thread.
    for (size_t i = 0; i < keys.size(); ++i) {
        size_t min = i;
        for (size_t j = i + 1; j < keys.size(); ++j) {
            if (strcmp(keys[j], keys[min]) < 0) min = j;
        }
        // After the swap position i is final, so its key can be printed before the rest is sorted.
        std::swap(keys[i], keys[min]);
        PrintKey(keys[i]);
        osl_Sleep(0);
    }
    cfg_freeDir(list);
}

const char* const kHelp[] = {
    "=== The ConfigDB command line interface ==========================",
    " <test>              Runs DB through test (erases flash, though).",
    " <testRepeatedly>    Runs DB through above test until error occures.",
    " <testCache>         Runs DB cache through consistency check.",
    " <erase>             Invalidates cache and erases flash.",
    " <debugLevel>        Reports the current debug level.",
    " <debugLevel++>      Filter more debug messages.",
    " <debugLevel-->      Filter less debug messages.",
    " <debugLevel all>    Show all debug messages.",
    " <debugLevel few>    Show few debug messages.",
    " <getDirFull>        Shows a list of all keys saved in database.",
    " <getDirInternal>    Shows a list of all internal keys in the database.",
    " <commitCache>       Writes changes in cache to flash.",
    " <save>              Writes changes in cache to flash.",
    " <commitCacheInternal> Writes the change for 'internal.' subtree in cache to flash.",
    " <rollbackCache>     Invalidates data in cache.",
    " <set> <key> <value> Sets the value for the specified key and writes changes",
    " in cache to flash.",
    " <get> <key>         Displays the value for the specified key.",
    " <put> <key> <value> Sets the value for the specified key.",
    " <deltree> <key>     Deletes all config keys with matching prefixes",
    "==================================================================",
};

// A failure is only printed, not returned. The set command therefore reports the status of its
// put, whatever the commit did.
void CommitCache() {
    Out("=== Committing cache...\n");
    if (cfg_commitCache(0) != OSL_OK) Out("### Error writing cache.\n");
    else Out("=== Cache committed successfully.\n");
}

}  // namespace

bool cfg_consoleMayChange() {
    cfgKey key;
    cfg_initKey(&key);
    cfg_parseKey(&key, "system.security.current");
    uint32_t level = 0;
    if (cfg_getUint(&key, &level) != OSL_OK) return false;
    return level >= kSupervisorLevel;
}

// Whole commands are compared before the prefix commands get, put, deltree and set, and that order
// matters: with get tested first, "getDirFull" would be taken as a get of the key "DirFull". The
// comparison of whole commands includes blanks, so "debugLevel all" needs exactly one space.
oslStatus cfg_command(const char* text) {
    if (!text) return OSL_BAD_PARAMETER;
    const char* c = text;
    if (EqualNoCase(c, "?") || EqualNoCase(c, "help")) {
        for (const char* line : kHelp) Out("%s\n", line);
        return OSL_OK;
    }
    if (EqualNoCase(c, "test") || EqualNoCase(c, "testRepeatedly") || EqualNoCase(c, "testCache")) {
        Out("### Test harness not compiled in.\n");
        return OSL_OK;
    }
    if (EqualNoCase(c, "erase")) {
        if (!cfg_consoleMayChange()) {
            Out("### %s: Change access denied to \"%s\".\n", "erase", "");
            return OSL_ACCESS_DENIED;
        }
        Out("=== Erasing database...\n");
        Out("--- Erasing cache...\n");
        cfg_rollbackCache(0);
        Out("--- Erasing flash...\n");
        cfgF_EraseBlock();
        Out("=== Database empty.\n");
        return OSL_OK;
    }
    if (EqualNoCase(c, "debugLevel")) {
        ReportDebugLevel();
        return OSL_OK;
    }
    if (EqualNoCase(c, "debugLevel++")) {
        int level = cfg_getDebugLevel();
        // The level stays within 0 to 3: at 3 it remains 3, and debugLevel-- likewise stops at 0.
        cfg_setDebugLevel(level < 3 ? level + 1 : 3);
        ReportDebugLevel();
        return OSL_OK;
    }
    if (EqualNoCase(c, "debugLevel--")) {
        int level = cfg_getDebugLevel();
        cfg_setDebugLevel(level > 0 ? level - 1 : 0);
        ReportDebugLevel();
        return OSL_OK;
    }
    if (EqualNoCase(c, "debugLevel all") || EqualNoCase(c, "debugLevel few")) {
        cfg_setDebugLevel(EqualNoCase(c, "debugLevel all") ? 3 : 0);
        ReportDebugLevel();
        return OSL_OK;
    }
    if (EqualNoCase(c, "getDirFull") || EqualNoCase(c, "getDirInternal")) {
        ListKeys(EqualNoCase(c, "getDirInternal"));
        return OSL_OK;
    }
    if (EqualNoCase(c, "commitCacheInternal")) {
        Out("=== Committing cache for 'internal.' subtree keys...\n");
        if (cfg_commitInternal(0) != OSL_OK) Out("### Error writing cache.\n");
        else Out("=== Cache committed successfully.\n");
        return OSL_OK;
    }
    if (EqualNoCase(c, "commitCache") || EqualNoCase(c, "save")) {
        CommitCache();
        return OSL_OK;
    }
    if (EqualNoCase(c, "rollbackCache")) {
        Out("=== Invalidating cache...\n");
        if (cfg_rollbackCache(0) != OSL_OK) Out("### Error erasing cache.\n");
        else Out("=== Cache erased successfully.\n");
        return OSL_OK;
    }
    if (StartsNoCase(c, "get")) {
        const char* p = c + 3;
        std::string key = ReadKeyWord(&p);
        if (*SkipSpace(p)) {
            Out("### Syntax error: invalid key.\n");
            return OSL_BAD_PARAMETER;
        }
        PrintKey(key);
        return OSL_OK;
    }
    if (StartsNoCase(c, "put")) return PutCommand(c + 3);
    if (StartsNoCase(c, "deltree")) {
        const char* key = SkipSpace(c + 7);
        if (!cfg_consoleMayChange()) {
            Out("### %s: Change access denied to \"%s\".\n", "cfg_deltree", key);
            return OSL_ACCESS_DENIED;
        }
        // The key goes in as an argument of "%s", so a percent sign in it is not taken as a
        // conversion.
        oslStatus st = cfg_deltree("%s", key);
        if (st == OSL_BAD_PARAMETER) Out("### Error, no specified key\n");
        else if (st != OSL_OK) Out("### Error removing subtree \"%s\"\n", key);
        else Out("::: Removed subtree \"%s\"\n", key);
        return st;
    }
    if (StartsNoCase(c, "set")) {
        oslStatus st = PutCommand(c + 3);
        // Only a successful put is followed by a commit. The commit names no key, so it is not
        // limited to the setting just put.
        if (st == OSL_OK) CommitCache();
        return st;
    }
    Out("### Unknown command. Type \"cfg help\" for a list of commands.\n");
    return OSL_NOT_FOUND;
}

oslStatus cfgF_command(const char* text, int length) {
    if (!text || length <= 0 || !text[0]) return OSL_OK;
    // The digit is the whole level and later characters are ignored, so "d5" and "d57" both set 5.
    // The length is tested first, so text[1] is not read when it is 1.
    if ((text[0] == 'd' || text[0] == 'D') && length > 1 && isdigit(static_cast<unsigned char>(text[1]))) {
        cfgF_SetDebugLevel(text[1] - '0');
        return OSL_OK;
    }
    if ((text[0] == 'd' || text[0] == 'D') && (length == 1 || !isdigit(static_cast<unsigned char>(text[1])))) {
        Out("Current debug level: %d\n", cfgF_GetDebugLevel());
        return OSL_OK;
    }
    Out("d[0-9]: change debug message level, 0=least 9=most (%d)\n", cfgF_GetDebugLevel());
    return OSL_OK;
}

// ---- display text conversions ------------------------------------------------------------------------------

oslStatus cfg_getUIString(const char* keyText, ByteBuffer** out, int size, int radix, int width) {
    static const char fn[] = "cfg_getUIString";
    cfg_debugPrint(2, "::: %s(\"%s\",$%p)\n", fn, keyText ? keyText : "", static_cast<void*>(out));
    if (!keyText || !out) {
        cfg_debugPrint(0, "### %s: Illegal call\n", fn);
        return OSL_BAD_PARAMETER;
    }
    if (radix != 8 && radix != 10 && radix != 16) {
        cfg_debugPrint(0, "### %s: Illegal radix %d\n", fn, radix);
        return OSL_BAD_PARAMETER;
    }
    KeyHolder holder;
    cfgType type = CFG_TYPE_NONE;
    oslStatus st = PrepareKey(fn, keyText, false, holder, &type);
    if (st != OSL_OK) return st;
    const cfgKey* key = holder.get();
    // The limit keeps the text within buf: a sign, "0x", 32 digits and the terminator need 36 of
    // its 64 bytes.
    if (width < 0) width = 0;
    if (width > 32) width = 32;

    char buf[64];
    std::string text;
    switch (type) {
    case CFG_TYPE_BOOL: {
        int32_t v = 0;
        if ((st = cfg_getBool(key, &v)) != OSL_OK) return st;
        text = v ? "1" : "0";
        break;
    }
    case CFG_TYPE_INT:
    case CFG_TYPE_VLIST: {
        int32_t v = 0;
        if (type == CFG_TYPE_INT) {
            if ((st = cfg_getInt(key, &v)) != OSL_OK) return st;
        } else {
            // cfg_get takes the address of a pointer. Here that pointer leads to the local v; in
            // the binary and string cases it starts as null with size 0, and the memory that comes
            // back is released with free.
            void* p = &v;
            if ((st = cfg_get(key, type, &p, sizeof v)) != OSL_OK) return st;
        }
        // The sign is printed apart from the magnitude. Subtracting in unsigned arithmetic also
        // covers INT32_MIN, whose magnitude 2147483648 does not fit int32_t. With radix 16 and
        // width 4, -255 becomes "-0x00ff".
        uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
        if (radix == 10) snprintf(buf, sizeof buf, "%d", v);
        else if (radix == 8) snprintf(buf, sizeof buf, "%s0%0*o", v < 0 ? "-" : "", width, magnitude);
        else snprintf(buf, sizeof buf, "%s0x%0*x", v < 0 ? "-" : "", width, magnitude);
        text = buf;
        break;
    }
    case CFG_TYPE_JX_UINT: {
        uint32_t v = 0;
        if ((st = cfg_getUint(key, &v)) != OSL_OK) return st;
        if (radix == 10) snprintf(buf, sizeof buf, "%u", v);
        else if (radix == 8) snprintf(buf, sizeof buf, "0%0*o", width, v);
        else snprintf(buf, sizeof buf, "0x%0*x", width, v);
        text = buf;
        break;
    }
    case CFG_TYPE_BINARY: {
        int32_t length = cfg_getLength(key);
        if (length < 0) {
            cfg_debugPrint(0, "### %s: dataLength < 0.\n", fn);
            return OSL_ERROR;
        }
        void* data = nullptr;
        if ((st = cfg_get(key, type, &data, 0)) != OSL_OK) return st;
        // A comma goes before each byte but the first, which is the form ParseBinary reads back:
        // 10 and 255 give "0a,ff".
        for (int32_t i = 0; i < length; ++i) {
            snprintf(buf, sizeof buf, i ? ",%02x" : "%02x", static_cast<uint8_t*>(data)[i]);
            text += buf;
        }
        free(data);
        break;
    }
    case CFG_TYPE_MAC: {
        uint8_t mac[6] = {};
        void* p = mac;
        if ((st = cfg_get(key, type, &p, sizeof mac)) != OSL_OK) return st;
        snprintf(buf, sizeof buf, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
        text = buf;
        break;
    }
    case CFG_TYPE_IP: {
        uint8_t ip[4] = {};
        void* p = ip;
        if ((st = cfg_get(key, type, &p, sizeof ip)) != OSL_OK) return st;
        snprintf(buf, sizeof buf, "%u.%u.%u.%u", ip[0], ip[1], ip[2], ip[3]);
        text = buf;
        break;
    }
    case CFG_TYPE_UNISTRING:
        return cfg_getUniString(key, out);
    case CFG_TYPE_ASCIISTRING:
    case CFG_TYPE_ENUM: {
        void* data = nullptr;
        if ((st = cfg_get(key, type, &data, 0)) != OSL_OK) return st;
        // cfg_putUIString decodes the references for the same two types, so special characters
        // survive being read and put back.
        text = EncodeCharRefs(static_cast<const char*>(data));
        free(data);
        break;
    }
    default:
        cfg_debugPrint(0, "### %s: Unsupported type: %s.\n", fn, cfg_typeName(type));
        return OSL_NOT_SUPPORTED;
    }
    ByteBuffer* result = WStr_FromAscii(nullptr, text.c_str());
    if (!result) return OSL_OUT_OF_MEMORY;
    *out = result;
    return OSL_OK;
}

oslStatus cfg_putUIString(const char* keyText, const ByteBuffer* value, int size) {
    static const char fn[] = "cfg_putUIString";
    cfg_debugPrint(2, "::: %s(\"%s\",$%p,%d.)\n", fn, keyText ? keyText : "", static_cast<const void*>(value), size);
    if (!keyText || !value) {
        cfg_debugPrint(0, "### %s: Illegal call.\n", fn);
        return OSL_BAD_PARAMETER;
    }
    KeyHolder holder;
    cfgType type = CFG_TYPE_NONE;
    oslStatus st = PrepareKey(fn, keyText, true, holder, &type);
    if (st != OSL_OK) return st;
    const cfgKey* key = holder.get();

    // A UTF-16 unit has two bytes. Six characters are reserved for each unit, plus six more, so 4
    // units get a buffer of 30.
    uint32_t units = ByteBuffer_Length(value) / 2;
    uint32_t capacity = units * 6 + 6;
    char* text = new (std::nothrow) char[capacity];
    if (!text) {
        cfg_debugPrint(0, "### %s: Malloc failed.\n", fn);
        return OSL_OUT_OF_MEMORY;
    }
    if (!WStr_ToEscapedAscii(text, value, capacity)) text[0] = 0;
    text[capacity - 1] = 0;
    // The display text of a secret is never repeated in a message.
    const char* shown = oslConsole_IsSecretKey(keyText) ? kConsoleSecretMask : text;

    // Each case stores its result in st and breaks. A return inside the switch would skip the wipe
    // and the release of text at the end.
    switch (type) {
    case CFG_TYPE_BOOL:
        if (EqualNoCase(text, "on") || EqualNoCase(text, "1")) st = cfg_putBool(key, 1);
        else if (EqualNoCase(text, "off") || EqualNoCase(text, "0")) st = cfg_putBool(key, 0);
        else {
            cfg_debugPrint(0, "### %s: Can't translate bool \"%s\".\n", fn, shown);
            st = OSL_BAD_DATA_TYPE;
        }
        break;
    case CFG_TYPE_INT:
    case CFG_TYPE_VLIST: {
        int32_t v = 0;
        if (!ParseSigned(text, &v)) {
            cfg_debugPrint(0, "### %s: Can't translate int \"%s\".\n", fn, shown);
            st = OSL_BAD_DATA_TYPE;
        } else {
            st = cfg_put(key, type, &v, sizeof v);
        }
        break;
    }
    case CFG_TYPE_JX_UINT: {
        uint32_t v = 0;
        if (!ParseUnsigned(text, &v)) {
            cfg_debugPrint(0, "### %s: Can't translate unsigned \"%s\".\n", fn, shown);
            st = OSL_BAD_DATA_TYPE;
        } else {
            st = cfg_putUint(key, v);
        }
        break;
    }
    case CFG_TYPE_BINARY: {
        std::vector<uint8_t> bytes;
        // ParseBinary needs at least one byte, so empty text is handled apart and stored with
        // length 0.
        if (text[0] == 0) {
            st = cfg_put(key, type, nullptr, 0);
        } else if (!ParseBinary(text, &bytes)) {
            cfg_debugPrint(0, "### %s: Can't translate binary \"%s\".\n", fn, shown);
            st = OSL_BAD_DATA_TYPE;
        } else {
            st = cfg_put(key, type, bytes.data(), static_cast<uint32_t>(bytes.size()));
        }
        break;
    }
    case CFG_TYPE_MAC: {
        uint8_t mac[6];
        if (!ParseMac(text, mac)) {
            cfg_debugPrint(0, "### %s: Can't translate MAC \"%s\".\n", fn, shown);
            st = OSL_BAD_DATA_TYPE;
        } else {
            st = cfg_put(key, type, mac, sizeof mac);
        }
        break;
    }
    case CFG_TYPE_IP: {
        uint8_t ip[4];
        if (!ParseIp(text, ip)) {
            cfg_debugPrint(0, "### %s: Can't translate IP \"%s\".\n", fn, shown);
            st = OSL_BAD_DATA_TYPE;
        } else {
            st = cfg_put(key, type, ip, sizeof ip);
        }
        break;
    }
    case CFG_TYPE_UNISTRING:
        st = cfg_putUniString(key, value);
        break;
    case CFG_TYPE_ASCIISTRING:
    case CFG_TYPE_ENUM: {
        std::string decoded = DecodeCharRefs(text);
        // The size includes the terminator, so "abc" is stored with 4 bytes.
        st = cfg_put(key, type, decoded.c_str(), static_cast<uint32_t>(decoded.size() + 1));
        // The decoded string is a second copy of what may be a password, so it is wiped as well as
        // text.
        SecureWipe(decoded.data(), decoded.size());
        break;
    }
    default:
        cfg_debugPrint(0, "### %s: Unsupported type: %s.\n", fn, cfg_typeName(type));
        st = OSL_NOT_SUPPORTED;
        break;
    }
    // The pointer shown may lead into text, so no message may use it after this.
    SecureWipe(text, capacity);
    delete[] text;
    return st;
}
