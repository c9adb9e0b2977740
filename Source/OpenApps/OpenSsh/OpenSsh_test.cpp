// The engine against real servers on loopback (sshd and Dropbear started by ssh_peers.sh), carried over a
// Winsock connection by the test owner.
#include "OpenApps/OpenSsh/SshTestOwner.h"

#include "OpenApps/OpenSsh/SshKnownHosts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

using sshtest::LogCapture;
using sshtest::SshTestOwner;

namespace {
// Passed to RunUntil as its limit. Most waits also stop on Disconnected(), so a refused login is
// reported at once instead of using up the limit.
const int kTimeout = 30000;

// Gives a test its own known-hosts file and an emptied log. The log capture is static and shared
// by the whole process, so lines from an earlier test would otherwise satisfy or break the checks
// of the next one.
class SshPeers : public ::testing::Test {
protected:
    void SetUp() override
    {
        peers = sshtest::ReadPeers();
        // operator[] yields an empty string for a name that is absent, so this one check covers
        // both a missing and an empty port. A fatal failure in SetUp keeps gtest from running the
        // test body.
        ASSERT_FALSE(peers["SSHD_PORT"].empty()) << "ssh_peers.sh has not started the servers";
        ssh_log_set_sink(&LogCapture::Sink);
        LogCapture::Clear();
        // A known-hosts file of this test's own.
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // A parameterised test has slashes in both parts, as in "Servers/SshLogin" and
        // "PasswordLogin.../SSHD_default". They become underscores below, because a slash would be
        // read as a directory in the path.
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        knownHosts = std::string("Z:") + std::getenv("OLVAREN_BUILD_DIR") + "/ssh-peers/known_hosts_" + name;
        // A file left by an earlier run would make the host key count as known or as changed. The
        // result is ignored, since on a first run there is nothing to remove.
        std::remove(knownHosts.c_str());
        SshKnownHosts::SetPath(knownHosts);
    }
    // The name is a key into peers, not a number. SetUp checks just SSHD_PORT, so for another name
    // that is absent std::stoi gets an empty string and throws.
    int Port(const char* name) { return std::stoi(peers[name]); }
    std::string User() { return peers["SSH_USER"]; }
    std::string Password() { return peers["SSH_PASSWORD"]; }

    // Logs in, runs the command line, and waits for the engine to end the connection.
    void LoginAndRun(SshTestOwner& o, const std::string& line)
    {
        // A failed ASSERT returns from this helper alone. The calling test carries on with its own
        // checks, so expect follow-up failures there.
        ASSERT_TRUE(o.Connect());
        ASSERT_TRUE(o.RunUntil([&] { return o.IsAuthenticated() || o.Disconnected(); }, kTimeout));
        ASSERT_TRUE(o.IsAuthenticated()) << Dump();
        // Wait for the shell's first output so that the command is not typed ahead of the pty.
        ASSERT_TRUE(o.RunUntil([&] { return o.Terminal().find('$') != std::string::npos || o.Disconnected(); }, kTimeout));
        o.Type(line);
        // The wait ends when the shell exits, so the command line has to finish with "exit\r", as
        // both callers' lines do.
        ASSERT_TRUE(o.RunUntil([&] { return o.Disconnected(); }, kTimeout)) << o.Terminal();
    }

    // Copies the lines while holding the log's mutex. std::mutex is not recursive, so this must
    // not be called by code that already holds that lock.
    std::string Dump()
    {
        std::lock_guard<std::mutex> hold(LogCapture::Lock());
        std::string all;
        for (const std::string& l : LogCapture::Lines()) all += l + "\n";
        return all;
    }

    void ExpectNoPasswordInLog()
    {
        std::lock_guard<std::mutex> hold(LogCapture::Lock());
        // The password has to be non-empty: find("") returns 0, which would fail on each line. The
        // message shows just the line, because Dump() would take the same mutex a second time.
        for (const std::string& l : LogCapture::Lines()) EXPECT_EQ(l.find(Password()), std::string::npos) << l;
    }

