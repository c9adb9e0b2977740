/*
 * Exercises cipher lookup, cipher contexts and MACs, checking results against a second context,
 * the crypto library's own output or published vectors. A context is set up by cipher_init, which
 * fixes key, IV and direction, then fed through cipher_encrypt for both encrypting and decrypting,
 * and finally released by cipher_cleanup. Successive calls on one context continue one stream. The
 * MAC tests fill an SshMac with mac_init and lend it a key buffer that stays on the test's stack.
 */
#include "OpenApps/OpenSsh/SshCipher.h"

#include "OpenApps/OpenSsh/SshSupport.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
std::string Hex(const unsigned char* p, size_t n)
{
    std::string s;
    // Two hex digits plus the terminating zero that snprintf writes.
    char b[3];
    for (size_t i = 0; i < n; i++) {
        snprintf(b, sizeof b, "%02x", p[i]);
        s += b;
    }
    return s;
}

TEST(SshCiphers, LookupByNameIgnoresCaseMacNamesDoNot)
{
    const SshCipherDef* c = cipher_by_name("AES128-CBC");
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->name, "aes128-cbc");
    EXPECT_EQ(cipher_by_name("aes512-cbc"), nullptr);
    EXPECT_EQ(mac_init(nullptr, "HMAC-SHA1"), -1);
    EXPECT_EQ(mac_init(nullptr, "hmac-sha1"), 0);
    EXPECT_STREQ(cipher_name(3), "3des");
    // A number without a table entry gives a printable text instead of null.
    EXPECT_STREQ(cipher_name(5), "<unknown>");
    // 1 + 4 + 8 + 64 = 77 = 0x4D, the bits for none, DES, 3DES and Blowfish.
    EXPECT_EQ(SSH_CIPHER_MASK_SSH1, (1u << 0) | (1u << 2) | (1u << 3) | (1u << 6));
}

// Every SSH-2 cipher the client proposes: what one context encrypts, a second decrypts back.
TEST(SshCiphers, EveryCipherRoundTrips)
{
    const char* names[] = {"3des-cbc", "blowfish-cbc", "cast128-cbc", "arcfour", "aes128-cbc", "aes192-cbc",
                           "aes256-cbc", SSH_RIJNDAEL_CBC_NAME, "aes128-ctr", "aes192-ctr", "aes256-ctr",
                           "des", "3des", "blowfish"};
    unsigned char key[32], iv[16];
    for (int i = 0; i < 32; i++) key[i] = (unsigned char)(i * 13 + 1);
    for (int i = 0; i < 16; i++) iv[i] = (unsigned char)(i * 5 + 3);
    // 96 is a multiple of both 8 and 16, so it is whole blocks for every cipher in the list.
    std::vector<unsigned char> plain(96);
    for (size_t i = 0; i < plain.size(); i++) plain[i] = (unsigned char)i;
    for (const char* name : names) {
        const SshCipherDef* c = cipher_by_name(name);
        ASSERT_NE(c, nullptr) << name;
        // SSH-2 entries share one number and are keyed with exactly their key_len. The protocol-1
        // names at the end of the list have numbers of their own and are handed all 32 bytes.
        unsigned keylen = c->number == SSH_CIPHER_SSH2 ? c->key_len : 32;
        SshCipherCtx enc, dec;
        ASSERT_TRUE(cipher_init(&enc, c, key, keylen, iv, 16, CIPHER_ENCRYPT)) << name;
        ASSERT_TRUE(cipher_init(&dec, c, key, keylen, iv, 16, CIPHER_DECRYPT)) << name;
        std::vector<unsigned char> ct(plain.size()), back(plain.size());
        // Two calls, as the packet layer makes them (first block, then the rest).
        ASSERT_TRUE(cipher_encrypt(&enc, ct.data(), plain.data(), 16)) << name;
        ASSERT_TRUE(cipher_encrypt(&enc, ct.data() + 16, plain.data() + 16, 80)) << name;
        // A cipher that merely copied its input would pass the round trip, so the ciphertext must
        // also differ.
        EXPECT_NE(ct, plain) << name;
        // Decrypting in one call what was encrypted in two (16 + 80 bytes) works only if the
        // encrypting context carried its chaining value, counter or key stream position across the
        // calls.
        ASSERT_TRUE(cipher_encrypt(&dec, back.data(), ct.data(), 96)) << name;
        EXPECT_EQ(back, plain) << name;
        cipher_cleanup(&enc);
        cipher_cleanup(&dec);
    }
}

