// For the session tests only: the program's services a session needs (character tables, a parent window, the
// radio manager, the console on a capture line), a loopback telnet host that records what the session sends
// and writes host output, and a session opened against it with settings the test writes first.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "OpenApps/OpenSsh/SshKnownHosts.h"
#include "ansi/ANSITerm.h"
#include "sessionwindow/SessionParams.h"
#include "connections/ssh/SshProtocol.h"
#include "connections/ConnectionsTestKit.h"
#include "foundation/config/cfgStore.h"
#include "foundation/util/ByteBuffer.h"
#include "foundation/console/ConsoleTestSupport.h"
#include "foundation/console/oslConsoleTask.h"
#include "sessionwindow/WindowTestSupport.h"

namespace ansitest {

using conntest::Bytes;

// Waits (polling, with a generous bound) until pred holds.
template <class Pred>
bool WaitFor(Pred pred, int ms = 20000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= until)
            return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The services, started once per test program and kept until it ends.
class Services : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_EQ(cfg_init(), OSL_OK);
        s_winsock = new conntest::WinsockUser;
        window_test::StartCharacterTables();
        s_parent = new window_test::ParentWindow(900, 700);
        ASSERT_NE(conntest::StartRadioManager(), nullptr);
        oslStatus status = OSL_ERROR;
        s_console = oslConsoleTask::GetInstance(&status);
        ASSERT_EQ(status, OSL_OK);
        s_capture = new consoletest::CapturePort(&status);
        ASSERT_EQ(s_console->SetPort(s_capture), OSL_OK);
        ASSERT_EQ(s_console->Start(), OSL_OK);
    }
    void TearDown() override
    {
        if (s_console != nullptr)
            s_console->End();
        delete s_parent;
        s_parent = nullptr;
        delete s_winsock;
        s_winsock = nullptr;
    }
    static std::string ConsoleText() { return s_capture != nullptr ? s_capture->Text() : std::string(); }
    static void ClearConsole()
    {
        if (s_capture != nullptr)
            s_capture->Clear();
    }

    static inline conntest::WinsockUser* s_winsock = nullptr;
    static inline window_test::ParentWindow* s_parent = nullptr;
    static inline oslConsoleTask* s_console = nullptr;
    static inline consoletest::CapturePort* s_capture = nullptr;
};

// Session settings under app.<n>: connection and the ANSI subtree.
// A number, in whichever of the two number types the key has.
inline void PutUint(const char* key, uint32_t value)
{
    cfgKey k;
    cfg_parseKey(&k, key);
    oslStatus status = cfg_putUint(&k, value);
    if (status == OSL_BAD_DATA_TYPE)
        status = cfg_putInt(&k, static_cast<int32_t>(value));
    ASSERT_EQ(status, OSL_OK) << key;
}
inline void PutBool(const char* key, bool value)
{
    cfgKey k;
    cfg_parseKey(&k, key);
    ASSERT_EQ(cfg_putBool(&k, value ? 1 : 0), OSL_OK) << key;
}
inline void PutText(const char* key, const std::string& value)
{
    cfgKey k;
    cfg_parseKey(&k, key);
    ASSERT_EQ(cfg_putString(&k, value.c_str()), OSL_OK) << key;
}
inline void PutUnicode(const char* key, const std::u16string& value)
{
    cfgKey k;
    cfg_parseKey(&k, key);
    ByteBuffer* b = ByteBuffer_New(&ByteBuffer_Utf16Policy, 64);
    ByteBuffer_Insert(b, 0, value.c_str(), static_cast<uint32_t>((value.size() + 1) * 2));
    ASSERT_EQ(cfg_putUniString(&k, b), OSL_OK) << key;
    ByteBuffer_Free(b);
}
inline std::string Key(int n, const char* rest)
{
    return "app." + std::to_string(n) + "." + rest;
}

// Clears every setting of app.<n>.ansi and app.<n>.host that earlier tests may have written.
inline void ResetSettings(int n)
{
    for (const char* tree : {"ansi", "host"}) {
        cfgKey k;
        cfg_parseKey(&k, Key(n, tree).c_str());
        cfg_resetKey(&k);
    }
}

// Telnet on a loopback peer that never negotiates: the client's commands are read and dropped.
inline void TelnetTo(int n, uint16_t port)
{
    PutUint(Key(n, "host.type").c_str(), 0);
    PutText(Key(n, "host.addr").c_str(), "127.0.0.1");
    PutUint(Key(n, "host.port").c_str(), port);
    PutBool(Key(n, "host.port.default").c_str(), false);
    PutBool(Key(n, "host.withoutusersaction").c_str(), true);
    PutBool(Key(n, "host.autologinenable").c_str(), false);
}

