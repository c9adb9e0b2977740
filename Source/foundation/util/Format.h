// printf-style formatting engine that writes through a per-character output function, so one engine fills
// byte buffers, 16-bit text buffers and console lines alike.
#pragma once

#include <cstdarg>
#include <cstdint>

// Receives one produced character (0..255 for narrow text, 0..65535 for 16-bit units) and the caller's context.
// Returning -1 stops the engine, which then fails with -1; any other value is success.
typedef int (*FormatOutputFn)(uint32_t character, void* context);

// Expands exactly formatLength characters of format (8-bit characters, or 16-bit units when wideFormat is
// non-zero). When sTakesByteBuffer is non-zero, %S takes a ByteBuffer of UTF-16 text instead of a
// 0-terminated 16-bit text. Returns the number of characters produced (padding included) or -1.
//
// Conversions: d i o u x X c C s S p n; flags - 0 + space #; width and precision as digits or *;
// length h (16-bit) or l (32-bit). Any other conversion character, % included, is produced as it stands.
int FormatEngine(void* context, const void* format, int wideFormat, uint32_t formatLength, va_list args,
                 int sTakesByteBuffer, FormatOutputFn output);

// Output function that stores each character as one 16-bit unit; context is a uint16_t** cursor, advanced
// past each stored unit. Never fails.
int Format_PutWideChar(uint32_t character, void* context);

// Formats a narrow format into a 16-bit buffer and ends it with a 0 unit; returns the number of units
// written before the terminator. The buffer is not bounded: callers size it for their formats.
int FormatToWide(uint16_t* output, const char* format, ...);

// Decimal text of a signed 32-bit value ("-" for negative values), terminated; returns its length.
// text must hold at least 12 bytes.
int Format_SignedDecimal(int32_t value, char* text);

// Text of an unsigned 32-bit value in base 2 to 36 (other bases count as 10), digits 0-9 then A-Z,
// terminated; returns its length. text must hold at least 33 bytes.
int Format_Unsigned(uint32_t value, char* text, uint32_t base);

// Next format character from *cursor (an 8-bit character, or a 16-bit unit when wide is non-zero), advancing
// the cursor and counting down *remaining. When the count is used up, sets *end to 1 and returns 0.
uint32_t Format_NextChar(uint32_t* remaining, const void** cursor, int* end, int wide);