TEST(SshCiphers, AesCounterModeMatchesTheLibraryAndWraps)
{
    unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    unsigned char iv[16];
    memset(iv, 0xFF, sizeof iv);
    // The first block uses the counter 10 FF .. FF. The next increment must carry through fifteen
    // bytes to give 11 00 .. 00, so a carry that stops early shows up from the second block on.
    iv[0] = 0x10;
    // 4160 bytes are 260 blocks, so after the long carry the lowest counter byte runs over once
    // more, and the last block uses 11 00 .. 01 02.
    std::vector<unsigned char> plain(4096 + 64, 0x5A), mine(plain.size()), lib(plain.size());
    SshCipherCtx ctx;
    ASSERT_TRUE(cipher_init(&ctx, cipher_by_name("aes128-ctr"), key, 16, iv, 16, CIPHER_ENCRYPT));
    ASSERT_TRUE(cipher_encrypt(&ctx, mine.data(), plain.data(), (unsigned)plain.size()));
    EVP_CIPHER_CTX* e = EVP_CIPHER_CTX_new();
    int out = 0;
    EVP_EncryptInit_ex(e, EVP_aes_128_ctr(), nullptr, key, iv);
    EVP_EncryptUpdate(e, lib.data(), &out, plain.data(), (int)plain.size());
    EVP_CIPHER_CTX_free(e);
    EXPECT_EQ(mine, lib);

    // A counter of all ones wraps to all zeros after one block.
    memset(iv, 0xFF, sizeof iv);
    ASSERT_TRUE(cipher_init(&ctx, cipher_by_name("aes128-ctr"), key, 16, iv, 16, CIPHER_ENCRYPT));
    unsigned char block[16] = {};
    // Source and destination are the same buffer, so this also runs the cipher in place.
    ASSERT_TRUE(cipher_encrypt(&ctx, block, block, 16));
    unsigned char zero[16] = {};
    // The context holds the counter for the next block, not the one just used: FF .. FF plus one
    // is zero.
    EXPECT_EQ(memcmp(ctx.counter, zero, 16), 0);
    cipher_cleanup(&ctx);
}

TEST(SshCiphers, WholeBlocksOnlyAndShortKeysRefused)
{
    unsigned char key[32] = {}, iv[16] = {}, buf[16] = {};
    SshCipherCtx ctx;
    ASSERT_TRUE(cipher_init(&ctx, cipher_by_name("aes128-cbc"), key, 16, iv, 16, CIPHER_ENCRYPT));
    EXPECT_FALSE(cipher_encrypt(&ctx, buf, buf, 15));
    // The key array has 32 bytes, but only 16 are declared, so the refusal must come from keylen.
    // The next check does the same for an IV shorter than the 16-byte block.
    EXPECT_FALSE(cipher_init(&ctx, cipher_by_name("aes256-cbc"), key, 16, iv, 16, CIPHER_ENCRYPT));
    EXPECT_FALSE(cipher_init(&ctx, cipher_by_name("aes128-cbc"), key, 16, iv, 8, CIPHER_ENCRYPT));
    // The last two inits were refused, so cleanup has to cope with a context in that state.
    cipher_cleanup(&ctx);
}

TEST(SshCiphers, ProtocolOneTripleDesUsesTheFirst24KeyBytes)
{
    unsigned char key[32];
    for (int i = 0; i < 32; i++) key[i] = (unsigned char)(0x30 + i);
    unsigned char block[8] = {'o', 'l', 'v', 'a', 'r', 'e', 'n', '!'};
    unsigned char a[8], b[8], lib[8];
    SshCipherCtx c32, c24;
    // Protocol-1 3DES is set up without an IV; its chaining starts from zero.
    ASSERT_TRUE(cipher_init(&c32, cipher_by_name("3des"), key, 32, nullptr, 0, CIPHER_ENCRYPT));
    ASSERT_TRUE(cipher_init(&c24, cipher_by_name("3des"), key, 24, nullptr, 0, CIPHER_ENCRYPT));
    ASSERT_TRUE(cipher_encrypt(&c32, a, block, 8));
    ASSERT_TRUE(cipher_encrypt(&c24, b, block, 8));
    EXPECT_EQ(memcmp(a, b, 8), 0);
    // One block with zero chaining values is plain E-D-E.
    EVP_CIPHER_CTX* e = EVP_CIPHER_CTX_new();
    int out = 0;
    // A single block confirms the order of the three keys and operations, but cannot tell how
    // chaining runs between blocks, since nothing has been chained yet.
    EVP_EncryptInit_ex(e, EVP_des_ede3_ecb(), nullptr, key, nullptr);
    EVP_CIPHER_CTX_set_padding(e, 0);
    EVP_EncryptUpdate(e, lib, &out, block, 8);
    EVP_CIPHER_CTX_free(e);
    EXPECT_EQ(memcmp(a, lib, 8), 0);
    cipher_cleanup(&c32);
    cipher_cleanup(&c24);
}

