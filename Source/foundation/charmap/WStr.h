// UTF-16 text helpers (host byte order, 0-terminated) used by configuration parsing, the debug console and the
// sessions. A returned new buffer is a heap block (malloc) that the caller frees.
#pragma once

#include <cstdint>

struct ByteBuffer;

uint32_t WStr_Length(const wchar_t* text);
int WStr_CompareN(const wchar_t* a, const wchar_t* b, uint32_t n);
void WStr_CopyN(wchar_t* dest, const wchar_t* source, uint32_t n);

// Reads a number of the base (0: by prefix) from at most count units; *endIndex counts the units used.
int32_t WStr_ParseLong(int base, const wchar_t* text, uint32_t count, uint32_t* endIndex);
int32_t WStr_ToLong(const wchar_t* text, const wchar_t** end, int base);

// A new buffer of at least minimumLength + 1 units holding the text with its backslash escapes resolved;
// *count = units written. Null without memory.
wchar_t* WStr_Unescape(const wchar_t* text, uint32_t* count, uint32_t minimumLength);

// "{...}": removes the closing brace in place and returns the text after the opening one; otherwise null.
wchar_t* WStr_Unbrace(wchar_t* text);

// A new buffer with the text up to the next ':' outside braces and not escaped; *rest = after it, or null at
// the end. Null when the field is empty (or without memory).
wchar_t* WStr_NextField(const wchar_t* text, const wchar_t** rest);

// ORs into *flags the bit of each letter of the text that the mask allows.
void WStr_ParseFlagLetters(uint32_t* flags, const wchar_t* text, uint32_t allowedMask);

// 8-bit text as UTF-16 in a ByteBuffer of the UTF-16 policy (a new one when none is given; null on failure).
// The length counts the units' bytes; a 0 unit follows them.
ByteBuffer* WStr_FromAscii(ByteBuffer* buffer, const char* text);
bool WStr_IsUnicodeEscape(const char* text);
ByteBuffer* WStr_FromEscapedAscii(ByteBuffer* buffer, const char* text);

// UTF-16 text of a ByteBuffer as 8-bit text with \uXXXX escapes, into dest of capacity bytes (terminator
// included), or into a new buffer of exactly the needed size when dest is null. Returns the text or null.
char* WStr_ToEscapedAscii(char* dest, const ByteBuffer* buffer, uint32_t capacity);
char* WStr_ToEscapedAsciiStrict(char* dest, const ByteBuffer* buffer, uint32_t capacity);

// The position at or before limit where text may be cut without parting a base character from its marks or
// the halves of a surrogate pair.
const wchar_t* WStr_SafeCut(const wchar_t* start, const wchar_t* limit);
