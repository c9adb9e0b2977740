// The emulation base: the host lock across threads and what a waiter prints, the terminal range from the
// settings, the prefix pattern, the emulation's name per parameter set.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "connections/EmulationProtocol.h"
#include "foundation/config/cfgStore.h"
#include "hostemu/HostemuTestKit.h"
#include "foundation/console/ConsoleTestSupport.h"
#include "foundation/console/oslConsoleTask.h"
#include "hostemu/ConnectBase.h"
#include "hostemu/HostBase.h"
#include "hostemu/HostMarkTime.h"
#include "hostemu/cfgByText.h"

namespace {

using hostemutest::PutText;
using hostemutest::PutUint;
using hostemutest::WaitFor;
const auto Reset = hostemutest::ResetKey;

// The least an emulation is; marks run through its mark-time service.
class BareHost : public HostBase {
public:
    BareHost(uint8_t app) : HostBase(99, "bare", app) {}
    ~BareHost() override { EndMarkTime(); }
    int OnConsole(const char*, int) override { return 0; }
    oslStatus OnHost(uint16_t, int8_t, HostEvent, const uint8_t*, uint32_t) override { return OSL_OK; }
    // Packs both arguments into one number: value 3 with id 4 adds 304. Because it adds, a mark
    // delivered twice would show as 608.
    void OnMarkTime(int32_t value, int32_t id) override { marks += value * 100 + id; }
    oslStatus Run(int, char**) override { return OSL_OK; }
    using HostBase::SetLockWaitMs;
    using HostBase::SetMarkTime;
    // Stands in for the point in RunStartup where the flag is set, since Run does nothing here.
    void SetRunning() { m_running.store(1); }
    std::atomic<int> marks{0};

protected:
    SessionBase* CreateTerminalSession(uint16_t) override { return nullptr; }
    ConnectBase* CreateConnection() override { return nullptr; }
    const char* GetConnectionName() override { return ""; }
};

// Shares one console task among the tests. If the task already runs, the suite leaves it alone and
// s_port stays null, so a test that reads console text must check the port first.
class HostBaseTest : public ::testing::Test {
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
    }
    static void TearDownTestSuite()
    {
        // Ends and deletes the task only if this suite started it, which a non-null port shows.
        if (s_port && s_console) {
            s_console->End();
            delete s_console;
        }
        s_console = nullptr;
        s_port = nullptr;
    }
    void SetUp() override
    {
        ASSERT_EQ(cfg_init(), OSL_OK);
        // Drops the text of earlier tests, which could otherwise satisfy a search in this one.
        if (s_port)
            s_port->Clear();
    }
    static inline oslConsoleTask* s_console = nullptr;
    static inline consoletest::CapturePort* s_port = nullptr;
};

TEST_F(HostBaseTest, TerminalRangeFromTheSettings)
{
    ASSERT_EQ(PutUint("app.44.host.firstTerminal", 12), OSL_OK);
    ASSERT_EQ(PutUint("app.44.host.lastTerminal", 15), OSL_OK);
    BareHost host(44);
    uint16_t first = 0, last = 0;
    host.GetTerminalRange(&first, &last);
    EXPECT_EQ(first, 12);
    EXPECT_EQ(last, 15);
    // Either pointer may be null; the end that is not wanted is skipped.
    host.GetTerminalRange(nullptr, &last);
    EXPECT_EQ(host.GetApplicationNumber(), 44);
    Reset("app.44.host.firstTerminal");
    Reset("app.44.host.lastTerminal");
}

// Uses a second thread for each competing take, because the mutex is recursive and a take on the
// owning thread would succeed at once. Each thread is joined before its result is read, so the
// plain result variable needs no lock.
TEST_F(HostBaseTest, TheLockIsRecursiveAndATakeThatRunsOutReportsTheHolderAndFails)
{
    ASSERT_NE(s_port, nullptr) << "this test reads the console";
    BareHost host(45);
    // Shortens the 30 second default, as two takes below are meant to run out.
    host.SetLockWaitMs(200);
    ASSERT_EQ(host.SemaphoreTake("Run"), OSL_OK);
    ASSERT_EQ(host.SemaphoreTake("Run"), OSL_OK) << "the holder takes it again";
    EXPECT_STREQ(host.GetHolderLabel(), "Run");

    // Another thread waits for the lock within its bound only: it is told who holds it and does without.
    oslStatus result = OSL_OK;
    std::thread waiter([&] { result = host.SemaphoreTake("Telnet Network Thread"); });
    waiter.join();
    EXPECT_EQ(result, OSL_TIMED_OUT);
    EXPECT_EQ(host.GetLockFailures(), 1u);
    EXPECT_STREQ(host.GetHolderLabel(), "Run") << "a failed take changes nothing of the holder";
    // The message is polled for, so the test does not depend on the console text being at the port
    // by the time the take returns.
    EXPECT_TRUE(WaitFor([&] {
        return s_port->Text().find("SemaphoreTake(\"Telnet Network Thread\"): T") != std::string::npos;
    }, 10000)) << s_port->Text();
    EXPECT_NE(s_port->Text().find(". Failed after 200 ms. Owner=\"Run\")"), std::string::npos) << s_port->Text();

    // Given back once of twice it is still held; given back fully, the other thread gets it.
    host.SemaphoreGive("Run");
    std::thread second([&] { result = host.SemaphoreTake("Telnet Network Thread"); });
    second.join();
    EXPECT_EQ(result, OSL_TIMED_OUT) << "still held once";
    host.SemaphoreGive("Run");
    std::atomic<bool> got{false};
    std::thread third([&] {
        if (host.SemaphoreTake("Telnet Network Thread") == OSL_OK) {
            got = true;
            host.SemaphoreGive("Telnet Network Thread");
        }
    });
    third.join();
    EXPECT_TRUE(got.load());
    // The last give clears the label, so no holder is reported for a free lock.
    EXPECT_EQ(host.GetHolderLabel(), nullptr);
}

