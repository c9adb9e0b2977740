// The security levels: which rights each level and user setting grants, and the switch between the levels with
// and without the supervisor password.
#include "frontend/SecurityPopUp.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/charmap/DataFile.h"
#include "foundation/charmap/UnicodeProperties.h"
#include "foundation/charmap/chmap.h"
#include "foundation/config/cfgKey.h"
#include "foundation/config/cfgStore.h"
#include "foundation/osl/oslPlatform.h"
#include "foundation/util/AppRegistry.h"
#include "frontend/GuiTestSupport.h"
#include "frontend/Indicators.h"
#include "frontend/MainWindow.h"
#include "frontend/MainWindowState.h"
#include "frontend/SecurityRights.h"
#include "frontend/keyboard/KeyboardMgr.h"
#include "frontend/resources/resource.h"

namespace {

cfgKey Key(const char* text)
{
    cfgKey key;
    cfg_parseKey(&key, text);
    return key;
}

void PutUint(const char* name, uint32_t value)
{
    cfgKey key = Key(name);
    ASSERT_EQ(cfg_putUint(&key, value), OSL_OK) << name;
}

void PutBool(const char* name, bool value)
{
    cfgKey key = Key(name);
    ASSERT_EQ(cfg_putBool(&key, value ? 1 : 0), OSL_OK) << name;
}

void PutText(const char* name, const char* value)
{
    cfgKey key = Key(name);
    ASSERT_EQ(cfg_putString(&key, value), OSL_OK) << name;
}

uint32_t CurrentLevel()
{
    cfgKey key = Key("system.security.current");
    uint32_t level = 99;
    EXPECT_EQ(cfg_getUint(&key, &level), OSL_OK);
    return level;
}

class SecurityLevels : public ::testing::Test {
protected:
    void SetUp() override
    {
        oslStatus status = OSL_ERROR;
        service = SecurityPopUp::GetInstance(&status);
        ASSERT_NE(service, nullptr);
        ASSERT_EQ(status, OSL_OK);
        PutText("hidden.security.supervisor.password", "");
    }
    void TearDown() override { PutText("hidden.security.supervisor.password", ""); }

