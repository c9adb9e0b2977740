// Message digests of the SSH client. SHA-1 is always the program's own routine; MD5 and RIPEMD-160 come
// from the crypto library. Contexts can be copied, so HMAC pads are hashed once per key.
#pragma once

#include <cstddef>
#include <cstdint>

typedef struct evp_md_ctx_st EVP_MD_CTX;

enum SshDigestType { SSH_DIGEST_SHA1 = 0, SSH_DIGEST_MD5 = 1, SSH_DIGEST_RIPEMD160 = 2 };

unsigned ssh_digest_size(SshDigestType type);

class SshDigest {
public:
    SshDigest();
    ~SshDigest();
    SshDigest(const SshDigest&) = delete;
    SshDigest& operator=(const SshDigest&) = delete;

    bool Init(SshDigestType type);
    void Update(const void* data, size_t len);
    void Final(unsigned char* out);  // ssh_digest_size bytes
    bool CopyFrom(const SshDigest& other);
    SshDigestType Type() const { return m_type; }

    // One-shot digest of one run of bytes.
    static bool Compute(SshDigestType type, const void* data, size_t len, unsigned char* out);

private:
    SshDigestType m_type;
    alignas(8) unsigned char m_sha1[128];  // the program's SHA-1 context
    EVP_MD_CTX* m_evp;
};

// HMAC over the SSH digests (RFC 2104).
class SshHmac {
public:
    bool Init(SshDigestType type, const unsigned char* key, unsigned keylen);
    // Fresh inner context ready for data.
    void Start(SshDigest* inner) const;
    void Finish(SshDigest* inner, unsigned char* out) const;

private:
    SshDigestType m_type = SSH_DIGEST_SHA1;
    SshDigest m_inner;
    SshDigest m_outer;
};
