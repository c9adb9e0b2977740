/*
 * Converts byte arrays to comma-separated hex text and back, each time into a malloc block that
 * passes to the caller. The sizes rest on one relation: n bytes make 3n - 1 characters, so 3n also
 * holds the terminator.
 */
#include "foundation/util/HexUtil.h"

#include "foundation/util/StringUtil.h"

#include <cstdlib>
#include <cstring>

char* Hex_ToText(const uint8_t* bytes, uint32_t count)
{
    static const char kDigits[] = "0123456789abcdef";
    // Multiplied in 64 bits because 0x55555556 * 3 would wrap to 2 in 32 bits.
    if (static_cast<uint64_t>(count) * 3 >= 0x7FFFFFFFu)
        return nullptr;
    if (count && !bytes)
        return nullptr;
    const uint32_t size = count ? count * 3 : 1;  // two digits and a comma or the terminator per byte
    char* text = static_cast<char*>(std::malloc(size));
    if (!text)
        return nullptr;
    char* out = text;
    for (uint32_t i = 0; i < count; ++i) {
        if (i)
            *out++ = ',';
        *out++ = kDigits[bytes[i] >> 4];
        *out++ = kDigits[bytes[i] & 15];
    }
    *out = '\0';
    return text;
}

uint8_t* Hex_FromText(const char* text, uint32_t* count)
{
    if (!text || !*text)
        return nullptr;
    // "0a,ff" has 5 characters, and (5 + 1) / 3 gives 2 groups.
    const size_t length = std::strlen(text);
    // n groups take 3n - 1 characters.
    if ((length + 1) % 3 != 0)
        return nullptr;
    const size_t groups = (length + 1) / 3;
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(groups));
    if (!bytes)
        return nullptr;
    for (size_t i = 0; i < groups; ++i) {
        const char* group = text + 3 * i;
        const int value = Str_HexByteValue(group);
        // The last group is followed by the terminator, so its separator is not tested.
        if (value < 0 || (i + 1 < groups && group[2] != ',')) {
            std::free(bytes);
            return nullptr;
        }
        bytes[i] = static_cast<uint8_t>(value);
    }
    // Written only on success; a refused text leaves *count unchanged.
    if (count)
        *count = static_cast<uint32_t>(groups);
    return bytes;
}
