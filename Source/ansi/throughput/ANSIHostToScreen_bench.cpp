// Host output to the screen of a real ANSI session, through the radio manager and the session's window: how many
// bytes a second a host can show. Over telnet and SSH the host is real (the loopback telnetd with its test
// account, the private sshd) and its shell runs `cat` on one large file; over TCP direct, for which no host
// program exists, this program is the host and writes the same bytes as 'H' frames. Each run ends when the
// screen shows the mark written after the last byte. Run by tools/bench.sh, which starts the hosts, writes the
// file and prints the peers beside these figures (libvterm on the same bytes, OpenSSH's client on the same sshd).
// Last, a host that closes right after the burst: how long after its close the session shows that.
//   environment: OLV_BENCH_FILE (the host file, a Unix path), OLV_BENCH_SSH_FILE (the one cat over SSH; the host
//   file when not given), OLV_TELNETD_DIR, OLV_SSH_PEERS_DIR
#include "ansi/ANSITermTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

using namespace ansitest;

namespace {

::testing::Environment* const g_services = ::testing::AddGlobalTestEnvironment(new Services);
using Clock = std::chrono::steady_clock;

// What the shell prints after the file; the command line shows "DONE$((6*7))", so only the output matches.
const char kMark[] = "DONE42";
// What follows the mark: the session hands host bytes to its parser in batches of 100, and a batch the host
// leaves short is ended by the 100 ms batch timer, so a mark at the very end of the output would be shown a
// batch time after the host's last byte. Enough bytes behind it (a line of 111) fill its batch, so the time is
// the host's output's, not the batch timer's, and the mark stays on the screen. The typed line stays within the
// 80 columns the shell echoes it in.
const char kAfterMark[] = "seq -s, 40";

std::string HostFile()
{
    const char* file = std::getenv("OLV_BENCH_FILE");
    return file != nullptr ? file : "";
}

std::string SshHostFile()
{
    const char* file = std::getenv("OLV_BENCH_SSH_FILE");
    return file != nullptr && *file != 0 ? file : HostFile();
}

// A host file as a terminal receives it from a pty: every line end CR LF.
std::string HostBytes(const std::string& file = HostFile())
{
    const std::string raw = ReadFile("Z:" + file);
    std::string out;
    out.reserve(raw.size() + raw.size() / 32);
    for (char c : raw) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

bool ScreenHasRow(HostedSession& s, const std::string& text)
{
    for (uint32_t row = 1; row <= s.term->GetScreenRows(); ++row)
        if (s.Row(row) == text)
            return true;
    return false;
}

void Report(const char* what, size_t bytes, double seconds, const char* more = "")
{
    std::printf("%-44s %9.1f kB in %6.2f s = %7.3f MB/s%s\n", what, bytes / 1e3, seconds, bytes / seconds / 1e6,
                more);
    std::fflush(stdout);
}

// Session n's settings for a host of this program's on a loopback port (connection type 0 telnet, 1 TCP direct).
void LoopbackHostSettings(int n, uint32_t type, uint16_t port)
{
    ResetSettings(n);
    PutUint(Key(n, "host.type").c_str(), type);
    PutText(Key(n, "host.addr").c_str(), "127.0.0.1");
    PutUint(Key(n, "host.port").c_str(), port);
    PutBool(Key(n, "host.port.default").c_str(), false);
}

// The shell is at its prompt: `cat` the file, and time the host's output from its first byte on the screen (the
// `clear` before the file takes the typed line away) until the mark after it is on the screen, as OpenSSH's
// client is timed from its first byte. The time from Enter is given beside it: it holds Enter's transmit wait
// and the host's start as well.
void CatAndTime(HostedSession& s, const char* what, const std::string& file)
{
    const size_t bytes = HostBytes(file).size();
    ASSERT_GT(bytes, 0u) << "no host file " << file;
    const std::string command = "clear; cat " + file + "; echo DONE$((6*7)); " + kAfterMark;
    s.Keys(std::u16string(command.begin(), command.end()));
    // The typed line may wrap: the screen's rows are looked at as one text.
    const auto typedLineShown = [&] {
        std::string screen;
        for (uint32_t row = 1; row <= s.term->GetScreenRows(); ++row)
            screen += s.Row(row);
        return screen.find("DONE$((6*7))") != std::string::npos;
    };
    ASSERT_TRUE(WaitFor(typedLineShown));
    const auto enter = Clock::now();
    s.Key(13);
    const auto until = enter + std::chrono::seconds(60);
    while (typedLineShown() && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto first = Clock::now();
    ASSERT_LT(first, until) << what << ": the host's output never began";
    ASSERT_TRUE(WaitFor([&] { return ScreenHasRow(s, kMark); }, 30 * 60 * 1000)) << what << ": no mark after the file";
    const auto end = Clock::now();
    char more[64];
    std::snprintf(more, sizeof more, "  (from Enter %.2f s)", std::chrono::duration<double>(end - enter).count());
    Report(what, bytes, std::chrono::duration<double>(end - first).count(), more);
}

// A shell prompt of our own, so the screen is known.
void OwnPrompt(HostedSession& s)
{
    ASSERT_TRUE(WaitFor([&] { return ScreenHasRow(s, "$"); }, 30000)) << "no shell prompt";
    s.Keys(u"PS1='[olv]'\r");
    ASSERT_TRUE(WaitFor([&] { return ScreenHasRow(s, "[olv]"); }, 20000));
}

TEST(ANSIHostToScreen, TelnetCatOfTheHostFile)
{
    const std::string account = WinePath("OLV_TELNETD_DIR");
    ASSERT_FALSE(account.empty()) << "OLV_TELNETD_DIR: the telnetd fixture's directory";
    const int n = 'p';
    HostedSession s;
    ResetSettings(n);
    PutUint(Key(n, "host.type").c_str(), 0);
    PutText(Key(n, "host.addr").c_str(), "127.0.0.1");
    PutUint(Key(n, "host.port").c_str(), static_cast<uint32_t>(std::atoi(ReadFile(account + "/port").c_str())));
    PutBool(Key(n, "host.port.default").c_str(), false);
    PutBool(Key(n, "host.withoutusersaction").c_str(), true);
    PutBool(Key(n, "host.autologinenable").c_str(), true);
    PutText(Key(n, "host.autologinuser").c_str(), ReadFile(account + "/user"));
    PutText(Key(n, "host.autologinpword").c_str(), ReadFile(account + "/password"));
    PutText(Key(n, "host.terminaltype").c_str(), "vt100");
    s.term = StartSession(n);
    OwnPrompt(s);
    CatAndTime(s, "telnet (loopback telnetd, cat)", HostFile());
}

TEST(ANSIHostToScreen, SshCatOfTheHostFile)
{
    const int n = 'o';
    std::string password;
    HostedSession s;
    ResetSettings(n);
    ASSERT_TRUE(SshFixtureSettings(n, "known_hosts_bench", &password));
    s.term = StartSession(n);
    ASSERT_TRUE(WaitFor([&] { return s.Row(1).find("[Press ENTER") != std::string::npos; }));
    s.Key(13);
    OwnPrompt(s);
    CatAndTime(s, "ssh (private sshd, aes128-cbc hmac-md5, cat)", SshHostFile());
}

// TCP direct: this program is the host. It writes the bytes as 'H' frames of 1,000 payload bytes and reads the
// session's empty 'H' answers meanwhile (a host that stops reading them would have its connection dropped).
TEST(ANSIHostToScreen, TcpDirectFramesOfTheHostFile)
{
    const std::string bytes = HostBytes() + kMark + "\r\n" + std::string(128, '0');
    const int n = 'n';
    conntest::LoopbackPeer host;
    ASSERT_TRUE(host.bound);
    HostedSession s;
    LoopbackHostSettings(n, 1, host.port);
    s.term = StartSession(n);
    ASSERT_TRUE(host.Accept(20000));
    conntest::Bytes frame;
    ASSERT_TRUE(host.TakeFrame(&frame, 20000));  // the session's 'I'
    std::atomic<bool> writing{true};
    std::thread drain([&] {
        while (writing.load()) {
            host.ReadAtLeast(1u << 30, 50);
            host.Drop();
        }
    });
    std::string stream;
    for (size_t at = 0; at < bytes.size(); at += 1000)
        stream += conntest::ToString(conntest::Frame("1H", conntest::ToBytes(bytes.substr(at, 1000))));
    const auto start = Clock::now();
    const bool written = host.Write(conntest::ToBytes(stream));
    const bool shown = WaitFor([&] { return ScreenHasRow(s, kMark); }, 30 * 60 * 1000);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    writing.store(false);
    drain.join();
    ASSERT_TRUE(written);
    ASSERT_TRUE(shown) << "no mark after the host's frames";
    Report("TCP direct (this program as the host)", bytes.size(), seconds);
}

// A host that closes right after a burst: this program is a telnet host that writes the file and closes at once.
// The session reads the burst still in the sockets first; its Enter prompt (a soft reset, which clears the
// screen, and the prompt text) shows that its poll found the end of the connection. Timed from the close.
void CloseAfterBurst(const std::string& bytes)
{
    const int n = 'm';
    conntest::LoopbackPeer host;
    ASSERT_TRUE(host.bound);
    HostedSession s;
    LoopbackHostSettings(n, 0, host.port);
    PutBool(Key(n, "host.withoutusersaction").c_str(), false);
    s.term = StartSession(n);
    const auto prompt = [&] { return s.Row(1).find("[Press ENTER") != std::string::npos; };
    ASSERT_TRUE(WaitFor(prompt));
    s.Key(13);
    ASSERT_TRUE(host.Accept(20000));
    // The first prompt is gone before the burst, so the prompt after it can only be the close's.
    ASSERT_TRUE(host.Write(conntest::ToBytes("\x1b[2J\x1b[Hready")));
    ASSERT_TRUE(WaitFor([&] { return s.Row(1) == "ready"; }));
    const auto start = Clock::now();
    const bool written = host.Write(conntest::ToBytes(bytes));
    host.CloseClient();
    const auto closed = Clock::now();
    ASSERT_TRUE(written);
    ASSERT_TRUE(WaitFor(prompt, 30 * 60 * 1000)) << "the close never reached the session";
    const double noticed = std::chrono::duration<double>(Clock::now() - closed).count();
    std::printf("%-44s %9.1f kB written in %6.2f s, closed; noticed %4.0f ms after the close\n",
                "telnet direct, host closes right after", bytes.size() / 1e3,
                std::chrono::duration<double>(closed - start).count(), noticed * 1e3);
    std::fflush(stdout);
}

TEST(ANSIHostToScreen, TelnetDirectCloseAfterABurstOfTheHostFile)
{
    // A megabyte, and the whole file.
    for (const size_t burst : {size_t{1000000}, HostBytes().size()})
        CloseAfterBurst(HostBytes().substr(0, burst));
}

}  // namespace
