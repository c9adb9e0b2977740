// The HP 2392 emulation in a real Vorn session window under Xvfb against a real host: the loopback telnetd (the
// one that takes the terminal type into TERM) with the test account. The control session starts the host, the
// login prompt appears after the display timer, the account logs in, a typed command runs and its output shows,
// tput writes real 2392 sequences for TERM=hp2392, key 16 shows the control screen and "se 1" brings the shell
// back.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "connections/ConnectionsTestKit.h"
#include "connections/RmanSessionConfig.h"
#include "foundation/osl/Messages.h"
#include "sessionwindow/WindowTestSupport.h"
#include "hostemu/HostemuTestKit.h"
#include "hostemu/2392/EmulationProtocol2392.h"
#include "vorn/OpenVorn.h"

namespace {

using hostemutest::WaitFor;

constexpr uint8_t kPid = '4';
constexpr int kApp = kPid;
constexpr uint16_t kEnter = 0xE000;

std::string ReadFixture(const char* variable, const char* name)
{
    const char* dir = std::getenv(variable);
    if (!dir || !*dir) {
        return std::string();
    }
    std::ifstream in(std::string("Z:") + dir + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Hp2392Window : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        window_test::StartCharacterTables();
        s_parent = new window_test::ParentWindow(800, 600);
        EmulationProtocol2392_Register();
    }
    static void TearDownTestSuite()
    {
        delete s_parent;
        s_parent = nullptr;
    }
    void SetUp() override
    {
        ASSERT_EQ(cfg_init(), OSL_OK);
        ASSERT_NE(conntest::StartRadioManager(), nullptr);
    }
    void TearDown() override
    {
        if (session) {
            session->End();
            session.reset();
        }
    }

    std::string Row(uint32_t row)
    {
        uint16_t cells[96] = {};
        const uint32_t n = session->ReadChars(row, 0, cells, 80);
        std::string s;
        for (uint32_t i = 0; i < n; ++i) {
            s += cells[i] == 0 ? ' ' : cells[i] < 0x80 ? static_cast<char>(cells[i]) : '?';
        }
        return s;
    }
    std::string Screen()
    {
        std::string all;
        for (uint32_t row = 0; row < 24; ++row) {
            all += Row(row) + "\n";
        }
        return all;
    }
    bool Shows(const std::string& text, bool shown = true, int ms = 30000)
    {
        return WaitFor([&] { return (Screen().find(text) != std::string::npos) == shown; }, ms);
    }
    // A row that holds exactly the text (the empty cells behind it aside, shown blank or as the fill dots): a prompt, not the echo of a typed line.
    bool ShowsRow(const std::string& text, bool shown = true, int ms = 30000)
    {
        return WaitFor([&] {
            bool found = false;
            for (uint32_t row = 0; row < 24 && !found; ++row) {
                std::string r = Row(row);
                while (!r.empty() && (r.back() == ' ' || r.back() == '.')) {
                    r.pop_back();
                }
                found = r == text;
            }
            return found == shown;
        }, ms);
    }
    void Key(uint16_t key)
    {
        KeyMsg* msg = new KeyMsg(key);
        if (msg->Send(session.get()) != OSL_OK) {
            delete msg;
        }
    }
    // Keys typed while the terminal is still locked by its last reply would be refused: the line is typed once
    // the host's screen has unlocked it.
    void Type(const std::string& text)
    {
        EXPECT_TRUE(WaitFor([&] { return session->GetLockSeen() == VORN_UNLOCKED; }, 30000)) << Screen();
        for (char c : text) {
            Key(static_cast<uint8_t>(c));
        }
        Key(kEnter);
    }

    static inline window_test::ParentWindow* s_parent = nullptr;
    std::unique_ptr<OpenVorn> session;
};

TEST_F(Hp2392Window, AShellOnTheLoopbackTelnetdInASessionWindow)
{
    const std::string port = ReadFixture("OLV_ANSI_TELNETD_DIR", "port");
    const std::string user = ReadFixture("OLV_TELNETD_DIR", "user");
    const std::string password = ReadFixture("OLV_TELNETD_DIR", "password");
    ASSERT_FALSE(port.empty() || user.empty() || password.empty()) << "run through ctest: the telnetd fixtures";
    // The session's own settings first: the in-process HP 2392 emulation on the loopback telnetd.
    ASSERT_EQ(conntest::PutInt(RMAN_CONN_EMU_2392, "app.%d.host.type", kApp), OSL_OK);
    ASSERT_EQ(conntest::PutString("127.0.0.1", "app.%d.host.addr", kApp), OSL_OK);
    ASSERT_EQ(conntest::PutBool(false, "app.%d.host.port.default", kApp), OSL_OK);
    ASSERT_EQ(conntest::PutInt(std::atoi(port.c_str()), "app.%d.host.port", kApp), OSL_OK);

    SessionParams params{kPid, "Vorn", 3};
    oslStatus status = OSL_OK;
    session = std::make_unique<OpenVorn>(&status, params);
    ASSERT_EQ(status, OSL_OK);
    ASSERT_EQ(session->Start(), OSL_OK);

    ASSERT_TRUE(Shows("login:")) << Screen();
    Type(user);
    ASSERT_TRUE(Shows("Password:")) << Screen();
    Type(password);
    ASSERT_TRUE(ShowsRow("$")) << Screen();
    EXPECT_EQ(Screen().find(password), std::string::npos) << "the password stays off the screen";
    Type("PS1='[olv]'");
    ASSERT_TRUE(ShowsRow("[olv]")) << Screen();
    Type("echo TERM=$TERM:");
    ASSERT_TRUE(ShowsRow("TERM=hp2392:")) << Screen();
    // tput addresses the cursor with the terminal's own sequence (ESC &a...Y...C): the word lands there.
    Type("clear; tput cup 12 30; echo HERE");
    ASSERT_TRUE(WaitFor([&] { return Row(12).substr(30, 4) == "HERE"; }, 30000)) << Screen();

    Key(kEnter + 16);
    ASSERT_TRUE(ShowsRow("[olv]", false)) << "key 16 shows the control screen\n" << Screen();
    Type("se 1");
    ASSERT_TRUE(ShowsRow("[olv]")) << "se 1 brings the shell back\n" << Screen();
    Type("echo back again");
    EXPECT_TRUE(ShowsRow("back again")) << Screen();
    Type("exit");
}

}  // namespace
