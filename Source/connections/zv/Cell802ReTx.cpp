/*
 * Turns acknowledgement times into a smoothed round trip and a deviation, and these into a timeout
 * that grows with the retry count up to a cap.
 */
#include "connections/zv/Cell802ReTx.h"

namespace {
const uint8_t kNdisBackoff[10] = {1, 1, 2, 2, 2, 4, 6, 8, 10, 12};
const uint8_t kUdpBackoff[10] = {1, 1, 1, 1, 2, 4, 8, 16, 32, 64};
}  // namespace

void Cell802ReTx::Reset(uint32_t startMs)
{
    m_srtt = static_cast<uint16_t>(startMs > m_minimum ? (startMs > 0xFFFF ? 0xFFFF : startMs) : m_minimum);
    m_last = 0;
    m_rttvar = 0;
}

void Cell802ReTx::Update(uint16_t rtt, bool retried)
{
    const uint16_t sample = retried ? static_cast<uint16_t>(2 * m_rttvar + m_srtt) : rtt;
    m_last = sample;
    const int16_t err = static_cast<int16_t>(sample - m_srtt);
    // A sample moves srtt by an eighth of the error, rounded down: from 100, a sample of 10 gives
    // err -90, a step of -12 and srtt 88.
    m_srtt = static_cast<uint16_t>(m_srtt + (err >> 3));
    const uint16_t magnitude = static_cast<uint16_t>(err < 0 ? -err : err);
    if (magnitude > m_rttvar)
        m_rttvar = static_cast<uint16_t>(m_rttvar + ((magnitude - m_rttvar) >> 2));
    else
        m_rttvar = static_cast<uint16_t>(m_rttvar - ((m_rttvar - magnitude) >> 2));
    if (m_srtt < m_minimum)
        m_srtt = m_minimum;
}

uint32_t Cell802ReTx::Scaled(uint32_t factor) const
{
    // With srtt 100, rttvar 0 and factor 64 this is 6400, which the cap cuts to 5000.
    const uint32_t t = (static_cast<uint32_t>(m_srtt) + 4u * m_rttvar) * factor;
    return t > m_maximum ? m_maximum : t;
}

uint32_t Cell802ReTx_802ZV::Timeout(uint8_t retry) { return Scaled(kNdisBackoff[retry > 9 ? 9 : retry]); }
uint32_t Cell802ReTx_UDPZV::Timeout(uint8_t retry) { return Scaled(kUdpBackoff[retry > 9 ? 9 : retry]); }
