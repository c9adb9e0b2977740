// A scripted SSH-2 server (and a protocol-1 one) for the SSH fuzz targets, written from RFC 4253 on the machine's OpenSSL apart from
// the client's own code: the identification, the key exchange (Diffie-Hellman group 1 or 14, an RSA host key
// made once per process), the key derivation, the ciphers and MACs of both directions, and the packets. It
// checks what the client sends (padding, lengths, MACs, message order) and answers the authentication and the
// session channel as a plain server does when asked to; the targets then send it whatever they want the client
// to receive, encrypted with the keys in force.
#pragma once

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/provider.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

#include "FuzzSupport.h"
#include "OpenApps/OpenSsh/SshCipher.h"

namespace fuzzssh {

using Bytes = std::vector<uint8_t>;

// SSH-2 message numbers used here.
enum : uint8_t {
    // The order of the numbers matters to Handle: those below 50 belong to the transport and the
    // key exchange, and it allows the client no others while an exchange is running.
    DISCONNECT = 1, IGNORE = 2, UNIMPLEMENTED = 3, DEBUG = 4, SERVICE_REQUEST = 5, SERVICE_ACCEPT = 6,
    KEXINIT = 20, NEWKEYS = 21, KEXDH_INIT = 30, KEXDH_REPLY = 31,
    USERAUTH_REQUEST = 50, USERAUTH_FAILURE = 51, USERAUTH_SUCCESS = 52, USERAUTH_BANNER = 53,
    GLOBAL_REQUEST = 80, REQUEST_SUCCESS = 81, REQUEST_FAILURE = 82,
    CHANNEL_OPEN = 90, CHANNEL_OPEN_CONFIRMATION = 91, CHANNEL_OPEN_FAILURE = 92, CHANNEL_WINDOW_ADJUST = 93,
    CHANNEL_DATA = 94, CHANNEL_EXTENDED_DATA = 95, CHANNEL_EOF = 96, CHANNEL_CLOSE = 97, CHANNEL_REQUEST = 98,
    CHANNEL_SUCCESS = 99, CHANNEL_FAILURE = 100,
};

inline void PutU32(Bytes& b, uint32_t v)
{
    // Most significant byte first: 0x00000102 goes out as 00 00 01 02.
    for (int s = 24; s >= 0; s -= 8) {
        b.push_back(static_cast<uint8_t>(v >> s));
    }
}
inline void PutString(Bytes& b, const void* data, size_t n)
{
    // The length counts bytes and no terminator follows, so the data may hold zero bytes.
    PutU32(b, static_cast<uint32_t>(n));
    const uint8_t* p = static_cast<const uint8_t*>(data);
    b.insert(b.end(), p, p + n);
}
inline void PutString(Bytes& b, const std::string& s) { PutString(b, s.data(), s.size()); }
inline void PutString(Bytes& b, const Bytes& s) { PutString(b, s.data(), s.size()); }
inline void PutMpint(Bytes& b, const BIGNUM* v)
{
    Bytes raw(static_cast<size_t>(BN_num_bytes(v)));
    BN_bn2bin(v, raw.data());
    // An mpint is signed, so a number whose top bit is set needs a zero byte in front or it would
    // read as negative: 0x80 becomes 00 00 00 02 00 80. Zero becomes an empty string.
    if (!raw.empty() && (raw[0] & 0x80)) {
        raw.insert(raw.begin(), 0);
    }
    PutString(b, raw);
}

// A bounds-checked reader of a payload.
struct Reader {
    // A reference, not a copy: the payload must outlive the reader.
    const Bytes& b;
    size_t at = 0;
    // Once false it stays false, and failed reads return zero or empty values. A caller can
    // therefore read several fields and test ok once at the end, together with at == size to rule
    // out trailing bytes.
    bool ok = true;
    explicit Reader(const Bytes& bytes, size_t from = 0) : b(bytes), at(from) {}
    uint8_t U8()
    {
        if (at + 1 > b.size()) {
            ok = false;
            return 0;
        }
        return b[at++];
    }
    uint32_t U32()
    {
        if (at + 4 > b.size()) {
            ok = false;
            return 0;
        }
        const uint32_t v = static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
                           static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
        at += 4;
        return v;
    }
    Bytes String()
    {
        const uint32_t n = U32();
        // The length is compared with what is left instead of adding it to at, since a hostile
        // length could wrap the sum where size_t has 32 bits. A failed U32 is caught first.
        if (!ok || n > b.size() - at) {
            ok = false;
            return {};
        }
        Bytes out(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
        at += n;
        return out;
    }
    std::string Text()
    {
        const Bytes s = String();
        return std::string(s.begin(), s.end());
    }
};

// An RSA key made once per process (host keys of both protocols).
inline EVP_PKEY* RsaKey(int bits)
{
    // Every call generates a new key. It is the static variables in the server constructors that
    // keep one per process, and they are not freed.
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
    EVP_PKEY* key = nullptr;
    FUZZ_CHECK(ctx && EVP_PKEY_keygen_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, bits) == 1 &&
               EVP_PKEY_keygen(ctx, &key) == 1);
    EVP_PKEY_CTX_free(ctx);
    return key;
}

inline BIGNUM* RsaPart(EVP_PKEY* key, const char* name)
{
    // Starting from null makes OpenSSL allocate the number, so the caller has to free it.
    BIGNUM* v = nullptr;
    FUZZ_CHECK(EVP_PKEY_get_bn_param(key, name, &v) == 1);
    return v;
}

inline void LoadProviders()
{
    // Blowfish, CAST5 and RC4 live in the legacy provider. Loading a provider explicitly turns off
    // the automatic loading of the default one, so that has to be loaded as well. The static runs
    // this once.
    static const bool loaded = OSSL_PROVIDER_load(nullptr, "legacy") != nullptr &&
                               OSSL_PROVIDER_load(nullptr, "default") != nullptr;
    (void)loaded;
}

// The groups of RFC 2409 (Oakley group 2) and RFC 3526 (group 14).
inline const char* GroupPrime(bool largeGroup)
{
    // SSH calls Oakley group 2 "group1". This prime has 1024 bits and the next one 2048; both are
    // hexadecimal text for BN_hex2bn, and Reply uses the generator 2 with either.
    static const char group1[] =
        "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DD"
        "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
        "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE65381FFFFFFFFFFFFFFFF";
    static const char group14[] =
        "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DD"
        "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
        "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE45B3DC2007CB8A163BF0598DA48361C55D39A69163FA8FD24CF5F"
        "83655D23DCA3AD961C62F356208552BB9ED529077096966D670C354E4ABC9804F1746C08CA18217C32905E462E36CE3B"
        "E39E772C180E86039B2783A2EC07A28FB5C55DF06F4C52C9DE2BCBF6955817183995497CEA956AE515D2261898FA0510"
        "15728E5A8AACAA68FFFFFFFFFFFFFFFF";
    return largeGroup ? group14 : group1;
}

// One direction's cipher and MAC, as negotiated: keys from the exchange.
struct Direction {
    // No context and no digest is the state before the first NEWKEYS: Crypt then leaves the data
    // as it is and Mac returns nothing, so the same packet code serves the plain and the encrypted
    // phase.
    EVP_CIPHER_CTX* ctx = nullptr;
    const EVP_MD* md = nullptr;
    Bytes macKey;
    size_t macLength = 0;
    // Packets are padded to multiples of 8 even before a cipher is in force.
    size_t block = 8;
    // Counts the packets of this direction from the start of the connection. New keys do not reset
    // it, because the client's MACs go on counting too.
    uint32_t seq = 0;
    // The struct owns ctx and frees it, so it must not be copied: both copies would free the same
    // context.
    ~Direction() { EVP_CIPHER_CTX_free(ctx); }

