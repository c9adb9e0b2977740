// The 802.ZV radio frame and the client message it carries. The same bytes travel as an Ethernet frame on the
// driver link and as one UDP datagram on the multicast link. Multi-byte fields are big-endian.
//
//   0  6  destination MAC          14  2  length: 4 + payload (0 in a link acknowledgement)
//   6  6  source MAC               16  1  flags: 0x01 client message, 0x02 beacon, 0x04 link acknowledgement
//  12  2  type (protocol type)     17  1  link sequence number
//  18  4  client header: session address (2), mode (1), numbers (1)
//  22  n  payload, n at most 1478
#pragma once

#include <cstdint>
#include <cstring>

namespace zv {

constexpr int FRAME_MAX = 1500;
constexpr int LINK_HEADER = 18;          // up to and including the sequence number; a link ack is this alone
constexpr int FRAME_HEADER = 22;         // with the client message header
constexpr int ROOM = 1478;               // most payload one frame carries
constexpr int BEACON_MIN = 28;           // through the interval and flag bytes

constexpr uint8_t FLAG_MESSAGE = 0x01;
constexpr uint8_t FLAG_BEACON = 0x02;
constexpr uint8_t FLAG_LINK_ACK = 0x04;
constexpr uint8_t BEACON_IGNORE = 0xC0;  // a beacon with either bit is only counted

// Beacon interval byte in units of 3 s. An interval of 0 would give a timer that expires at once and takes the
// link down on every beacon; the base then counts as a base that beacons every 30 s.
constexpr uint32_t BEACON_UNIT_MS = 3000;
constexpr uint32_t BEACON_DEFAULT_MS = 30000;
constexpr uint32_t OUT_OF_COVERAGE_MS = 180000;

inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline void Put16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

extern const uint8_t BROADCAST_MAC[6];
inline bool SameMac(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, 6) == 0; }

// What the checks make of a received frame. Every field is checked against the frame before anything reads it.
enum FrameKind {
    FRAME_BAD = 0,   // malformed: counted and dropped
    FRAME_LINK_ACK,
    FRAME_BEACON,
    FRAME_DATA,
    FRAME_OTHER,     // well formed, but carries nothing the terminal takes (no known flag)
};

struct FrameView {
    FrameKind kind = FRAME_BAD;
    uint8_t flags = 0;
    uint8_t sequence = 0;
    // The client message (header and payload) when the frame carries one, else null and 0.
    const uint8_t* message = nullptr;
    int messageLength = 0;
    // Beacons: base status bytes and the interval in ms (never 0).
    uint8_t linkSerial = 0, startupIdentity = 0, beaconFlags = 0;
    uint32_t beaconIntervalMs = 0;
    bool beaconCarriesStatus = false;
};

// Checks one received frame of length bytes: the length field against the frame and the 1478-byte room, a
// link acknowledgement's length 0, a beacon's status bytes, a client header's session address (the slot in its
// top four bits) and mode. protocolType 0 accepts any type field.
FrameView CheckFrame(const uint8_t* frame, int length, uint16_t protocolType);

// Writes the 18-byte link acknowledgement of a received frame into out.
void BuildLinkAck(uint8_t* out, const uint8_t* received, uint16_t protocolType);

}  // namespace zv
