// Growable byte array for variable-length data (UTF-16 text, host data, formatted text). A plain record
// handled by ByteBuffer_ functions; its capacity follows its length by a constant growth policy.
// Whoever creates a buffer frees it with ByteBuffer_Free unless an interface hands it over.
#pragma once

#include <cstdarg>
#include <cstdint>

struct ByteBufferPolicy {
    uint32_t granularity;      // capacity is always a multiple of this
    uint32_t initialSize;      // capacity of a new buffer when none is asked for
    uint32_t minimumSize;      // capacity never goes below this
    uint32_t growStep;         // growth happens in whole steps of this
    uint32_t shrinkThreshold;  // shrink only when this much is unused (0: never shrink)
    uint32_t shrinkSlack;      // room kept above the length when shrinking
};

// granularity 16, initial 16, minimum 16, grow step 16, shrink threshold 128, slack 8 (used when none is given)
extern const ByteBufferPolicy ByteBuffer_DefaultPolicy;
// granularity 16, initial 32, minimum 16, grow step 32, shrink threshold 128, slack 16
extern const ByteBufferPolicy ByteBuffer_Utf16Policy;

struct ByteBuffer {
    uint8_t* data;                   // owned
    uint32_t length;                 // bytes in use
    uint32_t capacity;               // bytes allocated
    const ByteBufferPolicy* policy;  // never null
};

// New empty buffer (policy null = default; initialCapacity 0 = the policy's initial size), or null when
// memory runs out. The capacity is raised to the minimum and then to a multiple of the granularity.
ByteBuffer* ByteBuffer_New(const ByteBufferPolicy* policy, uint32_t initialCapacity);
void ByteBuffer_Free(ByteBuffer* buffer);

uint8_t* ByteBuffer_Data(const ByteBuffer* buffer);    // null for a null buffer
uint32_t ByteBuffer_Length(const ByteBuffer* buffer);  // 0 for a null buffer

// 1 when the capacity is at least n afterwards; 0 for a null buffer or a failed growth.
int ByteBuffer_Reserve(ByteBuffer* buffer, uint32_t n);

// When n <= capacity the length becomes n and the capacity follows the policy (it may shrink); otherwise
// nothing changes.
void ByteBuffer_SetLength(ByteBuffer* buffer, uint32_t n);

// Copies source into target (created with the source's policy when null). Returns the target, or null for a
// null source or a failed allocation (an existing target is then left as it was).
ByteBuffer* ByteBuffer_Copy(ByteBuffer* target, const ByteBuffer* source);

// target = a followed by b (target created with a's policy when null; it may be a or b itself). Null when a or
// b is null or an allocation fails.
ByteBuffer* ByteBuffer_Concat(ByteBuffer* target, const ByteBuffer* a, const ByteBuffer* b);

// Removes count bytes at position (cut at the end of the data); nothing for a null buffer, a count of 0 or a
// position at or beyond the length.
void ByteBuffer_Delete(ByteBuffer* buffer, uint32_t position, uint32_t count);

// Inserts count bytes at position (beyond the length means the end). 1, or 0 for a null buffer or data or a
// failed growth (the buffer is then unchanged).
int ByteBuffer_Insert(ByteBuffer* buffer, uint32_t position, const void* data, uint32_t count);

// Inserts one UTF-16 unit (host byte order) at the given character index (byte position 2 * index).
int ByteBuffer_InsertWideChar(ByteBuffer* buffer, uint32_t characterIndex, uint16_t unit);

// Empties the buffer and formats into it, one byte per character (characters of 256 and above become '.');
// %S takes a ByteBuffer of UTF-16 text. No terminator is appended. Returns the character count or -1.
int ByteBuffer_Printf(ByteBuffer* buffer, const char* format, ...);
int ByteBuffer_VPrintf(ByteBuffer* buffer, const char* format, va_list args);

// Owns one buffer with the default policy.
class ByteBufferHolder {
public:
    ByteBufferHolder();
    ~ByteBufferHolder();
    ByteBufferHolder(const ByteBufferHolder&) = delete;
    ByteBufferHolder& operator=(const ByteBufferHolder&) = delete;

    ByteBuffer* Buffer() const { return m_buffer; }
    uint32_t Length() const;            // 0 without a buffer
    int32_t Reserve(uint32_t n);        // 0 done, 1 could not grow, 16 without a buffer
    int32_t SetLength(uint32_t n);      // 0 when the length is n afterwards, 1 when not, 16 without a buffer

private:
    ByteBuffer* m_buffer;
};
