/*
 * Builds outgoing serial packets and undoes their escaping on input. The two directions must agree
 * on escapes and CRC order, or blocks sent by one would be dropped by the other.
 */
#include "vorn/VornPorts.h"

#include <cstring>

#include "foundation/util/Crc16.h"

namespace {

bool NeedsEscape(uint8_t b, const char* prefix, const char* suffix)
{
    // Zero is tested first because strchr also matches the terminating NUL, which would escape
    // every zero byte.
    return b == VORN_DLE || (b && ((prefix && std::strchr(prefix, b)) || (suffix && std::strchr(suffix, b))));
}

} // namespace

std::vector<uint8_t> VornSerial_Frame(const uint8_t* data, uint32_t count, const char* prefix, const char* suffix,
                                      bool crc)
{
    std::vector<uint8_t> out;
    for (const char* p = prefix; p && *p; ++p) {
        out.push_back(static_cast<uint8_t>(*p));
    }
    auto put = [&](uint8_t b) {
        if (crc && NeedsEscape(b, prefix, suffix)) {
            out.push_back(VORN_DLE);
            out.push_back(static_cast<uint8_t>(~b));
        } else {
            out.push_back(b);
        }
    };
    for (uint32_t i = 0; i < count; ++i) {
        put(data[i]);
    }
    if (crc) {
        // The CRC covers the raw data, before escaping, so a receiver has to unescape before it
        // checks.
        uint16_t value = Crc16_Compute(nullptr, data, count);
        put(static_cast<uint8_t>(value & 0xFF));
        put(static_cast<uint8_t>(value >> 8));
    }
    for (const char* p = suffix; p && *p; ++p) {
        out.push_back(static_cast<uint8_t>(*p));
    }
    return out;
}

bool VornSerialDeframer::Unescape(const std::vector<uint8_t>& in, std::vector<uint8_t>& out)
{
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == VORN_DLE) {
            // A DLE at the end has no partner byte, so the block is rejected.
            if (++i == in.size()) {
                return false;
            }
            out.push_back(static_cast<uint8_t>(~in[i]));
        } else {
            out.push_back(in[i]);
        }
    }
    // Fewer than two bytes cannot hold a CRC.
    if (out.size() < 2 || Crc16_Compute(nullptr, out.data(), static_cast<uint32_t>(out.size())) != 0) {
        return false;
    }
    out.resize(out.size() - 2);
    return true;
}