    SecurityPopUp* service = nullptr;
};

TEST_F(SecurityLevels, EachRightFollowsTheLevelAndItsUserSetting)
{
    struct Case {
        const char* name;
        uint32_t level;
        bool exit, fontchg, screenswitch;
        bool supervisor;
    };
    const Case cases[] = {
        {"user level, every user right off", 0, false, false, false, false},
        {"user level, exit only", 0, true, false, false, false},
        {"user level, fonts only", 0, false, true, false, false},
        {"user level, switching only", 0, false, false, true, false},
        {"supervisor level grants all", 35, false, false, false, true},
        // A level the dialog never sets is no supervisor level: it needs 35, as the console's changes do.
        {"level 1 is still a user", 1, false, false, false, false},
        {"level 34 is still a user", 34, true, false, true, false},
        {"above 35 counts as supervisor", 36, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PutUint("system.security.current", c.level);
        PutBool("system.security.user.exit", c.exit);
        PutBool("system.security.user.fontchg", c.fontchg);
        PutBool("system.security.user.screenswitch", c.screenswitch);
        EXPECT_EQ(service->GetCurrentLevel(), c.level);
        EXPECT_EQ(Security_IsSupervisor(), c.supervisor);
        EXPECT_EQ(service->HasExitRight(), c.supervisor || c.exit);
        EXPECT_EQ(service->HasFontChangeRight(), c.supervisor || c.fontchg);
        EXPECT_EQ(service->HasScreenSwitchRight(), c.supervisor || c.screenswitch);
        EXPECT_EQ(Security_HasExitRight(), c.supervisor || c.exit);
        EXPECT_EQ(Security_HasFontChangeRight(), c.supervisor || c.fontchg);
        EXPECT_EQ(Security_HasScreenSwitchRight(), c.supervisor || c.screenswitch);
    }
}

TEST_F(SecurityLevels, TheStartLevelIsTheDefaultSetting)
{
    for (uint32_t start : {0u, 35u}) {
        SCOPED_TRACE(start);
        PutUint("system.security.default", start);
        PutUint("system.security.current", start == 0 ? 35 : 0);
        SecurityLevel::ApplyStartLevel();
        EXPECT_EQ(CurrentLevel(), start);
    }
    cfgKey key = Key("system.security.default");
    ASSERT_EQ(cfg_resetKey(&key), OSL_OK);
    PutUint("system.security.current", 0);
    SecurityLevel::ApplyStartLevel();
    EXPECT_EQ(CurrentLevel(), 35u);   // the shipped default starts at supervisor level
}

TEST_F(SecurityLevels, SwitchingLevelsChecksThePasswordAndWipesWhatWasTyped)
{
    struct Case {
        const char* name;
        const char* stored;     // the supervisor password setting
        uint32_t from, to;
        const char* typed;
        bool accepted;
        uint32_t levelAfter;
    };
    const Case cases[] = {
        {"right password", "482916", 0, 35, "482916", true, 35},
        {"wrong password changes nothing", "482916", 0, 35, "482917", false, 0},
        {"a prefix of the password is wrong", "482916", 0, 35, "4829", false, 0},
        {"nothing typed is wrong", "482916", 0, 35, "", false, 0},
        {"only six typed characters count", "482916", 0, 35, "4829160", true, 35},
        {"no password set needs none", "", 0, 35, "", true, 35},
        {"no password set refuses a typed one", "", 0, 35, "1", false, 0},
        {"to user never asks", "482916", 35, 0, "wrong", true, 0},
        {"a level other than the two is refused", "482916", 0, 20, "482916", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PutText("hidden.security.supervisor.password", c.stored);
        PutUint("system.security.current", c.from);
        EXPECT_EQ(SecurityLevel::HasSupervisorPassword(), c.stored[0] != 0);
        char typed[16] = {};
        strncpy(typed, c.typed, sizeof typed - 1);
        const size_t length = strlen(typed);
        EXPECT_EQ(SecurityLevel::SetLevel(c.to, typed), c.accepted);
        EXPECT_EQ(CurrentLevel(), c.levelAfter);
        for (size_t i = 0; i < length; ++i)
            ASSERT_EQ(typed[i], 0) << "typed text left at " << i;
    }
}

// ---- the dialog, in the whole program's start sequence --------------------------------------------------------

using guitest::PumpUntil;

class SecurityDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::wstring data = osl_PathBesideProgram(L"..\\KovData.bin");
        m_dataFile.assign(data.begin(), data.end());
        DataFile_SetPath(m_dataFile.c_str());
        Reg_SetAppSubKey(L"WinOlvaren");
        // The program starts at the user level, with a supervisor password and without the user's exit right.
        PutUint("system.security.default", 0);
        PutBool("system.security.user.exit", false);
        PutText("hidden.security.supervisor.password", "482916");
        window = guitest::OpenMainWindow();
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override
    {
        if (window)
            guitest::CloseMainWindow();   // also after Alt+F4 closed it: the loop's end and the shut-down
        fin_chs();
        UnicodeProperties_Release();
        DataFile_SetPath(nullptr);
        PutUint("system.security.default", 35);
        PutUint("system.security.current", 35);
        PutText("hidden.security.supervisor.password", "");
    }

    static bool RestartEnabled() { return Launcher_Get(kLauncherRestartEntry).enabled != 0; }
    // The bar's level icon: which of its two icons shows.
    static bool BarShowsSupervisor()
    {
        HWND bar = static_cast<HWND>(Indicators::GetDialogWindow());
        return bar && IsWindowVisible(GetDlgItem(bar, IDC_BAR_SUPERVISOR)) &&
               !IsWindowVisible(GetDlgItem(bar, IDC_BAR_USER));
    }
    static bool BarShowsUser()
    {
        HWND bar = static_cast<HWND>(Indicators::GetDialogWindow());
        return bar && IsWindowVisible(GetDlgItem(bar, IDC_BAR_USER)) &&
               !IsWindowVisible(GetDlgItem(bar, IDC_BAR_SUPERVISOR));
    }
    // The dialog opened by the security key, as the presentation manager gets it from the keyboard.
    static HWND OpenDialog()
    {
        oslStatus status = OSL_OK;
        KeyboardMgr* keyboard = KeyboardMgr::GetInstance(&status);
        EXPECT_NE(keyboard, nullptr);
        if (!keyboard)
            return nullptr;
        keyboard->SendKey(0xE0AA, false);
        HWND dialog = nullptr;
        // The dialog can be found while it is still being made: it is ready once it shows.
        PumpUntil([&] {
            dialog = FindWindowW(L"#32770", L"Olvaren Security");
            return dialog != nullptr && IsWindowVisible(dialog);
        });
        return dialog;
    }

    HWND window = nullptr;
    std::string m_dataFile;
};

TEST_F(SecurityDialog, TheUserLevelRefusesExitUntilTheSupervisorPasswordIsGiven)
{
    // At the user level without the exit right: Alt+F4 is refused and Restart is disabled; the bar shows the user.
    ASSERT_TRUE(PumpUntil([] { return !RestartEnabled() && BarShowsUser(); })) << "Restart stays, or the bar";
    EXPECT_EQ(Security_GetCurrentLevel(), 0u);
    guitest::TypeInto(window, "alt+F4");
    PumpUntil([] { return false; }, 300);
    ASSERT_TRUE(IsWindow(window));

    HWND dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_SECURITY_USER), BST_CHECKED);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_SECURITY_PASSWORD)));
    // The key again brings the open dialog forward instead of a second one.
    oslStatus status = OSL_OK;
    KeyboardMgr::GetInstance(&status)->SendKey(0xE0AA, false);
    PumpUntil([] { return false; }, 200);
    EXPECT_EQ(FindWindowExW(nullptr, dialog, L"#32770", L"Olvaren Security"), nullptr);

    guitest::ClickControl(dialog, dialog, IDC_SECURITY_SUPERVISOR);
    ASSERT_TRUE(PumpUntil([&] { return IsWindowEnabled(GetDlgItem(dialog, IDC_SECURITY_PASSWORD)) != FALSE; }));
    HWND edit = GetDlgItem(dialog, IDC_SECURITY_PASSWORD);
    EXPECT_EQ(GetWindowLongW(edit, GWL_STYLE) & ES_PASSWORD, ES_PASSWORD);

    // A wrong password changes nothing: the dialog stays with the text selected.
    guitest::ClickControl(dialog, dialog, IDC_SECURITY_PASSWORD);
    guitest::TypeInto(dialog, "4 8 2 9 1 7 Return");
    DWORD from = 1, to = 0;
    const auto selected = [&] {
        SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
        return from == 0 && to == 6;
    };
    EXPECT_TRUE(PumpUntil(selected, 10000)) << from << "-" << to;
    PumpUntil([] { return false; }, 300);   // anything more the Return might do
    ASSERT_TRUE(IsWindow(dialog));
    EXPECT_EQ(Security_GetCurrentLevel(), 0u);
    EXPECT_FALSE(RestartEnabled());

    // The right one (typed over the selection) switches to the supervisor level and closes the dialog.
    guitest::TypeInto(dialog, "4 8 2 9 1 6 Return");
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(dialog); }));
    EXPECT_EQ(Security_GetCurrentLevel(), 35u);
    EXPECT_TRUE(PumpUntil([] { return RestartEnabled() && BarShowsSupervisor(); }));

    // Back to the user: no password asked; OK with the level unchanged just closes.
    dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_SECURITY_SUPERVISOR), BST_CHECKED);
    guitest::ClickControl(dialog, dialog, IDC_SECURITY_USER);
    ASSERT_TRUE(PumpUntil([&] { return !IsWindowEnabled(GetDlgItem(dialog, IDC_SECURITY_PASSWORD)); }));
    guitest::ClickControl(dialog, dialog, IDOK);
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(dialog); }));
    EXPECT_EQ(Security_GetCurrentLevel(), 0u);
    EXPECT_TRUE(PumpUntil([] { return !RestartEnabled() && BarShowsUser(); }));

    // With the supervisor level Alt+F4 closes the program.
    PutUint("system.security.current", 35);
    guitest::TypeInto(window, "alt+F4");
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(window); }));
}

}  // namespace
