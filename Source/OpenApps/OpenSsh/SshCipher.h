// Ciphers and MACs of the SSH client: the tables of SSH-2 names and protocol-1 numbers, the cipher
// contexts of the packet layer, and the HMAC of each direction.
#pragma once

#include "OpenApps/OpenSsh/SshDigest.h"

#include <cstdint>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;
typedef struct evp_cipher_st EVP_CIPHER;

enum { SSH_CIPHER_SSH2 = -3, SSH_CIPHER_NONE = 0, SSH_CIPHER_DES = 2, SSH_CIPHER_3DES = 3, SSH_CIPHER_BLOWFISH = 6 };
// Protocol-1 ciphers the client accepts: one bit per number.
const unsigned SSH_CIPHER_MASK_SSH1 = 0x4D;

enum SshCipherKind { SSH_KIND_EVP, SSH_KIND_3DES1, SSH_KIND_BF1, SSH_KIND_AESCTR };

struct SshCipherDef {
    const char* name;
    int number;
    unsigned block_size;
    unsigned key_len;
    SshCipherKind kind;
    const EVP_CIPHER* (*evp)();
};

#define SSH_RIJNDAEL_CBC_NAME "rijndael-cbc@lysator.liu.se"
#define SSH_RIPEMD160_MAC_NAME "hmac-ripemd160@openssh.com"

const SshCipherDef* cipher_by_name(const char* name);
const SshCipherDef* cipher_by_number(int number);
const char* cipher_name(int number);

struct SshCipherCtx {
    bool plaintext = true;
    bool encrypt = true;
    const SshCipherDef* def = nullptr;
    EVP_CIPHER_CTX* evp = nullptr;
    EVP_CIPHER_CTX* des3[3] = {nullptr, nullptr, nullptr};
    unsigned char counter[16] = {};
};

enum { CIPHER_DECRYPT = 0, CIPHER_ENCRYPT = 1 };

// Loads the library's algorithm providers (legacy and default) once per process.
void ssh_crypto_init();

bool cipher_init(SshCipherCtx* ctx, const SshCipherDef* def, const unsigned char* key, unsigned keylen,
                 const unsigned char* iv, unsigned ivlen, int direction);
bool cipher_encrypt(SshCipherCtx* ctx, unsigned char* dst, const unsigned char* src, unsigned len);
void cipher_cleanup(SshCipherCtx* ctx);

struct SshMac {
    const char* name = nullptr;
    bool enabled = false;
    SshDigestType digest = SSH_DIGEST_SHA1;
    unsigned mac_len = 0;
    unsigned key_len = 0;
    unsigned char* key = nullptr;
    SshHmac hmac;
    bool keyed = false;
    unsigned char result[36];
};

// 0 when the name is known (and fills the state when one is given), -1 otherwise.
int mac_init(SshMac* mac, const char* name);
// Keys the HMAC once; mac_compute keys it on first use when this was not called.
bool mac_setkey(SshMac* mac);
const unsigned char* mac_compute(SshMac* mac, uint32_t seqno, const unsigned char* data, unsigned len);
