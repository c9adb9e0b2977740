/*
 * Encrypts, decrypts and authenticates SSH packet data on top of OpenSSL's EVP layer. A cipher is
 * looked up in a static table by name or number, cipher_init binds that row to a key, IV and
 * direction, and cipher_encrypt then runs whole blocks through the context in whichever direction
 * was chosen. The context carries its chaining value or counter from call to call, so data must be
 * passed in stream order. MACs follow a similar path: mac_init fills in the digest and lengths,
 * the caller supplies the key, and mac_compute keys the HMAC on first use.
 */
#define OPENSSL_SUPPRESS_DEPRECATED
#include "OpenApps/OpenSsh/SshCipher.h"

#include "OpenApps/OpenSsh/SshSupport.h"
#include "foundation/util/SecureWipe.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <strings.h>

namespace {
const EVP_CIPHER* NoCipher() { return EVP_enc_null(); }

// Each row holds the name, number, block size, key length, kind and EVP getter. The block size is
// also the shortest IV accepted, and the key length is a minimum: "blowfish" raises OpenSSL's
// default of 16 bytes to the 32 or more it is given. The 3DES1 and AESCTR kinds pick their EVP
// cipher in cipher_init and do not read the last column.
const SshCipherDef kCiphers[] = {
    {"none", SSH_CIPHER_NONE, 8, 0, SSH_KIND_EVP, EVP_enc_null},
    {"des", SSH_CIPHER_DES, 8, 8, SSH_KIND_EVP, EVP_des_cbc},
    {"3des", SSH_CIPHER_3DES, 8, 16, SSH_KIND_3DES1, EVP_des_cbc},
    {"blowfish", SSH_CIPHER_BLOWFISH, 8, 32, SSH_KIND_BF1, EVP_bf_cbc},
    {"3des-cbc", SSH_CIPHER_SSH2, 8, 24, SSH_KIND_EVP, EVP_des_ede3_cbc},
    {"blowfish-cbc", SSH_CIPHER_SSH2, 8, 16, SSH_KIND_EVP, EVP_bf_cbc},
    {"cast128-cbc", SSH_CIPHER_SSH2, 8, 16, SSH_KIND_EVP, EVP_cast5_cbc},
    {"arcfour", SSH_CIPHER_SSH2, 8, 16, SSH_KIND_EVP, EVP_rc4},
    {"aes128-cbc", SSH_CIPHER_SSH2, 16, 16, SSH_KIND_EVP, EVP_aes_128_cbc},
    {"aes192-cbc", SSH_CIPHER_SSH2, 16, 24, SSH_KIND_EVP, EVP_aes_192_cbc},
    {"aes256-cbc", SSH_CIPHER_SSH2, 16, 32, SSH_KIND_EVP, EVP_aes_256_cbc},
    {SSH_RIJNDAEL_CBC_NAME, SSH_CIPHER_SSH2, 16, 32, SSH_KIND_EVP, EVP_aes_256_cbc},
    {"aes128-ctr", SSH_CIPHER_SSH2, 16, 16, SSH_KIND_AESCTR, EVP_aes_128_ecb},
    {"aes192-ctr", SSH_CIPHER_SSH2, 16, 24, SSH_KIND_AESCTR, EVP_aes_192_ecb},
    {"aes256-ctr", SSH_CIPHER_SSH2, 16, 32, SSH_KIND_AESCTR, EVP_aes_256_ecb},
};

std::atomic<bool> g_desWarned{false};  // the DES warning is given once per process

// Reverses the bytes of each 32-bit word, so 01 02 03 04 becomes 04 03 02 01. All four bytes are
// read before any is written, which lets dst and src be the same buffer. A tail shorter than four
// bytes is not written.
void SwapWords(unsigned char* dst, const unsigned char* src, unsigned len)
{
    for (unsigned i = 0; i + 4 <= len; i += 4) {
        unsigned char a = src[i], b = src[i + 1], c = src[i + 2], d = src[i + 3];
        dst[i] = d;
        dst[i + 1] = c;
        dst[i + 2] = b;
        dst[i + 3] = a;
    }
}

bool EvpPass(EVP_CIPHER_CTX* ctx, unsigned char* dst, const unsigned char* src, unsigned len)
{
    int out = 0;
    // With padding off and whole blocks going in, as many bytes must come out as went in; any
    // other count is treated as a failure.
    if (EVP_CipherUpdate(ctx, dst, &out, src, (int)len) != 1 || out != (int)len) {
        ssh_log0("evp_crypt: EVP_Cipher failed");
        return false;
    }
    return true;
}
// The providers stay loaded for the life of the process; their handles are kept so they stay owned.
OSSL_PROVIDER* g_providers[2];  // written once, under ssh_crypto_init's once flag
} // namespace