    void Crypt(uint8_t* data, size_t n)
    {
        // Works in place. The context carries the chaining or counter state from one packet to the
        // next, so each byte has to pass through exactly once and in order.
        if (!ctx || n == 0) {
            return;
        }
        int out = 0;
        FUZZ_CHECK(EVP_CipherUpdate(ctx, data, &out, data, static_cast<int>(n)) == 1 && out == static_cast<int>(n));
    }
    Bytes Mac(const uint8_t* packet, size_t n) const
    {
        if (!md) {
            return {};
        }
        Bytes in;
        // The MAC covers the sequence number and then the whole unencrypted packet, with its
        // length and padding. It must be computed before seq moves on.
        PutU32(in, seq);
        in.insert(in.end(), packet, packet + n);
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned len = 0;
        FUZZ_CHECK(HMAC(md, macKey.data(), static_cast<int>(macKey.size()), in.data(), in.size(), out, &len) != nullptr);
        // The "-96" MACs send 12 bytes of the full digest, hence macLength rather than len.
        return Bytes(out, out + macLength);
    }
};

struct CipherInfo {
    const char* name;
    const EVP_CIPHER* (*evp)();
    size_t keyLength, block;
};
inline const CipherInfo* FindCipher(const std::string& name)
{
    // The lengths are in bytes. RC4 is a stream cipher and has no block, but its entry says 8
    // because that is the smallest padding unit of a packet.
    static const CipherInfo table[] = {
        {"aes128-ctr", EVP_aes_128_ctr, 16, 16}, {"aes192-ctr", EVP_aes_192_ctr, 24, 16},
        {"aes256-ctr", EVP_aes_256_ctr, 32, 16}, {"aes128-cbc", EVP_aes_128_cbc, 16, 16},
        {"aes256-cbc", EVP_aes_256_cbc, 32, 16}, {"3des-cbc", EVP_des_ede3_cbc, 24, 8},
        {"blowfish-cbc", EVP_bf_cbc, 16, 8},      {"cast128-cbc", EVP_cast5_cbc, 16, 8},
        {"arcfour", EVP_rc4, 16, 8},
    };
    for (const CipherInfo& c : table) {
        if (name == c.name) {
            return &c;
        }
    }
    return nullptr;
}
inline const char* CipherName(uint8_t i)
{
    static const char* const names[] = {"aes128-ctr", "aes256-ctr", "aes128-cbc", "3des-cbc", "blowfish-cbc",
                                        "cast128-cbc", "arcfour", "aes192-ctr", "aes256-cbc"};
    // Any byte of fuzz input picks a valid cipher: 200 % 9 is 2, which gives "aes128-cbc". A name
    // added here also needs an entry in the table of FindCipher, or Derive stops the run.
    return names[i % 9];
}
inline const char* MacName(uint8_t i)
{
    static const char* const names[] = {"hmac-sha1", "hmac-md5", "hmac-sha1-96", "hmac-md5-96"};
    // Derive and Activate work out the digest and the MAC length by searching the name for "md5"
    // and "-96", so a MAC that does not follow this pattern needs changes there.
    return names[i % 4];
}

// The server has no socket: Feed takes the client's bytes, and TakeOutput hands over the answers.
// Feed collects input, ReadPacket cuts and checks packets, and Handle reacts through Send. A
// client that breaks a checked rule ends the run through FUZZ_CHECK.
class Ssh2Server {
public:
    struct Options {
        bool group14 = false;
        std::string cipher = "aes128-ctr";
        std::string mac = "hmac-sha1";
        // The scripted answers: accept the password, open the session channel.
        bool answerAuth = true;
        // Takes effect only together with answerAuth; a request with the method "none" then
        // succeeds without a password.
        bool acceptNone = false;
        std::string password = "p";
        uint32_t window = 0x100000;
        uint32_t maxPacket = 0x8000;
    };

    // The client has to address the channel by this number rather than by its own, and the checks
    // in Handle catch a mix-up whenever the two differ.
    static constexpr uint32_t kServerChannel = 7;

    explicit Ssh2Server(const Options& options) : m_options(options)
    {
        LoadProviders();
        // Shared by all servers of the process, since generating a key for every fuzz input would
        // be slow.
        static EVP_PKEY* hostKey = RsaKey(1024);
        m_hostKey = hostKey;
        BIGNUM* n = RsaPart(m_hostKey, "n");
        BIGNUM* e = RsaPart(m_hostKey, "e");
        PutString(m_hostBlob, "ssh-rsa");
        PutMpint(m_hostBlob, e);
        PutMpint(m_hostBlob, n);
        BN_free(n);
        BN_free(e);
        // The line end goes on the wire only. The exchange hash takes m_identity without it.
        const std::string ident = m_identity + "\r\n";
        m_out.insert(m_out.end(), ident.begin(), ident.end());
    }

    // What waits for the client (taken once).
    std::string TakeOutput()
    {
        std::string s(m_out.begin(), m_out.end());
        m_out.clear();
        return s;
    }

