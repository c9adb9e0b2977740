/*
 * Reads configuration values by the text of their key. The ByText functions build a temporary key
 * for one read and fail silently, whereas the Logged ones overwrite a key supplied by the caller
 * and print a message when the read fails. The numeric, boolean and address readers write the
 * output after a successful read. The host prefix functions check and expand a configured pattern
 * by walking it themselves, so the configured text does not serve as a printf format.
 */
#include "hostemu/cfgByText.h"

#include <cstdio>
#include <cstring>

#include "foundation/config/cfgProperties.h"
#include "foundation/netconv/netsockConversions.h"

namespace {
// A key object made and freed around one read.
class TextKey {
public:
    // A null text makes no key, so Get returns null for it just as when no key could be made.
    explicit TextKey(const char* text) : m_key(text ? cfg_newKey() : nullptr)
    {
        if (m_key)
            cfg_parseKey(m_key, text);
    }
    ~TextKey() { cfg_freeKey(m_key); }
    // A copy would free the same key twice.
    TextKey(const TextKey&) = delete;
    TextKey& operator=(const TextKey&) = delete;
    const cfgKey* Get() const { return m_key; }

private:
    cfgKey* m_key;
};

oslStatus ReadText(const cfgKey* key, char* buffer, uint32_t size)
{
    if (!buffer || size == 0)
        return OSL_BAD_PARAMETER;
    // cfg_getString takes the address of a pointer, so it gets a local one that starts at the
    // caller's buffer.
    char* out = buffer;
    return cfg_getString(key, &out, size);
}

void ReportFailure(cfgType type, const char* keyText)
{
    std::printf("Failed to get %s key \"%s\".\n", cfg_typeName(type), keyText);
    std::fflush(stdout);
}
}  // namespace

// A macro because it has to declare key in the calling function and return from there; the key
// then lives until that function ends.
#define CFG_BY_TEXT_PROLOGUE                      \
    if (!keyText)                                 \
        return OSL_BAD_PARAMETER;                 \
    TextKey key(keyText);                         \
    if (!key.Get())                               \
        return OSL_SOFTWARE_ERROR

oslStatus cfg_getUintByText(const char* keyText, uint32_t* value)
{
    CFG_BY_TEXT_PROLOGUE;
    uint32_t v = 0;
    oslStatus r = cfg_getUint(key.Get(), &v);
    // A null value is allowed and turns the call into a test of whether the key can be read.
    if (r == OSL_OK && value)
        *value = v;
    return r;
}

oslStatus cfg_getStringByText(const char* keyText, char* buffer, uint32_t size)
{
    CFG_BY_TEXT_PROLOGUE;
    return ReadText(key.Get(), buffer, size);
}

oslStatus cfg_getIpByText(const char* keyText, IpAddress* address)
{
    CFG_BY_TEXT_PROLOGUE;
    uint8_t bytes[4] = {0, 0, 0, 0};
    void* out = bytes;
    oslStatus r = cfg_get(key.Get(), CFG_TYPE_IP, &out, sizeof(bytes));
    if (r == OSL_OK && address) {
        uint32_t network;
        std::memcpy(&network, bytes, sizeof(network));
        address->SetValue(netsock_ntohl(network));
    }
    return r;
}

oslStatus cfg_getBoolByText(const char* keyText, bool* value)
{
    CFG_BY_TEXT_PROLOGUE;
    int32_t v = 0;
    oslStatus r = cfg_getBool(key.Get(), &v);
    if (r == OSL_OK && value)
        *value = v != 0;
    return r;
}

oslStatus cfg_getDirByText(const char* keyText, cfgDirList** list)
{
    CFG_BY_TEXT_PROLOGUE;
    return cfg_getDir(key.Get(), list);
}

#undef CFG_BY_TEXT_PROLOGUE

namespace {
// Parses the text into the caller's key, reads it and reports a failure; the output changes only on success.
template <class T, class Read>
oslStatus ReadLogged(cfgKey* key, const char* keyText, cfgType type, Read read, T* value)
{
    if (!key || !keyText)
        return OSL_BAD_PARAMETER;
    // The caller's key is overwritten and keeps this text after the call.
    cfg_parseKey(key, keyText);
    T v{};
    oslStatus r = read(key, &v);
    if (r != OSL_OK) {
        ReportFailure(type, keyText);
        return r;
    }
    if (value)
        *value = v;
    return r;
}
}  // namespace

