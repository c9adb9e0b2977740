// The 10-byte header in front of every TN5250 record (a general data stream record): the record length with
// the header, the record type 0x12A0, a reserved word, the length of the variable part (4), two flag bytes and
// the opcode. Fields are kept in host order; Serialize and Parse convert from and to the big-endian wire form.
#pragma once

#include <cstdint>

class GDS_Header {
public:
    static constexpr uint32_t SIZE = 10;
    static constexpr uint16_t RECORD_TYPE = 0x12A0;
    // Flags 1.
    enum : uint8_t { FLAG_ERROR = 0x80, FLAG_ATTENTION = 0x40, FLAG_SYSREQ = 0x04, FLAG_TESTREQ = 0x02, FLAG_HELP = 0x01 };
    enum : uint8_t {
        OP_NO_OPERATION = 0,
        OP_INVITE = 1,
        OP_OUTPUT_ONLY = 2,
        OP_PUT_GET = 3,
        OP_SAVE_SCREEN = 4,
        OP_RESTORE_SCREEN = 5,
        OP_READ_IMMEDIATE = 6,
        OP_RESERVED1 = 7,
        OP_READ_SCREEN = 8,
        OP_RESERVED2 = 9,
        OP_CANCEL_INVITE = 10,
        OP_MSG_LIGHT_ON = 11,
        OP_MSG_LIGHT_OFF = 12,
    };

    virtual ~GDS_Header() = default;

    // The ten wire bytes of this header.
    void Serialize(uint8_t out[SIZE]) const;
    // Reads the fields from the first ten bytes; false (and nothing changed) when fewer are given.
    bool Parse(const uint8_t* data, uint32_t length);
    // Record type 0x12A0 with a variable part of 4 bytes.
    bool IsValid() const { return recordType == RECORD_TYPE && varHeaderLength == 4; }
    // What a pass-through (PIP) response looks like: record type 0x12F5, or 0x12A0 with a variable part of 5.
    bool IsProbablePassthrough() const
    {
        return recordType == 0x12F5 || (recordType == RECORD_TYPE && varHeaderLength == 5);
    }
    // "GDS_PutGet" and so on; empty for codes without a name.
    static const char* OpcodeName(uint8_t opcode);

    uint16_t length = SIZE;
    uint16_t recordType = RECORD_TYPE;
    uint16_t reserved = 0;
    uint8_t varHeaderLength = 4;
    uint8_t flags1 = 0;
    uint8_t flags2 = 0;
    uint8_t opcode = 0;
};
