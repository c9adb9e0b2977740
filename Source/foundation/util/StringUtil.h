// Small helpers over 8-bit text: ASCII case-folding comparisons, skipping, duplication and number parsing.
#pragma once

#include <cstdint>

// 0 when equal: byte by byte, two bytes match when equal or equal after folding A-Z to a-z; otherwise the
// difference of the two (unsigned) bytes as they stand at the first mismatch or at the end of either text.
int Str_CompareNoCase(const char* a, const char* b);

// Compares at most n characters, both folded to lower case: 0 for n = 0 or after n matching characters;
// otherwise the difference of the lowered characters at the first mismatch or the end of either text.
int Str_CompareNoCaseN(const char* a, const char* b, uint32_t n);

// Pointer to the first of the n bytes that differs from byte, or null (also for a null buffer).
const uint8_t* Str_SkipByteN(const uint8_t* buffer, uint8_t byte, uint32_t n);
// Pointer to the first character of a terminated text that differs from character, or null.
const char* Str_SkipChar(const char* text, char character);

// A copy made with malloc (release it with free), or null for a null text or without memory.
char* Str_Duplicate(const char* text);

// 0-9 for a decimal digit, 10-15 for a hex letter of either case, else -1.
int Str_HexDigitValue(int character);
// Value 0-255 of the two hex digits at text[0] and text[1], or -1 at the first one that is no hex digit.
int Str_HexByteValue(const char* text);

// Decimal number at *cursor: leading white space, an optional sign, then digits up to the first other
// character; values beyond the signed 32-bit range give the nearest limit. *cursor ends past the number
// (it is left alone when there are no digits). 0 for a null pointer.
int32_t Str_ParseDecimal(const char** cursor);

// Length of the text, at most n (0 for null).
uint32_t Str_LengthN(const char* text, uint32_t n);
