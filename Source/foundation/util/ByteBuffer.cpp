/*
 * Keeps a byte array on the C heap whose capacity follows its length by the rules of a policy
 * record. Operations that change the length or reserve room go through AdjustCapacity, which
 * chooses a size, RoundToPolicy, which fits it to the policy, and Reallocate, which resizes the
 * block. Such a call can move the data, so a pointer from ByteBuffer_Data must be fetched again
 * afterwards. Formatting adds its output through the AppendByte callback.
 */
#include "foundation/util/ByteBuffer.h"

#include "foundation/util/Format.h"
#include "foundation/util/oslStatus.h"

#include <cstdlib>
#include <cstring>
#include <new>

const ByteBufferPolicy ByteBuffer_DefaultPolicy = {16, 16, 16, 16, 128, 8};
const ByteBufferPolicy ByteBuffer_Utf16Policy = {16, 32, 16, 32, 128, 16};

namespace {

// Raises a wanted size to the policy's minimum and then to a multiple of its granularity. Sizes are computed
// in 64 bits so that a size near 4 GB fails instead of wrapping to a small allocation.
uint64_t RoundToPolicy(uint64_t wanted, const ByteBufferPolicy& policy)
{
    if (wanted < policy.minimumSize)
        wanted = policy.minimumSize;
    // A granularity of 0 counts as 1, which avoids a division by zero below.
    const uint64_t granularity = policy.granularity ? policy.granularity : 1;
    return (wanted + granularity - 1) / granularity * granularity;
}

// Sets the capacity to exactly the given size. The record is written only after realloc has
// succeeded, so on false the old block and its bytes are still in place. The length is not
// touched: a caller that shrinks must pass a size that still holds the bytes it wants to keep.
bool Reallocate(ByteBuffer* buffer, uint64_t size)
{
    if (size > UINT32_MAX)
        return false;
    if (size == buffer->capacity)
        return true;
    // Freed by hand because the result of realloc with size 0 varies between C libraries. Only a
    // policy with a minimum of 0 leads here.
    if (size == 0) {
        std::free(buffer->data);
        buffer->data = nullptr;
        buffer->capacity = 0;
        return true;
    }
    void* data = std::realloc(buffer->data, static_cast<size_t>(size));
    if (!data)
        return false;
    buffer->data = static_cast<uint8_t*>(data);
    buffer->capacity = static_cast<uint32_t>(size);
    return true;
}

// Makes the capacity follow a wanted size n by the buffer's policy: grow in whole steps, shrink only past the
// threshold (keeping the slack). On failure the buffer is unchanged.
bool AdjustCapacity(ByteBuffer* buffer, uint32_t n)
{
    const ByteBufferPolicy& policy = *buffer->policy;
    const uint32_t capacity = buffer->capacity;
    uint64_t wanted;
    if (n == capacity)
        return true;
    if (n > capacity) {
        const uint64_t step = policy.growStep ? policy.growStep : 1;
        // From capacity 16 to n 40 with a step of 16: 24 bytes are missing, which makes two steps,
        // so wanted is 48.
        wanted = capacity + (static_cast<uint64_t>(n - capacity) + step - 1) / step * step;
    } else {
        // With the default policy, capacity 256 and n 200 leave 56 unused and nothing happens; n
        // 100 leaves 156, so wanted becomes 108 and is rounded to 112.
        if (policy.shrinkThreshold == 0 || capacity - n < policy.shrinkThreshold)
            return true;
        wanted = static_cast<uint64_t>(n) + policy.shrinkSlack;
    }
    return Reallocate(buffer, RoundToPolicy(wanted, policy));
}

// Adds one character at the end and returns 0, or -1 when there is no room to be had. The capacity
// is adjusted only when the buffer is full, since a call with a length below the capacity could
// shrink the block in the middle of formatting.
int AppendByte(uint32_t character, void* context)
{
    ByteBuffer* buffer = static_cast<ByteBuffer*>(context);
    if (buffer->length == UINT32_MAX)
        return -1;
    if (buffer->length >= buffer->capacity && !AdjustCapacity(buffer, buffer->length + 1))
        return -1;
    buffer->data[buffer->length++] = character < 256 ? static_cast<uint8_t>(character) : '.';
    return 0;
}

}  // namespace

