// A test emulation built on the frame, started by the radio manager's emulation protocol for a real Vorn
// session in its window under Xvfb: its start-up sequence on the console, the session's waiting screen, host
// screens drawn in the window, the session's replies confirmed and handed to the emulation with the terminal
// taken on the session's thread, and the other sessions of the radio manager served while the start runs.
// The Vorn library is the real one; the emulation's screen and response converters work on the library's
// fixture screens.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "connections/ConnectionsTestKit.h"
#include "foundation/util/Trace.h"
#include "connections/EmulationProtocol.h"
#include "connections/RmanSessionConfig.h"
#include "connections/RmanTask.h"
#include "foundation/console/ConsoleDebug.h"
#include "foundation/console/ConsoleTestSupport.h"
#include "foundation/console/oslConsoleTask.h"
#include "frontend/window/WindowTestSupport.h"
#include "hostemu/ConnectBase.h"
#include "hostemu/HostemuTestKit.h"
#include "hostemu/EmulationCfg.h"
#include "hostemu/EmulationProtocolFor.h"
#include "hostemu/HostBase.h"
#include "hostemu/RmanProtocolTransport.h"
#include "hostemu/TerminalBase.h"
#include "hostemu/TerminalManagerBase.h"
#include "hostemu/TerminalProtocolIntf.h"
#include "hostemu/emvorn/VornLibTestKit.h"
#include "vorn/OpenVorn.h"
#include "foundation/osl/Messages.h"

namespace {

using hostemutest::WaitFor;

using conntest::PutBool;
using conntest::PutInt;

constexpr uint8_t kPid = '3';            // the Vorn session's settings are app.51.*
constexpr int kApp = kPid;
constexpr uint16_t kFirstTerminal = 7;  // not 1: replies must still reach the library's terminal


std::string ScreenText(OlvarenWindow& w, uint32_t row, uint32_t col, uint32_t len)
{
    uint16_t buf[200] = {};
    const uint32_t n = w.ReadChars(row, col, buf, len);
    std::string s;
    for (uint32_t i = 0; i < n; ++i)
        s += buf[i] == 0 ? ' ' : buf[i] < 0x80 ? static_cast<char>(buf[i]) : '?';
    return s;
}

// A text the test expects at a place of the session's screen.
struct Shown {
    uint32_t row, col;
    std::string text;
};

// The session draws a host screen field by field into cells the test reads while it draws: one field seen says
// nothing of the others yet. Waits until every text shows at its place at the same time.
bool ShowsAll(OlvarenWindow& w, std::initializer_list<Shown> expected, int ms = 15000)
{
    return WaitFor([&] {
        for (const Shown& s : expected)
            if (ScreenText(w, s.row, s.col, static_cast<uint32_t>(s.text.size())) != s.text)
                return false;
        return true;
    }, ms);
}

std::string Rows(OlvarenWindow& w, uint32_t count)
{
    std::string s;
    for (uint32_t row = 0; row < count; ++row)
        s += "[" + ScreenText(w, row, 0, 40) + "]\n";
    return s;
}

void Key(OpenVorn* session, uint16_t key)
{
    KeyMsg* msg = new KeyMsg(key);
    if (msg->Send(session) != OSL_OK)
        delete msg;
}

// What the test sees of the emulation it made.
struct Observed {
    std::mutex lock;
    std::vector<std::string> replies;  // through SendToEmulation
    std::vector<uint16_t> replyTerminals;
    std::vector<DWORD> replyThreads;
    std::vector<uint16_t> initialized;
    std::vector<std::string> seam;  // what passed from the transport to the library, by type
    std::atomic<bool> startMayGoOn{true};
    std::atomic<bool> startWaiting{false};
    std::atomic<bool> startReturned{false};
    std::atomic<class TestEmulation*> emulation{nullptr};
};
Observed* g_seen = nullptr;

struct TestBuilder {
    TestBuilder(RmanAPI_Receiver* receiver, uint8_t openFlags) : receiver(receiver), openFlags(openFlags) {}
    RmanProtocolTransport* GetTransport() { return transport; }
    RmanAPI_Receiver* receiver;
    uint8_t openFlags;
    RmanProtocolTransport* transport = nullptr;
};

// The connection towards the host: opens at once, unless the test holds the start in it.
class TestConnection : public ConnectBase {
public:
    using ConnectBase::ConnectBase;
    int Setup(const char*) override
    {
        g_seen->startWaiting = true;
        // A bound well above any start, so a test that fails cannot hang the program.
        WaitFor([] { return g_seen->startMayGoOn.load(); }, 60000);
        return 1;
    }
    int Connect(const char*) override
    {
        m_connected = 1;
        return 1;
    }
};

// The emulation's settings for the library, from the values every emulation reads.
class TestProtocolCfg : public TerminalProtocolCfg {
public:
    explicit TestProtocolCfg(const EmulationCfgValues* values) : m_values(values) {}
    uint8_t GetAppNumber() override { return m_values->GetAppNumber(); }
    uint16_t GetFirstTerminal() override { return m_values->GetFirstTerminal(); }
    uint16_t GetLastTerminal() override { return m_values->GetLastTerminal(); }
    bool AllowNullInFields() override { return false; }

private:
    const EmulationCfgValues* m_values;
};

class TestEmulation : public HostBase, public TerminalProtocolCbIntf {
public:
    TestEmulation(int consoleId, const char* name, int appIndex)
        : HostBase(consoleId, name, static_cast<uint8_t>(appIndex)),
          m_cfg(static_cast<uint8_t>(appIndex), 0, 0), m_protocolCfg(&m_cfg)
    {
        uint16_t first = 0, last = 0;
        GetTerminalRange(&first, &last);
        m_cfg = EmulationCfgValues(static_cast<uint8_t>(appIndex), first, last);
        m_cfg.ReadTcpipKeys(true);
        m_cfg.ReadApplicationKeys(nullptr, "TEST");
        const uint16_t count = static_cast<uint16_t>(last - first + 1);
        const int8_t sessions = static_cast<int8_t>(m_cfg.GetSessionsPerTerminal() + 1);
        m_manager = new TMGRWithLookup(count * (sessions + 1), first, count, sessions, 1, 1);
        for (uint32_t t = first; t <= last; ++t)
            m_manager->AddTerminal(static_cast<uint16_t>(t), nullptr);
        m_debug = new ConsoleDebug(GetConsole(), 1, 80, 15);
        g_seen->emulation = this;
    }
    ~TestEmulation() override
    {
        g_seen->emulation = nullptr;
        delete m_library;
        delete m_transport;
        delete m_manager;
        delete m_debug;
    }

