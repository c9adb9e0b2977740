#include "connections/RmanTask.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "connections/ConnectionsTestKit.h"
#include "connections/EmulationProtocol.h"
#include "connections/NarrowBandProtocol.h"
#include "connections/RmanSession.h"
#include "connections/RmanSessionConfig.h"
#include "connections/RmanSshFactory.h"

using namespace conntest;

namespace {

class RadioManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(cfg_init(), OSL_OK);
        task = RmanTask::GetInstance(&status);
        ASSERT_NE(task, nullptr);
        ASSERT_EQ(status, OSL_OK);
        ASSERT_EQ(StartRadioManager(), task);
        ASSERT_TRUE(task->IsRunning());
        ASSERT_EQ(PutBool(false, "radio.dot11.cellular802"), OSL_OK);
    }
    // A session on narrow band: accepted, never sends anything anywhere.
    void NarrowBand(int index)
    {
        ASSERT_EQ(PutInt(11, "app.%d.host.type", index), OSL_OK);
        ASSERT_EQ(PutInt(index, "app.%d.ansi.termno", index), OSL_OK);
    }
    RmanTask* task = nullptr;
    oslStatus status = OSL_ERROR;
    RecordingReceiver receiver;
};

TEST_F(RadioManager, ReadsTheConnectionSettingsOfEachKindOfSession)
{
    struct Case {
        const char* what;
        int appType;
        int hostType;
        bool cellular;
        bool autoid;
        int termno;
        oslStatus result;
        int conn;
        int terminal;
        int group;
    } cases[] = {
        {"802 type 10 without NDIS is UDP", 2, 10, false, false, 9, OSL_OK, 2, 9, 0},
        {"802 type 2 with NDIS", 2, 2, true, false, 9, OSL_OK, 10, 9, 0},
        {"auto identification takes the group", 2, 2, false, true, 9, OSL_OK, 2, 0, 3},
        {"telnet always terminal 1", 1, 0, false, false, 25, OSL_OK, 0, 1, 0},
        {"emulation always terminal 1", 1, 101, false, true, 25, OSL_OK, 101, 1, 0},
        {"TCP direct keeps its number", 1, 1, false, true, 25, OSL_OK, 1, 25, 0},
        {"narrow band with auto identification", 2, 11, false, true, 4, OSL_OK, 11, 0, 3},
        {"unknown host type", 2, 5, false, false, 4, OSL_BAD_PARAMETER, 0, 0, 0},
        {"unknown application type", 3, 0, false, false, 4, OSL_BAD_PARAMETER, 0, 0, 0},
    };
    const int n = 120;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const char* tree = c.appType == 1 ? "vorn" : "ansi";
        ASSERT_EQ(PutBool(c.cellular, "radio.dot11.cellular802"), OSL_OK);
        ASSERT_EQ(PutInt(c.hostType, "app.%d.host.type", n), OSL_OK);
        ASSERT_EQ(PutInt(c.termno, "app.%d.%s.termno", n, tree), OSL_OK);
        ASSERT_EQ(PutBool(c.autoid, "app.%d.%s.autoid.enabled", n, tree), OSL_OK);
        ASSERT_EQ(PutInt(3, "app.%d.%s.autoid.groupnum", n, tree), OSL_OK);
        ASSERT_EQ(PutInt(30, "app.%d.ansi.screen.rownum", n), OSL_OK);
        ASSERT_EQ(PutInt(100, "app.%d.ansi.screen.colnum", n), OSL_OK);
        uint16_t terminal = 77;
        int32_t conn = -1, rows = -1, cols = -1;
        uint8_t group = 77;
        EXPECT_EQ(ReadSessionConfig(n, c.appType, &terminal, &conn, &group, &rows, &cols), c.result);
        if (c.result != OSL_OK)
            continue;
        EXPECT_EQ(conn, c.conn);
        EXPECT_EQ(terminal, c.terminal);
        EXPECT_EQ(group, c.group);
        EXPECT_EQ(rows, c.appType == 2 ? 30 : 0);
        EXPECT_EQ(cols, c.appType == 2 ? 100 : 0);
    }
    ASSERT_EQ(PutBool(false, "radio.dot11.cellular802"), OSL_OK);
}

