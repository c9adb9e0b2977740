/*
 * Holds SSH public keys and does the work the key exchange needs from them: reading and writing
 * the wire blob, comparing, fingerprinting and checking signatures. A key arrives through
 * key_from_blob, which builds it with key_new, and ends in key_free. key_verify hands a signature
 * to the RSA or DSA routine according to the key's type, and both answer 1 for correct, 0 for
 * incorrect and -1 for an error. Blobs and fingerprints are returned in new memory that the caller
 * must free.
 */
#define OPENSSL_SUPPRESS_DEPRECATED
#include "OpenApps/OpenSsh/SshKey.h"

#include "OpenApps/OpenSsh/SshBuffer.h"
#include "OpenApps/OpenSsh/SshDigest.h"
#include "OpenApps/OpenSsh/SshSupport.h"
#include "foundation/util/SecureWipe.h"

#include <openssl/bn.h>
#include <openssl/dsa.h>
#include <openssl/err.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// RsaVerify refuses keys with a shorter modulus before it looks at the signature.
const int kMinRsaBits = 768;

BIGNUM* NewBn(const char* what)
{
    BIGNUM* b = BN_new();
    if (!b) ssh_log0("%s", what);
    return b;
}
} // namespace

// Allocates just the numbers the type uses, with value zero, and leaves the others null. A
// KEY_UNSPEC key has none at all, so its fields must not be read.
SshKey* key_new(int type)
{
    if (type < 0 || type > KEY_UNSPEC) {
        ssh_log0("key_new: bad key type %d", type);
        return nullptr;
    }
    SshKey* k = (SshKey*)calloc(1, sizeof(SshKey));
    if (!k) {
        ssh_log0("xmalloc: out of memory (allocating %lu bytes)", (unsigned long)sizeof(SshKey));
        return nullptr;
    }
    k->type = type;
    bool ok = true;
    if (type == KEY_RSA1 || type == KEY_RSA) {
        // The chain stops at the first failed allocation. The zeroed memory leaves the remaining
        // pointers null, so key_free can release a half-built key.
        ok = (k->n = NewBn("key_new: BN_new failed")) && (k->e = NewBn("key_new: BN_new failed"));
    } else if (type == KEY_DSA) {
        ok = (k->p = NewBn("key_new: BN_new failed")) && (k->q = NewBn("key_new: BN_new failed")) &&
             (k->g = NewBn("key_new: BN_new failed")) && (k->y = NewBn("key_new: BN_new failed"));
    }
    if (!ok) {
        key_free(k);
        return nullptr;
    }
    return k;
}

void key_free(SshKey* k)
{
    if (!k) return;
    // A bad type is only logged. The numbers are freed without regard to type, which works because
    // unused ones are null and BN_clear_free ignores null.
    if (k->type < 0 || k->type > KEY_UNSPEC) ssh_log0("key_free: bad key type %d", k->type);
    BN_clear_free(k->n);
    BN_clear_free(k->e);
    BN_clear_free(k->p);
    BN_clear_free(k->q);
    BN_clear_free(k->g);
    BN_clear_free(k->y);
    free(k);
}

// Takes both the short names and the wire names. It serves the negotiated host key name as well as
// the type string inside a blob. The comparison is exact and the name must not be null.
int key_type_from_name(const char* name)
{
    if (strcmp(name, "rsa1") == 0) return KEY_RSA1;
    if (strcmp(name, "rsa") == 0 || strcmp(name, "ssh-rsa") == 0) return KEY_RSA;
    if (strcmp(name, "dsa") == 0 || strcmp(name, "ssh-dss") == 0) return KEY_DSA;
    ssh_log2("key_type_from_name: unknown key type '%s'", name);
    return KEY_UNSPEC;
}

const char* key_ssh_name(const SshKey* k)
{
    if (k && k->type == KEY_RSA) return "ssh-rsa";
    if (k && k->type == KEY_DSA) return "ssh-dss";
    // Covers a null key and also KEY_RSA1, which has no name in this format.
    return "ssh-unknown";
}

