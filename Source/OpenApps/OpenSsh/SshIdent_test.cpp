// The identification exchange and the first packets, with a scripted server: what arrives in one read and
// how much of it the engine takes.
#include "OpenApps/OpenSsh/OpenSsh.h"

#include "OpenApps/OpenSsh/SshFakeOwner.h"
#include "OpenApps/OpenSsh/SshSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
std::vector<std::string> g_log;
void Capture(int, const char* line) { g_log.push_back(line); }
bool Logged(const std::string& t)
{
    for (const std::string& l : g_log)
        if (l.find(t) != std::string::npos) return true;
    return false;
}

using ScriptedOwner = sshtest::SshFakeOwner;

class SshIdent : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_log.clear();
        ssh_log_set_sink(&Capture);
    }
};

TEST_F(SshIdent, BannerLinesBeforeTheIdentificationAreSkipped)
{
    ScriptedOwner o;
    std::string in = "Welcome\r\nto the host\r\n";
    EXPECT_EQ(o.ReceiveFromHost(in.data(), (int)in.size()), (int)in.size() - 3);  // a split "SSH-" may follow
    EXPECT_TRUE(o.sent.empty());
    std::string line = "SSH-2.0-OpenSSH_9.2p1 Debian\r\n";
    EXPECT_EQ(o.ReceiveFromHost(line.data(), (int)line.size()), (int)line.size());
    EXPECT_EQ(o.sent.rfind("SSH-2.0-OrrimVandelorOlvaren-5.2.21209.0\n", 0), 0u) << o.sent;
    EXPECT_TRUE(o.IsSsh2());
    EXPECT_STREQ(o.RemoteVersion(), "SSH-2.0-OpenSSH_9.2p1 Debian");
    // The client's KEXINIT follows its line at once.
    EXPECT_TRUE(Logged("SSH2_MSG_KEXINIT sent"));
}

TEST_F(SshIdent, IdentificationSplitAcrossReadsWaits)
{
    ScriptedOwner o;
    std::string part = "SSH-2.0-drop";
    EXPECT_EQ(o.ReceiveFromHost(part.data(), (int)part.size()), 0);
    std::string all = part + "bear_2022.83\r\n";
    EXPECT_EQ(o.ReceiveFromHost(all.data(), (int)all.size()), (int)all.size());
    EXPECT_TRUE(Logged("Remote version string: 'SSH-2.0-dropbear_2022.83'"));
}

TEST_F(SshIdent, VersionChoiceTable)
{
    struct Case {
        const char* line;
        bool ssh2;
        const char* log;
    };
    const Case cases[] = {
        {"SSH-1.99-OpenSSH_3.9p1\n", true, "Enabling compatibility mode for protocol 2.0"},
        {"SSH-2.0-OpenSSH_3.0.2\n", true, "match: OpenSSH_3.0.2 pat OpenSSH_2.*,OpenSSH_3.0*,OpenSSH_3.1*"},
        {"SSH-3.0-Future\n", false, "Protocol major versions differ: 2 vs. 3"},
        {"SSH-garbage\n", false, "Bad remote protocol version identification: 'SSH-garbage'"},
    };
    for (const Case& c : cases) {
        g_log.clear();
        ScriptedOwner o;
        std::string line = c.line;
        o.ReceiveFromHost(line.data(), (int)line.size());
        EXPECT_EQ(o.IsSsh2(), c.ssh2) << c.line;
        EXPECT_EQ(!o.sent.empty(), c.ssh2) << c.line;
        EXPECT_TRUE(Logged(c.log)) << c.line;
    }
}

TEST_F(SshIdent, BytesBehindTheIdentificationAreKept)
{
    // The server's first packet in the same read as its line: a DEBUG message under "none".
    ScriptedOwner o;
    std::string pkt;
    std::string payload = std::string("\x04\x01", 2) + std::string("\0\0\0\x05hello", 9) + std::string("\0\0\0\0", 4);
    unsigned padlen = 8 - ((5 + payload.size()) % 8);
    if (padlen < 4) padlen += 8;
    uint32_t len = (uint32_t)(1 + payload.size() + padlen);
    pkt += std::string({(char)(len >> 24), (char)(len >> 16), (char)(len >> 8), (char)len, (char)padlen});
    pkt += payload + std::string(padlen, '\0');
    std::string in = "SSH-2.0-dropbear_2022.83\r\n" + pkt;
    EXPECT_EQ(o.ReceiveFromHost(in.data(), (int)in.size()), (int)in.size());
    EXPECT_TRUE(Logged("Remote: hello"));
}

