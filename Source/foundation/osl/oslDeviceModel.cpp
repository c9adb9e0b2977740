// The device model code, from the model text the platform keeps in the registry.
#include "foundation/osl/oslPlatform.h"

#include "foundation/util/DeviceModel.h"

#include <windows.h>

#include <cstring>
#include <initializer_list>

namespace {
const wchar_t kModelKey[] = L"HARDWARE\\DESCRIPTION\\System\\QELID";
const wchar_t kModelValue[] = L"Model";
const DWORD kModelValueMaxBytes = 520;
}  // namespace

uint8_t osl_DeviceModelFromText(const char* modelText)
{
    if (modelText == nullptr)
        return DEVICE_MODEL_DESKTOP_PC;
    for (uint8_t code : {DEVICE_MODEL_HANDHELD_A, DEVICE_MODEL_HANDHELD_B})
        if (strcmp(modelText, GetModelName(code)) == 0)
            return code;
    return DEVICE_MODEL_DESKTOP_PC;
}

uint8_t osl_GetDeviceModel()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kModelKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return DEVICE_MODEL_DESKTOP_PC;
    // One unit more than the value may hold, so the text is always terminated even when the stored value is not.
    wchar_t wide[kModelValueMaxBytes / sizeof(wchar_t) + 1];
    DWORD type = 0;
    DWORD size = kModelValueMaxBytes;
    const LONG result = RegQueryValueExW(key, kModelValue, nullptr, &type, reinterpret_cast<BYTE*>(wide), &size);
    RegCloseKey(key);
    // A value of another type or longer than the limit is not a model name (ERROR_MORE_DATA for the latter).
    if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return DEVICE_MODEL_DESKTOP_PC;
    wide[size / sizeof(wchar_t)] = L'\0';
    char text[kModelValueMaxBytes / sizeof(wchar_t) * 2 + 1];
    const int converted = WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof(text), nullptr, nullptr);
    if (converted <= 0)
        return DEVICE_MODEL_DESKTOP_PC;
    text[sizeof(text) - 1] = '\0';
    return osl_DeviceModelFromText(text);
}
