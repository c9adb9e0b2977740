/*
 * Converts the record header between its fields and ten wire bytes, and names opcodes. Serialize
 * and Parse share one set of offsets, so a change to one needs the same change in the other.
 */
#include "hostemu/5250/GDS_Header.h"

void GDS_Header::Serialize(uint8_t out[SIZE]) const
{
    out[0] = static_cast<uint8_t>(length >> 8);
    out[1] = static_cast<uint8_t>(length);
    out[2] = static_cast<uint8_t>(recordType >> 8);
    out[3] = static_cast<uint8_t>(recordType);
    out[4] = static_cast<uint8_t>(reserved >> 8);
    out[5] = static_cast<uint8_t>(reserved);
    out[6] = varHeaderLength;
    out[7] = flags1;
    out[8] = flags2;
    out[9] = opcode;
}

// Only the size is checked; whether type and variable part fit is left to IsValid.
bool GDS_Header::Parse(const uint8_t* data, uint32_t size)
{
    if (!data || size < SIZE) {
        return false;
    }
    length = static_cast<uint16_t>(data[0] << 8 | data[1]);
    recordType = static_cast<uint16_t>(data[2] << 8 | data[3]);
    reserved = static_cast<uint16_t>(data[4] << 8 | data[5]);
    varHeaderLength = data[6];
    flags1 = data[7];
    flags2 = data[8];
    opcode = data[9];
    return true;
}

const char* GDS_Header::OpcodeName(uint8_t code)
{
    static const char* const kNames[] = {
        "GDS_NoOperation", "GDS_InviteOperation", "GDS_OutputOnly", "GDS_PutGet",    "GDS_SaveScreen",
        "GDS_RestoreScreen", "GDS_ReadImmediate", "GDS_Reserved1", "GDS_ReadScreen", "GDS_Reserved2",
        "GDS_CancelInvite", "GDS_MsgLightOn",    "GDS_MsgLightOff",
    };
    // The table covers codes 0 to 12; from 13 on the result is an empty string, not null.
    return code < sizeof kNames / sizeof kNames[0] ? kNames[code] : "";
}
