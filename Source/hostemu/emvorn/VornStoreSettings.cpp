/*
 * Fills the Vorn library's settings for one application from the configuration store. Read first
 * resets the struct, then looks up one key per field through two local helpers, one for numbers
 * and one for flags. Both helpers reuse the same key handle and text buffer, so lookups run
 * strictly one after another, and a failed one does not stop the rest.
 */
#include "hostemu/emvorn/VornStoreSettings.h"

#include <cstdio>

#include "hostemu/cfgByText.h"

void VornStoreSettings::Read(uint8_t app, VornLibSettings* s)
{
    // The defaults are the store's own: a key that cannot be read keeps the properties-table default.
    *s = VornLibSettings();
    char prefix[CFG_HOST_PREFIX_SIZE];
    // Without the prefix no key name can be built, so the caller gets pure defaults and no error.
    if (cfg_getHostPrefix(prefix, sizeof prefix) != OSL_OK)
        return;
    cfgKey key;
    char text[128];
    // For example, "pages" becomes "vorn.pages" before the prefix and application number are
    // added; if that fails, the lookup is skipped.
    auto uintKey = [&](const char* name, uint32_t* value) {
        char relative[96];
        std::snprintf(relative, sizeof relative, "vorn.%s", name);
        if (cfg_formatHostKey(prefix, app, relative, text, sizeof text))
            cfg_getUintLogged(&key, text, value);
    };
    auto boolKey = [&](const char* name, bool* value) {
        char relative[96];
        std::snprintf(relative, sizeof relative, "vorn.%s", name);
        // The store reads flags as int32_t, so the bool goes through v and is written back only on
        // success.
        int32_t v = *value ? 1 : 0;
        if (cfg_formatHostKey(prefix, app, relative, text, sizeof text) && cfg_getBoolLogged(&key, text, &v) == OSL_OK)
            *value = v != 0;
    };
    uintKey("visibleMatchCharacter", &s->visibleMatchCharacter);
    uintKey("hiddenMatchCharacter", &s->hiddenMatchCharacter);
    uintKey("printStartLine", &s->printStartLine);
    uintKey("printFormLength", &s->printFormLength);
    uintKey("transmitUponEntry", &s->transmitUponEntry);
    uintKey("fixedFieldOverhead", &s->fixedFieldOverhead);
    uintKey("pages", &s->pages);
    uintKey("entryLineNumber", &s->entryLineNumber);
    uintKey("aiag", &s->aiag);
    uintKey("barcode", &s->barcode);
    uintKey("serialIO", &s->serialIO);
    boolKey("alarm", &s->alarm);
    boolKey("hostPrint", &s->hostPrint);
    boolKey("remotePrint", &s->remotePrint);
    boolKey("clearEntryFields", &s->clearEntryFields);
    boolKey("proceduresForTerminal", &s->proceduresForTerminal);
    boolKey("passthru", &s->passthru);
    boolKey("qwdo", &s->qwdo);
    boolKey("localScreenEntry", &s->localScreenEntry);
    uintKey("commandRegion.up", &s->regionUp);
    uintKey("commandRegion.left", &s->regionLeft);
    uintKey("commandRegion.down", &s->regionDown);
    uintKey("commandRegion.right", &s->regionRight);
}
