// Telnet direct against the real telnetd that telnetd_fixture.sh starts on loopback (a ctest fixture), with a
// recording receiver standing in for the ANSI session.
#include "connections/TelnetDirectProtocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "connections/ConnectionsTestKit.h"
#include "connections/RmanSession.h"
#include "connections/RmanTask.h"

using namespace conntest;

namespace {

const std::string SOFT_RESET = "\x1b[!p";

struct TelnetHost {
    bool ok = false;
    int port = 0;
    std::string user, password, error;
};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The fixture's state directory arrives as a Unix path; Wine shows the Unix root as drive Z:.
TelnetHost FindTelnetHost()
{
    TelnetHost h;
    const char* dir = std::getenv("OLV_TELNETD_DIR");
    if (!dir || !*dir) {
        h.error = "OLV_TELNETD_DIR is not set: run these tests through ctest, which starts the telnetd fixture";
        return h;
    }
    std::string base = std::string("Z:") + dir;
    for (char& c : base)
        if (c == '/')
            c = '\\';
    h.port = std::atoi(ReadFile(base + "\\port").c_str());
    h.user = ReadFile(base + "\\user");
    h.password = ReadFile(base + "\\password");
    h.ok = h.port > 0 && !h.user.empty() && !h.password.empty();
    if (!h.ok)
        h.error = "the telnetd fixture left no port, user or password in " + base;
    return h;
}

class TelnetDirect : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(cfg_init(), OSL_OK);
        ASSERT_NE(StartRadioManager(), nullptr);
        host = FindTelnetHost();
        ASSERT_TRUE(host.ok) << host.error;
    }
    void TearDown() override
    {
        if (session.GetHandle())
            session.Close();
        for (int m = 0; m < RMAN_MODULE_COUNT; ++m)
            RmanDebug::GetInstance()->SetLevel(m, 0);
    }
    // Telnet settings of session n; addr may be empty (the user is asked).
    void Settings(int n, const char* addr, bool withoutUserAction, bool autoLogin, const std::string& password)
    {
        ASSERT_EQ(PutInt(0, "app.%d.host.type", n), OSL_OK);
        ASSERT_EQ(PutString(addr, "app.%d.host.addr", n), OSL_OK);
        ASSERT_EQ(PutInt(host.port, "app.%d.host.port", n), OSL_OK);
        ASSERT_EQ(PutBool(false, "app.%d.host.port.default", n), OSL_OK);
        ASSERT_EQ(PutBool(withoutUserAction, "app.%d.host.withoutusersaction", n), OSL_OK);
        ASSERT_EQ(PutBool(autoLogin, "app.%d.host.autologinenable", n), OSL_OK);
        ASSERT_EQ(PutString(host.user.c_str(), "app.%d.host.autologinuser", n), OSL_OK);
        ASSERT_EQ(PutString(password.c_str(), "app.%d.host.autologinpword", n), OSL_OK);
    }
    void Open(int n)
    {
        session.Init();
        ASSERT_EQ(session.Open(n, RMAN_APP_ANSI, 0, &receiver), OSL_OK);
    }
    void Type(const std::string& keys) { ASSERT_EQ(session.Send('R', keys.data(), static_cast<int>(keys.size())), OSL_OK); }

    TelnetHost host;
    RecordingReceiver receiver;
    RmanSession session;
};