// Reads the type name, then the numbers in the order key_to_blob writes them: e, n for RSA and p,
// q, g, y for DSA. The caller frees the result.
SshKey* key_from_blob(const unsigned char* blob, uint32_t len)
{
    SshBuffer b;
    b.Append(blob, len);
    char* ktype = (char*)b.GetString(nullptr);
    if (!ktype) return nullptr;
    int type = key_type_from_name(ktype);
    SshKey* key = nullptr;
    switch (type) {
    case KEY_RSA:
        key = key_new(type);
        if (key) {
            b.GetBignum2(key->e);
            b.GetBignum2(key->n);
        }
        break;
    case KEY_DSA:
        key = key_new(type);
        if (key) {
            b.GetBignum2(key->p);
            b.GetBignum2(key->q);
            b.GetBignum2(key->g);
            b.GetBignum2(key->y);
        }
        break;
    // An unknown type name gives an empty key, not null. input_kex_dh still turns it away, since a
    // negotiated host key type is never KEY_UNSPEC.
    case KEY_UNSPEC:
        key = key_new(type);
        break;
    default:
        ssh_log0("key_from_blob: cannot handle type %s", ktype);
        break;
    }
    // The reads above are not checked one by one, so this single test stands for all of them.
    if (key && b.ReadFailed()) {
        // A blob cut short is not a key.
        key_free(key);
        key = nullptr;
    }
    // Extra bytes after the last number are logged but do not reject the key.
    if (key && b.Length() > 0) ssh_log0("key_from_blob: remaining bytes in key blob %d", (int)b.Length());
    free(ktype);
    return key;
}

// Returns 1 on success and 0 on failure, when the outputs are left as they were. Passing a null
// blobp asks for the length alone, and the copy is freed again.
int key_to_blob(const SshKey* key, unsigned char** blobp, uint32_t* lenp)
{
    if (!key) {
        ssh_log0("key_to_blob: key == NULL");
        return 0;
    }
    SshBuffer b;
    switch (key->type) {
    case KEY_RSA:
        b.PutCString("ssh-rsa");
        b.PutBignum2(key->e);
        b.PutBignum2(key->n);
        break;
    case KEY_DSA:
        b.PutCString("ssh-dss");
        b.PutBignum2(key->p);
        b.PutBignum2(key->q);
        b.PutBignum2(key->g);
        b.PutBignum2(key->y);
        break;
    default:
        ssh_log0("key_to_blob: unsupported key type %d", key->type);
        return 0;
    }
    uint32_t len = b.Length();
    unsigned char* out = (unsigned char*)xmalloc(len);
    if (!out) return 0;
    memcpy(out, b.Ptr(), len);
    if (blobp) *blobp = out;
    else free(out);
    if (lenp) *lenp = len;
    return 1;  // the work buffer is wiped when it is released
}

// Compares the type and then the public numbers, so two keys read from different blobs are equal
// if their values are. Null keys and KEY_UNSPEC keys are never equal, not even to themselves.
int key_equal(const SshKey* a, const SshKey* b)
{
    if (!a || !b || a->type != b->type) return 0;
    switch (a->type) {
    case KEY_RSA1:
    case KEY_RSA:
        return a->n && b->n && BN_cmp(a->e, b->e) == 0 && BN_cmp(a->n, b->n) == 0;
    case KEY_DSA:
        return a->p && b->p && BN_cmp(a->p, b->p) == 0 && BN_cmp(a->q, b->q) == 0 && BN_cmp(a->g, b->g) == 0 &&
               BN_cmp(a->y, b->y) == 0;
    default:
        return 0;
    }
}

// Hashes the public key and returns the raw digest, with its length in lenp. The length is zeroed
// first, so a failure never leaves an old value there.
unsigned char* key_fingerprint_raw(const SshKey* k, int digest, uint32_t* lenp)
{
    if (lenp) *lenp = 0;
    SshDigestType type;
    if (digest == SSH_FP_SHA1) type = SSH_DIGEST_SHA1;
    else if (digest == SSH_FP_MD5) type = SSH_DIGEST_MD5;
    else {
        ssh_log0("key_fingerprint_raw: bad digest type %d", digest);
        return nullptr;
    }
    unsigned char* blob = nullptr;
    uint32_t len = 0;
    // The old RSA type is hashed as the bare bytes of n followed by e, without lengths or type
    // name. A 1024-bit n and e = 65537 give 128 + 3 = 131 bytes.
    if (k->type == KEY_RSA1) {
        int nlen = BN_num_bytes(k->n), elen = BN_num_bytes(k->e);
        len = nlen + elen;
        blob = (unsigned char*)xmalloc(len ? len : 1);
        if (blob) {
            BN_bn2bin(k->n, blob);
            BN_bn2bin(k->e, blob + nlen);
        }
    } else if (k->type == KEY_RSA || k->type == KEY_DSA) {
        // The result needs no test here, because a failure leaves blob null and the check below
        // catches that.
        key_to_blob(k, &blob, &len);
    } else {
        ssh_log0("key_fingerprint_raw: bad key type %d", k->type);
        return nullptr;
    }
    if (!blob) {
        ssh_log0("key_fingerprint_raw: blob is null");
        return nullptr;
    }
    // Twenty bytes hold the larger digest, SHA-1. MD5 fills 16 of them, and the reported length
    // says so.
    unsigned char* out = (unsigned char*)xmalloc(20);
    if (out && SshDigest::Compute(type, blob, len, out)) {
        if (lenp) *lenp = ssh_digest_size(type);
    } else if (out) {
        free(out);
        out = nullptr;
    }
    SecureWipe(blob, len);
    free(blob);
    return out;
}

