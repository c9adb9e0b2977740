// Protocol 1 (versions 1.3 and 1.5) against a small scripted server: no server on this machine speaks it.
// The server keeps its own RSA keys, decrypts the session key, checks the CRC of every packet and answers
// as an SSH-1 daemon does.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "OpenApps/OpenSsh/OpenSsh.h"

#include "OpenApps/OpenSsh/SshBuffer.h"
#include "OpenApps/OpenSsh/SshDigest.h"
#include "OpenApps/OpenSsh/SshKnownHosts.h"
#include "OpenApps/OpenSsh/SshSupport.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/rsa.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
// Lines logged by the client since the last clear. Logged searches all of them, so a test that
// makes several connections clears the list in between to avoid matching an earlier one.
std::vector<std::string> g_log;
void Capture(int, const char* line) { g_log.push_back(line); }
// Finds the text anywhere in a line, so callers can leave out prefixes and variable parts.
bool Logged(const std::string& t)
{
    for (const std::string& l : g_log)
        if (l.find(t) != std::string::npos) return true;
    return false;
}

// The exponent 65537 is odd and greater than 1, which the client's RSA encryption requires. The
// caller owns the key; the two functions below keep theirs for the whole run.
RSA* MakeKey(int bits)
{
    RSA* rsa = RSA_new();
    BIGNUM* e = BN_new();
    BN_set_word(e, 65537);
    RSA_generate_key_ex(rsa, bits, e, nullptr);
    BN_free(e);
    return rsa;
}
// Two different host keys, so that a test can present a changed one for the same address. They are
// made once, on first use, because key generation is slow.
RSA* HostKey(int which)
{
    static RSA* keys[2] = {MakeKey(1024), MakeKey(1024)};
    return keys[which];
}
RSA* ServerKey()
{
    // 768 bits against the 1024 of the host key satisfies the client's rule of a 128-bit distance,
    // and makes the server key the smaller one, used first.
    static RSA* key = MakeKey(768);
    return key;
}

