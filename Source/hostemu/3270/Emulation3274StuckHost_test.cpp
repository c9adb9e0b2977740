// One session's host that stops reading holds up no other session. A Vorn session served by the 3270 emulation
// (through the radio manager, as the program runs it) has a host that accepts, sends a screen and a stream of
// Read Buffer commands and never reads: the emulation's replies fill the socket and the telnet engine's pending
// queue until a reply is refused. While it is stuck like that, its own session goes on typing, and a second
// session (TCP direct to a loopback host) still gets each typed key to its host within one poll of the radio
// manager, and its host's screens still reach it.
#include "hostemu/3270/Tn3270HostTestKit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "connections/ConnectionsTestKit.h"
#include "connections/RmanSession.h"
#include "foundation/console/ConsoleTestSupport.h"
#include "foundation/console/oslConsoleTask.h"
#include "hostemu/3270/Emulation3274TestKit.h"
#include "hostemu/3270/EmulationProtocol3274.h"

namespace {

using emu3274test::PutBool;
using emu3274test::PutString;
using emu3274test::PutUint;
using emu3274test::SessionReceiver;
using Clock = std::chrono::steady_clock;

bool TakeFrameMatching(conntest::LoopbackPeer& peer, const conntest::Bytes& wanted, int ms)
{
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    conntest::Bytes f;
    while (Clock::now() < until)
        if (peer.TakeFrame(&f, 50) && f == wanted)
            return true;
    return false;
}

class StuckHost : public cfgtest::CleanStore {
protected:
    static void SetUpTestSuite()
    {
        oslStatus status = OSL_OK;
        s_console = oslConsoleTask::GetInstance(&status);
        ASSERT_NE(s_console, nullptr);
        if (!s_console->IsRunning()) {
            s_port = new consoletest::CapturePort(&status);
            ASSERT_EQ(s_console->SetPort(s_port), OSL_OK);
            ASSERT_EQ(s_console->Start(), OSL_OK);
        }
        EmulationProtocol3274_Register();
    }
    static void TearDownTestSuite()
    {
        if (s_port && s_console) {
            s_console->End();
            delete s_console;
        }
        s_console = nullptr;
        s_port = nullptr;
    }
    void SetUp() override
    {
        cfgtest::CleanStore::SetUp();
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
        ASSERT_NE(conntest::StartRadioManager(), nullptr);
    }
    void TearDown() override
    {
        WSACleanup();
        cfgtest::CleanStore::TearDown();
    }
    static inline oslConsoleTask* s_console = nullptr;
    static inline consoletest::CapturePort* s_port = nullptr;
};

TEST_F(StuckHost, AnEmulationHostThatNeverReadsHoldsUpNoOtherSession)
{
    ASSERT_NE(s_port, nullptr) << "this test reads the console";
    // The emulation's host: it accepts, and its end of the connection is never read.
    tn3270test::ScriptedHost stuck(4096);
    ASSERT_NE(stuck.port, 0);
    const int emulated = 52, other = 141;
    PutUint("app.52.host.type", 100);
    PutString("app.52.host.addr", "127.0.0.1");
    PutBool("app.52.host.port.default", false);
    PutUint("app.52.host.port", stuck.port);
    // The other session's host: TCP direct on loopback.
    conntest::LoopbackPeer live;
    ASSERT_TRUE(live.bound);
    PutUint("app.141.host.type", 1);
    PutString("app.141.host.addr", "127.0.0.1");
    PutUint("app.141.host.port", live.port);
    PutBool("app.141.host.port.default", false);
    PutUint("app.141.vorn.termno", 25);

    SessionReceiver emulatedReceiver;
    conntest::RecordingReceiver liveReceiver;
    RmanSession a, b;
    a.Init();
    b.Init();
    // The sessions are closed before their receivers go, whichever way the test ends.
    struct Closer {
        RmanSession& a;
        RmanSession& b;
        ~Closer()
        {
            a.Close();
            b.Close();
        }
    } closer{a, b};
    ASSERT_EQ(a.Open(emulated, RMAN_APP_VORN, 3, &emulatedReceiver), OSL_OK);
    ASSERT_EQ(b.Open(other, RMAN_APP_VORN, 3, &liveReceiver), OSL_OK);
    ASSERT_TRUE(live.Accept(20000));
    ASSERT_TRUE(TakeFrameMatching(live, conntest::Frame("25I"), 20000));

    // The emulated session's initialisation (sent before the emulation has started: it is kept and passed on
    // after the start) opens its automatic host session.
    const char params[8] = {'1', 'u', 'o', '?', 'X', static_cast<char>(0xEC), '@', '/'};
    ASSERT_EQ(a.Send('I', params, sizeof params), OSL_OK);
    ASSERT_TRUE(stuck.Accept(std::chrono::seconds(60))) << "the emulation did not connect\n" << s_port->Text();

    // A screen, then Read Buffer after Read Buffer: each is answered with the whole buffer (about 2 KB), and
    // nothing is read. The socket's buffers may grow to some MB: commands go on until a reply is refused.
    using tn3270test::Wire;
    stuck.Send(Wire(tn3270test::kSignOn));
    tn3270test::Bytes reads;
    for (int i = 0; i < 500; ++i) {
        const tn3270test::Bytes read = Wire({0xF2});
        reads.insert(reads.end(), read.begin(), read.end());
    }
    const auto until = Clock::now() + std::chrono::seconds(120);
    bool refused = false;
    while (!refused && Clock::now() < until) {
        stuck.Send(reads);
        refused = s_port->WaitForText("bytes do not fit beside the", 500);
    }
    ASSERT_TRUE(refused) << "the emulation's replies never filled its host's socket\n" << s_port->Text();

    // Stuck: its own session types on (the sends only queue for the emulation's terminal thread)...
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(a.Send('R', "?!", 2), OSL_OK) << i;
    // ... and the other session's keys reach its host within one poll, and its host's screens reach it.
    for (int i = 0; i < 3; ++i) {
        const std::string key = "key" + std::to_string(i);
        const auto typed = Clock::now();
        ASSERT_EQ(b.Send('R', key.data(), static_cast<int>(key.size())), OSL_OK);
        ASSERT_TRUE(TakeFrameMatching(live, conntest::Frame("25R" + key), 20000)) << i;
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - typed);
        EXPECT_LE(took.count(), static_cast<long long>(RmanTask::POLL_INTERVAL_MS)) << "key " << i;
        const std::string screen = "screen" + std::to_string(i);
        ASSERT_TRUE(live.Write(conntest::Frame("25H" + screen)));
        EXPECT_TRUE(liveReceiver.WaitForText(screen, 20000)) << i;
    }
    // All that happened while the emulation's host was still stuck: its session was not given up meanwhile.
    EXPECT_EQ(s_port->Text().find("the host is not reading"), std::string::npos) << s_port->Text();

    EXPECT_EQ(a.Close(), OSL_OK);
    EXPECT_EQ(b.Close(), OSL_OK);
}

}  // namespace
