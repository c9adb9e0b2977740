// The 3270 emulation against a scripted TN3270E host on loopback (RFC 2355): the host asks for TN3270E, the
// device type and the RESPONSES function; a record that asks for ALWAYS-RESPONSE is answered; the sign-on screen
// reaches the Vorn library; Read Buffer, Query and Query List are answered byte for byte, each reply with its
// TN3270E data header and IAC EOR as the telnet engine sends it.
#include <winsock2.h>

#include "hostemu/3270/Emulation3274.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "connections/RmanAPI_Receiver.h"
#include "hostemu/emvorn/Vorn.h"
#include "hostemu/3270/Emulation3274TestKit.h"
#include "hostemu/3270/Sess3274TestKit.h"
#include "hostemu/3270/TerminalCommunicationBuilder3274.h"

namespace {

using emu3274test::SessionReceiver;
using Bytes = std::vector<uint8_t>;
using emu3274test::PutBool;
using emu3274test::PutString;
using emu3274test::PutUint;

enum : uint8_t { IAC = 255, SB = 250, SE = 240, DO = 253, WILL = 251, EOR = 239, TN3270E = 40 };

Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// A record as it travels on the wire: 255 doubled, IAC EOR behind it.
Bytes Wire(const Bytes& record)
{
    Bytes out;
    for (uint8_t b : record) {
        out.push_back(b);
        if (b == IAC) {
            out.push_back(IAC);
        }
    }
    out.insert(out.end(), {IAC, EOR});
    return out;
}

// The host side of one connection: what it sends, and waiting (with a bound) for what it expects.
class ScriptedHost {
public:
    ScriptedHost()
    {
        m_listen = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(m_listen, 1);
        int length = sizeof a;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &length);
        port = ntohs(a.sin_port);
    }
    ~ScriptedHost()
    {
        if (m_peer != INVALID_SOCKET) {
            closesocket(m_peer);
        }
        closesocket(m_listen);
    }
    bool Accept(std::chrono::seconds bound)
    {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(m_listen, &set);
        timeval wait = {static_cast<long>(bound.count()), 0};
        if (select(0, &set, nullptr, nullptr, &wait) <= 0) {
            return false;
        }
        m_peer = accept(m_listen, nullptr, nullptr);
        return m_peer != INVALID_SOCKET;
    }
    void Send(const Bytes& bytes)
    {
        send(m_peer, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), 0);
    }
    // Reads until the received bytes hold `expected`; everything up to its end is consumed.
    bool Expect(const Bytes& expected, std::chrono::seconds bound = std::chrono::seconds(20))
    {
        const auto end = std::chrono::steady_clock::now() + bound;
        for (;;) {
            auto at = std::search(m_received.begin(), m_received.end(), expected.begin(), expected.end());
            if (at != m_received.end()) {
                m_received.erase(m_received.begin(), at + static_cast<std::ptrdiff_t>(expected.size()));
                return true;
            }
            if (std::chrono::steady_clock::now() >= end) {
                return false;
            }
            fd_set set;
            FD_ZERO(&set);
            FD_SET(m_peer, &set);
            timeval wait = {1, 0};
            if (select(0, &set, nullptr, nullptr, &wait) > 0) {
                char buffer[8192];
                const int n = recv(m_peer, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    return false;
                }
                m_received.insert(m_received.end(), buffer, buffer + n);
            }
        }
    }
    const Bytes& Received() const { return m_received; }

    uint16_t port = 0;

private:
    SOCKET m_listen = INVALID_SOCKET;
    SOCKET m_peer = INVALID_SOCKET;
    Bytes m_received;
};

// The sign-on screen: a protected title at 0, an input field at 80 (data from 81), a protected end at 100.
const Bytes kSignOn = {0xF5, 0xC3, 0x11, 0x40, 0x40, 0x1D, 0x60, 0xE2, 0xC9, 0xC7, 0xD5, 0x40, 0xD6, 0xD5,
                       0x11, 0xC1, 0x50, 0x1D, 0x40, 0x11, 0xC1, 0xE4, 0x1D, 0x60, 0x11, 0xC1, 0x51, 0x13};

// What a 3270 session answers to a record on that screen, from the data stream alone.
Bytes LocalReply(const Bytes& command)
{
    FixedSessionCfg3274 cfg;
    RecordingLink3274 link;
    Sess3274 sess(1, 1, &cfg, &link);
    sess.Command_Parse(kSignOn.data(), static_cast<uint32_t>(kSignOn.size()));
    sess.Command_Parse(command.data(), static_cast<uint32_t>(command.size()));
    return link.sent.empty() ? Bytes() : link.sent.back();
}