    // Bytes the client flushed towards the server.
    void Feed(const std::string& bytes)
    {
        m_in.insert(m_in.end(), bytes.begin(), bytes.end());
        if (!m_clientIdentDone) {
            const auto lf = std::find(m_in.begin(), m_in.end(), '\n');
            // The identification line may arrive in pieces. Nothing is consumed until its line
            // feed is there.
            if (lf == m_in.end()) {
                return;
            }
            m_clientIdent.assign(m_in.begin(), lf);
            // The carriage return is dropped because the exchange hash covers the line without its
            // line end.
            if (!m_clientIdent.empty() && m_clientIdent.back() == '\r') {
                m_clientIdent.pop_back();
            }
            FUZZ_CHECK(m_clientIdent.rfind("SSH-2.0-", 0) == 0);
            // What follows the line feed stays in m_in: it may already be the start of the
            // client's first packet.
            m_in.erase(m_in.begin(), lf + 1);
            m_clientIdentDone = true;
            SendKexInit();
        }
        while (ReadPacket()) {
        }
    }

    // A payload for the client under the keys in force.
    void Send(const Bytes& payload)
    {
        FUZZ_CHECK(!payload.empty());
        const size_t block = m_out2.block;
        // The length field, the padding count, the payload and the padding must fill whole blocks,
        // with at least 4 bytes of padding. A one-byte payload with block 8 gives 8 - 6 = 2,
        // raised to 10: 16 bytes in all and a length field of 12.
        size_t pad = block - (5 + payload.size()) % block;
        if (pad < 4) {
            pad += block;
        }
        Bytes packet;
        PutU32(packet, static_cast<uint32_t>(1 + payload.size() + pad));
        packet.push_back(static_cast<uint8_t>(pad));
        packet.insert(packet.end(), payload.begin(), payload.end());
        for (size_t i = 0; i < pad; ++i) {
            packet.push_back(static_cast<uint8_t>(0xA5 ^ i));
        }
        // The MAC is taken over the plain packet, so this must come before Crypt, which overwrites
        // it. The MAC itself is sent unencrypted.
        const Bytes mac = m_out2.Mac(packet.data(), packet.size());
        m_out2.Crypt(packet.data(), packet.size());
        m_out.insert(m_out.end(), packet.begin(), packet.end());
        m_out.insert(m_out.end(), mac.begin(), mac.end());
        ++m_out2.seq;
        // NEWKEYS itself still goes out under the old keys, and everything after it under the new
        // ones. The keys must have been derived by then, which Reply sees to.
        if (payload[0] == NEWKEYS) {
            Activate(m_out2, false);
        }
    }

    // A server-started key exchange (the client must answer it and queue its session data meanwhile).
    void Rekey()
    {
        // Does nothing before the first exchange is complete or while the server's KEXINIT is
        // still unanswered, so a fuzz input may ask for it at any moment.
        if (m_kexDone && !m_kexInitSent) {
            SendKexInit();
        }
    }

    bool KexDone() const { return m_kexDone; }
    // True from the start of the connection to the client's first NEWKEYS, and again from each
    // later KEXINIT of the server to the NEWKEYS that ends that exchange.
    bool InKex() const { return !m_kexDone || m_kexInitSent; }
    bool Authenticated() const { return m_authenticated; }
    // Turns true when the client asks for the channel, even if answerAuth is off and the request
    // gets no answer.
    bool ChannelOpen() const { return m_clientChannel >= 0; }
    // Meaningful only once ChannelOpen() is true; before that it is the unsigned form of -1.
    uint32_t ClientChannel() const { return static_cast<uint32_t>(m_clientChannel); }
    int KexCount() const { return m_kexCount; }
    uint32_t ServerSeq() const { return m_out2.seq; }

    // Every payload the client sent, in order (after the key exchange: decrypted and checked).
    std::vector<Bytes> received;
    // The session channel's keystrokes, as they arrived in CHANNEL_DATA.
    std::string keystrokes;
    // What the server believes the client's window for its data is, and what the client may still send it.
    uint32_t clientWindow = 0x10000;
    // Stays 0 until the channel is confirmed, so earlier data fails the check in Handle. Send does
    // not look inside payloads: a target that sends CHANNEL_DATA or CHANNEL_WINDOW_ADJUST itself
    // must update clientWindow or serverWindow to match.
    uint32_t serverWindow = 0;
    int passwordRequests = 0;
    int windowAdjustsFromClient = 0;

private:
    void SendKexInit()
    {
        Bytes p;
        p.push_back(KEXINIT);
        for (int i = 0; i < 16; ++i) {
            // The 16 cookie bytes are a fixed pattern, so they are the same in every run.
            p.push_back(static_cast<uint8_t>(0x30 + i));
        }
        // Each list holds a single name, so the negotiation can only end in the configured
        // algorithms, and the rest of the class reads m_options instead of comparing lists.
        PutString(p, m_options.group14 ? "diffie-hellman-group14-sha1" : "diffie-hellman-group1-sha1");
        PutString(p, "ssh-rsa");
        // Cipher, MAC and compression are each listed twice, once per direction. The two empty
        // strings after them are the language lists.
        PutString(p, m_options.cipher);
        PutString(p, m_options.cipher);
        PutString(p, m_options.mac);
        PutString(p, m_options.mac);
        PutString(p, "none");
        PutString(p, "none");
        PutString(p, "");
        PutString(p, "");
        // No guessed key exchange packet follows; the number after it is reserved.
        p.push_back(0);
        PutU32(p, 0);
        // The exchange hash needs this payload byte for byte, so the copy is kept until Reply.
        m_serverKexInit = p;
        m_kexInitSent = true;
        Send(p);
    }

