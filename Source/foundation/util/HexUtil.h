// Text form of byte strings as the configuration commands show and accept it: "0a,ff,10".
#pragma once

#include <cstdint>

// New text (malloc; the caller frees it) with each byte as two lower-case hex digits, separated by commas;
// "" for no bytes. Null when count * 3 would reach 2^31 - 1, for null bytes with a count, or without memory.
char* Hex_ToText(const uint8_t* bytes, uint32_t count);

// New byte array (malloc; the caller frees it) from groups of exactly two hex digits (either case)
// separated by single commas; the count goes to *count when given. Null for a null or empty text, a group
// that is not two hex digits, any other separator, a trailing comma, or without memory.
uint8_t* Hex_FromText(const char* text, uint32_t* count);
