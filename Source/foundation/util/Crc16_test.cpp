/*
 * Compares the table-driven CRC with the known check value and with a bitwise reference, and
 * checks that a message split over several calls gives the same result as one call.
 */
#include "foundation/util/Crc16.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Bit-by-bit reference of the reflected polynomial, independent of the table.
uint16_t Reference(const uint8_t* bytes, size_t count)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

}  // namespace

TEST(Crc16, CheckValueOfTheArcVariant)
{
    EXPECT_EQ(0xBB3D, Crc16_Compute(nullptr, "123456789", 9));
    // The non-zero start shows that Compute clears the state; otherwise it would enter the result.
    uint16_t state = 0x1234;
    EXPECT_EQ(0xBB3D, Crc16_Compute(&state, "123456789", 9));
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&state);
    EXPECT_EQ(0x3D, bytes[0]);  // low byte first
    EXPECT_EQ(0xBB, bytes[1]);
    EXPECT_EQ(0, Crc16_Compute(nullptr, "", 0));
}

TEST(Crc16, UpdateContinuesFromTheState)
{
    uint16_t state = 0;
    Crc16_Compute(&state, "1234", 4);
    EXPECT_EQ(0xBB3D, Crc16_Update(&state, "56789", 5));
    EXPECT_EQ(0xBB3D, state);

    // A 16-bit byte counter would wrap here and cover only 70000 - 65536 = 4464 bytes. The fill
    // runs through all 256 byte values, so every table index can come up.
    std::vector<uint8_t> data(70000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 31 + 7);
    // Every byte counts, also past 65535 bytes.
    EXPECT_EQ(Reference(data.data(), data.size()),
              Crc16_Compute(nullptr, data.data(), static_cast<uint32_t>(data.size())));
    EXPECT_EQ(Reference(data.data(), 1000), Crc16_Compute(nullptr, data.data(), 1000));
}
