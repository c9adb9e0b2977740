/*
 * Turns dotted configuration text into keys of up to ten 32-bit components and back, and compares,
 * matches and classifies those keys. Numbers are stored as non-negative values and keywords as
 * negative ids, so the sign alone tells the two apart throughout. Parsing collects one component
 * text at a time, converts it through the keyword table and appends the value. A failure replaces
 * the whole key with an ERROR key that carries its reason, so callers ask cfg_errorReason before
 * using the result. Printing walks the components the other way, through the same keyword table.
 */
#include "foundation/config/cfgKey.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Folds only A to Z and leaves other bytes as they are, so keyword matching does not depend on the
// locale.
char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// The loop stops at the end of the shorter text; the final comparison is true only when both ended
// together, so "app" does not equal "apps".
bool equalsNoCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        if (foldAscii(*a) != foldAscii(*b)) return false;
    }
    return *a == *b;
}

// Empty text is not a number, and neither is one with a sign: "-1" falls through to the keyword
// lookup.
bool allDigits(const char* s)
{
    if (!*s) return false;
    for (; *s; ++s) {
        if (*s < '0' || *s > '9') return false;
    }
    return true;
}

// Turns one collected component text into its value; false when it is neither a number nor a keyword.
bool componentValue(const char* text, int len, int32_t* out)
{
    // An empty component counts as the number 0, so "app..1" reads as app, 0, 1.
    if (len == 0) {
        *out = 0;
        return true;
    }
    if (allDigits(text)) {
        uint32_t v = 0;
        for (const char* p = text; *p; ++p) {
            v = v * 10 + uint32_t(*p - '0');
            if (v > 0x7FFFFFFFu) return false; // would read as a keyword id
        }
        *out = int32_t(v);
        return true;
    }
    int32_t id = cfg_keywordId(text);
    // The marker check keeps plain text from producing the value that identifies an ERROR key;
    // only cfg_makeErrorKey stores it.
    if (id == CFG_NO_COMPONENT || id == CFG_ERROR_MARKER) return false;
    *out = id;
    return true;
}

} // namespace

// Returns an initialised empty key, or null when memory runs out. The caller releases it with
// cfg_freeKey.
cfgKey* cfg_newKey()
{
    cfgKey* key = static_cast<cfgKey*>(std::malloc(sizeof(cfgKey)));
    if (key) cfg_initKey(key);
    return key;
}

// Releases the record alone; whatever text points to is left untouched.
void cfg_freeKey(cfgKey* key) { std::free(key); }

// Must run before a key on the stack is used in any other way, since its fields start out
// undefined. After the memset the first component would read as the number 0, so it gets the
// marker that stands for no component.
void cfg_initKey(cfgKey* key)
{
    if (!key) return;
    std::memset(key, 0, sizeof(*key));
    key->components[0] = CFG_NO_COMPONENT;
    key->count = 0;
    key->text = nullptr;
}

// Copies the record byte for byte into a new allocation, so a non-null text pointer would be
// shared by both keys. The caller frees the copy with cfg_freeKey; null comes back for a null key
// or when memory runs out.
cfgKey* cfg_dupKey(const cfgKey* key)
{
    if (!key) return nullptr;
    cfgKey* copy = static_cast<cfgKey*>(std::malloc(sizeof(cfgKey)));
    if (copy) std::memcpy(copy, key, sizeof(cfgKey));
    return copy;
}

// Discards whatever the key held and leaves two components: the marker, then the reason that
// cfg_errorReason reads back. key must not be null.
void cfg_makeErrorKey(cfgKey* key, oslStatus reason)
{
    cfg_initKey(key);
    key->components[0] = CFG_ERROR_MARKER;
    key->components[1] = reason;
    key->count = 2;
}

oslStatus cfg_errorReason(const cfgKey* key)
{
    if (key && key->count >= 1 && key->components[0] == CFG_ERROR_MARKER) {
        // An ERROR key that has only the marker still reports a failure, since OSL_OK would make
        // it look usable.
        return key->count >= 2 ? key->components[1] : OSL_BAD_PARAMETER;
    }
    return OSL_OK;
}

