// 6-byte MAC addresses.
#pragma once

#include <cstdint>

enum : uint32_t { MAC_ADDRESS_LENGTH = 6 };

// 0 when the six bytes are equal; otherwise -1 when a's first differing byte is the smaller (unsigned),
// else 1. A null address sorts before any other.
int Mac_Compare(const uint8_t* a, const uint8_t* b);
// 0, or 3 (OSL_BAD_PARAMETER) when either pointer is null.
int Mac_Copy(const uint8_t* source, uint8_t* destination);
