// The older SSH protocol (versions 1.3 and 1.5): its packet format with the CRC check, the session-key
// exchange, the user and password exchange, and the session (compression, pseudo-terminal, shell, standard
// input and output). A session never runs without encryption: a server that offers only the "none" cipher
// is refused.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "OpenApps/OpenSsh/OpenSsh.h"

#include "OpenApps/OpenSsh/SshDigest.h"
#include "OpenApps/OpenSsh/SshKey.h"
#include "OpenApps/OpenSsh/SshKnownHosts.h"
#include "OpenApps/OpenSsh/SshSupport.h"
#include "foundation/util/SecureWipe.h"

#include <openssl/bn.h>
#include <openssl/rsa.h>

#include <cstdlib>
#include <cstring>

namespace {
// Message type numbers of the protocol; CMSG goes from client to server, SMSG from server to
// client, and plain MSG may go either way. The five values from 21 to 25 must stay contiguous,
// because InstallSession1Dispatch registers them as one range.
enum {
    SSH_MSG_DISCONNECT = 1, SSH_SMSG_PUBLIC_KEY = 2, SSH_CMSG_SESSION_KEY = 3, SSH_CMSG_USER = 4,
    SSH_CMSG_AUTH_PASSWORD = 9, SSH_CMSG_REQUEST_PTY = 10, SSH_CMSG_EXEC_SHELL = 12, SSH_SMSG_SUCCESS = 14,
    SSH_SMSG_FAILURE = 15, SSH_CMSG_STDIN_DATA = 16, SSH_SMSG_STDOUT_DATA = 17, SSH_SMSG_STDERR_DATA = 18,
    SSH_SMSG_EXITSTATUS = 20, SSH_MSG_CHANNEL_OPEN_CONFIRMATION = 21, SSH_MSG_CHANNEL_OPEN_FAILURE = 22,
    SSH_MSG_CHANNEL_DATA = 23, SSH_MSG_CHANNEL_CLOSE = 24, SSH_MSG_CHANNEL_CLOSE_CONFIRMATION = 25,
    SSH_SMSG_X11_OPEN = 27, SSH_MSG_PORT_OPEN = 29, SSH_SMSG_AGENT_OPEN = 31, SSH_CMSG_EXIT_CONFIRMATION = 33,
    SSH_CMSG_REQUEST_COMPRESSION = 37,
};
// A bit position in the server's authentication mask, not a mask itself: Ssh1AuthStep tests 1 <<
// 3, which is 8.
const int SSH_AUTH_PASSWORD = 3;
// The least distance in bits between the two RSA moduli. The output of the first encryption is the
// input of the second, and PKCS#1 padding takes at least 11 bytes of the larger modulus, so the
// keys can't be of nearly equal size.
const int SSH_KEY_BITS_RESERVED = 128;
// A bit of m_compat for servers that can't take a padded password; Ssh1AuthStep then sends the
// exact length.
const uint32_t SSH_BUG_PASSWORDPAD = 0x00000400;


// RSA PKCS#1 public-key encryption of a big number.
bool RsaPublicEncrypt(BIGNUM* out, const BIGNUM* in, const BIGNUM* n, const BIGNUM* e)
{
    // An RSA exponent must be odd and greater than 1; with an exponent of 1 the padded block would
    // come out unchanged.
    if (BN_num_bits(e) < 2 || !BN_is_odd(e)) {
        ssh_log0("rsa_public_encrypt() exponent too small or not odd");
        return false;
    }
    RSA* rsa = RSA_new();
    BIGNUM* nn = BN_dup(n);
    BIGNUM* ee = BN_dup(e);
    // RSA_set0_key takes ownership of both copies only when it succeeds. On this failure path they
    // still belong to this function and are freed one by one; after success RSA_free releases them
    // with the key.
    if (!rsa || !nn || !ee || RSA_set0_key(rsa, nn, ee, nullptr) != 1) {
        BN_free(nn);
        BN_free(ee);
        RSA_free(rsa);
        return false;
    }
    int olen = RSA_size(rsa), ilen = BN_num_bytes(in);
    // Asks for at least one byte, since a zero input number has a length of 0.
    unsigned char* inbuf = (unsigned char*)xmalloc(ilen ? ilen : 1);
    unsigned char* outbuf = (unsigned char*)xmalloc(olen);
    bool ok = false;
    if (inbuf && outbuf) {
        BN_bn2bin(in, inbuf);
        int len = RSA_public_encrypt(ilen, inbuf, outbuf, rsa, RSA_PKCS1_PADDING);
        if (len <= 0) ssh_log0("rsa_public_encrypt() failed");
        else ok = BN_bin2bn(outbuf, len, out) != nullptr;
    }
    // The input holds session-key material in clear during the first encryption, so it is
    // overwritten before the memory goes back to the heap.
    if (inbuf) {
        SecureWipe(inbuf, ilen);
        free(inbuf);
    }
    if (outbuf) {
        SecureWipe(outbuf, olen);
        free(outbuf);
    }
    RSA_free(rsa);
    return ok;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------
// Packets

void OpenSsh::packet_send1()
{
    if (m_compressOut) {
        SshBuffer tail;
        // Only type and data are compressed. The 8 reserved bytes are left out here and put back
        // in front of the compressed result, so that the padding code below finds the same layout
        // in both cases.
        tail.Append(m_outgoing.Ptr() + 8, m_outgoing.Length() - 8);
        m_compressionBuffer.Clear();
        if (!OutgoingBuilt(&tail)) return;
        buffer_compress(&tail, &m_compressionBuffer);
        // buffer_compress can end the connection, hence the test of m_quit before its output is
        // used.
        if (m_quit || !OutgoingBuilt(&m_compressionBuffer)) return;
        m_outgoing.Clear();
        unsigned char room[8] = {};
        m_outgoing.Append(room, 8);
        m_outgoing.Append(m_compressionBuffer.Ptr(), m_compressionBuffer.Length());
        m_compressionBuffer.Wipe();
        if (!OutgoingBuilt(nullptr)) return;
    }
    uint32_t len = m_outgoing.Length() + 4 - 8;  // type, data and the check bytes
    // The padding is 1 to 8 bytes, never 0, and makes the encrypted part a multiple of 8. A packet
    // with only a type byte has len 5 and padding 3, so 3 + 1 + 4 = 8 bytes are encrypted; a len
    // of 8 gets a full 8 bytes of padding.
    unsigned padding = 8 - (len % 8);
    unsigned char* cp = m_outgoing.Ptr();
    if (!m_sendCtx.plaintext) {
        // Random padding matters only under encryption, where it makes equal packets differ. If
        // the generator fails, the connection ends instead of sending predictable padding.
        if (!arc4random_ok()) {
            packet_disconnect("Couldn't obtain random bytes");
            return;
        }
        uint32_t rnd = 0;
        for (unsigned i = 0; i < padding; i++) {
            if (i % 4 == 0) rnd = arc4random();
            // Fills backwards from byte 7, the one just before the type byte, and draws a new
            // 32-bit number after each four bytes.
            cp[7 - i] = (unsigned char)rnd;
            rnd >>= 8;
        }
    }
    // Drops the unused front of the reserve: with padding 3, five bytes go. This must come before
    // the CRC, which covers padding, type and data exactly as the receiver will see them.
    m_outgoing.Consume(8 - padding);
    uint32_t checksum = ssh_crc32(m_outgoing.Ptr(), m_outgoing.Length());
    m_outgoing.PutInt(checksum);
    if (!OutgoingBuilt(nullptr)) return;
    // The length is big-endian and doesn't count the padding; the receiver works that out from the
    // length. It stays unencrypted because it must be known before a packet can be decrypted.
    unsigned char hdr[4] = {(unsigned char)(len >> 24), (unsigned char)(len >> 16), (unsigned char)(len >> 8), (unsigned char)len};
    if (!WriteEncryptedOutgoing(hdr, 4)) return;
    m_outgoing.Clear();
    FlushToHost();
}

// Takes one packet from m_input and returns its type, leaving the data in m_incoming. A result of
// 0 means that the packet is not complete yet or that the connection was ended. Until the whole
// packet has arrived nothing is consumed, so the call can simply be repeated when more bytes come.
int OpenSsh::packet_read_poll1()
{
    // 12 bytes is the smallest packet: 4 for the length and one block of 8.
    if (m_input.Length() < 12) return 0;
    uint32_t len = ByteReader(m_input.Ptr(), m_input.Length()).U32();
    // 5 is the type byte plus the check bytes. The upper limit bounds the memory a peer can make
    // this side allocate and keeps the rounding below from overflowing.
    if (len < 5 || len > 262144) {
        packet_disconnect("packet_read_poll1: Bad packet length %u.", len);
        return 0;
    }
    // Adds the 1 to 8 bytes of padding the sender used: len 5 gives 8, len 8 gives 16, len 41
    // gives 48.
    uint32_t padded = (len + 8) & ~7u;
    if (m_input.Length() < 4 + padded) return 0;
    m_input.Consume(4);
    // The detector looks for patterns in the ciphertext, so it has to run before decryption, and
    // it has no meaning while packets are still in clear.
    if (!m_recvCtx.plaintext && detect_attack(&m_attackDetector, m_input.Ptr(), padded, nullptr)) {
        packet_disconnect("crc32 compensation attack: network attack detected");
        return 0;
    }
    m_incoming.Clear();
    unsigned char* cp = m_incoming.AppendSpace(padded);
    // The same call decrypts here; the direction was fixed when m_recvCtx was set up with
    // CIPHER_DECRYPT.
    if (!cp || !cipher_encrypt(&m_recvCtx, cp, m_input.Ptr(), padded)) {
        packet_disconnect("cipher_encrypt failed");
        return 0;
    }
    m_input.Consume(padded);
    // Computed while the padding is still in the buffer, since the CRC covers it. Only the last 4
    // bytes, the stored CRC itself, are left out.
    uint32_t crc = ssh_crc32(m_incoming.Ptr(), m_incoming.Length() - 4);
    m_incoming.Consume(8 - len % 8);
    if (m_incoming.Length() != len) {
        packet_disconnect("packet_read_poll1: len %d != buffer_len %d.", (int)len, (int)m_incoming.Length());
        return 0;
    }
    ByteReader check(m_incoming.Ptr(), m_incoming.Length());
    check.Skip(len - 4);
    uint32_t stored = check.U32();
    if (crc != stored) {
        packet_disconnect("Corrupted check bytes on input.");
        return 0;
    }
    m_incoming.ConsumeEnd(4);
    // Decompression follows the CRC check because the sender computes the CRC over the compressed
    // bytes. The inflated type byte and data then replace the contents of m_incoming.
    if (m_compressIn) {
        m_compressionBuffer.Clear();
        buffer_uncompress(&m_incoming, &m_compressionBuffer);
        m_incoming.Clear();
        m_incoming.Append(m_compressionBuffer.Ptr(), m_compressionBuffer.Length());
    }
    if (m_incoming.Length() < 1) {
        packet_disconnect("Packet integrity error.");
        return 0;
    }
    return (int)m_incoming.GetByte();
}

// ---------------------------------------------------------------------------------------------------------
// Session-key exchange

void OpenSsh::Ssh1KexStep()
{
    if (m_ssh1KexState == 0) {
        if (m_input.Length() == 0 && !m_quit) ssh_log1("Waiting for server public key.");
        if (!packet_read_expect(SSH_SMSG_PUBLIC_KEY)) return;
        ssh_log1("Received server public key.");
        unsigned char cookie[8];
        m_incoming.Get(cookie, 8);
        SshKey* serverKey = key_new(KEY_RSA1);
        SshKey* hostKey = key_new(KEY_RSA1);
        // From here on both keys belong to this method, so each early return before the encryption
        // below has to free them.
        if (!serverKey || !hostKey) {
            key_free(serverKey);
            key_free(hostKey);
            packet_disconnect("out of memory");
            return;
        }
        uint32_t sbits = packet_get_int();
        m_incoming.GetBignum1(serverKey->e);
        m_incoming.GetBignum1(serverKey->n);
        uint32_t hbits = packet_get_int();
        m_incoming.GetBignum1(hostKey->e);
        m_incoming.GetBignum1(hostKey->n);
        // The announced size is only compared and logged. Later decisions use the real size of the
        // modulus.
        if ((uint32_t)BN_num_bits(serverKey->n) != sbits) {
            ssh_log0("Warning: Server lies about size of server public key: actual size is %d bits vs. announced %d.",
                     BN_num_bits(serverKey->n), (int)sbits);
            ssh_log0("Warning: This may be due to an old implementation of ssh.");
        }
        if ((uint32_t)BN_num_bits(hostKey->n) != hbits) {
            ssh_log0("Warning: Server lies about size of server host key: actual size is %d bits vs. announced %d.",
                     BN_num_bits(hostKey->n), (int)hbits);
            ssh_log0("Warning: This may be due to an old implementation of ssh.");
        }
        // Kept for the session: ssh1_forward_open tests the bit of value 2 to know whether an
        // originator string follows in an open request.
        m_ssh1ProtocolFlags = packet_get_int();
        uint32_t supportedCiphers = packet_get_int();
        m_ssh1SupportedAuths = packet_get_int();
        if (!packet_check_eom()) {
            key_free(serverKey);
            key_free(hostKey);
            return;
        }
        ssh_log1("Received server public key (%d bits) and host key (%d bits).", BN_num_bits(serverKey->n),
                 BN_num_bits(hostKey->n));

        const char* host = GetHostAddress();
        // A changed key ends the connection before any secret is sent. An unknown key is accepted,
        // but at this point it is only remembered.
        SshKnownHosts::Result known = SshKnownHosts::Check(host, m_options.port, hostKey);
        char* fp = key_fingerprint(hostKey, SSH_FP_MD5, SSH_FP_HEX);
        if (known == SshKnownHosts::HOST_CHANGED) {
            ssh_log0("The host key of '%s' port %d has changed: offered rsa1 key %s.", host, m_options.port, fp ? fp : "");
            free(fp);
            key_free(serverKey);
            key_free(hostKey);
            packet_disconnect("Host key verification failed.");
            return;
        }
        if (known == SshKnownHosts::HOST_NEW) {
            ssh_log0("Host '%s' port %d is new: accepting its rsa1 key %s.", host, m_options.port, fp ? fp : "");
            // A separate copy is needed because hostKey is freed long before the server has shown,
            // in state 1, that it holds the matching private key. Only then is the copy written to
            // the known hosts.
            m_ssh1PendingHostKey = key_new(KEY_RSA1);
            if (m_ssh1PendingHostKey) {
                BN_copy(m_ssh1PendingHostKey->n, hostKey->n);
                BN_copy(m_ssh1PendingHostKey->e, hostKey->e);
            }
        }
        free(fp);

        // Session identifier: MD5 over both moduli and the cookie.
        int hlen = BN_num_bytes(hostKey->n), slen = BN_num_bytes(serverKey->n);
        // Both moduli must be 64 to 2048 bytes long, that is 512 to 16384 bits. These lengths size
        // the buffer below, and packet_disconnect doesn't leave this method, so m_quit is tested
        // afterwards.
        if (hlen < 64 || hlen > 2048) {
            packet_disconnect("derive_ssh1_session_id: bad host modulus (len %d)", hlen);
        } else if (slen < 64 || slen > 2048) {
            packet_disconnect("derive_ssh1_session_id: bad server modulus (len %d)", slen);
        }
        if (m_quit) {
            key_free(serverKey);
            key_free(hostKey);
            return;
        }
        unsigned char* nbuf = (unsigned char*)xmalloc(hlen + slen + 8);
        unsigned char sessionId[16];
        if (nbuf) {
            // The order is fixed: host modulus, server modulus, cookie. The server hashes the same
            // bytes, and any other order would give it a different identifier. With keys of 1024
            // and 768 bits the input is 128 + 96 + 8 = 232 bytes.
            BN_bn2bin(hostKey->n, nbuf);
            BN_bn2bin(serverKey->n, nbuf + hlen);
            memcpy(nbuf + hlen + slen, cookie, 8);
            SshDigest::Compute(SSH_DIGEST_MD5, nbuf, hlen + slen + 8, sessionId);
            free(nbuf);
        }
        arc4random_stir();
        if (!arc4random_ok()) {
            key_free(serverKey);
            key_free(hostKey);
            packet_disconnect("Couldn't obtain random bytes");
            return;
        }
        // m_ssh1SessionKey keeps the plain 32-byte key, which both ciphers are started with below.
        // Only the copy mixed with the session identifier travels to the server, which undoes the
        // XOR.
        arc4random_bytes(m_ssh1SessionKey, 32);
        unsigned char mixed[32];
        memcpy(mixed, m_ssh1SessionKey, 32);
        // The identifier is 16 bytes long, so only the first half of the key changes. This ties
        // the encrypted key to these two host and server keys and to this cookie.
        for (int i = 0; i < 16; i++) mixed[i] ^= sessionId[i];
        BIGNUM* key = BN_bin2bn(mixed, 32, nullptr);
        SecureWipe(mixed, sizeof mixed);
        if (!key) {
            ssh_log0("respond_to_rsa_challenge: BN_new failed");
            key_free(serverKey);
            key_free(hostKey);
            packet_disconnect("out of memory");
            return;
        }
        // Encrypt with the smaller key first, then with the larger.
        SshKey* first = BN_cmp(serverKey->n, hostKey->n) < 0 ? serverKey : hostKey;
        SshKey* second = first == serverKey ? hostKey : serverKey;
        // For example, a 768-bit server key and a 1024-bit host key pass, since 1024 is at least
        // 768 + 128 = 896. Two keys of 1024 bits are refused.
        if (BN_num_bits(second->n) < BN_num_bits(first->n) + SSH_KEY_BITS_RESERVED) {
            if (first == serverKey)
                packet_disconnect("respond_to_rsa_challenge: host_key %d < server_key %d + SSH_KEY_BITS_RESERVED %d",
                                  BN_num_bits(hostKey->n), BN_num_bits(serverKey->n), SSH_KEY_BITS_RESERVED);
            else
                packet_disconnect("respond_to_rsa_challenge: server_key %d < host_key %d + SSH_KEY_BITS_RESERVED %d",
                                  BN_num_bits(serverKey->n), BN_num_bits(hostKey->n), SSH_KEY_BITS_RESERVED);
        }
        // Encrypts in place, first with the smaller modulus, then with the larger. The server has
        // to undo the layers in the opposite order.
        bool ok = !m_quit && RsaPublicEncrypt(key, key, first->n, first->e) && RsaPublicEncrypt(key, key, second->n, second->e);
        key_free(serverKey);
        key_free(hostKey);
        if (!ok) {
            BN_clear_free(key);
            if (!m_quit) packet_disconnect("rsa_public_encrypt() failed");
            return;
        }

        // The cipher: the configured one when both sides accept it, else the first the server supports.
        // "none" is never chosen.
        int chosen = -1;
        int preferred = GetDefaultCipher();
        // Cipher numbers are bit positions in the server's mask. The range test excludes 0, which
        // is "none", and keeps the shift within 32 bits.
        if (preferred > 0 && preferred < 32 && (SSH_CIPHER_MASK_SSH1 & (1u << preferred)) && (supportedCiphers & (1u << preferred)))
            chosen = preferred;
        if (chosen < 0) {
            // The order of this list is the order of preference: a server offering Blowfish and
            // triple DES gets triple DES unless Blowfish was configured.
            for (int c : {SSH_CIPHER_3DES, SSH_CIPHER_BLOWFISH, SSH_CIPHER_DES}) {
                if (supportedCiphers & (1u << c)) {
                    chosen = c;
                    break;
                }
            }
        }
        if (chosen < 0) {
            BN_clear_free(key);
            packet_disconnect("No supported encryption: an unencrypted session is refused.");
            return;
        }
        m_ssh1Cipher = chosen;
        ssh_log1("Encryption type: %.100s", cipher_name(chosen));
        // This packet must leave before the cipher contexts are set up, because the server can't
        // decrypt anything until it has read the session key from it.
        packet_start(SSH_CMSG_SESSION_KEY);
        packet_put_char((unsigned)chosen);
        packet_put_raw(cookie, 8);
        packet_put_bignum(key);
        packet_put_int(3);  // screen number and host in forwarded opens
        BN_clear_free(key);
        packet_send();
        FlushToHost();
        ssh_log1("Sent encrypted session key.");

        const SshCipherDef* def = cipher_by_number(chosen);
        if (!def) {
            packet_disconnect("packet_set_encryption_key: unknown cipher number %d", chosen);
            return;
        }
        unsigned char zero[8] = {};
        // Both directions use the same key and a zero starting vector. From this point packets are
        // encrypted both ways, starting with the server's confirmation.
        if (!cipher_init(&m_sendCtx, def, m_ssh1SessionKey, 32, zero, 8, CIPHER_ENCRYPT) ||
            !cipher_init(&m_recvCtx, def, m_ssh1SessionKey, 32, zero, 8, CIPHER_DECRYPT)) {
            packet_disconnect("packet_set_encryption_key: unknown cipher number %d", chosen);
            return;
        }
        m_ssh1KexState = 1;
    }
    if (m_ssh1KexState == 1) {
        // A server without the right private keys can't recover the session key, so its reply
        // would not decrypt to a packet with a matching CRC. That is why the new host key is
        // stored only after this success.
        if (!packet_read_expect(SSH_SMSG_SUCCESS)) return;
        ssh_log1("Received encrypted confirmation.");
        if (m_ssh1PendingHostKey) {
            if (!SshKnownHosts::Store(GetHostAddress(), m_options.port, m_ssh1PendingHostKey))
                ssh_log0("known hosts: the key of '%s' port %d could not be stored", GetHostAddress(), m_options.port);
            key_free(m_ssh1PendingHostKey);
            m_ssh1PendingHostKey = nullptr;
        }
        m_ssh1KexState = 2;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Authentication

void OpenSsh::Ssh1AuthStep()
{
    if (m_ssh1SupportedAuths == 0) {
        packet_disconnect("ssh_userauth1: server supports no auth methods");
        return;
    }
    if (m_ssh1AuthState == 0) {
        const char* user = GetUserName();
        ssh_strlcpy(m_options.user, user ? user : "", sizeof m_options.user);
        packet_start(SSH_CMSG_USER);
        packet_put_cstring(m_options.user);
        packet_send();
        FlushToHost();
        m_ssh1AuthState = 1;
        return;
    }
    if (m_ssh1AuthState == 1) {
        int type = packet_read_poll(nullptr);
        if (type == 0) return;
        // The server may accept the user name alone, and then no password is sent. A failure here
        // is the normal reply and only means that a method has to be tried.
        if (type == SSH_SMSG_SUCCESS) {
            ssh_log1("Authentication succeeded (none).");
            m_authenticated = true;
            return;
        }
        if (type != SSH_SMSG_FAILURE) {
            packet_disconnect("Protocol error: got %d in response to SSH_CMSG_USER", type);
            return;
        }
        m_ssh1AuthState = 2;
    }
    if ((m_ssh1SupportedAuths & (1u << SSH_AUTH_PASSWORD)) && m_options.password_authentication && !m_options.batch_mode) {
        if (m_ssh1AuthState == 2) {
            ssh_log1("Doing password authentication.");
            if (m_sendCtx.plaintext) ssh_log0("WARNING: Encryption is disabled! Password will be transmitted in clear text.");
            const char* pw = GetPassword();
            size_t len = strlen(pw ? pw : "");
            // Rounds up to the next multiple of 32 so that the packet size doesn't reveal the
            // password length: 10 characters give 32 bytes, and 32 give 64. At least one zero byte
            // follows the text, where the server can end it.
            size_t padded = (m_compat & SSH_BUG_PASSWORDPAD) ? len : (len / 32 + 1) * 32;
            char* buf = (char*)calloc(1, padded + 1);
            if (!buf) return;
            memcpy(buf, pw ? pw : "", len);
            packet_start(SSH_CMSG_AUTH_PASSWORD);
            packet_put_string(buf, (uint32_t)padded);
            SecureWipe(buf, padded);
            free(buf);
            packet_send();
            // The packet buffer held the password as well, so it is wiped in addition to the
            // padded copy.
            m_outgoing.Wipe();
            FlushToHost();
            m_ssh1AuthState = 3;
            return;
        }
        int type = packet_read_poll(nullptr);
        if (type == 0) return;
        if (type == SSH_SMSG_SUCCESS) {
            ssh_log1("Authentication succeeded (password).");
            m_authenticated = true;
            return;
        }
        // There is no second attempt: any reply other than success ends the connection.
        packet_disconnect("Incorrect username or password.");
        return;
    }
    // Reached when the server doesn't offer passwords or the options rule them out. The flag keeps
    // the message from being logged again each time this step runs.
    if (!m_ssh1Denied) ssh_log0("Permission denied.");
    m_ssh1Denied = true;
}

// ---------------------------------------------------------------------------------------------------------
// Session

int OpenSsh::ssh1_read_reply()
{
    return packet_read_poll(nullptr);
}

// Sends the session requests in order: compression, pseudo-terminal, shell. It returns -1 while a
// reply is missing or after the connection has ended, and 0 once the shell has been requested. The
// loop lets one call pass through several states when replies are already in the input.
int OpenSsh::Ssh1SessionStep()
{
    for (;;) {
        switch (m_ssh1SessionState) {
        case 0:
            // Assumes that compression is skipped. Only a request really sent moves on to state 1,
            // so a level outside 1 to 9 leads straight to the pseudo-terminal.
            m_ssh1SessionState = 2;
            if (m_options.compression) {
                ssh_log1("Requesting compression at level %d.", m_options.compression_level);
                if (m_options.compression_level < 1 || m_options.compression_level > 9) {
                    ssh_log0("Compression level must be from 1 (fast) to 9 (slow, best).");
                } else {
                    packet_start(SSH_CMSG_REQUEST_COMPRESSION);
                    packet_put_int((uint32_t)m_options.compression_level);
                    packet_send();
                    FlushToHost();
                    m_ssh1SessionState = 1;
                }
            }
            break;
        case 1: {
            int type = ssh1_read_reply();
            if (type == 0) return -1;
            if (type == SSH_SMSG_SUCCESS) {
                if (m_compressOut || m_compressIn) {
                    packet_disconnect("Compression already enabled.");
                    return -1;
                }
                // Both directions switch together, right after the success packet, which itself
                // was still uncompressed. Starting earlier or later would put the two zlib streams
                // out of step.
                StartCompressOut(m_options.compression_level);
                StartCompressIn();
            } else if (type == SSH_SMSG_FAILURE) {
                ssh_log0("Warning: Remote host refused compression.");
            } else {
                packet_disconnect("Protocol error waiting for compression response.");
                return -1;
            }
            m_ssh1SessionState = 2;
            break;
        }
        case 2: {
            ssh_log1("Requesting pty.");
            packet_start(SSH_CMSG_REQUEST_PTY);
            packet_put_cstring(GetTerminalType() ? GetTerminalType() : "");
            // Rows go before columns, the order in which the server reads them.
            packet_put_int((uint32_t)GetRows());
            packet_put_int((uint32_t)GetColumns());
            packet_put_int(0);
            packet_put_int(0);
            packet_put_char(0);  // end of terminal modes
            packet_send();
            FlushToHost();
            m_ssh1SessionState = 3;
            break;
        }
        case 3: {
            int type = ssh1_read_reply();
            if (type == 0) return -1;
            if (type == SSH_SMSG_FAILURE) {
                // Without a pseudo-terminal the shell is still requested: the session must not stall here.
                ssh_log0("Warning: Remote host failed or refused to allocate a pseudo tty.");
            } else if (type != SSH_SMSG_SUCCESS) {
                packet_disconnect("Protocol error waiting for pty request response.");
                return -1;
            }
            m_ssh1SessionState = 4;
            break;
        }
        case 4:
            ssh_log1("Requesting shell.");
            packet_start(SSH_CMSG_EXEC_SHELL);
            packet_send();
            FlushToHost();
            // No reply to the shell request is awaited. The next packets are the shell's output,
            // handled through the dispatch table.
            m_ssh1SessionState = 5;
            return 0;
        default:
            return 0;
        }
        // A send can end the connection, for instance when no random padding is available; without
        // this test the loop would go on building requests.
        if (m_quit) return -1;
    }
}

// Connects the message types of a running session with their handlers. Standard error shares the
// handler of standard output, so both appear on the terminal in the order they arrive, and
// requests to open a connection go to one handler that refuses them.
void OpenSsh::InstallSession1Dispatch()
{
    dispatch_init(nullptr);
    dispatch_set(SSH_SMSG_STDOUT_DATA, &OpenSsh::ssh1_stdout_data);
    dispatch_set(SSH_SMSG_STDERR_DATA, &OpenSsh::ssh1_stdout_data);
    dispatch_set(SSH_SMSG_EXITSTATUS, &OpenSsh::ssh1_exit_status);
    dispatch_range(SSH_MSG_CHANNEL_OPEN_CONFIRMATION, SSH_MSG_CHANNEL_CLOSE_CONFIRMATION, &OpenSsh::ssh1_channel_message);
    dispatch_set(SSH_SMSG_X11_OPEN, &OpenSsh::ssh1_forward_open);
    dispatch_set(SSH_SMSG_AGENT_OPEN, &OpenSsh::ssh1_forward_open);
    dispatch_set(SSH_MSG_PORT_OPEN, &OpenSsh::ssh1_forward_open);
}

void OpenSsh::ssh1_stdout_data(int, uint32_t, void*)
{
    uint32_t len = 0;
    unsigned char* data = packet_get_string(&len);
    // The end of the packet is checked before anything is shown, so a message with surplus bytes
    // produces no terminal output.
    if (!packet_check_eom()) {
        free(data);
        return;
    }
    if (data) {
        TerminalWrite(data, len);
        SecureWipe(data, len);
        free(data);
    }
}

void OpenSsh::ssh1_exit_status(int, uint32_t, void*)
{
    uint32_t status = packet_get_int();
    if (!packet_check_eom()) return;
    // The confirmation goes out before m_exitStatus is set, so the server has it before anything
    // acts on the status.
    packet_start(SSH_CMSG_EXIT_CONFIRMATION);
    packet_send();
    FlushToHost();
    // All bits set would turn into -1 as an int, so that value is reported as 255.
    m_exitStatus = status == 0xFFFFFFFFu ? 255 : (int)status;
}

void OpenSsh::ssh1_channel_message(int type, uint32_t, void*)
{
    // The protocol-1 session uses no channel: every channel message names one that does not exist.
    int id = (int)packet_get_int();
    switch (type) {
    case SSH_MSG_CHANNEL_OPEN_CONFIRMATION:
        packet_disconnect("Received open confirmation for non-opening channel %d.", id);
        break;
    case SSH_MSG_CHANNEL_OPEN_FAILURE:
        packet_disconnect("Received open failure for non-opening channel %d.", id);
        break;
    case SSH_MSG_CHANNEL_DATA:
        packet_disconnect("Received data for nonexistent channel %d.", id);
        break;
    case SSH_MSG_CHANNEL_CLOSE:
        // Types 24 and 25 have different meanings in versions 1.3 and 1.5, so only the wording
        // depends on m_ssh13. In both the connection ends.
        if (m_ssh13) packet_disconnect("Received close for nonexistent channel %d.", id);
        else packet_disconnect("Received ieof for nonexistent channel %d.", id);
        break;
    case SSH_MSG_CHANNEL_CLOSE_CONFIRMATION:
        if (m_ssh13) packet_disconnect("Received close confirmation for out-of-range channel %d.", id);
        else packet_disconnect("Received oclose for nonexistent channel %d.", id);
        break;
    default:
        packet_disconnect("protocol error: rcvd type %d", type);
        break;
    }
}

// Refuses each request of the server to open a connection towards the client. All fields are still
// read, since packet_check_eom accepts the packet only when nothing is left over. The server's own
// channel number comes first and is sent back so that it can match the refusal.
void OpenSsh::ssh1_forward_open(int type, uint32_t, void*)
{
    uint32_t remote = packet_get_int();
    if (type == SSH_MSG_PORT_OPEN) {
        char* host = (char*)packet_get_string(nullptr);
        uint32_t port = packet_get_int();
        // The originator is in the packet only if the server's protocol flags announced it.
        // Reading it without the flag would run past the end of the data.
        char* orig = (m_ssh1ProtocolFlags & 2) ? (char*)packet_get_string(nullptr) : nullptr;
        ssh_log1("port open from server: %s %u, originator %s", host ? host : "", port,
                 orig ? orig : "unknown (remote did not supply name)");
        free(host);
        free(orig);
    } else {
        if (type == SSH_SMSG_X11_OPEN) {
            ssh_log0("Warning: ssh server tried X11 forwarding.");
            if (m_ssh1ProtocolFlags & 2) free(packet_get_string(nullptr));
        } else {
            ssh_log0("Warning: ssh server tried agent forwarding.");
        }
        ssh_log0("Warning: this is probably a break in attempt by a malicious server.");
    }
    if (!packet_check_eom()) return;
    packet_start(SSH_MSG_CHANNEL_OPEN_FAILURE);
    packet_put_int(remote);
    packet_send();
}