    int BuildTerminalCommunication(TestBuilder* builder)
    {
        m_transport = new RmanProtocolTransport(builder->receiver, builder->openFlags,
                                                new ConsoleDebug(GetConsole(), 0, 80, 15), m_cfg.GetFirstTerminal());
        m_library = new Vorn(&m_protocolCfg);
        m_library->SetConsole(m_debug);
        m_transport->RegisterCallback(m_library);
        m_library->SetTransport(m_transport);
        m_library->RegisterCallback(this);
        m_converters.lib = m_library;
        builder->transport = m_transport;
        return 0;
    }

    // The next host screen of the terminal, as the emulation's data stream would leave it.
    void SetScreen(const FixtureScreen& screen) { m_screen = screen; }

    int OnConsole(const char*, int) override { return 0; }
    // The telnet side's data for a terminal: its host screen changed.
    oslStatus OnHost(uint16_t terminal, int8_t session, HostEvent event, const uint8_t* data, uint32_t length) override
    {
        if (event != HostEvent::Data)
            return OSL_OK;
        return m_library->HostScreenChanged(static_cast<uint16_t>(terminal - m_cfg.GetFirstTerminal() + 1), "", 1);
    }
    void OnMarkTime(int32_t, int32_t) override {}
    oslStatus Run(int argc, char** argv) override
    {
        HostRunParts parts{m_manager, m_transport, m_library, m_debug, "Test Emulation",
                           "Test Emulator started\n", "\nNo Connection to %s\n", true};
        return RunStartup(parts, argc, argv);
    }

