/*
 * Drives the Sessions tab through the running property sheet and checks what ends up in the
 * registry. The tests put sessions into the store, commit them, start a SheetRun, and then work
 * the controls by their numeric ids with window messages, much as a user would. Dialogs open and
 * close while the test goes on, so it waits for them instead of assuming that they are there.
 * Edits are expected in the registry only after OK on the sheet, and a value that is not stored
 * reads as -1.
 */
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
        // A failed assertion here ends SetUp, and the test body is then not run.
        ASSERT_NE(Applet(), nullptr);
        FreshStore();
    }
    // Removes the whole tree after each test, so that sessions stored by one cannot show up in the
    // next.
    void TearDown() override { cfgF_DeleteRegistryTree(HKEY_LOCAL_MACHINE, CFG_REGISTRY_ROOT); }

    static bool ParamsTreeExists()
    {
        HKEY key;
        // An error of whatever kind counts as absent, and the key is closed again at once so that
        // no open handle is left on a tree that is about to be erased.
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
        // Twice the room a session name needs, which is at most 15 characters and a terminator.
        item.cchTextMax = 32;
        SendMessageA(List(page), LVM_GETITEMTEXTA, i, reinterpret_cast<LPARAM>(&item));
        return text;
    }
    static void SelectItem(HWND page, int i)
    {
        LVITEMW item = {};
        // The state message changes just the bits named in stateMask, so both fields must be set.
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
        // Waits until the dialog is gone, so that the new session is in the list when the caller
        // goes on. A failed assertion leaves this helper but not the calling test.
        ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
    }
};

TEST_F(SessionsPageTest, ListsTheStoredSessionsAndAddTakesTheFirstFreeNumber)
{
    // Numbers 1, 3 and 4 are taken, which leaves 2 as the first gap and 5 as the next free number.
    StorePut("app.1.type", 1u), StorePut("app.1.pid", 97u), StorePut("app.1.name", "alpha");
    StorePut("app.3.type", 7u), StorePut("app.3.pid", 3u), StorePut("app.3.name", "console");
    StorePut("app.4.type", 2u), StorePut("app.4.pid", 116u); // used; its name is the store's default
    StoreCommit();

    SheetRun run;
    ASSERT_NE(run.Sheet(), nullptr);
    HWND page = run.Page();
    ASSERT_EQ(Items(page), 3);
    EXPECT_EQ(ItemText(page, 0), "alpha");
    // Session 3 asks for position 2 but is appended at 1, as the list holds one item by then.
    EXPECT_EQ(ItemText(page, 1), "console");
    EXPECT_TRUE(Enabled(page, 12292) && Enabled(page, 12293) && Enabled(page, 12291));

    // An empty name keeps the dialog open.
    Click(page, 12291);
    HWND dialog = WaitForDialog(L"Add New Session");
    ASSERT_NE(dialog, nullptr);
    // Sent and not posted, so the dialog has dealt with OK before the next line looks whether it
    // is still open.
    SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(IsWindow(dialog));
    SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));

    AddSession(page, "bravo", 0);   // ANSI: session 2, parameter set 98 (97 is alpha's)
    AddSession(page, "charlie", 2); // console: session 5 (4 is used), parameter set 5
    ASSERT_EQ(Items(page), 5);

    // Rename bravo and give it SSH.
    SelectItem(page, 1);
    // Session 2 is inserted at position 1 and pushes console to 2.
    EXPECT_EQ(ItemText(page, 1), "bravo");
    Click(page, 12292);
    dialog = WaitForDialog(L"bravo");
    ASSERT_NE(dialog, nullptr);
    HWND connection = GetDlgItem(dialog, 12297);
    // The ANSI table has five choices; four are expected because Narrowband is left out.
    ASSERT_EQ(SendMessageW(connection, CB_GETCOUNT, 0, 0), 4);
    EXPECT_EQ(SendMessageW(connection, CB_GETITEMDATA, SendMessageW(connection, CB_GETCURSEL, 0, 0), 0), 2)
        << "the new session starts with the default connection type";
    // Position 3 is the fourth choice, SSH, whose value 103 is looked for under app.98 below.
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
    // Session 2 keeps its connection type under its parameter set 98, while session 5, a console,
    // uses its own number as set. Session 1 must come through unchanged.
    for (const Expect& e : {Expect{"app.2.type", 1}, Expect{"app.2.pid", 98}, Expect{"app.98.host.type", 103},
                            Expect{"app.5.type", 7}, Expect{"app.5.pid", 5}, Expect{"app.1.pid", 97}})
        EXPECT_EQ(StoredUint(e.key), e.value) << e.key;
    EXPECT_EQ(StoredText("app.2.name"), "bravo-ssh");
    EXPECT_EQ(StoredText("app.5.name"), "charlie");
}