TEST_F(TelnetDirect, LogsInAutomaticallyAndRunsACommand)
{
    TraceRecorder traces;
    RmanDebug::GetInstance()->HandleCommand("d 9");
    Settings(161, "127.0.0.1", true, true, host.password);
    Open(161);
    ASSERT_TRUE(receiver.WaitForText(SOFT_RESET + "Connecting...\n\r", 3000));
    ASSERT_TRUE(receiver.WaitForText("login:", 10000)) << receiver.Data();
    ASSERT_TRUE(receiver.WaitForText("$ ", 15000)) << receiver.Data();
    receiver.Clear();
    Type("echo OLV_$((6*7))_MARK\r");
    ASSERT_TRUE(receiver.WaitForText("OLV_42_MARK", 10000)) << receiver.Data();
    EXPECT_GE(receiver.Count('H'), 1);
    EXPECT_EQ(receiver.Count('I'), 0);
    EXPECT_EQ(receiver.contractErrors, 0);

    char status[512];
    ASSERT_EQ(RmanTask::GetInstance(nullptr)->GetStatusText(session.GetHandle(), status, sizeof(status)), OSL_OK);
    EXPECT_EQ(std::string(status), "Host: 127.0.0.1\n\rPort: " + std::to_string(host.port) + "\n\rConnected.\n\r");
    // Every module traced at its highest level, and still the password appears nowhere.
    EXPECT_NE(traces.Text().find("Auto-login: password sent"), std::string::npos);
    EXPECT_EQ(traces.Text().find(host.password), std::string::npos);
    EXPECT_EQ(receiver.Data().find(host.password), std::string::npos);
}

TEST_F(TelnetDirect, AsksForTheHostAddressAndConnectsToTheTypedOne)
{
    Settings(162, "", false, true, host.password);
    Open(162);
    ASSERT_TRUE(receiver.WaitForText(SOFT_RESET + "Host Address: ", 5000));
    receiver.Clear();
    Type("127.0.0.19");
    Type("\x08");  // Backspace takes back the last character
    EXPECT_EQ(receiver.Data(), "127.0.0.19\b \b");
    Type(" \r");   // a blank is not part of an address
    ASSERT_TRUE(receiver.WaitForText("127.0.0.19\b \b\n\rConnecting...\n\r[Press ESC to cancel]\n\r", 5000))
        << receiver.Data();
    ASSERT_TRUE(receiver.WaitForText("$ ", 15000)) << receiver.Data();
    receiver.Clear();
    Type("echo typed_$((2+3))\r");
    ASSERT_TRUE(receiver.WaitForText("typed_5", 10000)) << receiver.Data();
}

TEST_F(TelnetDirect, AWrongPasswordDropsTheConnectionAndReturnsToThePrompt)
{
    Settings(163, "127.0.0.1", false, true, "not-the-password");
    Open(163);
    const std::string enter = SOFT_RESET + "[Press ENTER to connect]\n\r";
    ASSERT_TRUE(receiver.WaitForText(enter, 5000));
    receiver.Clear();
    Type("\r");
    ASSERT_TRUE(receiver.WaitForText("Connecting...\n\r[Press ESC to cancel]\n\r", 5000));
    ASSERT_TRUE(receiver.WaitForCount('I', 1, 20000)) << receiver.Data();
    ASSERT_TRUE(receiver.WaitForText(enter, 5000)) << receiver.Data();
    std::string shown = receiver.Data();
    EXPECT_NE(shown.find("Password:"), std::string::npos);
    EXPECT_EQ(shown.find("incorrect"), std::string::npos);  // the block with the failure text is not shown
    Sleep(1500);
    EXPECT_EQ(receiver.Count('I'), 1);  // waits at the Enter prompt: no new attempt on its own
    char status[512];
    ASSERT_EQ(RmanTask::GetInstance(nullptr)->GetStatusText(session.GetHandle(), status, sizeof(status)), OSL_OK);
    EXPECT_NE(std::string(status).find("Not Connected."), std::string::npos);
}

TEST_F(TelnetDirect, ARefusedPasswordIsNotRetriedWithoutLimit)
{
    Settings(164, "127.0.0.1", true, true, "still-wrong");
    Open(164);
    const int limit = TelnetDirectProtocol::MAX_LOGIN_FAILURES;
    ASSERT_TRUE(receiver.WaitForCount('I', limit, 60000)) << receiver.Data();
    ASSERT_TRUE(receiver.WaitForText(SOFT_RESET + "[Press ENTER to connect]\n\r", 3000)) << receiver.Data();
    Sleep(5000);
    EXPECT_EQ(receiver.Count('I'), limit);
}

