// The retransmission layer on a link socket in memory: what it does with its socket around a link reset. Nothing
// is sent anywhere.
#include "connections/zv/Retransmission.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "connections/zv/C802Stack.h"
#include "connections/zv/Cell802Frame.h"
#include "connections/zv/Cell802ReTx.h"
#include "connections/zv/Cell802Socket.h"
#include "connections/zv/Cellular802Timer.h"

namespace {

using namespace zv;

// Records every call as a line ("open", "close", "send 05" with the frame's sequence number, or "send on a
// closed socket") and hands out the frames a test queues while it is open.
class RecordingSocket : public Cell802Socket {
public:
    RecordingSocket() { s_last = this; }
    ~RecordingSocket() override { s_last = nullptr; }
    bool Open() override
    {
        calls.push_back("open");
        open = true;
        openedAt = Cell802Tick();
        return false;
    }
    int Recv(uint8_t* buffer, int size) override
    {
        if (!open || incoming.empty())
            return 0;
        const std::vector<uint8_t> f = incoming.front();
        incoming.pop_front();
        const int n = static_cast<int>(f.size()) < size ? static_cast<int>(f.size()) : size;
        std::memcpy(buffer, f.data(), static_cast<size_t>(n));
        return n;
    }
    int Send(const uint8_t* frame, int length) override
    {
        if (!open) {
            calls.push_back("send on a closed socket");
            return 1;
        }
        char line[16];
        std::snprintf(line, sizeof line, "send %02x", length > 17 ? frame[17] : 0);
        calls.push_back(line);
        return 0;
    }
    int Close() override
    {
        calls.push_back("close");
        open = false;
        closedAt = Cell802Tick();
        return 0;
    }

    static Cell802Socket* Make(bool) { return new RecordingSocket; }
    static inline RecordingSocket* s_last = nullptr;

    std::vector<std::string> calls;
    std::deque<std::vector<uint8_t>> incoming;
    bool open = false;
    uint32_t openedAt = 0, closedAt = 0;
};

// A link initialisation frame of the terminal (cold, FM_AINIT) with the link sequence number given.
std::vector<uint8_t> InitFrame(uint8_t sequence)
{
    std::vector<uint8_t> f(FRAME_HEADER + 10, 0);
    std::memset(f.data(), 0x02, 6);   // the base
    Put16(f.data() + 14, 4 + 10);
    f[16] = FLAG_MESSAGE;
    f[17] = sequence;
    f[20] = 0xE6;
    f[22] = 0x11;
    return f;
}

// The base's link acknowledgement of a frame, to the terminal's own MAC (all zeros here: no adapter was read).
std::vector<uint8_t> AckFrame(uint8_t sequence)
{
    std::vector<uint8_t> f(LINK_HEADER, 0);
    std::memset(f.data() + 6, 0x02, 6);
    f[16] = FLAG_LINK_ACK;
    f[17] = sequence;
    return f;
}

class RetransmissionLinkReset : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_factory = Cell802SetSocketFactory(&RecordingSocket::Make);
        estimator.Reset(500);
        Cell802State().retx = &estimator;
    }
    void TearDown() override
    {
        Cell802State().retx = nullptr;
        Cell802SetSocketFactory(m_factory);
    }
    // Polls the receive step as the radio manager does, until the socket has sent or 5 s passed.
    static bool PollUntilSent(Retransmission& r, RecordingSocket& socket)
    {
        uint8_t buffer[1500];
        for (int i = 0; i < 1000; ++i) {
            for (const std::string& call : socket.calls)
                if (call.rfind("send ", 0) == 0 && call != "send on a closed socket")
                    return true;
            r.Receive(buffer, sizeof buffer, nullptr);
            r.Retry();
            Sleep(5);
        }
        return false;
    }

    Cell802ReTx_UDPZV estimator;

private:
    Cell802SocketFactory m_factory = nullptr;
};

TEST_F(RetransmissionLinkReset, TheFrameAfterALinkResetGoesOutOnTheReopenedSocket)
{
    struct Case {
        const char* what;
        bool reset;
        std::vector<std::string> beforePoll;   // the socket's calls right after the send
        std::vector<std::string> sent;         // and once the frame went out
    };
    const Case cases[] = {
        {"with the link open the frame goes out at once", false, {"open", "send 05"}, {"open", "send 05"}},
        {"after a link reset: closed, paused, opened, then sent", true, {"open", "close"},
         {"open", "close", "open", "send 05"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Retransmission r;
        RecordingSocket* socket = RecordingSocket::s_last;
        ASSERT_NE(socket, nullptr);
        if (c.reset)
            r.Reset();
        std::vector<uint8_t> frame = InitFrame(5);
        ASSERT_EQ(r.Send(frame.data(), static_cast<int>(frame.size()), false, false), static_cast<int>(frame.size()));
        EXPECT_EQ(socket->calls, c.beforePoll);
        EXPECT_TRUE(r.InFlight());
        ASSERT_TRUE(PollUntilSent(r, *socket)) << ::testing::PrintToString(socket->calls);
        EXPECT_EQ(socket->calls, c.sent);
        EXPECT_EQ(r.RetryCount(), 0) << "the first transmission is the one on the air";
        if (c.reset)
            EXPECT_GE(static_cast<int32_t>(socket->openedAt - socket->closedAt),
                      static_cast<int32_t>(Retransmission::RESET_PAUSE_MS));

        // The base's acknowledgement measures the round trip of that transmission: no repeat's estimate.
        socket->incoming.push_back(AckFrame(5));
        uint8_t buffer[1500];
        r.Receive(buffer, sizeof buffer, nullptr);
        EXPECT_FALSE(r.InFlight());
        EXPECT_LT(estimator.LastSample(), 500) << "a measured sample, not 2 x rttvar + srtt";
        estimator.Reset(500);
    }
}

}  // namespace
