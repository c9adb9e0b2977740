// A record's 2,000 cells as screen sets and the screen editor see them: the 1,920 of the screen text, then the
// 80 of the status line. Reads past the last cell give an empty cell; writes past it are dropped.
#pragma once

#include <cstdint>

#include "hostemu/HostScreenRecord.h"

namespace vorncells {

constexpr uint32_t kArea = HOST_SCREEN_SIZE + HOST_STATUS_LINE_SIZE;

inline uint8_t Get(const HostScreenRecord* rec, uint32_t p)
{
    if (p < static_cast<uint32_t>(HOST_SCREEN_SIZE))
        return rec->text[p];
    return p < kArea ? static_cast<uint8_t>(rec->statusLine[p - HOST_SCREEN_SIZE]) : 0;
}

inline void Put(HostScreenRecord* rec, uint32_t p, uint8_t c)
{
    if (p < static_cast<uint32_t>(HOST_SCREEN_SIZE))
        rec->text[p] = c;
    else if (p < kArea)
        rec->statusLine[p - HOST_SCREEN_SIZE] = static_cast<char>(c);
}

// Marks the cells whose text is secret, secret[0 .. kArea - 1]: the data of fields with hidden input or
// text and of fields not displayed. Screens shown on a console show them masked.
inline void SecretCells(const HostScreenRecord* rec, bool* secret)
{
    for (uint32_t p = 0; p < kArea; ++p)
        secret[p] = false;
    for (const AttributeNode* a = rec->attributes; a; a = a->next) {
        if (!(a->attr & (HSA_NOECHO | HSA_OFF)))
            continue;
        const uint32_t end = a->next ? a->next->position : static_cast<uint32_t>(HOST_SCREEN_SIZE);
        for (uint32_t p = a->position + (a->occupiesCell ? 1u : 0u); p < end && p < kArea; ++p)
            secret[p] = true;
    }
}

constexpr uint8_t kSecretMask = '*';

inline bool IsEntry(const AttributeNode* a)
{
    return !(a->attr & HSA_NOCLASS) && (a->attr & HSA_EN);
}

}  // namespace vorncells