// Reads a big-endian number: the bytes 00 00 01 02 give 258. The cast comes before the shift, so a
// high first byte doesn't overflow a signed int.
uint32_t Get32(const unsigned char* p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

// The server's side of the protocol-1 ciphers, built straight on the crypto library's EVP ciphers and not on
// the client's: what the client's own triple DES and Blowfish constructions produce is checked against an
// independent one. Triple DES is three DES-CBC passes of their own (encrypt with key 1, decrypt with key 2,
// encrypt with key 3, each chaining from a zero vector); Blowfish is Blowfish-CBC over a 32-byte key with the
// bytes of every 32-bit word swapped before and after.
class ReferenceCipher {
public:
    ReferenceCipher()
    {
        // DES and Blowfish live in the library's legacy provider; loading one switches off the implicit default.
        static bool loaded = OSSL_PROVIDER_load(nullptr, "legacy") && OSSL_PROVIDER_load(nullptr, "default");
        // The providers are loaded once per process, but the result is checked for each object, so
        // a test using a cipher fails clearly where the legacy provider is missing.
        EXPECT_TRUE(loaded);
    }
    ~ReferenceCipher()
    {
        for (EVP_CIPHER_CTX* c : m_passes) EVP_CIPHER_CTX_free(c);
    }
    // The object owns its cipher contexts; a copy would free them a second time.
    ReferenceCipher(const ReferenceCipher&) = delete;
    ReferenceCipher& operator=(const ReferenceCipher&) = delete;

    // Sets up the chain of passes for a cipher number: 2 is DES, 3 triple DES and 6 Blowfish. Each
    // call adds passes to the list, so an object is initialised once and serves a single
    // direction.
    bool Init(int number, const unsigned char* key, bool encrypt)
    {
        static const unsigned char zero[8] = {};
        m_number = number;
        if (number == 2) return Pass(EVP_des_cbc(), key, 8, zero, encrypt);
        if (number == 3) {
            if (encrypt) return Pass(EVP_des_cbc(), key, 8, zero, true) && Pass(EVP_des_cbc(), key + 8, 8, zero, false) &&
                                Pass(EVP_des_cbc(), key + 16, 8, zero, true);
            // Decryption undoes the encryption from the end: the passes run with key 3, key 2 and
            // key 1, each in the opposite direction.
            return Pass(EVP_des_cbc(), key + 16, 8, zero, false) && Pass(EVP_des_cbc(), key + 8, 8, zero, true) &&
                   Pass(EVP_des_cbc(), key, 8, zero, false);
        }
        if (number == 6) return Pass(EVP_bf_cbc(), key, 32, zero, encrypt);
        ADD_FAILURE() << "no reference for cipher " << number;
        return false;
    }

    // The contexts keep their chaining state between calls, so packets have to be run in the order
    // they travel, each once. The length must be a multiple of 8, since padding is switched off
    // and the output is expected to be as long as the input.
    void Run(unsigned char* dst, const unsigned char* src, size_t len)
    {
        std::vector<unsigned char> a(src, src + len), b(len);
        if (m_number == 6) Swap(&a);
        for (EVP_CIPHER_CTX* c : m_passes) {
            int out = 0;
            EXPECT_EQ(EVP_CipherUpdate(c, b.data(), &out, a.data(), (int)len), 1);
            EXPECT_EQ(out, (int)len);
            // The output of one pass becomes the input of the next. After the loop the result is
            // in a, however many passes there were.
            a.swap(b);
        }
        if (m_number == 6) Swap(&a);
        memcpy(dst, a.data(), len);
    }

private:
    // Initialises in two steps because the key length has to be set before the key is given:
    // Blowfish takes 16 bytes by default and needs 32 here. The last argument of -1 keeps the
    // direction chosen in the first step.
    bool Pass(const EVP_CIPHER* cipher, const unsigned char* key, int keylen, const unsigned char* iv, bool encrypt)
    {
        EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
        m_passes.push_back(c);
        // The context is already in the list at this point, so the destructor frees it even when a
        // step fails.
        return EVP_CipherInit_ex(c, cipher, nullptr, nullptr, nullptr, encrypt ? 1 : 0) == 1 &&
               EVP_CIPHER_CTX_set_key_length(c, keylen) == 1 && EVP_CIPHER_CTX_set_padding(c, 0) == 1 &&
               EVP_CipherInit_ex(c, nullptr, nullptr, key, iv, -1) == 1;
    }
    // Reverses each group of four bytes, 01 02 03 04 becoming 04 03 02 01. Applying it twice
    // restores the input, so the same function serves before and after the cipher.
    static void Swap(std::vector<unsigned char>* v)
    {
        for (size_t i = 0; i + 4 <= v->size(); i += 4) {
            std::swap((*v)[i], (*v)[i + 3]);
            std::swap((*v)[i + 1], (*v)[i + 2]);
        }
    }

    int m_number = -1;
    std::vector<EVP_CIPHER_CTX*> m_passes;
};

// The scripted server. Tests set the public fields first, then call Start; bytes from the client
// come in through FromClient, and answers collect in toClient until the owner fetches them.
// Everything runs in the caller's thread without a socket, so the results are the same on each
// run.
struct Ssh1Server {
    std::string version = "SSH-1.5-OlvFixture_1.0";
    // Bit positions are cipher numbers: by default triple DES (3) and Blowfish (6) are offered.
    uint32_t ciphers = (1u << 3) | (1u << 6);
    // Bit 3 is password authentication, the method the client looks for.
    uint32_t auths = 1u << 3;
    std::string password = "fixture-pw";
    bool userNeedsNoPassword = false;
    bool acceptCompression = false;
    bool corruptCompressedOutput = false;
    bool holdPtyAnswer = false;  // the pty request is answered only by AnswerPty  // the shell's greeting goes out uncompressed into the stream
    int hostKey = 0;

    std::string toClient;
    std::string clientVersion;
    // The packet types received, in order. Tests use it to prove that a message was sent, or that
    // it was not.
    std::vector<int> types;
    int cipherUsed = -1;
    // The length of the password as sent, including padding.
    uint32_t passwordWireLength = 0;
    std::string disconnectReason;

    void Start() { toClient = version + "\n"; }

    // Accepts bytes in pieces of any size. The first line is the client's version and triggers the
    // public key; whatever follows it is cut into packets, and an incomplete one stays in m_in
    // until the next call.
    void FromClient(const std::string& bytes)
    {
        m_in.Append(bytes.data(), (uint32_t)bytes.size());
        if (clientVersion.empty()) {
            const unsigned char* p = m_in.Ptr();
            const unsigned char* lf = (const unsigned char*)memchr(p, '\n', m_in.Length());
            if (!lf) return;
            clientVersion.assign((const char*)p, lf - p);
            m_in.Consume((uint32_t)(lf - p + 1));
            SendPublicKey();
        }
        for (;;) {
            int type = 0;
            SshBuffer payload;
            if (!ReadPacket(&type, &payload)) return;
            types.push_back(type);
            Handle(type, &payload);
        }
    }

    // Builds a packet as the client expects it: compress type and data, put padding in front,
    // append the CRC, encrypt, and set the length in clear before it. With no data, len is 5, the
    // padding 3 and the encrypted part 8 bytes.
    void Send(int type, const SshBuffer* data)
    {
        SshBuffer body;
        body.PutByte((unsigned)type);
        if (data) body.Append(data->Ptr(), data->Length());
        if (m_zOn) {
            unsigned char out[65536];
            m_zo.next_in = body.Ptr();
            m_zo.avail_in = body.Length();
            m_zo.next_out = out;
            m_zo.avail_out = sizeof out;
            // The partial flush pushes out all of this packet's data but keeps the stream open, so
            // later packets can refer back to earlier ones, as the client's inflate stream
            // expects.
            EXPECT_EQ(deflate(&m_zo, Z_PARTIAL_FLUSH), Z_OK);
            body.Clear();
            body.Append(out, (uint32_t)(sizeof out - m_zo.avail_out));
        }
        uint32_t len = body.Length() + 4;
        unsigned padding = 8 - (len % 8);
        SshBuffer pkt;
        // A fixed, nonzero padding byte: the client must skip the padding and include it in the
        // CRC without relying on its value.
        for (unsigned i = 0; i < padding; i++) pkt.PutByte(0x5A);
        pkt.Append(body.Ptr(), body.Length());
        pkt.PutInt(ssh_crc32(pkt.Ptr(), pkt.Length()));
        std::string enc(pkt.Length(), '\0');
        if (m_encrypted) m_send.Run((unsigned char*)enc.data(), pkt.Ptr(), pkt.Length());
        else memcpy(&enc[0], pkt.Ptr(), pkt.Length());
        char hdr[4] = {(char)(len >> 24), (char)(len >> 16), (char)(len >> 8), (char)len};
        toClient += std::string(hdr, 4) + enc;
    }

    // Counts the client packets that arrived compressed.
    int compressedPackets = 0;
    // Sends the success that holdPtyAnswer kept back, so a test can decide when the session goes
    // on.
    void AnswerPty() { Send(14, nullptr); }

    ~Ssh1Server()
    {
        // The zlib streams are initialised only when compression was accepted, and m_zOn records
        // that.
        if (m_zOn) {
            deflateEnd(&m_zo);
            inflateEnd(&m_zi);
        }
    }

private:
    static void PutBn1(SshBuffer* b, const BIGNUM* v) { b->PutBignum1(v); }

    void SendPublicKey()
    {
        SshBuffer b;
        // A known cookie, C0 to C7, which the client has to return unchanged and which goes into
        // the session identifier.
        for (int i = 0; i < 8; i++) m_cookie[i] = (unsigned char)(0xC0 + i);
        b.Append(m_cookie, 8);
        // The announced sizes match the real keys, the server key first and the host key second.
        // The protocol flags that follow are 0, so no originator strings are promised.
        b.PutInt(768);
        PutBn1(&b, RSA_get0_e(ServerKey()));
        PutBn1(&b, RSA_get0_n(ServerKey()));
        b.PutInt(1024);
        PutBn1(&b, RSA_get0_e(HostKey(hostKey)));
        PutBn1(&b, RSA_get0_n(HostKey(hostKey)));
        b.PutInt(0);
        b.PutInt(ciphers);
        b.PutInt(auths);
        Send(2, &b);
    }

    // The counterpart of the client's packet_send1. It returns false and consumes nothing until a
    // whole packet is there. For len 41 the padding is 7, so 48 bytes are decrypted and the type
    // is at offset 7.
    bool ReadPacket(int* type, SshBuffer* payload)
    {
        if (m_in.Length() < 4) return false;
        uint32_t len = Get32(m_in.Ptr());
        uint32_t padded = (len + 8) & ~7u;
        if (m_in.Length() < 4 + padded) return false;
        std::string dec(padded, '\0');
        if (m_encrypted) m_recv.Run((unsigned char*)dec.data(), m_in.Ptr() + 4, padded);
        else memcpy(&dec[0], m_in.Ptr() + 4, padded);
        m_in.Consume(4 + padded);
        const unsigned char* d = (const unsigned char*)dec.data();
        uint32_t crc = ssh_crc32(d, padded - 4);
        EXPECT_EQ(crc, Get32(d + padded - 4)) << "client packet with bad check bytes";
        unsigned pad = 8 - len % 8;
        if (m_zOn) {
            unsigned char out[65536];
            m_zi.next_in = const_cast<unsigned char*>(d + pad);
            // Here the type byte is inside the compressed data, so len - 4 bytes are inflated.
            // Without compression the type is read directly, which leaves len - 5 bytes of
            // payload.
            m_zi.avail_in = len - 4;
            m_zi.next_out = out;
            m_zi.avail_out = sizeof out;
            int r = inflate(&m_zi, Z_PARTIAL_FLUSH);
            EXPECT_TRUE(r == Z_OK || r == Z_BUF_ERROR);
            uint32_t got = (uint32_t)(sizeof out - m_zi.avail_out);
            compressedPackets++;
            *type = got ? out[0] : 0;
            if (got > 1) payload->Append(out + 1, got - 1);
            return true;
        }
        *type = d[pad];
        payload->Append(d + pad + 1, len - 5);
        return true;
    }

    // Removes one RSA layer and returns a new number that the caller frees. A wrong key or damaged
    // padding shows up as a failed expectation on n.
    BIGNUM* PrivateDecrypt(RSA* key, const BIGNUM* in)
    {
        std::vector<unsigned char> ib(BN_num_bytes(in)), ob(RSA_size(key));
        BN_bn2bin(in, ib.data());
        int n = RSA_private_decrypt((int)ib.size(), ib.data(), ob.data(), key, RSA_PKCS1_PADDING);
        EXPECT_GT(n, 0);
        return BN_bin2bn(ob.data(), n > 0 ? n : 0, nullptr);
    }

    void Handle(int type, SshBuffer* p)
    {
        switch (type) {
        case 3: {  // session key
            cipherUsed = (int)p->GetByte();
            unsigned char cookie[8];
            p->Get(cookie, 8);
            EXPECT_EQ(memcmp(cookie, m_cookie, 8), 0);
            BIGNUM* enc = BN_new();
            p->GetBignum1(enc);
            p->GetInt();
            // The client encrypted with the smaller server key first and the larger host key last,
            // so the host key's layer comes off first.
            BIGNUM* once = PrivateDecrypt(HostKey(hostKey), enc);
            BIGNUM* key = PrivateDecrypt(ServerKey(), once);
            unsigned char k[32] = {};
            // A big number drops leading zero bytes, so the key is aligned to the right: one of 31
            // bytes starts at k[1] and k[0] stays 0.
            BN_bn2bin(key, k + 32 - BN_num_bytes(key));
            int hlen = BN_num_bytes(RSA_get0_n(HostKey(hostKey))), slen = BN_num_bytes(RSA_get0_n(ServerKey()));
            std::vector<unsigned char> sid(hlen + slen + 8);
            BN_bn2bin(RSA_get0_n(HostKey(hostKey)), sid.data());
            BN_bn2bin(RSA_get0_n(ServerKey()), sid.data() + hlen);
            memcpy(sid.data() + hlen + slen, m_cookie, 8);
            unsigned char id[16];
            SshDigest::Compute(SSH_DIGEST_MD5, sid.data(), sid.size(), id);
            // Takes the session identifier off the first 16 bytes again, which leaves the key that
            // the client's ciphers were started with.
            for (int i = 0; i < 16; i++) k[i] ^= id[i];
            // Encryption is switched on before the answer below, since the client expects this
            // confirmation to be the first encrypted packet.
            m_encrypted = m_send.Init(cipherUsed, k, true) && m_recv.Init(cipherUsed, k, false);
            EXPECT_TRUE(m_encrypted) << cipherUsed;
            BN_free(enc);
            BN_free(once);
            BN_free(key);
            Send(14, nullptr);
            break;
        }
        case 4:
            Send(userNeedsNoPassword ? 14 : 15, nullptr);
            break;
        case 9: {
            uint32_t len = 0;
            unsigned char* pw = p->GetString(&len);
            passwordWireLength = len;
            // The comparison stops at the first zero byte, so the client's padding doesn't matter
            // here, while the full length is recorded for the test.
            Send(pw && password == (const char*)pw ? 14 : 15, nullptr);
            free(pw);
            break;
        }
        case 37:
            if (!acceptCompression) {
                Send(15, nullptr);
                break;
            }
            // Both directions are compressed from the packet after this answer on.
            Send(14, nullptr);
            deflateInit(&m_zo, 6);
            inflateInit(&m_zi);
            m_zOn = true;
            break;
        case 10:
            if (!holdPtyAnswer) Send(14, nullptr);
            break;
        case 12: {
            SshBuffer out;
            out.PutCString("fixture shell ready\r\n");
            bool zOn = m_zOn;
            // Sends this one packet without deflating it. Its CRC and encryption are still
            // correct, so it passes the client's packet checks and fails only in the inflate step.
            if (corruptCompressedOutput) m_zOn = false;
            Send(17, &out);
            m_zOn = zOn;
            break;
        }
        // Answers typed input with an echo on standard output and a line on standard error. Input
        // containing "exit" also brings an exit status of 0, which makes the client confirm and
        // close.
        case 16: {
            uint32_t len = 0;
            unsigned char* data = p->GetString(&len);
            std::string text((const char*)data, len);
            free(data);
            SshBuffer out;
            out.PutCString(("echo: " + text).c_str());
            Send(17, &out);
            SshBuffer err;
            err.PutCString("to stderr\r\n");
            Send(18, &err);
            if (text.find("exit") != std::string::npos) {
                SshBuffer st;
                st.PutInt(0);
                Send(20, &st);
            }
            break;
        }
        case 1: {
            unsigned char* r = p->GetString(nullptr);
            disconnectReason = r ? (const char*)r : "";
            free(r);
            break;
        }
        default:
            break;
        }
    }

    SshBuffer m_in;
    unsigned char m_cookie[8];
    bool m_encrypted = false;
    // Named from the server's side: m_send encrypts what goes to the client, m_recv decrypts what
    // comes from it. They are separate because each keeps its own chaining state.
    ReferenceCipher m_send, m_recv;
    bool m_zOn = false;
    z_stream m_zo{};
    z_stream m_zi{};
};

// The client under test with its surroundings replaced: the connection is the scripted server, the
// terminal is a string and the settings are fields. The server is held by pointer and must outlive
// this object, so tests declare it first.
class Ssh1Owner : public OpenSsh {
public:
    explicit Ssh1Owner(Ssh1Server* server) : m_server(server) {}
    // Closing has to happen here: in the base class destructor the overrides and the strings below
    // would no longer exist.
    ~Ssh1Owner() override { Close(); }
    std::string user = "fixture";
    std::string password = "fixture-pw";
    int defaultCipher = 3;
    bool compression = false;
    bool preferSsh1 = false;
    std::string terminal;
    int disconnects = 0;

    // Carries what the server has for the client, through a 1,024-byte input buffer as the owner does.
    void Pump()
    {
        // The limit on rounds makes a client and server that keep answering each other end in a
        // failed test instead of a hang.
        for (int rounds = 0; rounds < 200; rounds++) {
            if (m_server->toClient.empty() && m_pending.empty()) return;
            // Fills the buffer up to 1,024 bytes including what the client left last time, so
            // large packets arrive in several pieces.
            size_t take = std::min(m_server->toClient.size(), 1024 - m_pending.size());
            m_pending += m_server->toClient.substr(0, take);
            m_server->toClient.erase(0, take);
            int used = ReceiveFromHost(m_pending.data(), (int)m_pending.size());
            m_pending.erase(0, (size_t)used);
            // Nothing was used and nothing more is coming, so another round would change nothing.
            if (used == 0 && m_server->toClient.empty()) return;
        }
    }

    int BufferToHost(const char* d, int n) override
    {
        m_staged.append(d, n);
        return n;
    }
    int FlushToHost() override
    {
        std::string out;
        // The staged bytes are taken out before the server sees them. The client may flush again
        // right after a send, and that second flush then finds nothing to deliver twice.
        out.swap(m_staged);
        if (!out.empty()) m_server->FromClient(out);
        return 0;
    }
    int BufferToTerminal(const char* d, int n) override
    {
        terminal.append(d, n);
        return n;
    }
    int FlushToTerminal() override { return 0; }
    int GetPort() override { return 2201; }
    const char* GetHostAddress() override { return "127.0.0.1"; }
    const char* GetUserName() override { return user.c_str(); }
    const char* GetPassword() override { return password.c_str(); }
    bool GetPreferSsh1() override { return preferSsh1; }
    const char* GetCipherOverride() override { return ""; }
    int GetDefaultCipher() override { return defaultCipher; }
    bool GetCompressionEnabled() override { return compression; }
    int GetCompressionLevel() override { return 6; }
    const char* GetTerminalType() override { return "vt220"; }
    int GetRows() override { return 24; }
    int GetColumns() override { return 80; }
    void Disconnect() override { disconnects++; }
    bool CredentialsMissing() override { return user.empty() || password.empty(); }

private:
    Ssh1Server* m_server;
    std::string m_staged;
    std::string m_pending;
};

// Each test starts with an empty log and no known-hosts file, so the first connection meets an
// unknown host key and accepts it. Within a test the file stays, and later connections find the
// stored key.
class SshProtocol1 : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_log.clear();
        ssh_log_set_sink(&Capture);
        const char* build = std::getenv("OLVAREN_BUILD_DIR");
        path = std::string("Z:") + (build ? build : "/tmp") + "/ssh1-known-hosts";
        std::remove(path.c_str());
        SshKnownHosts::SetPath(path);
    }
    void TearDown() override { std::remove(path.c_str()); }
    std::string path;
};

