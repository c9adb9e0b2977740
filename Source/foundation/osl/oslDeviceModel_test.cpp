/*
 * Runs osl_GetDeviceModel against the real registry: SetModelText stores or removes the model
 * value, and the code returned is compared with the expected one. The key is state shared by the
 * tests, so each sets it up before reading. Only a complete handheld name of a string type may
 * give a handheld code; other content falls back to the desktop code.
 */
#include "foundation/osl/oslPlatform.h"

#include "foundation/util/DeviceModel.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {
const wchar_t kKey[] = L"HARDWARE\\DESCRIPTION\\System\\QELID";

// Writes the model text (or removes the key when null) in this test program's own Wine prefix. The key lies
// under the volatile hardware tree, so it must be volatile too.
bool SetModelText(const wchar_t* text, DWORD type = REG_SZ)
{
    // A key that is already absent counts as success, so a test can ask for removal without
    // knowing what ran before.
    if (text == nullptr) {
        LONG r = RegDeleteKeyW(HKEY_LOCAL_MACHINE, kKey);
        return r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND;
    }
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, REG_OPTION_VOLATILE, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    // The registry wants bytes, terminator included: an empty text is stored as 2 bytes.
    const DWORD bytes = static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t));
    const bool ok = RegSetValueExW(key, L"Model", 0, type, reinterpret_cast<const BYTE*>(text), bytes) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

// Widens char by char without a code page, which is right only for ASCII names.
std::wstring Widen(const char* text)
{
    return std::wstring(text, text + strlen(text));
}
}  // namespace

TEST(osl_GetDeviceModel, DesktopWithoutTheKey)
{
    ASSERT_TRUE(SetModelText(nullptr));
    EXPECT_EQ(DEVICE_MODEL_DESKTOP_PC, osl_GetDeviceModel());
}

TEST(osl_GetDeviceModel, ComparesTheModelTextExactlyWithTheHandheldNames)
{
    const std::wstring nameA = Widen(GetModelName(DEVICE_MODEL_HANDHELD_A));
    const std::wstring nameB = Widen(GetModelName(DEVICE_MODEL_HANDHELD_B));
    const std::wstring tooLong(400, L'x');  // 802 bytes: more than the value may hold
    struct Case {
        std::wstring text;
        DWORD type;
        uint8_t expected;
    };
    // The added space and the dropped last character rule out prefix matches either way; the
    // REG_BINARY row has the right text but the wrong type.
    const Case cases[] = {
        {nameA, REG_SZ, DEVICE_MODEL_HANDHELD_A},
        {nameB, REG_SZ, DEVICE_MODEL_HANDHELD_B},
        {nameA + L" ", REG_SZ, DEVICE_MODEL_DESKTOP_PC},
        {nameA.substr(0, nameA.size() - 1), REG_SZ, DEVICE_MODEL_DESKTOP_PC},
        {L"", REG_SZ, DEVICE_MODEL_DESKTOP_PC},
        {tooLong, REG_SZ, DEVICE_MODEL_DESKTOP_PC},
        {nameA, REG_BINARY, DEVICE_MODEL_DESKTOP_PC},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(SetModelText(c.text.c_str(), c.type));
        EXPECT_EQ(c.expected, osl_GetDeviceModel()) << "text of " << c.text.size() << " units, type " << c.type;
    }
    // Removes the key so that no handheld name or odd value outlives this test.
    ASSERT_TRUE(SetModelText(nullptr));
    EXPECT_EQ(DEVICE_MODEL_DESKTOP_PC, osl_DeviceModelFromText(nullptr));
    EXPECT_EQ(DEVICE_MODEL_HANDHELD_B, osl_DeviceModelFromText(GetModelName(DEVICE_MODEL_HANDHELD_B)));
}
