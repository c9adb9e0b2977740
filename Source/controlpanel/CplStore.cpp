#include "controlpanel/CplStore.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "foundation/config/cfgStore.h"

namespace CplStore {

namespace {

cfgKey KeyOf(const char* format, va_list args)
{
    char text[128];
    vsnprintf(text, sizeof text, format, args);
    cfgKey key;
    cfg_initKey(&key);
    cfg_parseKey(&key, text);
    return key;
}

} // namespace

void Init()
{
    static const oslStatus started = cfg_init();
    (void)started;
}

oslStatus GetUint(uint32_t* value, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    cfgKey key = KeyOf(format, args);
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