    // One packet of the client, when it is all there: decrypted, its MAC and padding checked.
    bool ReadPacket()
    {
        const size_t block = m_in2.block;
        // The first block is decrypted ahead of the rest to learn the length. It is kept in
        // m_firstBlock while the rest is missing, because decrypting it again on the next call
        // would put the cipher state out of step.
        if (m_firstBlock.empty()) {
            if (m_in.size() < block) {
                return false;
            }
            m_firstBlock.assign(m_in.begin(), m_in.begin() + static_cast<long>(block));
            m_in.erase(m_in.begin(), m_in.begin() + static_cast<long>(block));
            m_in2.Crypt(m_firstBlock.data(), block);
        }
        const uint32_t length = static_cast<uint32_t>(m_firstBlock[0]) << 24 | static_cast<uint32_t>(m_firstBlock[1]) << 16 |
                                static_cast<uint32_t>(m_firstBlock[2]) << 8 | m_firstBlock[3];
        // The client's packets: at least 16 bytes, whole blocks, 4 to 255 bytes of padding, within the limit.
        FUZZ_CHECK(length >= 12 && length <= 35000);
        FUZZ_CHECK((length + 4) % block == 0);
        // The length counts neither itself nor the MAC. For length 28 and block 16 the packet has
        // 32 bytes, 16 of them still to come; with hmac-sha1 the call waits for 36. The lower
        // limit of 12 keeps this from going below zero.
        const size_t rest = length + 4 - block;
        const size_t macLength = m_in2.macLength;
        if (m_in.size() < rest + macLength) {
            return false;
        }
        Bytes packet = m_firstBlock;
        packet.insert(packet.end(), m_in.begin(), m_in.begin() + static_cast<long>(rest));
        m_in2.Crypt(packet.data() + block, rest);
        const Bytes mac(m_in.begin() + static_cast<long>(rest), m_in.begin() + static_cast<long>(rest + macLength));
        m_in.erase(m_in.begin(), m_in.begin() + static_cast<long>(rest + macLength));
        m_firstBlock.clear();
        // Compared over the decrypted packet and before seq is raised, as the client computed it.
        // Without a MAC in force both sides are empty.
        FUZZ_CHECK(mac == m_in2.Mac(packet.data(), packet.size()));
        // Counted before encryption starts as well, so that the number is right when the first MAC
        // arrives.
        ++m_in2.seq;
        const uint8_t pad = packet[4];
        // Leaves at least one byte of payload, the message type: with length 12 the padding can be
        // at most 10.
        FUZZ_CHECK(pad >= 4 && pad + 1u < length);
        const Bytes payload(packet.begin() + 5, packet.begin() + 5 + (length - 1 - pad));
        FUZZ_CHECK(!payload.empty());
        // Recorded before Handle runs, so messages that Handle ignores are also there for the
        // target to inspect.
        received.push_back(payload);
        Handle(payload);
        return true;
    }

    void Handle(const Bytes& p)
    {
        const uint8_t type = p[0];
        // Between its KEXINIT and its NEWKEYS the client sends nothing of the authentication or the session.
        if (m_clientInKex) {
            FUZZ_CHECK(type < 50);
        }
        switch (type) {
        case KEXINIT:
            m_clientKexInit = p;
            m_clientInKex = true;
            // The client's KEXINIT is either the answer to the server's or the start of an
            // exchange by the client. Only in the second case does the server still owe its own.
            if (!m_kexInitSent) {
                SendKexInit();
            }
            break;
        case KEXDH_INIT:
            Reply(p);
            break;
        case NEWKEYS:
            // The client may switch keys only after it has seen the server's reply, and Reply
            // sends NEWKEYS directly behind it.
            FUZZ_CHECK(m_newKeysSent);
            // The client's direction changes here, on its NEWKEYS, while the server's changed in
            // Send. The two switch at different moments, and the packet after this one is read
            // with the new keys.
            Activate(m_in2, true);
            m_clientInKex = false;
            m_kexDone = true;
            // Clearing this lets Rekey start another exchange.
            m_kexInitSent = false;
            m_newKeysSent = false;
            ++m_kexCount;
            break;
        case SERVICE_REQUEST:
            if (m_options.answerAuth) {
                Bytes r{SERVICE_ACCEPT};
                PutString(r, "ssh-userauth");
                Send(r);
            }
            break;
        case USERAUTH_REQUEST: {
            Reader r(p, 1);
            // The user name is read past and not checked.
            r.Text();
            FUZZ_CHECK(r.Text() == "ssh-connection");
            const std::string method = r.Text();
            FUZZ_CHECK(r.ok);
            if (method == "password") {
                ++passwordRequests;
                FUZZ_CHECK(passwordRequests == 1);  // one attempt per connection
                // The zero byte says that this is not a request to change the password. The terms
                // run from left to right, so they must stay in the order of the fields in the
                // packet.
                FUZZ_CHECK(r.U8() == 0 && r.Text() == m_options.password && r.ok && r.at == p.size());
            } else {
                FUZZ_CHECK(method == "none" && r.at == p.size());
            }
            if (!m_options.answerAuth) {
                break;
            }
            // A password request that gets here has already passed the comparison above, so there
            // is no path for a wrong password.
            if (method == "password" || m_options.acceptNone) {
                m_authenticated = true;
                Send(Bytes{USERAUTH_SUCCESS});
            } else {
                // The failure names the method that can go on; the zero after it means that no
                // partial success was reached.
                Bytes f{USERAUTH_FAILURE};
                PutString(f, "password");
                f.push_back(0);
                Send(f);
            }
            break;
        }
        case CHANNEL_OPEN: {
            Reader r(p, 1);
            FUZZ_CHECK(r.Text() == "session");
            const uint32_t id = r.U32();
            const uint32_t window = r.U32();
            const uint32_t maxPacket = r.U32();
            // The client must offer exactly a window of 65536 bytes and packets of up to 16384.
            FUZZ_CHECK(r.ok && r.at == p.size() && window == 0x10000 && maxPacket == 0x4000);
            m_clientChannel = static_cast<int>(id);
            clientWindow = window;
            if (m_options.answerAuth) {
                Bytes c{CHANNEL_OPEN_CONFIRMATION};
                // The client's own number comes first, so it knows which channel is meant, and
                // then the number it has to use towards the server.
                PutU32(c, id);
                PutU32(c, kServerChannel);
                PutU32(c, m_options.window);
                PutU32(c, m_options.maxPacket);
                Send(c);
                serverWindow = m_options.window;
            }
            break;
        }
        case CHANNEL_DATA: {
            Reader r(p, 1);
            FUZZ_CHECK(r.U32() == kServerChannel);
            const Bytes data = r.String();
            FUZZ_CHECK(r.ok && r.at == p.size());
            // Never more than the window the server gave, never more than its largest packet.
            FUZZ_CHECK(data.size() <= serverWindow && data.size() <= m_options.maxPacket);
            // The check above keeps this from going below zero. The server does not refill the
            // window by itself, so a long session needs an adjustment sent by the target.
            serverWindow -= static_cast<uint32_t>(data.size());
            keystrokes.append(data.begin(), data.end());
            break;
        }
        case CHANNEL_WINDOW_ADJUST: {
            Reader r(p, 1);
            FUZZ_CHECK(r.U32() == kServerChannel);
            const uint32_t n = r.U32();
            FUZZ_CHECK(r.ok && r.at == p.size());
            // Only once the window fell below half, and back to the whole of it.
            FUZZ_CHECK(clientWindow < 0x8000 && n > 0 && clientWindow + n == 0x10000);
            // The check above leaves one legal amount: at 0x7000 left, n must be 0x9000, and the
            // window is then 0x10000 again.
            clientWindow += n;
            ++windowAdjustsFromClient;
            break;
        }
        default:
            break;
        }
    }

