/*
 * Sorts a received frame into a kind and builds the link acknowledgement for one. The view starts
 * as FRAME_BAD and gets its kind just before a successful return, so test kind first: a rejected
 * frame may already have flags or beacon fields filled in. The message pointer refers into the
 * caller's buffer, which must outlive the view.
 */
#include "connections/zv/Cell802Frame.h"

namespace zv {

const uint8_t BROADCAST_MAC[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

FrameView CheckFrame(const uint8_t* frame, int length, uint16_t protocolType)
{
    FrameView v;
    if (!frame || length < LINK_HEADER || length > FRAME_MAX)
        return v;
    if (protocolType != 0 && Get16(frame + 12) != protocolType)
        return v;
    const int field = Get16(frame + 14);
    v.flags = frame[16];
    v.sequence = frame[17];
    if (v.flags & FLAG_LINK_ACK) {
        // An acknowledgement is the bare link header; anything else with this flag is not one.
        if (field != 0 || (v.flags & (FLAG_MESSAGE | FLAG_BEACON)))
            return v;
        v.kind = FRAME_LINK_ACK;
        return v;
    }
    // Tested before FLAG_MESSAGE because a beacon may carry both flags.
    if (v.flags & FLAG_BEACON) {
        if (length < BEACON_MIN)
            return v;
        v.beaconFlags = frame[27];
        const uint32_t units = frame[26];
        // A byte of 2 gives 6000 ms; 0 gives 30000 ms.
        v.beaconIntervalMs = units ? units * BEACON_UNIT_MS : BEACON_DEFAULT_MS;
        if (v.flags & FLAG_MESSAGE) {
            // The base status: fmid 10 in a control message; the client sees it as an 8-byte message.
            if (frame[20] & 0x20 || frame[22] != 10)
                return v;
            v.beaconCarriesStatus = true;
            v.linkSerial = frame[24];
            v.startupIdentity = frame[25];
            v.message = frame + LINK_HEADER;
            v.messageLength = 8;
        }
        v.kind = FRAME_BEACON;
        return v;
    }
    if (v.flags & FLAG_MESSAGE) {
        // The length counts the 4-byte client header: 1482 means 1478 payload bytes and needs all
        // 1500 frame bytes. Trailing padding is accepted.
        if (field < 4 || field - 4 > ROOM || LINK_HEADER + field > length)
            return v;
        v.message = frame + LINK_HEADER;
        v.messageLength = field;
        v.kind = FRAME_DATA;
        return v;
    }
    v.kind = FRAME_OTHER;
    return v;
}

void BuildLinkAck(uint8_t* out, const uint8_t* received, uint16_t protocolType)
{
    // Swaps the addresses; out must not overlap received, or the second copy would read
    // overwritten bytes.
    std::memcpy(out, received + 6, 6);
    std::memcpy(out + 6, received, 6);
    Put16(out + 12, protocolType);
    Put16(out + 14, 0);
    out[16] = FLAG_LINK_ACK;
    out[17] = received[17];
}

}  // namespace zv