TEST_F(HostBaseTest, MarkTimeWaitsUntilTheHostRuns)
{
    BareHost host(46);
    // Handed over to the host by SetMarkTime and deleted by EndMarkTime, so the test must not
    // delete it.
    auto* marks = new HostMarkTime(&host);
    host.SetMarkTime(marks);
    ASSERT_EQ(marks->Schedule(3, 4, 0), OSL_OK);
    // A pending count of 0 shows that the expiry has left the queue. Only then does the check for
    // 0 marks prove that the call is held back by the host, not by the timer.
    ASSERT_TRUE(WaitFor([&] { return marks->PendingCount() == 0; }));
    EXPECT_EQ(host.marks.load(), 0) << "not before the host runs";
    host.SetRunning();
    ASSERT_TRUE(WaitFor([&] { return host.marks.load() == 304; }));
    // Destroyed with an expiry still waiting for a host that does not run: it lets go.
    BareHost idle(47);
    auto* waiting = new HostMarkTime(&idle);
    idle.SetMarkTime(waiting);
    ASSERT_EQ(waiting->Schedule(1, 1, 0), OSL_OK);
    ASSERT_TRUE(WaitFor([&] { return waiting->PendingCount() == 0; }));
}

// The pattern comes from a setting and is used as a format, so it has to hold exactly one number
// followed by one text. Any other conversion is refused, since it would read or write through
// arguments that were not passed.
TEST_F(HostBaseTest, HostKeyPrefix)
{
    struct Case {
        const char* name;
        const char* prefix;
        bool usable;
        const char* key;  // formed for application 3, "protocol.tcpip.sessionTerminal"
    } cases[] = {
        {"the default", "app.%d.host.%s", true, "app.3.host.protocol.tcpip.sessionTerminal"},
        {"a percent sign", "a%%.%d.%s", true, "a%.3.protocol.tcpip.sessionTerminal"},
        {"text before number", "x.%s.%d", false, ""},
        {"two numbers", "%d.%d.%s", false, ""},
        {"a conversion that writes", "app.%d.%n%s", false, ""},
        {"no text", "app.%d", false, ""},
    };
    for (const Case& c : cases) {
        // Starts with text in it, so the refused rows also prove that the output is emptied and
        // not left as it was.
        char out[96] = "junk";
        EXPECT_EQ(cfg_formatHostKey(c.prefix, 3, "protocol.tcpip.sessionTerminal", out, sizeof(out)), c.usable)
            << c.name;
        EXPECT_STREQ(out, c.key) << c.name;
    }
    // The key "app.3.host.protocol" needs 20 bytes with its terminator, so 8 must give a refusal
    // and not a shortened key.
    char small[8];
    EXPECT_FALSE(cfg_formatHostKey("app.%d.host.%s", 3, "protocol", small, sizeof(small))) << "does not fit";

    char prefix[CFG_HOST_PREFIX_SIZE];
    EXPECT_EQ(cfg_getHostPrefix(prefix, sizeof(prefix)), OSL_OK);
    EXPECT_STREQ(prefix, "app.%d.host.%s");
    // Has the text before the number, like a refused row above. Reading it back must report bad
    // data and empty the buffer that still holds the default.
    ASSERT_EQ(PutText("hidden.host.prefix", "%s.%d"), OSL_OK);
    EXPECT_EQ(cfg_getHostPrefix(prefix, sizeof(prefix)), OSL_BAD_DATA);
    EXPECT_STREQ(prefix, "");
    // The setting applies to every application, so if it stayed, hosts made by later tests would
    // get no terminal range.
    Reset("hidden.host.prefix");
}

TEST_F(HostBaseTest, WithoutAUsablePrefixTheRangeIsZero)
{
    ASSERT_EQ(PutText("hidden.host.prefix", "%n"), OSL_OK);
    // A real value is stored, so the 0 expected below shows that the setting was not read, not
    // that it was missing.
    ASSERT_EQ(PutUint("app.48.host.firstTerminal", 5), OSL_OK);
    testing::internal::CaptureStdout();
    // Start at 9 so that the zeros must have been written by GetTerminalRange.
    uint16_t first = 9, last = 9;
    {
        BareHost host(48);
        host.GetTerminalRange(&first, &last);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 0);
    EXPECT_NE(out.find("Host emulation configuration prefix not available!\n"), std::string::npos) << out;
    Reset("hidden.host.prefix");
    Reset("app.48.host.firstTerminal");
}

// The rows fit a last digit moved on by the distance from 116, counted round within ten. For 118
// the distance is 2, so 3274 becomes 3276; for 125 it is 9, and 2 plus 9 is 11, which leaves 1 and
// gives 2391. The other digits stay as they are.
TEST(EmulationProtocolName, OneNamePerParameterSet)
{
    struct Case {
        const char* base;
        int appIndex;
        const char* name;
    } cases[] = {
        {"5250", 116, "5250"}, {"5250", 117, "5251"}, {"3274", 118, "3276"},
        {"2392", 125, "2391"},  // counted round within the digits
        {"5250", 51, "5255"},   // a pid below the first parameter set
    };
    for (const Case& c : cases) {
        char out[16];
        EmulationProtocol::EmulationName(c.base, c.appIndex, out, sizeof(out));
        EXPECT_STREQ(out, c.name) << c.base << " " << c.appIndex;
    }
}

}  // namespace