    // Answers the client's public value e: computes the shared secret, signs the exchange hash,
    // sends the reply and switches the server's direction to the new keys.
    void Reply(const Bytes& p)
    {
        Reader r(p, 1);
        const Bytes eBytes = r.String();
        FUZZ_CHECK(r.ok && r.at == p.size());
        BN_CTX* bn = BN_CTX_new();
        BIGNUM* prime = nullptr;
        BN_hex2bn(&prime, GroupPrime(m_options.group14));
        BIGNUM* g = BN_new();
        BN_set_word(g, 2);
        BIGNUM* e = BN_bin2bn(eBytes.data(), static_cast<int>(eBytes.size()), nullptr);
        // The client's public value is a proper one: more than one bit set and below the prime.
        FUZZ_CHECK(e && BN_num_bits(e) > 1 && BN_cmp(e, prime) < 0 && !(eBytes.size() && (eBytes[0] & 0x80)));
        BIGNUM* y = BN_new();
        // A fresh random exponent of exactly 256 bits, so the keys and encrypted bytes differ
        // between runs of the same input.
        BN_rand(y, 256, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY);
        BIGNUM* f = BN_new();
        BN_mod_exp(f, g, y, prime, bn);
        BIGNUM* k = BN_new();
        // e^y mod p equals the client's f^x mod p, so both sides hold the same k without sending
        // it.
        BN_mod_exp(k, e, y, prime, bn);
        Bytes hashed;
        // The order is fixed: client before server for the identifications and the KEXINIT
        // payloads, then the host key, e, f and k. The client builds the same string, and any
        // difference makes it reject the signature.
        PutString(hashed, m_clientIdent);
        PutString(hashed, m_identity);
        PutString(hashed, m_clientKexInit);
        PutString(hashed, m_serverKexInit);
        PutString(hashed, m_hostBlob);
        PutMpint(hashed, e);
        PutMpint(hashed, f);
        PutMpint(hashed, k);
        uint8_t h[SHA_DIGEST_LENGTH];
        SHA1(hashed.data(), hashed.size(), h);
        // The hash of the first exchange names the session for good. Later exchanges keep it, and
        // Key mixes it into every new key.
        if (m_sessionId.empty()) {
            m_sessionId.assign(h, h + sizeof h);
        }
        // The signature: RSA with SHA-1 over the exchange hash.
        EVP_MD_CTX* md = EVP_MD_CTX_new();
        size_t sigLength = 0;
        FUZZ_CHECK(EVP_DigestSignInit(md, nullptr, EVP_sha1(), nullptr, m_hostKey) == 1 &&
                   EVP_DigestSign(md, nullptr, &sigLength, h, sizeof h) == 1);
        // The first call gave the largest size, and the second stores the real one. The signing
        // hashes h with SHA-1 once more, as the signature treats h as its message.
        Bytes sig(sigLength);
        FUZZ_CHECK(EVP_DigestSign(md, sig.data(), &sigLength, h, sizeof h) == 1);
        EVP_MD_CTX_free(md);
        sig.resize(sigLength);
        Bytes sigBlob;
        PutString(sigBlob, "ssh-rsa");
        PutString(sigBlob, sig);
        Bytes reply{KEXDH_REPLY};
        PutString(reply, m_hostBlob);
        PutMpint(reply, f);
        PutString(reply, sigBlob);
        Send(reply);
        // This has to stand between the two sends: the reply still uses the old keys, and sending
        // NEWKEYS activates the pending ones at once.
        Derive(k, h);
        Send(Bytes{NEWKEYS});
        m_newKeysSent = true;
        BN_free(prime);
        BN_free(g);
        BN_free(e);
        BN_free(y);
        BN_free(f);
        BN_clear_free(k);
        BN_CTX_free(bn);
    }

    Bytes Key(const BIGNUM* k, const uint8_t* h, char letter, size_t need) const
    {
        Bytes kBytes;
        PutMpint(kBytes, k);
        Bytes out;
        Bytes first = kBytes;
        // The first 20 bytes are SHA-1 over k, h, the letter and the session id. The letter alone
        // makes the six values of an exchange differ.
        first.insert(first.end(), h, h + SHA_DIGEST_LENGTH);
        first.push_back(static_cast<uint8_t>(letter));
        first.insert(first.end(), m_sessionId.begin(), m_sessionId.end());
        uint8_t d[SHA_DIGEST_LENGTH];
        SHA1(first.data(), first.size(), d);
        out.assign(d, d + sizeof d);
        // Each further 20 bytes hash k, h and all output so far. For need 32 there is one extra
        // turn, giving 40 bytes, which are cut to 32.
        while (out.size() < need) {
            Bytes more = kBytes;
            more.insert(more.end(), h, h + SHA_DIGEST_LENGTH);
            more.insert(more.end(), out.begin(), out.end());
            SHA1(more.data(), more.size(), d);
            out.insert(out.end(), d, d + sizeof d);
        }
        out.resize(need);
        return out;
    }

    void Derive(const BIGNUM* k, const uint8_t* h)
    {
        const CipherInfo* c = FindCipher(m_options.cipher);
        FUZZ_CHECK(c != nullptr);
        const bool md5 = m_options.mac.find("md5") != std::string::npos;
        const size_t macKey = md5 ? 16 : 20;
        // One length serves the IV, the cipher key and the MAC key: the largest of the three. For
        // aes128-ctr with hmac-sha1 that is 20. A longer derivation begins with the same bytes as
        // a shorter one, so the users simply take what they need from the front.
        size_t need = c->keyLength;
        need = need < c->block ? c->block : need;
        need = need < macKey ? macKey : need;
        // Letters A, C and E are client to server, B, D and F server to client. The order in each
        // row is that of the members of PendingKeys.
        m_pending[0] = {Key(k, h, 'A', need), Key(k, h, 'C', need), Key(k, h, 'E', need)};
        m_pending[1] = {Key(k, h, 'B', need), Key(k, h, 'D', need), Key(k, h, 'F', need)};
    }

