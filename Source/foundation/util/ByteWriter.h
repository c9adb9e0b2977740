// Writer with a sticky failure, the mirror of ByteReader: fields are put into a fixed span of memory, and a put
// that finds too little room writes nothing and marks the writer failed; every later put fails too, so what was
// built is checked once (Failed()) before it is sent or stored, and a half-built record never goes out.
// Numbers are big-endian (network order). Portable: no platform headers, no allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class ByteWriter {
public:
    ByteWriter() : m_data(nullptr), m_capacity(0), m_pos(0), m_failed(false) {}
    // A null data pointer with a capacity has no room at all.
    ByteWriter(void* data, size_t capacity)
        : m_data(static_cast<uint8_t*>(data)), m_capacity(data ? capacity : 0), m_pos(0), m_failed(false) {}

    bool Failed() const { return m_failed; }
    // Marks the writer failed from outside: a field could not be produced (a conversion failed, memory ran out).
    void Fail() { m_failed = true; }
    size_t Length() const { return m_pos; }  // bytes written so far
    size_t Room() const { return m_failed ? 0 : m_capacity - m_pos; }
    uint8_t* Data() const { return m_data; }

    bool U8(uint8_t value) {
        uint8_t* p = Take(1);
        if (p) {
            p[0] = value;
        }
        return p != nullptr;
    }
    bool U16(uint16_t value) {
        uint8_t* p = Take(2);
        if (p) {
            p[0] = static_cast<uint8_t>(value >> 8);
            p[1] = static_cast<uint8_t>(value);
        }
        return p != nullptr;
    }
    bool U32(uint32_t value) {
        uint8_t* p = Take(4);
        if (p) {
            p[0] = static_cast<uint8_t>(value >> 24);
            p[1] = static_cast<uint8_t>(value >> 16);
            p[2] = static_cast<uint8_t>(value >> 8);
            p[3] = static_cast<uint8_t>(value);
        }
        return p != nullptr;
    }
    // n bytes from data (null data with n 0 is fine; null data with a count fails the writer).
    bool Bytes(const void* data, size_t n) {
        if (n && !data) {
            m_failed = true;
            return false;
        }
        if (n == 0) {
            return !m_failed;
        }
        uint8_t* p = Take(n);
        if (p) {
            std::memcpy(p, data, n);
        }
        return p != nullptr;
    }
    // n bytes of one value (padding, reserved fields).
    bool Fill(uint8_t value, size_t n) {
        if (n == 0) {
            return !m_failed;
        }
        uint8_t* p = Take(n);
        if (p) {
            std::memset(p, value, n);
        }
        return p != nullptr;
    }
    // A string with a 32-bit length in front; nothing at all is written when the whole does not fit.
    bool String(const void* data, size_t n) {
        if (n > UINT32_MAX || (n && !data) || !Has(4 + static_cast<uint64_t>(n))) {
            m_failed = true;
            return false;
        }
        return U32(static_cast<uint32_t>(n)) && Bytes(data, n);
    }

private:
    bool Has(uint64_t n) const { return !m_failed && n <= m_capacity - m_pos; }
    // n is never 0 here, so a writer without memory (capacity 0) always fails.
    uint8_t* Take(size_t n) {
        if (m_failed || n > m_capacity - m_pos) {
            m_failed = true;
            return nullptr;
        }
        uint8_t* p = m_data + m_pos;
        m_pos += n;
        return p;
    }

    uint8_t* m_data;
    size_t m_capacity;
    size_t m_pos;
    bool m_failed;
};
