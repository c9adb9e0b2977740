// Bytes a connection has accepted for its host but its socket could not take yet: kept in order, sent before
// anything newer, and bounded so that a host that stops reading costs a fixed amount of memory. A send is taken
// whole or refused whole (nothing of a refused send is kept), so no message ever leaves half-written.
#pragma once

#include <cstdint>

#include "foundation/util/oslStatus.h"

class RmanSendQueue {
public:
    static constexpr uint32_t CAPACITY = 256 * 1024;

    RmanSendQueue() = default;
    ~RmanSendQueue();
    RmanSendQueue(const RmanSendQueue&) = delete;
    RmanSendQueue& operator=(const RmanSendQueue&) = delete;

    bool Empty() const { return m_length == 0; }
    uint32_t Length() const { return m_length; }
    // Bytes an Append takes now.
    uint32_t Room() const { return CAPACITY - m_length; }
    const uint8_t* Data() const { return m_data ? m_data + m_start : nullptr; }

    // 7 "Out Of Space" when the bytes do not fit (nothing is kept), 2 when the memory cannot be had.
    oslStatus Append(const uint8_t* data, uint32_t length);
    // Drops the first n bytes (they were sent).
    void Consume(uint32_t n);
    // Forgets everything and gives the memory back (the connection is gone).
    void Clear();

private:
    uint8_t* m_data = nullptr;  // CAPACITY bytes once anything was queued
    uint32_t m_start = 0;
    uint32_t m_length = 0;
};