    // TerminalProtocolCbIntf
    const char* GetApplicationName() override { return m_cfg.GetApplicationName(); }
    const char* GetName() override { return "TEST"; }
    oslStatus TerminalClosed(uint16_t) override { return OSL_OK; }
    oslStatus TerminalInitialized(uint16_t terminal) override
    {
        std::lock_guard<std::mutex> hold(g_seen->lock);
        g_seen->initialized.push_back(terminal);
        return OSL_OK;
    }
    // The screen converter, with the terminal taken (on the network thread).
    oslStatus ReceiveFromEmulation(uint16_t index) override
    {
        const uint16_t terminal = static_cast<uint16_t>(m_cfg.GetFirstTerminal() + index - 1);
        TerminalBase* t = nullptr;
        oslStatus r = m_manager->TakeTerminal(terminal, &t);
        if (r != OSL_OK)
            return r;
        m_converters.screen = &m_screen;
        m_converters.ReceiveFromEmulation(index);
        return m_manager->GiveTerminal(terminal);
    }
    // The response converter, with the terminal taken (on the thread that sent the reply).
    oslStatus SendToEmulation(uint16_t index) override
    {
        const uint16_t terminal = static_cast<uint16_t>(m_cfg.GetFirstTerminal() + index - 1);
        TerminalBase* t = nullptr;
        oslStatus r = m_manager->TakeTerminal(terminal, &t);
        if (r != OSL_OK)
            return r;
        m_converters.SendToEmulation(index);
        {
            std::lock_guard<std::mutex> hold(g_seen->lock);
            g_seen->replies.push_back(m_converters.responses.back());
            g_seen->replyTerminals.push_back(t->GetNumber());
            g_seen->replyThreads.push_back(GetCurrentThreadId());
        }
        return m_manager->GiveTerminal(terminal);
    }
    oslStatus LockLibrary() override { return SemaphoreTake("TerminalProtocolLibrary"); }
    oslStatus UnlockLibrary() override
    {
        SemaphoreGive("TerminalProtocolLibrary");
        return OSL_OK;
    }

protected:
    SessionBase* CreateTerminalSession(uint16_t terminal) override
    {
        return new LookupSess(terminal, 1, nullptr, "test", 0);
    }
    ConnectBase* CreateConnection() override { return new TestConnection(this, GetApplicationNumber()); }
    const char* GetConnectionName() override { return "test-host"; }

