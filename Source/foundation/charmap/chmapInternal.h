// Pieces shared by the mapping library's files; not for callers outside the library.
#pragma once

#include <cstdint>
#include <cstring>

#include "foundation/charmap/chmap.h"

inline uint16_t chmap_ReadUnit(const uint8_t* p)
{
    uint16_t u;
    memcpy(&u, p, 2);
    return u;
}

inline void chmap_WriteUnit(uint8_t* p, uint16_t u) { memcpy(p, &u, 2); }

inline uint16_t chmap_Be16(const uint8_t* p) { return (uint16_t)(p[0] << 8 | p[1]); }

// Sets the destination length, treats the source by the mode and gives the converter's result: its error, else
// CHMAP_INCOMPLETE when input remains, else CHMAP_OK.
int chmap_Finish(CharsetBuffer* source, CharsetBuffer* destination, uint32_t consumed, uint32_t written, int error,
                 int mode);

// The built-in converters (ids 99 and 127).
int chmap_Utf8ToUnicode(void* data, CharsetBuffer* source, CharsetBuffer* destination, int mode);
int chmap_UnicodeToUtf8(void* data, CharsetBuffer* source, CharsetBuffer* destination, int mode);
int chmap_Gb18030ToUnicode(void* data, CharsetBuffer* source, CharsetBuffer* destination, int mode);
int chmap_UnicodeToGb18030(void* data, CharsetBuffer* source, CharsetBuffer* destination, int mode);

// UTF-16 to UTF-16 copy that never splits a base character from its marks or a surrogate pair.
int chmap_CopyUnicode(CharsetBuffer* source, CharsetBuffer* destination, int mode);

void chmap_Log(const char* format, ...);

// The platform's debug output, used until a message sink is set.
void chmap_PlatformMessage(const char* text);
