#include "connections/WinCESocket.h"

#include <gtest/gtest.h>

#include <winsock2.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "connections/ConnectionsTestKit.h"

using namespace conntest;

namespace {

std::unique_ptr<WinCESocket> NewSocket(int type)
{
    WinCESocket* s = nullptr;
    EXPECT_EQ(WinCESocket::Create(&s, type), OSL_OK);
    return std::unique_ptr<WinCESocket>(s);
}

// Calls Connect the way the protocols' polls do until the socket is connected or the calls run out.
bool ConnectByPolls(WinCESocket& s, int polls)
{
    for (int i = 0; i < polls && !s.IsConnected(); ++i) {
        s.Connect();
        if (!s.IsConnected())
            Sleep(20);  // a poll's pace: Connect only looks, it never waits
    }
    return s.IsConnected();
}

// A client socket connected to the peer, its connection accepted there; null when that failed.
std::unique_ptr<WinCESocket> ConnectedTo(LoopbackPeer& peer)
{
    auto s = NewSocket(WinCESocket::TCP_CLIENT);
    if (!s || s->ConnectTo("127.0.0.1", peer.port) != OSL_OK || !ConnectByPolls(*s, 30) || !peer.Accept(2000))
        return nullptr;
    return s;
}

// Two client sockets, a connected to the peer first, b to second.
class WinCESocketPair : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(first.bound && second.bound);
        a = ConnectedTo(first);
        b = ConnectedTo(second);
        ASSERT_TRUE(a && b);
    }
    WinsockUser ws;
    LoopbackPeer first, second;
    std::unique_ptr<WinCESocket> a, b;
};

TEST(WinCESocket, MapsWinsockErrorsToResultCodes)
{
    struct { int wsa; oslStatus code; } table[] = {
        {0, OSL_OK}, {WSAEACCES, OSL_NOT_ENABLED}, {WSAEFAULT, OSL_BAD_PARAMETER}, {WSAEINVAL, OSL_BAD_PARAMETER},
        {WSAENOTSOCK, OSL_BAD_PARAMETER}, {WSAEADDRNOTAVAIL, OSL_BAD_PARAMETER}, {WSAEMFILE, OSL_REACHED_LIMIT},
        {WSAEPROCLIM, OSL_REACHED_LIMIT}, {WSAEWOULDBLOCK, OSL_TIMED_OUT}, {WSAENETRESET, OSL_TIMED_OUT},
        {WSAETIMEDOUT, OSL_TIMED_OUT}, {WSAEINPROGRESS, OSL_NOT_SUPPORTED}, {WSAEAFNOSUPPORT, OSL_NOT_SUPPORTED},
        {WSAEALREADY, OSL_ACCESS_DENIED}, {WSAEADDRINUSE, OSL_ACCESS_DENIED}, {WSAEISCONN, OSL_ACCESS_DENIED},
        {WSAECONNREFUSED, OSL_ACCESS_DENIED}, {WSAEMSGSIZE, OSL_WRONG_SIZE},
        {WSAENETDOWN, OSL_CONNECTION_ATTEMPT_FAILED}, {WSAEHOSTUNREACH, OSL_CONNECTION_ATTEMPT_FAILED},
        {WSAECONNABORTED, OSL_CONNECTION_CLOSED}, {WSAECONNRESET, OSL_CONNECTION_CLOSED},
        {WSAENOTCONN, OSL_CONNECTION_CLOSED}, {WSAESHUTDOWN, OSL_CONNECTION_CLOSED}, {WSAENOBUFS, OSL_OUT_OF_MEMORY},
        {WSASYSNOTREADY, OSL_SERVICE_UNAVAILABLE}, {WSAVERNOTSUPPORTED, OSL_UNKNOWN_VERSION},
        {WSANOTINITIALISED, OSL_NOT_CONFIGURED}, {WSAHOST_NOT_FOUND, OSL_ERROR}, {12345, OSL_ERROR},
    };
    for (const auto& row : table)
        EXPECT_EQ(WinCESocket::MapWsaError(row.wsa), row.code) << row.wsa;
}