    EmulationCfgValues m_cfg;
    TestProtocolCfg m_protocolCfg;
    TMGRWithLookup* m_manager = nullptr;
    RmanProtocolTransport* m_transport = nullptr;
    Vorn* m_library = nullptr;
    ConsoleDebug* m_debug = nullptr;
    FixtureEmulation m_converters;  // the fixture screen into the library's record and back
    FixtureScreen m_screen;
};

RmanProtocol* CreateTestProtocol(int appIndex, RmanAPI_Receiver* receiver, uint8_t openFlags)
{
    return new EmulationProtocolFor<TestEmulation, TestBuilder>("5250", 53, appIndex, receiver, openFlags);
}

// A receiver for a second radio-manager session that only counts.
struct CountingReceiver : RmanAPI_Receiver {
    void* ToSession(int, void*, uint32_t) override { return nullptr; }
};

class HostEmulationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        window_test::StartCharacterTables();
        s_parent = new window_test::ParentWindow(800, 600);
        oslStatus status = OSL_OK;
        s_console = oslConsoleTask::GetInstance(&status);
        ASSERT_NE(s_console, nullptr);
        s_port = new consoletest::CapturePort(&status);
        ASSERT_EQ(s_console->SetPort(s_port), OSL_OK);
        ASSERT_EQ(s_console->Start(), OSL_OK);
        RmanRegisterEmulationFactory(RMAN_CONN_EMU_5250, &CreateTestProtocol);
    }
    static void TearDownTestSuite()
    {
        RmanRegisterEmulationFactory(RMAN_CONN_EMU_5250, nullptr);
        delete s_parent;
        s_parent = nullptr;
        if (s_console) {
            s_console->End();
            delete s_console;
            s_console = nullptr;
        }
    }

    void SetUp() override
    {
        g_seen = &m_seen;
        ASSERT_EQ(cfg_init(), OSL_OK);
        ASSERT_NE(conntest::StartRadioManager(), nullptr);
        // The session's own settings first: the in-process 5250 emulation, terminals 7 to 7.
        ASSERT_EQ(PutInt(RMAN_CONN_EMU_5250, "app.%d.host.type", kApp), OSL_OK);
        ASSERT_EQ(PutInt(kFirstTerminal, "app.%d.host.firstTerminal", kApp), OSL_OK);
        ASSERT_EQ(PutInt(kFirstTerminal, "app.%d.host.lastTerminal", kApp), OSL_OK);
        s_port->Clear();
    }
    void TearDown() override
    {
        if (session) {
            session->End();
            session.reset();
        }
        g_seen = nullptr;
    }

    void Open()
    {
        SessionParams params{kPid, "Vorn", 3};
        oslStatus status = OSL_OK;
        session = std::make_unique<OpenVorn>(&status, params);
        ASSERT_EQ(status, OSL_OK);
        ASSERT_EQ(session->Start(), OSL_OK);
    }
    // The network thread's road into the emulation: under the host lock.
    void HostSends(const FixtureScreen& screen)
    {
        TestEmulation* e = m_seen.emulation.load();
        ASSERT_NE(e, nullptr);
        e->SemaphoreTake("Telnet Network Thread");
        e->SetScreen(screen);
        EXPECT_EQ(e->OnHost(kFirstTerminal, 1, HostEvent::Data, nullptr, 0), OSL_OK);
        e->SemaphoreGive("Telnet Network Thread");
    }
    std::vector<std::string> Replies()
    {
        std::lock_guard<std::mutex> hold(m_seen.lock);
        return m_seen.replies;
    }

    static inline window_test::ParentWindow* s_parent = nullptr;
    static inline oslConsoleTask* s_console = nullptr;
    static inline consoletest::CapturePort* s_port = nullptr;
    Observed m_seen;
    std::unique_ptr<OpenVorn> session;
};

}  // namespace