// The host side of one session: accepts its connection, reads what it sends (telnet commands removed) and
// writes host output to it.
class RecorderHost {
public:
    bool Accept() { return m_peer.bound && m_peer.Accept(20000); }
    uint16_t Port() const { return m_peer.port; }
    bool Write(const std::string& text) { return m_peer.Write(Bytes(text.begin(), text.end())); }
    // Everything received so far as data (IAC IAC as one 0xFF).
    std::string Data()
    {
        Pump(0);
        return m_data;
    }
    // Waits until the data holds at least n bytes after the mark; returns them (and moves the mark).
    std::string Take(size_t n, int ms = 20000)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (m_data.size() - m_mark < n && std::chrono::steady_clock::now() < until)
            Pump(50);
        const size_t have = std::min(n, m_data.size() - m_mark);
        std::string out = m_data.substr(m_mark, have);
        m_mark += have;
        return out;
    }
    // Waits until text appears after the mark; everything up to its end is taken.
    bool TakeUntil(const std::string& text, std::string* before = nullptr, int ms = 20000)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const size_t at = m_data.find(text, m_mark);
            if (at != std::string::npos) {
                if (before != nullptr)
                    *before = m_data.substr(m_mark, at - m_mark);
                m_mark = at + text.size();
                return true;
            }
            if (std::chrono::steady_clock::now() >= until)
                return false;
            Pump(50);
        }
    }
    void Skip() { Pump(0); m_mark = m_data.size(); }

private:
    void Pump(int ms)
    {
        const Bytes raw = m_peer.ReadAtLeast(m_raw + 1, ms);
        for (; m_raw < raw.size(); ++m_raw) {
            const uint8_t b = raw[m_raw];
            switch (m_state) {
            case 0:
                if (b == 0xFF)
                    m_state = 1;
                else
                    m_data.push_back(static_cast<char>(b));
                break;
            case 1:  // after IAC
                if (b == 0xFF) {
                    m_data.push_back(static_cast<char>(0xFF));
                    m_state = 0;
                } else if (b >= 251 && b <= 254) {
                    m_state = 2;
                } else if (b == 250) {
                    m_state = 3;
                } else {
                    m_state = 0;
                }
                break;
            case 2:  // the option of WILL / WONT / DO / DONT
                m_state = 0;
                break;
            case 3:  // suboption body up to IAC SE
                if (b == 0xFF)
                    m_state = 4;
                break;
            case 4:
                m_state = b == 240 ? 0 : 3;
                break;
            }
        }
    }

    conntest::LoopbackPeer m_peer;
    size_t m_raw = 0;
    int m_state = 0;
    std::string m_data;
    size_t m_mark = 0;
};

struct TermDeleter {
    void operator()(ANSITerm* term) const
    {
        if (term != nullptr) {
            term->End();
            delete term;
        }
    }
};
using TermPtr = std::unique_ptr<ANSITerm, TermDeleter>;

// A session of letter n (its settings under app.<n>), started; null with a failure recorded when it cannot be.
inline TermPtr StartSession(int n, int slot = 1)
{
    SessionParams params{};
    params.pid = static_cast<uint8_t>(n);
    snprintf(params.name, sizeof params.name, "Test %c", n);
    params.slot = slot;
    uint32_t error = 1;
    TermPtr term(new ANSITerm(&error, &params));
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(term->Start(), OSL_OK);
    return term;
}

// A session on a recorder host, settings written first (connection; then whatever `more` writes).
struct HostedSession {
    RecorderHost host;
    TermPtr term;