TEST_F(RadioManager, RfModemReadsItsOwnKeys)
{
    ASSERT_EQ(PutInt(1, "serial.%d.rfmodem.host.type", 3), OSL_OK);
    ASSERT_EQ(PutInt(42, "serial.%d.rfmodem.termno", 3), OSL_OK);
    ASSERT_EQ(PutInt(5, "app.%d.host.type", 3), OSL_OK);  // would fail if read
    uint16_t terminal = 0;
    int32_t conn = -1, rows = -1, cols = -1;
    uint8_t group = 0;
    ASSERT_EQ(ReadSessionConfig(3, RMAN_APP_RFMODEM, &terminal, &conn, &group, &rows, &cols), OSL_OK);
    EXPECT_EQ(conn, 1);
    EXPECT_EQ(terminal, 42);
}

TEST_F(RadioManager, OpensClosesAndRefusesStaleHandles)
{
    NarrowBand(130);
    RmanSession s;
    s.Init();
    EXPECT_EQ(s.GetOpenFlags(), 4);
    EXPECT_EQ(s.Open(130, RMAN_APP_ANSI, 0, nullptr), OSL_BAD_PARAMETER);
    EXPECT_EQ(s.GetHandle(), 0u);
    EXPECT_EQ(s.Open(130, 3, 0, &receiver), OSL_BAD_PARAMETER);
    RmanSessionList list;
    ASSERT_EQ(task->ListSessions(&list), OSL_OK);
    uint32_t before = list.count;

    ASSERT_EQ(s.Open(130, RMAN_APP_ANSI, 0, &receiver), OSL_OK);
    RmanHandle first = s.GetHandle();
    EXPECT_NE(first, 0u);
    EXPECT_EQ(s.Send('R', "x", 1), OSL_NOT_SUPPORTED);  // narrow band refuses every send
    char text[512];
    EXPECT_EQ(task->GetStatusText(first, text, sizeof(text)), OSL_NOT_SUPPORTED);
    EXPECT_EQ(s.Close(), OSL_OK);
    EXPECT_EQ(s.GetHandle(), 0u);
    EXPECT_EQ(s.Close(), OSL_ERROR);
    EXPECT_EQ(s.Send('R', "x", 1), OSL_ACCESS_DENIED);
    EXPECT_EQ(task->SendToHost(0, 'R', "x", 1), OSL_ACCESS_DENIED);

    // A new session never answers to the old handle, even when its protocol reuses the old memory.
    RmanSession t;
    t.Init();
    ASSERT_EQ(t.Open(130, RMAN_APP_ANSI, 0, &receiver), OSL_OK);
    EXPECT_NE(t.GetHandle(), first);
    EXPECT_EQ(task->SendToHost(first, 'R', "x", 1), OSL_ACCESS_DENIED);
    EXPECT_EQ(task->GetStatusText(first, text, sizeof(text)), OSL_NOT_FOUND);
    EXPECT_EQ(task->GetStatistics(first, text, sizeof(text), 0), OSL_NOT_FOUND);
    RmanHandle stale = first;
    EXPECT_EQ(task->CloseSession(&stale), OSL_ERROR);
    EXPECT_EQ(t.Close(), OSL_OK);
    ASSERT_EQ(task->ListSessions(&list), OSL_OK);
    EXPECT_EQ(list.count, before);
    EXPECT_EQ(receiver.calls, 0);
}