ByteBuffer* ByteBuffer_New(const ByteBufferPolicy* policy, uint32_t initialCapacity)
{
    if (!policy)
        policy = &ByteBuffer_DefaultPolicy;
    const uint64_t capacity = RoundToPolicy(initialCapacity ? initialCapacity : policy->initialSize, *policy);
    if (capacity > UINT32_MAX)
        return nullptr;
    ByteBuffer* buffer = new (std::nothrow) ByteBuffer{nullptr, 0, 0, policy};
    if (!buffer)
        return nullptr;
    if (!Reallocate(buffer, capacity)) {
        delete buffer;
        return nullptr;
    }
    return buffer;
}

void ByteBuffer_Free(ByteBuffer* buffer)
{
    if (!buffer)
        return;
    std::free(buffer->data);
    delete buffer;
}

uint8_t* ByteBuffer_Data(const ByteBuffer* buffer)
{
    return buffer ? buffer->data : nullptr;
}

uint32_t ByteBuffer_Length(const ByteBuffer* buffer)
{
    return buffer ? buffer->length : 0;
}

int ByteBuffer_Reserve(ByteBuffer* buffer, uint32_t n)
{
    if (!buffer)
        return 0;
    // Needed before AdjustCapacity, which would otherwise take a small n as a reason to shrink.
    if (n <= buffer->capacity)
        return 1;
    return AdjustCapacity(buffer, n) ? 1 : 0;
}

void ByteBuffer_SetLength(ByteBuffer* buffer, uint32_t n)
{
    if (!buffer || n > buffer->capacity)
        return;
    // Raising the length writes no bytes: those between the old and the new length hold whatever
    // the block held, and the caller must fill them.
    buffer->length = n;
    AdjustCapacity(buffer, n);  // a failed shrink keeps the larger block, which is still valid
}

ByteBuffer* ByteBuffer_Copy(ByteBuffer* target, const ByteBuffer* source)
{
    if (!source)
        return nullptr;
    if (target == source)
        return target;
    // Remembered so that a failure frees only a buffer made here, never the caller's own.
    const bool created = target == nullptr;
    if (created) {
        target = ByteBuffer_New(source->policy, source->length);
        if (!target)
            return nullptr;
    }
    if (!AdjustCapacity(target, source->length)) {
        if (created)
            ByteBuffer_Free(target);
        return nullptr;
    }
    if (source->length)
        std::memcpy(target->data, source->data, source->length);
    target->length = source->length;
    return target;
}

ByteBuffer* ByteBuffer_Concat(ByteBuffer* target, const ByteBuffer* a, const ByteBuffer* b)
{
    if (!a || !b)
        return nullptr;
    const uint32_t aLength = a->length;
    const uint32_t bLength = b->length;
    if (aLength > UINT32_MAX - bLength)
        return nullptr;
    const uint32_t total = aLength + bLength;

    const bool created = target == nullptr;
    if (created) {
        target = ByteBuffer_New(a->policy, total);
        if (!target)
            return nullptr;
    }
    if (!AdjustCapacity(target, total)) {
        if (created)
            ByteBuffer_Free(target);
        return nullptr;
    }
    // The target may be a or b: their data pointers are read only after the reallocation above.
    uint8_t* out = target->data;
    // a's bytes already stand at the front, so only b's are added. When b is a as well, they are
    // read from the start of the same block.
    if (target == a) {
        if (bLength)
            std::memmove(out + aLength, b == a ? out : b->data, bLength);
    } else if (target == b) {
        // b's bytes must move back before a's are written, or a's would overwrite them at the
        // front.
        if (bLength)
            std::memmove(out + aLength, out, bLength);
        if (aLength)
            std::memcpy(out, a->data, aLength);
    } else {
        if (aLength)
            std::memcpy(out, a->data, aLength);
        if (bLength)
            std::memcpy(out + aLength, b->data, bLength);
    }
    target->length = total;
    return target;
}

