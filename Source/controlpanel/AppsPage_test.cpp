#include "controlpanel/AppsPage.h"

#include <cpl.h>

#include <cstdlib>
#include <string>

#include "controlpanel/CplTestSupport.h"
#include "foundation/config/cfgFlash.h"
#include "foundation/config/cfgStore.h"

using namespace cpltest;

namespace {

// The tests' own view of the store: the registry tree that the applet commits to and the program reads.
class SessionsPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(Applet(), nullptr);
        cfg_init();
        cfgF_DeleteRegistryTree(HKEY_LOCAL_MACHINE, CFG_REGISTRY_ROOT);
        cfg_flushCache();
    }
    void TearDown() override { cfgF_DeleteRegistryTree(HKEY_LOCAL_MACHINE, CFG_REGISTRY_ROOT); }

    static void Put(const char* text, uint32_t value)
    {
        cfgKey k;
        cfg_parseKey(&k, text);
        ASSERT_EQ(cfg_putUint(&k, value), OSL_OK) << text;
    }
    static void Put(const char* text, const char* value)
    {
        cfgKey k;
        cfg_parseKey(&k, text);
        ASSERT_EQ(cfg_putString(&k, value), OSL_OK) << text;
    }
    static void Commit()
    {
        ASSERT_EQ(cfg_commitCache(0), OSL_OK);
        cfg_flushCache();
    }
    // The committed value, read past the tests' cache; -1 when nothing is stored.
    static long long StoredUint(const char* text)
    {
        cfg_flushCache();
        cfgKey k;
        cfg_parseKey(&k, text);
        void* data = nullptr;
        uint32_t size = 0;
        if (cfgF_Get(&k, &data, &size) != OSL_OK) return -1;
        uint32_t v = 0;
        if (size == 4) memcpy(&v, data, 4);
        std::free(data);
        return size == 4 ? (long long)v : -1;
    }
    static std::string StoredText(const char* text)
    {
        cfg_flushCache();
        cfgKey k;
        cfg_parseKey(&k, text);
        void* data = nullptr;
        uint32_t size = 0;
        if (cfgF_Get(&k, &data, &size) != OSL_OK) return "<none>";
        std::string s(static_cast<char*>(data), strnlen(static_cast<char*>(data), size));
        std::free(data);
        return s;
    }
    static bool ParamsTreeExists()
    {
        HKEY key;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Vandelor\\OpenOlvaren\\Params", 0, KEY_READ, &key) !=
            ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }

    static HWND List(HWND page) { return GetDlgItem(page, 12352); }
    static int Items(HWND page) { return int(SendMessageW(List(page), LVM_GETITEMCOUNT, 0, 0)); }
    static std::string ItemText(HWND page, int i)
    {
        char text[32] = {};
        LVITEMA item = {};
        item.iSubItem = 0;
        item.pszText = text;
        item.cchTextMax = 32;
        SendMessageA(List(page), LVM_GETITEMTEXTA, i, reinterpret_cast<LPARAM>(&item));
        return text;
    }
    static void SelectItem(HWND page, int i)
    {
        LVITEMW item = {};
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(List(page), LVM_SETITEMSTATE, i, reinterpret_cast<LPARAM>(&item));
    }
    static bool Enabled(HWND page, int id) { return IsWindowEnabled(GetDlgItem(page, id)) != FALSE; }

    // Fills and confirms the Add dialog: name and the index of the type (ANSI, VORN, Console, RadioStats).
    static void AddSession(HWND page, const char* name, int typeIndex)
    {
        Click(page, 12291);
        HWND dialog = WaitForDialog(L"Add New Session");
        ASSERT_NE(dialog, nullptr);
        SetDlgItemTextA(dialog, 12354, name);
        SendDlgItemMessageW(dialog, 12356, CB_SETCURSEL, typeIndex, 0);
        Click(dialog, IDOK);
        ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
    }
};

