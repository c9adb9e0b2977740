// The ANSI session against real hosts: the loopback telnetd with its test account (automatic login) and the
// private sshd (password login), a shell on each, the screen read back through the window.
#include "ansi/ANSITermTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace ansitest;

namespace {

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
    // Nothing starts when the settings could not be written: the shipped connection is the radio link.
    bool Start(int n, const std::function<bool()>& settings)
    {
        ResetSettings(n);
        if (!settings())
            return false;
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
    // The test account and its /tmp are shared by every build tree on the machine: a name of this run's own,
    // so that two runs at once never meet in the file or in vi's swap file.
    const std::string file = "olv_ansi_" + where + "_" + std::to_string(std::random_device{}() % 1000000000u) + ".txt";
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
    const int n = 'q';
    std::string password;
    RealHostSession s;
    ASSERT_TRUE(s.Start(n, [&] { return TelnetFixtureSettings(n, &password); }));
    ExerciseShell(s, "telnet");
    EXPECT_EQ(Screen(s).find(password), std::string::npos);
}

TEST(ANSITermHosts, SshShellWithPasswordLogin)
{
    const int n = 'r';
    std::string password;
    RealHostSession s;
    ASSERT_TRUE(s.Start(n, [&] { return SshFixtureSettings(n, "known_hosts_ansi", &password); }));
    ASSERT_TRUE(ScreenShows(s, "[Press ENTER to connect]")) << Screen(s);
    s.Key(13);
    ExerciseShell(s, "ssh");
    EXPECT_EQ(Screen(s).find(password), std::string::npos);
}

}  // namespace
