// The 802.ZV stack against the project's base station over the UDP link. These tests run only inside the
// network namespace that zv_netns.sh makes (loopback and a dummy interface with the multicast route), with a
// Wine server started in it and the base station beside them: nothing they send can leave the machine.
#include <gtest/gtest.h>

#include <winsock2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "connections/ConnectionsTestKit.h"
#include "connections/RmanDebug.h"
#include "connections/RmanSession.h"
#include "connections/RmanTask.h"
#include "connections/zv/C802Stack.h"
#include "connections/zv/C802StackSocket.h"
#include "connections/zv/Cell802Protocol.h"
#include "connections/zv/CellularClient.h"
#include "connections/zv/Cellular802Timer.h"
#include "connections/zv/Retransmission.h"
#include "connections/zv/SubstituteNdisDevice.h"
#include "foundation/config/cfgStore.h"
#include "foundation/osl/oslPowerMessageManager.h"

namespace {

using namespace conntest;

// Whether the stack's receiver of a slot is the session's: the receiver itself (a protocol made by the test) or
// the radio manager's gate to it.
bool Reaches(RmanAPI_Receiver* held, RmanAPI_Receiver* session)
{
    if (held == session)
        return true;
    RmanReceiverGate* gate = dynamic_cast<RmanReceiverGate*>(held);
    return gate && gate->Serves(session);
}

// Text commands to the base station's control port; the answer is "ok", or the statistics as JSON.
class BaseControl {
public:
    BaseControl()
    {
        m_socket = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        const char* port = std::getenv("ZV_BASE_CONTROL");
        m_to.sin_family = AF_INET;
        m_to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_to.sin_port = htons(static_cast<u_short>(port ? std::atoi(port) : 9889));
    }
    ~BaseControl() { closesocket(m_socket); }
    std::string Ask(const std::string& command)
    {
        sendto(m_socket, command.data(), static_cast<int>(command.size()), 0, reinterpret_cast<sockaddr*>(&m_to),
               sizeof(m_to));
        fd_set r;
        FD_ZERO(&r);
        FD_SET(m_socket, &r);
        timeval tv{3, 0};
        if (select(0, &r, nullptr, nullptr, &tv) <= 0)
            return "";
        char buffer[65536];
        int n = recv(m_socket, buffer, sizeof(buffer), 0);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    }
    long Count(const std::string& key)
    {
        const std::string s = Ask("stats");
        const size_t at = s.find("\"" + key + "\": ");
        return at == std::string::npos ? -1 : std::atol(s.c_str() + at + key.size() + 4);
    }

private:
    WinsockUser m_winsock;
    SOCKET m_socket;
    sockaddr_in m_to{};
};

std::string Hex(const Bytes& b)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (uint8_t c : b) {
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

Bytes Pattern(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(i * 7 + 3);
    return b;
}

// ZV_LINK=ndis: the driver link, through the driver's stand-in and the helper on the namespace's interface.
bool DriverLink()
{
    const char* link = std::getenv("ZV_LINK");
    return link && std::string(link) == "ndis";
}

Cell802Socket* DriverSocket(bool ndis)
{
    const char* port = std::getenv("ZV_NDIS_HELPER");
    return ndis ? new C802StackSocket(new SubstituteNdisDevice(static_cast<uint16_t>(port ? std::atoi(port) : 9890)))
                : nullptr;
}

Cell802Statistics Stats()
{
    C802Stack& st = Cell802State();
    std::lock_guard<oslOrderedRecursiveMutex> lock(st.lock);
    return st.stats ? *st.stats : Cell802Statistics();
}

// The conversations through the radio manager, as a terminal session has them: the session opened with its
// settings (connection type 2), its protocol polled by the radio manager's thread.
class NetnsZv : public ::testing::Test {
protected:
    explicit NetnsZv(bool direct = false) : m_direct(direct) {}
    static void Trace(const char* text) { std::fputs(text, stderr); }
    static void SetUpTestSuite()
    {
        // ZV_TRACE=level shows the stack's traces of that level on standard error.
        if (const char* level = std::getenv("ZV_TRACE")) {
            RmanDebug::GetInstance()->SetLevel(RMAN_MOD_CELLULAR802, static_cast<uint32_t>(std::atoi(level)));
            RmanDebug::SetPrintHook(&Trace);
        }
        cfgKey k;
        ASSERT_EQ(PutBool(DriverLink(), "radio.dot11.cellular802"), OSL_OK);
        // The driver link's client takes its radio address from the settings (cold initialisation with cinit).
        ASSERT_EQ(PutBool(false, "cellular802.autoid"), OSL_OK);
        ASSERT_EQ(PutInt(0x123, "cellular802.radioaddr"), OSL_OK);
        ASSERT_EQ(PutInt(100, "cellular802.startrtt"), OSL_OK);
        ASSERT_EQ(PutInt(2457, "cellular802.protocoltype"), OSL_OK);
        if (DriverLink())
            Cell802SetSocketFactory(&DriverSocket);
        ASSERT_EQ(PutBool(true, "udpzv.autoid"), OSL_OK);
        ASSERT_EQ(PutInt(8888, "udpzv.port"), OSL_OK);
        ASSERT_EQ(PutInt(500, "udpzv.startrtt"), OSL_OK);
        cfg_initKey(&k);
        cfg_parseKey(&k, "udpzv.addr");
        const uint8_t group[4] = {239, 255, 10, 10};
        ASSERT_EQ(cfg_put(&k, CFG_TYPE_IP, group, 4), OSL_OK);
        // As at the program's start: the power messages, and the stack's object that receives them.
        const oslStatus made = oslPowerMessageManager::Create();
        ASSERT_TRUE(made == OSL_OK || made == OSL_REACHED_LIMIT);
        ASSERT_EQ(CreateC802StackObject(), OSL_OK);
    }
    static void TearDownTestSuite()
    {
        // The stack goes with its object, as at the program's end.
        DestroyC802StackObject();
        EXPECT_FALSE(Cell802State().initialised);
        oslPowerMessageManager::Destroy();
    }

    void SetUp() override
    {
        ASSERT_EQ(base.Ask("clear"), "ok") << "no base station answers on its control port";
        if (!m_direct) {
            ASSERT_EQ(PutInt(2, "app.%d.host.type", kIndex), OSL_OK);
            ASSERT_EQ(PutInt(101, "app.%d.ansi.termno", kIndex), OSL_OK);
            ASSERT_EQ(PutBool(false, "app.%d.ansi.autoid.enabled", kIndex), OSL_OK);
            Cell802Protocol::Register();
            ASSERT_NE(StartRadioManager(), nullptr);
        }
        Open();
    }
    // Opens the session as an application does: a session opened before the link came up is reset ('A') by
    // the base's answer to the link initialisation, and the application opens it again.
    void Open()
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (m_direct) {
                protocol = new Cell802Protocol(0, 1, 2, 0, &receiver);
                m_slot = protocol->SessionId();
            } else {
                session.Init();
                ASSERT_EQ(session.Open(kIndex, RMAN_APP_ANSI, 0, &receiver), OSL_OK);
                m_slot = SlotOf(&receiver);
            }
            ASSERT_NE(m_slot, 0);
            if (PollUntil([&] { return SessionOpen() || receiver.Count('A') > 0; }, 15000) && SessionOpen())
                break;
            Close();
            receiver.Clear();
        }
        ASSERT_TRUE(SessionOpen()) << "the session never opened";
        receiver.Clear();
    }
    // Closes the session as its application does; the close waits for the base's acknowledgement.
    void Close()
    {
        if (m_direct) {
            delete protocol;
            protocol = nullptr;
        } else if (session.GetHandle()) {
            EXPECT_EQ(session.Close(), OSL_OK);
        }
    }
    void TearDown() override { Close(); }

