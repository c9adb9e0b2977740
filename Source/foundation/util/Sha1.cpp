/*
 * Computes SHA-1 over input that arrives in pieces of any size. Sha1_Update counts the bits,
 * completes the pending 64-byte block and passes full blocks to Transform, which folds them into
 * the five state words. Sha1_Final sends padding and length through Sha1_Update too. A context
 * needs Sha1_Init before its first use; Sha1_Final leaves it ready for the next message.
 */
#include "foundation/util/Sha1.h"

#include <cstring>

namespace {

uint32_t Rotate(uint32_t value, int bits)
{
    // bits must stay within 1 to 31, because shifting a 32-bit value by 32 is undefined; the calls
    // here use 1, 5 and 30.
    return (value << bits) | (value >> (32 - bits));
}

void Transform(uint32_t state[5], const uint8_t block[64])
{
    uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = (uint32_t(block[4 * i]) << 24) | (uint32_t(block[4 * i + 1]) << 16) |
               (uint32_t(block[4 * i + 2]) << 8) | uint32_t(block[4 * i + 3]);
    for (int i = 16; i < 80; ++i)
        w[i] = Rotate(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        const uint32_t t = Rotate(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = Rotate(b, 30);
        b = a;
        a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

}  // namespace

void Sha1_Init(Sha1Context* context)
{
    context->state[0] = 0x67452301u;
    context->state[1] = 0xEFCDAB89u;
    context->state[2] = 0x98BADCFEu;
    context->state[3] = 0x10325476u;
    context->state[4] = 0xC3D2E1F0u;
    context->count[0] = 0;
    context->count[1] = 0;
    std::memset(context->block, 0, sizeof context->block);
}

void Sha1_Update(Sha1Context* context, const void* data, uint32_t length)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // The bit count doubles as the fill level: whole bytes modulo 64 are the bytes waiting in
    // block.
    uint32_t used = (context->count[0] >> 3) & 63;

    const uint32_t bitsLow = length << 3;
    context->count[0] += bitsLow;
    // A sum below its addend has wrapped, so it carries. The three bits that length << 3 drops are
    // added to the high word below.
    if (context->count[0] < bitsLow)
        ++context->count[1];
    context->count[1] += length >> 29;

    if (used) {
        const uint32_t take = length < 64 - used ? length : 64 - used;
        std::memcpy(context->block + used, bytes, take);
        used += take;
        bytes += take;
        length -= take;
        if (used < 64)
            return;
        Transform(context->state, context->block);
    }
    while (length >= 64) {
        Transform(context->state, bytes);
        bytes += 64;
        length -= 64;
    }
    if (length)
        std::memcpy(context->block, bytes, length);
}

void Sha1_Final(Sha1Context* context, uint8_t digest[SHA1_DIGEST_LENGTH])
{
    uint8_t lengthBytes[8];
    // The length is saved before padding, since the padding calls advance count as well.
    for (int i = 0; i < 4; ++i) {
        lengthBytes[i] = static_cast<uint8_t>(context->count[1] >> (24 - 8 * i));
        lengthBytes[4 + i] = static_cast<uint8_t>(context->count[0] >> (24 - 8 * i));
    }
    const uint8_t pad = 0x80;
    Sha1_Update(context, &pad, 1);
    const uint8_t zero = 0;
    // After a 55-byte message and 0x80 no zero is needed; after 56 bytes, 63 zeros run into a
    // second block.
    while (((context->count[0] >> 3) & 63) != 56)
        Sha1_Update(context, &zero, 1);
    Sha1_Update(context, lengthBytes, 8);
    for (int i = 0; i < 20; ++i)
        digest[i] = static_cast<uint8_t>(context->state[i / 4] >> (24 - 8 * (i % 4)));
    Sha1_Init(context);
}
