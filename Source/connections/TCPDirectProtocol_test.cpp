// TCP direct against a host controller written here from the wire format: ASCII terminal number, the type
// character, the payload with 0xFF doubled, then 0xFF 0xEF; the end marker alone is a null poll.
#include "connections/TCPDirectProtocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "connections/ConnectionsTestKit.h"
#include "connections/RmanSession.h"
#include "connections/RmanTask.h"

using namespace conntest;

namespace {

const Bytes END = {0xFF, 0xEF};

class TcpDirect : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(cfg_init(), OSL_OK);
        ASSERT_TRUE(peer->bound);
        ASSERT_NE(StartRadioManager(), nullptr);
    }
    void TearDown() override
    {
        if (session.GetHandle())
            session.Close();
    }

    // Settings of a session on TCP direct to the controller, then the open; the controller takes the connection
    // and the empty 'I' frame the protocol sends first.
    void Open(int index, int appType, uint8_t flags, int terminal = 25)
    {
        const char* tree = appType == RMAN_APP_VORN ? "vorn" : "ansi";
        ASSERT_EQ(PutInt(1, "app.%d.host.type", index), OSL_OK);
        ASSERT_EQ(PutString("127.0.0.1", "app.%d.host.addr", index), OSL_OK);
        ASSERT_EQ(PutInt(peer->port, "app.%d.host.port", index), OSL_OK);
        ASSERT_EQ(PutBool(false, "app.%d.host.port.default", index), OSL_OK);
        ASSERT_EQ(PutInt(terminal, "app.%d.%s.termno", index, tree), OSL_OK);
        session.Init();
        ASSERT_EQ(session.GetError(), OSL_OK);
        ASSERT_EQ(session.Open(index, appType, flags, &receiver), OSL_OK);
        ASSERT_TRUE(peer->Accept(5000));
        Bytes f;
        ASSERT_TRUE(peer->TakeFrame(&f, 5000));
        EXPECT_EQ(f, Frame(std::to_string(terminal) + "I"));
    }

    WinsockUser ws;
    std::unique_ptr<LoopbackPeer> peer = std::make_unique<LoopbackPeer>();
    RecordingReceiver receiver;
    RmanSession session;
};

