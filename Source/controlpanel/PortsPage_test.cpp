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
    GetTempFileNameW(dir, L"olv", 0, file);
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
    EXPECT_TRUE(peer.ReadUntil("~", &got, 20000));
    got += peer.ReadFor(2000);
    EXPECT_EQ(got, PortsPage::kTestText);

    const DWORD zero = 0;
    StoreRaw(L"serial\\1\\retries", &zero, 4, REG_DWORD);
    cfg_flushCache();
    EXPECT_EQ(PortsPage::PortTest(1, L"COM1", &written), Loaded(17198));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(peer.ReadFor(2000), "");
}

} // namespace
