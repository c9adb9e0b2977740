// The socket layer against loopback listeners of its own: addresses and ports, a non-blocking connect
// completed by polling, send and receive with "would block", select beyond 64 sockets, a peer's close.
#include <gtest/gtest.h>

#include <winsock2.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "hostemu/netsock/netsock.h"

namespace {

constexpr uint32_t kLoopback = 0x7F000001;

// Each test runs between one library start and one cleanup. Sockets go into m_sockets as soon as a
// test has them, so a fatal assertion that leaves the test early still gets them closed in
// TearDown.
class Netsock : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(netsock_startup(), 0); }
    void TearDown() override
    {
        // Closing comes before WSACleanup, because socket calls fail once the last startup has
        // been cleaned up.
        for (int32_t s : m_sockets)
            netsock_close(s);
        WSACleanup();
    }
    // A listening socket on 127.0.0.1 and a free port.
    int32_t Listen(uint32_t* port)
    {
        int32_t s = -1;
        EXPECT_EQ(netsock_socket(&s, 0), 0);
        m_sockets.push_back(s);
        uint8_t a[16];
        EXPECT_EQ(netsock_make_sockaddr(kLoopback, 4, 0, a, sizeof(a)), 0);
        EXPECT_EQ(netsock_bind(s, a, sizeof(a)), 0);
        EXPECT_EQ(netsock_listen(s, 8), 0);
        sockaddr_in bound{};
        int len = sizeof(bound);
        // The bind asked for port 0, which lets the system choose. Only now can the real port be
        // read, and it arrives in network byte order.
        getsockname(static_cast<SOCKET>(s), reinterpret_cast<sockaddr*>(&bound), &len);
        *port = ntohs(bound.sin_port);
        return s;
    }
    int32_t Socket()
    {
        int32_t s = -1;
        EXPECT_EQ(netsock_socket(&s, 0), 0);
        m_sockets.push_back(s);
        return s;
    }
    // Waits (select rounds of 200 ms, at most ms in all) until the socket has the flag.
    bool WaitFlag(int32_t s, uint32_t flag, int ms = 10000)
    {
        // A round counts as 200 ms even if select returned sooner, so the default of 10000 allows
        // 50 rounds. The flag word is set anew in each round because select overwrites it.
        for (int waited = 0; waited < ms; waited += 200) {
            uint32_t flags = flag, ready = 0;
            if (netsock_select(&s, &flags, 1, 200, &ready) != 0)
                return false;
            if (flags & flag)
                return true;
        }
        return false;
    }
    std::vector<int32_t> m_sockets;
};

TEST_F(Netsock, SocketAddresses)
{
    // The ports sit at the edges of 16 bits: 32768 (0x8000) would turn negative in a signed 16-bit
    // value, and 65536 no longer fits. wantAddress matters only where result is 0.
    struct Case {
        const char* name;
        uint32_t address, addressLength, port, outLength;
        int result;
        uint32_t wantAddress;
    } cases[] = {
        {"port 32767", kLoopback, 4, 32767, 16, 0, kLoopback},
        {"port 32768, the upper half of the range", kLoopback, 4, 32768, 16, 0, kLoopback},
        {"port 65535", kLoopback, 4, 65535, 16, 0, kLoopback},
        {"port 65536", kLoopback, 4, 65536, 16, -1, 0},
        {"any address whatever the argument", kLoopback, 0, 23, 16, 0, 0},
        {"address length 6", kLoopback, 6, 23, 16, -1, 0},
        {"output length 15", kLoopback, 4, 23, 15, -1, 0},
    };
    for (const Case& c : cases) {
        uint8_t a[16];
        // With this fill, padding bytes that the call leaves unwritten show up as 0xAA in the zero
        // check below.
        std::memset(a, 0xAA, sizeof(a));
        ASSERT_EQ(netsock_make_sockaddr(c.address, c.addressLength, c.port, a, c.outLength), c.result) << c.name;
        if (c.result != 0)
            continue;
        // The starting values differ from the expected ones, so an output that is never written
        // fails the test.
        uint32_t address = 1, length = 0, port = 0;
        ASSERT_EQ(netsock_parse_sockaddr(a, 16, &address, &length, &port), 0) << c.name;
        EXPECT_EQ(address, c.wantAddress) << c.name;
        EXPECT_EQ(length, 4u) << c.name;
        EXPECT_EQ(port, c.port) << c.name;
        EXPECT_EQ(a[0] | (a[1] << 8), AF_INET) << c.name;
        for (int i = 8; i < 16; ++i)
            EXPECT_EQ(a[i], 0) << c.name << " byte " << i;
    }
    uint8_t a[16] = {};
    uint32_t address, length, port;
    EXPECT_EQ(netsock_parse_sockaddr(a, 12, &address, &length, &port), -1);

    int32_t s = 0;
    EXPECT_EQ(netsock_socket(&s, 1), -1) << "only kind 0";
}