// A megabyte of host frames (every byte value, 0xFF escaped), part of it while the session takes nothing: the
// payload arrives whole and in order, nothing is delivered while the receiver has no room, and the host's close
// right after the burst is seen by the connection.
TEST_F(TcpDirect, ABurstArrivesWholeAndInOrderThroughAFullReceiverAndTheCloseAfterItIsSeen)
{
    LoopbackPeer host;
    ASSERT_TRUE(host.bound);
    const int index = 187;
    ASSERT_EQ(PutInt(1, "app.%d.host.type", index), OSL_OK);
    ASSERT_EQ(PutString("127.0.0.1", "app.%d.host.addr", index), OSL_OK);
    ASSERT_EQ(PutInt(host.port, "app.%d.host.port", index), OSL_OK);
    ASSERT_EQ(PutBool(false, "app.%d.host.port.default", index), OSL_OK);
    ASSERT_EQ(PutInt(25, "app.%d.ansi.termno", index), OSL_OK);
    GatedReceiver gated;
    RmanSession s;
    s.Init();
    ASSERT_EQ(s.Open(index, RMAN_APP_ANSI, 0, &gated), OSL_OK);
    ASSERT_TRUE(host.Accept(5000));
    Bytes f;
    ASSERT_TRUE(host.TakeFrame(&f, 5000));  // the session's 'I'

    std::string payload;
    for (uint32_t i = 0; payload.size() < (1u << 20); ++i)
        payload.push_back(static_cast<char>((i * 7 + i / 1000) & 0xFF));
    Bytes stream;
    for (size_t at = 0; at < payload.size(); at += 1000) {
        const Bytes frame = Frame("25H", ToBytes(payload.substr(at, 1000)));
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    gated.SetOpen(false);
    std::atomic<bool> written{false};
    std::thread writer([&] { written = host.Write(stream); });
    // The host writes on; the connection leaves the frames in the socket (the kernel's buffers may take the whole
    // megabyte) and delivers nothing.
    Sleep(1500);
    EXPECT_EQ(gated.Size(), 0u);
    gated.SetOpen(true);
    std::atomic<bool> draining{true};
    std::thread drain([&] {
        while (draining.load()) {
            host.ReadAtLeast(1u << 30, 50);
            host.Drop();
        }
    });
    writer.join();
    EXPECT_TRUE(written.load());
    const Clock::time_point until = Clock::now() + std::chrono::seconds(60);
    while (gated.Size() < payload.size() && Clock::now() < until)
        Sleep(20);
    draining = false;
    drain.join();
    ASSERT_EQ(gated.Size(), payload.size());
    const std::string got = gated.Data();
    EXPECT_TRUE(got == payload) << "at byte " << std::mismatch(got.begin(), got.end(), payload.begin()).first - got.begin();

    host.CloseClient();
    char status[512] = "";
    const Clock::time_point closeBy = Clock::now() + std::chrono::seconds(20);
    do {
        Sleep(20);
        ASSERT_EQ(RmanTask::GetInstance(nullptr)->GetStatusText(s.GetHandle(), status, sizeof status), OSL_OK);
    } while (std::string(status).find("Not Connected.") == std::string::npos && Clock::now() < closeBy);
    EXPECT_NE(std::string(status).find("Not Connected."), std::string::npos) << status;
    EXPECT_EQ(s.Close(), OSL_OK);
}

TEST_F(TcpDirect, AnswersNullPollsAndAcknowledgesHostFrames)
{
    Open(101, RMAN_APP_VORN, 3);
    ASSERT_TRUE(peer->Write(END));
    Bytes f;
    ASSERT_TRUE(peer->TakeFrame(&f, 8000));
    EXPECT_EQ(f, END);

    ASSERT_TRUE(peer->Write(Frame("25HAB")));
    ASSERT_TRUE(peer->TakeFrame(&f, 8000));
    EXPECT_EQ(f, Frame("25H"));
    ASSERT_TRUE(receiver.WaitForCount('H', 1, 8000));
    EXPECT_EQ(receiver.Data('H'), "AB");
    EXPECT_EQ(receiver.contractErrors, 0);
}

TEST_F(TcpDirect, DeliversEachMessageTypeAsTheFlagsAsk)
{
    Open(102, RMAN_APP_VORN, 3);
    // A frame without digits reaches any terminal; 0xFF 0xFF is one 0xFF; 'T' and a wrong terminal never arrive.
    Bytes stream;
    for (const Bytes& f : {Frame("25I"), Frame("7Inope"), Frame("25B", {'b', 0xFF, 'c'}), Frame("25Tzz"),
                           Frame("H", {0xFF, 0x41}), Frame("25A"), Frame("0Hall")})
        stream.insert(stream.end(), f.begin(), f.end());
    ASSERT_TRUE(peer->Write(stream));
    ASSERT_TRUE(receiver.WaitForText("all", 5000));
    std::vector<RecordingReceiver::Event> ev = receiver.Events();
    ASSERT_EQ(ev.size(), 5u);
    EXPECT_EQ(ev[0].type, 'I');
    EXPECT_EQ(ev[1].type, 'B');
    EXPECT_EQ(ev[1].data, (Bytes{'b', 0xFF, 'c'}));
    EXPECT_EQ(ev[2].type, 'H');
    EXPECT_EQ(ev[2].data, (Bytes{0xFF, 0x41}));
    EXPECT_EQ(ev[3].type, 'A');
    EXPECT_EQ(ev[4].type, 'H');
    EXPECT_EQ(receiver.contractErrors, 0);
}

TEST_F(TcpDirect, DiscardsBFramesForAnAnsiSessionAndDropsRefusedData)
{
    Open(103, RMAN_APP_ANSI, 0, 12);
    ASSERT_TRUE(peer->Write(Frame("12Bxx")));
    ASSERT_TRUE(peer->Write(Frame("12Hyy")));
    ASSERT_TRUE(receiver.WaitForText("yy", 8000));
    EXPECT_EQ(receiver.Count('B'), 0);
    ASSERT_EQ(session.Send('R', "k", 1), OSL_OK);
    EXPECT_EQ(receiver.Count('R'), 0);  // an ANSI session asks for no confirmations
    Bytes sent;
    ASSERT_TRUE(peer->TakeFrame(&sent, 8000));
    EXPECT_EQ(sent, Frame("12H"));  // the ack of yy; B frames get none
    ASSERT_TRUE(peer->TakeFrame(&sent, 8000));
    EXPECT_EQ(sent, Frame("12Rk"));

    receiver.refuseBuffers = true;
    int before = receiver.calls;
    ASSERT_TRUE(peer->Write(Frame("12Hlost")));
    Bytes f;
    ASSERT_TRUE(peer->TakeFrame(&f, 8000));  // the ack of lost
    EXPECT_EQ(f, Frame("12H"));
    Sleep(300);
    EXPECT_EQ(receiver.calls, before + 1);  // the first call only
    EXPECT_EQ(receiver.Data('H'), "yy");
}

TEST_F(TcpDirect, CarriesALongSendIntactAndConfirmsItInsideTheSend)
{
    TraceRecorder traces;
    RmanDebug::GetInstance()->SetLevel(RMAN_MOD_TCPDIRECT, 1);
    Open(104, RMAN_APP_VORN, 3);
    Bytes payload(1000);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<uint8_t>('a' + i % 26);
    int confirmations = receiver.Count('R');
    ASSERT_EQ(session.Send('R', reinterpret_cast<const char*>(payload.data()), 1000), OSL_OK);
    EXPECT_EQ(receiver.Count('R'), confirmations + 1);
    Bytes f;
    ASSERT_TRUE(peer->TakeFrame(&f, 8000));
    EXPECT_EQ(f, Frame("25R", payload));
    EXPECT_EQ(f.size(), 1005u);

    // 0xFF in session data leaves doubled, and sends keep their order.
    Bytes withFf = {0xFF, 'x', 0xFF};
    ASSERT_EQ(session.Send('R', reinterpret_cast<const char*>(withFf.data()), 3), OSL_OK);
    ASSERT_EQ(session.Send('R', "", 0), OSL_OK);
    ASSERT_TRUE(peer->TakeFrame(&f, 8000));
    EXPECT_EQ(f, Frame("25R", withFf));
    ASSERT_TRUE(peer->TakeFrame(&f, 8000));
    EXPECT_EQ(f, Frame("25R"));
    EXPECT_EQ(receiver.Count('R'), confirmations + 3);

    // What the session sends may have been typed into a hidden field: traces show its length only.
    ASSERT_EQ(session.Send('R', "hunter2-secret", 14), OSL_OK);
    ASSERT_TRUE(peer->TakeFrame(&f, 8000));
    EXPECT_EQ(f, Frame("25Rhunter2-secret"));
    RmanDebug::GetInstance()->SetLevel(RMAN_MOD_TCPDIRECT, 0);
    EXPECT_NE(traces.Text().find("Sending message: [25R] (14 bytes)"), std::string::npos) << traces.Text();
    EXPECT_EQ(traces.Text().find("hunter2"), std::string::npos);
}

TEST_F(TcpDirect, ReadsFramesLongerThanItsRecordWithoutMisreadingThem)
{
    TraceRecorder traces;
    RmanDebug::GetInstance()->SetLevel(RMAN_MOD_TCPDIRECT, 1);
    Open(105, RMAN_APP_VORN, 3);
    Bytes payload(3000);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<uint8_t>(i % 10 == 0 ? 0xFF : '0' + i % 10);  // digits, as a header would be
    ASSERT_TRUE(peer->Write(Frame("25H", payload)));
    ASSERT_TRUE(peer->Write(Frame("25Hend")));
    ASSERT_TRUE(receiver.WaitForText("end", 8000));
    RmanDebug::GetInstance()->SetLevel(RMAN_MOD_TCPDIRECT, 0);
    std::string all = receiver.Data('H');
    ASSERT_EQ(all.size(), payload.size() + 3);
    EXPECT_EQ(Bytes(all.begin(), all.end() - 3), payload);
    EXPECT_EQ(receiver.Count('B') + receiver.Count('A') + receiver.Count('I'), 0);
    EXPECT_NE(traces.Text().find("data chopped"), std::string::npos);
    EXPECT_EQ(traces.Text().find("Wrong!"), std::string::npos);
    // One acknowledgement per host frame, not per piece.
    Bytes f;
    ASSERT_TRUE(peer->TakeFrame(&f, 8000));
    EXPECT_EQ(f, Frame("25H"));
    ASSERT_TRUE(peer->TakeFrame(&f, 8000));
    EXPECT_EQ(f, Frame("25H"));
    EXPECT_FALSE(peer->TakeFrame(&f, 300));
}

TEST_F(TcpDirect, TheRfModemBridgeUsesItsSerialPortSettings)
{
    ASSERT_EQ(PutInt(1, "serial.%d.rfmodem.host.type", 2), OSL_OK);
    ASSERT_EQ(PutString("127.0.0.1", "serial.%d.rfmodem.host.addr", 2), OSL_OK);
    ASSERT_EQ(PutInt(peer->port, "serial.%d.rfmodem.host.port", 2), OSL_OK);
    ASSERT_EQ(PutInt(310, "serial.%d.rfmodem.termno", 2), OSL_OK);
    ASSERT_EQ(PutInt(5, "app.%d.host.type", 2), OSL_OK);  // never read for the bridge
    session.Init();
    ASSERT_EQ(session.Open(2, RMAN_APP_RFMODEM, 0, &receiver), OSL_OK);
    ASSERT_TRUE(peer->Accept(5000));
    Bytes f;
    ASSERT_TRUE(peer->TakeFrame(&f, 5000));
    EXPECT_EQ(f, Frame("310I"));
    ASSERT_EQ(session.Send('R', "scan", 4), OSL_OK);
    ASSERT_TRUE(peer->TakeFrame(&f, 8000));
    EXPECT_EQ(f, Frame("310Rscan"));
    ASSERT_TRUE(peer->Write(Frame("310Hprint")));
    ASSERT_TRUE(receiver.WaitForText("print", 8000));
}

TEST_F(TcpDirect, ReconnectsAfterItsControllerRestarts)
{
    Open(106, RMAN_APP_VORN, 3);
    ASSERT_TRUE(peer->Write(Frame("25Hone")));
    ASSERT_TRUE(receiver.WaitForText("one", 8000));
    uint16_t port = peer->port;
    peer.reset();  // the controller goes away
    Sleep(1500);
    peer = std::make_unique<LoopbackPeer>(port);
    ASSERT_TRUE(peer->bound);
    ASSERT_TRUE(peer->Accept(20000));
    Bytes f;
    ASSERT_TRUE(peer->TakeFrame(&f, 5000));
    EXPECT_EQ(f, Frame("25I"));
    ASSERT_TRUE(peer->Write(Frame("25Htwo")));
    ASSERT_TRUE(receiver.WaitForText("two", 8000));
    char status[512];
    RmanTask* task = RmanTask::GetInstance(nullptr);
    ASSERT_EQ(task->GetStatusText(session.GetHandle(), status, sizeof(status)), OSL_OK);
    EXPECT_EQ(std::string(status), "Host: 127.0.0.1\n\rPort: " + std::to_string(port) + "\n\rConnected.\n\r");
    EXPECT_EQ(task->GetStatistics(session.GetHandle(), status, sizeof(status), 0), OSL_NOT_SUPPORTED);
}

TEST_F(TcpDirect, AfterALostConnectionTheControllerIsLookedForWhereTheSettingsNowSay)
{
    Open(108, RMAN_APP_VORN, 3);
    LoopbackPeer moved;
    ASSERT_TRUE(moved.bound);
    ASSERT_EQ(PutInt(moved.port, "app.%d.host.port", 108), OSL_OK);
    peer.reset();  // the old controller goes away; its port refuses from now on
    ASSERT_TRUE(moved.Accept(30000));
    Bytes f;
    ASSERT_TRUE(moved.TakeFrame(&f, 5000));
    EXPECT_EQ(f, Frame("25I"));
    ASSERT_EQ(session.Send('R', "here", 4), OSL_OK);
    ASSERT_TRUE(moved.TakeFrame(&f, 5000));
    EXPECT_EQ(f, Frame("25Rhere"));
}

}  // namespace