// cipher_init runs this on every call; the once flag makes repeated and concurrent calls load the
// providers a single time.
void ssh_crypto_init()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // DES, Blowfish, CAST-128 and RC4 live in the legacy provider; loading any provider explicitly
        // switches off the implicit default one, so both are loaded.
        g_providers[0] = OSSL_PROVIDER_load(nullptr, "legacy");
        g_providers[1] = OSSL_PROVIDER_load(nullptr, "default");
    });
}

// Case is ignored, and a null or unknown name gives null. Rows that share SSH_CIPHER_SSH2 can only
// be told apart here, not by number.
const SshCipherDef* cipher_by_name(const char* name)
{
    if (!name) return nullptr;
    for (const SshCipherDef& c : kCiphers)
        if (strcasecmp(c.name, name) == 0) return &c;
    return nullptr;
}

const SshCipherDef* cipher_by_number(int number)
{
    if (number < 0) return nullptr;
    for (const SshCipherDef& c : kCiphers)
        if (c.number == number) return &c;
    return nullptr;
}

const char* cipher_name(int number)
{
    const SshCipherDef* c = cipher_by_number(number);
    return c ? c->name : "<unknown>";
}

// On failure ctx->def stays null, which makes cipher_encrypt refuse the context. The ctx must
// already hold null or valid pointers, because cleanup frees whatever it finds there before the
// new setup.
bool cipher_init(SshCipherCtx* ctx, const SshCipherDef* def, const unsigned char* key, unsigned keylen,
                 const unsigned char* iv, unsigned ivlen, int direction)
{
    cipher_cleanup(ctx);
    ssh_crypto_init();
    if (def->number == SSH_CIPHER_DES) {
        if (!g_desWarned.exchange(true))
            ssh_log0("Warning: use of DES is strongly discouraged due to cryptographic weaknesses");
        // Surplus key bytes are dropped because DES takes exactly 8, and the key length step
        // further down would otherwise ask OpenSSL for a longer key.
        if (keylen > 8) keylen = 8;
    }
    ctx->plaintext = def->number == SSH_CIPHER_NONE;
    ctx->encrypt = direction == CIPHER_ENCRYPT;
    if (keylen < def->key_len) {
        ssh_log0("cipher_init: key length %d is insufficient for %s.", (int)keylen, def->name);
        return false;
    }
    if (iv && ivlen < def->block_size) {
        ssh_log0("cipher_init: iv length %d is insufficient for %s.", (int)ivlen, def->name);
        return false;
    }
    unsigned char zero[16] = {};
    switch (def->kind) {
    case SSH_KIND_3DES1: {
        // Three DES-CBC passes, each with its own chaining value starting at zero.
        const unsigned char* k1 = key;
        const unsigned char* k2 = key + 8;
        // A 16-byte key gives two-key 3DES, with the first 8 bytes used again for the third pass;
        // from 24 bytes on, the third key is separate.
        const unsigned char* k3 = keylen >= 24 ? key + 16 : key;
        const unsigned char* order[3];
        int dirs[3];
        if (ctx->encrypt) {
            order[0] = k1, order[1] = k2, order[2] = k3;
            dirs[0] = 1, dirs[1] = 0, dirs[2] = 1;
        } else {
            // Decryption undoes the passes last to first: encryption is E(k1), D(k2), E(k3), so
            // this is D(k3), E(k2), D(k1).
            order[0] = k3, order[1] = k2, order[2] = k1;
            dirs[0] = 0, dirs[1] = 1, dirs[2] = 0;
        }
        for (int i = 0; i < 3; i++) {
            ctx->des3[i] = EVP_CIPHER_CTX_new();
            if (!ctx->des3[i] || EVP_CipherInit_ex(ctx->des3[i], EVP_des_cbc(), nullptr, order[i], zero, dirs[i]) != 1) {
                ssh_log0("cipher_init: EVP_CipherInit failed for %s", def->name);
                cipher_cleanup(ctx);
                return false;
            }
            EVP_CIPHER_CTX_set_padding(ctx->des3[i], 0);
        }
        ctx->def = def;
        return true;
    }
    case SSH_KIND_AESCTR: {
        ctx->evp = EVP_CIPHER_CTX_new();
        // Counter mode is built from single-block ECB encryption of the counter. Encrypting and
        // decrypting are the same XOR, so the direction is not used here.
        const EVP_CIPHER* ecb = def->key_len == 32 ? EVP_aes_256_ecb()
                                : def->key_len == 24 ? EVP_aes_192_ecb()
                                                     : EVP_aes_128_ecb();
        if (!ctx->evp || EVP_EncryptInit_ex(ctx->evp, ecb, nullptr, key, nullptr) != 1) {
            ssh_log0("cipher_init: EVP_CipherInit failed for %s", def->name);
            cipher_cleanup(ctx);
            return false;
        }
        EVP_CIPHER_CTX_set_padding(ctx->evp, 0);
        // The table gives these ciphers a block size of 16, so the IV length check above already
        // guarantees 16 readable bytes.
        memcpy(ctx->counter, iv ? iv : zero, 16);
        ctx->def = def;
        return true;
    }
    default:
        break;
    }
    const EVP_CIPHER* evpc = def->evp ? def->evp() : NoCipher();
    ctx->evp = EVP_CIPHER_CTX_new();
    // The key is held back in this first call because its length has to be settled before it is
    // loaded.
    if (!ctx->evp || !evpc || EVP_CipherInit_ex(ctx->evp, evpc, nullptr, nullptr, iv ? iv : zero, ctx->encrypt ? 1 : 0) != 1) {
        ssh_log0("cipher_init: EVP_CipherInit failed for %s", def->name);
        cipher_cleanup(ctx);
        return false;
    }
    // With padding on, OpenSSL would hold back the last block when decrypting, and EvpPass would
    // see a short count.
    EVP_CIPHER_CTX_set_padding(ctx->evp, 0);
    int klen = EVP_CIPHER_CTX_key_length(ctx->evp);
    if (klen > 0 && (unsigned)klen != keylen) {
        ssh_log2("cipher_init: set keylen (%d -> %d)", klen, (int)keylen);
        if (EVP_CIPHER_CTX_set_key_length(ctx->evp, (int)keylen) != 1) {
            ssh_log0("cipher_init: set keylen failed (%d -> %d)", klen, (int)keylen);
            cipher_cleanup(ctx);
            return false;
        }
    }
    // The null cipher, null IV and -1 keep what the first call set, so only the key is added.
    // "none" has key length 0 and passes no key.
    if (EVP_CipherInit_ex(ctx->evp, nullptr, nullptr, def->key_len ? key : nullptr, nullptr, -1) != 1) {
        ssh_log0("cipher_init: EVP_CipherInit: set key failed for %s", def->name);
        cipher_cleanup(ctx);
        return false;
    }
    ctx->def = def;
    return true;
}