TEST_F(HostEmulationTest, RunPrintsItsSequenceAndTheSessionShowsTheWaitingScreen)
{
    Open();
    ASSERT_TRUE(s_port->WaitForText("Emulation started.", 20000)) << s_port->Text();
    const std::string text = s_port->Text();
    const char* steps[] = {
        "Creating sessions for terminals 7 to 7 ...",
        "Connecting to Rman Protocol Transport Layer ... connection established",
        "Test Emulator started",
        "Host connection object created.",
        "Host connection for test-host terminals opened (host #51).",
        "Host connection is running.",
        "Emulation started.",
    };
    size_t at = 0;
    for (const char* step : steps) {
        size_t found = text.find(step, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << step << "\n" << text;
        at = found + strlen(step);
    }
    EXPECT_EQ(text.find("Could not"), std::string::npos) << text;
    // The library asked for the terminal's identification; its reply reached the library's terminal (the
    // emulation's terminal 7), which then shows the whole waiting screen for the terminal's rows.
    ASSERT_TRUE(ShowsAll(*session, {{0, 0, "Test Emulation"}, {1, 0, "Initializing..."}, {2, 0, "Waiting for Host"}}))
        << Rows(*session, 3);
    std::lock_guard<std::mutex> hold(m_seen.lock);
    ASSERT_FALSE(m_seen.initialized.empty());
    EXPECT_EQ(m_seen.initialized[0], kFirstTerminal) << "the protocol's 'I' after the start";
}

TEST_F(HostEmulationTest, HostScreensAreDrawnAndEachReplyReachesTheEmulationOnItsTerminalThread)
{
    Open();
    ASSERT_TRUE(WaitFor([&] {
        auto* p = m_seen.emulation.load();
        return p && p->IsRunning() && s_port->Text().find("Emulation started.") != std::string::npos;
    }, 20000));
    ASSERT_TRUE(WaitFor([&] { return ScreenText(*session, 2, 0, 16) == "Waiting for Host"; }));
    // A host screen with an entry field: drawn in the window; what is typed comes back as the response.
    HostSends(FixtureScreen().Attr(0, 0, 0x0).At(2, 3, "HOST SCREEN").Prompt(4, 0, "Qty:", 5, ""));
    ASSERT_TRUE(ShowsAll(*session, {{2, 3, "HOST SCREEN"}, {4, 1, "Qty:"}})) << Rows(*session, 5);
    for (char c : std::string("42"))
        Key(session.get(), static_cast<uint8_t>(c));
    Key(session.get(), 0xE003);  // F3
    ASSERT_TRUE(WaitFor([&] { return !Replies().empty(); })) << ScreenText(*session, 4, 0, 40);
    std::lock_guard<std::mutex> hold(m_seen.lock);
    ASSERT_EQ(m_seen.replies.size(), 1u);
    EXPECT_NE(m_seen.replies[0].find(":42"), std::string::npos) << m_seen.replies[0];
    EXPECT_EQ(m_seen.replies[0].substr(0, 2), "3|") << m_seen.replies[0];
    EXPECT_EQ(m_seen.replyTerminals[0], kFirstTerminal) << "the reply reached the library's terminal";
    EXPECT_NE(m_seen.replyThreads[0], GetCurrentThreadId()) << "taken on the emulation's terminal thread";
}

TEST_F(HostEmulationTest, OtherSessionsAreServedWhileTheStartHoldsTheHostLock)
{
    // A second session on the narrow-band protocol answers its sends while the emulation's start is held
    // inside its host-connection set-up, with the host lock taken.
    const int other = 60;
    ASSERT_EQ(PutInt(RMAN_CONN_NARROWBAND, "app.%d.host.type", other), OSL_OK);
    RmanTask* rman = conntest::StartRadioManager();
    CountingReceiver receiver;
    RmanHandle handle = 0;
    ASSERT_EQ(rman->OpenSession(other, RMAN_APP_VORN, 0, &receiver, &handle), OSL_OK);

    m_seen.startMayGoOn = false;
    Open();
    ASSERT_TRUE(WaitFor([&] { return m_seen.startWaiting.load(); }, 20000));
    TestEmulation* e = m_seen.emulation.load();
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->GetHolderLabel(), "Run");

    std::atomic<bool> answered{false};
    oslStatus result = OSL_OK;
    std::thread sender([&] {
        result = rman->SendToHost(handle, 'R', "x", 1);
        answered = true;
    });
    const bool servedDuringStart = WaitFor([&] { return answered.load(); }, 20000);
    m_seen.startMayGoOn = true;
    sender.join();
    EXPECT_TRUE(servedDuringStart) << "the other session waited for the emulation's start";
    EXPECT_EQ(result, OSL_NOT_SUPPORTED);
    EXPECT_EQ(rman->CloseSession(&handle), OSL_OK);

    // The start goes on; the session's own traffic works afterwards.
    ASSERT_TRUE(s_port->WaitForText("Emulation started.", 20000)) << s_port->Text();
    ASSERT_TRUE(WaitFor([&] { return ScreenText(*session, 2, 0, 16) == "Waiting for Host"; }));
    HostSends(FixtureScreen().Attr(0, 0, 0x0).At(0, 1, "AFTER THE START"));
    ASSERT_TRUE(WaitFor([&] { return ScreenText(*session, 0, 1, 15) == "AFTER THE START"; }))
        << "[" << ScreenText(*session, 0, 0, 40) << "]";
}