TEST_F(TelnetDirect, EscCancelsAConnectionAttempt)
{
    uint16_t port;
    {
        WinsockUser ws;
        LoopbackPeer probe;
        port = probe.port;  // nothing listens there any more
    }
    Settings(165, "127.0.0.1", false, false, "");
    ASSERT_EQ(PutInt(port, "app.%d.host.port", 165), OSL_OK);
    Open(165);
    EXPECT_EQ(session.Send('R', "\r", 1), OSL_OK);
    ASSERT_TRUE(receiver.WaitForText("[Press ESC to cancel]\n\r", 5000));
    receiver.Clear();
    Type("\x1b");
    EXPECT_EQ(receiver.Count('I'), 1);
    EXPECT_EQ(receiver.Data(), SOFT_RESET + "[Press ENTER to connect]\n\r");
    session.Close();

    // Without user action the protocol keeps trying; keys typed meanwhile are reported as not sent.
    ASSERT_EQ(PutBool(true, "app.%d.host.withoutusersaction", 165), OSL_OK);
    RecordingReceiver other;
    RmanSession s;
    s.Init();
    ASSERT_EQ(s.Open(165, RMAN_APP_ANSI, 0, &other), OSL_OK);
    EXPECT_EQ(other.Data(), SOFT_RESET + "Connecting...\n\r");
    EXPECT_EQ(s.Send('R', "ls\r", 3), OSL_ERROR);
    EXPECT_EQ(s.Close(), OSL_OK);
}

// A megabyte from the host's shell in one go, part of it while the session takes nothing: it arrives whole and
// in order, nothing is delivered while the receiver has no room, and the shell's exit right after the burst
// reaches the session as a lost connection.
TEST_F(TelnetDirect, ABurstArrivesWholeAndInOrderThroughAFullReceiverAndTheCloseAfterItReachesTheSession)
{
    Settings(167, "127.0.0.1", false, true, host.password);
    GatedReceiver gated;
    RmanSession s;
    s.Init();
    ASSERT_EQ(s.Open(167, RMAN_APP_ANSI, 0, &gated), OSL_OK);
    ASSERT_NE(gated.WaitForText("[Press ENTER to connect]", 5000), std::string::npos);
    ASSERT_EQ(s.Send('R', "\r", 1), OSL_OK);
    const size_t prompt = gated.WaitForText("$ ", 20000);
    ASSERT_NE(prompt, std::string::npos) << gated.Data();
    const size_t end = GatedSeqBurst(
        gated, [&](const std::string& text) { return s.Send('R', text.data(), static_cast<int>(text.size())); },
        prompt, 512);
    ASSERT_NE(end, std::string::npos);
    Clock::time_point lost;
    EXPECT_TRUE(gated.WaitForEvent('I', end, 20000, &lost)) << "the close after the burst never reached the session";
    ASSERT_NE(gated.WaitForText("[Press ENTER to connect]", 5000, end), std::string::npos);
    EXPECT_EQ(s.Close(), OSL_OK);
}

TEST_F(TelnetDirect, EditsTheTypedHostAddress)
{
    Settings(166, "", false, false, "");
    TelnetDirectProtocol p(166, 0, 24, 80, &receiver);
    ASSERT_EQ(p.GetScreenState(), TelnetDirectProtocol::STATE_HOST_PROMPT);
    std::string fifty(50, '7');
    ASSERT_EQ(p.Send((fifty + "8").c_str(), 51, 'R'), OSL_OK);
    EXPECT_EQ(std::string(p.GetTypedAddress()), std::string(49, '7') + "8");  // the 51st replaces the 50th
    EXPECT_EQ(receiver.Data(), SOFT_RESET + "Host Address: " + fifty + "8");
    receiver.Clear();
    ASSERT_EQ(p.Send("\x7f", 1, 'R'), OSL_OK);  // DEL starts the address again
    EXPECT_STREQ(p.GetTypedAddress(), "");
    EXPECT_EQ(receiver.Data(), SOFT_RESET + "Host Address: ");
    receiver.Clear();
    ASSERT_EQ(p.Send("\x08\r\x01 ", 4, 'R'), OSL_OK);  // Backspace with nothing typed redraws; CR alone waits
    EXPECT_EQ(receiver.Data(), SOFT_RESET + "Host Address: ");
    EXPECT_EQ(p.GetScreenState(), TelnetDirectProtocol::STATE_HOST_PROMPT);
    EXPECT_EQ(p.Poll(), OSL_ERROR);
    EXPECT_EQ(p.GetStatistics(nullptr, 0, 0), OSL_NOT_SUPPORTED);
    EXPECT_EQ(receiver.Count('I'), 0);
}