// Also decrypts if the context was initialised that way. The length must be a multiple of the
// block size; zero succeeds without touching the context. A failure partway may leave dst partly
// written and the chaining state advanced.
bool cipher_encrypt(SshCipherCtx* ctx, unsigned char* dst, const unsigned char* src, unsigned len)
{
    if (!ctx->def) return false;
    if (len % ctx->def->block_size) {
        ssh_log0("cipher_encrypt: bad plaintext length %d", (int)len);
        return false;
    }
    if (len == 0) return true;
    switch (ctx->def->kind) {
    case SSH_KIND_3DES1:
        if (!ctx->des3[0]) {
            ssh_log0("ssh1_3des_cbc: no context");
            return false;
        }
        if (!EvpPass(ctx->des3[0], dst, src, len)) return false;
        // The second and third passes work in place on dst, each continuing its own CBC chain from
        // the previous call.
        return EvpPass(ctx->des3[1], dst, dst, len) && EvpPass(ctx->des3[2], dst, dst, len);
    case SSH_KIND_BF1:
        // Blowfish here works on words of the opposite byte order, so the data is swapped on the
        // way in and swapped back on the way out.
        SwapWords(dst, src, len);
        if (!EvpPass(ctx->evp, dst, dst, len)) return false;
        SwapWords(dst, dst, len);
        return true;
    case SSH_KIND_AESCTR: {
        // Key stream for a run of counter values at a time, then XOR.
        unsigned char ctrs[1024], stream[1024];
        unsigned done = 0;
        while (done < len) {
            // The length is a multiple of 16 and so is 1024, so each chunk is whole counter
            // blocks: 2500 would be refused earlier, while 2048 runs as 1024 and 1024.
            unsigned chunk = len - done < sizeof ctrs ? len - done : (unsigned)sizeof ctrs;
            for (unsigned i = 0; i < chunk; i += 16) {
                memcpy(ctrs + i, ctx->counter, 16);
                // Adds one to the counter as a 128-bit big-endian number. The carry moves left
                // only when a byte wraps to zero: an ending of 00 FF becomes 01 00.
                for (int k = 15; k >= 0; k--)
                    if (++ctx->counter[k]) break;
            }
            int out = 0;
            if (EVP_EncryptUpdate(ctx->evp, stream, &out, ctrs, (int)chunk) != 1 || out != (int)chunk) {
                ssh_log0("evp_crypt: EVP_Cipher failed");
                return false;
            }
            for (unsigned i = 0; i < chunk; i++) dst[done + i] = src[done + i] ^ stream[i];
            done += chunk;
        }
        return true;
    }
    default:
        if (ctx->plaintext) {
            if (dst != src) memmove(dst, src, len);
            return true;
        }
        return EvpPass(ctx->evp, dst, src, len);
    }
}