    static int SlotOf(RmanAPI_Receiver* r)
    {
        C802Stack& st = Cell802State();
        std::lock_guard<oslOrderedRecursiveMutex> lock(st.lock);
        for (int slot = 1; slot < 16; ++slot)
            if (Reaches(st.receivers[slot], r))
                return slot;
        return 0;
    }
    oslStatus Send(const std::string& data, int type = 'R')
    {
        return m_direct ? protocol->Send(data.data(), static_cast<int>(data.size()), type)
                        : session.Send(type, data.data(), static_cast<int>(data.size()));
    }
    oslStatus StatisticsText(char* text, int size)
    {
        oslStatus status = OSL_OK;
        return m_direct ? protocol->GetStatistics(text, size, 0)
                        : RmanTask::GetInstance(&status)->GetStatistics(session.GetHandle(), text, size, 0);
    }
    oslStatus StatusText(char* text, int size)
    {
        oslStatus status = OSL_OK;
        return m_direct ? protocol->GetStatusText(text, size)
                        : RmanTask::GetInstance(&status)->GetStatusText(session.GetHandle(), text, size);
    }

    // Waits for `pred`: on the radio manager's road its thread polls (every 100 ms); the direct road polls here.
    template <class Pred>
    bool PollUntil(Pred pred, int ms)
    {
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < until) {
            if (m_direct)
                protocol->Poll();
            if (pred())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(m_direct ? 5 : 20));
        }
        return pred();
    }
    // Lets whatever is still coming arrive.
    void Settle(int ms) { PollUntil([] { return false; }, m_direct ? ms : ms * 4); }
    bool SessionOpen()
    {
        C802Stack& st = Cell802State();
        std::lock_guard<oslOrderedRecursiveMutex> lock(st.lock);
        return m_slot && st.client && st.client->SessionState(m_slot) == zv::OPEN;
    }
    uint16_t SessionAddress()
    {
        C802Stack& st = Cell802State();
        std::lock_guard<oslOrderedRecursiveMutex> lock(st.lock);
        return static_cast<uint16_t>((st.client->RadioAddress() & 0x0FFF) | (m_slot << 12));
    }
    bool Echoed(size_t bytes, int ms)
    {
        return PollUntil([&] { return receiver.Data().size() >= bytes; }, ms);
    }

    static constexpr int kIndex = 98;
    const bool m_direct;
    int m_slot = 0;
    BaseControl base;
    RecordingReceiver receiver;
    RmanSession session;               // the radio manager's road
    Cell802Protocol* protocol = nullptr;  // the direct road
};