oslStatus cfg_getUintLogged(cfgKey* key, const char* keyText, uint32_t* value)
{
    return ReadLogged(key, keyText, CFG_TYPE_JX_UINT, cfg_getUint, value);
}

oslStatus cfg_getBoolLogged(cfgKey* key, const char* keyText, int32_t* value)
{
    oslStatus r = ReadLogged(key, keyText, CFG_TYPE_BOOL, cfg_getBool, value);
    // Reduces any non-zero value to 1, so callers may compare with 1.
    if (r == OSL_OK && value)
        *value = *value ? 1 : 0;
    return r;
}

oslStatus cfg_getStringLogged(cfgKey* key, const char* keyText, char* buffer, uint32_t size)
{
    // A null argument gives OSL_ERROR without a message; a size of 0 gets as far as ReadText and
    // is reported as a failed read.
    if (!key || !keyText || !buffer)
        return OSL_ERROR;
    cfg_parseKey(key, keyText);
    oslStatus r = ReadText(key, buffer, size);
    if (r != OSL_OK)
        ReportFailure(CFG_TYPE_ASCIISTRING, keyText);
    return r;
}

namespace {
// Walks the pattern; with out == null it only checks it. Appends at most size - 1 characters.
bool ExpandPrefix(const char* prefix, uint32_t application, const char* relativeKey, char* out, uint32_t size)
{
    if (!prefix || !*prefix)
        return false;
    // Ten digits for 4294967295 and the terminator fit in 12.
    char number[12];
    std::snprintf(number, sizeof(number), "%u", application);
    uint32_t used = 0;
    bool overflow = false;
    auto put = [&](const char* text, size_t n) {
        if (!out)
            return;
        // Keeps one byte for the terminator: a size of 11 holds "app.7.name", made from
        // "app.%d.%s" with 7 and "name", and a size of 10 does not. A piece that does not fit is
        // left out whole.
        if (used + n >= size) {
            overflow = true;
            return;
        }
        std::memcpy(out + used, text, n);
        used += static_cast<uint32_t>(n);
        out[used] = 0;
    };
    if (out && size)
        out[0] = 0;
    bool haveNumber = false, haveText = false;
    for (const char* p = prefix; *p; ++p) {
        if (*p != '%') {
            put(p, 1);
            continue;
        }
        // A lone % at the end lands on the terminator here and is rejected below, before the loop
        // could step past it.
        ++p;
        if (*p == '%') {
            put(p, 1);
        } else if (*p == 'd' && !haveNumber && !haveText) {
            haveNumber = true;
            put(number, std::strlen(number));
        } else if (*p == 's' && haveNumber && !haveText) {
            haveText = true;
            const char* rel = relativeKey ? relativeKey : "";
            put(rel, std::strlen(rel));
        } else {
            return false;
        }
    }
    return haveNumber && haveText && !overflow && (!out || size > 0);
}
}  // namespace

oslStatus cfg_getHostPrefix(char* prefix, uint32_t size)
{
    if (!prefix || size == 0)
        return OSL_BAD_PARAMETER;
    prefix[0] = 0;
    oslStatus r = cfg_getStringByText("hidden.host.prefix", prefix, size);
    if (r != OSL_OK) {
        // Cleared again because a failed read may have left something in the buffer.
        prefix[0] = 0;
        return r;
    }
    if (!prefix[0])
        return OSL_NOT_FOUND;
    // A null output makes this a check of the pattern alone, so the number and the empty key are
    // placeholders.
    if (!ExpandPrefix(prefix, 0, "", nullptr, 0)) {
        prefix[0] = 0;
        return OSL_BAD_DATA;
    }
    return OSL_OK;
}

bool cfg_formatHostKey(const char* prefix, uint32_t application, const char* relativeKey, char* out,
                       uint32_t size)
{
    if (!out || size == 0)
        return false;
    if (!ExpandPrefix(prefix, application, relativeKey, out, size)) {
        // The expansion may have stopped halfway, so the partial key is wiped and callers see an
        // empty string.
        out[0] = 0;
        return false;
    }
    return true;
}