TEST(SshMacs, HmacVectorsAndLengths)
{
    // RFC 2202 / RFC 2104 test case 1.
    unsigned char k20[20], out[20];
    memset(k20, 0x0b, sizeof k20);
    SshHmac h;
    SshDigest inner;
    ASSERT_TRUE(h.Init(SSH_DIGEST_SHA1, k20, 20));
    h.Start(&inner);
    inner.Update("Hi There", 8);
    h.Finish(&inner, out);
    EXPECT_EQ(Hex(out, 20), "b617318655057264e28bc0b6fb378c8ef146be00");
    // The same h and inner now switch from SHA-1 to MD5: Init replaces both pads, and Start hands
    // the new type to inner. The MD5 vector has a 16-byte key, hence only part of k20.
    ASSERT_TRUE(h.Init(SSH_DIGEST_MD5, k20, 16));
    h.Start(&inner);
    inner.Update("Hi There", 8);
    h.Finish(&inner, out);
    EXPECT_EQ(Hex(out, 16), "9294727a3638bb1c13f48ef8158bfc9d");

    struct Case {
        const char* name;
        unsigned mac_len, key_len;
    };
    // The names ending in -96 cut the MAC to 12 bytes (96 bits) but still take a key as long as
    // the full digest.
    for (Case c : {Case{"hmac-sha1", 20, 20}, Case{"hmac-sha1-96", 12, 20}, Case{"hmac-md5", 16, 16},
                   Case{"hmac-md5-96", 12, 16}, Case{"hmac-ripemd160", 20, 20}, Case{SSH_RIPEMD160_MAC_NAME, 20, 20}}) {
        SshMac m;
        ASSERT_EQ(mac_init(&m, c.name), 0) << c.name;
        EXPECT_EQ(m.mac_len, c.mac_len) << c.name;
        EXPECT_EQ(m.key_len, c.key_len) << c.name;
        EXPECT_EQ(mac_compute(&m, 0, (const unsigned char*)"x", 1), nullptr);  // no key yet
        m.key = k20;
        // The refused call above must not count as keying. With the key now in place, this call
        // has to key the HMAC itself, because mac_setkey was never called.
        EXPECT_NE(mac_compute(&m, 7, (const unsigned char*)"x", 1), nullptr) << c.name;
        m.key = nullptr;
    }
}

TEST(SshMacs, SequenceNumberIsPartOfTheMac)
{
    unsigned char key[20];
    memset(key, 0x42, sizeof key);
    SshMac m;
    ASSERT_EQ(mac_init(&m, "hmac-sha1"), 0);
    m.key = key;
    const unsigned char* a = mac_compute(&m, 1, (const unsigned char*)"data", 4);
    // Turned into text before the next mac_compute, which may reuse the buffer that a points to.
    std::string first = Hex(a, 20);
    std::string second = Hex(mac_compute(&m, 2, (const unsigned char*)"data", 4), 20);
    EXPECT_NE(first, second);
    // The MAC of sequence number 1 is HMAC(key, 00 00 00 01 || data).
    SshHmac h;
    SshDigest inner;
    h.Init(SSH_DIGEST_SHA1, key, 20);
    h.Start(&inner);
    // The length is given explicitly because the text starts with zero bytes: four of sequence
    // number, then four of data.
    inner.Update("\0\0\0\1data", 8);
    unsigned char out[20];
    h.Finish(&inner, out);
    EXPECT_EQ(first, Hex(out, 20));
    m.key = nullptr;
}
} // namespace