// The same conversations with the session's protocol polled on the test's own thread as fast as it goes: for
// floods of frames, and for the stack's state right after an event, which no other thread changes meanwhile.
class NetnsZvDirect : public NetnsZv {
protected:
    NetnsZvDirect() : NetnsZv(true) {}
};

TEST_F(NetnsZv, BeaconsBringTheLinkUpAndTheBaseGivesTheAddress)
{
    C802Stack& st = Cell802State();
    const Cell802Statistics s = Stats();
    EXPECT_TRUE(st.linkUp);
    EXPECT_GT(s.rb, 0);
    EXPECT_EQ(s.bootnum[0], 1);
    EXPECT_EQ(s.baseMac[0], 0x02);
    EXPECT_EQ(s.baseMac[5], 0x01);
    EXPECT_EQ(s.terminalMac[1], 0x5a) << "the terminal MAC is the namespace's interface";
    EXPECT_EQ(st.client->RadioAddress(), 0x123);
    char text[512];
    ASSERT_EQ(StatisticsText(text, sizeof(text)), OSL_OK);
    EXPECT_NE(std::string(text).find("AP/Controller MAC  02:5A:56:00:00:01\r\n"), std::string::npos) << text;
    EXPECT_NE(std::string(text).find("Radio Address 291"), std::string::npos) << text;
    EXPECT_NE(std::string(text).find("\r\nANSI Tnum  101"), std::string::npos) << text;
    ASSERT_EQ(StatusText(text, sizeof(text)), OSL_OK);
    EXPECT_NE(std::string(text).find("sts:2"), std::string::npos) << text;
    if (DriverLink()) {
        EXPECT_GT(base.Count("ethertype_0999"), 0) << "the frames on the wire are of type 0x0999";
        EXPECT_EQ(Cell802State().protocolType, 0x0999);
    }
}