TEST_F(SshIdent, BadPacketLengthDisconnectsOnce)
{
    struct Case {
        uint32_t len;
        bool bad;
    };
    for (Case c : {Case{262145, true}, Case{4, true}, Case{262140, false}}) {
        g_log.clear();
        ScriptedOwner o;
        std::string in = "SSH-2.0-x\n";
        in += std::string({(char)(c.len >> 24), (char)(c.len >> 16), (char)(c.len >> 8), (char)c.len, 4, 0, 0, 0});
        o.ReceiveFromHost(in.data(), (int)in.size());
        EXPECT_EQ(Logged("packet_read_poll2: Bad packet length"), c.bad) << c.len;
        EXPECT_EQ(o.disconnects, c.bad ? 1 : 0) << c.len;
        if (c.bad) {
            // The client tells the server why (type 1, reason 2) before it lets go.
            EXPECT_NE(o.sent.find("Bad packet length"), std::string::npos);
            EXPECT_EQ(o.ReceiveFromHost("more", 4), 4);
            EXPECT_EQ(o.disconnects, 1);
        }
    }
}
} // namespace

namespace {
// One unencrypted SSH-2 packet around a payload, as a server under "none" sends it.
std::string PlainPacket(const std::string& payload)
{
    unsigned padlen = 8 - ((5 + payload.size()) % 8);
    if (padlen < 4) padlen += 8;
    uint32_t len = (uint32_t)(1 + payload.size() + padlen);
    std::string pkt({(char)(len >> 24), (char)(len >> 16), (char)(len >> 8), (char)len, (char)padlen});
    return pkt + payload + std::string(padlen, '\0');
}

std::string U32Wire(uint32_t v) { return std::string({(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v}); }

std::string WireString(const std::string& s)
{
    uint32_t n = (uint32_t)s.size();
    return std::string({(char)(n >> 24), (char)(n >> 16), (char)(n >> 8), (char)n}) + s;
}

std::string ServerKexinit()
{
    std::string p(1, '\x14');
    p += std::string(16, 'c');
    const char* lists[10] = {"diffie-hellman-group14-sha1", "ssh-rsa", "aes128-ctr", "aes128-ctr", "hmac-sha1",
                             "hmac-sha1", "none", "none", "", ""};
    for (const char* l : lists) p += WireString(l);
    p += std::string(5, '\0');
    return p;
}

TEST_F(SshIdent, NewkeysBeforeTheKeyExchangeReplyDisconnects)
{
    // A server that switches to new keys before it has sent its Diffie-Hellman reply: no keys exist yet, so
    // the client must end the connection rather than key its receive side with nothing.
    ScriptedOwner o;
    std::string in = "SSH-2.0-hostile\r\n" + PlainPacket(ServerKexinit()) + PlainPacket(std::string(1, '\x15'));
    o.ReceiveFromHost(in.data(), (int)in.size());
    EXPECT_EQ(o.disconnects, 1);
    // Whatever follows is not read under an unkeyed cipher.
    std::string more = PlainPacket(std::string("\x02\0\0\0\0", 5));
    EXPECT_EQ(o.ReceiveFromHost(more.data(), (int)more.size()), (int)more.size());
    EXPECT_EQ(o.disconnects, 1);
}
} // namespace

#include <random>

namespace {
// One unencrypted protocol-1 packet: length, padding to eight, type and data, CRC over padding to data.
std::string PlainPacket1(const std::string& typeAndData)
{
    uint32_t len = (uint32_t)typeAndData.size() + 4;
    unsigned pad = 8 - len % 8;
    std::string body = std::string(pad, '\0') + typeAndData;
    uint32_t crc = ssh_crc32((const unsigned char*)body.data(), (uint32_t)body.size());
    return U32Wire(len) + body + U32Wire(crc);
}

TEST_F(SshIdent, RandomServerStreamsAreTakenWholeAndAnsweredInAnySplit)
{
    // Random server streams in random splits: banner lines, the identification, transport messages whose effect
    // is known (debug texts, ignores, for SSH-2 a valid KEXINIT), then random message bodies of the types a
    // server may send before and during the key exchange (for protocol 1, its public-key message). Whatever
    // the split: the server's line is the one recorded, the client's line goes out once, every debug text is
    // logged in order, a valid KEXINIT is answered with the client's Diffie-Hellman request, every byte is
    // taken, and a connection the client ends ends once, with a DISCONNECT as the last thing sent.
    std::mt19937 rng(20261218);
    auto randomBytes = [&](size_t n) {
        std::string s(n, '\0');
        for (char& ch : s) ch = (char)(rng() & 0xFF);
        return s;
    };
    auto text = [&](size_t n) {
        std::string t(n, '\0');
        for (char& ch : t) ch = (char)('a' + rng() % 26);
        return t;
    };
    const int types2[] = {1, 2, 3, 4, 20, 21, 30, 31, 50, 51, 52, 53, 60, 80, 90, 91, 93, 94, 98, 255};
    for (int round = 0; round < 400; round++) {
        g_log.clear();
        ScriptedOwner o;
        bool ssh1 = round % 4 == 3;
        std::string in;
        for (int b = (int)(rng() % 3); b > 0; b--) in += "banner " + text(rng() % 30) + "\r\n";
        const std::string server = ssh1 ? "SSH-1.5-hostile_" + text(3) : "SSH-2.0-hostile_" + text(3);
        in += server + (rng() % 2 ? "\r\n" : "\n");
        std::vector<std::string> debugTexts;
        for (int m = (int)(rng() % 4); m > 0; m--) {
            std::string t = "note " + text(1 + rng() % 20);
            bool debug = rng() % 2;
            if (debug) debugTexts.push_back(t);
            if (ssh1) in += PlainPacket1(std::string(1, debug ? '\x24' : '\x20') + WireString(t));
            else if (debug) in += PlainPacket(std::string("\x04\x01", 2) + WireString(t) + WireString(""));
            else in += PlainPacket(std::string(1, '\x02') + WireString(t));
        }
        bool kexinit = !ssh1 && rng() % 2;
        if (kexinit) in += PlainPacket(ServerKexinit());
        const size_t known = in.size();
        for (int m = 0; m < 3; m++) {
            size_t n = rng() % 96;
            std::string body = randomBytes(n);
            // Some bodies carry plausible string lengths so that the readers go past the first field.
            if (n >= 8 && rng() % 2) body.replace(0, 4, U32Wire((uint32_t)(rng() % (n + 8))));
            if (ssh1) in += PlainPacket1(std::string(1, '\x02') + body);
            else in += PlainPacket(std::string(1, (char)types2[rng() % (sizeof types2 / sizeof types2[0])]) + body);
        }
        // The owner's way: what the engine did not take is offered again in front of the next bytes.
        std::string pending;
        std::vector<std::string> afterKnown;  // what was sent by the time the known part was in
        for (size_t at = 0; at < in.size();) {
            size_t n = 1 + rng() % 64;
            if (n > in.size() - at) n = in.size() - at;
            if (at < known && at + n > known) n = known - at;  // the known part ends a receive of its own
            pending.append(in, at, n);
            at += n;
            int used = o.ReceiveFromHost(pending.data(), (int)pending.size());
            ASSERT_GE(used, 0);
            ASSERT_LE(used, (int)pending.size());
            pending.erase(0, (size_t)used);
            if (at == known) afterKnown = {o.sent};
        }
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_TRUE(pending.empty()) << pending.size() << " bytes never taken";
        EXPECT_EQ(std::string(o.RemoteVersion()), server);
        const std::string line = std::string(ssh1 ? "SSH-1.5-" : "SSH-2.0-") + "OrrimVandelorOlvaren-5.2.21209.0\n";
        ASSERT_EQ(o.sent.compare(0, line.size(), line), 0) << o.sent.substr(0, 40);
        EXPECT_EQ(o.sent.find("OrrimVandelorOlvaren", line.size()), std::string::npos) << "the client's line went out twice";
        std::vector<std::string> remote;
        for (const std::string& l : g_log)
            if (l.rfind("Remote: ", 0) == 0) remote.push_back(l.substr(8));
        ASSERT_GE(remote.size(), debugTexts.size());
        EXPECT_EQ(std::vector<std::string>(remote.begin(), remote.begin() + (long)debugTexts.size()), debugTexts);
        EXPECT_LE(o.disconnects, 1);
        if (ssh1) continue;
        ASSERT_EQ(afterKnown.size(), 1u);
        std::vector<std::string> early = sshtest::SentPayloads(afterKnown[0].substr(line.size()));
        ASSERT_GE(early.size(), 1u);
        EXPECT_EQ(early[0][0], '\x14');  // the client's KEXINIT
        if (kexinit) {
            ASSERT_EQ(early.size(), 2u);
            EXPECT_EQ(early[1][0], '\x1e');  // its Diffie-Hellman request
        } else {
            EXPECT_EQ(early.size(), 1u);
        }
        std::vector<std::string> all = sshtest::SentPayloads(o.sent.substr(line.size()));
        ASSERT_FALSE(all.empty());
        EXPECT_NE(all.back(), "<torn packet>");
        if (o.disconnects == 1) {
            EXPECT_EQ(all.back().substr(0, 5), std::string(1, '\x01') + U32Wire(2)) << "last sent: type " << (int)all.back()[0];
            EXPECT_TRUE(Logged("Disconnecting: "));
        } else {
            EXPECT_FALSE(Logged("Disconnecting: "));
        }
    }
}
} // namespace