    bool Open(int n, const std::function<void()>& more = {})
    {
        ResetSettings(n);
        TelnetTo(n, host.Port());
        if (more)
            more();
        term = StartSession(n);
        if (term == nullptr || !host.Accept())
            return false;
        // The connection draws its own prompt first; a mark after it, then a clear, starts every test on an
        // empty screen with the cursor home.
        host.Write("\x1b[2J\x1b[H@");
        if (!WaitForRow(1, "@"))
            return false;
        host.Write("\x1b[2J\x1b[H");
        return WaitForRow(1, "");
    }
    // A key as the presentation manager hands it to the session window.
    void Key(uint16_t key)
    {
        KeyMsg* msg = new KeyMsg(key);
        if (msg->Send(static_cast<KeyMsg::Receiver*>(term.get())) != OSL_OK)
            delete msg;
    }
    void Keys(const std::u16string& keys)
    {
        for (char16_t k : keys)
            Key(static_cast<uint16_t>(k));
    }
    // Row (1-based) of the screen as text, trailing blanks cut.
    std::string Row(uint32_t row)
    {
        std::vector<uint16_t> cells(term->GetScreenColumns());
        const uint32_t n = term->ReadChars(row - 1, 0, cells.data(), static_cast<uint32_t>(cells.size()));
        std::string text;
        for (uint32_t i = 0; i < n; ++i)
            text.push_back(cells[i] < 0x80 ? static_cast<char>(cells[i]) : '?');
        while (!text.empty() && (text.back() == ' ' || text.back() == 0))
            text.pop_back();
        return text;
    }
    bool WaitForRow(uint32_t row, const std::string& text, int ms = 20000)
    {
        return WaitFor([&] { return Row(row) == text; }, ms);
    }
};

// ---- the real hosts of the fixtures (run through ctest, which starts them) -----------------------------------

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fixture directory (a Unix path in the environment) as Wine shows it.
inline std::string WinePath(const char* variable)
{
    const char* dir = std::getenv(variable);
    return dir != nullptr && *dir != 0 ? std::string("Z:") + dir : std::string();
}

inline std::map<std::string, std::string> ReadEnv(const std::string& file)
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

// Session n's connection to the telnetd that negotiates the terminal type (vt100), logging in the telnetd
// fixture's account automatically; its password in *password. False, with a failure, without the fixtures.
inline bool TelnetFixtureSettings(int n, std::string* password)
{
    const std::string account = WinePath("OLV_TELNETD_DIR"), dir = WinePath("OLV_ANSI_TELNETD_DIR");
    if (account.empty() || dir.empty()) {
        ADD_FAILURE() << "run through ctest: the telnetd fixtures start the hosts";
        return false;
    }
    const std::string port = ReadFile(dir + "/port"), user = ReadFile(account + "/user");
    *password = ReadFile(account + "/password");
    if (port.empty() || user.empty() || password->empty()) {
        ADD_FAILURE() << "the telnetd fixtures left no port or account";
        return false;
    }
    PutUint(Key(n, "host.type").c_str(), 0);
    PutText(Key(n, "host.addr").c_str(), "127.0.0.1");
    PutUint(Key(n, "host.port").c_str(), static_cast<uint32_t>(std::atoi(port.c_str())));
    PutBool(Key(n, "host.port.default").c_str(), false);
    PutBool(Key(n, "host.withoutusersaction").c_str(), true);
    PutBool(Key(n, "host.autologinenable").c_str(), true);
    PutText(Key(n, "host.autologinuser").c_str(), user);
    PutText(Key(n, "host.autologinpword").c_str(), *password);
    PutText(Key(n, "host.terminaltype").c_str(), "vt100");
    return true;
}

// Session n's connection to the private sshd (password login, terminal type vt100), with a known-hosts file
// of its own that starts empty; the password in *password. False, with a failure, without the fixture.
inline bool SshFixtureSettings(int n, const std::string& knownHostsName, std::string* password)
{
    const std::string dir = WinePath("OLV_SSH_PEERS_DIR");
    if (dir.empty()) {
        ADD_FAILURE() << "run through ctest: the ssh peers fixture starts the servers";
        return false;
    }
    std::map<std::string, std::string> peers = ReadEnv(dir + "/ssh_peers.env");
    if (peers["SSHD_PORT"].empty()) {
        ADD_FAILURE() << "the ssh peers fixture left no port";
        return false;
    }
    SshProtocol_Register();
    const std::string knownHosts = dir + "/" + knownHostsName;
    std::remove(knownHosts.c_str());
    SshKnownHosts::SetPath(knownHosts);
    *password = peers["SSH_PASSWORD"];
    PutUint(Key(n, "host.type").c_str(), 103);
    PutText(Key(n, "host.addr").c_str(), "127.0.0.1");
    PutUint(Key(n, "host.port").c_str(), static_cast<uint32_t>(std::atoi(peers["SSHD_PORT"].c_str())));
    PutBool(Key(n, "host.port.default").c_str(), false);
    PutText(Key(n, "host.login.username").c_str(), peers["SSH_USER"]);
    PutText(Key(n, "host.login.password").c_str(), *password);
    PutText(Key(n, "host.terminaltype").c_str(), "vt100");
    return true;
}

}  // namespace ansitest
