/*
 * Builds, chains and reads byte packets, each a heap node with its own buffer, a length and a read
 * position. The Put functions go through Reserve, which may replace the buffer, and then write at
 * the length; the Get functions advance the read position up to the length and set shortRead when
 * bytes run out. The list functions relink nodes and copy no bytes, so callers must store the head
 * they return.
 */
#include "vorn/VornPacket.h"

#include <cstring>
#include <new>

namespace {

constexpr uint32_t kMinCapacity = 16;
constexpr uint32_t kMaxPacket = 0xFFFF;

// Room for `extra` more bytes; grows by at least 16. False (packet unchanged) when memory runs out or the
// packet would pass 16 bits.
bool Reserve(VornPacket* p, uint32_t extra)
{
    // Growth example: with capacity and length 16, one more byte needs 17 and gives 32, while 40
    // more need 56, which exceeds 32 and is used as is.
    const uint32_t need = static_cast<uint32_t>(p->length) + extra;
    if (need > kMaxPacket)
        return false;
    if (need <= p->capacity)
        return true;
    uint32_t capacity = static_cast<uint32_t>(p->capacity) + kMinCapacity;
    if (capacity < need)
        capacity = need;
    if (capacity > kMaxPacket)
        capacity = kMaxPacket;
    // The old buffer stays in place until the new one exists, so a failed allocation loses
    // nothing. After success, pointers from PeekBytes are stale.
    uint8_t* bytes = new (std::nothrow) uint8_t[capacity];
    if (bytes == nullptr)
        return false;
    std::memset(bytes, 0, capacity);
    if (p->length)
        std::memcpy(bytes, p->bytes, p->length);
    delete[] p->bytes;
    p->bytes = bytes;
    p->capacity = static_cast<uint16_t>(capacity);
    return true;
}

}  // namespace

VornPacket* VornPacketHandler::NewPacket(const uint8_t* bytes, uint32_t count)
{
    return NewPacket(bytes, count, count);
}

VornPacket* VornPacketHandler::NewPacket(const uint8_t* bytes, uint32_t count, uint32_t capacity)
{
    if (count > kMaxPacket || (count && bytes == nullptr))
        return nullptr;
    if (capacity < count)
        capacity = count;
    if (capacity < kMinCapacity)
        capacity = kMinCapacity;
    // Capping last still leaves room for the data, since count was checked against the same limit,
    // and keeps the 16-bit cast below exact.
    if (capacity > kMaxPacket)
        capacity = kMaxPacket;
    VornPacket* p = new (std::nothrow) VornPacket;
    if (p == nullptr)
        return nullptr;
    p->bytes = new (std::nothrow) uint8_t[capacity];
    if (p->bytes == nullptr) {
        delete p;
        return nullptr;
    }
    std::memset(p->bytes, 0, capacity);
    if (count)
        std::memcpy(p->bytes, bytes, count);
    p->capacity = static_cast<uint16_t>(capacity);
    p->length = static_cast<uint16_t>(count);
    return p;
}

void VornPacketHandler::FreePacket(VornPacket* packet)
{
    if (packet == nullptr)
        return;
    delete[] packet->bytes;
    delete packet;
}

VornPacket* VornPacketHandler::AppendPacket(VornPacket* head, VornPacket* packet)
{
    if (head == nullptr)
        return packet;
    VornPacket* tail = head;
    while (tail->next)
        tail = tail->next;
    // The packet must not already be in this list: that would close a loop, and walks looking for
    // a null next would never end.
    tail->next = packet;
    return head;
}

VornPacket* VornPacketHandler::DetachHead(VornPacket* head)
{
    if (head == nullptr)
        return nullptr;
    // The caller must keep its own pointer to the old head, which still has to be freed; only the
    // rest is returned.
    VornPacket* rest = head->next;
    head->next = nullptr;
    return rest;
}

void VornPacketHandler::FreeList(VornPacket* head)
{
    while (head) {
        VornPacket* next = head->next;
        FreePacket(head);
        head = next;
    }
}

uint32_t VornPacketHandler::ListCount(const VornPacket* head)
{
    uint32_t n = 0;
    for (; head; head = head->next)
        ++n;
    return n;
}

bool VornPacketHandler::PutByte(VornPacket* p, uint8_t b)
{
    if (p == nullptr || !Reserve(p, 1))
        return false;
    p->bytes[p->length++] = b;
    return true;
}

bool VornPacketHandler::PutNumber(VornPacket* p, int32_t n)
{
    if (n < -48)
        n = -48;
    return PutByte(p, n > VORN_NUMBER_MAX ? 0xFF : static_cast<uint8_t>(48 + n));
}

bool VornPacketHandler::PutLength(VornPacket* p, int32_t n)
{
    if (n < 0)
        return PutByte(p, '/');
    if (n < 208)
        return PutByte(p, static_cast<uint8_t>(48 + n));
    if (n > VORN_LONG_LENGTH_MAX)
        n = VORN_LONG_LENGTH_MAX;
    // For 500 this gives '!', 50 and 132, since 500 is 2 * 208 + 84. Writing all three in one call
    // means failed growth leaves no partial prefix.
    const uint8_t b[3] = {'!', static_cast<uint8_t>(48 + n / 208), static_cast<uint8_t>(48 + n % 208)};
    return PutBytes(p, b, 3);
}

bool VornPacketHandler::PutBytes(VornPacket* p, const uint8_t* bytes, uint32_t count)
{
    if (p == nullptr || (count && bytes == nullptr) || !Reserve(p, count))
        return false;
    if (count)
        std::memcpy(p->bytes + p->length, bytes, count);
    p->length = static_cast<uint16_t>(p->length + count);
    return true;
}

uint8_t VornPacketHandler::GetByte(VornPacket* p)
{
    if (p == nullptr)
        return 0;
    if (p->readPos >= p->length) {
        // The flag tells this 0 from a real zero byte in the data.
        p->shortRead = true;
        return 0;
    }
    return p->bytes[p->readPos++];
}

int32_t VornPacketHandler::GetNumber(VornPacket* p)
{
    return static_cast<int32_t>(GetByte(p)) - 48;
}

int32_t VornPacketHandler::GetLength(VornPacket* p)
{
    const uint8_t b = GetByte(p);
    int32_t n;
    if (b == '!') {
        const int32_t hi = static_cast<int32_t>(GetByte(p)) - 48;
        const int32_t lo = static_cast<int32_t>(GetByte(p)) - 48;
        // A null packet can't get here, because GetByte then returns 0, not '!'. As the flag is
        // sticky, an earlier short read also turns a long length into 0.
        n = p->shortRead ? 0 : hi * 208 + lo;
    } else {
        n = static_cast<int32_t>(b) - 48;
    }
    return n > 0 ? n : 0;
}

bool VornPacketHandler::GetBytes(VornPacket* p, uint8_t* destination, uint32_t count)
{
    if (p == nullptr)
        return false;
    if (count > Remaining(p)) {
        p->shortRead = true;
        return false;
    }
    if (destination && count)
        std::memcpy(destination, p->bytes + p->readPos, count);
    p->readPos = static_cast<uint16_t>(p->readPos + count);
    return true;
}

const uint8_t* VornPacketHandler::PeekBytes(const VornPacket* p, uint32_t count)
{
    // Unlike GetBytes, a shortage here leaves shortRead alone.
    if (p == nullptr || count > Remaining(p))
        return nullptr;
    return p->bytes + p->readPos;
}
