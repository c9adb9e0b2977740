/*
 * Tests SSH key blobs, fingerprints, RSA and DSS signature checks, and the known-hosts store.
 * OpenSSL makes fresh keys and signs with them; the tests copy only the public numbers into an
 * SshKey, pack the signature in its wire form and expect key_verify to answer 1, 0 or -1. The last
 * test works on a real file through the process-wide store path. The macro has to stand before the
 * OpenSSL headers, since it turns off deprecation warnings for the low-level RSA and DSA calls.
 */
#define OPENSSL_SUPPRESS_DEPRECATED
#include "OpenApps/OpenSsh/SshKey.h"

#include "OpenApps/OpenSsh/SshBuffer.h"
#include "OpenApps/OpenSsh/SshDigest.h"
#include "OpenApps/OpenSsh/SshKnownHosts.h"
#include "OpenApps/OpenSsh/SshSupport.h"

#include <openssl/bn.h>
#include <openssl/dsa.h>
#include <openssl/objects.h>
#include <openssl/rsa.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
// Holds one fresh RSA key twice: rsa with the private half for signing, key with the public
// numbers for verifying. The numbers are copied, so the destructor can free both.
struct RsaPair {
    RSA* rsa = nullptr;
    SshKey* key = nullptr;
    explicit RsaPair(int bits)
    {
        rsa = RSA_new();
        BIGNUM* e = BN_new();
        BN_set_word(e, 65537);
        RSA_generate_key_ex(rsa, bits, e, nullptr);
        BN_free(e);
        key = key_new(KEY_RSA);
        BN_copy(key->n, RSA_get0_n(rsa));
        BN_copy(key->e, RSA_get0_e(rsa));
    }
    ~RsaPair()
    {
        RSA_free(rsa);
        key_free(key);
    }
    // Signs the SHA-1 digest of data and returns the bare signature, as long as the modulus: 128
    // bytes for 1024 bits.
    std::vector<unsigned char> RawSign(const std::string& data)
    {
        unsigned char digest[20];
        SshDigest::Compute(SSH_DIGEST_SHA1, data.data(), data.size(), digest);
        std::vector<unsigned char> sig(RSA_size(rsa));
        unsigned len = 0;
        RSA_sign(NID_sha1, digest, 20, sig.data(), &len, rsa);
        sig.resize(len);
        return sig;
    }
    // Wraps a signature as two length-prefixed strings, name then bytes: 128 bytes under ssh-rsa
    // become 4 + 7 + 4 + 128 = 143.
    static std::vector<unsigned char> Blob(const std::vector<unsigned char>& raw, const char* name = "ssh-rsa")
    {
        SshBuffer b;
        b.PutCString(name);
        b.PutString(raw.data(), (uint32_t)raw.size());
        return std::vector<unsigned char>(b.Ptr(), b.Ptr() + b.Length());
    }
};

int Verify(const SshKey* key, const std::vector<unsigned char>& blob, const std::string& data, uint32_t compat = 0)
{
    return key_verify(key, blob.data(), (uint32_t)blob.size(), (const unsigned char*)data.data(), (uint32_t)data.size(), compat);
}

TEST(SshKeys, NamesAndBlobRoundTrip)
{
    EXPECT_EQ(key_type_from_name("ssh-rsa"), KEY_RSA);
    EXPECT_EQ(key_type_from_name("rsa1"), KEY_RSA1);
    EXPECT_EQ(key_type_from_name("ssh-dss"), KEY_DSA);
    EXPECT_EQ(key_type_from_name("ssh-ed25519"), KEY_UNSPEC);
    RsaPair pair(1024);
    unsigned char* blob = nullptr;
    uint32_t len = 0;
    ASSERT_EQ(key_to_blob(pair.key, &blob, &len), 1);
    SshKey* back = key_from_blob(blob, len);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(key_equal(back, pair.key), 1);
    key_free(back);
    // Bytes behind n: still a key.
    std::vector<unsigned char> longer(blob, blob + len);
    longer.push_back(0);
    back = key_from_blob(longer.data(), (uint32_t)longer.size());
    EXPECT_NE(back, nullptr);
    key_free(back);
    // Cut short: no key.
    EXPECT_EQ(key_from_blob(blob, len - 10), nullptr);
    free(blob);
    char* fp = key_fingerprint(pair.key, SSH_FP_MD5, SSH_FP_HEX);
    ASSERT_NE(fp, nullptr);
    // An MD5 digest has 16 bytes: 32 hex digits and 15 separators make 47.
    EXPECT_EQ(strlen(fp), 47u);
    free(fp);
    fp = key_fingerprint(pair.key, SSH_FP_SHA1, SSH_FP_BUBBLEBABBLE);
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(fp[0], 'x');
    EXPECT_EQ(fp[strlen(fp) - 1], 'x');
    free(fp);
}