TEST_F(NetnsZv, DataFlowsBothWaysAlsoSegmented)
{
    const std::string hello = "hello over the air";
    ASSERT_EQ(Send(hello), OSL_OK);
    ASSERT_TRUE(Echoed(hello.size(), 10000));
    EXPECT_EQ(receiver.Data(), hello);
    receiver.Clear();

    // 3000 bytes: a length segment, two of 1478 and one of 44 each way. A screen session takes every segment
    // as it comes, so the echo arrives in three deliveries.
    const Bytes big = Pattern(3000);
    ASSERT_EQ(Send(ToString(big)), OSL_OK);
    ASSERT_TRUE(Echoed(3000, 20000));
    EXPECT_EQ(ToBytes(receiver.Data()), big);
    EXPECT_EQ(receiver.Count('H'), 3);
    const std::string stats = base.Ask("stats");
    EXPECT_NE(stats.find(Hex(big)), std::string::npos) << "the base did not get the message whole";

    EXPECT_EQ(Send("x", 'A'), OSL_ERROR) << "only session data goes to the host";
}

TEST_F(NetnsZv, ALostLinkAckIsRepeatedWithTheSameSequence)
{
    const uint16_t repeatsBefore = Stats().xr;
    ASSERT_EQ(base.Ask("drop-ack 1"), "ok");
    ASSERT_EQ(Send("again"), OSL_OK);
    ASSERT_TRUE(Echoed(5, 15000));
    // The base echoes the first copy; the terminal repeats its frame once the acknowledgement is overdue.
    ASSERT_TRUE(PollUntil([&] { return base.Count("duplicates") >= 1; }, 15000));
    Settle(300);
    EXPECT_EQ(receiver.Data(), "again") << "delivered once";
    const std::string stats = base.Ask("stats");
    EXPECT_GE(Stats().xr, repeatsBefore + 1) << "every repeat shows in the statistics";
    EXPECT_GE(base.Count("duplicates"), 1) << stats;
    // The repeat carried the sequence number of the frame whose acknowledgement was lost.
    const size_t at = stats.find("\"rx_sequences\": [");
    ASSERT_NE(at, std::string::npos);
    const std::string list = stats.substr(at, stats.find(']', at) - at);
    int previous = -1, same = 0;
    for (size_t i = list.find('[') + 1; i < list.size();) {
        const int v = std::atoi(list.c_str() + i);
        same += v == previous;
        previous = v;
        const size_t comma = list.find(',', i);
        if (comma == std::string::npos)
            break;
        i = comma + 1;
    }
    EXPECT_GE(same, 1) << list;
}

TEST_F(NetnsZv, ARepeatedFrameIsAckedTwiceAndDeliveredOnce)
{
    const uint16_t acksBefore = Stats().xa;
    ASSERT_EQ(base.Ask("repeat-next 1"), "ok");
    char address[8];
    std::snprintf(address, sizeof(address), "%04x", SessionAddress());
    ASSERT_EQ(base.Ask(std::string("send ") + address + " 6f6e6365"), "ok");
    ASSERT_TRUE(Echoed(4, 10000));
    Settle(300);  // the repeat and anything else that is coming
    EXPECT_EQ(receiver.Data(), "once");
    EXPECT_EQ(receiver.Count('H'), 1);
    EXPECT_GE(Stats().xa, acksBefore + 2);
}

TEST_F(NetnsZv, OutOfOrderFramesAreFilteredAndRepeatedByTheBase)
{
    char address[8];
    std::snprintf(address, sizeof(address), "%04x", SessionAddress());
    ASSERT_EQ(base.Ask("reorder-next"), "ok");
    ASSERT_EQ(base.Ask(std::string("send ") + address + " 6669727374"), "ok");
    ASSERT_EQ(base.Ask(std::string("send ") + address + " 7365636f6e64"), "ok");
    ASSERT_TRUE(Echoed(11, 15000));
    EXPECT_EQ(receiver.Data(), "firstsecond");
}