TEST_F(RadioManager, ListsTheNewestEightSessions)
{
    RmanSession s[9];
    for (int i = 0; i < 9; ++i) {
        NarrowBand(140 + i);
        s[i].Init();
        ASSERT_EQ(s[i].Open(140 + i, RMAN_APP_ANSI, 0, &receiver), OSL_OK);
    }
    RmanSessionList list;
    EXPECT_EQ(task->ListSessions(&list), OSL_OUT_OF_SPACE);
    EXPECT_EQ(list.count, 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(list.handles[i], s[8 - i].GetHandle());
        EXPECT_EQ(list.terminals[i], 140 + 8 - i);
        EXPECT_EQ(list.appTypes[i], RMAN_APP_ANSI);
        EXPECT_EQ(list.connTypes[i], 11);
    }
    char text[500];
    EXPECT_EQ(task->GetSessionStatistics(144, RMAN_APP_ANSI, text, sizeof(text), 0), OSL_NOT_SUPPORTED);
    EXPECT_EQ(task->GetSessionStatistics(144, RMAN_APP_VORN, text, sizeof(text), 0), OSL_NOT_FOUND);
    for (auto& x : s)
        EXPECT_EQ(x.Close(), OSL_OK);
}

TEST_F(RadioManager, SshSessionsWaitForTheirFactory)
{
    ASSERT_EQ(PutInt(103, "app.%d.host.type", 150), OSL_OK);
    RmanSession s;
    s.Init();
    ASSERT_EQ(RmanGetSshFactory(), nullptr);
    EXPECT_EQ(s.Open(150, RMAN_APP_ANSI, 0, &receiver), OSL_NOT_SUPPORTED);
    EXPECT_EQ(s.GetHandle(), 0u);

    static int created = 0;
    RmanSshCreateFn fn = [](int appIndex, uint8_t, int rows, int, RmanAPI_Receiver*) -> RmanProtocol* {
        ++created;
        EXPECT_EQ(appIndex, 150);
        EXPECT_EQ(rows, 24);
        return new NarrowBandProtocol();
    };
    RmanRegisterSshFactory(fn);
    EXPECT_EQ(s.Open(150, RMAN_APP_ANSI, 0, &receiver), OSL_OK);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(s.Close(), OSL_OK);
    RmanRegisterSshFactory(nullptr);
}

// Bounds of the waits for a peer or the radio manager's thread, generous for a loaded machine: each wait ends as
// soon as what it waits for has happened.
constexpr int WAIT_MS = 20000;
constexpr int LONG_WAIT_MS = 90000;

// Reads frames from a controller until the wanted one arrives (acknowledgements and the like are skipped).
bool TakeFrameMatching(LoopbackPeer& peer, const Bytes& wanted, int ms)
{
    auto until = Clock::now() + std::chrono::milliseconds(ms);
    Bytes f;
    while (Clock::now() < until)
        if (peer.TakeFrame(&f, 200) && f == wanted)
            return true;
    return false;
}

