// The ANSI session against real hosts: the loopback telnetd with its test account (automatic login) and the
// private sshd (password login), a shell on each, the screen read back through the window.
#include "ansi/ANSITermTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "OpenApps/OpenSsh/SshKnownHosts.h"
#include "connections/ssh/SshProtocol.h"

using namespace ansitest;

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fixture directory (a Unix path) as Wine shows it.
std::string WinePath(const char* variable)
{
    const char* dir = std::getenv(variable);
    return dir != nullptr && *dir != 0 ? std::string("Z:") + dir : std::string();
}

std::map<std::string, std::string> ReadEnv(const std::string& file)
{
    std::map<std::string, std::string> env;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            env[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return env;
}

// The whole screen, rows joined by newlines.
std::string Screen(HostedSession& s)
{
    std::string text;
    for (uint32_t row = 1; row <= s.term->GetScreenRows(); ++row)
        text += s.Row(row) + "\n";
    return text;
}

bool ScreenShows(HostedSession& s, const std::string& text, int ms = 20000)
{
    return WaitFor([&] { return Screen(s).find(text) != std::string::npos; }, ms);
}

// A session whose connection settings the caller writes (no recorder host: the host is real).
struct RealHostSession : HostedSession {
    bool Start(int n, const std::function<void()>& settings)
    {
        ResetSettings(n);
        settings();
        term = StartSession(n);
        return term != nullptr;
    }
};

// What both hosts must show: the prompt, ls output, the window size and terminal type, and vi editing a file.
void ExerciseShell(RealHostSession& s, const std::string& where)
{
    // The shell's prompt "$ " (a row reads back without its trailing blank); then a prompt of our own.
    ASSERT_TRUE(ScreenShows(s, "\n$\n", 30000)) << where << "\n" << Screen(s);
    s.Keys(u"PS1='[olv]'\r");
    ASSERT_TRUE(ScreenShows(s, "\n[olv]\n")) << where << "\n" << Screen(s);
    const std::string file = "olv_ansi_" + where + ".txt";
    s.Keys(u"cd /tmp && rm -f " + std::u16string(file.begin(), file.end()) + u" && mkdir -p olv_ls_probe && ls -d olv_ls_probe\r");
    ASSERT_TRUE(ScreenShows(s, "\nolv_ls_probe\n")) << where << "\n" << Screen(s);
    s.Keys(u"stty size; echo TERM=$TERM.\r");
    ASSERT_TRUE(ScreenShows(s, "\n24 80\n")) << where << "\n" << Screen(s);
    ASSERT_TRUE(ScreenShows(s, "TERM=vt100.")) << where << "\n" << Screen(s);

    // vi draws a full screen of its own and edits through cursor keys.
    s.Keys(u"clear; vi " + std::u16string(file.begin(), file.end()) + u"\r");
    ASSERT_TRUE(ScreenShows(s, "\n~\n~\n")) << where << "\n" << Screen(s);
    s.Keys(u"iOlvaren line one\rline two");
    s.Key(0x1B);
    s.Key(0xE075);  // Up: to line one
    s.Keys(u"0cwFIRST");
    s.Key(0x1B);
    ASSERT_TRUE(ScreenShows(s, "FIRST line one\nline two\n")) << where << "\n" << Screen(s);
    s.Keys(u":wq\r");
    ASSERT_TRUE(ScreenShows(s, "\n[olv]\n")) << where << "\n" << Screen(s);
    s.Keys(u"clear; cat " + std::u16string(file.begin(), file.end()) + u"; rm -f " +
           std::u16string(file.begin(), file.end()) + u"\r");
    ASSERT_TRUE(ScreenShows(s, "FIRST line one\nline two\n")) << where << "\n" << Screen(s);
}

TEST(ANSITermHosts, TelnetShellWithAutomaticLogin)
{
    // The account of the telnetd fixture, on the telnetd that negotiates the terminal type.
    const std::string account = WinePath("OLV_TELNETD_DIR"), dir = WinePath("OLV_ANSI_TELNETD_DIR");
    ASSERT_FALSE(account.empty() || dir.empty()) << "run through ctest: the telnetd fixtures start the hosts";
    const std::string port = ReadFile(dir + "/port"), user = ReadFile(account + "/user"),
                      password = ReadFile(account + "/password");
    ASSERT_FALSE(port.empty() || user.empty() || password.empty());
    const int n = 'q';
    RealHostSession s;
    ASSERT_TRUE(s.Start(n, [&] {
        PutUint(Key(n, "host.type").c_str(), 0);
        PutText(Key(n, "host.addr").c_str(), "127.0.0.1");
        PutUint(Key(n, "host.port").c_str(), static_cast<uint32_t>(std::atoi(port.c_str())));
        PutBool(Key(n, "host.port.default").c_str(), false);
        PutBool(Key(n, "host.withoutusersaction").c_str(), true);
        PutBool(Key(n, "host.autologinenable").c_str(), true);
        PutText(Key(n, "host.autologinuser").c_str(), user);
        PutText(Key(n, "host.autologinpword").c_str(), password);
        PutText(Key(n, "host.terminaltype").c_str(), "vt100");
    }));
    ExerciseShell(s, "telnet");
    EXPECT_EQ(Screen(s).find(password), std::string::npos);
}

TEST(ANSITermHosts, SshShellWithPasswordLogin)
{
    const std::string dir = WinePath("OLV_SSH_PEERS_DIR");
    ASSERT_FALSE(dir.empty()) << "run through ctest: the ssh peers fixture starts the servers";
    std::map<std::string, std::string> peers = ReadEnv(dir + "/ssh_peers.env");
    ASSERT_FALSE(peers["SSHD_PORT"].empty());
    SshProtocol_Register();
    const std::string knownHosts = dir + "/known_hosts_ansi";
    std::remove(knownHosts.c_str());
    SshKnownHosts::SetPath(knownHosts);
    const int n = 'r';
    RealHostSession s;
    ASSERT_TRUE(s.Start(n, [&] {
        PutUint(Key(n, "host.type").c_str(), 103);
        PutText(Key(n, "host.addr").c_str(), "127.0.0.1");
        PutUint(Key(n, "host.port").c_str(), static_cast<uint32_t>(std::atoi(peers["SSHD_PORT"].c_str())));
        PutBool(Key(n, "host.port.default").c_str(), false);
        PutText(Key(n, "host.login.username").c_str(), peers["SSH_USER"]);
        PutText(Key(n, "host.login.password").c_str(), peers["SSH_PASSWORD"]);
        PutText(Key(n, "host.terminaltype").c_str(), "vt100");
    }));
    ASSERT_TRUE(ScreenShows(s, "[Press ENTER to connect]")) << Screen(s);
    s.Key(13);
    ExerciseShell(s, "ssh");
    EXPECT_EQ(Screen(s).find(peers["SSH_PASSWORD"]), std::string::npos);
}

}  // namespace
