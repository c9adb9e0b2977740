// The places of a reply being built that hold text typed into a non-display field (a password): the IBM
// sessions mask them in their dumps and hand them to the telnet engine's masked send, so that no trace shows
// them. Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

class SecretRanges {
public:
    // Bytes [start, end) of the queue are secret.
    void Add(uint32_t start, uint32_t end)
    {
        if (end > start) {
            m_ranges.emplace_back(start, end);
        }
    }
    void Clear() { m_ranges.clear(); }
    bool Empty() const { return m_ranges.empty(); }
    bool Contains(uint32_t i) const
    {
        for (const auto& range : m_ranges) {
            if (i >= range.first && i < range.second) {
                return true;
            }
        }
        return false;
    }
    // One byte per byte of a queue of that length, non-zero where secret; empty when nothing is.
    std::vector<uint8_t> Mask(uint32_t length) const
    {
        std::vector<uint8_t> mask;
        if (!m_ranges.empty()) {
            mask.assign(length, 0);
            for (const auto& range : m_ranges) {
                for (uint32_t i = range.first; i < range.second && i < length; ++i) {
                    mask[i] = 1;
                }
            }
        }
        return mask;
    }
    // One row of a dump of the queue: "xx " per byte of [from, to), "** " for a secret one. line holds at least
    // 3 bytes per byte and the terminator.
    void FormatRow(char* line, size_t size, const uint8_t* data, uint32_t from, uint32_t to) const
    {
        size_t used = 0;
        line[0] = 0;
        for (uint32_t i = from; i < to && used + 4 <= size; ++i) {
            used += static_cast<size_t>(Contains(i) ? std::snprintf(line + used, size - used, "** ")
                                                    : std::snprintf(line + used, size - used, "%02x ", data[i]));
        }
    }

private:
    std::vector<std::pair<uint32_t, uint32_t>> m_ranges;
};