TEST_F(NetnsZv, ABaseRestartResetsTheSession)
{
    ASSERT_EQ(base.Ask("restart"), "ok");
    ASSERT_TRUE(PollUntil([&] { return receiver.Count('A') >= 1; }, 20000)) << "no 'A' after the restart";
    {
        C802Stack& st = Cell802State();
        std::lock_guard<oslOrderedRecursiveMutex> lock(st.lock);
        EXPECT_EQ(st.client->SessionState(m_slot), zv::ABORTED);
        EXPECT_EQ(st.stats->bootnum[1], 2) << "the new start-up identity";
    }
    // The application closes the aborted session and opens a new one, which works.
    Close();
    receiver.Clear();
    Open();
    ASSERT_EQ(Send("back"), OSL_OK);
    ASSERT_TRUE(Echoed(4, 10000));
    EXPECT_EQ(receiver.Data(), "back");
}

TEST_F(NetnsZvDirect, APowerResumeResetsTheLinkAndItComesBackWarm)
{
    const long initsBefore = base.Count("link_inits");
    ASSERT_EQ(oslPowerMessageManager::NotifyResume(), OSL_OK);
    {
        C802Stack& st = Cell802State();
        std::lock_guard<oslOrderedRecursiveMutex> lock(st.lock);
        EXPECT_FALSE(st.linkUp);
        EXPECT_EQ(st.client->State(), zv::WARM_DUE);
    }
    ASSERT_TRUE(PollUntil([&] { return base.Count("link_inits") > initsBefore && SessionOpen(); }, 15000));
    ASSERT_EQ(Send("warm"), OSL_OK);
    ASSERT_TRUE(Echoed(4, 15000));
    EXPECT_EQ(receiver.Data(), "warm");
    EXPECT_EQ(receiver.Count('A'), 0) << "a warm initialisation keeps the sessions";
}

TEST_F(NetnsZvDirect, DamagedFramesFromTheBaseAreDroppedAndTheLinkGoesOn)
{
    // 3000 random, cut, lengthened, bit-flipped and misnumbered frames, unicast and broadcast.
    for (int seed = 1; seed <= 10; ++seed) {
        ASSERT_EQ(base.Ask("garbage 300 " + std::to_string(seed)), "ok");
        PollUntil([] { return false; }, 200);
    }
    PollUntil([] { return false; }, 1000);
    EXPECT_GT(Stats().bad, 0) << "frames the checks refuse are counted";
    // Some of them were well-formed messages with made-up numbers; the base starts over, as after a restart,
    // and the session is opened again once it was reset.
    ASSERT_EQ(base.Ask("restart"), "ok");
    PollUntil([&] { return receiver.Count('A') > 0; }, 15000);
    Close();
    receiver.Clear();
    Open();
    ASSERT_EQ(Send("still"), OSL_OK);
    ASSERT_TRUE(Echoed(5, 20000)) << receiver.Data();
    EXPECT_EQ(receiver.Data(), "still");
}

// The stack's traces of one level while it lives (the link's failures are level 1).
class Cellular802Traces {
public:
    explicit Cellular802Traces(uint32_t level) : m_before(RmanDebug::GetInstance()->GetLevel(RMAN_MOD_CELLULAR802))
    {
        RmanDebug::GetInstance()->SetLevel(RMAN_MOD_CELLULAR802, level);
    }
    ~Cellular802Traces() { RmanDebug::GetInstance()->SetLevel(RMAN_MOD_CELLULAR802, m_before); }
    std::string Text() { return m_recorder.Text(); }

private:
    uint32_t m_before;
    TraceRecorder m_recorder;
};

