/*
 * Stores and fetches 32-bit numbers in the current user's registry, under one application key
 * whose name can change at run time. Reads and writes both build their path anew through KeyPath,
 * so a new name takes effect from the next call on. No handle outlives a call.
 */
#include "foundation/util/AppRegistry.h"

#include <windows.h>

#include <mutex>
#include <string>

namespace {

const wchar_t kCompanyKey[] = L"Software\\Vandelor\\";

// Guards the application sub key name, which the front end sets at start while other threads may already
// read and write their values.
std::mutex g_nameMutex;
// Hands out a reference to the shared string, so callers must hold g_nameMutex while they use it.
std::wstring& AppName()
{
    static std::wstring name = L"Unknown";
    return name;
}

std::wstring KeyPath(const wchar_t* subKey)
{
    std::wstring path = kCompanyKey;
    {
        // The lock covers only the append; the path is a copy, so registry calls run without the
        // mutex.
        std::lock_guard<std::mutex> lock(g_nameMutex);
        path += AppName();
    }
    if (subKey && *subKey) {
        path += L'\\';
        path += subKey;
    }
    return path;
}

}  // namespace

void Reg_SetAppSubKey(const wchar_t* name)
{
    std::lock_guard<std::mutex> lock(g_nameMutex);
    AppName() = (name && *name) ? name : L"Unknown";
}

int Reg_ReadAppDword(const wchar_t* subKey, const wchar_t* valueName, uint32_t* value)
{
    if (!value)
        return 1;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, KeyPath(subKey).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 4;
    DWORD type = 0;
    DWORD data = 0;
    DWORD size = sizeof data;
    const LONG result =
        RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
    RegCloseKey(key);
    // A two-byte REG_BINARY value is read without error, so type and size are checked before
    // *value is written.
    if (result != ERROR_SUCCESS || type != REG_DWORD || size != sizeof data)
        return 1;
    *value = data;
    return 0;
}

int Reg_WriteAppDword(const wchar_t* subKey, const wchar_t* valueName, uint32_t value)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, KeyPath(subKey).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return 1;
    const DWORD data = value;
    const LONG result =
        RegSetValueExW(key, valueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? 0 : 1;
}