TEST(WinCESocket, SharesOneWinsockStartUpAmongItsObjects)
{
    ASSERT_EQ(WinCESocket::WinsockUsers(), 0u);
    unsigned startups = WinCESocket::WinsockStartups();
    unsigned cleanups = WinCESocket::WinsockCleanups();
    {
        auto a = NewSocket(WinCESocket::TCP_CLIENT);
        auto b = NewSocket(WinCESocket::UDP);
        auto c = NewSocket(WinCESocket::TCP_SERVER);
        EXPECT_EQ(WinCESocket::WinsockUsers(), 3u);
        EXPECT_TRUE(a->IsStream());
        EXPECT_FALSE(b->IsStream());
        EXPECT_TRUE(c->IsStream());
    }
    EXPECT_EQ(WinCESocket::WinsockStartups(), startups + 1);
    EXPECT_EQ(WinCESocket::WinsockCleanups(), cleanups + 1);
    EXPECT_EQ(WinCESocket::WinsockUsers(), 0u);
}

TEST(WinCESocket, RefusesAnEmptyHostAndMakesAUdpSocketWithoutTraffic)
{
    auto tcp = NewSocket(WinCESocket::TCP_CLIENT);
    EXPECT_EQ(tcp->ConnectTo("", 23), OSL_BAD_PARAMETER);
    EXPECT_FALSE(tcp->IsConnected());
    EXPECT_EQ(tcp->Recv(nullptr, 0, nullptr), OSL_CONNECTION_CLOSED);
    uint32_t sent = 7;
    EXPECT_EQ(tcp->Send("x", 1, &sent), OSL_CONNECTION_CLOSED);
    EXPECT_EQ(sent, 0u);

    auto udp = NewSocket(WinCESocket::UDP);
    EXPECT_EQ(udp->ConnectTo(nullptr, 0), OSL_OK);
    EXPECT_TRUE(udp->IsConnected());
    uint8_t buf[16];
    uint32_t len = 99;
    EXPECT_EQ(udp->Recv(buf, sizeof(buf), &len), OSL_OK);  // nothing waiting
    EXPECT_EQ(len, 0u);
}

TEST(WinCESocket, ExchangesDataAndReportsAPeerThatCloses)
{
    WinsockUser ws;
    LoopbackPeer peer;
    ASSERT_TRUE(peer.bound);
    auto s = NewSocket(WinCESocket::TCP_CLIENT);
    ASSERT_EQ(s->ConnectTo("127.0.0.1", peer.port), OSL_OK);
    ASSERT_TRUE(ConnectByPolls(*s, 30));
    ASSERT_TRUE(peer.Accept(2000));

    static std::atomic<int> lamps[2];
    lamps[0] = lamps[1] = 0;
    WinCESocket::SetActivityHook([](int which) { ++lamps[which]; });
    uint32_t sent = 0;
    ASSERT_EQ(s->Send("hello\xff", 6, &sent), OSL_OK);
    EXPECT_EQ(sent, 6u);
    EXPECT_EQ(ToString(peer.ReadAtLeast(6, 2000)), "hello\xff");

    ASSERT_TRUE(peer.Write(ToBytes("answer")));
    std::string got;
    for (int i = 0; i < 100 && got.size() < 6; ++i) {
        uint8_t buf[64];
        uint32_t len = 0;
        ASSERT_EQ(s->Recv(buf, sizeof(buf), &len), OSL_OK);
        got.append(reinterpret_cast<char*>(buf), len);
        if (!len)
            Sleep(20);
    }
    EXPECT_EQ(got, "answer");
    WinCESocket::SetActivityHook(nullptr);
    EXPECT_EQ(lamps[WinCESocket::ACTIVITY_TRANSMIT], 1);
    EXPECT_GE(lamps[WinCESocket::ACTIVITY_RECEIVE], 1);  // one per read that brought data

    peer.CloseClient();
    oslStatus r = OSL_OK;
    for (int i = 0; i < 100 && r == OSL_OK; ++i) {
        uint8_t buf[64];
        uint32_t len = 0;
        r = s->Recv(buf, sizeof(buf), &len);
        if (r == OSL_OK)
            Sleep(20);
    }
    EXPECT_EQ(r, OSL_CONNECTION_CLOSED);
    EXPECT_FALSE(s->IsConnected());
    EXPECT_EQ(s->Send("x", 1, &sent), OSL_CONNECTION_CLOSED);
}

