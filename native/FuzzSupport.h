// What the fuzz targets share: the one assertion (a property that does not hold ends the run as a crash,
// with the property's text, so libFuzzer keeps the input) and the cutting of a host stream into receives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#define FUZZ_CHECK(condition)                                                                       \
    do {                                                                                            \
        if (!(condition)) {                                                                         \
            std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                           \
        }                                                                                           \
    } while (0)

// The input read from the front, field by field; past the end every read gives zeros. Seeds for it are
// easy to write by hand: the fields stand in the file in the order the target reads them.
class FuzzBytes {
public:
    FuzzBytes(const uint8_t* data, size_t size) : m_data(data), m_left(size) {}

    size_t Left() const { return m_left; }
    uint8_t Byte() { return m_left ? (--m_left, *m_data++) : 0; }
    uint16_t U16()
    {
        const uint16_t high = Byte();
        return static_cast<uint16_t>(high << 8 | Byte());
    }
    uint32_t U32()
    {
        const uint32_t high = U16();
        return high << 16 | U16();
    }
    // Up to want bytes, fewer at the end of the input.
    std::vector<uint8_t> Take(size_t want)
    {
        const size_t n = want < m_left ? want : m_left;
        std::vector<uint8_t> out(m_data, m_data + n);
        m_data += n;
        m_left -= n;
        return out;
    }
    std::string TakeString(size_t want)
    {
        const std::vector<uint8_t> bytes = Take(want);
        return std::string(bytes.begin(), bytes.end());
    }
    std::vector<uint8_t> Rest() { return Take(m_left); }

private:
    const uint8_t* m_data;
    size_t m_left;
};

// Lengths of successive receives, 1 to maxLength bytes, the same for the same seed.
class FuzzReceives {
public:
    FuzzReceives(uint32_t seed, size_t maxLength) : m_state(seed | 1), m_maxLength(maxLength) {}

    // The next receive's length, at most what is left of the stream.
    size_t Next(size_t left)
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        const size_t length = 1 + m_state % m_maxLength;
        return length < left ? length : left;
    }

private:
    uint32_t m_state;
    size_t m_maxLength;
};
