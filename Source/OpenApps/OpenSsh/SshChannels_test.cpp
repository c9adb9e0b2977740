// The connection layer's handlers fed hostile messages directly: a message from the server is put into the
// engine's incoming-packet buffer the way the packet layer leaves it (type byte already read).
#include "OpenApps/OpenSsh/OpenSsh.h"

#include "OpenApps/OpenSsh/SshFakeOwner.h"
#include "OpenApps/OpenSsh/SshSupport.h"

#include <gtest/gtest.h>

#include <openssl/bn.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {
class ChannelOwner : public sshtest::SshFakeOwner {
public:
    // An open session channel as the server's open confirmation leaves it.
    using OpenSsh::Channel;
    Channel* OpenSession(uint32_t remoteWindow)
    {
        Channel* c = channel_new("session", 4, 0x10000, 0x4000, 2, "client-session");
        c->remote_id = 0;
        c->remote_window = remoteWindow;
        c->remote_maxpacket = 0x8000;
        m_sessionChannel = c->self;
        return c;
    }
    void Message(const std::string& bytes)
    {
        m_incoming.Clear();
        m_incoming.Append(bytes.data(), (uint32_t)bytes.size());
    }
    void WindowAdjust() { channel_input_window_adjust(93, 0, nullptr); }
    // One message through the session's dispatch table, as the dispatch loop runs it.
    void Dispatch(int type, const std::string& body)
    {
        if (!m_dispatchInstalled) {
            InstallSessionDispatch();
            m_dispatchInstalled = true;
        }
        Message(body);
        if (m_dispatch[type]) (this->*m_dispatch[type])(type, 0, nullptr);
    }
    bool Ended() const { return m_quit != 0; }
    // As after the client's KEXINIT of a key exchange the server started and never finishes.
    void HoldBackPackets() { m_rekeying = true; }
    size_t HeldBack() const { return m_outgoingQueue.size(); }
    // The engine as it stands after authentication under "none", its session channel still opening.
    void Authenticated()
    {
        m_identDone = true;
        m_ssh2 = true;
        packet_set_connection();
        m_firstKexDone = true;
        m_authenticated = true;
        InstallSessionDispatch();
        m_dispatchInstalled = true;
        m_sessionChannel = ssh_session2_open();
    }

    // One channel request whose last field is written the given way (0: a plain text that fits).
    void SendRequestWith(int lastField)
    {
        BIGNUM* bn = BN_new();
        std::vector<unsigned char> big(0x50000, 'x');
        packet_start(98);
        packet_put_int(0);
        packet_put_cstring("env");
        switch (lastField) {
        case 0: packet_put_cstring("LANG=C"); break;
        case 1: BN_set_word(bn, 5); BN_set_negative(bn, 1); packet_put_bignum2(bn); break;
        case 2: packet_put_cstring(nullptr); break;
        case 3: BN_set_bit(bn, 70000); packet_put_bignum(bn); break;
        case 4: packet_put_string(big.data(), (uint32_t)big.size()); break;
        }
        packet_send();
        BN_free(bn);
    }
    void NoSessionChannel() { m_sessionChannel = -1; }
    // An owner whose socket queues what it is given until the next poll drains it: room is what it can still
    // queue, and a flush that does not fit is refused as the socket refuses it.
    uint32_t room = UINT32_MAX;
    uint32_t HostRoom() override { return room; }
    int FlushToHost() override
    {
        if (staged.size() > room) return 7;
        if (room != UINT32_MAX) room -= (uint32_t)staged.size();
        return SshFakeOwner::FlushToHost();
    }
    Channel* Session() { return m_sessionChannel >= 0 ? m_channels[m_sessionChannel] : nullptr; }

private:
    bool m_dispatchInstalled = false;
};

using sshtest::SentPayloads;

