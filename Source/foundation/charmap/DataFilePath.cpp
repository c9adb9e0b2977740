// Where the data file lives: beside the executable, never the current directory (which any shortcut or
// command prompt can point elsewhere).
#include "foundation/charmap/DataFile.h"

#include <windows.h>

#include <cstring>

bool DataFile_DefaultPath(char* path, size_t size)
{
    char module[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, module, sizeof module);
    if (n == 0 || n >= sizeof module)
        return false;
    char* slash = strrchr(module, '\\');
    char* other = strrchr(module, '/');
    if (!slash || (other && other > slash))
        slash = other;
    size_t dirLength = slash ? (size_t)(slash - module) + 1 : 0;
    static const char kName[] = "KovData.bin";
    if (dirLength + sizeof kName > size)
        return false;
    memcpy(path, module, dirLength);
    memcpy(path + dirLength, kName, sizeof kName);
    return true;
}

// Library messages before anyone has connected them to the debug console.
void chmap_PlatformMessage(const char* text)
{
    OutputDebugStringA(text);
}
