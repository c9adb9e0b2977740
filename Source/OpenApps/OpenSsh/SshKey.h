// Public keys of the SSH client: types and names, the SSH-2 key blob, comparison, fingerprints and the
// verification of RSA and DSS signatures.
#pragma once

#include <cstdint>

typedef struct bignum_st BIGNUM;

enum { KEY_RSA1 = 0, KEY_RSA = 1, KEY_DSA = 2, KEY_UNSPEC = 3 };
enum { SSH_FP_SHA1 = 0, SSH_FP_MD5 = 1 };
enum { SSH_FP_HEX = 0, SSH_FP_BUBBLEBABBLE = 1 };

// Compatibility bits that change how signatures are read.
const uint32_t SSH_BUG_SIGBLOB = 0x00000001;
const uint32_t SSH_BUG_RSASIGMD5 = 0x00002000;

struct SshKey {
    int type;
    BIGNUM* n;  // RSA modulus
    BIGNUM* e;  // RSA public exponent
    BIGNUM* p;  // DSA
    BIGNUM* q;
    BIGNUM* g;
    BIGNUM* y;
};

SshKey* key_new(int type);
void key_free(SshKey* key);
int key_type_from_name(const char* name);
const char* key_ssh_name(const SshKey* key);
SshKey* key_from_blob(const unsigned char* blob, uint32_t len);
// 1 with a new blob (the caller frees it) and its length; 0 on failure.
int key_to_blob(const SshKey* key, unsigned char** blobp, uint32_t* lenp);
int key_equal(const SshKey* a, const SshKey* b);
unsigned char* key_fingerprint_raw(const SshKey* key, int digest, uint32_t* lenp);
char* key_fingerprint(const SshKey* key, int digest, int representation);
// 1 valid, 0 invalid, -1 error.
int key_verify(const SshKey* key, const unsigned char* sig, uint32_t siglen, const unsigned char* data,
               uint32_t datalen, uint32_t compat);