TEST(TelnetPromptMatch, FindsPromptsAcrossBlocks)
{
    struct Case {
        const char* what;
        const char* pattern;
        std::vector<std::string> blocks;
        int foundIn;        // index of the block that completes the prompt, -1 for none
        uint32_t position;  // just after the prompt, in that block
    } cases[] = {
        {"whole prompt in one block", "gin:", {"vm login: "}, 0, 9},
        {"split g-i | n-colon", "gin:", {"vm logi", "n: "}, 1, 2},
        {"split prefix not continued", "gin:", {"vm lo", "x gin:"}, 1, 6},
        {"no prompt", "gin:", {"hello", "world"}, -1, 0},
        {"split over three receives", "gin:", {"vm log", "i", "n: "}, 2, 2},
        {"one byte per receive", "word:", {"Pass", "w", "o", "r", "d", ":", " "}, 5, 1},
        {"self-overlapping prompt split over two", "aab", {"xaa", "ab"}, 1, 2},
        {"self-overlapping prompt with a longer border", "abab:", {"xabab", "ab:"}, 1, 3},
        {"a broken start inside one block", "abab:", {"ababab:"}, 0, 7},
        {"a partial that the next block breaks", "gin:", {"g", "x", "in:"}, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TelnetDirectProtocol::MatchSlot slot{};
        int foundIn = -1;
        uint32_t position = 0;
        for (size_t i = 0; i < c.blocks.size() && foundIn < 0; ++i) {
            uint32_t pos = 0;
            if (TelnetDirectProtocol::MatchPrompt(reinterpret_cast<const uint8_t*>(c.blocks[i].data()),
                                                  static_cast<uint32_t>(c.blocks[i].size()), c.pattern, &slot, &pos)) {
                foundIn = static_cast<int>(i);
                position = pos;
            }
        }
        EXPECT_EQ(foundIn, c.foundIn);
        EXPECT_EQ(position, c.position);
    }
}

}  // namespace

namespace {

// Hosts written here, on a loopback socket, for what a real host does only now and then: one telnet session with
// the automatic login on towards it.
class TelnetDirectScriptedHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(cfg_init(), OSL_OK);
        ASSERT_NE(StartRadioManager(), nullptr);
        ASSERT_TRUE(host.bound);
    }
    void Settings(int n)
    {
        ASSERT_EQ(PutInt(0, "app.%d.host.type", n), OSL_OK);
        ASSERT_EQ(PutString("127.0.0.1", "app.%d.host.addr", n), OSL_OK);
        ASSERT_EQ(PutInt(host.port, "app.%d.host.port", n), OSL_OK);
        ASSERT_EQ(PutBool(false, "app.%d.host.port.default", n), OSL_OK);
        ASSERT_EQ(PutBool(false, "app.%d.host.withoutusersaction", n), OSL_OK);
        ASSERT_EQ(PutBool(true, "app.%d.host.autologinenable", n), OSL_OK);
    }
    // Opens the session with the telnet traces recorded and presses Enter: the host has the connection.
    void Connect(int n)
    {
        RmanDebug::GetInstance()->SetLevel(RMAN_MOD_TELNET, 2);
        session.Init();
        ASSERT_EQ(session.Open(n, RMAN_APP_ANSI, 0, &receiver), OSL_OK);
        ASSERT_EQ(session.Send('R', "\r", 1), OSL_OK);
        ASSERT_TRUE(host.Accept(20000));
    }
    void TearDown() override { RmanDebug::GetInstance()->SetLevel(RMAN_MOD_TELNET, 0); }

    WinsockUser ws;
    LoopbackPeer host;
    TraceRecorder traces;
    RecordingReceiver receiver;
    RmanSession session;
};

