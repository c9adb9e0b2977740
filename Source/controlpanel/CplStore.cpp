/*
 * Builds a store key from printf-style text and hands it, with the value, to the cfg_ functions,
 * passing their status back. The getters, the putters and Reset make the key through KeyOf and
 * return its error reason before the store is asked for anything; PropertyOf answers null instead.
 * Texts and buffers that the store hands out are copied into the caller's string and freed here.
 * Commit and Rollback take no key and act on the store's cache.
 */
#include "controlpanel/CplStore.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "foundation/config/cfgStore.h"
#include "foundation/util/ByteBuffer.h"

namespace CplStore {

namespace {

// Expands the format and parses the result: "app.%u.name" with 3 becomes "app.3.name". Text beyond
// 127 characters is cut before parsing. A parse failure is not returned but stays in the key, so a
// caller must ask cfg_errorReason before using it.
cfgKey KeyOf(const char* format, va_list args)
{
    char text[128];
    vsnprintf(text, sizeof text, format, args);
    cfgKey key;
    cfg_initKey(&key);
    cfg_parseKey(&key, text);
    return key;
}

// The key of format and arguments, or the reason it cannot be made.
#define CPL_KEY_OF(key, format)                                                                                \
    va_list args;                                                                                              \
    va_start(args, format);                                                                                    \
    cfgKey key = KeyOf(format, args);                                                                          \
    va_end(args);                                                                                              \
    if (cfg_errorReason(&key)) return cfg_errorReason(&key)

} // namespace

void Init()
{
    // The local static runs cfg_init on the first call only, even if threads arrive together.
    static const oslStatus started = cfg_init();
    (void)started;
}

oslStatus GetUint(uint32_t* value, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    cfgKey key = KeyOf(format, args);
    // Ended before the error check, so the early return leaves no open va_list.
    va_end(args);
    if (cfg_errorReason(&key)) return cfg_errorReason(&key);
    return cfg_getUint(&key, value);
}

oslStatus PutUint(uint32_t value, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    cfgKey key = KeyOf(format, args);
    va_end(args);
    if (cfg_errorReason(&key)) return cfg_errorReason(&key);
    return cfg_putUint(&key, value);
}

oslStatus GetText(std::string* value, size_t max, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    cfgKey key = KeyOf(format, args);
    va_end(args);
    if (cfg_errorReason(&key)) return cfg_errorReason(&key);
    char* text = nullptr;
    const oslStatus st = cfg_getString(&key, &text, 0);
    if (st != OSL_OK) return st;
    value->assign(text ? text : "");
    std::free(text);
    // max counts bytes of the std::string: with max 4, "abcdef" becomes "abcd".
    if (value->size() > max) value->resize(max);
    return OSL_OK;
}

oslStatus PutText(const std::string& value, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    cfgKey key = KeyOf(format, args);
    va_end(args);
    if (cfg_errorReason(&key)) return cfg_errorReason(&key);
    return cfg_putString(&key, value.c_str());
}

oslStatus GetInt(int32_t* value, const char* format, ...)
{
    // The macro declares args and key in this scope and may return from the function, so it fits
    // once per function.
    CPL_KEY_OF(key, format);
    return cfg_getInt(&key, value);
}

oslStatus PutInt(int32_t value, const char* format, ...)
{
    CPL_KEY_OF(key, format);
    return cfg_putInt(&key, value);
}

oslStatus GetBool(bool* value, const char* format, ...)
{
    CPL_KEY_OF(key, format);
    int32_t v = 0;
    const oslStatus st = cfg_getBool(&key, &v);
    // Any nonzero number reads as true; on failure the caller's value stays as it was.
    if (st == OSL_OK) *value = v != 0;
    return st;
}

oslStatus PutBool(bool value, const char* format, ...)
{
    CPL_KEY_OF(key, format);
    return cfg_putBool(&key, value ? 1 : 0);
}

oslStatus GetUni(std::wstring* value, const char* format, ...)
{
    CPL_KEY_OF(key, format);
    ByteBuffer* text = nullptr;
    const oslStatus st = cfg_getUniString(&key, &text);
    if (st != OSL_OK) return st;
    const auto* units = reinterpret_cast<const wchar_t*>(ByteBuffer_Data(text));
    // Two bytes make one unit, and trailing zero units are dropped: 4 bytes holding 'A' and a
    // terminator give n = 2, then 1.
    size_t n = ByteBuffer_Length(text) / 2;
    while (n > 0 && units[n - 1] == 0) --n;
    value->assign(units ? units : L"", units ? n : 0);
    // A zero inside the text ends it too, so "AB", zero, "CD" reads as "AB".
    if (const size_t end = value->find(L'\0'); end != std::wstring::npos) value->resize(end);
    ByteBuffer_Free(text);
    return OSL_OK;
}

oslStatus PutUni(const std::wstring& value, const char* format, ...)
{
    CPL_KEY_OF(key, format);
    const uint32_t bytes = uint32_t(value.size() * 2);
    // An empty text is still a buffer (of no characters); the store refuses a buffer without data.
    ByteBuffer* text = ByteBuffer_New(&ByteBuffer_Utf16Policy, bytes + 2);
    if (!text) return OSL_OUT_OF_MEMORY;
    // Nothing is inserted for an empty text. Three characters give 6 bytes, in a buffer requested
    // with 8.
    if (bytes && !ByteBuffer_Insert(text, 0, value.data(), bytes)) {
        ByteBuffer_Free(text);
        return OSL_OUT_OF_MEMORY;
    }
    const oslStatus st = cfg_putUniString(&key, text);
    // The buffer still belongs to this function after the put, so it is freed whether or not the
    // store accepted it.
    ByteBuffer_Free(text);
    return st;
}

const cfgProperty* PropertyOf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    cfgKey key = KeyOf(format, args);
    va_end(args);
    // Null therefore means either a key that cannot be made or one without a property.
    if (cfg_errorReason(&key)) return nullptr;
    return cfg_findProperty(&key);
}

oslStatus Reset(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    cfgKey key = KeyOf(format, args);
    va_end(args);
    if (cfg_errorReason(&key)) return cfg_errorReason(&key);
    return cfg_resetKey(&key);
}

oslStatus Rollback()
{
    return cfg_rollbackCache(0);
}

oslStatus Commit()
{
    return cfg_commitCache(0);
}

} // namespace CplStore
