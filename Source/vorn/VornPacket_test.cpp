/*
 * Checks the packet's number, length, byte and list operations against exact bytes and limits.
 * Values are written to a packet and read back from the same one, since writing and reading keep
 * separate positions. Further cases read past the end, grow a packet to its greatest length, and
 * chain and split packets. Packets come from NewPacket and are given back with FreePacket or
 * FreeList.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vorn/VornPacket.h"
#include "vorn/VornTerminal.h"

namespace {

using H = VornPacketHandler;

// Takes the stored length rather than stopping at a zero byte.
std::string Bytes(const VornPacket* p) { return std::string(reinterpret_cast<const char*>(p->bytes), p->length); }

}  // namespace

// Numbers and lengths as the terminal writes them and reads them back.
TEST(VornPacket, NumbersAndLengthsRoundTripAtTheirBounds)
{
    struct Case {
        int32_t value;
        const char* number;   // as written by PutNumber
        int32_t numberBack;   // GetNumber of that
        const char* length;   // as written by PutLength
        int32_t lengthBack;   // GetLength of that
    };
    // A number is one byte, value + 48, held to 207 (0xFF). A length up to 207 looks the same;
    // from 208 on it is '!' and two base-208 digits, so 208 is 1 * 208 + 0, or "10". The largest
    // is 207 * 208 + 207 = 43263, which is what 50000 becomes.
    const Case cases[] = {
        {-1, "/", -1, "/", 0},
        {0, "0", 0, "0", 0},
        {9, "9", 9, "9", 9},
        {40, "X", 40, "X", 40},
        {207, "\xFF", 207, "\xFF", 207},
        {208, "\xFF", 207, "!1" "0", 208},
        {43263, "\xFF", 207, "!\xFF\xFF", 43263},
        {50000, "\xFF", 207, "!\xFF\xFF", 43263},
    };
    for (const Case& c : cases) {
        VornPacket* n = H::NewPacket(0u);
        ASSERT_NE(n, nullptr);
        ASSERT_TRUE(H::PutNumber(n, c.value));
        EXPECT_EQ(Bytes(n), c.number) << c.value;
        EXPECT_EQ(H::GetNumber(n), c.numberBack) << c.value;
        VornPacket* l = H::NewPacket(0u);
        ASSERT_TRUE(H::PutLength(l, c.value));
        EXPECT_EQ(Bytes(l), c.length) << c.value;
        EXPECT_EQ(H::GetLength(l), c.lengthBack) << c.value;
        EXPECT_FALSE(l->shortRead);
        H::FreePacket(n);
        H::FreePacket(l);
    }
}

TEST(VornPacket, ReadsPastTheEndGiveZeroAndMarkTheShortRead)
{
    const uint8_t bytes[] = {'!', '1'};  // a long length cut after its first byte
    VornPacket* p = H::NewPacket(bytes, 2);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->capacity, 16);
    EXPECT_EQ(H::GetLength(p), 0);       // (1 * 208) + (0 - 48) is below zero
    EXPECT_TRUE(p->shortRead);
    H::Rewind(p);
    uint8_t out[4] = {};
    // Three bytes are asked for and two are there: the read fails as a whole and the position
    // stays at 0, so the next read of two succeeds.
    EXPECT_FALSE(H::GetBytes(p, out, 3));
    EXPECT_EQ(p->readPos, 0);
    EXPECT_TRUE(H::GetBytes(p, out, 2));
    EXPECT_EQ(H::GetByte(p), 0);
    H::FreePacket(p);
}

TEST(VornPacket, GrowsAndRefusesPastSixteenBits)
{
    VornPacket* p = H::NewPacket(0u);
    std::string big(65535, 'x');
    ASSERT_TRUE(H::PutBytes(p, reinterpret_cast<const uint8_t*>(big.data()), 65535));
    EXPECT_EQ(p->length, 65535);
    // The length is already at the 16-bit maximum; one more byte must be refused without wrapping
    // the length to 0.
    EXPECT_FALSE(H::PutByte(p, 'y'));
    EXPECT_EQ(p->length, 65535);
    H::FreePacket(p);

    VornPacket* a = H::NewPacket(reinterpret_cast<const uint8_t*>("a"), 1);
    VornPacket* b = H::NewPacket(reinterpret_cast<const uint8_t*>("b"), 1);
    // Appending to a null list makes the packet itself the head, so no separate list object
    // exists.
    VornPacket* list = H::AppendPacket(H::AppendPacket(nullptr, a), b);
    EXPECT_EQ(list, a);
    EXPECT_EQ(H::ListCount(list), 2u);
    VornPacket* rest = H::DetachHead(list);
    EXPECT_EQ(rest, b);
    // The detached head must lose its link, since a and the rest are freed separately below.
    EXPECT_EQ(a->next, nullptr);
    H::FreePacket(a);
    H::FreeList(rest);
}