void ByteBuffer_Delete(ByteBuffer* buffer, uint32_t position, uint32_t count)
{
    if (!buffer || count == 0 || position >= buffer->length)
        return;
    const uint32_t available = buffer->length - position;
    // The cut also keeps available - count from wrapping. For length 6, position 1 and count 2,
    // available is 5 and the last 3 bytes move down.
    if (count > available)
        count = available;
    std::memmove(buffer->data + position, buffer->data + position + count, available - count);
    buffer->length -= count;
    AdjustCapacity(buffer, buffer->length);
}

int ByteBuffer_Insert(ByteBuffer* buffer, uint32_t position, const void* data, uint32_t count)
{
    if (!buffer || !data)
        return 0;
    if (count > UINT32_MAX - buffer->length)
        return 0;
    if (position > buffer->length)
        position = buffer->length;
    const uint32_t newLength = buffer->length + count;
    // data may point into this buffer: copy it aside first, since the growth below may move the block and
    // the move of the tail may overwrite it.
    const uint8_t* source = static_cast<const uint8_t*>(data);
    uint8_t* temporary = nullptr;
    if (count && buffer->data && source >= buffer->data && source < buffer->data + buffer->capacity) {
        temporary = static_cast<uint8_t*>(std::malloc(count));
        if (!temporary)
            return 0;
        std::memcpy(temporary, source, count);
        source = temporary;
    }
    if (!AdjustCapacity(buffer, newLength)) {
        std::free(temporary);
        return 0;
    }
    if (count) {
        // Opens the gap by moving the tail, with memmove because the old and new ranges may
        // overlap. buffer->length must still be the old length here.
        std::memmove(buffer->data + position + count, buffer->data + position, buffer->length - position);
        std::memcpy(buffer->data + position, source, count);
    }
    buffer->length = newLength;
    std::free(temporary);
    return 1;
}

int ByteBuffer_InsertWideChar(ByteBuffer* buffer, uint32_t characterIndex, uint16_t unit)
{
    // An index of 0x80000000 would wrap to 0 when doubled and insert at the front. Such an index
    // becomes UINT32_MAX instead, which ByteBuffer_Insert cuts to the length, so the unit goes to
    // the end.
    const uint32_t position = characterIndex > UINT32_MAX / 2 ? UINT32_MAX : characterIndex * 2;
    return ByteBuffer_Insert(buffer, position, &unit, sizeof unit);
}

int ByteBuffer_VPrintf(ByteBuffer* buffer, const char* format, va_list args)
{
    if (!buffer)
        return -1;
    ByteBuffer_SetLength(buffer, 0);
    const uint32_t length = format ? static_cast<uint32_t>(std::strlen(format)) : 0;
    return FormatEngine(buffer, format, 0, length, args, 1, AppendByte);
}

int ByteBuffer_Printf(ByteBuffer* buffer, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int count = ByteBuffer_VPrintf(buffer, format, args);
    va_end(args);
    return count;
}

// A failed allocation leaves m_buffer null; Reserve and SetLength then answer OSL_INITIALIZING and
// Length answers 0.
ByteBufferHolder::ByteBufferHolder() : m_buffer(ByteBuffer_New(nullptr, 0)) {}

ByteBufferHolder::~ByteBufferHolder()
{
    ByteBuffer_Free(m_buffer);
}

uint32_t ByteBufferHolder::Length() const
{
    return ByteBuffer_Length(m_buffer);
}

int32_t ByteBufferHolder::Reserve(uint32_t n)
{
    if (!m_buffer)
        return OSL_INITIALIZING;
    return ByteBuffer_Reserve(m_buffer, n) ? 0 : 1;
}

int32_t ByteBufferHolder::SetLength(uint32_t n)
{
    if (!m_buffer)
        return OSL_INITIALIZING;
    ByteBuffer_SetLength(m_buffer, n);
    // ByteBuffer_SetLength ignores an n above the capacity without a word, so the comparison is
    // what detects a refusal. Nothing grows here: Reserve has to come first.
    return m_buffer->length == n ? 0 : 1;
}
