#include "connections/RmanSendQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pattern(uint8_t from, size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(from + i * 7);
    return b;
}

TEST(RmanSendQueue, KeepsBytesInOrderAndRefusesWholeWhatDoesNotFit)
{
    RmanSendQueue q;
    EXPECT_TRUE(q.Empty());
    EXPECT_EQ(q.Room(), RmanSendQueue::CAPACITY);
    const uint32_t third = RmanSendQueue::CAPACITY / 3;
    Bytes a = Pattern(1, third), b = Pattern(2, third), c = Pattern(3, third);
    ASSERT_EQ(q.Append(a.data(), third), OSL_OK);
    ASSERT_EQ(q.Append(b.data(), third), OSL_OK);
    ASSERT_EQ(q.Append(c.data(), third), OSL_OK);
    // One byte more than the room: refused, and nothing of it is kept.
    Bytes big = Pattern(4, q.Room() + 1);
    EXPECT_EQ(q.Append(big.data(), static_cast<uint32_t>(big.size())), OSL_OUT_OF_SPACE);
    EXPECT_EQ(q.Length(), 3 * third);

    // Taken in pieces from the front while more arrives behind (the store moves its bytes to make room).
    Bytes expect;
    expect.insert(expect.end(), a.begin(), a.end());
    expect.insert(expect.end(), b.begin(), b.end());
    expect.insert(expect.end(), c.begin(), c.end());
    Bytes d = Pattern(5, third + 100);
    Bytes taken;
    taken.insert(taken.end(), q.Data(), q.Data() + third + 200);
    q.Consume(third + 200);
    ASSERT_EQ(q.Append(d.data(), static_cast<uint32_t>(d.size())), OSL_OK);
    expect.insert(expect.end(), d.begin(), d.end());
    taken.insert(taken.end(), q.Data(), q.Data() + q.Length());
    EXPECT_EQ(taken, expect);
    q.Consume(q.Length());
    EXPECT_TRUE(q.Empty());
    EXPECT_EQ(q.Append(nullptr, 3), OSL_BAD_PARAMETER);
    EXPECT_EQ(q.Append(nullptr, 0), OSL_OK);
}

TEST(RmanSendQueue, BytesThatLeaveAreWiped)
{
    // The queue may hold a login answer or a typed password until the host reads it.
    RmanSendQueue q;
    const std::string secret = "hunter2-secret\r";
    ASSERT_EQ(q.Append(reinterpret_cast<const uint8_t*>("ab"), 2), OSL_OK);
    ASSERT_EQ(q.Append(reinterpret_cast<const uint8_t*>(secret.data()), static_cast<uint32_t>(secret.size())), OSL_OK);
    const uint8_t* front = q.Data();
    q.Consume(2 + 6);  // the queue's own memory stays allocated while bytes remain
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(front[i], 0) << i;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(q.Data()), q.Length()), secret.substr(6));
    const uint8_t* rest = q.Data();
    const uint32_t left = q.Length();
    q.Consume(left);
    for (uint32_t i = 0; i < left; ++i)
        EXPECT_EQ(rest[i], 0) << i;
}

}  // namespace
