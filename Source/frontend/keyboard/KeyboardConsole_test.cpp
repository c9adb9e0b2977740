// The kbrd command typed on the debug console line, as an operator at a terminal types it: the console's own
// answer lines and the keys that reach the keyboard manager's receivers. Runs under serial_pty_rig.sh.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/console/ConsoleTestSupport.h"
#include "foundation/console/oslConsoleLineEditor.h"
#include "frontend/keyboard/KeyboardMgr.h"
#include "frontend/keyboard/KeyboardTestSupport.h"

namespace {

// Gives each test a running console with a peer that types at it, and a fresh keyboard manager
// whose input ends in the recording receiver. The console is a raw pointer owned by the fixture,
// which ends and deletes it in TearDown.
class PtyKbrd : public ::testing::Test {
protected:
    void SetUp() override
    {
        OLV_NEED_SERIAL_PAIRS(1);
        oslConsoleLineEditor::ResetProgramState();
        // A fatal assertion inside the helper returns only from the helper; this wrapper makes
        // SetUp stop as well.
        ASSERT_NO_FATAL_FAILURE(consoletest::StartPtyConsole(&peer, &console));
        std::string got;
        // Waiting for the first prompt keeps the start-up output out of the answer to the first
        // command.
        ASSERT_TRUE(peer->ReadUntil("\r\n >", &got));
        manager = std::make_unique<keytest::FreshManager>();
        ASSERT_EQ((*manager)->RegisterReceiver(&receiver, &receiver), OSL_OK);
    }
    void TearDown() override
    {
        manager.reset();  // the manager leaves the console before the console goes
        // TearDown also runs after a SetUp that failed, when the console may still be null.
        if (console) {
            EXPECT_EQ(console->End(), OSL_OK);
            delete console;
        }
    }
    std::string Command(const std::string& line) { return consoletest::TypeCommand(*peer, line); }

    std::unique_ptr<oslSerialTestPeer> peer;
    oslConsoleTask* console = nullptr;
    std::unique_ptr<keytest::FreshManager> manager;
    // Members are destroyed in reverse order, so this receiver goes before the manager member;
    // resetting the manager in TearDown keeps it from outliving a receiver registered with it.
    keytest::RecordingReceiver receiver;
};

TEST_F(PtyKbrd, KeysTypedOnTheConsoleReachTheReceivers)
{
    const std::string out = Command("kbrd kOK\\u000d");
    // The answer line repeats the escape as typed, while the receiver gets it decoded as the
    // single key 13.
    EXPECT_NE(out.find("sending keyboard input: OK\\u000d\r\n"), std::string::npos) << out;
    EXPECT_EQ(receiver.Keys(), (std::vector<uint16_t>{'O', 'K', 13}));
}

TEST_F(PtyKbrd, TouchesAndTheHelpLines)
{
    std::string out = Command("kbrd t120,45");
    EXPECT_NE(out.find("sending touch screen input: x=120,y=45\r\n"), std::string::npos) << out;
    EXPECT_EQ(receiver.Touches(), (std::vector<std::pair<int32_t, int32_t>>{{120, 45}}));

    // Without a comma and a second number the command answers with the touch help line alone and
    // sends no touch.
    out = Command("kbrd t120");
    EXPECT_NE(out.find("t[xPosition],[yPosition] - insert touch screen input\r\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("k[string]"), std::string::npos) << out;

    out = Command("kbrd help");
    EXPECT_NE(out.find("k[string] - insert key into keystream - \\uUUUU inserts hex code\r\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("t[xPosition],[yPosition] - insert touch screen input\r\n"), std::string::npos) << out;
    EXPECT_TRUE(receiver.Keys().empty());
    // The one touch is from the first command, so neither the incomplete command nor the help
    // request added another.
    EXPECT_EQ(receiver.Touches().size(), 1u);
}

}  // namespace