TEST(SshKeys, RsaSignatureChecks)
{
    RsaPair pair(1024);
    const std::string data = "exchange hash";
    std::vector<unsigned char> raw = pair.RawSign(data);
    EXPECT_EQ(Verify(pair.key, RsaPair::Blob(raw), data), 1);
    EXPECT_EQ(Verify(pair.key, RsaPair::Blob(raw), "another hash"), 0);
    // A wrong algorithm name or a stray byte at the end is an error, -1, while a well-formed
    // signature over other data is merely invalid, 0.
    EXPECT_EQ(Verify(pair.key, RsaPair::Blob(raw, "ssh-dss"), data), -1);
    std::vector<unsigned char> trailing = RsaPair::Blob(raw);
    trailing.push_back(1);
    EXPECT_EQ(Verify(pair.key, trailing, data), -1);
    EXPECT_EQ(key_verify(pair.key, raw.data(), 0, nullptr, 0, 0), -1);

    // A signature whose first byte is zero, sent one byte short, is padded and verified.
    std::string d;
    // This kind of RSA signature is deterministic, so the message has to change to get another
    // one. Roughly one in 256 or more starts with a zero byte, so 5000 tries are ample.
    for (int i = 0; i < 5000; i++) {
        d = "hash " + std::to_string(i);
        raw = pair.RawSign(d);
        if (raw[0] == 0) break;
    }
    ASSERT_EQ(raw[0], 0);
    // Leaves 127 of the 128 bytes, as a signer that drops leading zeros would send it.
    std::vector<unsigned char> shorter(raw.begin() + 1, raw.end());
    EXPECT_EQ(Verify(pair.key, RsaPair::Blob(shorter), d), 1);
}

TEST(SshKeys, RsaModulusMinimum)
{
    // Both sizes give 96-byte signatures, so only the bit count of the modulus separates the
    // refused 767 from the accepted 768.
    for (int bits : {767, 768}) {
        RsaPair pair(bits);
        const std::string data = "x";
        EXPECT_EQ(Verify(pair.key, RsaPair::Blob(pair.RawSign(data)), data), bits >= 768 ? 1 : -1) << bits;
    }
}

TEST(SshKeys, DssSignatureBareBlobOnlyWithCompatFlag)
{
    DSA* dsa = DSA_new();
    // 1024-bit parameters come with a 160-bit q, so r and s take at most 20 bytes each.
    ASSERT_EQ(DSA_generate_parameters_ex(dsa, 1024, nullptr, 0, nullptr, nullptr, nullptr), 1);
    ASSERT_EQ(DSA_generate_key(dsa), 1);
    SshKey* key = key_new(KEY_DSA);
    const BIGNUM *p, *q, *g, *y;
    DSA_get0_pqg(dsa, &p, &q, &g);
    DSA_get0_key(dsa, &y, nullptr);
    BN_copy(key->p, p);
    BN_copy(key->q, q);
    BN_copy(key->g, g);
    BN_copy(key->y, y);
    const std::string data = "dss data";
    unsigned char digest[20];
    SshDigest::Compute(SSH_DIGEST_SHA1, data.data(), data.size(), digest);
    DSA_SIG* sig = DSA_do_sign(digest, 20, dsa);
    const BIGNUM *r, *s;
    DSA_SIG_get0(sig, &r, &s);
    std::vector<unsigned char> bare(40, 0);
    // BN_bn2bin drops leading zeros, so each number is right-aligned in its 20-byte half: a
    // 19-byte r starts at offset 1, a 19-byte s at 21.
    BN_bn2bin(r, bare.data() + 20 - BN_num_bytes(r));
    BN_bn2bin(s, bare.data() + 40 - BN_num_bytes(s));
    EXPECT_EQ(Verify(key, bare, data, SSH_BUG_SIGBLOB), 1);
    EXPECT_EQ(Verify(key, bare, data, 0), -1);
    SshBuffer b;
    b.PutCString("ssh-dss");
    b.PutString(bare.data(), 40);
    EXPECT_EQ(Verify(key, std::vector<unsigned char>(b.Ptr(), b.Ptr() + b.Length()), data, 0), 1);
    DSA_SIG_free(sig);
    DSA_free(dsa);
    key_free(key);
}

TEST(SshKnownHostsStore, KeyedByHostAndPort)
{
    std::string path = std::string("Z:") + (std::getenv("OLVAREN_BUILD_DIR") ? std::getenv("OLVAREN_BUILD_DIR") : "/tmp") +
                       "/ssh-known-hosts-unit";
    std::remove(path.c_str());
    SshKnownHosts::SetPath(path);
    RsaPair a(1024), b(1024);
    EXPECT_EQ(SshKnownHosts::Check("127.0.0.1", 22, a.key), SshKnownHosts::HOST_NEW);
    ASSERT_TRUE(SshKnownHosts::Store("127.0.0.1", 22, a.key));
    EXPECT_EQ(SshKnownHosts::Check("127.0.0.1", 22, a.key), SshKnownHosts::HOST_OK);
    EXPECT_EQ(SshKnownHosts::Check("127.0.0.1", 22, b.key), SshKnownHosts::HOST_CHANGED);
    // Another port or host spelling is a different server, so key b is new there and not a changed
    // key; localhost is not resolved to 127.0.0.1.
    EXPECT_EQ(SshKnownHosts::Check("127.0.0.1", 2222, b.key), SshKnownHosts::HOST_NEW);
    EXPECT_EQ(SshKnownHosts::Check("localhost", 22, b.key), SshKnownHosts::HOST_NEW);
    ASSERT_TRUE(SshKnownHosts::Store("127.0.0.1", 2222, b.key));
    // Replacing one entry keeps the other.
    ASSERT_TRUE(SshKnownHosts::Store("127.0.0.1", 22, b.key));
    EXPECT_EQ(SshKnownHosts::Check("127.0.0.1", 22, b.key), SshKnownHosts::HOST_OK);
    EXPECT_EQ(SshKnownHosts::Check("127.0.0.1", 2222, b.key), SshKnownHosts::HOST_OK);
    std::remove(path.c_str());
}
} // namespace