// Writes the digest as pronounceable groups of vowels and consonants, with a running checksum that
// shifts the vowels. The text starts and ends with x, and an empty digest gives "xexax".
static char* BubbleBabble(const unsigned char* dgst, uint32_t len)
{
    static const char vowels[] = "aeiouy";
    static const char cons[] = "bcdfghklmnprstvzx";
    uint32_t rounds = (len / 2) + 1;
    // Six characters a round are exactly enough for an even length: 16 bytes make 9 rounds and 54
    // characters, namely 1 + 8 * 6 + 3 + 1 plus the closing zero.
    char* out = (char*)xmalloc(rounds * 6);
    if (!out) return nullptr;
    uint32_t seed = 1, j = 0;
    out[j++] = 'x';
    for (uint32_t i = 0; i < rounds; i++) {
        // All rounds but the last take two bytes. The last one takes the single byte left of an
        // odd length, or none for an even length, when only the checksum is written.
        if ((i + 1 < rounds) || (len % 2 != 0)) {
            unsigned b1 = dgst[2 * i];
            // The first byte is split into its top two, middle four and low two bits. The four
            // bits pick a consonant directly, and the two-bit parts are shifted by the checksum
            // modulo 6 to pick vowels.
            unsigned idx0 = (((b1 >> 6) & 3) + seed) % 6;
            unsigned idx1 = (b1 >> 2) & 15;
            unsigned idx2 = ((b1 & 3) + (seed / 6)) % 6;
            out[j++] = vowels[idx0];
            out[j++] = cons[idx1];
            out[j++] = vowels[idx2];
            if ((i + 1) < rounds) {
                unsigned b2 = dgst[(2 * i) + 1];
                out[j++] = cons[(b2 >> 4) & 15];
                out[j++] = '-';
                out[j++] = cons[b2 & 15];
                // The modulus keeps seed between 0 and 35, so both seed % 6 and seed / 6 stay
                // within the six vowels.
                seed = ((seed * 5) + ((b1 * 7) + b2)) % 36;
            }
        } else {
            out[j++] = vowels[seed % 6];
            // Index 16 is x, which four data bits can never select, so it marks a round without
            // data.
            out[j++] = cons[16];
            out[j++] = vowels[seed / 6];
        }
    }
    out[j++] = 'x';
    out[j] = 0;
    return out;
}

char* key_fingerprint(const SshKey* k, int digest, int representation)
{
    uint32_t len = 0;
    unsigned char* raw = key_fingerprint_raw(k, digest, &len);
    if (!raw) {
        ssh_log0("key_fingerprint: null from key_fingerprint_raw()");
        return nullptr;
    }
    char* out = nullptr;
    if (representation == SSH_FP_HEX) {
        // Three characters a byte plus one for the zero: 16 bytes take 49, and the finished text
        // has 47 characters.
        out = (char*)xmalloc(len * 3 + 1);
        if (out) {
            out[0] = 0;
            for (uint32_t i = 0; i < len; i++) snprintf(out + i * 3, 4, "%02x:", raw[i]);
            // Replaces the colon after the last byte with the end of the string. The test on len
            // avoids writing before the buffer when there are no bytes.
            if (len) out[len * 3 - 1] = 0;
        }
    } else if (representation == SSH_FP_BUBBLEBABBLE) {
        out = BubbleBabble(raw, len);
    } else {
        ssh_log0("key_fingerprint_ex: bad digest representation %d", representation);
    }
    free(raw);
    return out;
}

// ---------------------------------------------------------------------------------------------------------
// Signatures

namespace {
// DigestInfo prefixes (PKCS#1): SHA-1 and MD5.
const unsigned char kIdSha1[] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2b, 0x0e, 0x03, 0x02, 0x1a, 0x05, 0x00, 0x04, 0x14};
const unsigned char kIdMd5[] = {0x30, 0x20, 0x30, 0x0c, 0x06, 0x08, 0x2a, 0x86, 0x48, 0x86,
                                0xf7, 0x0d, 0x02, 0x05, 0x05, 0x00, 0x04, 0x10};