// A complete session: login with a padded password, shell greeting, one line of input, exit status
// and orderly end. The later tests vary single steps of this path.
TEST_F(SshProtocol1, PasswordLoginShellAndExitEndWithChannelClosed)
{
    Ssh1Server server;
    server.Start();
    Ssh1Owner o(&server);
    o.Initialize();
    o.Pump();
    EXPECT_EQ(server.clientVersion, "SSH-1.5-OrrimVandelorOlvaren-5.2.21209.0");
    ASSERT_TRUE(o.IsAuthenticated()) << (g_log.empty() ? "" : g_log.back());
    EXPECT_EQ(server.cipherUsed, 3);
    EXPECT_EQ(server.passwordWireLength, 32u);  // "fixture-pw" padded to the next multiple of 32
    EXPECT_NE(o.terminal.find("fixture shell ready"), std::string::npos);
    char info[256];
    std::string text(info, o.GetInfoText(info, sizeof info));
    EXPECT_NE(text.find("Cipher: 3des\n\rCompression: Disabled\n\r"), std::string::npos) << text;

    // The 9 bytes contain "exit", so the server replies with echo, standard error and exit status
    // in one go.
    EXPECT_EQ(o.SendToHost("ls; exit\r", 9), 9);
    o.Pump();
    EXPECT_NE(o.terminal.find("echo: ls; exit"), std::string::npos) << o.terminal;
    // Protocol 1 shows the shell's standard error on the terminal as well.
    EXPECT_NE(o.terminal.find("to stderr"), std::string::npos);
    EXPECT_TRUE(Logged("Disconnecting: Channel closed."));
    EXPECT_EQ(o.disconnects, 1);
    // The exit confirmation (33) must be the last message, or the last but one if a disconnect
    // message (1) follows it.
    EXPECT_EQ(server.types.back() == 1 ? server.types[server.types.size() - 2] : server.types.back(), 33);
    EXPECT_EQ(server.disconnectReason, "Channel closed.");
    // The password must not appear in any log line, whatever else is logged.
    for (const std::string& l : g_log) EXPECT_EQ(l.find("fixture-pw"), std::string::npos) << l;
}