// A link initialisation resets the link: the socket is closed, the pause passes, the socket is opened again and
// only then is the initialisation sent, so its first transmission reaches the base.
TEST_F(NetnsZvDirect, EveryLinkInitialisationGoesOutOnTheReopenedSocket)
{
    struct Case {
        const char* what;
        const char* command;   // to the base; none: a power resume
        bool cold;
    };
    const Case cases[] = {
        {"the base restarted: a cold initialisation (FM_AINIT, cinit on the driver link)", "restart", true},
        {"the base's link serial changed: a warm initialisation (FM_SWITCH, winit)", "serial", false},
        {"a power resume reset the link: a warm initialisation", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Cellular802Traces traces(1);
        receiver.Clear();
        const long initsBefore = base.Count("link_inits");
        if (c.command)
            ASSERT_EQ(base.Ask(c.command), "ok");
        else
            ASSERT_EQ(oslPowerMessageManager::NotifyResume(), OSL_OK);
        ASSERT_TRUE(PollUntil([&] {
            C802Stack& st = Cell802State();
            std::lock_guard<oslOrderedRecursiveMutex> lock(st.lock);
            return base.Count("link_inits") > initsBefore && st.client->State() == zv::LINKED;
        }, 20000)) << "the link did not come back";
        if (c.cold) {
            ASSERT_TRUE(PollUntil([&] { return receiver.Count('A') > 0; }, 10000));
            Close();
            receiver.Clear();
            Open();
        }
        EXPECT_EQ(traces.Text().find("pkt send fail"), std::string::npos) << traces.Text();
        ASSERT_EQ(Send("after"), OSL_OK);
        ASSERT_TRUE(Echoed(5, 15000));
        EXPECT_EQ(receiver.Data(), "after");
    }
}

// After a base restart the base answers FM_AINIT at address 0 or, like some bases, at the radio address the
// terminal held: either answer is heard. (On the driver link the client initialises with cinit at its
// configured address, which the base answers there in both cases.)
TEST_F(NetnsZv, TheAnswerToALinkInitialisationIsHeardAtAddressZeroAndAtTheHeldAddress)
{
    struct Case {
        const char* what;
        const char* reply;
    };
    const Case cases[] = {
        {"answered at address 0", "zero"},
        {"answered at the radio address the terminal held", "held"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(base.Ask(std::string("ainit-reply ") + c.reply), "ok");
        receiver.Clear();
        ASSERT_EQ(base.Ask("restart"), "ok");
        const bool reset = PollUntil([&] { return receiver.Count('A') >= 1; }, 25000);
        EXPECT_TRUE(reset) << "the answer to the initialisation was not heard";
        if (reset) {
            Close();
            receiver.Clear();
            Open();
            EXPECT_EQ(Cell802State().client->RadioAddress(), 0x123);
            ASSERT_EQ(Send("heard"), OSL_OK);
            EXPECT_TRUE(Echoed(5, 15000));
            EXPECT_EQ(receiver.Data(), "heard");
        }
        ASSERT_EQ(base.Ask("ainit-reply zero"), "ok");
        if (!reset)
            break;   // the link is gone; the next case would only repeat this one
    }
}

// A link initialisation from the base is taken whatever its link sequence number and restarts the sequence: the
// base's next frames, numbered on from it, are delivered. The terminal's client, linked, has no use for it.
TEST_F(NetnsZv, ALinkInitialisationFromTheBaseRestartsTheSequenceFilter)
{
    struct Case {
        const char* what;
        int jump;
        const char* data;   // hex text the base sends after it
        const char* text;
    };
    const Case cases[] = {
        {"numbered in sequence", 1, "696e73657175656e6365", "insequence"},
        {"its numbering started over", 77, "6f766572", "over"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        receiver.Clear();
        char address[8];
        std::snprintf(address, sizeof(address), "%04x", SessionAddress());
        ASSERT_EQ(base.Ask("init-frame " + std::to_string(c.jump)), "ok");
        ASSERT_EQ(base.Ask(std::string("send ") + address + " " + c.data), "ok");
        EXPECT_TRUE(Echoed(std::strlen(c.text), 10000)) << "the frames after the initialisation were filtered";
        EXPECT_EQ(receiver.Data(), c.text);
        EXPECT_TRUE(SessionOpen());
    }
}

TEST_F(NetnsZv, ABeaconIntervalOfZeroKeepsTheLinkUp)
{
    ASSERT_EQ(base.Ask("interval 0"), "ok");
    const uint16_t timeoutsBefore = Stats().bt;
    PollUntil([] { return false; }, 2500);   // a flapping link times out every second
    EXPECT_EQ(Stats().bt, timeoutsBefore) << "the link flapped";
    EXPECT_TRUE(Cell802State().linkUp);
    ASSERT_EQ(base.Ask("interval 1"), "ok");
}

TEST_F(NetnsZv, AClosedSessionWaitsForTheAckAndForgetsItsReceiver)
{
    const int slot = m_slot;
    const long closesBefore = base.Count("closes");
    Close();
    EXPECT_EQ(base.Count("closes"), closesBefore + 1);
    C802Stack& st = Cell802State();
    std::lock_guard<oslOrderedRecursiveMutex> lock(st.lock);
    EXPECT_EQ(st.receivers[slot], nullptr);
    EXPECT_EQ(st.client->SessionState(slot), zv::FREE);
}

}  // namespace

namespace {

// Through the radio manager, as a terminal session opens it: connection type 2 from the session's settings,
// polled by the radio manager's thread; the console's rman s prints the stack's statistics, z zeroes them.
TEST(NetnsZvRadioManager, AnAnsiSessionOnTheRadioLinkAndItsStatistics)
{
    Cell802Protocol::Register();
    ASSERT_EQ(PutInt(2, "app.%d.host.type", 97), OSL_OK);
    ASSERT_EQ(PutInt(12, "app.%d.ansi.termno", 97), OSL_OK);
    ASSERT_EQ(PutBool(false, "app.%d.ansi.autoid.enabled", 97), OSL_OK);
    ASSERT_EQ(PutInt(24, "app.%d.ansi.screen.rownum", 97), OSL_OK);
    ASSERT_EQ(PutInt(80, "app.%d.ansi.screen.colnum", 97), OSL_OK);
    RmanTask* task = StartRadioManager();
    ASSERT_NE(task, nullptr);
    RecordingReceiver receiver;
    RmanHandle handle = 0;
    ASSERT_EQ(task->OpenSession(97, 2, 0, &receiver, &handle), OSL_OK);
    const auto open = [&] {
        C802Stack& st = Cell802State();
        std::lock_guard<oslOrderedRecursiveMutex> lock(st.lock);
        for (int slot = 1; st.client && slot < 16; ++slot)
            if (Reaches(st.receivers[slot], &receiver))
                return st.client->SessionState(slot) == zv::OPEN;
        return false;
    };
    for (int i = 0; i < 300 && !open(); ++i) {
        if (receiver.Count('A')) {  // opened before the link came up: open it again
            ASSERT_EQ(task->CloseSession(&handle), OSL_OK);
            receiver.Clear();
            ASSERT_EQ(task->OpenSession(97, 2, 0, &receiver, &handle), OSL_OK);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(open());
    ASSERT_EQ(task->SendToHost(handle, 'R', "ping", 4), OSL_OK);
    ASSERT_TRUE(receiver.WaitForText("ping", 10000));

    TraceRecorder trace;
    RmanDebug::GetInstance()->HandleCommand("s 12 a");
    std::string text = trace.Text();
    EXPECT_NE(text.find("AP/Controller MAC  02:5A:56:00:00:01"), std::string::npos) << text;
    EXPECT_NE(text.find("bootnum: "), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nANSI Tnum   12"), std::string::npos) << text;
    EXPECT_EQ(text.find("xm     0"), std::string::npos) << text;
    trace.Clear();
    RmanDebug::GetInstance()->HandleCommand("s 12 a z");
    trace.Clear();
    RmanDebug::GetInstance()->HandleCommand("s 12 a");
    text = trace.Text();
    EXPECT_NE(text.find("xm     0"), std::string::npos) << "z zeroes the counters: " << text;
    EXPECT_NE(text.find("AP/Controller MAC  00:00:00:00:00:00"), std::string::npos) << text;

    char status[512];
    ASSERT_EQ(task->GetStatusText(handle, status, sizeof(status)), OSL_OK);
    EXPECT_NE(std::string(status).find("tn:12 sts:2"), std::string::npos) << status;
    ASSERT_EQ(task->CloseSession(&handle), OSL_OK);
}

}  // namespace
