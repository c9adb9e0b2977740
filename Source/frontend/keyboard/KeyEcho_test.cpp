/*
 * Checks the echo and script lines twice: first as plain text from the format functions, then end
 * to end through the real console. The second test records keys and a touch to a file in the
 * temporary directory, compares the file's bytes, and plays it back into a receiver, so the
 * recorded form and the kbrd command are held to the same syntax.
 */
#include "frontend/keyboard/KeyEcho.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

#include "foundation/console/oslConsoleTask.h"
#include "frontend/keyboard/KeyboardTestSupport.h"

namespace {

TEST(KeyEcho, LinesOfOneKey)
{
    struct Case {
        int32_t slot;
        const char* name;
        uint16_t key;
        bool secret;
        const char* echo;
        const char* script;
    };
    // The rows cover zero padding (7 becomes 0007), lower-case hexadecimal digits, and a null
    // name, which prints like an empty one.
    const Case cases[] = {
        {1, "Telnet", 0x0041, false, "KeyBoard Input to 1.Telnet: U0041", "kbrd k\\u0041"},
        {12, "", 0xE0A1, false, "KeyBoard Input to 12.: Ue0a1", "kbrd k\\ue0a1"},
        {3, "Host", 0x0073, true, "KeyBoard Input to 3.Host: U****", "kbrd k*"},
        {3, nullptr, 0x0007, false, "KeyBoard Input to 3.: U0007", "kbrd k\\u0007"},
    };
    for (const Case& c : cases) {
        char line[96];
        EXPECT_EQ(KeyEcho_FormatEcho(line, sizeof line, c.slot, c.name, c.key, c.secret),
                  static_cast<int>(strlen(c.echo)));
        EXPECT_STREQ(line, c.echo);
        EXPECT_EQ(KeyEcho_FormatScript(line, sizeof line, c.key, c.secret), static_cast<int>(strlen(c.script)));
        EXPECT_STREQ(line, c.script);
    }
    // Eight bytes hold seven characters and the terminator, so both the text and the returned
    // length stop at 7.
    char tiny[8];
    EXPECT_EQ(KeyEcho_FormatEcho(tiny, sizeof tiny, 1, "a long session name", 0x41, false), 7);
    EXPECT_STREQ(tiny, "KeyBoar");
    EXPECT_EQ(KeyEcho_FormatScript(nullptr, 10, 0x41, false), 0);
}

// Keys recorded into the console's script file replay through kbrd as the same keys; secret keys are
// recorded only as the mask character, and the typed character is nowhere in the file.
TEST(KeyEcho, RecordedScriptReplaysTheKeysAndHoldsNoSecret)
{
    // Starting from an error value means the assertion passes only if GetInstance itself reports
    // success.
    oslStatus status = OSL_ERROR;
    oslConsoleTask* console = oslConsoleTask::GetInstance(&status);
    ASSERT_EQ(status, OSL_OK);
    char dir[MAX_PATH];
    ASSERT_GT(GetTempPathA(sizeof dir, dir), 0u);
    const std::string path = std::string(dir) + "olv_keyecho_script.txt";
    console->ExecuteCommandLine(("script path " + path).c_str());
    console->ExecuteCommandLine("script record");
    ASSERT_NE(console->GetScriptFile(), nullptr);

    KeyEchoSwitches on;
    on.echo = true;
    on.record = true;
    KeyEcho_Key(on, 1, "Telnet", 'u', false);
    KeyEcho_Key(on, 1, "Telnet", 0xE0A0, false);
    KeyEcho_Key(on, 1, "Telnet", 'Q', true);
    KeyEcho_Key(on, 1, "Telnet", 'Z', true);
    KeyEcho_Key(KeyEchoSwitches{}, 1, "Telnet", 'n', false);  // neither switch: nothing recorded
    KeyEcho_Touch(on, 1, "Telnet", 12, 3);
    console->ExecuteCommandLine("script stop");

    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    // Six calls leave five lines, since the one with both switches off writes nothing. The binary
    // read keeps line ends as they are on disk, so a carriage return would fail the comparison.
    EXPECT_EQ(text.str(), "kbrd k\\u0075\nkbrd k\\ue0a0\nkbrd k*\nkbrd k*\nkbrd t12,3\n");

    keytest::FreshManager manager;
    keytest::RecordingReceiver receiver;
    // The receiver has to be registered before playback starts, or the replayed keys would have
    // nowhere to be collected.
    manager->RegisterReceiver(&receiver, &receiver);
    console->ExecuteCommandLine("script play");
    // A masked key comes back as a literal asterisk, so replay keeps the number of secret keys but
    // not their values.
    EXPECT_EQ(receiver.Keys(), (std::vector<uint16_t>{'u', 0xE0A0, '*', '*'}));
    EXPECT_EQ(receiver.Touches(), (std::vector<std::pair<int32_t, int32_t>>{{12, 3}}));
    DeleteFileA(path.c_str());
}

}  // namespace
