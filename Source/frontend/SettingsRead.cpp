/*
 * Reads one setting through a temporary key that is freed on success and failure alike, giving the
 * fallback when any step fails.
 */
#include "frontend/SettingsRead.h"

#include "foundation/config/cfgKey.h"
#include "foundation/config/cfgStore.h"

uint32_t Settings_ReadUint(const char* name, uint32_t fallback)
{
    cfgKey* key = cfg_newKey();
    if (!key)
        return fallback;
    uint32_t value = 0;
    const bool ok = cfg_parseKey(key, name) && cfg_getUint(key, &value) == OSL_OK;
    cfg_freeKey(key);
    return ok ? value : fallback;
}

bool Settings_ReadBool(const char* name, bool fallback)
{
    cfgKey* key = cfg_newKey();
    if (!key)
        return fallback;
    int32_t flag = 0;
    const bool ok = cfg_parseKey(key, name) && cfg_getBool(key, &flag) == OSL_OK;
    cfg_freeKey(key);
    // Any nonzero flag reads as true, so -1 gives true and 0 gives false.
    return ok ? flag != 0 : fallback;
}
