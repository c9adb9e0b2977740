// For the Vorn session tests: the session in its window under Xvfb against a scripted TCP-direct host controller
// on a loopback port (the radio manager carries the session's replies to the host and the host's command
// stream to the session), the session's log lines, the screen and status line read back through the window's
// own read operations, and the pieces of the host's command stream the tests write.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "connections/ConnectionsTestKit.h"
#include "foundation/config/cfgKey.h"
#include "foundation/config/cfgStore.h"
#include "sessionwindow/WindowTestSupport.h"
#include "vorn/OpenVorn.h"

namespace vorntest {

using conntest::Bytes;
using conntest::Frame;
using conntest::PutBool;
using conntest::PutInt;
using conntest::PutString;

constexpr int kTerminal = 25;
constexpr uint8_t kPid = '3';

inline std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Log lines of the sessions, for the tests that wait for one.
inline std::mutex g_logLock;
inline std::string g_log;
inline void CollectLog(const char* line)
{
    std::lock_guard<std::mutex> hold(g_logLock);
    g_log += line;
    g_log += '\n';
}
inline std::string Log()
{
    std::lock_guard<std::mutex> hold(g_logLock);
    return g_log;
}

template <class Pred>
bool WaitFor(Pred done, int ms = 10000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}


inline std::string ScreenText(OlvarenWindow& w, uint32_t row, uint32_t col, uint32_t len)
{
    uint16_t buf[200] = {};
    const uint32_t n = w.ReadChars(row, col, buf, len);
    std::string s;
    for (uint32_t i = 0; i < n; ++i)
        s += buf[i] == 0 ? ' ' : buf[i] < 0x80 ? static_cast<char>(buf[i]) : '?';
    return s;
}

// A fixed field of the host stream: 'f' field row column length text.
inline std::string Fixed(int field, int row, int col, const std::string& text)
{
    return std::string("f") + char(48 + field) + char(48 + row) + char(48 + col) + char(48 + text.size()) + text;
}

inline std::string StatusText(OlvarenWindow& w, uint32_t len)
{
    uint16_t buf[200] = {};
    const uint32_t n = w.ReadStatusChars(0, 0, buf, len);
    std::string s;
    for (uint32_t i = 0; i < n; ++i)
        s += buf[i] < 0x80 ? static_cast<char>(buf[i]) : '?';
    return s;
}

class VornSessionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        window_test::StartCharacterTables();
        s_parent = new window_test::ParentWindow(800, 600);
        OpenVorn::SetLogHook(&CollectLog);
    }
    static void TearDownTestSuite()
    {
        OpenVorn::SetLogHook(nullptr);
        delete s_parent;
        s_parent = nullptr;
    }

    void SetUp() override
    {
        ASSERT_EQ(cfg_init(), OSL_OK);
        ASSERT_TRUE(peer->bound);
        ASSERT_NE(conntest::StartRadioManager(), nullptr);
        // The session's own settings first: TCP direct to the scripted host on loopback.
        ASSERT_EQ(PutInt(1, "app.%d.host.type", kPid), OSL_OK);
        ASSERT_EQ(PutString("127.0.0.1", "app.%d.host.addr", kPid), OSL_OK);
        ASSERT_EQ(PutInt(peer->port, "app.%d.host.port", kPid), OSL_OK);
        ASSERT_EQ(PutBool(false, "app.%d.host.port.default", kPid), OSL_OK);
        ASSERT_EQ(PutInt(kTerminal, "app.%d.vorn.termno", kPid), OSL_OK);
        {
            std::lock_guard<std::mutex> hold(g_logLock);
            g_log.clear();
        }
    }
    void TearDown() override
    {
        if (session) {
            session->End();
            session.reset();
        }
    }

    void Open(uint8_t pid = kPid)
    {
        SessionParams params{pid, "Vorn", 3, services};
        oslStatus status = OSL_OK;
        session = std::make_unique<OpenVorn>(&status, params);
        ASSERT_EQ(status, OSL_OK);
        ASSERT_EQ(session->Start(), OSL_OK);
        ExpectConnect();
    }
    // The session's connection arrives with its 'I' frame.
    void ExpectConnect()
    {
        ASSERT_TRUE(peer->Accept(15000));
        peer->Drop();  // what the previous connection left unread
        Bytes f;
        ASSERT_TRUE(peer->TakeFrame(&f, 15000));
        EXPECT_EQ(f, Frame(std::to_string(kTerminal) + "I"));
    }
    void HostSends(const std::string& stream)
    {
        ASSERT_TRUE(peer->Write(Frame(std::to_string(kTerminal) + "H", conntest::ToBytes(stream))));
        Bytes ack;
        ASSERT_TRUE(peer->TakeFrame(&ack, 15000));
        EXPECT_EQ(ack, Frame(std::to_string(kTerminal) + "H"));
    }
    // The next session data frame's payload.
    std::string NextReply(int ms = 15000)
    {
        Bytes f;
        if (!peer->TakeFrame(&f, ms))
            return "<none>";
        const std::string head = std::to_string(kTerminal) + "R";
        std::string s = Text(f);
        if (s.compare(0, head.size(), head) != 0 || s.size() < head.size() + 2)
            return "<not a reply: " + s + ">";
        std::string payload = s.substr(head.size(), s.size() - head.size() - 2);
        std::string plain;  // undo the 0xFF doubling
        for (size_t i = 0; i < payload.size(); ++i) {
            plain += payload[i];
            if (static_cast<uint8_t>(payload[i]) == 0xFF)
                ++i;
        }
        return plain;
    }

    static inline window_test::ParentWindow* s_parent = nullptr;
    conntest::WinsockUser ws;
    std::unique_ptr<conntest::LoopbackPeer> peer = std::make_unique<conntest::LoopbackPeer>();
    std::unique_ptr<OpenVorn> session;
    // The services Open makes the session's window with (null: the built-in ones).
    SessionWindowServices* services = nullptr;
};

// Items of the command stream: a number as one character, a text behind its length, an entry field.
inline char N(int n) { return static_cast<char>(48 + n); }
inline std::string L(const std::string& s) { return std::string(1, N(static_cast<int>(s.size()))) + s; }
inline std::string Item(int n, int row, int col, uint8_t s, uint8_t f, int len)
{
    return std::string("i") + N(n) + N(row) + N(col) + char(s) + char(f) + N(len);
}

}  // namespace vorntest
