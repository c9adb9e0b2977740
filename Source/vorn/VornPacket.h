// Packets of the Vorn session: the one buffer type of the terminal. Host command batches, procedures, the
// advisory queue, injected data, reply packets and print data are all packets, kept in singly linked lists.
//
// Every read from a packet is bounds checked: a read past the end gives 0 (a byte), -48 (a number read from
// nothing is the byte 0 minus '0'), a failed GetBytes, and sets the packet's sticky `short` flag, so a handler
// that reads a truncated command sees plain values and never touches memory past the packet.
//
// Number and length encodings (host stream and replies alike):
//   number      one byte, value = byte - '0' (-48 .. 207); '/' is -1, "none"
//   length      one byte other than '!': byte - '0' (zero or below: no data);
//               '!' b1 b2: (b1 - '0') * 208 + (b2 - '0'), at most 43,263
// Written numbers are 48 + n for n in -48 .. 207, 0xFF above; lengths '/' when negative, one byte below 208,
// else '!' 48 + n / 208, 48 + n % 208.
#pragma once

#include <cstdint>

#include "vorn/VornCharsetConverter.h"

struct VornCellBuffer;
class VornFieldOwner;

enum : int32_t {
    VORN_NUMBER_MAX = 207,
    VORN_LONG_LENGTH_MAX = 43263,   // ('\xFF' - '0') * 208 + ('\xFF' - '0')
};

struct VornPacket {
    VornPacket* next = nullptr;
    uint16_t capacity = 0;
    uint16_t length = 0;
    uint16_t readPos = 0;
    bool shortRead = false;   // a read went past the end (sticky until Rewind)
    uint8_t* bytes = nullptr;
};

// The packet operations. A base of the session and of every field: each carries its own pair of character
// sets (VornCharsetConverter), which the text operations use.
class VornPacketHandler : public VornCharsetConverter {
public:
    VornPacketHandler() = default;
    virtual ~VornPacketHandler() = default;

    // A new packet holding a copy of `count` bytes (capacity at least 16, the rest zero), or null when memory
    // runs out or the count does not fit 16 bits.
    static VornPacket* NewPacket(const uint8_t* bytes, uint32_t count);
    static VornPacket* NewPacket(uint32_t capacity) { return NewPacket(nullptr, 0, capacity); }
    static VornPacket* NewPacket(const uint8_t* bytes, uint32_t count, uint32_t capacity);
    static void FreePacket(VornPacket* packet);
    // Appends `packet` (and its chain) to the end of the list; returns the list's (new) head.
    static VornPacket* AppendPacket(VornPacket* head, VornPacket* packet);
    // Unlinks the head; returns the rest. The head's next becomes null.
    static VornPacket* DetachHead(VornPacket* head);
    static void FreeList(VornPacket* head);
    static uint32_t ListCount(const VornPacket* head);

    static uint32_t Remaining(const VornPacket* p) { return p ? static_cast<uint32_t>(p->length - p->readPos) : 0; }
    static void Rewind(VornPacket* p)
    {
        if (p) {
            p->readPos = 0;
            p->shortRead = false;
        }
    }

    // Writing. Each grows the packet (by at least 16 bytes) as needed; false when memory runs out or the packet
    // would pass 65,535 bytes (the packet is then unchanged).
    static bool PutByte(VornPacket* p, uint8_t b);
    static bool PutNumber(VornPacket* p, int32_t n);
    static bool PutLength(VornPacket* p, int32_t n);
    static bool PutBytes(VornPacket* p, const uint8_t* bytes, uint32_t count);

    // Reading (bounds checked, see above).
    static uint8_t GetByte(VornPacket* p);
    static int32_t GetNumber(VornPacket* p);
    // A length: one byte, or '!' and two bytes. Never negative: "no data" is 0.
    static int32_t GetLength(VornPacket* p);
    // Copies (or, with a null destination, skips) `count` bytes; false, taking nothing, when fewer remain.
    static bool GetBytes(VornPacket* p, uint8_t* destination, uint32_t count);
    // The next `count` bytes in place, or null (nothing taken) when fewer remain.
    static const uint8_t* PeekBytes(const VornPacket* p, uint32_t count);

    // Text operations through this handler's charset pair (bodies with the character conversion).
    // Put text: UTF-16 text converted from Unicode with the first charset, then its length and bytes.
    bool PutText(VornPacket* p, const uint16_t* text, uint32_t count);
    // Get text: a length and that many bytes, converted to UTF-16 (shift-out / shift-in when a second set
    // exists). The caller frees *text with delete[]. False when the bytes are missing or memory runs out.
    bool GetText(VornPacket* p, uint16_t** text, uint32_t* count);
    // Get field data: a length and that many bytes, converted to field cells of the given capacity.
    VornCellBuffer* GetFieldData(VornPacket* p, uint32_t capacity, VornFieldOwner* owner);
};
