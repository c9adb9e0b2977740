// Character-set mapping library: converts text between the host character sets of KovData.bin, the built-in
// UTF-8 and GB18030 encodings and UTF-16 (host byte order), and from one host set to another through UTF-16.
#pragma once

#include <cstdint>

#include "foundation/util/oslStatus.h"

// Results of the conversion calls (negative, unlike the rest of the program's result codes).
enum : int {
    CHMAP_OK = 0,
    CHMAP_INCOMPLETE = -10,      // not all input consumed: output full, an incomplete sequence, or a full cache
    CHMAP_UNCONVERTIBLE = -12,   // input that cannot be converted
    CHMAP_UNKNOWN = -15,         // unknown charset or a failed load
};

// Charset ids with a meaning of their own.
enum : uint16_t {
    CHMAP_UTF16 = 10,     // UTF-16 in host byte order; never loaded
    CHMAP_FREE_SLOT = 31, // marks a free cache slot; never a real charset
    CHMAP_IBM936 = 90,
    CHMAP_UTF8 = 99,
    CHMAP_GB18030 = 127,
    CHMAP_MIXED_FIRST = 0x1000,
    CHMAP_MIXED_COUNT = 10,
};

// Classes and kinds of a charset.
enum : uint8_t {
    CHMAP_CLASS_UNKNOWN = 0,
    CHMAP_CLASS_7BIT = 1,
    CHMAP_CLASS_8BIT = 2,
    CHMAP_CLASS_DBCS = 3,
    CHMAP_CLASS_DBCS2 = 4,
    CHMAP_CLASS_MULTIBYTE = 5,
    CHMAP_CLASS_ALGORITHMIC = 6,

    CHMAP_KIND_FULL = 0,
    CHMAP_KIND_DELTA = 1,
    CHMAP_KIND_RANGE = 2,
    CHMAP_KIND_RANGE_MEMORY = 3,
    CHMAP_KIND_BUILTIN = 4,
};

// Text descriptor of every conversion. Lengths and capacities count bytes.
struct CharsetBuffer {
    uint16_t charset;
    uint16_t capacity;
    uint16_t length;
    uint16_t reserved;
    uint8_t* data;
};

// Conversion modes: how the source is left after a conversion.
enum : int {
    CHMAP_MODE_KEEP = 0,     // as it was
    CHMAP_MODE_ADVANCE = 1,  // data pointer past what was consumed, length (and capacity) reduced
    CHMAP_MODE_COMPACT = 2,  // the unconsumed rest moved to the front, length reduced
};

typedef int (*CharsetConvertFn)(void* data, CharsetBuffer* source, CharsetBuffer* destination, int mode);
typedef void (*CharsetReleaseFn)(void* data);

// One converter pair; also the callers' converter handle, filled by chmap_SelectCharset.
struct CharsetSlot {
    CharsetConvertFn toUnicode;
    CharsetReleaseFn toUnicodeRelease;
    void* toUnicodeData;
    CharsetConvertFn fromUnicode;
    CharsetReleaseFn fromUnicodeRelease;
    void* fromUnicodeData;
    uint16_t charset;
    uint16_t reserved;
};

// Start-up: lock, cache, id registry, every map of the data file and the built-ins. 0, OSL_OUT_OF_MEMORY, or
// OSL_NOT_FOUND when the data file cannot be read. Runs once, after the Unicode property table.
oslStatus ini_chs();

// Releases everything ini_chs built (process exit, tests). No other call may run at the same time.
void fin_chs();

int chmap_SelectCharset(uint16_t id, const void* owner, CharsetSlot* handle);
// Whether `owner` could select charset `id` (0, or the code chmap_SelectCharset would give), found out without
// taking a slot of the converter cache: a map that is not cached yet is loaded on its own and released again.
// A diagnostic that probes every id this way never fills the cache that live sessions select from.
int chmap_ProbeCharset(uint16_t id, const void* owner);
int CharConvert(CharsetBuffer* source, CharsetBuffer* destination, int mode);
int chmap_GetMixedCharset(uint16_t lowerId, uint16_t upperId, uint16_t* outId, const void* owner);
int chmap_ReleaseMixedCharset(uint16_t id, const void* owner);
uint8_t chmap_GetCharsetClass(uint16_t id);
bool chmap_IsMultiByteCharset(uint16_t id);

// Where the library's messages go: the start-up code connects the debug console (oslConsole_PrintText).
// Until then, and with null, they go to the platform's debug output.
typedef void (*ChmapMessageSink)(const char* text);
void chmap_SetMessageSink(ChmapMessageSink sink);