    // Puts the new keys of a direction in force (client to server when in, else server to client).
    void Activate(Direction& d, bool in)
    {
        const PendingKeys& keys = m_pending[in ? 0 : 1];
        const CipherInfo* c = FindCipher(m_options.cipher);
        // On a second exchange the old context is dropped, so the cipher state starts anew from
        // the new IV.
        EVP_CIPHER_CTX_free(d.ctx);
        d.ctx = EVP_CIPHER_CTX_new();
        // Done in three steps because Blowfish, CAST5 and RC4 accept keys of several lengths: the
        // cipher is chosen first, then the key length, and only then is the key read.
        FUZZ_CHECK(EVP_CipherInit_ex(d.ctx, c->evp(), nullptr, nullptr, nullptr, in ? 0 : 1) == 1);
        FUZZ_CHECK(EVP_CIPHER_CTX_set_key_length(d.ctx, static_cast<int>(c->keyLength)) == 1);
        FUZZ_CHECK(EVP_CipherInit_ex(d.ctx, nullptr, nullptr, keys.key.data(), keys.iv.data(), in ? 0 : 1) == 1);
        // The packets bring their own padding. With OpenSSL's padding on, the output length would
        // differ from the input and the check in Crypt would fail.
        EVP_CIPHER_CTX_set_padding(d.ctx, 0);
        d.block = c->block;
        const bool md5 = m_options.mac.find("md5") != std::string::npos;
        d.md = md5 ? EVP_md5() : EVP_sha1();
        // The MAC key has the full digest length even for the "-96" variants; only the transmitted
        // MAC is shortened.
        d.macKey.assign(keys.mac.begin(), keys.mac.begin() + (md5 ? 16 : 20));
        d.macLength = m_options.mac.find("-96") != std::string::npos ? 12 : (md5 ? 16 : 20);
    }

    struct PendingKeys {
        Bytes iv, key, mac;
    };

    Options m_options;
    EVP_PKEY* m_hostKey = nullptr;
    Bytes m_hostBlob;
    const std::string m_identity = "SSH-2.0-OpenSSH_9.2";
    std::string m_clientIdent;
    bool m_clientIdentDone = false;
    Bytes m_out, m_in;
    // The decrypted first block of a packet whose rest has not arrived; empty between packets.
    Bytes m_firstBlock;
    // m_in2 is client to server and decrypts, m_out2 is server to client and encrypts.
    Direction m_in2, m_out2;
    Bytes m_clientKexInit, m_serverKexInit, m_sessionId;
    // Index 0 is client to server, 1 is server to client. Derive fills both, and each waits for
    // the NEWKEYS of its direction.
    PendingKeys m_pending[2];
    bool m_kexInitSent = false, m_newKeysSent = false, m_kexDone = false, m_clientInKex = false;
    bool m_authenticated = false;
    int m_clientChannel = -1;
    int m_kexCount = 0;
};

// Carries a scripted server's bytes to the client engine (an SshFakeOwner) in receives, what a receive does not
// take being offered again with what follows, and the client's flushed bytes back, until both are quiet.
template <class Client, class Server>
void Pump(Client& client, Server& server, FuzzReceives& cuts, std::string& pending)
{
    // The limit ends the call even if the two sides keep answering each other.
    for (int round = 0; round < 64; ++round) {
        const std::string out = server.TakeOutput();
        pending += out;
        while (!pending.empty() && client.disconnects == 0) {
            const size_t n = cuts.Next(pending.size());
            int used = client.ReceiveFromHost(pending.data(), static_cast<int>(n));
            FUZZ_CHECK(used >= 0 && static_cast<size_t>(used) <= n);
            // The client may need more than the cut gave it, such as a whole packet. Everything
            // pending is then offered at once, and if that is refused too, the bytes stay in the
            // caller's pending for a later round or call.
            if (used == 0 && n < pending.size()) {
                used = client.ReceiveFromHost(pending.data(), static_cast<int>(pending.size()));
                FUZZ_CHECK(used >= 0 && static_cast<size_t>(used) <= pending.size());
            }
            if (used == 0) {
                break;
            }
            pending.erase(0, static_cast<size_t>(used));
        }
        client.FlushToHost();
        std::string back;
        // Swapping takes the bytes and empties the client's buffer in one step, so nothing is fed
        // twice.
        back.swap(client.sent);
        if (!back.empty()) {
            server.Feed(back);
        }
        // Quiet means that in one round neither side produced anything. Bytes left in pending do
        // not count, because the client has already declined them.
        if (out.empty() && back.empty()) {
            return;
        }
    }
}

// Protocol 1 (1.5): the server key and host key (RSA, made once per process), the session key, the packets
// with their check bytes. The session ciphers of protocol 1 (its 3DES in three passes and its byte-swapped
// Blowfish) are the client's own contexts here; the check bytes, lengths and RSA are the machine's library's.
enum : uint8_t {
    S1_DISCONNECT = 1, S1_PUBLIC_KEY = 2, C1_SESSION_KEY = 3, C1_USER = 4, C1_AUTH_PASSWORD = 9, C1_REQUEST_PTY = 10,
    C1_EXEC_SHELL = 12, S1_SUCCESS = 14, S1_FAILURE = 15, C1_STDIN_DATA = 16, S1_STDOUT_DATA = 17,
    S1_STDERR_DATA = 18, S1_EXITSTATUS = 20, S1_CHANNEL_OPEN_FAILURE = 22, S1_X11_OPEN = 27, S1_PORT_OPEN = 29,
    S1_AGENT_OPEN = 31, S1_IGNORE = 32, C1_EXIT_CONFIRMATION = 33, S1_DEBUG = 36, C1_REQUEST_COMPRESSION = 37,
};

// The check bytes of protocol 1: CRC-32 without the usual inversions before and after.
inline uint32_t Crc1(const Bytes& b, size_t n)
{
    // zlib inverts the register on entry and on exit. Starting from all ones makes it begin at 0,
    // and the final exclusive-or undoes the second inversion; input of zero bytes thus gives 0.
    return static_cast<uint32_t>(crc32(0xFFFFFFFFul, b.data(), static_cast<uInt>(n)) ^ 0xFFFFFFFFul);
}

inline void PutMp1(Bytes& b, const BIGNUM* v)
{
    // Protocol 1 writes the length in bits, as two bytes, and has no sign byte: 65537 has 17 bits
    // and becomes 00 11 01 00 01.
    const int bits = BN_num_bits(v);
    b.push_back(static_cast<uint8_t>(bits >> 8));
    b.push_back(static_cast<uint8_t>(bits));
    Bytes raw(static_cast<size_t>(BN_num_bytes(v)));
    BN_bn2bin(v, raw.data());
    b.insert(b.end(), raw.begin(), raw.end());
}

// Works like the protocol-2 server through Feed and TakeOutput, but there is a single switch to
// encryption: the client's session key message sets m_keyed, and from then on both directions use
// the session cipher.
class Ssh1Server {
public:
    struct Options {
        // Bit n stands for cipher number n, so the default offers number 3 alone.
        uint32_t ciphers = 1u << 3;  // the mask of supported cipher numbers
        bool userNeedsPassword = true;
        bool refusePty = false;
        std::string password = "p";
    };