// Recovers the signed content with the public key and compares it with the expected prefix and a
// fresh digest of the data. Malformed input returns -1, while a failed decryption or comparison
// returns 0.
int RsaVerify(const SshKey* key, const unsigned char* signature, uint32_t signaturelen, const unsigned char* data,
              uint32_t datalen, uint32_t compat)
{
    if (!key || key->type != KEY_RSA || !key->n) {
        ssh_log0("ssh_rsa_verify: no RSA key");
        return -1;
    }
    int bits = BN_num_bits(key->n);
    if (bits < kMinRsaBits) {
        ssh_log0("ssh_rsa_verify: RSA modulus too small: %d < minimum %d bits", bits, kMinRsaBits);
        return -1;
    }
    SshBuffer b;
    b.Append(signature, signaturelen);
    char* ktype = (char*)b.GetString(nullptr);
    if (!ktype || strcmp("ssh-rsa", ktype) != 0) {
        ssh_log0("ssh_rsa_verify: cannot handle type %s", ktype ? ktype : "");
        free(ktype);
        return -1;
    }
    free(ktype);
    uint32_t len = 0;
    unsigned char* sigblob = b.GetString(&len);
    if (!sigblob) return -1;
    // The signature must be exactly a type name and one string, so anything left over rejects it.
    if (b.Length() != 0) {
        ssh_log0("ssh_rsa_verify: remaining bytes in signature %d", (int)b.Length());
        free(sigblob);
        return -1;
    }
    uint32_t modlen = (uint32_t)BN_num_bytes(key->n);
    if (len > modlen) {
        ssh_log0("ssh_rsa_verify: len %u > modlen %u", len, modlen);
        free(sigblob);
        return -1;
    }
    // A signature number with leading zero bytes may arrive shortened, but RSA decryption wants
    // the full modulus length. With a 256-byte modulus and 255 bytes received, the bytes move up
    // by one and a zero goes in front.
    if (len < modlen) {
        ssh_log1("ssh_rsa_verify: add padding: modlen %u > len %u", modlen, len);
        unsigned char* p = (unsigned char*)xrealloc(sigblob, modlen);
        if (!p) {
            // A failed reallocation leaves the old block alive, so it still has to be freed.
            free(sigblob);
            return -1;
        }
        sigblob = p;
        memmove(sigblob + (modlen - len), sigblob, len);
        memset(sigblob, 0, modlen - len);
        len = modlen;
    }
    SshDigestType dt = (compat & SSH_BUG_RSASIGMD5) ? SSH_DIGEST_MD5 : SSH_DIGEST_SHA1;
    unsigned char digest[20];
    if (!SshDigest::Compute(dt, data, datalen, digest)) {
        ssh_log0("ssh_rsa_verify: EVP_get_digestbynid %d failed", (int)dt);
        free(sigblob);
        return -1;
    }
    unsigned hashlen = ssh_digest_size(dt);
    const unsigned char* oid = dt == SSH_DIGEST_MD5 ? kIdMd5 : kIdSha1;
    unsigned oidlen = dt == SSH_DIGEST_MD5 ? sizeof kIdMd5 : sizeof kIdSha1;

    int ret = 0;
    RSA* rsa = RSA_new();
    BIGNUM* n = BN_dup(key->n);
    BIGNUM* e = BN_dup(key->e);
    unsigned char* decrypted = (unsigned char*)xmalloc(modlen);
    if (!rsa || !n || !e || !decrypted || RSA_set0_key(rsa, n, e, nullptr) != 1) {
        BN_free(n);
        BN_free(e);
        ret = -1;
    } else {
        // RSA_set0_key has taken both numbers over, and RSA_free will release them. Had it failed,
        // they would still be ours, hence the frees in the other branch.
        n = e = nullptr;
        int dlen = RSA_public_decrypt((int)len, sigblob, decrypted, rsa, RSA_PKCS1_PADDING);
        if (dlen < 0) {
            char err[256];
            ERR_error_string_n(ERR_get_error(), err, sizeof err);
            ssh_log0("RSA_public_decrypt failed: %s", err);
        } else if (len < 1 || len > modlen) {
            ssh_log0("bad siglen");
        } else if ((unsigned)dlen != oidlen + hashlen) {
            ssh_log0("bad decrypted len: %d != %d + %d", dlen, (int)oidlen, (int)hashlen);
        } else if (memcmp(decrypted, oid, oidlen) != 0) {
            ssh_log0("oid mismatch");
        } else if (memcmp(decrypted + oidlen, digest, hashlen) != 0) {
            ssh_log0("hash mismatch");
        } else {
            ret = 1;
        }
    }
    if (decrypted) {
        SecureWipe(decrypted, modlen);
        free(decrypted);
    }
    if (rsa) RSA_free(rsa);
    SecureWipe(sigblob, len);
    free(sigblob);
    SecureWipe(digest, sizeof digest);
    if (ret >= 0) ssh_log1("ssh_rsa_verify: signature %scorrect", ret ? "" : "in");
    return ret;
}