TEST_F(Netsock, TextAndNames)
{
    uint32_t address = 5, length = 0;
    EXPECT_EQ(netsock_inet_addr("255.255.255.255", &address, &length), -1);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(netsock_inet_addr("10.0.0.1", &address, &length), 0);
    EXPECT_EQ(address, 0x0A000001u);
    char text[16] = "junk";
    EXPECT_EQ(netsock_inet_ntoa(&address, 6, text), -1);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(netsock_inet_ntoa(&address, 4, text), 0);
    EXPECT_STREQ(text, "10.0.0.1");

    EXPECT_EQ(netsock_gethostbyname("localhost", &address, &length), 0);
    EXPECT_EQ(address, kLoopback);
    EXPECT_EQ(length, 4u);
    // The top-level name "invalid" is reserved for names that must not resolve.
    EXPECT_EQ(netsock_gethostbyname("no-such-host.invalid", &address, &length), -1);
    char name[256] = "junk";
    EXPECT_EQ(netsock_gethostbyaddr(1, kLoopback, 4, name), -1);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(netsock_gethostbyaddr(0, kLoopback, 6, name), -1);
}

TEST_F(Netsock, NonBlockingConnectSendReceiveAndClose)
{
    uint32_t port = 0;
    const int32_t listener = Listen(&port);
    const int32_t client = Socket();
    EXPECT_EQ(netsock_set_nonblocking(client), 0);
    EXPECT_EQ(netsock_set_nodelay(client), 0);
    EXPECT_EQ(netsock_set_linger(client, 1, 5), 0);
    uint8_t a[16];
    ASSERT_EQ(netsock_make_sockaddr(kLoopback, 4, port, a, sizeof(a)), 0);
    // The first call starts the connect (or completes it at once); polling it again reports it done.
    netsock_connect(client, a, sizeof(a));
    // For a non-blocking connect, writable means that the connection is established.
    ASSERT_TRUE(WaitFlag(client, NETSOCK_WRITE));
    EXPECT_EQ(netsock_connect(client, a, sizeof(a)), 0) << "already connected counts as success";

    // The listener is still a blocking socket, so accept would wait without limit for a
    // connection. Waiting for readiness first bounds that time.
    ASSERT_TRUE(WaitFlag(listener, NETSOCK_READ));
    uint8_t peerAddress[16];
    uint32_t peerLength = sizeof(peerAddress);
    int32_t server = -1;
    ASSERT_EQ(netsock_accept(listener, peerAddress, &peerLength, &server), 0);
    m_sockets.push_back(server);
    EXPECT_EQ(peerLength, 16u);

    char buffer[64];
    uint32_t count = 99;
    EXPECT_EQ(netsock_recv(client, buffer, sizeof(buffer), 0, &count), 0);
    EXPECT_EQ(count, 0u) << "nothing there yet: would block";

    uint32_t sent = 0;
    ASSERT_EQ(netsock_send(server, "hello", 5, 0, &sent), 0);
    EXPECT_EQ(sent, 5u);
    ASSERT_TRUE(WaitFlag(client, NETSOCK_READ));
    ASSERT_EQ(netsock_recv(client, buffer, sizeof(buffer), 0, &count), 0);
    EXPECT_EQ(std::string(buffer, count), "hello");

    // The peer closes: readable, and 0 bytes.
    ASSERT_EQ(netsock_close(server), 0);
    // The server was pushed last, so this takes it off the list and TearDown does not close the
    // same number a second time.
    m_sockets.pop_back();
    // Readiness is what gives the next count of 0 its meaning: the earlier 0 came from a socket
    // with nothing to read, this one from a closed connection.
    ASSERT_TRUE(WaitFlag(client, NETSOCK_READ));
    count = 99;
    ASSERT_EQ(netsock_recv(client, buffer, sizeof(buffer), 0, &count), 0);
    EXPECT_EQ(count, 0u);

    uint32_t untouched = 77;
    EXPECT_EQ(netsock_recv(-5, buffer, sizeof(buffer), 0, &untouched), -1);
    EXPECT_EQ(untouched, 77u) << "a failure leaves the count";
}