    explicit Ssh1Server(const Options& options) : m_options(options)
    {
        LoadProviders();
        // The client encrypts the session key with the server key first and the result with the
        // host key. The 96 bytes from a 768-bit key still fit, with their padding, into the 128
        // bytes of the host key; two keys of equal size would not work.
        static EVP_PKEY* serverKey = RsaKey(768);
        static EVP_PKEY* hostKey = RsaKey(1024);
        m_serverKey = serverKey;
        m_hostKey = hostKey;
        const std::string ident = "SSH-1.5-1.2.27\n";
        m_out.insert(m_out.end(), ident.begin(), ident.end());
    }
    ~Ssh1Server()
    {
        cipher_cleanup(&m_send);
        cipher_cleanup(&m_receive);
    }

    std::string TakeOutput()
    {
        std::string s(m_out.begin(), m_out.end());
        m_out.clear();
        return s;
    }

    void Feed(const std::string& bytes)
    {
        m_in.insert(m_in.end(), bytes.begin(), bytes.end());
        if (!m_identDone) {
            const auto lf = std::find(m_in.begin(), m_in.end(), '\n');
            if (lf == m_in.end()) {
                return;
            }
            // A carriage return may remain at the end. It does no harm, since only the beginning
            // is compared and the session id of protocol 1 does not cover this line.
            const std::string ident(m_in.begin(), lf);
            FUZZ_CHECK(ident.rfind("SSH-1.5-", 0) == 0);
            m_in.erase(m_in.begin(), lf + 1);
            m_identDone = true;
            SendPublicKey();
        }
        while (ReadPacket()) {
        }
    }

    // A packet for the client: type and data, under the session cipher once it is in force.
    void Send(uint8_t type, const Bytes& data)
    {
        // The length counts the type, the data and the check bytes, but neither itself nor the
        // padding.
        const uint32_t length = static_cast<uint32_t>(1 + data.size() + 4);
        // Between 1 and 8 bytes, placed in front of the type: length 5 takes 3, and length 8 takes
        // a full 8.
        const size_t pad = 8 - length % 8;
        Bytes body(pad, 0);
        for (size_t i = 0; i < pad; ++i) {
            body[i] = static_cast<uint8_t>(0x5A + i);
        }
        body.push_back(type);
        body.insert(body.end(), data.begin(), data.end());
        // The check bytes cover the padding, the type and the data, so they must be computed last
        // and before the encryption.
        PutU32(body, Crc1(body, body.size()));
        if (m_keyed) {
            FUZZ_CHECK(cipher_encrypt(&m_send, body.data(), body.data(), static_cast<unsigned>(body.size())));
        }
        // The length travels unencrypted, which is why ReadPacket can read it without touching the
        // cipher.
        PutU32(m_out, length);
        m_out.insert(m_out.end(), body.begin(), body.end());
    }

    bool Keyed() const { return m_keyed; }
    bool ShellStarted() const { return m_shell; }
    // The client's packets after the session key, in order: type and data.
    std::vector<Bytes> received;
    std::string keystrokes;
    int passwordRequests = 0;

private:
    void SendPublicKey()
    {
        for (int i = 0; i < 8; ++i) {
            // The client must send the cookie back with the session key, and SessionId hashes it
            // as well.
            m_cookie[i] = static_cast<uint8_t>(0xC0 + i);
        }
        Bytes d(m_cookie, m_cookie + 8);
        // The server key goes first here, whereas SessionId hashes the host key first. Each key is
        // its size in bits, the exponent and the modulus.
        for (EVP_PKEY* key : {m_serverKey, m_hostKey}) {
            BIGNUM* n = RsaPart(key, "n");
            BIGNUM* e = RsaPart(key, "e");
            PutU32(d, static_cast<uint32_t>(BN_num_bits(n)));
            PutMp1(d, e);
            PutMp1(d, n);
            BN_free(n);
            BN_free(e);
        }
        PutU32(d, 0);
        PutU32(d, m_options.ciphers);
        PutU32(d, 1u << 3);  // password authentication
        Send(S1_PUBLIC_KEY, d);
    }

    bool ReadPacket()
    {
        if (m_in.size() < 4) {
            return false;
        }
        const uint32_t length = static_cast<uint32_t>(m_in[0]) << 24 | static_cast<uint32_t>(m_in[1]) << 16 |
                                static_cast<uint32_t>(m_in[2]) << 8 | m_in[3];
        // The smallest packet is a type and the four check bytes.
        FUZZ_CHECK(length >= 5 && length <= 33000);
        // The length plus its padding, that is, the next multiple of 8 above it: 5 gives 8, and 8
        // gives 16.
        const size_t padded = (length + 8) & ~7u;
        if (m_in.size() < 4 + padded) {
            return false;
        }
        Bytes body(m_in.begin() + 4, m_in.begin() + 4 + static_cast<long>(padded));
        m_in.erase(m_in.begin(), m_in.begin() + 4 + static_cast<long>(padded));
        if (m_keyed) {
            // The same call as in Send: whether it encrypts or decrypts was settled when
            // cipher_init set up the context.
            FUZZ_CHECK(cipher_encrypt(&m_receive, body.data(), body.data(), static_cast<unsigned>(body.size())));
        }
        const uint32_t crc = Crc1(body, body.size() - 4);
        Reader tail(body, body.size() - 4);
        FUZZ_CHECK(tail.U32() == crc);
        const size_t pad = 8 - length % 8;
        const Bytes packet(body.begin() + static_cast<long>(pad), body.end() - 4);
        FUZZ_CHECK(!packet.empty());
        Handle(packet);
        return true;
    }

