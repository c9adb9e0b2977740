// The SSH connection (type 103) through the radio manager, against sshd and Dropbear on loopback (the servers
// of ssh_peers.sh, started as a ctest fixture), with a recording receiver standing in for the ANSI session.
#include "connections/ssh/SshProtocol.h"

#include "OpenApps/OpenSsh/SshKnownHosts.h"
#include "connections/ConnectionsTestKit.h"
#include "connections/RmanSession.h"
#include "connections/RmanSessionConfig.h"
#include "connections/RmanSshFactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>

using namespace conntest;

namespace {
// The Enter screen starts with this sequence, so a match on it together with the prompt shows that
// the screen was drawn by EnterState() and not by the host.
const std::string SOFT_RESET = "\x1b[!p";

// Reads NAME=value lines, split at the first equals sign, so a value may contain more of them.
// Lines without one are skipped. The map stays empty when the environment variable is not set,
// which SetUp() reports as a missing fixture.
std::map<std::string, std::string> ReadPeers(std::string* dirOut)
{
    std::map<std::string, std::string> env;
    const char* dir = std::getenv("OLV_SSH_PEERS_DIR");
    if (!dir) return env;
    *dirOut = std::string("Z:") + dir;
    std::ifstream in(*dirOut + "/ssh_peers.env");
    std::string line;
    while (std::getline(in, line)) {
        size_t eq = line.find('=');
        if (eq != std::string::npos) env[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return env;
}

// Starts the radio manager with the SSH protocol registered and gives the tests one session with a
// recording receiver. Tests write settings, open the session and then type and wait for text, as a
// user would.
class SshConnection : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(cfg_init(), OSL_OK);
        peers = ReadPeers(&dir);
        ASSERT_FALSE(peers["SSHD_PORT"].empty()) << "run through ctest: the ssh_peers fixture starts the servers";
        SshProtocol_Register();
        ASSERT_NE(StartRadioManager(), nullptr);
        RmanDebug::GetInstance()->HandleCommand("d 9");
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        knownHosts = dir + "/known_hosts_conn_" + info->name();
        // Host keys recorded by an earlier run would decide whether a server is accepted, so the
        // test starts without them.
        std::remove(knownHosts.c_str());
        SshKnownHosts::SetPath(knownHosts);
    }
    void TearDown() override
    {
        if (session.GetHandle()) session.Close();
        // The trace levels belong to a process-wide object and would otherwise carry over into the
        // next test.
        for (int m = 0; m < RMAN_MODULE_COUNT; ++m) RmanDebug::GetInstance()->SetLevel(m, 0);
    }
    // The port argument is a name from the peers file, such as "SSHD_PORT", not a number. An
    // ASSERT in this helper ends the helper alone; the calling test runs on.
    void Settings(int n, const char* port, const std::string& user, const std::string& password)
    {
        ASSERT_EQ(PutInt(RMAN_CONN_SSH, "app.%d.host.type", n), OSL_OK);
        ASSERT_EQ(PutString("127.0.0.1", "app.%d.host.addr", n), OSL_OK);
        ASSERT_EQ(PutInt(std::stoi(peers[port]), "app.%d.host.port", n), OSL_OK);
        // With the default flag left true, GetParameters() would ignore the port above and use 22.
        ASSERT_EQ(PutBool(false, "app.%d.host.port.default", n), OSL_OK);
        ASSERT_EQ(PutString(user.c_str(), "app.%d.host.login.username", n), OSL_OK);
        // An empty user name or password is a valid setting here: it makes the connection ask for
        // it.
        ASSERT_EQ(PutString(password.c_str(), "app.%d.host.login.password", n), OSL_OK);
    }
    void Open(int n)
    {
        session.Init();
        ASSERT_EQ(session.Open(n, RMAN_APP_ANSI, 0, &receiver), OSL_OK);
    }
    // Expects the send to be taken. A test that wants a refused send has to call session.Send()
    // itself.
    void Type(const std::string& keys) { ASSERT_EQ(session.Send('R', keys.data(), static_cast<int>(keys.size())), OSL_OK); }

    std::map<std::string, std::string> peers;
    std::string dir, knownHosts;
    RecordingReceiver receiver;
    RmanSession session;
};

// Holds the name of the peers entry with the server's port; the number is looked up when the test
// runs, after SetUp() has read the file.
struct Server {
    const char* port;
};

class SshConnectionServers : public SshConnection, public ::testing::WithParamInterface<Server> {};

// Walks through a whole session against both servers: prompts, login with configured credentials,
// a command, the status text and the return to the start after the shell exits.
TEST_P(SshConnectionServers, PasswordLoginCommandOutputAndChannelClosed)
{
    TraceRecorder traces;
    const int n = 171;
    Settings(n, GetParam().port, peers["SSH_USER"], peers["SSH_PASSWORD"]);
    Open(n);
    ASSERT_TRUE(receiver.WaitForText(SOFT_RESET + "[Press ENTER to connect]", 3000)) << receiver.Data();
    Type("\r");
    ASSERT_TRUE(receiver.WaitForText("[Press ESC to cancel]\r\nConnecting...", 3000)) << receiver.Data();
    ASSERT_TRUE(receiver.WaitForText("Authenticating...", 10000)) << receiver.Data();
    ASSERT_TRUE(receiver.WaitForText("$ ", 20000)) << receiver.Data() << traces.Text();
    // Both credentials came from the settings, so the password prompt must not have appeared.
    EXPECT_EQ(receiver.Data().find("Password:"), std::string::npos);
    receiver.Clear();
    // The terminal echoes the typed line with $((6*7)) in it; only the shell's own output contains
    // OLV_42_SSH, so the wait cannot be satisfied by the echo.
    Type("echo OLV_$((6*7))_SSH\r");
    ASSERT_TRUE(receiver.WaitForText("OLV_42_SSH", 10000)) << receiver.Data();
    char status[1024];
    ASSERT_EQ(RmanTask::GetInstance(nullptr)->GetStatusText(session.GetHandle(), status, sizeof status), OSL_OK);
    std::string st(status);
    // rfind with position 0 matches at the start of the text only, so this checks how the status
    // begins.
    EXPECT_EQ(st.rfind("Host: 127.0.0.1\n\rPort: " + peers[GetParam().port] + "\n\rServer: SSH-2.0-", 0), 0u) << st;
    EXPECT_NE(st.find("Connected and Authenticated.\n\r"), std::string::npos) << st;
    Type("exit\r");
    // The receiver was cleared after the login, so this prompt is a new one and not the one from
    // the opening.
    ASSERT_TRUE(receiver.WaitForText(SOFT_RESET + "[Press ENTER to connect]", 15000)) << receiver.Data();
    EXPECT_NE(traces.Text().find("Disconnecting: Channel closed."), std::string::npos);
    // The trace level is raised in SetUp(), and even so the password must not show up in the
    // traces.
    EXPECT_EQ(traces.Text().find(peers["SSH_PASSWORD"]), std::string::npos);
    EXPECT_EQ(receiver.contractErrors, 0);
}

// A megabyte from the server's shell, part of it while the session takes nothing: it arrives whole and in order,
// nothing beyond the packet in hand is delivered while the receiver has no room, and the shell's exit right
// after the burst brings the session back to its Enter prompt.
TEST_F(SshConnection, ABurstArrivesWholeAndInOrderThroughAFullReceiverAndTheCloseAfterItReachesTheSession)
{
    const int n = 178;
    Settings(n, "SSHD_PORT", peers["SSH_USER"], peers["SSH_PASSWORD"]);
    GatedReceiver gated;
    // A session of its own is used because the receiver differs. The fixture's session stays
    // unopened, so the test closes this one itself.
    RmanSession s;
    s.Init();
    ASSERT_EQ(s.Open(n, RMAN_APP_ANSI, 0, &gated), OSL_OK);
    ASSERT_NE(gated.WaitForText("[Press ENTER to connect]", 3000), std::string::npos);
    ASSERT_EQ(s.Send('R', "\r", 1), OSL_OK);
    // Keeps the position of the shell prompt, from which the burst is then followed.
    const size_t prompt = gated.WaitForText("$ ", 20000);
    ASSERT_NE(prompt, std::string::npos) << gated.Data();
    const size_t end = GatedSeqBurst(
        gated, [&](const std::string& text) { return s.Send('R', text.data(), static_cast<int>(text.size())); },
        prompt, SshProtocol::BUFFER_SIZE + 32768u);
    ASSERT_NE(end, std::string::npos);
    // The search starts at the end of the burst; from the beginning it would find the Enter prompt
    // shown at opening.
    EXPECT_NE(gated.WaitForText(SOFT_RESET + "[Press ENTER to connect]", 20000, end), std::string::npos)
        << "the close after the burst never reached the session";
    EXPECT_EQ(s.Close(), OSL_OK);
}

INSTANTIATE_TEST_SUITE_P(Peers, SshConnectionServers, ::testing::Values(Server{"SSHD_PORT"}, Server{"DROPBEAR_PORT"}),
                         [](const ::testing::TestParamInfo<Server>& i) {
                             // The first four letters of the entry name become the test's suffix:
                             // SSHD and DROP.
                             return std::string(i.param.port).substr(0, 4);
                         });

// The server asks for new keys several times in the middle of a large output; the data must keep
// flowing and the shell must still answer and exit normally afterwards.
TEST_F(SshConnection, KeyReExchangeStartedByTheServerIsSurvived)
{
    TraceRecorder traces;
    const int n = 178;
    Settings(n, "SSHD_REKEY_PORT", peers["SSH_USER"], peers["SSH_PASSWORD"]);
    Open(n);
    ASSERT_TRUE(receiver.WaitForText("[Press ENTER to connect]", 3000));
    Type("\r");
    ASSERT_TRUE(receiver.WaitForText("$ ", 20000)) << receiver.Data();
    // Far more than the server's 64 KiB rekey limit, then a marker computed by the shell.
    Type("head -c 300000 /dev/zero | tr '\\000' y; echo; echo AFTER_$((20+22))_REKEY\r");
    ASSERT_TRUE(receiver.WaitForText("AFTER_42_REKEY", 60000)) << traces.Text().substr(0, 2000);
    size_t ys = 0;
    for (char c : receiver.Data()) ys += c == 'y';
    // At least, not exactly: the echoed command line holds a "y" of its own, besides the 300000
    // the command prints.
    EXPECT_GE(ys, 300000u);
    size_t kexinits = 0;
    // Moving on by one after a hit keeps the search from finding the same trace line again.
    for (size_t pos = 0; (pos = traces.Text().find("SSH2_MSG_KEXINIT received", pos)) != std::string::npos; ++pos) ++kexinits;
    // 300000 bytes hold the 64 KiB limit four times (4 x 65536 = 262144). Three messages, the
    // first key exchange included, is therefore a cautious lower bound.
    EXPECT_GE(kexinits, 3u);
    EXPECT_EQ(traces.Text().find("Corrupted MAC"), std::string::npos);
    receiver.Clear();
    Type("exit\r");
    ASSERT_TRUE(receiver.WaitForText(SOFT_RESET + "[Press ENTER to connect]", 15000));
    EXPECT_NE(traces.Text().find("Disconnecting: Channel closed."), std::string::npos);
}

// The connection is already open when the password is asked for, and the login must go on over
// that same connection once it is typed.
TEST_F(SshConnection, MissingPasswordIsAskedEchoedAsStarsAndLoginResumes)
{
    TraceRecorder traces;
    const int n = 172;
    Settings(n, "SSHD_PORT", peers["SSH_USER"], "");
    Open(n);
    ASSERT_TRUE(receiver.WaitForText("[Press ENTER to connect]", 3000));
    Type("\r");
    ASSERT_TRUE(receiver.WaitForText("Authenticating...", 10000)) << receiver.Data();
    ASSERT_TRUE(receiver.WaitForText("\r\nPassword:", 10000)) << receiver.Data();
    receiver.Clear();
    const std::string pw = peers["SSH_PASSWORD"];
    Type(pw.substr(0, 3));
    Type("\b");
    // The first three characters were typed and the third rubbed out, so typing goes on from index
    // 2 and the field ends up holding the whole password. This needs a password of at least three
    // characters.
    Type(pw.substr(2));
    // For a password of 8 characters this is three stars, the rub-out and six more stars, which
    // leaves 8 on the screen.
    EXPECT_TRUE(receiver.WaitForText("***\b \b" + std::string(pw.size() - 2, '*'), 2000)) << receiver.Data();
    Type("\r");
    ASSERT_TRUE(receiver.WaitForText("$ ", 20000)) << receiver.Data();
    // The receiver was cleared at the prompt, so this covers the echo of the typing and the login
    // that follows.
    EXPECT_EQ(receiver.Data().find(pw), std::string::npos);
    EXPECT_EQ(traces.Text().find(pw), std::string::npos);
}

// With both credentials missing, the user name comes first and its Enter leads directly to the
// password prompt.
TEST_F(SshConnection, MissingUserNameAndPasswordAreBothAsked)
{
    const int n = 173;
    Settings(n, "DROPBEAR_PORT", "", "");
    Open(n);
    ASSERT_TRUE(receiver.WaitForText("[Press ENTER to connect]", 3000));
    Type("\r");
    ASSERT_TRUE(receiver.WaitForText("\r\nUsername:", 10000)) << receiver.Data();
    Type(peers["SSH_USER"] + "\r");
    // The password is typed only after its prompt has appeared, because TypeCredential() drops
    // what follows an Enter in the same send. The name is echoed in clear, unlike the password.
    ASSERT_TRUE(receiver.WaitForText(peers["SSH_USER"] + "\r\nPassword:", 5000)) << receiver.Data();
    Type(peers["SSH_PASSWORD"] + "\r");
    ASSERT_TRUE(receiver.WaitForText("$ ", 20000)) << receiver.Data();
}

TEST_F(SshConnection, EscAtThePasswordPromptDropsTheConnection)
{
    const int n = 174;
    Settings(n, "DROPBEAR_PORT", peers["SSH_USER"], "");
    Open(n);
    ASSERT_TRUE(receiver.WaitForText("[Press ENTER to connect]", 3000));
    Type("\r");
    ASSERT_TRUE(receiver.WaitForText("\r\nPassword:", 10000)) << receiver.Data();
    receiver.Clear();
    Type("abc");
    Type("\x1b");
    // The reset follows directly on the three stars, so ESC was taken as a cancel and neither
    // echoed nor added to the password.
    ASSERT_TRUE(receiver.WaitForText("***" + SOFT_RESET + "[Press ENTER to connect]", 3000)) << receiver.Data();
}

// First logs in to Dropbear so that its key is recorded, then files the same key under the sshd
// address. When sshd presents its own key, it differs from the recorded one and the connection
// must end before a login.
TEST_F(SshConnection, ChangedHostKeyIsRefused)
{
    TraceRecorder traces;
    // The sshd port is recorded with Dropbear's key.
    {
        // Opening the stream for writing creates the file empty, so the line read back later can
        // only come from this test.
        std::ofstream out(knownHosts);
        (void)out;
    }
    const int n = 175;
    Settings(n, "DROPBEAR_PORT", peers["SSH_USER"], peers["SSH_PASSWORD"]);
    Open(n);
    ASSERT_TRUE(receiver.WaitForText("[Press ENTER to connect]", 3000));
    Type("\r");
    ASSERT_TRUE(receiver.WaitForText("$ ", 20000)) << receiver.Data();
    // Ends the first session before its key is read back and the session object is opened again.
    session.Close();
    std::ifstream in(knownHosts);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    in.close();
    size_t blank = line.find(' ');
    ASSERT_NE(blank, std::string::npos);
    {
        std::ofstream out(knownHosts, std::ios::app);
        // The text from the first blank on, the key without its host name, is kept; only the host
        // in front is replaced by the bracketed address and port form.
        out << "[127.0.0.1]:" << peers["SSHD_PORT"] << line.substr(blank) << "\n";
    }
    receiver.Clear();
    traces.Clear();
    // The next application index gets its own settings, so those of the Dropbear connection stay
    // as they are.
    Settings(n + 1, "SSHD_PORT", peers["SSH_USER"], peers["SSH_PASSWORD"]);
    Open(n + 1);
    ASSERT_TRUE(receiver.WaitForText("[Press ENTER to connect]", 3000));
    // Removes the opening prompt, so the wait below can be met only by the one shown after the
    // refusal.
    receiver.Clear();
    Type("\r");
    ASSERT_TRUE(receiver.WaitForText(SOFT_RESET + "[Press ENTER to connect]", 15000)) << receiver.Data();
    EXPECT_NE(traces.Text().find("Host key verification failed."), std::string::npos) << traces.Text();
    EXPECT_EQ(receiver.Data().find("$ "), std::string::npos);
}

TEST_F(SshConnection, OnlyKeystrokesTheEngineTookAreConfirmed)
{
    // With confirmations asked for, each send the engine takes is confirmed ('R' to the session); a paste the
    // session channel cannot queue is reported as failed, is not confirmed, and never reaches the host.
    const int n = 179;
    Settings(n, "SSHD_PORT", peers["SSH_USER"], peers["SSH_PASSWORD"]);
    session.Init();
    // Opened directly because Open() passes no flags, and without RMAN_OPEN_CONFIRM Send()
    // confirms nothing.
    ASSERT_EQ(session.Open(n, RMAN_APP_ANSI, RMAN_OPEN_CONFIRM, &receiver), OSL_OK);
    ASSERT_TRUE(receiver.WaitForText("[Press ENTER to connect]", 3000));
    Type("\r");
    ASSERT_TRUE(receiver.WaitForText("$ ", 20000)) << receiver.Data();
    receiver.Clear();
    // Later counts are compared with this one, so confirmations from before the paste do not
    // matter.
    const int confirmed = receiver.Count('R');
    const std::string paste(400000, 'x');
    // The state is STATE_CONNECTED, where a send the engine does not take in full gives
    // OSL_WRITE_FAILED.
    EXPECT_EQ(session.Send('R', paste.data(), static_cast<int>(paste.size())), OSL_WRITE_FAILED);
    EXPECT_EQ(receiver.Count('R'), confirmed);
    Type("echo OLV_$((6*7))_TAKEN\r");
    ASSERT_TRUE(receiver.WaitForText("OLV_42_TAKEN", 10000)) << receiver.Data();
    // One confirmation belongs to one send, however many keys it carries, so the whole command
    // line adds 1.
    EXPECT_EQ(receiver.Count('R'), confirmed + 1);
    // The command after the paste has been answered by now, so pasted text that had reached the
    // shell would have been echoed before it.
    EXPECT_EQ(receiver.Data().find("xxxx"), std::string::npos);
    Type("exit\r");
    ASSERT_TRUE(receiver.WaitForText(SOFT_RESET + "[Press ENTER to connect]", 15000)) << receiver.Data();
}

// Uses an SshProtocol object directly, without a session, and does not connect it, so the texts
// are those of the start state.
TEST_F(SshConnection, StatusTextNeedsRoomForTheStateLine)
{
    const int n = 177;
    Settings(n, "SSHD_PORT", peers["SSH_USER"], peers["SSH_PASSWORD"]);
    RecordingReceiver r;
    // The settings must be written before this line, because the constructor reads them.
    SshProtocol p(n, 0, 24, 80, &r);
    char small[40];
    // With a five-digit port the first two lines take 17 + 13 = 30 characters. The 31 bytes kept
    // for the state line bring that to 61, more than the 40 given.
    EXPECT_EQ(p.GetStatusText(small, sizeof small), OSL_OUT_OF_MEMORY);
    char big[512];
    ASSERT_EQ(p.GetStatusText(big, sizeof big), OSL_OK);
    // The whole text is compared, including the engine's lines, which say Unknown as long as no
    // server has answered.
    EXPECT_EQ(std::string(big), "Host: 127.0.0.1\n\rPort: " + peers["SSHD_PORT"] +
                                    "\n\rServer: Unknown\n\rClient: Unknown\n\rCipher: <unknown>\n\rCompression: "
                                    "Disabled\n\rNot Connected.\n\r");
    EXPECT_EQ(p.GetStatistics(big, sizeof big, 0), OSL_NOT_SUPPORTED);
}
} // namespace