TEST_F(Netsock, SelectOverManySocketsAndEmptyFlags)
{
    uint32_t ready = 5;
    // A count of 0 allows null arrays, but ready must still be written, which the starting value 5
    // shows.
    EXPECT_EQ(netsock_select(nullptr, nullptr, 0, 1000, &ready), 0);
    EXPECT_EQ(ready, 0u);

    // 100 connected pairs (Winsock's own sets hold 64); only the last one gets data.
    uint32_t port = 0;
    const int32_t listener = Listen(&port);
    std::vector<int32_t> clients, servers;
    uint8_t a[16];
    ASSERT_EQ(netsock_make_sockaddr(kLoopback, 4, port, a, sizeof(a)), 0);
    // Connect and accept can take turns on one thread because the system completes a connection in
    // the listener's backlog before accept is called. Each pair is accepted at once, so the
    // backlog of 8 does not fill up.
    for (int i = 0; i < 100; ++i) {
        const int32_t c = Socket();
        ASSERT_EQ(netsock_connect(c, a, sizeof(a)), 0) << i;
        int32_t s = -1;
        ASSERT_EQ(netsock_accept(listener, nullptr, nullptr, &s), 0) << i;
        m_sockets.push_back(s);
        clients.push_back(c);
        servers.push_back(s);
    }
    uint32_t sent = 0;
    ASSERT_EQ(netsock_send(servers.back(), "z", 1, 0, &sent), 0);

    std::vector<uint32_t> flags(clients.size(), NETSOCK_READ);
    flags[0] = 0;  // in no set: comes back 0
    bool seen = false;
    // Up to 50 rounds of 200 ms, or 10 seconds, for the byte to arrive. The flags are set again in
    // each round, from index 1 on, so that flags[0] stays 0.
    for (int round = 0; round < 50 && !seen; ++round) {
        std::fill(flags.begin() + 1, flags.end(), NETSOCK_READ);
        ASSERT_EQ(netsock_select(clients.data(), flags.data(), static_cast<uint32_t>(clients.size()), 200, &ready), 0);
        seen = flags.back() == NETSOCK_READ;
    }
    ASSERT_TRUE(seen) << "the 100th socket was watched";
    EXPECT_EQ(ready, 1u);
    EXPECT_EQ(flags[0], 0u);
    for (size_t i = 1; i + 1 < flags.size(); ++i)
        EXPECT_EQ(flags[i], 0u) << i;

    // Nothing ready: every flag word is 0 after the time-out.
    std::vector<uint32_t> idle(clients.size() - 1, NETSOCK_READ | NETSOCK_EXCEPT);
    // idle has 99 words for 100 clients, which leaves out the last client: its byte is still
    // unread and would make it ready at once.
    ASSERT_EQ(netsock_select(clients.data(), idle.data(), static_cast<uint32_t>(idle.size()), 50, &ready), 0);
    EXPECT_EQ(ready, 0u);
    for (uint32_t f : idle)
        EXPECT_EQ(f, 0u);
}

}  // namespace
