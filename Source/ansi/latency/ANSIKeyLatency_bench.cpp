// Key-to-host latency of the ANSI session on loopback: a key handed to the session window as the presentation
// manager hands it, to its bytes at the host. Over telnet the host is a recorder on a loopback port, so the
// figure is exactly key to bytes at the host; over SSH the host is sshd with a shell, and the figure is the
// round trip of the shell's echo back to the session's screen (an upper bound of key to host). With ten busy
// sessions, every host writes output without a pause while keys are typed into all ten at once.
#include "ansi/ANSITermTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <atomic>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "OpenApps/OpenSsh/SshKnownHosts.h"
#include "connections/ssh/SshProtocol.h"

using namespace ansitest;

namespace {

::testing::Environment* const g_services = ::testing::AddGlobalTestEnvironment(new Services);
using Clock = std::chrono::steady_clock;

void Report(const char* what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%-52s min %7.2f ms  median %7.2f ms  max %7.2f ms  (%zu keys)\n", what, ms.front(),
                ms[ms.size() / 2], ms.back(), ms.size());
}

// Keys to bytes at a loopback telnet recorder, with the given transmit settings.
std::vector<double> TelnetLatency(int n, uint16_t key, const std::string& bytes, uint32_t xmitWait, uint32_t xmitCount)
{
    HostedSession s;
    EXPECT_TRUE(s.Open(n, [&] {
        PutUint(Key(n, "ansi.xmitmode.xmitwait").c_str(), xmitWait);
        PutUint(Key(n, "ansi.xmitmode.xmitcount").c_str(), xmitCount);
        PutUint(Key(n, "ansi.kbdmode.echomode").c_str(), 1);
    }));
    std::vector<double> ms;
    for (int i = 0; i < 40; ++i) {
        const auto start = Clock::now();
        s.Key(key);
        if (s.host.Take(bytes.size(), 10000) != bytes)
            break;
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return ms;
}

TEST(ANSIKeyLatency, TelnetKeyToBytesAtTheHost)
{
    Report("telnet, character, defaults (xmitwait 100 ms)", TelnetLatency('s', 'k', "k", 100, 100));
    Report("telnet, character, xmitcount 1", TelnetLatency('t', 'k', "k", 100, 1));
    Report("telnet, Up (a special key: sent at once)", TelnetLatency('u', 0xE075, "\x1b[A", 100, 100));
    Report("telnet, Enter (sent at once)", TelnetLatency('v', 13, "\r", 100, 100));
}

// Ten sessions on recorder hosts that write output without a pause; in each, keys typed at random moments,
// each timed from the key to its byte at the host. A character waits for the transmit wait (xmitwait) at most.
TEST(ANSIKeyLatency, TenBusySessionsKeyToBytesAtTheHost)
{
    constexpr int kSessions = 10, kKeys = 50;
    constexpr uint32_t kXmitWait = 100;
    std::vector<std::unique_ptr<HostedSession>> sessions;
    for (int i = 0; i < kSessions; ++i) {
        const int n = 'A' + i;
        sessions.push_back(std::make_unique<HostedSession>());
        ASSERT_TRUE(sessions.back()->Open(n, [&] {
            PutUint(Key(n, "ansi.xmitmode.xmitwait").c_str(), kXmitWait);
            PutUint(Key(n, "ansi.xmitmode.xmitcount").c_str(), 100);
            PutUint(Key(n, "ansi.kbdmode.echomode").c_str(), 1);
        })) << "session " << i;
    }
    std::atomic<bool> busy{true};
    std::atomic<uint64_t> written{0};
    std::vector<std::thread> writers;
    for (auto& s : sessions)
        writers.emplace_back([&, host = &s->host] {
            std::string block;
            for (int line = 0; block.size() < 16384; ++line)
                block += "busy host output, line " + std::to_string(line) + ", written without a pause\r\n";
            while (busy.load() && host->Write(block))
                written += block.size();
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // all ten busy before the first key
    std::vector<std::vector<double>> perSession(kSessions);
    std::vector<std::thread> typists;
    const auto start = Clock::now();
    for (int i = 0; i < kSessions; ++i)
        typists.emplace_back([&, i] {
            std::mt19937 random(1234u + i);
            HostedSession& s = *sessions[i];
            for (int k = 0; k < kKeys; ++k) {
                std::this_thread::sleep_for(std::chrono::milliseconds(random() % 40));
                const char c = static_cast<char>('a' + k % 26);
                const auto keyed = Clock::now();
                s.Key(static_cast<uint16_t>(c));
                if (s.host.Take(1, 10000) != std::string(1, c))
                    break;
                perSession[i].push_back(std::chrono::duration<double, std::milli>(Clock::now() - keyed).count());
            }
        });
    for (auto& t : typists)
        t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const uint64_t hostBytes = written.load();
    busy.store(false);
    std::vector<double> ms;
    for (int i = 0; i < kSessions; ++i) {
        EXPECT_EQ(perSession[i].size(), static_cast<size_t>(kKeys)) << "session " << i << " lost a key";
        ms.insert(ms.end(), perSession[i].begin(), perSession[i].end());
    }
    ASSERT_FALSE(ms.empty());
    std::sort(ms.begin(), ms.end());
    const double p99 = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    std::printf("ten busy sessions (%.1f MB/s of host output in all), character keys with xmitwait %u ms:\n",
                hostBytes / seconds / 1e6, static_cast<unsigned>(kXmitWait));
    std::printf("  key to host: median %7.2f ms  99th percentile %7.2f ms  max %7.2f ms  (%zu keys; goal: 99th "
                "percentile within xmitwait + 5 ms = %u ms)\n",
                ms[ms.size() / 2], p99, ms.back(), ms.size(), static_cast<unsigned>(kXmitWait + 5));
    std::fflush(stdout);
    // The sessions end first: a writer blocked on a full socket sees its connection go; the hosts last.
    for (auto& s : sessions)
        s->term.reset();
    for (auto& t : writers)
        t.join();
    sessions.clear();
}

TEST(ANSIKeyLatency, SshKeyToShellEcho)
{
    const char* dir = std::getenv("OLV_SSH_PEERS_DIR");
    if (dir == nullptr || *dir == 0) {
        std::printf("ssh: OLV_SSH_PEERS_DIR not set (start Source/OpenApps/OpenSsh/ssh_peers.sh); skipped\n");
        return;
    }
    const std::string base = std::string("Z:") + dir;
    std::map<std::string, std::string> env;
    std::ifstream in(base + "/ssh_peers.env");
    for (std::string line; std::getline(in, line);)
        if (line.find('=') != std::string::npos)
            env[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    SshProtocol_Register();
    SshKnownHosts::SetPath(base + "/known_hosts_latency");
    const int n = 'w';
    HostedSession s;
    ResetSettings(n);
    PutUint(Key(n, "host.type").c_str(), 103);
    PutText(Key(n, "host.addr").c_str(), "127.0.0.1");
    PutUint(Key(n, "host.port").c_str(), static_cast<uint32_t>(std::atoi(env["SSHD_PORT"].c_str())));
    PutBool(Key(n, "host.port.default").c_str(), false);
    PutText(Key(n, "host.login.username").c_str(), env["SSH_USER"]);
    PutText(Key(n, "host.login.password").c_str(), env["SSH_PASSWORD"]);
    PutText(Key(n, "host.terminaltype").c_str(), "vt100");
    PutUint(Key(n, "ansi.kbdmode.echomode").c_str(), 1);  // only the host's echo shows the key
    PutUint(Key(n, "ansi.xmitmode.xmitcount").c_str(), 1);
    s.term = StartSession(n);
    ASSERT_TRUE(WaitFor([&] { return s.Row(1).find("[Press ENTER") != std::string::npos; }));
    s.Key(13);
    // The shell's prompt first: keys typed before the channel is up are not taken.
    ASSERT_TRUE(WaitFor([&] {
        for (uint32_t row = 1; row <= 24; ++row)
            if (s.Row(row) == "$")
                return true;
        return false;
    }, 30000));
    for (const char16_t c : u"PS1='>'; clear\r")
        if (c != 0)
            s.Key(c);
    ASSERT_TRUE(s.WaitForRow(1, ">", 30000)) << s.Row(1);
    std::vector<double> ms;
    std::string expected = ">";
    for (int i = 0; i < 40; ++i) {
        const char c = static_cast<char>('a' + i % 26);
        expected += c;
        const auto start = Clock::now();
        s.Key(static_cast<uint16_t>(c));
        if (!s.WaitForRow(1, expected, 10000))
            break;
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    ASSERT_FALSE(ms.empty());
    Report("ssh, character to the shell's echo on screen (xmitcount 1)", ms);
}

}  // namespace
