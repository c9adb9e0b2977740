// What the fuzz targets share: the one assertion (a property that does not hold ends the run as a crash,
// with the property's text, so libFuzzer keeps the input) and the cutting of a host stream into receives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                       \
    do {                                                                                            \
        if (!(condition)) {                                                                         \
            std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                           \
        }                                                                                           \
    } while (0)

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