TEST_F(RadioManager, AHostThatStopsReadingHoldsUpNoOtherSession)
{
    // Two TCP-direct sessions; the first one's host accepts and then never reads.
    WinsockUser ws;
    LoopbackPeer stuck, live;
    ASSERT_TRUE(stuck.bound && live.bound);
    const int a = 140, b = 141;
    for (auto [index, port] : {std::pair<int, uint16_t>{a, stuck.port}, {b, live.port}}) {
        ASSERT_EQ(PutInt(1, "app.%d.host.type", index), OSL_OK);
        ASSERT_EQ(PutString("127.0.0.1", "app.%d.host.addr", index), OSL_OK);
        ASSERT_EQ(PutInt(port, "app.%d.host.port", index), OSL_OK);
        ASSERT_EQ(PutBool(false, "app.%d.host.port.default", index), OSL_OK);
        ASSERT_EQ(PutInt(25, "app.%d.vorn.termno", index), OSL_OK);
    }
    RecordingReceiver liveReceiver;
    RmanSession sa, sb;
    sa.Init();
    sb.Init();
    ASSERT_EQ(sa.Open(a, RMAN_APP_VORN, 3, &receiver), OSL_OK);
    ASSERT_EQ(sb.Open(b, RMAN_APP_VORN, 3, &liveReceiver), OSL_OK);
    ASSERT_TRUE(stuck.Accept(WAIT_MS));
    ASSERT_TRUE(live.Accept(WAIT_MS));
    ASSERT_TRUE(TakeFrameMatching(stuck, Frame("25I"), WAIT_MS));
    ASSERT_TRUE(TakeFrameMatching(live, Frame("25I"), WAIT_MS));

    // The stuck host's sends fill its socket and then its pending queue: the sends never wait, and the one that
    // does not fit is reported as failed (and still confirmed, as every send is).
    const std::string block(8000, 'k');
    oslStatus r = OSL_OK;
    int sends = 0;
    while (r == OSL_OK && sends < 20000) {
        r = sa.Send('R', block.data(), static_cast<int>(block.size()));
        ++sends;
    }
    EXPECT_EQ(r, OSL_ERROR);
    EXPECT_EQ(receiver.Count('R'), sends);
    // Refusing the send did not give up the connection: its bytes are still pending for the host.
    char status[512];
    ASSERT_EQ(task->GetStatusText(sa.GetHandle(), status, sizeof(status)), OSL_OK);
    EXPECT_NE(std::string(status).find("\n\rConnected."), std::string::npos) << status;

    // Meanwhile the other session's data flows both ways.
    for (int i = 0; i < 5; ++i) {
        std::string text = "screen" + std::to_string(i);
        ASSERT_TRUE(live.Write(Frame("25H" + text)));
        ASSERT_TRUE(liveReceiver.WaitForText(text, WAIT_MS)) << i;
        std::string key = "key" + std::to_string(i);
        ASSERT_EQ(sb.Send('R', key.data(), static_cast<int>(key.size())), OSL_OK);
        EXPECT_TRUE(TakeFrameMatching(live, Frame("25R" + key), WAIT_MS)) << i;
    }

    // The stuck host never takes anything while the session goes on sending: its connection is dropped and the
    // protocol connects again as after any lost connection; the new connection carries the session's sends again.
    // The drop takes the send stall limit and a reconnect; the bound is for a loaded machine, the loop ends at
    // the reconnect.
    bool reconnected = false;
    const auto until = Clock::now() + std::chrono::milliseconds(LONG_WAIT_MS);
    while (!reconnected && Clock::now() < until) {
        sa.Send('R', block.data(), static_cast<int>(block.size()));
        reconnected = stuck.Accept(100);
    }
    ASSERT_TRUE(reconnected);
    ASSERT_TRUE(TakeFrameMatching(stuck, Frame("25I"), WAIT_MS));
    ASSERT_EQ(sa.Send('R', "again", 5), OSL_OK);
    EXPECT_TRUE(TakeFrameMatching(stuck, Frame("25Ragain"), WAIT_MS));
    EXPECT_EQ(sa.Close(), OSL_OK);
    EXPECT_EQ(sb.Close(), OSL_OK);
}

// A protocol whose sends wait until the test lets them go, standing for any protocol that waits inside a send
// (a name look-up, a key exchange, an emulation's work): it is given the HP 2392 emulation's connection type.
struct GatedState {
    std::mutex lock;
    std::condition_variable changed;
    bool release = false;
    int sendsWaiting = 0;
    int polls = 0;
    bool deleted = false;
    RmanAPI_Receiver* receiver = nullptr;
};
GatedState* g_gated = nullptr;

class GatedProtocol : public NarrowBandProtocol {
public:
    explicit GatedProtocol(RmanAPI_Receiver* receiver) { g_gated->receiver = receiver; }
    ~GatedProtocol() override
    {
        std::lock_guard<std::mutex> hold(g_gated->lock);
        g_gated->deleted = true;
        g_gated->changed.notify_all();
    }
    oslStatus Poll() override
    {
        std::lock_guard<std::mutex> hold(g_gated->lock);
        ++g_gated->polls;
        return OSL_OK;
    }
    oslStatus Send(const char* data, int length, int type) override
    {
        std::unique_lock<std::mutex> hold(g_gated->lock);
        ++g_gated->sendsWaiting;
        g_gated->changed.notify_all();
        g_gated->changed.wait(hold, [] { return g_gated->release; });
        --g_gated->sendsWaiting;
        RmanAPI_Receiver* receiver = g_gated->receiver;
        hold.unlock();
        receiver->ToSession(RMAN_MSG_SESSION, nullptr, 0);  // the confirmation, when the send is done
        return OSL_OK;
    }
    static RmanProtocol* Create(int, RmanAPI_Receiver* receiver, uint8_t) { return new GatedProtocol(receiver); }
};