// The radio manager's one look before a pass: which of several sockets have something to read, and a quiet
// socket's hint that spares its next receive the platform call, never hiding data from the receive after it.
TEST_F(WinCESocketPair, OneLookTellsTheQuietSocketsAndTheirHintHoldsForOneReceive)
{
    LoopbackPeer& talking = first;
    LoopbackPeer& quiet = second;

    ASSERT_TRUE(talking.Write(ToBytes("0123456789")));
    ASSERT_EQ(a->WaitReadable(2000), OSL_OK);
    uintptr_t handles[3] = {a->HandleToWatch(), b->HandleToWatch(), 0};
    ASSERT_NE(handles[0], 0u);
    ASSERT_NE(handles[1], 0u);
    bool readable[3] = {false, true, false};
    ASSERT_TRUE(WinCESocket::LookForData(handles, 3, readable));
    EXPECT_TRUE(readable[0]);
    EXPECT_FALSE(readable[1]);
    EXPECT_TRUE(readable[2]);  // nothing to look at: the protocol looks for itself

    // A hint for another handle is ignored: the data is read.
    a->NothingToRead(handles[1]);
    uint8_t buf[64];
    uint32_t len = 0;
    ASSERT_EQ(a->Recv(buf, 4, &len), OSL_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), len), "0123");
    EXPECT_EQ(a->HandleToWatch(), 0u);  // the rest waits in the read-ahead: no look at the platform finds it

    // The quiet socket's hint answers its next receive, even when data came meanwhile; the one after reads it.
    b->NothingToRead(handles[1]);
    ASSERT_TRUE(quiet.Write(ToBytes("late")));
    ASSERT_EQ(b->WaitReadable(2000), OSL_OK);
    ASSERT_EQ(b->Recv(buf, sizeof buf, &len), OSL_OK);
    EXPECT_EQ(len, 0u);
    ASSERT_EQ(b->Recv(buf, sizeof buf, &len), OSL_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), len), "late");

    // A host that closed counts as something to read, so its end is noticed at the next poll; a disconnected
    // socket is not looked at.
    quiet.CloseClient();
    ASSERT_EQ(b->WaitReadable(2000), OSL_OK);
    handles[1] = b->HandleToWatch();
    ASSERT_TRUE(WinCESocket::LookForData(handles + 1, 1, readable + 1));
    EXPECT_TRUE(readable[1]);
    EXPECT_EQ(b->Recv(buf, sizeof buf, &len), OSL_CONNECTION_CLOSED);
    EXPECT_EQ(b->HandleToWatch(), 0u);
}

// The radio manager's pause between passes over busy sessions: it ends when one of their hosts sends, and it is
// no wait at all when a handle cannot be watched.
TEST_F(WinCESocketPair, AWaitOnSeveralSocketsEndsWhenOneOfThemHasData)
{
    const uintptr_t handles[2] = {a->HandleToWatch(), b->HandleToWatch()};
    bool readable[2] = {true, true};

    // Nothing sent: the time runs out and nothing is readable.
    ASSERT_TRUE(WinCESocket::WaitForData(handles, 2, 20));
    ASSERT_TRUE(WinCESocket::LookForData(handles, 2, readable));
    EXPECT_FALSE(readable[0]);
    EXPECT_FALSE(readable[1]);

    // The second host sends while the wait runs: the wait ends with its data there (not at the bound).
    std::thread host([&] { second.Write(ToBytes("more")); });
    const bool waited = WinCESocket::WaitForData(handles, 2, 60000);
    host.join();
    ASSERT_TRUE(waited);
    ASSERT_TRUE(WinCESocket::LookForData(handles, 2, readable));
    EXPECT_FALSE(readable[0]);
    EXPECT_TRUE(readable[1]);

    // A handle that cannot be watched, or none at all: the caller sleeps instead.
    const uintptr_t unwatched[2] = {handles[0], 0};
    EXPECT_FALSE(WinCESocket::WaitForData(unwatched, 2, 60000));
    EXPECT_FALSE(WinCESocket::WaitForData(handles, 0, 60000));
}

