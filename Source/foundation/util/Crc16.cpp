/*
 * Computes the CRC a byte at a time from a table built at compile time. Compute clears the
 * caller's state and hands over to Update, which loads the state, runs the bytes through the table
 * and stores the result, so a message can be fed in pieces.
 */
#include "foundation/util/Crc16.h"

#include <array>

namespace {

// Entry i is the CRC of the single byte i. For 0x80, seven shifts leave 1 and the eighth step
// gives 0xA001.
constexpr std::array<uint16_t, 256> MakeTable()
{
    std::array<uint16_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint16_t crc = static_cast<uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001u) : static_cast<uint16_t>(crc >> 1);
        table[i] = crc;
    }
    return table;
}

constexpr std::array<uint16_t, 256> kTable = MakeTable();

// The state is two bytes, low byte first, whatever the host's byte order.
uint16_t LoadState(const uint16_t* state)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(state);
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

void StoreState(uint16_t* state, uint16_t crc)
{
    uint8_t* bytes = reinterpret_cast<uint8_t*>(state);
    bytes[0] = static_cast<uint8_t>(crc);
    bytes[1] = static_cast<uint8_t>(crc >> 8);
}

}  // namespace

uint16_t Crc16_Update(uint16_t* state, const void* bytes, uint32_t count)
{
    // Null bytes leave the CRC as loaded, and it is still stored and returned.
    uint16_t crc = state ? LoadState(state) : 0;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    if (p)
        for (uint32_t i = 0; i < count; ++i)
            crc = static_cast<uint16_t>((crc >> 8) ^ kTable[(crc ^ p[i]) & 0xFF]);
    if (state)
        StoreState(state, crc);
    return crc;
}

uint16_t Crc16_Compute(uint16_t* state, const void* bytes, uint32_t count)
{
    if (state)
        StoreState(state, 0);
    return Crc16_Update(state, bytes, count);
}
