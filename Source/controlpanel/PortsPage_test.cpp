/*
 * Tests PortTest both directly and through the running applet sheet. The direct tests give it a
 * missing device, a plain file and a real line; the sheet test clicks its way through the list,
 * the port dialog and the advanced dialog, naming controls by plain numbers, and reads the store
 * after the sheet's OK. The fixture calls FreshStore before and after its tests, so that settings
 * from one do not reach the next.
 */
#include "controlpanel/PortsPage.h"

#include <string>

#include "controlpanel/CplTestSupport.h"
#include "foundation/serial/oslSerialTestPeer.h"

using namespace cpltest;

namespace {

std::wstring Loaded(UINT id)
{
    wchar_t text[300] = {};
    LoadStringW(Applet(), id, text, 300);
    return text;
}

// The texts of a dialog's static controls, one after the other (a message box's text among them).
std::wstring StaticTexts(HWND dialog)
{
    std::wstring all;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t cls[32] = {}, text[300] = {};
        GetClassNameW(child, cls, 32);
        if (_wcsicmp(cls, L"Static") != 0) continue;
        GetWindowTextW(child, text, 300);
        all += text;
    }
    return all;
}

class PortTestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(Applet(), nullptr);
        CplSetInstance(Applet());
        FreshStore();
    }
    void TearDown() override { FreshStore(); }
};

TEST(PortTestText, IsThe96PrintableCharactersWithThePercentSignTwice)
{
    const std::string text = PortsPage::kTestText;
    ASSERT_EQ(text.size(), 96u);
    std::string expected;
    // From space to '~' there are 95 characters; the second '%' makes 96.
    for (char c = ' '; c <= '~'; ++c) {
        expected += c;
        if (c == '%') expected += c;
    }
    EXPECT_EQ(text, expected);
}

TEST_F(PortTestTest, PortsThatCannotBeUsedSayWhyAndNothingIsWritten)
{
    wchar_t file[MAX_PATH], dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    // A unique number of 0 makes the call create the file, empty, so PortTest can open it and
    // fails only at the setup.
    GetTempFileNameW(dir, L"olv", 0, file);
    // Not 0, so that the check below proves PortTest clears it.
    uint32_t written = 99;
    EXPECT_EQ(PortsPage::PortTest(1, L"", &written), L"") << "without a name nothing happens";
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(PortsPage::PortTest(1, L"\\\\.\\OLVNOSUCHPORT", &written), Loaded(17197));
    // A file is no port: it cannot be set up, and the text is never written into it.
    EXPECT_EQ(PortsPage::PortTest(1, file, &written), L"Initialize failed: 8");
    EXPECT_EQ(written, 0u);
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    ASSERT_TRUE(GetFileAttributesExW(file, GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeLow, 0u);

    DeleteFileW(file);
}

// Run through the serial pty rig: COM1 is the port under test, COM5 the far end of the line.
TEST_F(PortTestTest, ThePortsTabEditsACustomPortAndTestsIt)
{
    SheetRun run(1);
    ASSERT_NE(run.Sheet(), nullptr);
    HWND page = run.Page();
    HWND list = GetDlgItem(page, 12416);
    ASSERT_GE(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 2);
    Click(page, 12292); // item 0: Custom 1
    HWND port = WaitForDialog(L"Custom 1");
    ASSERT_NE(port, nullptr);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(port, 12420))) << "a custom port's name is typed here";
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(port, 12297))) << "the connection type is for RF modems only";
    SendDlgItemMessageW(port, 12418, CB_SETCURSEL, 4, 0); // RF Modem
    // CB_SETCURSEL sends the dialog no CBN_SELCHANGE, so the notification that makes it enable the
    // connection type is sent by hand.
    SendMessageW(port, WM_COMMAND, MAKEWPARAM(12418, CBN_SELCHANGE), 0);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(port, 12297)));
    SendDlgItemMessageW(port, 12418, CB_SETCURSEL, 1, 0); // Serial
    SendMessageW(port, WM_COMMAND, MAKEWPARAM(12418, CBN_SELCHANGE), 0);
    // Without a name a port in use is not saved.
    SendMessageW(port, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(IsWindow(port));
    SetDlgItemTextW(port, 12420, L"\\\\.\\OLVNOSUCHPORT");

    // The advanced dialog opens only with a name and a mode. Both are so far just entered in the
    // port dialog, whose OK was refused, so the test below runs on the typed name.
    Click(port, 12288);
    HWND advanced = WaitForDialog(L"Advanced Port Settings");
    ASSERT_NE(advanced, nullptr);
    HWND tree = GetDlgItem(advanced, 12432);
    EXPECT_NE(TreeFind(tree, L"Character Set"), nullptr);
    EXPECT_EQ(TreeFind(tree, L"Network Listening Port"), nullptr);
    Click(advanced, 12294);
    HWND message = WaitForDialog(L"");
    ASSERT_NE(message, nullptr);
    // The message must come first; other static texts may follow it.
    EXPECT_EQ(StaticTexts(message).find(Loaded(17197)), 0u);
    SendMessageW(message, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(message); }));
    ASSERT_TRUE(CloseEditor(advanced));
    ASSERT_TRUE(CloseEditor(port));
    EXPECT_EQ(run.Press(PSBTN_OK), 1);
    EXPECT_EQ(StoredUint("serial.1.mode"), 1);
    EXPECT_EQ(StoredText("serial.custom.1.name"), "\\\\.\\OLVNOSUCHPORT");
}

using PtyPortTest = PortTestTest;

TEST_F(PtyPortTest, TheTestWritesExactlyTheTestTextAndRetriesZeroWritesNothing)
{
    ASSERT_GE(oslSerialTestPeer::Pairs(), 1) << "needs the serial pty rig";
    oslSerialTestPeer peer(1);
    ASSERT_TRUE(peer.IsOpen());
    StorePut("serial.1.baud", 8u); // 19.2 k, as the peer listens
    StorePut("serial.1.retries", 3u);
    StoreCommit();
    uint32_t written = 0;
    EXPECT_EQ(PortsPage::PortTest(1, L"COM1", &written), L"");
    EXPECT_EQ(written, 96u);
    std::string got;
    // '~' is the last character of the text. Reading on for a while catches surplus bytes, so the
    // comparison proves that exactly the text was sent.
    EXPECT_TRUE(peer.ReadUntil("~", &got, 20000));
    got += peer.ReadFor(2000);
    EXPECT_EQ(got, PortsPage::kTestText);

    const DWORD zero = 0;
    StoreRaw(L"serial\\1\\retries", &zero, 4, REG_DWORD);
    cfg_flushCache();
    // With 0 retries the write loop never starts: the port is opened and set up, but the answer is
    // the timeout text and nothing reaches the line.
    EXPECT_EQ(PortsPage::PortTest(1, L"COM1", &written), Loaded(17198));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(peer.ReadFor(2000), "");
}

} // namespace