TEST_F(SessionsPageTest, DeleteAndCancelLeaveTheRegistryAsItWas)
{
    StorePut("app.1.type", 1u), StorePut("app.1.pid", 97u), StorePut("app.1.name", "one");
    StorePut("app.2.type", 1u), StorePut("app.2.pid", 98u), StorePut("app.2.name", "two");
    StoreCommit();
    {
        SheetRun run;
        HWND page = run.Page();
        ASSERT_EQ(Items(page), 2);
        SelectItem(page, 0);
        // Deleting asks no question and opens no dialog, so the command can be sent directly and
        // the list checked right after.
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
        // No item is selected anew here: the first deletion removed item 1 and left the selection
        // on item 0, which this one removes.
        SendMessageW(page, WM_COMMAND, 12293, 0);
        EXPECT_EQ(Items(page), 0);
        EXPECT_FALSE(Enabled(page, 12292));
        EXPECT_FALSE(Enabled(page, 12293));
        EXPECT_TRUE(Enabled(page, 12291));
        run.Press(PSBTN_OK);
    }
    // Shows that deletions do reach the registry when the sheet is closed with OK, in contrast to
    // the cancelled run above.
    EXPECT_EQ(StoredUint("app.1.type"), -1);
    EXPECT_EQ(StoredUint("app.2.type"), -1);
}

TEST_F(SessionsPageTest, CleanAllErasesTheStoreAndEmptiesTheSessionList)
{
    StorePut("app.1.type", 1u), StorePut("app.1.pid", 97u), StorePut("app.1.name", "one");
    StoreCommit();
    ASSERT_TRUE(ParamsTreeExists());

    SheetRun run;
    ASSERT_EQ(Items(run.Page()), 1);
    run.Select(2);
    HWND system = run.Page();
    // Makes sure that the System page is in front before its button is pressed.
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
    // This erase reaches the registry without OK on the sheet, unlike the changes made on the
    // Sessions page.
    SendMessageW(confirm, WM_COMMAND, IDOK, 0);
    // The erase runs on the sheet's thread once the question has gone.
    EXPECT_TRUE(WaitFor([&] { return !ParamsTreeExists(); }));

    // Going back to the first tab activates the page, and that is when it sees g_cleanAllFlag and
    // empties its list.
    run.Select(0);
    EXPECT_EQ(Items(run.Page()), 0);
    EXPECT_TRUE(Enabled(run.Page(), 12291));
    EXPECT_FALSE(Enabled(run.Page(), 12292));
}

TEST_F(SessionsPageTest, TheEditDialogsDefaultLeavesTheSoftKeys)
{
    StorePut("app.1.type", 1u), StorePut("app.1.pid", 97u), StorePut("app.1.name", "one");
    // Type 0 is Telnet and not the first choice, so the wait for value 2 further down can succeed
    // only after the defaults have been applied.
    StorePut("app.97.host.type", 0u);
    StorePut("app.97.ansi.xmitMode.xmitWait", 500u);
    StorePut("app.97.ansi.softkeys.fkeyvalue.1", 0xE005u);
    StoreCommit();
    SheetRun run;
    HWND page = run.Page();
    SelectItem(page, 0);
    Click(page, 12292);
    HWND edit = WaitForDialog(L"one");
    ASSERT_NE(edit, nullptr);
    Click(edit, 12289);
    HWND confirm = WaitForDialog(L"Default");
    ASSERT_NE(confirm, nullptr);
    SendMessageW(confirm, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(confirm); }));
    HWND connection = GetDlgItem(edit, 12297);
    // The defaults are set on the sheet's thread once the question has gone; then the list shows the type stored.
    EXPECT_TRUE(WaitFor([&] {
        return SendMessageW(connection, CB_GETITEMDATA, SendMessageW(connection, CB_GETCURSEL, 0, 0), 0) == 2;
    }));
    // The Edit dialog is cancelled on purpose: Default has already written its changes, and they
    // must survive this.
    ASSERT_TRUE(CloseEditor(edit, IDCANCEL));
    EXPECT_EQ(run.Press(PSBTN_OK), 1);
    // Settings returned to their defaults are expected to be missing from the registry, while the
    // soft key keeps its stored value.
    EXPECT_EQ(StoredUint("app.97.host.type"), -1);
    EXPECT_EQ(StoredUint("app.97.ansi.xmitMode.xmitWait"), -1);
    EXPECT_EQ(StoredUint("app.97.ansi.softkeys.fkeyvalue.1"), 0xE005);
}