namespace {

// Stands for the Vorn session's receiver when the protocol is driven directly.
struct KeepingReceiver : RmanAPI_Receiver {
    void* ToSession(int type, void* buffer, uint32_t length) override
    {
        if ((type == 'H' || type == 'B') && !buffer)
            return new char[length ? length : 1];
        delete[] static_cast<char*>(buffer);
        std::lock_guard<std::mutex> hold(lock);
        types.push_back(type);
        return nullptr;
    }
    int Count(int type)
    {
        std::lock_guard<std::mutex> hold(lock);
        int n = 0;
        for (int t : types)
            n += t == type;
        return n;
    }
    std::mutex lock;
    std::vector<int> types;
};

// Stands between the transport and the library and keeps what passes.
class SeamRecorder : public TerminalTransportCbIntf {
public:
    Vorn* lib = nullptr;
    const char* GetApplicationName() override { return lib->GetApplicationName(); }
    oslStatus TerminalReset(uint16_t t, const uint8_t* d, uint32_t n) override
    {
        Keep('A', d, n);
        return lib->TerminalReset(t, d, n);
    }
    oslStatus TerminalInit(uint16_t t, const uint8_t* d, uint32_t n) override
    {
        Keep('I', d, n);
        return lib->TerminalInit(t, d, n);
    }
    oslStatus TerminalData(uint16_t t, const uint8_t* d, uint32_t n) override
    {
        Keep('R', d, n);
        return lib->TerminalData(t, d, n);
    }

private:
    void Keep(char type, const uint8_t* d, uint32_t n)
    {
        std::lock_guard<std::mutex> hold(g_seen->lock);
        g_seen->seam.push_back(type + std::string(reinterpret_cast<const char*>(d ? d : (const uint8_t*)""), n));
    }
};

struct RecordedEmulation : TestEmulation {
    using TestEmulation::TestEmulation;
    int BuildTerminalCommunication(TestBuilder* builder)
    {
        const int r = TestEmulation::BuildTerminalCommunication(builder);
        m_recorder.lib = m_library;
        m_transport->RegisterCallback(&m_recorder);
        return r;
    }
    SeamRecorder m_recorder;
};

// An emulation whose terminal side cannot be built.
struct Unbuildable : TestEmulation {
    using TestEmulation::TestEmulation;
    int BuildTerminalCommunication(TestBuilder*) { return 1; }
};

}  // namespace

TEST_F(HostEmulationTest, SendsAreKeptForTheTerminalThreadAndConfirmedOnlyOncePassedOn)
{
    KeepingReceiver receiver;
    m_seen.startMayGoOn = false;
    EmulationProtocolFor<RecordedEmulation, TestBuilder> protocol("5250", 53, kApp, &receiver, RMAN_OPEN_CONFIRM);
    ASSERT_EQ(protocol.Poll(), OSL_OK) << "the first poll only starts the terminal thread";
    ASSERT_TRUE(WaitFor([&] { return m_seen.startWaiting.load(); }, 20000));
    EXPECT_FALSE(protocol.HasStarted());
    for (const char* reply : {"a", "b", "c"})
        ASSERT_EQ(protocol.Send(reply, 1, 'R'), OSL_OK);
    EXPECT_EQ(receiver.Count('R'), 0) << "nothing is confirmed before the library took it";
    auto seam = [&] {
        std::lock_guard<std::mutex> hold(m_seen.lock);
        return m_seen.seam;
    };
    EXPECT_TRUE(seam().empty()) << "nothing reaches the library during the start";
    const std::string big(EmulationProtocol::SEND_QUEUE_LIMIT, 'x');
    EXPECT_EQ(protocol.Send(big.data(), static_cast<int>(big.size()), 'R'), OSL_OUT_OF_SPACE);

    m_seen.startMayGoOn = true;
    ASSERT_TRUE(WaitFor([&] { return protocol.HasStarted(); }, 20000));
    EXPECT_EQ(seam(), (std::vector<std::string>{"I", "Ra", "Rb", "Rc"})) << "the initialisation first, then in order";
    EXPECT_EQ(receiver.Count('R'), 3) << "each kept send confirmed once, when it was passed on";
    // Afterwards too a send only queues; the terminal thread passes it on and confirms it.
    ASSERT_EQ(protocol.Send("d", 1, 'R'), OSL_OK);
    ASSERT_TRUE(WaitFor([&] { return receiver.Count('R') == 4; }, 20000));
    EXPECT_EQ(seam().back(), "Rd");
    EXPECT_EQ(protocol.Poll(), OSL_OK);
}

namespace {
// An emulation whose start fails after the test lets it go on: its terminal side never connects.
struct NeverStarts : RecordedEmulation {
    using RecordedEmulation::RecordedEmulation;
    oslStatus Run(int, char**) override
    {
        g_seen->startWaiting = true;
        WaitFor([] { return g_seen->startMayGoOn.load(); }, 60000);
        g_seen->startReturned = true;
        return OSL_CONNECTION_ATTEMPT_FAILED;
    }
};
}  // namespace