template <typename Condition>
bool WaitGated(Condition condition, int ms)
{
    std::unique_lock<std::mutex> hold(g_gated->lock);
    return g_gated->changed.wait_for(hold, std::chrono::milliseconds(ms), condition);
}

TEST_F(RadioManager, ASendThatWaitsHoldsUpNoOtherSessionAndAClosedSessionIsNeverReachedAgain)
{
    GatedState state;
    g_gated = &state;
    RmanEmulationCreateFn before = RmanRegisterEmulationFactory(RMAN_CONN_EMU_2392, &GatedProtocol::Create);
    WinsockUser ws;
    LoopbackPeer live;
    ASSERT_TRUE(live.bound);
    const int gated = 142, other = 143;
    ASSERT_EQ(PutInt(102, "app.%d.host.type", gated), OSL_OK);
    ASSERT_EQ(PutInt(1, "app.%d.host.type", other), OSL_OK);
    ASSERT_EQ(PutString("127.0.0.1", "app.%d.host.addr", other), OSL_OK);
    ASSERT_EQ(PutInt(live.port, "app.%d.host.port", other), OSL_OK);
    ASSERT_EQ(PutBool(false, "app.%d.host.port.default", other), OSL_OK);
    ASSERT_EQ(PutInt(25, "app.%d.vorn.termno", other), OSL_OK);
    RecordingReceiver gatedReceiver, liveReceiver;
    RmanSession sa, sb;
    sa.Init();
    sb.Init();
    ASSERT_EQ(sa.Open(gated, RMAN_APP_VORN, 3, &gatedReceiver), OSL_OK);
    ASSERT_EQ(sb.Open(other, RMAN_APP_VORN, 3, &liveReceiver), OSL_OK);
    ASSERT_TRUE(live.Accept(WAIT_MS));
    ASSERT_TRUE(TakeFrameMatching(live, Frame("25I"), WAIT_MS));

    // The first session's send waits inside its protocol.
    std::thread sender([&] { EXPECT_EQ(sa.Send('R', "stuck", 5), OSL_OK); });
    ASSERT_TRUE(WaitGated([] { return g_gated->sendsWaiting == 1; }, WAIT_MS));

    // Meanwhile the other session's data flows both ways: polls go on, sends go through.
    const uint32_t passes = task->PollPasses();
    for (int i = 0; i < 3; ++i) {
        std::string text = "screen" + std::to_string(i);
        ASSERT_TRUE(live.Write(Frame("25H" + text)));
        ASSERT_TRUE(liveReceiver.WaitForText(text, WAIT_MS)) << i;
        std::string key = "key" + std::to_string(i);
        ASSERT_EQ(sb.Send('R', key.data(), static_cast<int>(key.size())), OSL_OK);
        EXPECT_TRUE(TakeFrameMatching(live, Frame("25R" + key), WAIT_MS)) << i;
    }
    EXPECT_GT(task->PollPasses(), passes);
    // The busy protocol is not polled while its send runs (one call at a time per protocol).
    {
        std::lock_guard<std::mutex> hold(state.lock);
        state.polls = 0;
    }
    const uint32_t later = task->PollPasses();
    for (auto until = Clock::now() + std::chrono::milliseconds(WAIT_MS);
         task->PollPasses() < later + 3 && Clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(task->PollPasses(), later + 3);
    EXPECT_EQ(WaitGated([] { return g_gated->polls > 0; }, 0), false);

    // Closing the session waits for its send only up to its bound, then cuts the session off: the send's late
    // confirmation never reaches the session, and the protocol is deleted once the send has ended.
    task->SetCloseWait(300);
    RmanHandle handle = sa.GetHandle();
    EXPECT_EQ(sa.Close(), OSL_OK);
    EXPECT_EQ(sa.GetHandle(), 0u);
    EXPECT_FALSE(state.deleted);
    {
        std::lock_guard<std::mutex> hold(state.lock);
        state.release = true;
        state.changed.notify_all();
    }
    sender.join();
    EXPECT_TRUE(WaitGated([] { return g_gated->deleted; }, WAIT_MS));
    EXPECT_EQ(gatedReceiver.Count('R'), 0);
    EXPECT_EQ(task->SendToHost(handle, 'R', "late", 4), OSL_ACCESS_DENIED);
    task->SetCloseWait(RmanTask::CLOSE_WAIT_MS);

    // A close that finds nothing running deletes the protocol before it returns.
    state.deleted = false;
    ASSERT_EQ(sa.Open(gated, RMAN_APP_VORN, 3, &gatedReceiver), OSL_OK);
    EXPECT_EQ(sa.Send('R', "free", 4), OSL_OK);
    EXPECT_EQ(gatedReceiver.Count('R'), 1);
    EXPECT_EQ(sa.Close(), OSL_OK);
    EXPECT_TRUE(state.deleted);
    EXPECT_EQ(sb.Close(), OSL_OK);
    RmanRegisterEmulationFactory(RMAN_CONN_EMU_2392, before);
    g_gated = nullptr;
}

}  // namespace