// Can be called repeatedly, since freed pointers are nulled. The plaintext flag goes back to true,
// but the null def still makes cipher_encrypt refuse the context.
void cipher_cleanup(SshCipherCtx* ctx)
{
    if (ctx->evp) EVP_CIPHER_CTX_free(ctx->evp);
    ctx->evp = nullptr;
    for (EVP_CIPHER_CTX*& d : ctx->des3) {
        if (d) EVP_CIPHER_CTX_free(d);
        d = nullptr;
    }
    SecureWipe(ctx->counter, sizeof ctx->counter);
    ctx->def = nullptr;
    ctx->plaintext = true;
}

// ---------------------------------------------------------------------------------------------------------
// MACs

namespace {
struct MacDef {
    const char* name;
    SshDigestType digest;
    // Length of the shortened MAC in bits; 0 keeps the whole digest.
    unsigned truncbits;
};
const MacDef kMacs[] = {
    {"hmac-sha1", SSH_DIGEST_SHA1, 0},         {"hmac-sha1-96", SSH_DIGEST_SHA1, 96},
    {"hmac-md5", SSH_DIGEST_MD5, 0},           {"hmac-md5-96", SSH_DIGEST_MD5, 96},
    {"hmac-ripemd160", SSH_DIGEST_RIPEMD160, 0}, {SSH_RIPEMD160_MAC_NAME, SSH_DIGEST_RIPEMD160, 0},
};
} // namespace

// Returns 0 for a known name and -1 otherwise; a null mac just tests whether the name is
// supported. Unlike cipher names, the match is case-sensitive.
int mac_init(SshMac* mac, const char* name)
{
    for (const MacDef& m : kMacs) {
        if (strcmp(m.name, name) == 0) {
            if (mac) {
                mac->digest = m.digest;
                mac->key_len = ssh_digest_size(m.digest);
                // 96 bits give a 12-byte MAC, while the key length stays the full digest size.
                mac->mac_len = m.truncbits ? m.truncbits / 8 : mac->key_len;
                // Forces mac_compute to key the HMAC again for the newly chosen digest.
                mac->keyed = false;
            }
            ssh_log2("mac_init: found %s", name);
            return 0;
        }
    }
    ssh_log2("mac_init: unknown %s", name);
    return -1;
}

// mac->key must hold key_len bytes. Call this after replacing a key that was already in use,
// because mac_compute keeps the old keyed state while keyed is true.
bool mac_setkey(SshMac* mac)
{
    if (!mac->key) return false;
    mac->keyed = mac->hmac.Init(mac->digest, mac->key, mac->key_len);
    return mac->keyed;
}

// The returned pointer is mac->result, which the next call overwrites; null means failure. Just
// the first mac_len bytes count as the MAC.
const unsigned char* mac_compute(SshMac* mac, uint32_t seqno, const unsigned char* data, unsigned len)
{
    if (!mac->key) {
        ssh_log0("mac_compute: no key");
        return nullptr;
    }
    if (mac->mac_len > sizeof mac->result) {
        ssh_log0("mac_compute: mac too long");
        return nullptr;
    }
    if (!mac->keyed && !mac_setkey(mac)) return nullptr;
    // The sequence number goes in front of the data, high byte first, so 0x01020304 is hashed as
    // 01 02 03 04. Both sides must count packets alike for the MACs to match.
    unsigned char b[4] = {(unsigned char)(seqno >> 24), (unsigned char)(seqno >> 16), (unsigned char)(seqno >> 8),
                          (unsigned char)seqno};
    SshDigest inner;
    mac->hmac.Start(&inner);
    inner.Update(b, 4);
    inner.Update(data, len);
    mac->hmac.Finish(&inner, mac->result);
    return mac->result;
}