// Splits the signature into r and s and lets the library check them against the SHA-1 digest of
// the data.
int DssVerify(const SshKey* key, const unsigned char* signature, uint32_t signaturelen, const unsigned char* data,
              uint32_t datalen, uint32_t compat)
{
    if (!key || key->type != KEY_DSA || !key->p) {
        ssh_log0("ssh_dss_verify: no DSA key");
        return -1;
    }
    unsigned char* sigblob = nullptr;
    uint32_t len = 0;
    // Peers with this compatibility bit send the bare 40 bytes, without the type name and string
    // length that are expected otherwise.
    if (compat & SSH_BUG_SIGBLOB) {
        sigblob = (unsigned char*)xmalloc(signaturelen ? signaturelen : 1);
        if (!sigblob) return -1;
        memcpy(sigblob, signature, signaturelen);
        len = signaturelen;
    } else {
        SshBuffer b;
        b.Append(signature, signaturelen);
        char* ktype = (char*)b.GetString(nullptr);
        if (!ktype || strcmp("ssh-dss", ktype) != 0) {
            ssh_log0("ssh_dss_verify: cannot handle type %s", ktype ? ktype : "");
            free(ktype);
            return -1;
        }
        free(ktype);
        sigblob = b.GetString(&len);
        if (!sigblob) return -1;
        if (b.Length() != 0) {
            ssh_log0("ssh_dss_verify: remaining bytes in signature %d", (int)b.Length());
            free(sigblob);
            return -1;
        }
    }
    // Two numbers of 20 bytes each, r then s. The check must precede the two reads below, which
    // take fixed offsets.
    if (len != 40) {
        ssh_log0("bad sigbloblen %u != SIGBLOB_LEN", len);
        free(sigblob);
        return -1;
    }
    int ret = -1;
    DSA_SIG* sig = DSA_SIG_new();
    BIGNUM* r = BN_bin2bn(sigblob, 20, nullptr);
    BIGNUM* s = BN_bin2bn(sigblob + 20, 20, nullptr);
    DSA* dsa = DSA_new();
    BIGNUM *p = BN_dup(key->p), *q = BN_dup(key->q), *g = BN_dup(key->g), *y = BN_dup(key->y);
    if (!sig) ssh_log0("ssh_dss_verify: DSA_SIG_new failed");
    if (!r || !s) ssh_log0("ssh_dss_verify: BN_new failed");
    unsigned char digest[20];
    SshDigest::Compute(SSH_DIGEST_SHA1, data, datalen, digest);
    if (sig && r && s && dsa && p && q && g && y && DSA_SIG_set0(sig, r, s) == 1) {
        // Each successful set0 call takes over the numbers given to it, so their pointers are
        // nulled at once. Whatever is still non-null at the end belongs to this function, and
        // BN_free ignores the rest.
        r = s = nullptr;
        if (DSA_set0_pqg(dsa, p, q, g) == 1) {
            p = q = g = nullptr;
            if (DSA_set0_key(dsa, y, nullptr) == 1) {
                y = nullptr;
                ret = DSA_do_verify(digest, 20, sig, dsa);
            }
        }
    }
    BN_free(r);
    BN_free(s);
    BN_free(p);
    BN_free(q);
    BN_free(g);
    BN_free(y);
    if (sig) DSA_SIG_free(sig);
    if (dsa) DSA_free(dsa);
    SecureWipe(sigblob, len);
    free(sigblob);
    if (ret < 0) ret = -1;
    ssh_log1("ssh_dss_verify: signature %s", ret == 1 ? "correct" : ret == 0 ? "incorrect" : "error");
    return ret;
}
} // namespace

// Callers must compare the result with 1, since -1 also counts as true in a plain test. An empty
// signature is an error straight away, and so is a type without a verifier here, such as KEY_RSA1.
// The key must not be null.
int key_verify(const SshKey* key, const unsigned char* sig, uint32_t siglen, const unsigned char* data,
               uint32_t datalen, uint32_t compat)
{
    if (siglen == 0) return -1;
    switch (key->type) {
    case KEY_RSA: return RsaVerify(key, sig, siglen, data, datalen, compat);
    case KEY_DSA: return DssVerify(key, sig, siglen, data, datalen, compat);
    default:
        ssh_log0("key_verify: invalid key type %d", key->type);
        return -1;
    }
}