// Checks count at both ends because it is used as the array index. At 10 the key is left as it
// was, and cfg_parseKey turns the false into OSL_REACHED_LIMIT.
bool cfg_appendComponent(cfgKey* key, int32_t component)
{
    if (key->count < 0 || key->count >= CFG_KEY_MAX_COMPONENTS) return false;
    key->components[key->count++] = component;
    return true;
}

// Splits the text in one pass, with comp holding the component being read. A null text leaves an
// empty key, not an ERROR key. The first failure ends the parse and replaces the components
// already stored.
cfgKey* cfg_parseKey(cfgKey* key, const char* text)
{
    if (!key) return key;
    cfg_initKey(key);
    if (!text) return key;

    char comp[CFG_KEY_MAX_COMPONENT_CHARS + 1];
    int len = 0;
    for (const char* p = text;; ++p) {
        const char c = *p;
        const bool sep = (c == '.' || c == '/');
        // A separator closes a component even when it is empty, but the end of the text does so
        // only when characters were collected. So ".app" gives 0 and app, while "app." gives app
        // alone, and a trailing separator after ten components is no eleventh one.
        if (sep || (c == '\0' && len > 0)) {
            comp[len] = '\0';
            int32_t value;
            if (!componentValue(comp, len, &value)) {
                cfg_makeErrorKey(key, OSL_BAD_PARAMETER);
                return key;
            }
            if (!cfg_appendComponent(key, value)) {
                cfg_makeErrorKey(key, OSL_REACHED_LIMIT);
                return key;
            }
            len = 0;
        } else if (c != '\0') {
            // Tested before the store, so len never exceeds 31 and the terminator always has its
            // place in the 32-byte buffer.
            if (len >= CFG_KEY_MAX_COMPONENT_CHARS) {
                cfg_makeErrorKey(key, OSL_REACHED_LIMIT);
                return key;
            }
            comp[len++] = c;
        }
        if (c == '\0') break;
    }
    return key;
}

// Writes each part followed by a dot and finally turns the last dot into the terminator. A null
// key gives empty text; a null buffer or a size of 0 or less leaves everything untouched.
void cfg_keyToString(const cfgKey* key, char* buf, int size)
{
    if (!buf || size <= 0) return;
    buf[0] = '\0';
    if (!key) return;

    int pos = 0;
    auto append = [&](const char* part) -> bool {
        const int n = int(std::strlen(part));
        // Counts the part and its dot, whose byte later holds the terminator. With size 9,
        // "app.1.host.type" takes 4 bytes, then 2; "host" would need 6 + 4 + 1 = 11, so the text
        // ends as "app.1".
        if (pos + n + 1 > size) return false;
        std::memcpy(buf + pos, part, size_t(n));
        pos += n;
        buf[pos++] = '.';
        return true;
    };

    if (key->count >= 1 && key->components[0] == CFG_ERROR_MARKER) {
        if (append("Error")) {
            append(cfg_errorReason(key) == OSL_BAD_PARAMETER ? " Cannot Translate." : " Unknown Error Code.");
        }
    } else {
        // Clamps a damaged count so that the loop stays inside the component array.
        const int count = key->count < 0 ? 0 : (key->count > CFG_KEY_MAX_COMPONENTS ? CFG_KEY_MAX_COMPONENTS : key->count);
        char tmp[24];
        for (int i = 0; i < count; ++i) {
            const int32_t v = key->components[i];
            const char* part;
            if (v >= 0) {
                std::snprintf(tmp, sizeof tmp, "%d", int(v));
                part = tmp;
            } else if ((part = cfg_keywordName(v)) == nullptr) {
                // An id missing from the keyword table prints as its lower 31 bits between
                // question marks: 0x80000017 gives "?23?".
                std::snprintf(tmp, sizeof tmp, "?%d?", int(uint32_t(v) & 0x7FFFFFFFu));
                part = tmp;
            }
            if (!append(part)) break;
        }
    }
    // When not even the first part fitted, pos is still 0 and the terminator written at the start
    // stands.
    if (pos > 0) buf[pos - 1] = '\0';
}

