// Settings of the host emulation gateway, named by their dotted key text instead of a key object.
// One-shot getters build and free their own key object; the logging getters reuse the caller's key object and
// write "Failed to get <type> key "<text>"." to standard output when the read fails. No getter writes its
// output unless the store answered 0, except the string getters, which on 7 (value longer than the buffer)
// have written the first size bytes. A key text that does not parse becomes the store's error key, which no
// setting matches.
#pragma once

#include <cstdint>

#include "foundation/config/cfgStore.h"
#include "foundation/util/IpAddress.h"

// One-shot getters: 3 for a null key text, 13 when no key object can be made, else the store's result.
oslStatus cfg_getUintByText(const char* keyText, uint32_t* value);
oslStatus cfg_getStringByText(const char* keyText, char* buffer, uint32_t size);
// The stored four bytes are in network order; the address comes back in host order.
oslStatus cfg_getIpByText(const char* keyText, IpAddress* address);
oslStatus cfg_getBoolByText(const char* keyText, bool* value);
// The key's children, sorted (numbers as decimal text); released with cfg_freeDir.
oslStatus cfg_getDirByText(const char* keyText, cfgDirList** list);

// Logging getters over the caller's key object.
oslStatus cfg_getUintLogged(cfgKey* key, const char* keyText, uint32_t* value);
oslStatus cfg_getBoolLogged(cfgKey* key, const char* keyText, int32_t* value);
// 1 at once, nothing written, when the key object, the text or the buffer is null.
oslStatus cfg_getStringLogged(cfgKey* key, const char* keyText, char* buffer, uint32_t size);

// The pattern under "hidden.host.prefix" (such as "app.%d.host.%s") that the emulation keys are formed with.
constexpr uint32_t CFG_HOST_PREFIX_SIZE = 64;
// 0 when the pattern was read and is usable: exactly one %d followed later by exactly one %s, no other
// conversion ("%%" stands for a percent sign). The pattern comes from the store, so it is never handed to a
// printf-style formatter as it stands. 4 (or the store's code) when unreadable or empty, 9 when unusable.
oslStatus cfg_getHostPrefix(char* prefix, uint32_t size);
// Forms "<prefix with the application number and the relative key>" into out; false when the pattern is not
// usable or the result does not fit.
bool cfg_formatHostKey(const char* prefix, uint32_t application, const char* relativeKey, char* out,
                       uint32_t size);