    std::map<std::string, std::string> peers;
    std::string knownHosts;
};

// --- logging in and running a command, against both servers

struct PeerCase {
    const char* port;
    // An empty cipher leaves the choice to negotiation, so the test skips the check for a
    // particular name and the case is called "default".
    const char* cipher;
};

class SshLogin : public SshPeers, public ::testing::WithParamInterface<PeerCase> {};

TEST_P(SshLogin, PasswordLoginRunsCommandAndEndsWithChannelClosed)
{
    SshTestOwner o("127.0.0.1", Port(GetParam().port), User(), Password());
    o.cipherOverride = GetParam().cipher;
    LoginAndRun(o, "echo olv-$((6*7))-done; exit\r");
    // The terminal also shows the typed line, but that holds $((6*7)) unexpanded. Finding 42
    // therefore proves that the shell ran the command and that its output came back.
    EXPECT_NE(o.Terminal().find("olv-42-done"), std::string::npos) << o.Terminal();
    EXPECT_TRUE(LogCapture::Has("Disconnecting: Channel closed.")) << Dump();
    EXPECT_FALSE(LogCapture::Has("Corrupted MAC"));
    if (*GetParam().cipher) {
        EXPECT_TRUE(LogCapture::Has(std::string("kex: client->server ") + GetParam().cipher)) << Dump();
    }
    ExpectNoPasswordInLog();
}

TEST_F(SshPeers, InfoTextNamesVersionsAndAlgorithms)
{
    SshTestOwner o("127.0.0.1", Port("DROPBEAR_PORT"), User(), Password());
    // Forcing one cipher makes the two data lines checked below predictable.
    o.cipherOverride = "aes256-ctr";
    ASSERT_TRUE(o.Connect());
    ASSERT_TRUE(o.RunUntil([&] { return o.IsAuthenticated(); }, kTimeout)) << Dump();
    char info[512];
    // GetInfoText returns the number of characters, and the string is cut to that count instead of
    // relying on a terminator. The call is an argument, so the buffer is filled before the string
    // constructor reads it.
    std::string text(info, o.GetInfoText(info, sizeof info));
    // rfind with position 0 can match just at the start, which makes this a "begins with" check.
    EXPECT_EQ(text.rfind("Server: SSH-2.0-dropbear", 0), 0u) << text;
    EXPECT_NE(text.find("\n\rClient: SSH-2.0-OrrimVandelorOlvaren-5.2.21209.0\n\r"), std::string::npos) << text;
    EXPECT_NE(text.find("Data In: aes256-ctr hmac-sha1 none\n\rData Out: aes256-ctr hmac-sha1 none\n\r"), std::string::npos)
        << text;
}

INSTANTIATE_TEST_SUITE_P(Servers, SshLogin,
                         ::testing::Values(PeerCase{"SSHD_PORT", ""}, PeerCase{"DROPBEAR_PORT", ""},
                                           PeerCase{"SSHD_PORT", "3des-cbc"}, PeerCase{"SSHD_PORT", "aes256-ctr"},
                                           PeerCase{"SSHD_PORT", "aes192-cbc"}, PeerCase{"DROPBEAR_PORT", "aes256-ctr"}),
                         [](const ::testing::TestParamInfo<PeerCase>& i) {
                             // Builds names such as SSHD_3des_cbc or DROP_default: four characters
                             // of the port key, then the cipher. gtest accepts letters, digits and
                             // underscores here, so the hyphens are replaced. The names must also
                             // stay unique, so two cases with the same server and cipher would
                             // clash.
                             std::string n = std::string(i.param.port).substr(0, 4) + "_" +
                                             (*i.param.cipher ? i.param.cipher : "default");
                             for (char& c : n)
                                 if (c == '-') c = '_';
                             return n;
                         });

TEST_F(SshPeers, DropbearFirstPacketBehindIdentificationIsKept)
{
    // Dropbear sends its KEXINIT in the same segment as its identification line.
    SshTestOwner o("127.0.0.1", Port("DROPBEAR_PORT"), User(), Password());
    ASSERT_TRUE(o.Connect());
    ASSERT_TRUE(o.RunUntil([&] { return o.IsAuthenticated() || o.Disconnected(); }, kTimeout)) << Dump();
    EXPECT_TRUE(o.IsAuthenticated()) << Dump();
    // Exactly one key exchange: the login neither lost the server's first packet nor needed a
    // second round.
    EXPECT_EQ(o.KexCount(), 1);
}

TEST_F(SshPeers, ServerStartedRekeyIsSurvived)
{
    SshTestOwner o("127.0.0.1", Port("SSHD_REKEY_PORT"), User(), Password());
    // The output is large, so this test checks the byte count and not the text.
    o.DiscardTerminal();
    ASSERT_TRUE(o.Connect());
    ASSERT_TRUE(o.RunUntil([&] { return o.IsAuthenticated() || o.Disconnected(); }, kTimeout));
    ASSERT_TRUE(o.IsAuthenticated()) << Dump();
    // Typing while the server rekeys: the keystrokes wait in the send queue and still arrive.
    o.Type("head -c 400000 /dev/zero | tr '\\000' x; sleep 1; exit\r");
    ASSERT_TRUE(o.RunUntil([&] { return o.Disconnected(); }, 60000));
    // At least, not exactly: the prompt and the echo of the command are counted as well as the
    // 400000 characters.
    EXPECT_GE(o.BytesToTerminal(), 400000u);
    // One KEXINIT belongs to the login, so three or more mean that at least two further exchanges
    // ran during the session.
    EXPECT_GE(LogCapture::Count("SSH2_MSG_KEXINIT received"), 3) << Dump();
    EXPECT_TRUE(LogCapture::Has("set_newkeys: rekeying"));
    EXPECT_TRUE(LogCapture::Has("Disconnecting: Channel closed.")) << Dump();
    EXPECT_FALSE(LogCapture::Has("Corrupted MAC"));
}

TEST_F(SshPeers, HostKeyStoredOnFirstUseAndChangedKeyRefused)
{
    {
        // The inner scope destroys this owner before the file is read and before the next
        // connection starts.
        SshTestOwner o("127.0.0.1", Port("DROPBEAR_PORT"), User(), Password());
        ASSERT_TRUE(o.Connect());
        ASSERT_TRUE(o.RunUntil([&] { return o.IsAuthenticated(); }, kTimeout)) << Dump();
    }
    // The first connection stored the key for host and port.
    std::ifstream in(knownHosts);
    std::string line;
    // SetUp removed the file, so its first line is the entry written by this connection.
    ASSERT_TRUE(std::getline(in, line));
    // The trailing space closes the port field, so a longer port that starts with the same digits
    // does not match.
    const std::string dropbearEntry = "[127.0.0.1]:" + peers["DROPBEAR_PORT"] + " ";
    ASSERT_EQ(line.rfind(dropbearEntry, 0), 0u) << line;
    in.close();

    {   // The same key again passes.
        LogCapture::Clear();
        SshTestOwner o("127.0.0.1", Port("DROPBEAR_PORT"), User(), Password());
        ASSERT_TRUE(o.Connect());
        ASSERT_TRUE(o.RunUntil([&] { return o.IsAuthenticated(); }, kTimeout)) << Dump();
    }

    // Claim that the sshd port once showed Dropbear's key: sshd's own key is then a changed key.
    {
        std::ofstream out(knownHosts, std::ios::app);
        // Starts one character before the end of the prefix to keep the space. With port 2222 the
        // prefix has 17 characters, so substr(16) gives the space and the key, which then follow
        // the sshd port.
        out << "[127.0.0.1]:" << peers["SSHD_PORT"] << line.substr(dropbearEntry.size() - 1) << "\n";
    }
    // The two logins above logged "SSH2_MSG_SERVICE_REQUEST sent". Without this Clear the last
    // check of the test would find those lines.
    LogCapture::Clear();
    SshTestOwner o("127.0.0.1", Port("SSHD_PORT"), User(), Password());
    ASSERT_TRUE(o.Connect());
    ASSERT_TRUE(o.RunUntil([&] { return o.Disconnected(); }, kTimeout));
    EXPECT_FALSE(o.IsAuthenticated());
    EXPECT_TRUE(LogCapture::Has("Disconnecting: Host key verification failed.")) << Dump();
    // The service request comes before any authentication packet, so its absence shows that the
    // password was not sent to a host with a changed key.
    EXPECT_FALSE(LogCapture::Has("SSH2_MSG_SERVICE_REQUEST sent"));
}

TEST_F(SshPeers, MissingPasswordPromptsEchoesStarsAndResumes)
{
    SshTestOwner o("127.0.0.1", Port("SSHD_PORT"), User(), "");
    ASSERT_TRUE(o.Connect());
    ASSERT_TRUE(o.RunUntil([&] { return o.Terminal().find("Password:") != std::string::npos; }, kTimeout)) << Dump();
    // The key exchange is done, but nothing of authentication has been sent.
    EXPECT_TRUE(LogCapture::Has("SSH2_MSG_NEWKEYS received"));
    EXPECT_FALSE(LogCapture::Has("SSH2_MSG_SERVICE_REQUEST sent"));
    // The condition is never true, so this just keeps the engine running for a while. A request
    // sent without waiting for the password would show up in the check that follows.
    o.RunUntil([] { return false; }, 300);
    EXPECT_FALSE(LogCapture::Has("SSH2_MSG_SERVICE_REQUEST sent"));

    o.Type(Password() + "\r");
    // No RunUntil stands between Type and this check, so the stars and the line end must be
    // written while Type runs.
    EXPECT_NE(o.Terminal().find("Password:" + std::string(Password().size(), '*') + "\r\n"), std::string::npos) << o.Terminal();
    EXPECT_EQ(o.Terminal().find(Password()), std::string::npos);
    ASSERT_TRUE(o.RunUntil([&] { return o.IsAuthenticated() || o.Disconnected(); }, kTimeout));
    EXPECT_TRUE(o.IsAuthenticated()) << Dump();
    ExpectNoPasswordInLog();
}

TEST_F(SshPeers, WrongPasswordIsSentOnceThenPermissionDenied)
{
    SshTestOwner o("127.0.0.1", Port("DROPBEAR_PORT"), User(), "not-the-password");
    ASSERT_TRUE(o.Connect());
    ASSERT_TRUE(o.RunUntil([&] { return o.Disconnected(); }, kTimeout));
    EXPECT_FALSE(o.IsAuthenticated());
    // The method name is logged when authmethod_get picks it from the preferred list. On the
    // second failure with the same list it hands back the current method without logging, so the
    // count stays at 1 although userauth_password is entered twice.
    EXPECT_EQ(LogCapture::Count("Next authentication method: password"), 1) << Dump();
    EXPECT_TRUE(LogCapture::Has("Permission denied, please try again."));
    // The check stops at the bracket because the list inside it is the server's own.
    EXPECT_TRUE(LogCapture::Has("Disconnecting: Permission denied (")) << Dump();
}

TEST_F(SshPeers, ServerWithoutPasswordMethodEndsWithPermissionDenied)
{
    SshTestOwner o("127.0.0.1", Port("SSHD_NOPW_PORT"), User(), Password());
    ASSERT_TRUE(o.Connect());
    ASSERT_TRUE(o.RunUntil([&] { return o.Disconnected(); }, kTimeout));
    // "password" is the one method that can be in the preferred list, and this server offers just
    // publickey, so the lookup ends without a match.
    EXPECT_TRUE(LogCapture::Has("No more authentication methods to try.")) << Dump();
    EXPECT_TRUE(LogCapture::Has("Disconnecting: Permission denied (publickey).")) << Dump();
}

TEST_F(SshPeers, BannerReachesTheTerminal)
{
    SshTestOwner o("127.0.0.1", Port("SSHD_PORT"), User(), Password());
    ASSERT_TRUE(o.Connect());
    ASSERT_TRUE(o.RunUntil([&] { return o.IsAuthenticated() || o.Disconnected(); }, kTimeout));
    EXPECT_NE(o.Terminal().find("Olvaren test server banner"), std::string::npos) << o.Terminal();
}

TEST_F(SshPeers, TinyStagingBuffersCutNoPacket)
{
    // The owner's buffers far smaller than a packet: the engine flushes and offers the rest again.
    SshTestOwner o("127.0.0.1", Port("SSHD_PORT"), User(), Password());
    o.hostStaging = 7;
    o.terminalStaging = 5;
    LoginAndRun(o, "echo tiny-$((3+4))-ok; exit\r");
    EXPECT_NE(o.Terminal().find("tiny-7-ok"), std::string::npos) << o.Terminal();
    EXPECT_TRUE(LogCapture::Has("Disconnecting: Channel closed."));
}

TEST_F(SshPeers, TerminalWithoutBufferNeverStallsTheEngine)
{
    SshTestOwner o("127.0.0.1", Port("DROPBEAR_PORT"), User(), Password());
    o.terminalStaging = 16;
    ASSERT_TRUE(o.Connect());
    ASSERT_TRUE(o.RunUntil([&] { return o.IsAuthenticated(); }, kTimeout));
    // Set after login, so that the session is up and its output is what gets held back.
    o.terminalGivesNoBuffer = true;
    o.Type("echo held-$((5*5))-back\r");
    // Every poll returns although the session takes nothing; the output waits in the engine.
    o.RunUntil([] { return false; }, 1500);
    EXPECT_EQ(o.Terminal().find("held-25-back"), std::string::npos);
    o.terminalGivesNoBuffer = false;
    // The buffer is available again before the shell is told to exit. The earlier output must
    // still arrive, which shows that it was kept and not dropped.
    o.Type("exit\r");
    ASSERT_TRUE(o.RunUntil([&] { return o.Disconnected(); }, kTimeout));
    EXPECT_NE(o.Terminal().find("held-25-back"), std::string::npos) << o.Terminal();
}

TEST_F(SshPeers, CipherNobodyOffersFailsNegotiation)
{
    SshTestOwner o("127.0.0.1", Port("DROPBEAR_PORT"), User(), Password());
    o.cipherOverride = "cast128-cbc";
    ASSERT_TRUE(o.Connect());
    ASSERT_TRUE(o.RunUntil([&] { return o.Disconnected(); }, kTimeout));
    // The text ends at "server" because the server's cipher list follows it.
    EXPECT_TRUE(LogCapture::Has("Disconnecting: no matching cipher found: client cast128-cbc server")) << Dump();
}

TEST_F(SshPeers, ClosedEngineTakesNothing)
{
    SshTestOwner o("127.0.0.1", Port("SSHD_PORT"), User(), Password());
    // Connect() has not been called here, so both directions must report 0 bytes taken.
    EXPECT_EQ(o.ReceiveFromHost("SSH-2.0-x\n", 10), 0);
    EXPECT_EQ(o.SendToHost("ls\r", 3), 0);
    char info[300];
    unsigned n = o.GetInfoText(info, sizeof info);
    std::string text(info, n);
    EXPECT_EQ(text, "Server: Unknown\n\rClient: Unknown\n\rCipher: <unknown>\n\rCompression: Disabled\n\r");
    // With room for 10 characters the longer text is cut, and the return value is the count that
    // fits, not the full length.
    EXPECT_EQ(o.GetInfoText(info, 10), 10u);
}
} // namespace
