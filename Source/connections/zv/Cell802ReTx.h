// Round-trip estimator of the 802.ZV link: smoothed round trip and mean deviation of the link acknowledgements,
// and the acknowledgement timeout for each repeat, with a back-off table per link kind.
#pragma once

#include <cstdint>

class Cell802ReTx {
public:
    static constexpr uint16_t MINIMUM_MS = 50;
    static constexpr uint32_t MAXIMUM_MS = 5000;

    virtual ~Cell802ReTx() = default;
    // An acknowledgement after a repeat measures nothing: it samples srtt + 2 x rttvar instead.
    virtual void Update(uint16_t rtt, bool retried);
    virtual uint32_t Timeout(uint8_t retry) = 0;

    void Reset(uint32_t startMs);
    uint16_t Srtt() const { return m_srtt; }
    uint16_t RttVar() const { return m_rttvar; }
    uint16_t LastSample() const { return m_last; }

protected:
    uint32_t Scaled(uint32_t factor) const;

    uint16_t m_minimum = MINIMUM_MS;
    uint16_t m_srtt = MINIMUM_MS;
    uint16_t m_last = 0;
    uint16_t m_rttvar = 0;
    uint32_t m_maximum = MAXIMUM_MS;
};

// The driver link.
class Cell802ReTx_802ZV : public Cell802ReTx {
public:
    uint32_t Timeout(uint8_t retry) override;
};

// The UDP link: it backs off further, since a datagram network may hold frames longer.
class Cell802ReTx_UDPZV : public Cell802ReTx {
public:
    uint32_t Timeout(uint8_t retry) override;
};