#include <random>

namespace {

// One controller message of the random stream and what the session and the controller must see of it.
struct Message {
    Bytes wire;
    std::vector<RecordingReceiver::Event> delivered;
    Bytes answer;  // what the protocol sends back (acknowledgement or null-poll answer)
};

// Builds a random message from the wire format alone. A frame's record holds its header (digits and type) and
// its unescaped payload; when the record is full the bytes so far go out as one piece of the same message,
// and only the first piece is read for a header.
Message RandomMessage(std::mt19937& rng, uint16_t terminal)
{
    static const char* const numbers[] = {"25", "", "0", "025", "7", "99999999"};
    static const char types[] = {'H', 'H', 'H', 'B', 'A', 'I', 'T', 'x'};
    Message m;
    if (rng() % 12 == 0) {  // null poll
        m.wire = END;
        m.answer = END;
        return m;
    }
    std::string number = numbers[rng() % 6];
    if (rng() % 15 == 0) {  // digits only: no type, never delivered
        m.wire = Frame(number.empty() ? "3" : number);
        return m;
    }
    char type = types[rng() % sizeof types];
    bool ours = number.empty() || number == "0" || std::stoul(number) == terminal;
    bool events = type == 'A' || type == 'I';
    size_t length = events ? rng() % 40 : (rng() % 4 == 0 ? 900 + rng() % 2600 : rng() % 300);
    Bytes payload(length);
    const uint8_t pool[] = {0xFF, 0xEF, '2', '5', 'H', '0', 'x'};
    for (uint8_t& b : payload)
        b = rng() % 3 ? pool[rng() % sizeof pool] : static_cast<uint8_t>(rng());
    std::string head = number + type;
    m.wire = ToBytes(head);
    for (uint8_t b : payload) {
        if (rng() % 97 == 0) {  // a stray escape: dropped with its 0xFF, counts for nothing
            m.wire.push_back(0xFF);
            m.wire.push_back(static_cast<uint8_t>('a' + rng() % 20));
        }
        m.wire.push_back(b);
        if (b == 0xFF)
            m.wire.push_back(0xFF);
    }
    m.wire.insert(m.wire.end(), END.begin(), END.end());

    bool delivered = ours && (type == 'H' || type == 'A' || type == 'I' || type == 'B');
    if (!delivered)
        return m;
    if (type == 'H')
        m.answer = Frame(std::to_string(terminal) + "H");
    const size_t capacity = TCPDirectProtocol::FRAME_CAPACITY;
    size_t first = std::min(payload.size(), capacity - head.size());
    auto piece = [&](size_t from, size_t n) {
        Bytes data = (type == 'H' || type == 'B') ? Bytes(payload.begin() + from, payload.begin() + from + n) : Bytes();
        m.delivered.push_back({type, data});
    };
    piece(0, first);
    for (size_t at = first; at < payload.size(); at += capacity)
        piece(at, std::min(capacity, payload.size() - at));
    return m;
}

TEST_F(TcpDirect, RandomControllerStreamsDeliverExactlyTheirMessages)
{
    // Frames of every type and terminal, escapes, stray escape pairs, null polls and frames longer than the
    // record, cut at random points: the session gets exactly the messages addressed to it, in order and byte
    // for byte, and the controller gets one acknowledgement per host message and one answer per null poll.
    const int index = 107;
    const uint16_t terminal = 25;
    ASSERT_EQ(PutInt(1, "app.%d.host.type", index), OSL_OK);
    ASSERT_EQ(PutString("127.0.0.1", "app.%d.host.addr", index), OSL_OK);
    ASSERT_EQ(PutInt(peer->port, "app.%d.host.port", index), OSL_OK);
    ASSERT_EQ(PutBool(false, "app.%d.host.port.default", index), OSL_OK);
    TCPDirectProtocol p(index, terminal, RMAN_APP_VORN, 3, &receiver);
    ASSERT_TRUE(peer->Accept(5000));
    char status[512] = "";
    for (int i = 0; i < 200 && std::string(status).find("\n\rConnected.") == std::string::npos; ++i) {
        p.Poll();
        ASSERT_EQ(p.GetStatusText(status, sizeof(status)), OSL_OK);
    }
    ASSERT_NE(std::string(status).find("\n\rConnected."), std::string::npos);

    std::mt19937 rng(5571);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        receiver.Clear();
        Bytes stream;
        Bytes answers = round == 0 ? Frame("25I") : Bytes();
        std::vector<RecordingReceiver::Event> expected;
        for (int i = 0; i < 60; ++i) {
            Message m = RandomMessage(rng, terminal);
            stream.insert(stream.end(), m.wire.begin(), m.wire.end());
            expected.insert(expected.end(), m.delivered.begin(), m.delivered.end());
            answers.insert(answers.end(), m.answer.begin(), m.answer.end());
        }
        for (size_t at = 0; at < stream.size();) {
            size_t n = std::min<size_t>(1 + rng() % 1500, stream.size() - at);
            p.ReceiveBytes(stream.data() + at, static_cast<uint32_t>(n));
            at += n;
        }
        ASSERT_GT(expected.size(), 10u);  // the stream really addresses the session
        std::vector<RecordingReceiver::Event> got = receiver.Events();
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].type, expected[i].type) << "event " << i;
            EXPECT_EQ(got[i].data, expected[i].data) << "event " << i;
        }
        EXPECT_EQ(peer->ReadAtLeast(answers.size(), 5000), answers);
        peer->Drop();
        EXPECT_EQ(receiver.contractErrors, 0);
    }
}

}  // namespace