TEST_F(SshProtocol1, CipherChoiceTable)
{
    struct Case {
        int preferred;
        uint32_t serverCiphers;
        int want;  // -1: refused
    };
    // The rows cover a preferred cipher that is offered, a fallback when it is not, DES taken on
    // request although triple DES is offered too, a fallback to Blowfish, and two rows on "none":
    // passed over when triple DES is there, and refused when it is the only offer.
    const Case cases[] = {
        {6, (1u << 3) | (1u << 6), 6},
        {6, 1u << 3, 3},
        {2, (1u << 2) | (1u << 3), 2},
        {3, 1u << 6, 6},
        {0, (1u << 0) | (1u << 3), 3},  // "none" is never chosen
        {3, 1u << 0, -1},
    };
    for (const Case& c : cases) {
        g_log.clear();
        Ssh1Server server;
        server.ciphers = c.serverCiphers;
        server.Start();
        Ssh1Owner o(&server);
        o.defaultCipher = c.preferred;
        o.Initialize();
        o.Pump();
        if (c.want < 0) {
            EXPECT_FALSE(o.IsAuthenticated());
            EXPECT_TRUE(Logged("an unencrypted session is refused")) << c.preferred;
            // Type 4 carries the user name. The refusal comes during the key exchange, before
            // authentication starts, so it must not have been sent.
            EXPECT_EQ(std::count(server.types.begin(), server.types.end(), 4), 0) << "user name sent in clear";
        } else {
            EXPECT_EQ(server.cipherUsed, c.want) << c.preferred;
            EXPECT_TRUE(o.IsAuthenticated()) << c.preferred;
        }
    }
}

