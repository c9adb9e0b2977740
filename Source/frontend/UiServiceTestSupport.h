// For the tests of the pop-up tools: the main window opened with the whole start sequence behind it (so the
// presentation manager, the keyboard manager and the tools' threads run as in the program), and a recorder of
// the keys the keyboard manager sends on.
#pragma once

#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "foundation/charmap/DataFile.h"
#include "foundation/charmap/UnicodeProperties.h"
#include "foundation/charmap/chmap.h"
#include "foundation/util/AppRegistry.h"
#include "frontend/GuiTestSupport.h"
#include "frontend/keyboard/KeyboardMgr.h"

namespace uitest {

inline std::string ShippedDataFile()
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string p(path, n);
    return p.substr(0, p.find_last_of("\\/") + 1) + "..\\KovData.bin";
}

// Opens the main window in SetUp (after the test's own SetUpSettings) and closes it in TearDown; the keys the
// keyboard manager sends are recorded.
class ProgramFixture : public ::testing::Test {
protected:
    virtual void SetUpSettings() {}

    void SetUp() override
    {
        DataFile_SetPath(ShippedDataFile().c_str());
        Reg_SetAppSubKey(L"WinOlvaren");
        SetUpSettings();
        m_main = guitest::OpenMainWindow();
        ASSERT_NE(m_main, nullptr);
        KeyboardMgr* keyboard = KeyboardMgr::Peek();
        ASSERT_NE(keyboard, nullptr);
        ASSERT_EQ(keyboard->RegisterReceiver(&m_keys, nullptr), OSL_OK);
    }
    void TearDown() override
    {
        if (KeyboardMgr* keyboard = KeyboardMgr::Peek())
            keyboard->DeregisterReceiver(&m_keys);
        if (GetMainWindow())
            guitest::CloseMainWindow();
        fin_chs();
        UnicodeProperties_Release();
        DataFile_SetPath(nullptr);
    }

    // A key on the road of the menu commands and soft keys.
    static void SendKey(uint16_t code)
    {
        KeyboardMgr* keyboard = KeyboardMgr::Peek();
        ASSERT_NE(keyboard, nullptr);
        ASSERT_EQ(keyboard->SendKey(code, false), OSL_OK);
    }

    static std::wstring TextOf(HWND dialog, int id)
    {
        wchar_t text[64] = {};
        GetDlgItemTextW(dialog, id, text, 64);
        return text;
    }

    HWND m_main = nullptr;
    guitest::KeyRecorder m_keys;
};

}  // namespace uitest
