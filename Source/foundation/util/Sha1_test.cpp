/*
 * Checks SHA-1 against known digests and against itself. Digest passes a message through
 * Sha1_Init, Sha1_Update and Sha1_Final in pieces of a chosen size, and Hex turns the result into
 * lower-case text for comparison. The tests vary the piece size because the digest must not depend
 * on how the input is split, and they reuse a finished context for a second message.
 */
#include "foundation/util/Sha1.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Hex(const uint8_t* bytes, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 15]);
    }
    return text;
}

std::string Digest(const std::string& message, size_t chunk)
{
    Sha1Context context;
    Sha1_Init(&context);
    // chunk must be at least 1, or the loop would not advance. An empty message makes no
    // Sha1_Update call here, so its digest comes from the padding alone.
    for (size_t at = 0; at < message.size(); at += chunk) {
        const size_t n = message.size() - at < chunk ? message.size() - at : chunk;
        Sha1_Update(&context, message.data() + at, static_cast<uint32_t>(n));
    }
    uint8_t digest[SHA1_DIGEST_LENGTH];
    Sha1_Final(&context, digest);
    return Hex(digest, sizeof digest);
}

}  // namespace

TEST(Sha1, PublishedTestVectors)
{
    struct Case {
        std::string message;
        const char* digest;
    };
    const Case cases[] = {
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"The quick brown fox jumps over the lazy dog", "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"},
    };
    for (const Case& c : cases) {
        // Whole, byte by byte, and in chunks that straddle block boundaries give the same digest.
        EXPECT_EQ(c.digest, Digest(c.message, c.message.size() ? c.message.size() : 1)) << c.message.size();
        EXPECT_EQ(c.digest, Digest(c.message, 1)) << c.message.size();
        EXPECT_EQ(c.digest, Digest(c.message, 63)) << c.message.size();
    }
}

TEST(Sha1, PaddingBoundariesAgreeAcrossChunkings)
{
    // Lengths around the 56-byte padding limit and the 64-byte block.
    for (size_t length : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u}) {
        std::string message;
        for (size_t i = 0; i < length; ++i)
            message.push_back(static_cast<char>('a' + i % 26));
        // A single call is the reference. 55 bytes leave room for 0x80 and the 8 length bytes in
        // one block, 56 do not; 119 and 120 repeat that step one block later.
        const std::string whole = Digest(message, length);
        EXPECT_EQ(whole, Digest(message, 1)) << length;
        EXPECT_EQ(whole, Digest(message, 7)) << length;
    }
}

TEST(Sha1, FinalReinitialisesTheContext)
{
    Sha1Context context;
    Sha1_Init(&context);
    Sha1_Update(&context, "ignored", 7);
    uint8_t digest[SHA1_DIGEST_LENGTH];
    Sha1_Final(&context, digest);
    // There is no Sha1_Init in between, so anything left of the first message would change this
    // digest.
    Sha1_Update(&context, "abc", 3);
    Sha1_Final(&context, digest);
    EXPECT_EQ("a9993e364706816aba3e25717850c26c9cd0d89d", Hex(digest, sizeof digest));
    EXPECT_EQ(0u, context.count[0]);
    EXPECT_EQ(0x67452301u, context.state[0]);
}
