// SHA-1 message digest (FIPS 180-1). The context is a plain 92-byte record so that callers holding a copy of
// it in another structure (the crypto library's digest context) can move it in and out with memcpy.
#pragma once

#include <cstdint>

struct Sha1Context {
    uint32_t state[5];
    uint32_t count[2];   // message length in bits: low word, then high word
    uint8_t block[64];   // pending input, taken as big-endian 32-bit words
};
static_assert(sizeof(Sha1Context) == 92, "the SHA-1 context is a 92-byte record");

enum : uint32_t { SHA1_DIGEST_LENGTH = 20 };

void Sha1_Init(Sha1Context* context);
void Sha1_Update(Sha1Context* context, const void* data, uint32_t length);
// Pads, writes the 20-byte digest big-endian and re-initialises the context.
void Sha1_Final(Sha1Context* context, uint8_t digest[SHA1_DIGEST_LENGTH]);