std::string U32(uint32_t v) { return std::string({(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v}); }

TEST(SshChannels, WindowAdjustNeverWrapsTheRemoteWindow)
{
    struct Case {
        uint32_t window;
        uint32_t adjust;
        uint32_t expected;
    };
    const Case cases[] = {
        {0x10000, 0x8000, 0x18000},
        {0x10000, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {0xFFFFFFF0u, 0x20, 0xFFFFFFFFu},
        {0, 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    for (const Case& k : cases) {
        ChannelOwner o;
        auto* c = o.OpenSession(k.window);
        o.Message(U32((uint32_t)c->self) + U32(k.adjust));
        o.WindowAdjust();
        EXPECT_EQ(c->remote_window, k.expected) << std::hex << k.window << " + " << k.adjust;
    }
}
} // namespace


namespace {
std::string PlainPacket(const std::string& payload)
{
    unsigned padlen = 8 - ((5 + payload.size()) % 8);
    if (padlen < 4) padlen += 8;
    uint32_t len = (uint32_t)(1 + payload.size() + padlen);
    return U32(len) + std::string(1, (char)padlen) + payload + std::string(padlen, '\0');
}

TEST(SshChannels, RefusedSessionChannelEndsTheConnection)
{
    // A server that refuses the session channel leaves nothing to type into: the connection must end
    // instead of staying "connected" with every keystroke dropped.
    ChannelOwner o;
    o.Authenticated();
    std::string failure = std::string(1, '\x5c') + U32(0) + U32(1) + U32(0) + U32(0);
    std::string in = PlainPacket(failure);
    EXPECT_EQ(o.ReceiveFromHost(in.data(), (int)in.size()), (int)in.size());
    EXPECT_EQ(o.disconnects, 1);
    EXPECT_EQ(o.SendToHost("ls\r", 3), 0);
}
} // namespace

namespace {
TEST(SshChannels, PacketsHeldBackDuringAKeyExchangeAreBounded)
{
    // A server that starts a key exchange, never finishes it and keeps asking for replies would make the
    // client hold back one reply after another without end.
    ChannelOwner o;
    o.Authenticated();
    o.HoldBackPackets();
    std::string request = std::string("\0\0\0\x04ping", 8) + std::string(1, '\x01');
    int sent = 0;
    for (; sent < 100000 && !o.Ended(); sent++) o.Dispatch(80, request);
    EXPECT_TRUE(o.Ended()) << o.HeldBack();
    EXPECT_LT(sent, 100000);
    EXPECT_EQ(o.HeldBack(), 0u);  // the disconnect lets go of what was held back
    // An ordinary amount of held-back traffic is kept and not refused.
    ChannelOwner ok;
    ok.Authenticated();
    ok.HoldBackPackets();
    for (int i = 0; i < 200; i++) ok.Dispatch(80, request);
    EXPECT_FALSE(ok.Ended());
    EXPECT_EQ(ok.HeldBack(), 200u);
}
} // namespace

namespace {
std::string Str(const std::string& s) { return U32((uint32_t)s.size()) + s; }

TEST(SshChannels, ShellOutputAroundTheExitStatusReachesTheTerminal)
{
    // sshd reports the shell's exit as soon as the shell is gone and may send the pty's last output after
    // it, in the same read or a later one: all of it is shown, and the session ends on the server's close.
    const std::string exitStatus =
        PlainPacket(std::string(1, '\x62') + U32(0) + Str("exit-status") + std::string(1, '\0') + U32(0));
    const std::string data = PlainPacket(std::string(1, '\x5e') + U32(0) + Str("olv-42-done\r\n"));
    const std::string eof = PlainPacket(std::string(1, '\x60') + U32(0));
    const std::string close = PlainPacket(std::string(1, '\x61') + U32(0));
    struct Case {
        const char* name;
        std::vector<std::string> reads;
    };
    const Case cases[] = {
        {"data, EOF, exit-status, CLOSE in one read", {data + eof + exitStatus + close}},
        {"exit-status, data, EOF, CLOSE in one read", {exitStatus + data + eof + close}},
        {"exit-status, then data, EOF, CLOSE", {exitStatus, data + eof + close}},
        {"exit-status, then half a data packet, then the rest", {exitStatus + data.substr(0, 20), data.substr(20) + eof + close}},
        {"data, exit-status, then CLOSE alone", {data + exitStatus, close}},
    };
    for (const Case& k : cases) {
        ChannelOwner o;
        o.Authenticated();
        std::string confirm = PlainPacket(std::string(1, '\x5b') + U32(0) + U32(7) + U32(0x200000) + U32(0x8000));
        ASSERT_EQ(o.ReceiveFromHost(confirm.data(), (int)confirm.size()), (int)confirm.size());
        for (size_t r = 0; r < k.reads.size(); r++) {
            EXPECT_EQ(o.disconnects, 0) << k.name << ", before read " << r;
            EXPECT_EQ(o.ReceiveFromHost(k.reads[r].data(), (int)k.reads[r].size()), (int)k.reads[r].size()) << k.name;
        }
        EXPECT_NE(o.terminal.find("olv-42-done\r\n"), std::string::npos) << k.name;
        EXPECT_EQ(o.disconnects, 1) << k.name;
    }
}
} // namespace

namespace {
TEST(SshChannels, APacketWithAFailedWriteIsNeverSent)
{
    // A field that cannot be written (a number with no encoding, a missing text, a string above the buffer's
    // limit) leaves the packet cleared or half built: the client ends the connection instead of sending it.
    struct Case {
        const char* name;
        int lastField;
        bool sent;
    };
    const Case cases[] = {
        {"whole packet", 0, true},
        {"negative mpint", 1, false},
        {"null text", 2, false},
        {"protocol-1 bignum too large", 3, false},
        {"string above the buffer's limit", 4, false},
    };
    for (const Case& k : cases) {
        ChannelOwner o;
        o.Authenticated();
        o.sent.clear();
        o.SendRequestWith(k.lastField);
        std::vector<std::string> payloads = SentPayloads(o.sent);
        ASSERT_EQ(payloads.size(), 1u) << k.name;
        if (k.sent) {
            EXPECT_EQ(payloads[0], std::string(1, '\x62') + U32(0) + U32(3) + "env" + U32(6) + "LANG=C") << k.name;
            EXPECT_FALSE(o.Ended()) << k.name;
        } else {
            // Only the DISCONNECT (type 1, reason 2) goes out.
            EXPECT_EQ(payloads[0].substr(0, 5), std::string(1, '\x01') + U32(2)) << k.name;
            EXPECT_NE(payloads[0].find("Packet could not be built."), std::string::npos) << k.name;
            EXPECT_TRUE(o.Ended()) << k.name;
        }
    }
}

TEST(SshChannels, KeystrokesAreConfirmedOnlyWhenTheChannelTakesThem)
{
    const std::string confirm = PlainPacket(std::string(1, '\x5b') + U32(0) + U32(7) + U32(0x200000) + U32(0x8000));
    struct Case {
        const char* name;
        std::function<void(ChannelOwner*)> setup;
        size_t keys;
        int result;          // what SendToHost answers
        std::string goesOut;  // the CHANNEL_DATA bytes sent at once
    };
    auto confirmed = [&](ChannelOwner* o) { o->ReceiveFromHost(confirm.data(), (int)confirm.size()); };
    auto dispatch = [&](int type, const std::string& body) {
        return [=](ChannelOwner* o) {
            std::string in = confirm + PlainPacket(std::string(1, (char)type) + body);
            o->ReceiveFromHost(in.data(), (int)in.size());
        };
    };
    const Case cases[] = {
        {"open channel", confirmed, 3, 3, "ls\r"},
        {"channel still opening: kept until the confirmation", [](ChannelOwner*) {}, 3, 3, ""},
        {"server window full: kept", [&](ChannelOwner* o) {
             std::string zero = PlainPacket(std::string(1, '\x5b') + U32(0) + U32(7) + U32(0) + U32(0x8000));
             o->ReceiveFromHost(zero.data(), (int)zero.size());
         }, 3, 3, ""},
        {"server's EOF ends the session", dispatch(0x60, U32(0)), 3, 0, ""},
        {"no session channel", [](ChannelOwner* o) { o->NoSessionChannel(); }, 3, 0, ""},
        {"server refused the channel", dispatch(0x5c, U32(0) + U32(1) + U32(0) + U32(0)), 3, 0, ""},
        {"queue full", [&](ChannelOwner* o) {
             std::string zero = PlainPacket(std::string(1, '\x5b') + U32(0) + U32(7) + U32(0) + U32(0x8000));
             o->ReceiveFromHost(zero.data(), (int)zero.size());
             std::string chunk(0x40000, 'q');
             for (int i = 0; i < 3; i++) ASSERT_EQ(o->SendToHost(chunk.data(), (int)chunk.size()), (int)chunk.size());
         }, 0x40000, 0, ""},
    };
    for (const Case& k : cases) {
        ChannelOwner o;
        o.Authenticated();
        k.setup(&o);
        o.sent.clear();
        std::string keys = k.keys == 3 ? std::string("ls\r") : std::string(k.keys, 'q');
        EXPECT_EQ(o.SendToHost(keys.data(), (int)keys.size()), k.result) << k.name;
        std::string data;
        for (const std::string& p : SentPayloads(o.sent)) {
            if (!p.empty() && p[0] == '\x5e' && p.size() >= 9) data += p.substr(9);
        }
        EXPECT_EQ(data, k.goesOut) << k.name;
    }
}
}  // namespace

namespace {
TEST(SshChannels, RandomSessionTrafficDeliversAndAnswersWhatEachMessageCarries)
{
    // Random runs of the messages a server sends an open session, in random splits, each checked against what
    // it must do: data reach the terminal exactly and move the windows (with an adjustment sent once half the
    // window is used), requests are answered as the server asked, opens from the server are refused with
    // their sender's channel. A run may end with a damaged data message: then nothing of it is shown and the
    // client ends the connection, and nothing after it is taken.
    std::mt19937 rng(4254);
    auto text = [&](size_t n) {
        std::string t(n, '\0');
        for (char& ch : t) ch = (char)(' ' + rng() % 95);
        return t;
    };
    const std::string confirm = PlainPacket(std::string(1, '\x5b') + U32(0) + U32(7) + U32(0x200000) + U32(0x8000));
    for (int round = 0; round < 300; round++) {
        ChannelOwner o;
        o.Authenticated();
        ASSERT_EQ(o.ReceiveFromHost(confirm.data(), (int)confirm.size()), (int)confirm.size());
        o.sent.clear();
        std::string shown;
        std::vector<std::string> replies;
        uint64_t remoteWindow = 0x200000;
        uint32_t localWindow = 0x10000, consumed = 0;
        bool damaged = false;
        std::string pending;
        const int messages = 1 + (int)(rng() % 24);
        for (int m = 0; m <= messages; m++) {
            std::string payload;
            int kind = m == messages ? (rng() % 3 == 0 ? 6 + (int)(rng() % 2) : 5) : (int)(rng() % 5);
            switch (kind) {
            case 0: {  // data, now and then a big piece
                std::string d = text(rng() % 4 == 0 ? 8000 + rng() % 8385 : rng() % 200);
                payload = std::string(1, '\x5e') + U32(0) + Str(d);
                shown += d;
                localWindow -= (uint32_t)d.size();
                consumed += (uint32_t)d.size();
                break;
            }
            case 1: {  // the server opens the window further
                uint32_t more = rng() % 3 == 0 ? 0xFFFFFFF0u : rng() % 100000;
                payload = std::string(1, '\x5d') + U32(0) + U32(more);
                remoteWindow = std::min<uint64_t>(remoteWindow + more, 0xFFFFFFFFu);
                break;
            }
            case 2: {  // a global request, with or without a wanted reply
                bool want = rng() % 2;
                payload = std::string(1, '\x50') + Str("keepalive@" + text(4)) + std::string(1, (char)want);
                if (want) replies.push_back(std::string(1, '\x52'));
                break;
            }
            case 3: {  // a channel request the client does not handle
                bool want = rng() % 2;
                payload = std::string(1, '\x62') + U32(0) + Str("env") + std::string(1, (char)want) + Str("LANG=C");
                if (want) replies.push_back(std::string(1, '\x64') + U32(7));
                break;
            }
            case 4: {  // a channel the server opens: always refused
                uint32_t sender = rng();
                payload = std::string(1, '\x5a') + Str("direct-streamlocal") + U32(sender) + U32(0x10000) + U32(0x4000);
                replies.push_back(std::string(1, '\x5c') + U32(sender) + U32(1) + Str("open failed") + Str(""));
                break;
            }
            case 5:  // the run ends without damage
                break;
            case 6:  // data with a byte behind the string
                payload = std::string(1, '\x5e') + U32(0) + Str(text(10)) + "!";
                damaged = true;
                break;
            case 7:  // data shorter than their length says
                payload = std::string(1, '\x5e') + U32(0) + U32(50) + text(20);
                damaged = true;
                break;
            }
            if (payload.empty()) break;
            std::string bytes = PlainPacket(payload);
            // Split the packet's bytes over two receives at a random place; the owner offers what was not taken
            // again in front of the next bytes.
            size_t cut = rng() % (bytes.size() + 1);
            for (const std::string& piece : {bytes.substr(0, cut), bytes.substr(cut)}) {
                pending += piece;
                if (pending.empty()) continue;
                int used = o.ReceiveFromHost(pending.data(), (int)pending.size());
                ASSERT_GE(used, 0);
                pending.erase(0, (size_t)used);
            }
            if (damaged) break;
            if (localWindow < 0x8000 && consumed > 0) {
                replies.push_back(std::string(1, '\x5d') + U32(7) + U32(consumed));
                localWindow += consumed;
                consumed = 0;
            }
        }
        if (damaged) {
            replies.push_back("disconnect");
            // What comes after the damage is not taken any more.
            std::string late = PlainPacket(std::string(1, '\x5e') + U32(0) + Str("late"));
            o.ReceiveFromHost(late.data(), (int)late.size());
        }
        std::vector<std::string> got = SentPayloads(o.sent);
        for (std::string& g : got) {
            if (!g.empty() && g[0] == '\x01' && g.find("Packet integrity error.") != std::string::npos) g = "disconnect";
        }
        EXPECT_TRUE(o.terminal == shown) << "round " << round << ": " << o.terminal.size() << " bytes shown, " << shown.size()
                                         << " sent";
        EXPECT_EQ(got, replies) << "round " << round;
        EXPECT_EQ(o.disconnects, damaged ? 1 : 0) << "round " << round;
        if (!damaged) {
            ASSERT_NE(o.Session(), nullptr);
            EXPECT_EQ(o.Session()->remote_window, (uint32_t)remoteWindow) << "round " << round;
            EXPECT_EQ(o.Session()->local_window, localWindow) << "round " << round;
            EXPECT_EQ(o.Session()->local_consumed, consumed) << "round " << round;
        }
    }
}
} // namespace

namespace {
TEST(SshChannels, KeystrokesWaitForRoomTowardsTheHostAndLeaveInOrder)
{
    // A socket whose queue is nearly full takes only part of a paste: the rest waits in the session channel,
    // the paste is still confirmed, and the next polls send it on in order as room comes back; nothing is
    // lost, and the connection stays.
    struct Case {
        const char* name;
        std::vector<uint32_t> rooms;  // the room at the send, then at each later poll
        size_t paste;
    };
    const Case cases[] = {
        {"room for all", {UINT32_MAX}, 3000},
        {"room for part, then for all", {2048, UINT32_MAX}, 3000},
        {"no room, then a little at a time", {0, 1500, 1500, 1500, 1500, 1500, UINT32_MAX}, 6000},
        {"room for part of a large paste", {40000, 40000, UINT32_MAX}, 0x30000},
    };
    const std::string confirm = PlainPacket(std::string(1, '\x5b') + U32(0) + U32(7) + U32(0x200000) + U32(0x8000));
    for (const Case& k : cases) {
        ChannelOwner o;
        o.Authenticated();
        o.ReceiveFromHost(confirm.data(), (int)confirm.size());
        o.sent.clear();
        std::string paste(k.paste, '\0');
        for (size_t i = 0; i < paste.size(); i++) paste[i] = (char)('a' + i % 26);
        std::string out;
        auto take = [&](size_t step) {
            size_t before = out.size();
            for (const std::string& p : SentPayloads(o.sent)) {
                if (!p.empty() && p[0] == '\x5e') out += p.substr(9);
            }
            o.sent.clear();
            if (k.rooms[step] != UINT32_MAX) EXPECT_LE(out.size() - before, k.rooms[step]) << k.name << " step " << step;
        };
        o.room = k.rooms[0];
        EXPECT_EQ(o.SendToHost(paste.data(), (int)paste.size()), (int)paste.size()) << k.name;
        take(0);
        for (size_t step = 1; step < k.rooms.size(); step++) {
            o.room = k.rooms[step];
            o.SendPending();
            take(step);
        }
        EXPECT_TRUE(out == paste) << k.name << ": " << out.size() << " of " << paste.size() << " bytes, in order";
        EXPECT_FALSE(o.Ended()) << k.name;
    }
}
}  // namespace