TEST_F(SshProtocol1, VersionsAndPreference)
{
    struct Case {
        const char* server;
        bool prefer1;
        const char* client;
    };
    // The client answers a 1.3 server with 1.3. It logs that a 1.2 server is too old but still
    // goes on with 1.5, and with a 1.99 server the preference for protocol 1 selects 1.5.
    const Case cases[] = {
        {"SSH-1.3-Old_1.2.20", false, "SSH-1.3-"},
        {"SSH-1.2-Older", false, "SSH-1.5-"},
        {"SSH-1.99-Both_1.0", true, "SSH-1.5-"},
    };
    for (const Case& c : cases) {
        g_log.clear();
        Ssh1Server server;
        server.version = c.server;
        server.Start();
        Ssh1Owner o(&server);
        o.preferSsh1 = c.prefer1;
        o.Initialize();
        o.Pump();
        // Searching backwards from position 0 finds only a match at the very start, so this tests
        // the prefix.
        EXPECT_EQ(server.clientVersion.rfind(c.client, 0), 0u) << c.server << " -> " << server.clientVersion;
        EXPECT_TRUE(o.IsAuthenticated()) << c.server;
        // Checks both ways: the message appears for the 1.2 server and for no other row.
        EXPECT_EQ(Logged("Remote machine has too old SSH software version."), std::string(c.server) == "SSH-1.2-Older");
    }
}

