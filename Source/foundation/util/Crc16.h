// CRC-16/ARC (polynomial 0x8005 reflected, i.e. 0xA001; initial value 0; no final XOR) for serial and radio
// frames. The 2-byte state is kept low byte first.
#pragma once

#include <cstdint>

// Continues from *state (0 when state is null) over count bytes; stores the result in *state when given and
// returns it.
uint16_t Crc16_Update(uint16_t* state, const void* bytes, uint32_t count);
// Clears *state (when given), then Crc16_Update.
uint16_t Crc16_Compute(uint16_t* state, const void* bytes, uint32_t count);
