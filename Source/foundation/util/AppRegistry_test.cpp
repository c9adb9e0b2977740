/*
 * Checks the registry functions against the real registry of the current user, partly through
 * direct Windows calls, so that the stored form is tested and not just the round trip. The fixture
 * names a key for the process, clears it before and after each test, and puts the default name
 * back, because that name is shared by the whole process.
 */
#include "foundation/util/AppRegistry.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

namespace {

// Each run works under an application key of its own and removes it afterwards.
class AppRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs that run at the same time out of each other's keys.
        name_ = L"OlvarenUtilTest" + std::to_wstring(GetCurrentProcessId());
        Reg_SetAppSubKey(name_.c_str());
        // Ids are reused, so a run that died before TearDown may have left values here.
        RegDeleteTreeW(HKEY_CURRENT_USER, Path().c_str());
    }
    void TearDown() override
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, Path().c_str());
        Reg_SetAppSubKey(nullptr);
    }
    // Repeats the prefix that AppRegistry.cpp builds; the two must change together.
    std::wstring Path() const { return L"Software\\Vandelor\\" + name_; }

    std::wstring name_;
};

}  // namespace

TEST_F(AppRegistryTest, WritesAndReadsDwordValues)
{
    uint32_t value = 77;
    EXPECT_EQ(4, Reg_ReadAppDword(L"Window Position", L"left", &value));  // no key yet
    EXPECT_EQ(77u, value);

    // Has the top bit set (-10 as a signed number), so a signed conversion on the way would show.
    ASSERT_EQ(0, Reg_WriteAppDword(L"Window Position", L"left", 0xFFFFFFF6u));
    EXPECT_EQ(0, Reg_ReadAppDword(L"Window Position", L"left", &value));
    EXPECT_EQ(0xFFFFFFF6u, value);
    EXPECT_EQ(1, Reg_ReadAppDword(L"Window Position", L"top", &value));  // key exists, value never written

    // The value really is a REG_DWORD under HKCU\Software\Vandelor\<app>\Window Position.
    DWORD type = 0, data = 0, size = sizeof data;
    ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_CURRENT_USER, (Path() + L"\\Window Position").c_str(), L"left",
                                          RRF_RT_ANY, &type, &data, &size));
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
    EXPECT_EQ(0xFFFFFFF6u, data);

    // An empty sub key means the application key itself.
    ASSERT_EQ(0, Reg_WriteAppDword(L"", L"maximized", 1));
    EXPECT_EQ(0, Reg_ReadAppDword(nullptr, L"maximized", &value));
    EXPECT_EQ(1u, value);
}

TEST_F(AppRegistryTest, RefusesValuesOfAnotherType)
{
    ASSERT_EQ(0, Reg_WriteAppDword(L"", L"probe", 5));
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, Path().c_str(), 0, KEY_WRITE, &key));
    // With its terminator this is 6 bytes, more than the 4-byte read buffer; the 2-byte value
    // below fits but has the wrong type.
    const wchar_t text[] = L"12";
    RegSetValueExW(key, L"text", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
    const BYTE shortData[2] = {1, 2};
    RegSetValueExW(key, L"short", 0, REG_BINARY, shortData, sizeof shortData);
    RegCloseKey(key);

    uint32_t value = 9;
    EXPECT_EQ(1, Reg_ReadAppDword(L"", L"text", &value));
    EXPECT_EQ(1, Reg_ReadAppDword(L"", L"short", &value));
    EXPECT_EQ(9u, value);
}