TEST_F(SshProtocol1, UserWithoutPasswordAndWrongPassword)
{
    {
        Ssh1Server server;
        server.userNeedsNoPassword = true;
        server.Start();
        Ssh1Owner o(&server);
        o.Initialize();
        o.Pump();
        EXPECT_TRUE(o.IsAuthenticated());
        // Success after the user name alone must keep the client from sending its password (type
        // 9) at all.
        EXPECT_EQ(std::count(server.types.begin(), server.types.end(), 9), 0);
    }
    {
        Ssh1Server server;
        server.Start();
        Ssh1Owner o(&server);
        o.password = "wrong";
        o.Initialize();
        o.Pump();
        EXPECT_FALSE(o.IsAuthenticated());
        EXPECT_TRUE(Logged("Disconnecting: Incorrect username or password."));
        // One wrong password ends the connection, and the owner is told exactly once.
        EXPECT_EQ(o.disconnects, 1);
    }
}

// The server refuses compression by default, so the client has to move on to the pseudo-terminal
// with uncompressed packets.
TEST_F(SshProtocol1, RefusedCompressionIsLoggedAndTheSessionGoesOn)
{
    Ssh1Server server;
    server.Start();
    Ssh1Owner o(&server);
    o.compression = true;
    o.Initialize();
    o.Pump();
    EXPECT_TRUE(Logged("Warning: Remote host refused compression."));
    EXPECT_NE(o.terminal.find("fixture shell ready"), std::string::npos);
}

