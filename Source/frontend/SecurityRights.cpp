#include "frontend/SecurityRights.h"

#include "foundation/config/cfgKey.h"
#include "foundation/config/cfgStore.h"
#include "frontend/MainWindow.h"

namespace {

// One setting read through the store by its dotted name; false when it cannot be read.
bool ReadUint(const char* name, uint32_t* value)
{
    cfgKey* key = cfg_newKey();
    if (!key)
        return false;
    bool ok = cfg_parseKey(key, name) && cfg_getUint(key, value) == OSL_OK;
    cfg_freeKey(key);
    return ok;
}

bool ReadBool(const char* name)
{
    cfgKey* key = cfg_newKey();
    if (!key)
        return false;
    int32_t flag = 0;
    bool ok = cfg_parseKey(key, name) && cfg_getBool(key, &flag) == OSL_OK;
    cfg_freeKey(key);
    return ok && flag != 0;
}

}  // namespace

uint32_t Security_GetCurrentLevel()
{
    uint32_t level = kSecurityUser;
    if (!ReadUint("system.security.current", &level))
        return kSecurityUser;
    return level;
}

bool Security_IsSupervisor()
{
    return Security_GetCurrentLevel() != kSecurityUser;
}

bool Security_HasExitRight()
{
    return Security_IsSupervisor() || ReadBool("system.security.user.exit");
}

bool Security_HasScreenSwitchRight()
{
    return Security_IsSupervisor() || ReadBool("system.security.user.screenswitch");
}

bool Security_HasFontChangeRight()
{
    return Security_IsSupervisor() || ReadBool("system.security.user.fontchg");
}

void Security_ApplyStartLevel()
{
    uint32_t level = kSecuritySupervisor;
    ReadUint("system.security.default", &level);
    if (cfgKey* key = cfg_newKey()) {
        if (cfg_parseKey(key, "system.security.current"))
            cfg_putUint(key, level);
        cfg_freeKey(key);
    }
    SetLauncherEntry(kLauncherRestartEntry, Security_HasExitRight() ? "Restart" : nullptr);
}