TEST(WinCESocket, ARefusedConnectIsGivenUpAndTheNextConnectStartsAgain)
{
    WinsockUser ws;
    uint16_t port;
    {
        LoopbackPeer probe;  // a port that was free a moment ago and has no listener now
        port = probe.port;
    }
    auto s = NewSocket(WinCESocket::TCP_CLIENT);
    EXPECT_EQ(s->ConnectTo("127.0.0.1", port), OSL_OK);  // pending: the polls carry on
    EXPECT_FALSE(s->IsConnected());
    oslStatus r = OSL_OK;
    int calls = 0;
    while (r == OSL_OK && calls < 400) {
        r = s->Connect();
        ++calls;
        Sleep(20);
    }
    EXPECT_EQ(r, OSL_ERROR);
    EXPECT_FALSE(s->IsConnected());

    // Now the host is there: the next attempts start again from the first address and succeed.
    LoopbackPeer peer(port);
    ASSERT_TRUE(peer.bound);
    EXPECT_TRUE(ConnectByPolls(*s, 40));
    EXPECT_TRUE(peer.Accept(2000));
}

// Byte k of a test stream: a pattern with a long period, so a lost, doubled or moved block shows.
uint8_t StreamByte(size_t k) { return static_cast<uint8_t>((k % 251) ^ (k / 251 % 7)); }

std::vector<char> StreamBlock(size_t from, size_t length)
{
    std::vector<char> b(length);
    for (size_t i = 0; i < length; ++i)
        b[i] = static_cast<char>(StreamByte(from + i));
    return b;
}

// Sends blocks of the stream until the socket refuses one; returns the bytes it took.
size_t FillUntilRefused(WinCESocket& s, size_t from, oslStatus* refusal)
{
    const size_t block = 64 * 1024;
    *refusal = OSL_OK;
    for (int i = 0; i < 4000; ++i) {
        std::vector<char> b = StreamBlock(from, block);
        uint32_t sent = 12345;
        oslStatus r = s.Send(b.data(), static_cast<uint32_t>(block), &sent);
        if (r != OSL_OK) {
            *refusal = r;
            EXPECT_EQ(sent, 0u);
            return from;
        }
        EXPECT_EQ(sent, block);
        from += block;
    }
    return from;
}

TEST(WinCESocket, AFullSocketKeepsSendsPendingInOrderAndDropsAHostThatStopsReading)
{
    WinsockUser ws;
    LoopbackPeer peer;
    auto s = NewSocket(WinCESocket::TCP_CLIENT);
    ASSERT_EQ(s->ConnectTo("127.0.0.1", peer.port), OSL_OK);
    ASSERT_TRUE(ConnectByPolls(*s, 200));
    ASSERT_TRUE(peer.Accept(2000));

    // A host that does not read: sends never wait; what the socket cannot take is kept, and a send that does
    // not fit beside it is refused whole, with the connection kept.
    oslStatus refusal;
    size_t total = FillUntilRefused(*s, 0, &refusal);
    EXPECT_EQ(refusal, OSL_OUT_OF_SPACE);
    EXPECT_TRUE(s->IsConnected());
    EXPECT_GT(s->PendingLength(), 0u);
    EXPECT_LT(s->SendRoom(), 64u * 1024);

    // The host starts reading: the polls' flushes send the rest, and the host gets the accepted bytes in order,
    // none of the refused block and then what is sent next.
    std::atomic<size_t> received{0};
    std::atomic<bool> wrong{false};
    std::atomic<size_t> expected{0};
    std::thread reader([&] {
        size_t k = 0;
        for (int idle = 0; idle < 100;) {
            Bytes b = peer.ReadAtLeast(1, 100);
            peer.Drop();
            if (b.empty()) {
                ++idle;
                if (expected && k >= expected)
                    break;
                continue;
            }
            idle = 0;
            for (uint8_t c : b)
                if (c != StreamByte(k++))
                    wrong = true;
            received = k;
        }
    });
    for (int i = 0; i < 3000 && s->PendingLength() > 0; ++i) {
        EXPECT_EQ(s->Flush(), OSL_OK);
        Sleep(10);
    }
    EXPECT_EQ(s->PendingLength(), 0u);
    std::vector<char> last = StreamBlock(total, 1000);
    uint32_t sent = 0;
    ASSERT_EQ(s->Send(last.data(), 1000, &sent), OSL_OK);
    total += 1000;
    for (int i = 0; i < 3000 && s->PendingLength() > 0; ++i) {
        s->Flush();
        Sleep(10);
    }
    expected = total;
    reader.join();
    EXPECT_EQ(received.load(), total);
    EXPECT_FALSE(wrong.load());

    // It stops reading for good while the sender goes on: once bytes have stayed pending for the stall limit, a
    // flush closes the socket.
    s->SetSendStallLimit(300);
    FillUntilRefused(*s, 0, &refusal);
    ASSERT_EQ(refusal, OSL_OUT_OF_SPACE);
    oslStatus r = OSL_OK;
    for (int i = 0; i < 400 && r == OSL_OK; ++i) {
        s->Send(last.data(), 1000, &sent);
        r = s->Flush();
        Sleep(20);
    }
    EXPECT_EQ(r, OSL_TIMED_OUT);
    EXPECT_FALSE(s->IsConnected());
    EXPECT_EQ(s->PendingLength(), 0u);
    EXPECT_EQ(s->Send("x", 1, &sent), OSL_CONNECTION_CLOSED);
}

}  // namespace

