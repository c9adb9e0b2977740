/*
 * Holds the pending bytes as one run inside a block allocated at the first Append. Append adds
 * behind the run and Consume shortens it from the front.
 */
#include "connections/RmanSendQueue.h"
#include "foundation/util/SecureWipe.h"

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
    // Room was checked above, so the bytes fit once the run is at the front. With start 200000,
    // length 10000 and 60000 new bytes, the end would be 270000, past 262144; after the move it is
    // 70000.
    if (m_start + m_length + length > CAPACITY) {
        std::memmove(m_data, m_data + m_start, m_length);
        m_start = 0;
        SecureWipe(m_data + m_length, CAPACITY - m_length);  // the moved bytes' old places
    }
    std::memcpy(m_data + m_start + m_length, data, length);
    m_length += length;
    return OSL_OK;
}

// Pending bytes may be a login answer or a typed password: what leaves the queue is wiped.
void RmanSendQueue::Consume(uint32_t n)
{
    // A count above the length empties the queue; the block is kept for the next Append.
    if (n >= m_length) {
        SecureWipe(m_data + m_start, m_length);
        m_start = 0;
        m_length = 0;
        return;
    }
    SecureWipe(m_data + m_start, n);
    m_start += n;
    m_length -= n;
}

void RmanSendQueue::Clear()
{
    if (m_data)
        SecureWipe(m_data, CAPACITY);
    delete[] m_data;
    m_data = nullptr;
    m_start = 0;
    m_length = 0;
}