class Tn3270eHost : public cfgtest::CleanStore {
protected:
    void SetUp() override
    {
        cfgtest::CleanStore::SetUp();
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    }
    void TearDown() override
    {
        WSACleanup();
        cfgtest::CleanStore::TearDown();
    }
};

TEST_F(Tn3270eHost, NegotiationResponsesScreenAndReadRepliesByteForByte)
{
    ScriptedHost host;
    ASSERT_NE(host.port, 0);
    PutString("app.1.host.addr", "127.0.0.1");
    PutBool("app.1.host.port.default", false);
    PutUint("app.1.host.port", host.port);
    PutUint("app.1.host.protocol.tcpip.ibm3274.hostport", 1);  // IBM-3278-2-E: TN3270E

    SessionReceiver receiver;
    Emulation3274 emulation(52, "3274", 1);
    TerminalCommunicationBuilder3274_QAV builder(&receiver, 0);
    ASSERT_EQ(emulation.BuildTerminalCommunication(&builder), OSL_OK);
    std::thread start([&] { emulation.Run(0, nullptr); });
    start.join();
    const char params[8] = {'1', 'u', 'o', '?', 'X', static_cast<char>(0xEC), '@', '/'};
    ASSERT_EQ(builder.GetTransport()->Send(params, sizeof params, 'I'), OSL_OK);
    ASSERT_TRUE(host.Accept(std::chrono::seconds(30))) << "the emulation did not connect";

    host.Send({IAC, DO, TN3270E});
    ASSERT_TRUE(host.Expect({IAC, WILL, TN3270E}));
    host.Send({IAC, SB, TN3270E, 8, 2, IAC, SE});  // SEND DEVICE-TYPE
    ASSERT_TRUE(host.Expect(Cat({{IAC, SB, TN3270E, 2, 7}, Text("IBM-3278-2-E"), {IAC, SE}})));
    host.Send(Cat({{IAC, SB, TN3270E, 2, 4}, Text("IBM-3278-2-E"), {1}, Text("TCP00001"), {IAC, SE}}));
    ASSERT_TRUE(host.Expect({IAC, SB, TN3270E, 3, 7, 2, IAC, SE}));  // FUNCTIONS REQUEST RESPONSES
    host.Send({IAC, SB, TN3270E, 3, 4, 2, IAC, SE});                 // FUNCTIONS IS RESPONSES

    // The sign-on screen, asking for ALWAYS-RESPONSE with sequence number 7: a positive response.
    host.Send(Wire(Cat({{0x00, 0x00, 0x02, 0x00, 0x07}, kSignOn})));
    ASSERT_TRUE(host.Expect(Wire({0x02, 0x00, 0x00, 0x00, 0x07, 0x00})));
    // An unknown command with ERROR-RESPONSE: a negative response, command reject.
    host.Send(Wire({0x00, 0x00, 0x01, 0x00, 0x08, 0x99}));
    ASSERT_TRUE(host.Expect(Wire({0x02, 0x00, 0x01, 0x00, 0x08, 0x00})));

    // The sign-on screen is the library's host screen.
    Vorn* library = builder.GetLibrary();
    bool shown = false;
    for (int i = 0; i < 100 && !shown; ++i) {
        emulation.LockLibrary();
        const HostScreenRecord* record = library->GetHostScreen(1);
        shown = record && std::string(reinterpret_cast<const char*>(record->text) + 1, 7) == "SIGN ON";
        emulation.UnlockLibrary();
        if (!shown) {
            Sleep(100);
        }
    }
    EXPECT_TRUE(shown);

    // Read Buffer, Query and Query List: each reply behind the 3270-DATA header 00 00 00 00 00.
    const struct {
        Bytes command;
        size_t minimum;
    } reads[] = {
        {{0xF2}, 3 + 1920},
        {{0xF3, 0x00, 0x05, 0x01, 0xFF, 0x02}, 24},
        {{0xF3, 0x00, 0x06, 0x01, 0xFF, 0x03, 0x80}, 150},
    };
    uint8_t sequence = 9;
    for (const auto& r : reads) {
        const Bytes reply = LocalReply(r.command);
        ASSERT_GE(reply.size(), r.minimum);
        host.Send(Wire(Cat({{0x00, 0x00, 0x00, 0x00, sequence++}, r.command})));
        EXPECT_TRUE(host.Expect(Wire(Cat({{0x00, 0x00, 0x00, 0x00, 0x00}, reply})))) << "reply to " << std::hex
                                                                                    << int(r.command[0]);
    }
}

}  // namespace