TEST_F(SessionsPageTest, ListsTheStoredSessionsAndAddTakesTheFirstFreeNumber)
{
    Put("app.1.type", 1), Put("app.1.pid", 97), Put("app.1.name", "alpha");
    Put("app.3.type", 7), Put("app.3.pid", 3), Put("app.3.name", "console");
    Put("app.4.type", 2), Put("app.4.pid", 116); // used; its name is the store's default
    Commit();

    SheetRun run;
    ASSERT_NE(run.Sheet(), nullptr);
    HWND page = run.Page();
    ASSERT_EQ(Items(page), 3);
    EXPECT_EQ(ItemText(page, 0), "alpha");
    EXPECT_EQ(ItemText(page, 1), "console");
    EXPECT_TRUE(Enabled(page, 12292) && Enabled(page, 12293) && Enabled(page, 12291));

    // An empty name keeps the dialog open.
    Click(page, 12291);
    HWND dialog = WaitForDialog(L"Add New Session");
    ASSERT_NE(dialog, nullptr);
    SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(IsWindow(dialog));
    SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));

    AddSession(page, "bravo", 0);   // ANSI: session 2, parameter set 98 (97 is alpha's)
    AddSession(page, "charlie", 2); // console: session 5 (4 is used), parameter set 5
    ASSERT_EQ(Items(page), 5);

    // Rename bravo and give it SSH.
    SelectItem(page, 1);
    EXPECT_EQ(ItemText(page, 1), "bravo");
    Click(page, 12292);
    dialog = WaitForDialog(L"bravo");
    ASSERT_NE(dialog, nullptr);
    HWND connection = GetDlgItem(dialog, 12297);
    ASSERT_EQ(SendMessageW(connection, CB_GETCOUNT, 0, 0), 4);
    EXPECT_EQ(SendMessageW(connection, CB_GETITEMDATA, SendMessageW(connection, CB_GETCURSEL, 0, 0), 0), 2)
        << "the new session starts with the default connection type";
    SendMessageW(connection, CB_SETCURSEL, 3, 0);
    SetDlgItemTextA(dialog, 12354, "bravo-ssh");
    Click(dialog, IDOK);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
    EXPECT_EQ(ItemText(page, 1), "bravo-ssh");

    // Nothing reaches the registry before OK.
    EXPECT_EQ(StoredUint("app.2.type"), -1);
    EXPECT_EQ(run.Press(PSBTN_OK), 1);

    struct Expect {
        const char* key;
        long long value;
    };
    for (const Expect& e : {Expect{"app.2.type", 1}, Expect{"app.2.pid", 98}, Expect{"app.98.host.type", 103},
                            Expect{"app.5.type", 7}, Expect{"app.5.pid", 5}, Expect{"app.1.pid", 97}})
        EXPECT_EQ(StoredUint(e.key), e.value) << e.key;
    EXPECT_EQ(StoredText("app.2.name"), "bravo-ssh");
    EXPECT_EQ(StoredText("app.5.name"), "charlie");
}

TEST_F(SessionsPageTest, DeleteAndCancelLeaveTheRegistryAsItWas)
{
    Put("app.1.type", 1), Put("app.1.pid", 97), Put("app.1.name", "one");
    Put("app.2.type", 1), Put("app.2.pid", 98), Put("app.2.name", "two");
    Commit();
    {
        SheetRun run;
        HWND page = run.Page();
        ASSERT_EQ(Items(page), 2);
        SelectItem(page, 0);
        SendMessageW(page, WM_COMMAND, 12293, 0);
        ASSERT_EQ(Items(page), 1);
        EXPECT_EQ(ItemText(page, 0), "two");
        run.Press(PSBTN_CANCEL);
    }
    EXPECT_EQ(StoredUint("app.1.type"), 1);
    {
        // Cancel dropped the deletion: the next run shows both and OK does not commit it either.
        SheetRun run;
        HWND page = run.Page();
        ASSERT_EQ(Items(page), 2);
        SelectItem(page, 1);
        SendMessageW(page, WM_COMMAND, 12293, 0);
        ASSERT_EQ(Items(page), 1);
        SendMessageW(page, WM_COMMAND, 12293, 0);
        EXPECT_EQ(Items(page), 0);
        EXPECT_FALSE(Enabled(page, 12292));
        EXPECT_FALSE(Enabled(page, 12293));
        EXPECT_TRUE(Enabled(page, 12291));
        run.Press(PSBTN_OK);
    }
    EXPECT_EQ(StoredUint("app.1.type"), -1);
    EXPECT_EQ(StoredUint("app.2.type"), -1);
}

TEST_F(SessionsPageTest, CleanAllErasesTheStoreAndEmptiesTheSessionList)
{
    Put("app.1.type", 1), Put("app.1.pid", 97), Put("app.1.name", "one");
    Commit();
    ASSERT_TRUE(ParamsTreeExists());

    SheetRun run;
    ASSERT_EQ(Items(run.Page()), 1);
    run.Select(2);
    HWND system = run.Page();
    ASSERT_NE(GetDlgItem(system, 12544), nullptr);

    // Cancel in the confirmation changes nothing.
    Click(system, 12290);
    HWND confirm = WaitForDialog(L"Clean All");
    ASSERT_NE(confirm, nullptr);
    SendMessageW(confirm, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(confirm); }));
    EXPECT_TRUE(ParamsTreeExists());

    Click(system, 12290);
    confirm = WaitForDialog(L"Clean All");
    ASSERT_NE(confirm, nullptr);
    SendMessageW(confirm, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(confirm); }));
    EXPECT_FALSE(ParamsTreeExists());

    run.Select(0);
    EXPECT_EQ(Items(run.Page()), 0);
    EXPECT_TRUE(Enabled(run.Page(), 12291));
    EXPECT_FALSE(Enabled(run.Page(), 12292));
}

} // namespace
