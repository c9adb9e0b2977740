// Bounded reader for data that comes from outside (a host, a file, a peer): every parser of such data reads its
// fields through one of these and does no pointer arithmetic of its own on the received bytes.
// Every read checks the remaining length first. A read that finds too few bytes takes nothing, yields 0 (or
// null) and marks the reader failed; from then on every read fails the same way, so a parser reads a whole
// record and checks Failed() once at its end. Numbers are big-endian (network order).
// Portable: no platform headers, no allocation; the reader never owns the bytes it reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class ByteReader {
public:
    ByteReader() : m_data(nullptr), m_size(0), m_pos(0), m_failed(false) {}
    // A null data pointer with a size reads as no bytes at all (the first read fails).
    ByteReader(const void* data, size_t size)
        : m_data(static_cast<const uint8_t*>(data)), m_size(data ? size : 0), m_pos(0), m_failed(false) {}

    bool Failed() const { return m_failed; }
    // Marks the reader failed from outside: a field that was read whole but holds a value the format refuses.
    void Fail() { m_failed = true; }
    size_t Remaining() const { return m_failed ? 0 : m_size - m_pos; }
    size_t Position() const { return m_pos; }  // bytes taken so far
    // True when the reader has not failed and n more bytes are there (takes nothing, never fails).
    bool Has(uint64_t n) const { return !m_failed && n <= m_size - m_pos; }

    uint8_t U8() {
        const uint8_t* p = Take(1);
        return p ? p[0] : 0;
    }
    uint16_t U16() {
        const uint8_t* p = Take(2);
        return p ? static_cast<uint16_t>((p[0] << 8) | p[1]) : 0;
    }
    uint32_t U32() {
        const uint8_t* p = Take(4);
        return p ? (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
                       (static_cast<uint32_t>(p[2]) << 8) | p[3]
                 : 0;
    }

    // The next n bytes in place (valid as long as the data is), or null when fewer remain. n 0 gives a
    // non-null pointer while the reader is good.
    const uint8_t* Bytes(size_t n) { return Take(n); }
    // Copies the next n bytes to dst; on failure dst is left as it was.
    bool Copy(void* dst, size_t n) {
        const uint8_t* p = Take(n);
        if (!p) {
            return false;
        }
        if (n) {
            std::memcpy(dst, p, n);
        }
        return true;
    }
    bool Skip(size_t n) { return Take(n) != nullptr; }

    // A string with a 32-bit length in front: its bytes in place and its length in *length, or null with
    // *length 0 when the length or the bytes are short, or when the length is above maxLength (the reader then
    // fails too: a host's length is checked before anything is sized by it).
    const uint8_t* String(uint32_t* length, uint32_t maxLength = UINT32_MAX) {
        *length = 0;
        if (!Has(4)) {
            m_failed = true;
            return nullptr;
        }
        const uint8_t* p = m_data + m_pos;
        uint32_t n = (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
                     (static_cast<uint32_t>(p[2]) << 8) | p[3];
        // The length and its bytes are taken together, so a refused string takes nothing.
        if (n > maxLength || !Has(4 + static_cast<uint64_t>(n))) {
            m_failed = true;
            return nullptr;
        }
        m_pos += 4 + static_cast<size_t>(n);
        *length = n;
        return p + 4;
    }

private:
    const uint8_t* Take(size_t n) {
        if (m_failed || n > m_size - m_pos) {
            m_failed = true;
            return nullptr;
        }
        // m_data is null only for an empty reader, and then only n 0 gets here.
        static const uint8_t kNothing = 0;
        const uint8_t* p = m_data ? m_data + m_pos : &kNothing;
        m_pos += n;
        return p;
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos;
    bool m_failed;
};