TEST_F(SessionsPageTest, AnSshSessionIsCommittedAsTheProgramReadsIt)
{
    SheetRun run;
    ASSERT_NE(run.Sheet(), nullptr);
    HWND page = run.Page();
    AddSession(page, "shell", 0);
    SelectItem(page, 0);
    Click(page, 12292);
    HWND edit = WaitForDialog(L"shell");
    ASSERT_NE(edit, nullptr);
    SendDlgItemMessageW(edit, 12297, CB_SETCURSEL, 3, 0); // SSH, not yet saved: the tree follows the list
    Click(edit, 12288);
    // The caption is put together from the name of the session's kind and the word for settings,
    // so it also shows that the ANSI tree was opened.
    HWND settings = WaitForDialog(L"ANSI Settings");
    ASSERT_NE(settings, nullptr);
    HWND tree = GetDlgItem(settings, 12384);
    // The session's stored type is still the default here, so this fails if the tree is built from
    // the store and not from the combo.
    ASSERT_EQ(TreeFind(tree, L"Host Connection Settings/Auto Login"), nullptr) << "no telnet login under SSH";

    struct Text {
        const wchar_t* path;
        const wchar_t* caption;
        const wchar_t* value;
    };
    for (const Text& t : {Text{L"Host Connection Settings/Host Address", L"Host Address", L"127.0.0.1"},
                          Text{L"Host Connection Settings/Login/Username", L"Username", L"olv"},
                          Text{L"Host Connection Settings/Login/Password", L"Password", L"s3cret!"}}) {
        HTREEITEM item = TreeFind(tree, t.path);
        ASSERT_NE(item, nullptr);
        // Each of these entries opens an editor of its own, titled with the entry's caption, which
        // must be closed before the next is started.
        TreeEdit(tree, item);
        HWND editor = WaitForDialog(t.caption);
        ASSERT_NE(editor, nullptr);
        SetDlgItemTextW(editor, 12800, t.value);
        ASSERT_TRUE(CloseEditor(editor));
    }
    const std::wstring compression = L"Host Connection Settings/SSH Options/Compression/Compression";
    const std::wstring before = TreeText(tree, TreeFind(tree, compression));
    TreeEdit(tree, TreeFind(tree, compression));
    // This entry changes in place without a dialog, so the test waits for its text to differ from
    // what it was.
    ASSERT_TRUE(WaitFor([&] { return TreeText(tree, TreeFind(tree, compression)) != before; }));
    TreeEdit(tree, TreeFind(tree, L"Host Connection Settings/SSH Options/Ciphers/SSH-1 Default"));
    HWND cipher = WaitForDialog(L"SSH-1 Default");
    ASSERT_NE(cipher, nullptr);
    // The position in the list is not the stored value: position 2 is expected as 6 under
    // ciphers.default.
    SendDlgItemMessageW(cipher, 12803, CB_SETCURSEL, 2, 0); // Blowfish
    ASSERT_TRUE(CloseEditor(cipher));
    // The tree must show asterisks in place of the password that was typed.
    EXPECT_EQ(TreeText(tree, TreeFind(tree, L"Host Connection Settings/Login/Password")), L"Password: *******");
    ASSERT_TRUE(CloseEditor(settings));
    ASSERT_TRUE(CloseEditor(edit));
    EXPECT_EQ(StoredUint("app.97.host.type"), -1) << "nothing is committed before OK";
    EXPECT_EQ(run.Press(PSBTN_OK), 1);

    // The registry holds the session in the store's layout, the password protected...
    for (const auto& [key, value] : std::initializer_list<std::pair<const char*, long long>>{
             {"app.1.type", 1}, {"app.1.pid", 97}, {"app.97.host.type", 103}, {"app.97.host.ssh.ciphers.default", 6}})
        EXPECT_EQ(StoredUint(key), value) << key;
    EXPECT_EQ(StoredText("app.1.name"), "shell");
    EXPECT_EQ(StoredText("app.97.host.addr"), "127.0.0.1");
    const std::string password = RegistryData(L"app\\97\\host\\login\\password");
    // The raw data must begin with the 8-character mark of a protected value, and the check after
    // it makes sure that the typed text does not appear in it.
    EXPECT_EQ(password.compare(0, 8, "OLVPROT1"), 0);
    EXPECT_EQ(password.find("s3cret"), std::string::npos);
    // ... and the program's store code reads the same values back, the password in clear.
    cfg_flushCache();
    EXPECT_EQ(ReadText("app.97.host.login.username"), "olv");
    EXPECT_EQ(ReadText("app.97.host.login.password"), "s3cret!");
    EXPECT_EQ(ReadText("app.97.host.addr"), "127.0.0.1");
    EXPECT_NE(RegistryData(L"app\\97\\host\\ssh\\compression\\enabled"), "<none>")
        << "the compression differs from its default and is stored";
}

} // namespace