// Linear search in table order without regard to case, so the first of two names that differ only
// in case wins. The table ends at the entry whose id is CFG_NO_COMPONENT, which is also the answer
// for an unknown or null name.
int32_t cfg_keywordId(const char* name)
{
    if (!name) return CFG_NO_COMPONENT;
    for (const cfgKeyword* k = cfg_keywords; k->id != CFG_NO_COMPONENT; ++k) {
        if (equalsNoCase(k->name, name)) return k->id;
    }
    return CFG_NO_COMPONENT;
}

// The reverse lookup; null for numbers and for ids that the table does not hold. The returned text
// belongs to the table.
const char* cfg_keywordName(int32_t value)
{
    if (value >= 0) return nullptr;
    for (const cfgKeyword* k = cfg_keywords; k->id != CFG_NO_COMPONENT; ++k) {
        if (k->id == value) return k->name;
    }
    return nullptr;
}

// Orders by the first differing component, then puts the shorter key first. Comparison is signed,
// so keywords and wildcards sort before numbers: app.#.x comes before app.1.x. Wildcards are
// compared as plain values here.
int cfg_compareKeys(const cfgKey* a, const cfgKey* b)
{
    const int n = a->count < b->count ? a->count : b->count;
    for (int i = 0; i < n && i < CFG_KEY_MAX_COMPONENTS; ++i) {
        if (a->components[i] != b->components[i]) return a->components[i] < b->components[i] ? -1 : 1;
    }
    if (a->count == b->count) return 0;
    return a->count < b->count ? -1 : 1;
}

// The result works like a comparison, with 0 for yes. Components must be equal, with no wildcard
// matching, so app.3 is no prefix of app.#.host; an empty key is a prefix of any key.
int cfg_isKeyPrefix(const cfgKey* a, const cfgKey* b)
{
    if (a->count > b->count || a->count > CFG_KEY_MAX_COMPONENTS) return 1;
    for (int i = 0; i < a->count; ++i) {
        if (a->components[i] != b->components[i]) return 1;
    }
    return 0;
}

// Wildcards work on either side, so key and pattern can be swapped. '#' accepts numbers and '$'
// accepts negative values only: app.3.host against app.$.host gives -1, while app.3.host against
// app.#.host gives 1. Fewer wildcards mean a closer match, which cfg_findProperty uses to rank
// entries.
int cfg_matchKey(const cfgKey* key, const cfgKey* pattern)
{
    if (key->count != pattern->count || key->count > CFG_KEY_MAX_COMPONENTS || key->count < 0) return -1;
    int wild = 0;
    for (int i = 0; i < key->count; ++i) {
        const int32_t k = key->components[i];
        const int32_t p = pattern->components[i];
        if ((k >= 0 && p == CFG_WILDCARD_NUMBER) || (p >= 0 && k == CFG_WILDCARD_NUMBER)) {
            ++wild;
        } else if ((k < 0 && p == CFG_WILDCARD_NAME) || (p < 0 && k == CFG_WILDCARD_NAME)) {
            ++wild;
        } else if (k != p) {
            return -1;
        }
    }
    return wild;
}

// Looks at the last component, then at the one before it for numbered replies: in
// app.1.host.autologinextrareply.2 the name stands before the number. Empty keys and keys with a
// count out of range are not secret.
bool cfg_isSecretKey(const cfgKey* key)
{
    if (!key || key->count < 1 || key->count > CFG_KEY_MAX_COMPONENTS) return false;
    const int32_t last = key->components[key->count - 1];
    if (last == cfgID_password || last == cfgID_autologinpword) return true;
    return key->count >= 2 && key->components[key->count - 2] == cfgID_autologinextrareply;
}
