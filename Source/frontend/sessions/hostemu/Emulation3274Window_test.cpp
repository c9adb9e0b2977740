// The 3270 emulation serving a real Vorn session in its window under Xvfb, as the program runs it: the session
// sits in a slot of the presentation manager, the radio manager starts the emulation for its connection type
// 100, and the screen is read back through the window's own read operations. Against hercules (the fixture
// starts it on loopback with a configuration of its own) the window shows the logo as s3270 read it from the
// same host; against a scripted TN3270E host, keys sent with the console's kbrd travel as a Vorn reply through
// the Vorn library and the response converter and reach the host as the exact Read Modified with the AID.
#include "hostemu/3270/Tn3270HostTestKit.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "connections/ConnectionsTestKit.h"
#include "foundation/console/oslConsoleTask.h"
#include "frontend/GuiTestSupport.h"
#include "frontend/pmgr/PresentationMgr.h"
#include "frontend/sessions/hostemu/EmulationSlotTestKit.h"
#include "sessionwindow/WindowTestSupport.h"
#include "hostemu/3270/Emulation3274TestKit.h"
#include "hostemu/3270/EmulationProtocol3274.h"
#include "hostemu/3270/Sess3274.h"
#include "vorn/OpenVorn.h"

namespace {

using namespace tn3270test;
using emu3274test::PutBool;
using emu3274test::PutString;
using emu3274test::PutUint;

constexpr int kSlot = 17;
constexpr uint8_t kPid = '4';  // the session's settings are app.52.*, its emulation's app.52.host.*

template <class Pred>
bool WaitFor(Pred done, int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

std::string Row(OlvarenWindow& w, uint32_t row)
{
    uint16_t cells[80] = {};
    const uint32_t n = w.ReadChars(row, 0, cells, 80);
    std::string s;
    for (uint32_t i = 0; i < n; ++i) {
        s += cells[i] == 0 ? ' ' : cells[i] < 0x80 ? static_cast<char>(cells[i]) : '?';
    }
    return s;
}

// The session's status row, where its advisory line shows.
std::string StatusRow(OlvarenWindow& w)
{
    uint16_t cells[80] = {};
    const uint32_t n = w.ReadStatusChars(0, 0, cells, 80);
    std::string s;
    for (uint32_t i = 0; i < n; ++i) {
        s += cells[i] == 0 ? ' ' : cells[i] < 0x80 ? static_cast<char>(cells[i]) : '?';
    }
    return s;
}

std::string Screen(OlvarenWindow& w)
{
    std::string s;
    for (uint32_t r = 0; r < 24; ++r) {
        s += Row(w, r) + "\n";
    }
    return s;
}

class Emulation3274Window : public cfgtest::CleanStore {
protected:
    static void SetUpTestSuite()
    {
        window_test::StartCharacterTables();
        s_parent = new window_test::ParentWindow(800, 600);
        EmulationProtocol3274_Register();
    }
    static void TearDownTestSuite()
    {
        delete s_parent;
        s_parent = nullptr;
    }

    void SetUp() override
    {
        cfgtest::CleanStore::SetUp();
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
        ASSERT_NE(conntest::StartRadioManager(), nullptr);
        // The session's own settings first: a Vorn session served by the 3270 emulation, its host on loopback.
        PutUint("app.17.type", 2);
        PutUint("app.17.pid", kPid);
        PutString("app.17.name", "3270");
        PutUint("app.52.host.type", 100);
        PutString("app.52.host.addr", "127.0.0.1");
        PutBool("app.52.host.port.default", false);
    }
    void TearDown() override
    {
        emuslottest::EndManager(mgr, vorn);
        WSACleanup();
        cfgtest::CleanStore::TearDown();
    }

    // Starts the session in its slot, shown and active, so kbrd reaches it by the program's own road.
    void OpenInSlot()
    {
        ASSERT_NO_FATAL_FAILURE(emuslottest::StartShownInSlot(kSlot, mgr, vorn));
    }
    // Keys through the console's kbrd: the text itself, \uXXXX for any other key code.
    void Kbrd(const std::string& keys)
    {
        oslStatus status = OSL_OK;
        oslConsoleTask* console = oslConsoleTask::GetInstance(&status);
        ASSERT_NE(console, nullptr);
        console->ExecuteCommandLine(("kbrd k" + keys).c_str());
    }

    static inline window_test::ParentWindow* s_parent = nullptr;
    PresentationMgr* mgr = nullptr;
    OpenVorn* vorn = nullptr;
};

TEST_F(Emulation3274Window, HerculesLogoShowsInTheSessionWindowAsTheReferenceClientReadsIt)
{
    const std::string port = emu3274test::HerculesFile(4, "port");
    const std::string reference = emu3274test::HerculesFile(4, "s3270-screen.txt");
    ASSERT_FALSE(port.empty() || reference.empty()) << "run through ctest: the hercules fixture starts the host";
    PutUint("app.52.host.port", static_cast<uint32_t>(std::atoi(port.c_str())));
    OpenInSlot();
    // The terminal's start opens the host session by itself; the logo replaces the waiting screen.
    std::string shown;
    WaitFor([&] { return (shown = Screen(*vorn)) == reference; }, 60000);
    EXPECT_EQ(shown, reference);
    EXPECT_NE(shown.find("My PC thinks it's a MAINFRAME"), std::string::npos);
}

TEST_F(Emulation3274Window, KeysTypedIntoAFieldReachTheHostAsTheExactReadModified)
{
    ScriptedHost host;
    ASSERT_NE(host.port, 0);
    PutUint("app.52.host.port", host.port);
    PutUint("app.52.host.protocol.tcpip.ibm3274.hostport", 1);  // IBM-3278-2-E: TN3270E
    OpenInSlot();
    ASSERT_TRUE(host.Accept(std::chrono::seconds(30))) << "the emulation did not connect";
    ASSERT_TRUE(BindTn3270e(host, "IBM-3278-2-E", "TCP00001"));
    host.Send(Wire(Cat({{0x00, 0x00, 0x00, 0x00, 0x01}, kSignOn})));
    ASSERT_TRUE(WaitFor([&] { return Row(*vorn, 0).substr(0, 8) == " SIGN ON"; }, 30000)) << Screen(*vorn);

    Kbrd("JOE\\ue000");  // typed into the field at 81, then F0: the key the emulation's table makes ENTER
    // ENTER, the cursor address, SBA to 81 and the typed characters in EBCDIC, behind the TN3270E data header.
    // A Vorn reply names the field that holds the cursor, so the cursor is the field's first position.
    uint8_t at81[2];
    Sess3274::EncodeAddress(81, at81);
    ASSERT_EQ(Bytes(at81, at81 + 2), Bytes({0xC1, 0xD1}));
    const Bytes expected = Wire({0x00, 0x00, 0x00, 0x00, 0x00, 0x7D, at81[0], at81[1], 0x11, at81[0], at81[1], 0xD1,
                                 0xD6, 0xC5});
    ASSERT_TRUE(host.Expect(expected)) << "received: " << Hex(host.Received()) << "\n" << Screen(*vorn);

    // The host's next screen unlocks the keyboard; PA1 (key 13) is a short read: its AID alone, nothing typed.
    host.Send(Wire(Cat({{0x00, 0x00, 0x00, 0x00, 0x02}, kSignOn})));
    ASSERT_TRUE(WaitFor([&] { return Row(*vorn, 1).substr(0, 4) == " ..."; }, 30000)) << Screen(*vorn);
    Kbrd("X\\ue00d");
    EXPECT_TRUE(host.Expect(Wire({0x00, 0x00, 0x00, 0x00, 0x00, 0x6C}))) << "received: " << Hex(host.Received());
}

TEST_F(Emulation3274Window, AKeyWithoutAnAidLocksNothingSendsNothingAndShowsTheMessage)
{
    // Key 5 (F5) has the AID of DISABLED: the emulation unlocks the keyboard, sends nothing and tells the
    // terminal "Invalid Function Key Pressed", which the Vorn session shows as its advisory line. Until the
    // operator dismisses it with the advisory key (F0), the session refuses every other key.
    ScriptedHost host;
    ASSERT_NE(host.port, 0);
    PutUint("app.52.host.port", host.port);
    PutUint("app.52.host.protocol.tcpip.ibm3274.hostport", 1);
    PutUint("app.52.host.ibm3274.funcToAid.5", 36);
    OpenInSlot();
    ASSERT_TRUE(host.Accept(std::chrono::seconds(30))) << "the emulation did not connect";
    ASSERT_TRUE(BindTn3270e(host, "IBM-3278-2-E", "TCP00001"));
    host.Send(Wire(Cat({{0x00, 0x00, 0x00, 0x00, 0x01}, kSignOn})));
    ASSERT_TRUE(WaitFor([&] { return Row(*vorn, 0).substr(0, 8) == " SIGN ON"; }, 30000)) << Screen(*vorn);

    Kbrd("\\ue005");
    ASSERT_TRUE(WaitFor([&] { return StatusRow(*vorn).find("Invalid Function Key Pressed") != std::string::npos; },
                        30000))
        << "[" << StatusRow(*vorn) << "]\n" << Screen(*vorn);
    Kbrd("Q\\ue005");  // refused while the message shows
    Kbrd("\\ue000");   // dismisses it
    ASSERT_TRUE(WaitFor([&] { return StatusRow(*vorn).find("Invalid") == std::string::npos; }, 30000))
        << "[" << StatusRow(*vorn) << "]";
    Kbrd("JOE\\ue000");
    // The first thing the host gets is ENTER's Read Modified with the field as typed after the message.
    uint8_t at81[2];
    Sess3274::EncodeAddress(81, at81);
    const Bytes expected = Wire({0x00, 0x00, 0x00, 0x00, 0x00, 0x7D, at81[0], at81[1], 0x11, at81[0], at81[1], 0xD1,
                                 0xD6, 0xC5});
    ASSERT_TRUE(host.Expect(expected)) << "received: " << Hex(host.Received()) << "\n" << Screen(*vorn);
    EXPECT_EQ(host.Skipped(), 0u) << "something reached the host before ENTER's Read Modified";
}

}  // namespace
