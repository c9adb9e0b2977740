#include "connections/RmanSendQueue.h"

#include <cstring>
#include <new>

RmanSendQueue::~RmanSendQueue() { Clear(); }

oslStatus RmanSendQueue::Append(const uint8_t* data, uint32_t length)
{
    if (length == 0)
        return OSL_OK;
    if (!data)
        return OSL_BAD_PARAMETER;
    if (length > Room())
        return OSL_OUT_OF_SPACE;
    if (!m_data) {
        m_data = new (std::nothrow) uint8_t[CAPACITY];
        if (!m_data)
            return OSL_OUT_OF_MEMORY;
        m_start = 0;
    }
    if (m_start + m_length + length > CAPACITY) {
        std::memmove(m_data, m_data + m_start, m_length);
        m_start = 0;
    }
    std::memcpy(m_data + m_start + m_length, data, length);
    m_length += length;
    return OSL_OK;
}

void RmanSendQueue::Consume(uint32_t n)
{
    if (n >= m_length) {
        m_start = 0;
        m_length = 0;
        return;
    }
    m_start += n;
    m_length -= n;
}

void RmanSendQueue::Clear()
{
    delete[] m_data;
    m_data = nullptr;
    m_start = 0;
    m_length = 0;
}
