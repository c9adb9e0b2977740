/*
 * Builds a Vorn library on a settings reader shared by all instances made here, then points it at
 * the directory of the default data file, if that path can be found.
 */
#include "hostemu/emvorn/VornForEmulation.h"

#include <cstring>
#include <new>

#include "foundation/charmap/DataFile.h"
#include "hostemu/emvorn/Vorn.h"
#include "hostemu/emvorn/VornStoreSettings.h"

namespace {

// The libraries read their settings through this; it keeps no state of its own.
VornStoreSettings g_vornSettings;

}  // namespace

Vorn* NewVornForEmulation(TerminalProtocolCfg* cfg)
{
    Vorn* library = new (std::nothrow) Vorn(cfg, &g_vornSettings);
    if (!library) {
        return nullptr;
    }
    char path[260];
    if (DataFile_DefaultPath(path, sizeof path)) {
        char* end = std::strrchr(path, '\\');
        char* other = std::strrchr(path, '/');
        // Both separators may occur in one path, so the later one marks the directory's end.
        if (!end || (other && other > end)) {
            end = other;
        }
        if (end) {
            *end = 0;
            library->SetDataDirectory(path);
        }
    }
    return library;
}
