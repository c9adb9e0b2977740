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
