// Helpers of the configuration tests: a clean store and registry, and raw registry reads with Win32 calls.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/config/cfgFlash.h"
#include "foundation/config/cfgStore.h"

namespace cfgtest {

inline cfgKey key(const char* text)
{
    cfgKey k;
    cfg_parseKey(&k, text);
    return k;
}

// One stored value as the registry holds it.
struct RawValue {
    bool subkeyExists = false;
    bool hasDataSize = false;
    bool hasData = false;
    DWORD dataSize = 0;
    DWORD dataType = 0;
    std::vector<uint8_t> data;
};

inline RawValue readRaw(const wchar_t* relativePath)
{
    RawValue v;
    std::wstring path = L"Software\\Vandelor\\OpenOlvaren\\Params\\";
    path += relativePath;
    HKEY hk;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &hk) != ERROR_SUCCESS) return v;
    v.subkeyExists = true;
    DWORD len = sizeof v.dataSize, type = 0;
    v.hasDataSize = RegQueryValueExW(hk, L"DataSize", nullptr, &type, reinterpret_cast<BYTE*>(&v.dataSize), &len) ==
                        ERROR_SUCCESS && type == REG_DWORD;
    len = 0;
    if (RegQueryValueExW(hk, L"Data", nullptr, &v.dataType, nullptr, &len) == ERROR_SUCCESS) {
        v.data.resize(len);
        v.hasData = RegQueryValueExW(hk, L"Data", nullptr, &v.dataType, v.data.data(), &len) == ERROR_SUCCESS;
    }
    RegCloseKey(hk);
    return v;
}

// Writes raw values, as the applet, an older version or damage might have left them.
inline bool writeRaw(const wchar_t* relativePath, const void* data, DWORD size, DWORD type, DWORD dataSize)
{
    std::wstring path = L"Software\\Vandelor\\OpenOlvaren\\Params\\";
    path += relativePath;
    HKEY hk;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hk, nullptr) !=
        ERROR_SUCCESS) {
        return false;
    }
    bool ok = RegSetValueExW(hk, L"Data", 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS &&
              RegSetValueExW(hk, L"DataSize", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dataSize), 4) == ERROR_SUCCESS;
    RegCloseKey(hk);
    return ok;
}

// Every test starts from an empty cache and an empty tree.
class CleanStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(cfg_init(), OSL_OK);
        cfg_rollbackCache(0);
        ASSERT_EQ(cfgF_EraseBlock(), OSL_OK);
    }
    void TearDown() override
    {
        cfg_rollbackCache(0);
        cfg_setPrintSink(nullptr);
        cfg_setDebugLevel(0);
    }
};

} // namespace cfgtest