TEST_F(SshProtocol1, AcceptedCompressionCarriesTheSession)
{
    Ssh1Server server;
    server.acceptCompression = true;
    server.Start();
    Ssh1Owner o(&server);
    o.compression = true;
    o.Initialize();
    o.Pump();
    EXPECT_TRUE(Logged("Requesting compression at level 6."));
    EXPECT_TRUE(Logged("Enabling compression at level 6."));
    ASSERT_NE(o.terminal.find("fixture shell ready"), std::string::npos);
    // 3,007 bytes with the ending, well over the 1,024-byte input buffer, so even a compressed
    // session is tested with a long line. The echo matches only if both streams stay in step in
    // both directions.
    std::string line(3000, 'c');
    line += "; exit\r";
    o.SendToHost(line.data(), (int)line.size());
    o.Pump();
    EXPECT_NE(o.terminal.find("echo: " + line), std::string::npos);
    // At least the pseudo-terminal request, the shell request and the typed line come after the
    // switch to compression.
    EXPECT_GE(server.compressedPackets, 3);
    char info[256];
    std::string text(info, o.GetInfoText(info, sizeof info));
    EXPECT_NE(text.find("Compression: Level 6\n\r"), std::string::npos) << text;
    EXPECT_TRUE(Logged("Disconnecting: Channel closed."));
}

