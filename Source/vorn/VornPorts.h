// Serial framing of the Vorn terminal and the seam to the ports. The framing (prefix, data, CRC-16/ARC low
// byte first, suffix; DLE escapes) and the input deframer are portable; the ports are reached through
// VornPortLink, which the session implements over the serial task and a test over plain memory.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/util/oslStatus.h"

enum : uint8_t { VORN_DLE = 0x10 };

// The serial output packet: prefix text, data, the CRC (when `crc`), suffix text. With `crc` every data and
// CRC byte that is DLE or one of the prefix's or suffix's characters goes out as DLE and its complement.
std::vector<uint8_t> VornSerial_Frame(const uint8_t* data, uint32_t count, const char* prefix, const char* suffix,
                                      bool crc);

// Serial input in blocks: bytes up to and including the prefix byte are skipped (no prefix: a block starts at
// once), a block runs to the suffix byte (not included; no suffix: every chunk ends a block), bytes after the
// suffix in the same chunk are dropped. With `crc` a block is unescaped, checked (CRC over the block with its
// two CRC bytes is 0) and handed on without the CRC; a block that fails the check is dropped.
class VornSerialDeframer {
public:
    void Configure(uint32_t prefix, uint32_t suffix, bool crc)
    {
        m_prefix = prefix;
        m_suffix = suffix;
        m_crc = crc;
        Reset();
    }
    void Reset()
    {
        m_block.clear();
        m_state = m_prefix ? -1 : 0;
    }
    // Feeds one chunk; each complete, valid block is given to `done(bytes, count)`. Returns how many blocks
    // were dropped for a bad CRC.
    template <typename Done> uint32_t Feed(const uint8_t* bytes, uint32_t count, Done done)
    {
        uint32_t bad = 0;
        uint32_t i = 0;
        while (i < count) {
            if (m_state < 0) {
                while (i < count && bytes[i] != m_prefix) {
                    ++i;
                }
                if (i == count) {
                    break;
                }
                ++i;
                m_state = 0;
            }
            bool ended = false;
            while (i < count) {
                uint8_t b = bytes[i++];
                if (m_suffix && b == m_suffix) {
                    ended = true;
                    break;
                }
                m_block.push_back(b);
                ++m_state;
            }
            if (!m_suffix) {
                ended = true;
            }
            if (!ended) {
                break;
            }
            if (!Finish(done)) {
                ++bad;
            }
            Reset();
            break;  // the rest of the chunk after the suffix is dropped
        }
        return bad;
    }
    int32_t State() const { return m_state; }

private:
    template <typename Done> bool Finish(Done done)
    {
        if (!m_crc) {
            done(m_block.data(), static_cast<uint32_t>(m_block.size()));
            return true;
        }
        std::vector<uint8_t> plain;
        if (!Unescape(m_block, plain)) {
            return false;
        }
        done(plain.data(), static_cast<uint32_t>(plain.size()));
        return true;
    }
    static bool Unescape(const std::vector<uint8_t>& in, std::vector<uint8_t>& out);

    uint32_t m_prefix = 10, m_suffix = 13;
    bool m_crc = false;
    int32_t m_state = -1;
    std::vector<uint8_t> m_block;
};

// The ports of the serial task as the terminal uses them. Lists: 0 printers, 1 serial devices. Input of a port
// opened for reading reaches the terminal's SerialHandler.
class VornPortLink {
public:
    virtual ~VornPortLink() = default;
    virtual oslStatus GetPortCount(uint32_t list, uint32_t* count) = 0;
    virtual oslStatus GetPortCharset(uint32_t list, uint32_t port, uint16_t* charset) = 0;
    // access 1 read, 2 write, 3 both.
    virtual oslStatus OpenPort(uint32_t list, uint32_t port, uint32_t access, uint32_t* handle) = 0;
    virtual oslStatus Write(uint32_t handle, const uint8_t* bytes, uint32_t count) = 0;
    virtual oslStatus ClosePort(uint32_t handle) = 0;
    virtual void Sleep(uint32_t ms) = 0;
};
