#include "vorn/VornPorts.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/util/Crc16.h"

namespace {

using B = std::vector<uint8_t>;

TEST(VornSerialFrame, PrefixDataCrcSuffixAndEscapes)
{
    const uint8_t data[] = {'A', 0x0A, 'B', 0x10};
    uint16_t crc = Crc16_Compute(nullptr, data, 4);
    B plain = VornSerial_Frame(data, 4, "\n", "", false);
    EXPECT_EQ(plain, (B{'\n', 'A', 0x0A, 'B', 0x10}));

    // With the CRC: a line feed (the default prefix) goes as DLE 0xF5, DLE as DLE 0xEF; CRC low byte first.
    B framed = VornSerial_Frame(data, 4, "\n", "\r", true);
    B expect{'\n', 'A', 0x10, 0xF5, 'B', 0x10, 0xEF};
    for (uint8_t b : {(uint8_t)(crc & 0xFF), (uint8_t)(crc >> 8)}) {
        if (b == 0x10 || b == '\n' || b == '\r') {
            expect.push_back(0x10);
            expect.push_back((uint8_t)~b);
        } else {
            expect.push_back(b);
        }
    }
    expect.push_back('\r');
    EXPECT_EQ(framed, expect);
}

TEST(VornSerialDeframer, BlocksFramingAndCrc)
{
    std::vector<B> blocks;
    auto keep = [&](const uint8_t* p, uint32_t n) { blocks.emplace_back(p, p + n); };
    VornSerialDeframer d;

    // Plain framing: noise before the prefix is skipped, a block may span chunks, bytes after the suffix go.
    d.Configure('\n', '\r', false);
    std::string a = "junk\nHEL", b = "LO\rafter";
    d.Feed((const uint8_t*)a.data(), (uint32_t)a.size(), keep);
    EXPECT_TRUE(blocks.empty());
    d.Feed((const uint8_t*)b.data(), (uint32_t)b.size(), keep);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0], (B{'H', 'E', 'L', 'L', 'O'}));
    EXPECT_EQ(d.State(), -1);

    // No suffix: every chunk is a block.
    blocks.clear();
    d.Configure(0, 0, false);
    d.Feed((const uint8_t*)"xy", 2, keep);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0], (B{'x', 'y'}));

    // With the CRC: what the framing writes reads back; one bad byte drops the whole block.
    d.Configure('\n', '\r', true);
    const uint8_t data[] = {0x0A, 'Z', 0x10, 0x0D, 0x00};
    for (int damage = 0; damage < 2; ++damage) {
        blocks.clear();
        B frame = VornSerial_Frame(data, sizeof data, "\n", "\r", true);
        if (damage)
            frame[2] ^= 0x01;
        uint32_t bad = d.Feed(frame.data(), (uint32_t)frame.size(), keep);
        if (damage) {
            EXPECT_EQ(bad, 1u);
            EXPECT_TRUE(blocks.empty());
        } else {
            EXPECT_EQ(bad, 0u);
            ASSERT_EQ(blocks.size(), 1u);
            EXPECT_EQ(blocks[0], B(data, data + sizeof data));
        }
    }
}

} // namespace
