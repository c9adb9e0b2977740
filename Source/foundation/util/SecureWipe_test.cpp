#include "foundation/util/SecureWipe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct WipeCase {
    size_t offset;  // where the wipe starts inside the guarded buffer
    size_t size;    // how many bytes it wipes
};

}  // namespace

// Exactly the asked bytes become zero, at any alignment; the guard bytes on both sides keep their values.
TEST(SecureWipe, ClearsExactlyTheGivenBytes)
{
    const WipeCase cases[] = {
        {0, 0}, {0, 1}, {3, 1}, {1, 7}, {0, 16}, {5, 33}, {2, 4093},
    };
    for (const WipeCase& c : cases) {
        std::vector<uint8_t> buffer(c.offset + c.size + 8);
        for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(0xA5 ^ i);
        SecureWipe(buffer.data() + c.offset, c.size);
        for (size_t i = 0; i < buffer.size(); ++i) {
            const bool inside = i >= c.offset && i < c.offset + c.size;
            const uint8_t expected = inside ? 0 : static_cast<uint8_t>(0xA5 ^ i);
            ASSERT_EQ(expected, buffer[i]) << "offset " << c.offset << " size " << c.size << " at " << i;
        }
    }
}

TEST(SecureWipe, NullBufferIsLeftAlone)
{
    SecureWipe(nullptr, 0);
    SecureWipe(nullptr, 64);  // must not write through a null pointer
    SUCCEED();
}
