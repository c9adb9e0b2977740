// The benchmark's input text, made the same way for the program's benchmark and for the native iconv run.
#pragma once

#include <cstdint>
#include <vector>

namespace charmap_bench {

constexpr size_t kInputBytes = 4 << 20;
constexpr size_t kChunk = 16384;   // bytes per conversion call

inline uint32_t Next(uint32_t& state)
{
    state = state * 1103515245u + 12345u;
    return state >> 8;
}

// EBCDIC text: every byte 0x40-0xFF, all of them mapped in IBM037.
inline std::vector<uint8_t> EbcdicInput()
{
    std::vector<uint8_t> b(kInputBytes);
    uint32_t s = 1;
    for (uint8_t& x : b)
        x = (uint8_t)(0x40 + Next(s) % 0xC0);
    return b;
}

// UTF-8 text: mostly ASCII, some Latin and Cyrillic, CJK and a few characters beyond the BMP.
inline std::vector<uint8_t> Utf8Input()
{
    std::vector<uint8_t> b;
    b.reserve(kInputBytes + 4);
    uint32_t s = 7;
    while (b.size() < kInputBytes - 4) {
        uint32_t r = Next(s) % 100;
        uint32_t cp;
        if (r < 70)
            cp = 0x20 + Next(s) % 0x5F;
        else if (r < 85)
            cp = 0xC0 + Next(s) % 0x3C0;
        else if (r < 97)
            cp = 0x4E00 + Next(s) % 0x5000;
        else
            cp = 0x1F300 + Next(s) % 0x200;
        if (cp < 0x80) {
            b.push_back((uint8_t)cp);
        } else if (cp < 0x800) {
            b.push_back((uint8_t)(0xC0 | cp >> 6));
            b.push_back((uint8_t)(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            b.push_back((uint8_t)(0xE0 | cp >> 12));
            b.push_back((uint8_t)(0x80 | ((cp >> 6) & 0x3F)));
            b.push_back((uint8_t)(0x80 | (cp & 0x3F)));
        } else {
            b.push_back((uint8_t)(0xF0 | cp >> 18));
            b.push_back((uint8_t)(0x80 | ((cp >> 12) & 0x3F)));
            b.push_back((uint8_t)(0x80 | ((cp >> 6) & 0x3F)));
            b.push_back((uint8_t)(0x80 | (cp & 0x3F)));
        }
    }
    return b;
}

} // namespace charmap_bench
