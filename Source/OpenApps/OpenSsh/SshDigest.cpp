/*
 * Puts two digest back ends behind one Init, Update, Final sequence, with m_type choosing the
 * branch at each step, and builds HMAC from two such digests. SshHmac::Init absorbs the padded key
 * into m_inner and m_outer; Start and Finish then work on copies, so one keying serves many
 * messages. A successful Init must come first, because Update and Final report no errors.
 */
#include "OpenApps/OpenSsh/SshDigest.h"

#include "OpenApps/OpenSsh/SshCipher.h"
#include "OpenApps/OpenSsh/SshSupport.h"
#include "foundation/util/Sha1.h"
#include "foundation/util/SecureWipe.h"

#include <openssl/evp.h>

#include <cstring>

namespace {
using Sha1Ctx = Sha1Context;

const EVP_MD* EvpOf(SshDigestType type)
{
    switch (type) {
    case SSH_DIGEST_MD5: return EVP_md5();
    case SSH_DIGEST_RIPEMD160: return EVP_ripemd160();
    default: return nullptr;
    }
}
} // namespace

// No digest here exceeds 20 bytes, which is what the buffer in SshHmac::Finish relies on.
unsigned ssh_digest_size(SshDigestType type)
{
    return type == SSH_DIGEST_MD5 ? 16 : 20;
}

SshDigest::SshDigest() : m_type(SSH_DIGEST_SHA1), m_evp(nullptr)
{
    static_assert(sizeof(Sha1Ctx) <= sizeof(m_sha1), "SHA-1 context does not fit");
    memset(m_sha1, 0, sizeof m_sha1);
}

SshDigest::~SshDigest()
{
    if (m_evp) EVP_MD_CTX_free(m_evp);
    SecureWipe(m_sha1, sizeof m_sha1);
}

bool SshDigest::Init(SshDigestType type)
{
    m_type = type;
    if (type == SSH_DIGEST_SHA1) {
        Sha1_Init(reinterpret_cast<Sha1Ctx*>(m_sha1));
        return true;
    }
    // Must precede the EVP calls, as RIPEMD-160 may come from the legacy provider. SHA-1 has
    // already returned and needs no library.
    ssh_crypto_init();
    if (!m_evp) m_evp = EVP_MD_CTX_new();
    const EVP_MD* md = EvpOf(type);
    if (!m_evp || !md || EVP_DigestInit_ex(m_evp, md, nullptr) != 1) {
        ssh_log0("ssh_digest: digest %d not available", (int)type);
        return false;
    }
    return true;
}

void SshDigest::Update(const void* data, size_t len)
{
    if (m_type == SSH_DIGEST_SHA1)
        Sha1_Update(reinterpret_cast<Sha1Ctx*>(m_sha1), data, (uint32_t)len);
    else if (m_evp)
        EVP_DigestUpdate(m_evp, data, len);
}

void SshDigest::Final(unsigned char* out)
{
    if (m_type == SSH_DIGEST_SHA1) {
        Sha1_Final(reinterpret_cast<Sha1Ctx*>(m_sha1), out);
        return;
    }
    unsigned n = 0;
    if (m_evp) EVP_DigestFinal_ex(m_evp, out, &n);
}

// Fails for a library digest whose source has no context yet. On success both sides can continue
// independently.
bool SshDigest::CopyFrom(const SshDigest& other)
{
    m_type = other.m_type;
    if (m_type == SSH_DIGEST_SHA1) {
        memcpy(m_sha1, other.m_sha1, sizeof m_sha1);
        return true;
    }
    if (!m_evp) m_evp = EVP_MD_CTX_new();
    return m_evp && other.m_evp && EVP_MD_CTX_copy_ex(m_evp, other.m_evp) == 1;
}

bool SshDigest::Compute(SshDigestType type, const void* data, size_t len, unsigned char* out)
{
    SshDigest d;
    if (!d.Init(type)) return false;
    d.Update(data, len);
    d.Final(out);
    return true;
}

bool SshHmac::Init(SshDigestType type, const unsigned char* key, unsigned keylen)
{
    m_type = type;
    // Zero-filled, so a 20-byte key is followed by 44 zeros; a key over 64 bytes is replaced by
    // its digest.
    unsigned char k[64] = {};
    if (keylen > 64) {
        if (!SshDigest::Compute(type, key, keylen, k)) return false;
    } else {
        memcpy(k, key, keylen);
    }
    unsigned char pad[64];
    // A key byte 0x0b becomes 0x3d here and 0x57 in the outer pad. Each pad fills exactly one
    // 64-byte block.
    for (int i = 0; i < 64; i++) pad[i] = k[i] ^ 0x36;
    if (!m_inner.Init(type)) return false;
    m_inner.Update(pad, 64);
    for (int i = 0; i < 64; i++) pad[i] = k[i] ^ 0x5c;
    if (!m_outer.Init(type)) return false;
    m_outer.Update(pad, 64);
    SecureWipe(k, sizeof k);
    SecureWipe(pad, sizeof pad);
    return true;
}

void SshHmac::Start(SshDigest* inner) const { inner->CopyFrom(m_inner); }

// Uses up inner, while m_outer stays ready for the next message. out receives the full digest, so
// shortening is left to the caller.
void SshHmac::Finish(SshDigest* inner, unsigned char* out) const
{
    unsigned char h[20];
    inner->Final(h);
    SshDigest outer;
    outer.CopyFrom(m_outer);
    outer.Update(h, ssh_digest_size(m_type));
    outer.Final(out);
}