    void Handle(const Bytes& p)
    {
        const uint8_t type = p[0];
        // The session key message is not recorded, because m_keyed is still false when it arrives.
        if (m_keyed) {
            received.push_back(p);
        }
        Reader r(p, 1);
        switch (type) {
        case C1_SESSION_KEY: {
            FUZZ_CHECK(!m_keyed);
            const uint8_t cipher = r.U8();
            FUZZ_CHECK(m_options.ciphers & (1u << cipher));
            for (int i = 0; i < 8; ++i) {
                FUZZ_CHECK(r.U8() == m_cookie[i]);
            }
            const uint16_t bits = static_cast<uint16_t>(r.U8() << 8 | r.U8());
            // Rounded up to whole bytes: a number of 1023 bits takes 128.
            const size_t bytes = (bits + 7u) / 8;
            FUZZ_CHECK(r.ok && p.size() - r.at >= bytes + 4);
            Bytes encrypted(p.begin() + static_cast<long>(r.at), p.begin() + static_cast<long>(r.at + bytes));
            r.at += bytes;
            // The protocol flags that close the message are read past.
            r.U32();
            FUZZ_CHECK(r.ok && r.at == p.size());
            // Inner with the smaller key (the server key), outer with the host key.
            const Bytes inner = Decrypt(m_hostKey, encrypted);
            Bytes key = Decrypt(m_serverKey, inner);
            // The key travels as a number: leading zero bytes are not sent.
            FUZZ_CHECK(key.size() <= 32);
            // The key is put back to its full 32 bytes from the left: if 31 arrive, one zero goes
            // in front. Without this the following bytes would all be off by one.
            key.insert(key.begin(), 32 - key.size(), 0);
            const Bytes id = SessionId();
            for (size_t i = 0; i < 16; ++i) {
                // The client mixed the session id into the first 16 bytes before encrypting, and
                // the same exclusive-or takes it out again. This works only if both sides computed
                // the same id.
                key[i] ^= id[i];
            }
            const unsigned char iv[8] = {};
            const SshCipherDef* def = cipher_by_number(cipher);
            FUZZ_CHECK(def != nullptr);
            // Both directions use the same key and starting vector but keep contexts of their own,
            // as each chains over its own packets.
            FUZZ_CHECK(cipher_init(&m_send, def, key.data(), 32, iv, 8, CIPHER_ENCRYPT));
            FUZZ_CHECK(cipher_init(&m_receive, def, key.data(), 32, iv, 8, CIPHER_DECRYPT));
            // Set before the answer goes out, because that success message is already the first
            // encrypted packet.
            m_keyed = true;
            Send(S1_SUCCESS, {});
            break;
        }
        case C1_USER:
            FUZZ_CHECK(m_keyed && r.Text() == "u" && r.ok && r.at == p.size());
            // The targets log in as "u". A failure here does not end the login; it tells the
            // client that authentication is still needed.
            Send(m_options.userNeedsPassword ? S1_FAILURE : S1_SUCCESS, {});
            break;
        case C1_AUTH_PASSWORD: {
            FUZZ_CHECK(m_keyed && ++passwordRequests == 1);
            const Bytes sent = r.String();
            // The password, zero-filled to the next multiple of 32 above its length.
            FUZZ_CHECK(r.ok && r.at == p.size() && sent.size() % 32 == 0 && sent.size() > m_options.password.size());
            FUZZ_CHECK(std::string(sent.begin(), sent.begin() + static_cast<long>(m_options.password.size())) ==
                       m_options.password);
            for (size_t i = m_options.password.size(); i < sent.size(); ++i) {
                FUZZ_CHECK(sent[i] == 0);
            }
            Send(S1_SUCCESS, {});
            break;
        }
        case C1_REQUEST_COMPRESSION:
            // Refused, so no packet has to be decompressed here.
            Send(S1_FAILURE, {});
            break;
        case C1_REQUEST_PTY:
            Send(m_options.refusePty ? S1_FAILURE : S1_SUCCESS, {});
            break;
        case C1_EXEC_SHELL:
            FUZZ_CHECK(r.at == p.size());
            // The shell request gets no success message; it just opens the way for keystrokes,
            // which fail the check below if they come earlier.
            m_shell = true;
            break;
        case C1_STDIN_DATA: {
            FUZZ_CHECK(m_shell);
            const Bytes data = r.String();
            FUZZ_CHECK(r.ok && r.at == p.size() && data.size() <= 32768);
            keystrokes.append(data.begin(), data.end());
            break;
        }
        default:
            break;
        }
    }

    Bytes Decrypt(EVP_PKEY* key, const Bytes& in) const
    {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
        size_t n = 0;
        FUZZ_CHECK(ctx && EVP_PKEY_decrypt_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1);
        // The ciphertext as a number of the key's size.
        const size_t size = static_cast<size_t>(EVP_PKEY_get_size(key));
        FUZZ_CHECK(in.size() <= size);
        // The number was sent without leading zero bytes, but RSA decryption wants the full size
        // of the key, so they are put back in front.
        Bytes full(size - in.size(), 0);
        full.insert(full.end(), in.begin(), in.end());
        // The first call only gives an upper limit for the buffer. The second sets n to the real
        // length, to which the result is then cut.
        FUZZ_CHECK(EVP_PKEY_decrypt(ctx, nullptr, &n, full.data(), full.size()) == 1);
        Bytes out(n);
        FUZZ_CHECK(EVP_PKEY_decrypt(ctx, out.data(), &n, full.data(), full.size()) == 1);
        out.resize(n);
        EVP_PKEY_CTX_free(ctx);
        return out;
    }

    Bytes SessionId() const
    {
        Bytes in;
        // MD5 over the host modulus, the server modulus and the cookie, as bare bytes without
        // lengths. The client computes the same, so the order must not change.
        for (EVP_PKEY* key : {m_hostKey, m_serverKey}) {
            BIGNUM* n = RsaPart(key, "n");
            Bytes raw(static_cast<size_t>(BN_num_bytes(n)));
            BN_bn2bin(n, raw.data());
            in.insert(in.end(), raw.begin(), raw.end());
            BN_free(n);
        }
        in.insert(in.end(), m_cookie, m_cookie + 8);
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned len = 0;
        FUZZ_CHECK(EVP_Digest(in.data(), in.size(), out, &len, EVP_md5(), nullptr) == 1 && len == 16);
        return Bytes(out, out + len);
    }

    Options m_options;
    EVP_PKEY* m_serverKey = nullptr;
    EVP_PKEY* m_hostKey = nullptr;
    uint8_t m_cookie[8] = {};
    Bytes m_out, m_in;
    bool m_identDone = false;
    bool m_keyed = false;
    bool m_shell = false;
    SshCipherCtx m_send, m_receive;
};

}  // namespace fuzzssh
