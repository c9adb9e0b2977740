// Configuration keys: a fixed record of up to ten components (numbers or keyword ids), and their dotted text.
#pragma once

#include <cstdint>

#include "foundation/config/cfgKeywords.h"
#include "foundation/util/oslStatus.h"

enum : int32_t {
    CFG_KEY_MAX_COMPONENTS = 10,
    CFG_KEY_MAX_COMPONENT_CHARS = 31, // a component text; its buffer holds 32 bytes with the terminator
};

// Component values that are not numbers. Keyword ids carry the top bit, so they are negative.
constexpr int32_t CFG_NO_COMPONENT = (int32_t)0x80000000u; // empty key's first component, end of id lists
constexpr int32_t CFG_WILDCARD_NUMBER = (int32_t)0x80000001u; // '#': any number
constexpr int32_t CFG_ERROR_MARKER = (int32_t)0x80000002u;
constexpr int32_t CFG_WILDCARD_NAME = (int32_t)0x80000003u; // '$': any keyword

// Copied by value wherever a key is copied; 48 bytes in the 32-bit program.
struct cfgKey {
    int32_t components[CFG_KEY_MAX_COMPONENTS];
    int32_t count;
    char* text; // null when made or emptied; nothing here fills or reads it
};
#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(cfgKey) == 48, "the key record is a fixed 48-byte record");
#endif

cfgKey* cfg_newKey();
void cfg_freeKey(cfgKey* key);
void cfg_initKey(cfgKey* key);
cfgKey* cfg_dupKey(const cfgKey* key);

// Fills the key from dotted text ('.' or '/' between components). A word that is no keyword, or a number that
// does not fit 31 bits, gives the ERROR key with reason 3; more than 10 components or a component text of more
// than 31 characters gives the ERROR key with reason 6 (OSL_REACHED_LIMIT). Returns key.
cfgKey* cfg_parseKey(cfgKey* key, const char* text);

// Makes key the ERROR key with the given reason.
void cfg_makeErrorKey(cfgKey* key, oslStatus reason);
// 0 when the key is no ERROR key, else its reason.
oslStatus cfg_errorReason(const cfgKey* key);

// Dotted text into buf (size bytes); the leading components that fit when the buffer is too small.
void cfg_keyToString(const cfgKey* key, char* buf, int size);

int32_t cfg_keywordId(const char* name);

// Keys that hold a secret: last component `password` or `autologinpword`, or an answer to an extra login
// prompt (`....autologinextrareply.<n>`). The store keeps their values protected and never shows them.
bool cfg_isSecretKey(const cfgKey* key);
const char* cfg_keywordName(int32_t value);

int cfg_compareKeys(const cfgKey* a, const cfgKey* b);
// 0 when a is a prefix of b (equal keys included), else 1.
int cfg_isKeyPrefix(const cfgKey* a, const cfgKey* b);
// -1 for no match, else the number of positions matched through a wildcard (0 = exact).
int cfg_matchKey(const cfgKey* key, const cfgKey* pattern);

// Appends one component; false when the key already holds 10.
bool cfg_appendComponent(cfgKey* key, int32_t component);
