/*
 * Tests the debug levels, the trace filter and the "rman" command in two ways: by calling the
 * command handler directly while a recorder collects the output, and by typing the command on a
 * console over a serial line. Both fixtures start the radio manager before they fetch the debug
 * object. That object is one shared instance whose levels outlast a test, so the tests depend on
 * each other leaving all levels at zero.
 */
#include "connections/RmanDebug.h"

#include <gtest/gtest.h>

#include <memory>

#include "connections/ConnectionsTestKit.h"
#include "connections/RmanSession.h"
#include "foundation/console/ConsoleTestSupport.h"
#include "foundation/console/oslConsoleTask.h"
#include "foundation/serial/oslSerialTestPeer.h"

using namespace conntest;

namespace {

// Builds the level listing expected after a "d" command. The arguments follow the printed order,
// in which SSH comes fourth and RmanTask last, not the order of RmanModule. The line end is a
// parameter because the direct handler gives "\n" while the serial console gives "\r\n".
std::string Levels(unsigned c, unsigned d, unsigned t, unsigned s, unsigned n, unsigned r, const char* nl)
{
    char text[512];
    std::snprintf(text, sizeof(text),
                  "r> Debug Levels: Cellular802 %u%sr>               TCPDirect   %u%sr>               Telnet      %u%s"
                  "r>               SSH         %u%sr>               NarrowBand  %u%sr>               RmanTask    %u%s",
                  c, nl, d, nl, t, nl, s, nl, n, nl, r, nl);
    return text;
}

// Compared as a whole with the handler's output, so a changed word or blank in the help must be
// changed here too.
const char HELP[] =
    "r> Rman console commands:\nr>   d [c/d/t/s/n/r] # Set debug level for Cellular 802,\n"
    "r>                     TCP Direct, Telnet, SSH, NarrowBand\nr>                     or Rman.\n"
    "r>   s # a/v [z]       Print statistics for terminal #\nr>                     a=ANSI, v=VORN.  z - zero statistics\n";

class RmanCommand : public ::testing::Test {
protected:
    // The levels may hold what an earlier test in the same process set, hence the reset before the
    // test as well as after it.
    void SetUp() override
    {
        ASSERT_EQ(cfg_init(), OSL_OK);
        ASSERT_NE(StartRadioManager(), nullptr);
        debug = RmanDebug::GetInstance();
        ASSERT_NE(debug, nullptr);
        for (int m = 0; m < RMAN_MODULE_COUNT; ++m)
            debug->SetLevel(m, 0);
    }
    void TearDown() override
    {
        for (int m = 0; m < RMAN_MODULE_COUNT; ++m)
            debug->SetLevel(m, 0);
    }
    std::string Run(const char* text)
    {
        // Without this the result would also hold traces recorded since the last command, for
        // instance from opening a session.
        traces.Clear();
        debug->HandleCommand(text);
        return traces.Text();
    }
    RmanDebug* debug = nullptr;
    TraceRecorder traces;
};

TEST_F(RmanCommand, SetsLevelsAndPrintsThem)
{
    // The rows build on each other: each starts from the levels the row before it left. After "d s
    // 3" the row "D T 4" sets Telnet to 4 and still expects SSH at 3, so a row cannot be moved or
    // removed without recomputing those below it.
    struct Case {
        const char* command;
        unsigned c, d, t, s, n, r;  // levels afterwards
    } cases[] = {
        {"d s 3", 0, 0, 0, 3, 0, 0},
        {"D T 4", 0, 0, 4, 3, 0, 0},
        {"d c 1", 1, 0, 4, 3, 0, 0},
        {"d x 7", 1, 0, 4, 3, 0, 0},  // no such module: nothing set
        {"d", 1, 0, 4, 3, 0, 0},
        {"d 2", 2, 2, 2, 2, 2, 2},
        {"d r 9", 2, 2, 2, 2, 2, 9},
        {"d n 5", 2, 2, 2, 2, 5, 9},
        {"d d 0", 2, 0, 2, 2, 5, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Text and stored levels are checked separately, which also catches a level printed under
        // one module's name but kept under another's number.
        EXPECT_EQ(Run(c.command), Levels(c.c, c.d, c.t, c.s, c.n, c.r, "\n"));
        EXPECT_EQ(debug->GetLevel(RMAN_MOD_CELLULAR802), c.c);
        EXPECT_EQ(debug->GetLevel(RMAN_MOD_TCPDIRECT), c.d);
        EXPECT_EQ(debug->GetLevel(RMAN_MOD_TELNET), c.t);
        EXPECT_EQ(debug->GetLevel(RMAN_MOD_SSH), c.s);
        EXPECT_EQ(debug->GetLevel(RMAN_MOD_NARROWBAND), c.n);
        EXPECT_EQ(debug->GetLevel(RMAN_MOD_RMANTASK), c.r);
    }
}

// Telnet stands at 2 and the others at 0 from SetUp. A level 0 trace passes even there, since 0 is
// at least 0. The last trace uses module 2 + 6 = 8, which modulo 6 is Telnet again, and its level
// 1 is within 2.
TEST_F(RmanCommand, TracesPrintOnlyUpToTheirModulesLevel)
{
    debug->SetLevel(RMAN_MOD_TELNET, 2);
    traces.Clear();
    RmanLog(RMAN_MOD_TELNET, 2, "shown %d\n", 2);
    RmanLog(RMAN_MOD_TELNET, 3, "hidden\n");
    RmanLog(RMAN_MOD_SSH, 1, "hidden too\n");
    RmanLog(RMAN_MOD_SSH, 0, "level zero always\n");
    RmanLog(RMAN_MOD_TELNET + RMAN_MODULE_COUNT, 1, "modulo six\n");
    EXPECT_EQ(traces.Text(), "shown 2\nlevel zero always\nmodulo six\n");
}

// The number in the command is the terminal number (12), not the application index (170). An open
// ANSI session with that terminal answers "Not Supported", asking for VORN finds none, and a
// command without the type letter prints nothing. After Close the first command finds no session
// either.
TEST_F(RmanCommand, PrintsStatisticsOrTheReasonThereAreNone)
{
    ASSERT_EQ(PutInt(11, "app.%d.host.type", 170), OSL_OK);
    ASSERT_EQ(PutInt(12, "app.%d.ansi.termno", 170), OSL_OK);
    ASSERT_EQ(PutBool(false, "app.%d.ansi.autoid.enabled", 170), OSL_OK);
    RecordingReceiver receiver;
    RmanSession s;
    s.Init();
    ASSERT_EQ(s.Open(170, RMAN_APP_ANSI, 0, &receiver), OSL_OK);
    EXPECT_EQ(Run("s 12 a"), "Not Supported\n");
    EXPECT_EQ(Run("S 12 A z"), "Not Supported\n");
    EXPECT_EQ(Run("s 12 v"), "Not Found\n");
    EXPECT_EQ(Run("s 12"), "");
    EXPECT_EQ(Run("s"), "");
    EXPECT_EQ(s.Close(), OSL_OK);
    EXPECT_EQ(Run("s 12 a"), "Not Found\n");
}

TEST_F(RmanCommand, AnythingElsePrintsTheHelp)
{
    // Covers an unknown word, empty text and leading blanks before an unknown letter.
    for (const char* text : {"x", "", "help", "  q 1 2"})
        EXPECT_EQ(Run(text), HELP) << text;
}

// The command typed on the debug console, over a real serial line (serial_pty_rig.sh).
class PtyRman : public ::testing::Test {
protected:
    void SetUp() override
    {
        OLV_NEED_SERIAL_PAIRS(1);
        ASSERT_EQ(cfg_init(), OSL_OK);
        ASSERT_NO_FATAL_FAILURE(consoletest::StartPtyConsole(&peer, &console));
        std::string got;
        // Waits for the prompt first, so that the start-up output is not taken for the reply to a
        // command.
        ASSERT_TRUE(peer->ReadUntil("\r\n >", &got));
        ASSERT_NE(StartRadioManager(), nullptr);
        RmanDebug* debug = RmanDebug::GetInstance();
        ASSERT_NE(debug, nullptr);
        // GetInstance alone does not start the thread, and typed commands are handled from its
        // queue, so a stopped thread would leave them unanswered.
        ASSERT_TRUE(debug->IsRunning());
        ASSERT_EQ(debug->RegisterConsole(), OSL_OK);
    }
    void TearDown() override
    {
        // Still null when SetUp ended before the console was started.
        if (console) {
            console->End();
            console->ClosePort();
        }
    }
    std::string Command(const std::string& line) { return consoletest::TypeCommand(*peer, line); }
    std::unique_ptr<oslSerialTestPeer> peer;
    oslConsoleTask* console = nullptr;
};

TEST_F(PtyRman, SetsLevelsAndShowsStatisticsOverTheConsole)
{
    std::string out = Command("rman d t 3");
    // Expects the five other levels at 0, which holds because the tests before it put them back.
    EXPECT_NE(out.find(Levels(0, 0, 3, 0, 0, 0, "\r\n")), std::string::npos) << out;
    out = Command("rman d 1");
    EXPECT_NE(out.find(Levels(1, 1, 1, 1, 1, 1, "\r\n")), std::string::npos) << out;
    EXPECT_EQ(RmanDebug::GetInstance()->GetLevel(RMAN_MOD_SSH), 1u);

    ASSERT_EQ(PutInt(11, "app.%d.host.type", 171), OSL_OK);
    ASSERT_EQ(PutInt(44, "app.%d.ansi.termno", 171), OSL_OK);
    RecordingReceiver receiver;
    RmanSession s;
    s.Init();
    ASSERT_EQ(s.Open(171, RMAN_APP_ANSI, 0, &receiver), OSL_OK);
    out = Command("rman s 44 a");
    EXPECT_NE(out.find("Not Supported"), std::string::npos) << out;
    out = Command("rman s 44 v");
    EXPECT_NE(out.find("Not Found"), std::string::npos) << out;
    out = Command("rman what");
    EXPECT_NE(out.find("r> Rman console commands:\r\n"), std::string::npos) << out;
    EXPECT_EQ(s.Close(), OSL_OK);
    // Returns the shared levels to zero for whatever test runs next.
    Command("rman d 0");
}

}  // namespace