TEST_F(HostEmulationTest, ATerminalThreadThatDoesNotEndIsReportedAndItsEmulationIsNotFreedUnderIt)
{
    KeepingReceiver receiver;
    m_seen.startMayGoOn = false;
    static std::mutex traceLock;
    static std::string traced;
    Trace_SetOutput([](const char*, int, const char* text) {
        std::lock_guard<std::mutex> hold(traceLock);
        traced += text;
    });
    auto* protocol = new EmulationProtocolFor<NeverStarts, TestBuilder>("5250", 53, kApp, &receiver, RMAN_OPEN_CONFIRM);
    ASSERT_EQ(protocol->Poll(), OSL_OK);
    ASSERT_TRUE(WaitFor([&] { return m_seen.startWaiting.load(); }, 20000));
    ASSERT_EQ(protocol->Send("a", 1, 'R'), OSL_OK);
    protocol->SetEndWait(200);
    delete protocol;  // the start still runs
    Trace_SetOutput(nullptr);
    {
        std::lock_guard<std::mutex> hold(traceLock);
        EXPECT_NE(traced.find("thread \"EmulationTerminal\" did not end within 200 ms; left running"),
                  std::string::npos)
            << traced;
    }
    TestEmulation* left = m_seen.emulation.load();
    ASSERT_NE(left, nullptr) << "the emulation the thread uses stays";
    m_seen.startMayGoOn = true;
    ASSERT_TRUE(WaitFor([&] { return m_seen.startReturned.load(); }, 20000));
    EXPECT_EQ(receiver.Count('I') + receiver.Count('R'), 0) << "the session was cut off before the thread went on";
    // The emulation stays for the rest of the program, as it would in the program itself: the test cannot see
    // the moment the left thread is quite done with it.
}

TEST_F(HostEmulationTest, AStartThatFailsAnswersTheKeptSendsAsFailedAndTellsTheSession)
{
    KeepingReceiver receiver;
    m_seen.startMayGoOn = false;
    EmulationProtocolFor<NeverStarts, TestBuilder> protocol("5250", 53, kApp, &receiver, RMAN_OPEN_CONFIRM);
    ASSERT_EQ(protocol.Poll(), OSL_OK);
    ASSERT_TRUE(WaitFor([&] { return m_seen.startWaiting.load(); }, 20000));
    ASSERT_EQ(protocol.Send("a", 1, 'R'), OSL_OK);
    m_seen.startMayGoOn = true;
    ASSERT_TRUE(WaitFor([&] { return protocol.StartFailed(); }, 20000));
    ASSERT_TRUE(WaitFor([&] { return receiver.Count('I') == 1; }, 20000)) << "the session learns it has no connection";
    EXPECT_EQ(receiver.Count('R'), 0) << "the kept send never went anywhere";
    {
        std::lock_guard<std::mutex> hold(m_seen.lock);
        EXPECT_TRUE(m_seen.seam.empty());
    }
    EXPECT_EQ(protocol.Send("b", 1, 'R'), OSL_SERVICE_UNAVAILABLE);
    EXPECT_EQ(protocol.Poll(), OSL_SERVICE_UNAVAILABLE);
    EXPECT_EQ(receiver.Count('R'), 0);
}

TEST_F(HostEmulationTest, AnEmulationWithoutItsTerminalSideAnswers16)
{
    KeepingReceiver receiver;
    EmulationProtocolFor<Unbuildable, TestBuilder> protocol("5250", 53, kApp, &receiver, RMAN_OPEN_CONFIRM);
    char text[32];
    EXPECT_EQ(protocol.Poll(), OSL_INITIALIZING);
    EXPECT_EQ(protocol.Send("a", 1, 'R'), OSL_INITIALIZING);
    EXPECT_EQ(protocol.GetStatistics(text, sizeof(text), 0), OSL_INITIALIZING);
    EXPECT_EQ(protocol.GetStatusText(text, sizeof(text)), OSL_INITIALIZING);
    EXPECT_EQ(receiver.Count('R'), 0);
}