TEST_F(SshProtocol1, KeystrokesBeforeTheShellAreNotConfirmed)
{
    // Authenticated, the pseudo-terminal requested and not yet answered: the server takes no standard input
    // until the shell is asked for, so keystrokes are refused and never sent.
    Ssh1Server server;
    server.holdPtyAnswer = true;
    server.Start();
    Ssh1Owner o(&server);
    o.Initialize();
    o.Pump();
    ASSERT_TRUE(o.IsAuthenticated());
    // The last message is the pseudo-terminal request (10), so the client is now waiting in the
    // middle of the session setup.
    ASSERT_EQ(server.types.back(), 10);
    // A result of 0 tells the caller that no byte was taken, so the keystrokes can be offered
    // again later. After the shell starts, the same call returns 3.
    EXPECT_EQ(o.SendToHost("ls\r", 3), 0);
    EXPECT_EQ(std::count(server.types.begin(), server.types.end(), 16), 0);
    server.AnswerPty();
    o.Pump();
    ASSERT_NE(o.terminal.find("fixture shell ready"), std::string::npos);
    EXPECT_EQ(o.SendToHost("ls\r", 3), 3);
    o.Pump();
    EXPECT_NE(o.terminal.find("echo: ls\r"), std::string::npos) << o.terminal;
}

TEST_F(SshProtocol1, ABrokenCompressedStreamEndsTheSessionAndFreesBothStreams)
{
    Ssh1Server server;
    server.acceptCompression = true;
    server.corruptCompressedOutput = true;
    server.Start();
    Ssh1Owner o(&server);
    o.compression = true;
    o.Initialize();
    o.Pump();
    // -3 is zlib's Z_DATA_ERROR: the greeting came as plain text where deflated data was due.
    EXPECT_TRUE(Logged("Disconnecting: buffer_uncompress: inflate returned -3"));
    EXPECT_EQ(o.disconnects, 1);
    EXPECT_EQ(o.terminal.find("fixture shell ready"), std::string::npos);
    // The streams still hold memory after the failure, and Close must release it. Checking for a
    // nonzero count first makes the zero below meaningful.
    EXPECT_GT(o.CompressionBlocks(), 0u);
    o.Close();
    EXPECT_EQ(o.CompressionBlocks(), 0u);
}

// Three connections share one known-hosts file: the first stores the host key, the second finds it
// unchanged, and the third meets a different key for the same address and port and must be
// refused.
TEST_F(SshProtocol1, HostKeyStoredThenChangedKeyRefused)
{
    {
        Ssh1Server server;
        server.Start();
        Ssh1Owner o(&server);
        o.Initialize();
        o.Pump();
        ASSERT_TRUE(o.IsAuthenticated());
    }
    {
        Ssh1Server server;
        server.Start();
        Ssh1Owner o(&server);
        o.Initialize();
        o.Pump();
        EXPECT_TRUE(o.IsAuthenticated());
    }
    // Drops the lines of the two successful logins, so the check below sees only the third
    // connection.
    g_log.clear();
    Ssh1Server server;
    server.hostKey = 1;
    server.Start();
    Ssh1Owner o(&server);
    o.Initialize();
    o.Pump();
    EXPECT_FALSE(o.IsAuthenticated());
    EXPECT_TRUE(Logged("Disconnecting: Host key verification failed."));
    // The server can read the reason although no session key exists yet, because the refusal is
    // sent before encryption starts.
    EXPECT_EQ(server.disconnectReason, "Host key verification failed.");
}
} // namespace