namespace {

TEST(WinCESocket, ListensAndAcceptsALoopbackClient)
{
    WinsockUser ws;
    uint16_t port;
    {
        LoopbackPeer probe;
        port = probe.port;
    }
    auto server = NewSocket(WinCESocket::TCP_SERVER);
    ASSERT_EQ(server->Bind(port), OSL_OK);
    ASSERT_EQ(server->Listen(), OSL_OK);
    EXPECT_TRUE(server->IsConnected());
    auto second = NewSocket(WinCESocket::TCP_SERVER);
    EXPECT_EQ(second->Bind(port), OSL_ACCESS_DENIED);  // the port is taken

    auto client = NewSocket(WinCESocket::TCP_CLIENT);
    ASSERT_EQ(client->ConnectTo("127.0.0.1", port), OSL_OK);
    std::unique_ptr<WinCESocket> accepted(server->Accept());
    ASSERT_NE(accepted, nullptr);
    EXPECT_TRUE(accepted->IsConnected());
    ASSERT_TRUE(ConnectByPolls(*client, 30));
    uint32_t sent = 0;
    ASSERT_EQ(client->Send("job", 3, &sent), OSL_OK);
    std::string got;
    for (int i = 0; i < 100 && got.size() < 3; ++i) {
        char buf[16];
        uint32_t len = 0;
        ASSERT_EQ(accepted->Recv(buf, sizeof(buf), &len), OSL_OK);
        got.append(buf, len);
        if (!len)
            Sleep(20);
    }
    EXPECT_EQ(got, "job");
    EXPECT_EQ(server->Disconnect(), OSL_OK);
    EXPECT_EQ(server->Accept(), nullptr);  // no longer listening
}

TEST(WinCESocket, ExchangesDatagramsOnLoopback)
{
    WinsockUser ws;
    uint16_t port;
    {
        LoopbackPeer probe;
        port = probe.port;
    }
    auto a = NewSocket(WinCESocket::UDP);
    ASSERT_EQ(a->ConnectTo(nullptr, 0), OSL_OK);
    ASSERT_EQ(a->Bind(port), OSL_OK);
    auto b = NewSocket(WinCESocket::UDP);
    ASSERT_EQ(b->ConnectTo(nullptr, 0), OSL_OK);
    uint32_t sent = 0;
    ASSERT_EQ(b->SendTo("dgram", 5, htonl(INADDR_LOOPBACK), htons(port), &sent), OSL_OK);
    EXPECT_EQ(sent, 5u);
    char buf[32];
    uint32_t len = 0, from = 0;
    uint16_t fromPort = 0;
    for (int i = 0; i < 100 && len == 0; ++i) {
        ASSERT_EQ(a->RecvFrom(buf, sizeof(buf), &len, &from, &fromPort), OSL_OK);
        if (!len)
            Sleep(20);
    }
    EXPECT_EQ(std::string(buf, len), "dgram");
    EXPECT_EQ(from, htonl(INADDR_LOOPBACK));
    EXPECT_NE(fromPort, 0);
}

}  // namespace
