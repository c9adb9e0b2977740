#include "connections/RmanConfig.h"
#include "foundation/util/SecureWipe.h"

#include <cstdlib>
#include <cstring>

#include "foundation/config/cfgKey.h"
#include "foundation/config/cfgProperties.h"
#include "foundation/config/cfgStore.h"

namespace {
bool Parse(const char* text, cfgKey* key)
{
    if (!text || !*text)
        return false;
    cfg_initKey(key);
    cfg_parseKey(key, text);
    return cfg_errorReason(key) == OSL_OK;
}
}  // namespace

oslStatus RmanCfg_GetInt(const char* text, int32_t* value)
{
    cfgKey key;
    if (!value || !Parse(text, &key))
        return OSL_NOT_FOUND;
    // Counts, ports and types are mostly unsigned settings; all of them fit a signed value. Reading by the
    // table's own type keeps the store from reporting a type mismatch on every read.
    const cfgProperty* property = cfg_findProperty(&key);
    if (property && property->type == CFG_TYPE_JX_UINT) {
        uint32_t u = 0;
        oslStatus r = cfg_getUint(&key, &u);
        if (r == OSL_OK)
            *value = static_cast<int32_t>(u);
        return r;
    }
    return cfg_getInt(&key, value);
}

oslStatus RmanCfg_GetBool(const char* text, bool* value)
{
    cfgKey key;
    if (!value || !Parse(text, &key))
        return OSL_NOT_FOUND;
    int32_t v = 0;
    oslStatus r = cfg_getBool(&key, &v);
    *value = v == 1;
    return r;
}

oslStatus RmanCfg_GetString(const char* text, char* buffer, uint32_t size)
{
    if (!buffer || size == 0)
        return OSL_BAD_PARAMETER;
    buffer[0] = 0;
    cfgKey key;
    if (!Parse(text, &key))
        return OSL_NOT_FOUND;
    // Let the store size the value, then cut it to the caller's field: a stored text longer than the field
    // never runs past it.
    char* value = nullptr;
    oslStatus r = cfg_getString(&key, &value, 0);
    if (r != OSL_OK) {
        std::free(value);
        return r;
    }
    if (value) {
        size_t n = strnlen(value, size - 1);
        std::memcpy(buffer, value, n);
        buffer[n] = 0;
        // Password settings pass through here too: leave no copy behind in freed memory.
        SecureWipe(value, std::strlen(value));
        std::free(value);
    }
    return OSL_OK;
}

oslStatus RmanCfg_CheckBranch(const char* prefix)
{
    cfgKey key;
    if (!Parse(prefix, &key))
        return OSL_NOT_FOUND;
    return cfg_checkKeyPrefix(&key);
}