namespace {

// These tests end the radio manager and build it again.
class RadioManagerLifecycle : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(cfg_init(), OSL_OK);
        ASSERT_EQ(PutBool(false, "radio.dot11.cellular802"), OSL_OK);
        ASSERT_EQ(PutBool(false, "cellular802.autoid"), OSL_OK);
        ASSERT_EQ(cfg_commitCache(0), OSL_OK);
        Restart();
    }
    void TearDown() override
    {
        PutBool(false, "radio.dot11.cellular802");
        cfg_commitCache(0);
        RmanTask::DeleteInstance();
        RmanDebug::GetInstance()->SetLevel(RMAN_MOD_RMANTASK, 0);
    }
    void Restart()
    {
        RmanTask::DeleteInstance();
        oslStatus st = OSL_ERROR;
        task = RmanTask::GetInstance(&st);
        ASSERT_EQ(st, OSL_OK);
        EXPECT_FALSE(task->IsRunning()) << "creating the task starts no thread";
        // The watch reads the start values of the watched settings before a change can count: wait until it
        // says so in its trace.
        RmanDebug* debug = RmanDebug::GetInstance();
        const uint32_t level = debug->GetLevel(RMAN_MOD_RMANTASK);
        debug->SetLevel(RMAN_MOD_RMANTASK, 2);
        const std::string watching = std::string("r>Monitoring radio parameters ") + oslStatusName(OSL_OK) + "\n";
        bool watched = false;
        {
            TraceRecorder traces;
            ASSERT_EQ(task->Start(), OSL_OK);
            for (int i = 0; i < WAIT_MS / 20 && !watched; ++i) {
                watched = traces.Text().find(watching) != std::string::npos;
                if (!watched)
                    Sleep(20);
            }
        }
        debug->SetLevel(RMAN_MOD_RMANTASK, level);
        ASSERT_TRUE(watched) << "the radio parameters are not watched";
    }
    bool WaitEnded(int ms)
    {
        for (int i = 0; i < ms / 20 && !task->HasEnded(); ++i)
            Sleep(20);
        return task->HasEnded();
    }
    RmanTask* task = nullptr;
    RecordingReceiver receiver;
};

