/*
 * Checks the Default button through a running property sheet. The test fills the store, opens the
 * sheet, declines the question, then accepts it, and looks at the tree's labels and, after the
 * sheet's OK, at the stored values. The fixture starts and ends with a fresh store, so the
 * settings of one test do not reach the next.
 */
#include "controlpanel/SystemPage.h"

#include <cpl.h>

#include "controlpanel/CplTestSupport.h"

using namespace cpltest;

namespace {

class SystemPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(Applet(), nullptr);
        FreshStore();
    }
    void TearDown() override { FreshStore(); }
    // Presses Default or Clean All and answers its confirmation.
    static void Confirmed(HWND page, int button, const wchar_t* title, int answer)
    {
        Click(page, button);
        HWND confirm = WaitForDialog(title);
        ASSERT_NE(confirm, nullptr);
        // Sends the command that the button itself would send. The ASSERT macros return from the
        // function at once, which is why it has no result.
        SendMessageW(confirm, WM_COMMAND, answer, 0);
        ASSERT_TRUE(WaitFor([&] { return !IsWindow(confirm); }));
    }
};

TEST_F(SystemPageTest, DefaultResetsAllButTheAudioMethodAndTheVoiceAddOn)
{
    // Two keys that Default must keep, the audio method and the voice session, are mixed with two
    // it must reset.
    StorePut("system.sound.audiomethod", 2u);
    StorePut("system.sound.wavefile.normal", "ding.wav");
    StorePut("system.voice.session", 3u);
    StorePut("system.windowproperties.softkeys.size", 30u);
    StoreCommit();
    SheetRun run(2);
    ASSERT_NE(run.Sheet(), nullptr);
    HWND page = run.Page();
    HWND tree = GetDlgItem(page, 12544);
    EXPECT_EQ(TreeText(tree, TreeFind(tree, L"User Feedback/Audio Method/Normal")), L"Normal: ding.wav");

    const auto normal = [&] { return TreeText(tree, TreeFind(tree, L"User Feedback/Audio Method/Normal")); };
    Confirmed(page, 12289, L"Default", IDCANCEL);
    // Default acts on the sheet's thread once its question has gone: a question asked again and cancelled
    // shows that the first answer has been dealt with.
    Confirmed(page, 12289, L"Default", IDCANCEL);
    EXPECT_EQ(normal(), L"Normal: ding.wav");
    Confirmed(page, 12289, L"Default", IDOK);
    EXPECT_TRUE(WaitFor([&] { return normal() == L"Normal: /windows/default.wav"; }))
        << "the items show the defaults: " << std::string(normal().begin(), normal().end());
    EXPECT_EQ(TreeText(tree, TreeFind(tree, L"User Feedback/Audio Method")), L"Audio Method: Wav");
    EXPECT_EQ(run.Press(PSBTN_OK), 1);

    EXPECT_EQ(StoredUint("system.sound.audiomethod"), 2);
    EXPECT_EQ(StoredUint("system.voice.session"), 3);
    // The reset keys no longer give ding.wav and 30, while 2 and 3 came through.
    EXPECT_EQ(StoredText("system.sound.wavefile.normal"), "<none>");
    EXPECT_EQ(StoredUint("system.windowproperties.softkeys.size"), -1);
}

} // namespace
