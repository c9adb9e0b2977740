/*
 * Replays stored batches as if they were successive host receives: reading steps through one batch
 * at a time, and a value pushed back comes out before the batch goes on. There is one push-back
 * slot, so a second push before a read replaces the first.
 */
#include "ansi/ANSIHostSource.h"

int ANSIBufferSource::get_cfh()
{
    if (m_pushed) {
        m_pushed = false;
        return m_pushedValue;
    }
    while (m_receive < m_receives.size()) {
        const std::vector<uint16_t>& batch = m_receives[m_receive];
        if (m_position < batch.size())
            return batch[m_position++];
        ++m_receive;  // the wait for the next receive
        m_position = 0;
    }
    return ANSI_HOST_STOPPED;
}

void ANSIBufferSource::PushBack(int value)
{
    m_pushed = true;
    m_pushedValue = value;
}

size_t ANSIBufferSource::BufferedCount() const
{
    if (m_receive >= m_receives.size())
        return 0;
    return m_receives[m_receive].size() - m_position;
}

size_t ANSIBufferSource::TakeText(uint8_t* out, size_t max)
{
    // A run taken now would overtake a pushed-back value, so it is refused.
    if (!m_runs || m_pushed || m_units || m_receive >= m_receives.size())
        return 0;
    const std::vector<uint16_t>& batch = m_receives[m_receive];
    size_t n = 0;
    while (n < max && m_position < batch.size()) {
        const uint16_t c = batch[m_position];
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c > 0xFF)
            break;
        out[n++] = static_cast<uint8_t>(c);
        ++m_position;
    }
    return n;
}
