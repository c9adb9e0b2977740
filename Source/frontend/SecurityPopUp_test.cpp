// The security levels: which rights each level and user setting grants, and the switch between the levels with
// and without the supervisor password.
#include "frontend/SecurityPopUp.h"

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/config/cfgKey.h"
#include "foundation/config/cfgStore.h"
#include "frontend/SecurityRights.h"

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

}  // namespace