TEST_F(RadioManagerLifecycle, ARadioSettingChangeClosesEverySessionForGood)
{
    TraceRecorder traces;
    RmanDebug::GetInstance()->SetLevel(RMAN_MOD_RMANTASK, 2);
    ASSERT_EQ(PutInt(11, "app.%d.host.type", 180), OSL_OK);
    RmanSession s;
    s.Init();
    ASSERT_EQ(s.Open(180, RMAN_APP_ANSI, 0, &receiver), OSL_OK);
    RmanHandle old = s.GetHandle();

    // With 802.ZV off at start, its radio address is not watched.
    ASSERT_EQ(PutInt(77, "cellular802.radioaddr"), OSL_OK);
    ASSERT_EQ(cfg_commitCache(0), OSL_OK);
    Sleep(500);
    EXPECT_FALSE(task->HasEnded());

    ASSERT_EQ(PutBool(true, "radio.dot11.cellular802"), OSL_OK);
    ASSERT_EQ(cfg_commitCache(0), OSL_OK);
    ASSERT_TRUE(WaitEnded(WAIT_MS));
    EXPECT_NE(traces.Text().find("r>802.ZV enabled/disabled\n"), std::string::npos) << traces.Text();
    EXPECT_NE(traces.Text().find("r>Radio parameters have changed\n"), std::string::npos);
    EXPECT_NE(traces.Text().find("r>Rman sessions closed! Exiting...\n"), std::string::npos);
    char text[512];
    EXPECT_EQ(task->SendToHost(old, 'R', "x", 1), OSL_ACCESS_DENIED);
    EXPECT_EQ(task->GetStatusText(old, text, sizeof(text)), OSL_NOT_FOUND);
    EXPECT_EQ(task->GetStatistics(old, text, sizeof(text), 0), OSL_NOT_FOUND);
    EXPECT_EQ(s.Close(), OSL_ERROR);
    RmanSessionList list;
    EXPECT_EQ(task->ListSessions(&list), OSL_OK);
    EXPECT_EQ(list.count, 0u);
}

TEST_F(RadioManagerLifecycle, WithTheRadioOnARadioAddressChangeStopsTheManager)
{
    ASSERT_EQ(PutBool(true, "radio.dot11.cellular802"), OSL_OK);
    ASSERT_EQ(PutInt(5, "cellular802.radioaddr"), OSL_OK);
    ASSERT_EQ(cfg_commitCache(0), OSL_OK);
    Restart();
    TraceRecorder traces;
    RmanDebug::GetInstance()->SetLevel(RMAN_MOD_RMANTASK, 2);
    ASSERT_EQ(PutInt(6, "cellular802.radioaddr"), OSL_OK);
    Sleep(300);
    EXPECT_FALSE(task->HasEnded());  // told only after the commit
    ASSERT_EQ(cfg_commitCache(0), OSL_OK);
    ASSERT_TRUE(WaitEnded(WAIT_MS));
    EXPECT_NE(traces.Text().find("r>Radio address changed\n"), std::string::npos) << traces.Text();
    EXPECT_NE(traces.Text().find("r>Rman parameter monitoring thread exiting...\n"), std::string::npos);
}

TEST_F(RadioManagerLifecycle, DeletingTheTaskClosesOpenConnections)
{
    WinsockUser ws;
    LoopbackPeer peer;
    ASSERT_EQ(PutInt(1, "app.%d.host.type", 181), OSL_OK);
    ASSERT_EQ(PutString("127.0.0.1", "app.%d.host.addr", 181), OSL_OK);
    ASSERT_EQ(PutInt(peer.port, "app.%d.host.port", 181), OSL_OK);
    ASSERT_EQ(PutBool(false, "app.%d.host.port.default", 181), OSL_OK);
    RmanSession s;
    s.Init();
    ASSERT_EQ(s.Open(181, RMAN_APP_VORN, 3, &receiver), OSL_OK);
    ASSERT_TRUE(peer.Accept(WAIT_MS));
    Bytes f;
    ASSERT_TRUE(peer.TakeFrame(&f, WAIT_MS));
    RmanTask::DeleteInstance();
    // The connection is gone: the controller reads end of file (or a reset) at once.
    size_t had = peer.ReadAtLeast(0, 0).size();
    Bytes after = peer.ReadAtLeast(had + 1, 2000);
    EXPECT_EQ(after.size(), had);
    EXPECT_FALSE(peer.Write(Bytes(200000, 'x')) && peer.Write(Bytes(200000, 'x')));
}

}  // namespace
