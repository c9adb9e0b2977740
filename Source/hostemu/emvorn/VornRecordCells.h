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

inline bool IsEntry(const AttributeNode* a)
{
    return !(a->attr & HSA_NOCLASS) && (a->attr & HSA_EN);
}

}  // namespace vorncells