TEST_F(TelnetDirectScriptedHost, ALoginAnswerThatCannotBeSentDropsTheConnection)
{
    // A host written here that sends its login prompt and then fails hard: the prompt arrives, but the user name
    // can no longer be sent. The login must not go on as if it had been.
    const int n = 167;
    Settings(n);
    ASSERT_EQ(PutString("someone", "app.%d.host.autologinuser", n), OSL_OK);
    Connect(n);
    ASSERT_TRUE(host.Write(ToBytes("\r\nlogin: ")));
    host.ResetClient();

    ASSERT_TRUE(receiver.WaitForCount('I', 1, 10000)) << traces.Text();
    RmanDebug::GetInstance()->SetLevel(RMAN_MOD_TELNET, 0);
    EXPECT_NE(traces.Text().find("Auto-login: the user name could not be sent"), std::string::npos) << traces.Text();
    EXPECT_EQ(traces.Text().find("Auto-login: user name sent"), std::string::npos);
    EXPECT_NE(receiver.Data().find("login: "), std::string::npos);  // the prompt was still shown
    EXPECT_TRUE(receiver.WaitForText("[Press ENTER to connect]\n\r", 5000));
    EXPECT_EQ(session.Close(), OSL_OK);
}

TEST_F(TelnetDirectScriptedHost, ALineEndAloneAfterThePasswordIsNoSignOfSuccess)
{
    // A host written here that refuses the password the way a login program does: the echoed line end, then the
    // line end that starts its failure message written on its own, then the failure text. A block of line ends
    // alone says nothing about the login: the failure text after it must still end the attempt.
    const int n = 168;
    Settings(n);
    ASSERT_EQ(PutBool(true, "app.%d.host.autologinpwordecho", n), OSL_OK);
    ASSERT_EQ(PutString("someone", "app.%d.host.autologinuser", n), OSL_OK);
    ASSERT_EQ(PutString("not-it", "app.%d.host.autologinpword", n), OSL_OK);
    Connect(n);

    // Each block is written once the one before has reached the session, so each is a receive of its own.
    auto hostReads = [this](const std::string& text) {
        const auto until = Clock::now() + std::chrono::milliseconds(20000);
        while (Clock::now() < until) {
            Bytes got = host.ReadAtLeast(host.ReadAtLeast(0, 0).size() + 1, 200);
            if (ToString(got).find(text) != std::string::npos)
                return true;
        }
        return false;
    };
    auto write = [this](const std::string& block) {
        const size_t shown = receiver.Data().size();
        if (!host.Write(ToBytes(block)))
            return false;
        for (int i = 0; i < 1000 && receiver.Data().size() == shown; ++i)
            Sleep(20);
        return receiver.Data().size() != shown;
    };
    ASSERT_TRUE(write("login: "));
    ASSERT_TRUE(hostReads("someone\r"));
    ASSERT_TRUE(write("Password: "));
    ASSERT_TRUE(hostReads("not-it\r"));
    ASSERT_TRUE(write("\r\n"));  // the echo of the password's line end
    ASSERT_TRUE(write("\r\n"));
    ASSERT_TRUE(host.Write(ToBytes("Login incorrect\r\nlogin: ")));

    ASSERT_TRUE(receiver.WaitForCount('I', 1, 20000)) << traces.Text();
    RmanDebug::GetInstance()->SetLevel(RMAN_MOD_TELNET, 0);
    EXPECT_NE(traces.Text().find("Auto-login refused by the host"), std::string::npos) << traces.Text();
    EXPECT_EQ(traces.Text().find("Auto-login: logged in"), std::string::npos) << traces.Text();
    EXPECT_EQ(session.Close(), OSL_OK);
}

}  // namespace
