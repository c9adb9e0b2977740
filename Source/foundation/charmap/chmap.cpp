// The mapping library proper: id registry, converter cache, table and range maps, mixed charsets and the
// CharConvert dispatcher.
#include "foundation/charmap/chmap.h"
#include "foundation/util/Trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/charmap/DataFile.h"
#include "foundation/charmap/Trie.h"
#include "foundation/charmap/chmapInternal.h"
#include "foundation/osl/oslMutex.h"

namespace {

// Charsets that can be loaded at one time. A further one gets CHMAP_INCOMPLETE from
// map_get_cached, which evicts nothing; before fin_chs, slots are given up just when a mixed
// charset's entry is rebuilt or replaced.
constexpr int kCacheSlots = 32;
constexpr int kMaxDeltaDepth = 8;   // a chain of deltas deeper than this (or a cycle) is refused

// A range of a range table in memory. Value tables hold big-endian u16, as in the file.
struct MemRange {
    // Number of entries right after this one that describe the next byte of the code. When it is
    // 0, values holds one unit per byte from low to high; otherwise it holds, per byte, the
    // distance from this entry to that byte's first child.
    uint8_t children;
    uint8_t low;
    uint8_t high;
    // 0 for an entry that matches the first byte of a code, 1 for an entry that matches the
    // second.
    uint8_t depth;
    const uint8_t* values;
    uint16_t ownedSize;   // byte size of the value table when this list owns it, else 0
    uint16_t reserved;
};

// A list of ranges not yet loaded (the table of a mixed charset, and the pieces it is merged from).
struct RangeList {
    uint16_t count;
    MemRange* ranges;
};

// One known charset, from the data file, built in or mixed. ids[0] names its cache slot; further
// ids are aliases that the registry leads to the same descriptor. A registered descriptor stays
// allocated until fin_chs, so pointers to it hold while the library is up.
struct EncodingDescriptor {
    uint8_t idCount;
    uint16_t ids[8];
    uint8_t kind;
    uint8_t cls;
    const uint8_t* table;   // in the file image, or owned (mixed charsets: a full table or a RangeList)
    uint32_t tableLength;   // bytes of table available in the image
    bool ownsTable;
};

// Data of a loaded map; the from-Unicode trie comes first so one converter serves all table maps.
struct MapData {
    TrieNode* trie;
};

// A single-byte map. For a full map, table points into the file image and owned is null; for a
// delta, both point at the resolved copy that this map must free.
struct TableMap : MapData {
    const uint8_t* table;   // big-endian u16 per code
    uint16_t count;
    uint8_t* owned;
};

// A map made of byte ranges. The array belongs to the map, but the value tables its entries point
// at lie in the file image or belong to the descriptor's RangeList.
struct RangeMap : MapData {
    uint16_t flags;
    uint16_t count;
    MemRange* ranges;   // count ranges and a sentinel
};

enum : uint16_t {
    RANGE_ASCII_SELF = 1,     // single bytes 0x00-0x7F stand for themselves
    RANGE_CONTROLS_SELF = 2,  // 0x00-0x1F and 0x7F-0x9F stand for themselves
};

// The layouts other modules rely on, on the 32-bit target.
static_assert(sizeof(void*) != 4 || sizeof(CharsetSlot) == 28, "CharsetSlot is 28 bytes");
static_assert(sizeof(void*) != 4 || sizeof(MemRange) == 12, "a range is 12 bytes");
static_assert(sizeof(void*) != 4 || sizeof(CharsetBuffer) == 12, "CharsetBuffer is 12 bytes");

// One entry per mixed id, at index id - CHMAP_MIXED_FIRST. A null owner with ids set means
// released but reusable; all fields zero means empty.
struct MixedEntry {
    uint16_t upper;
    uint16_t lower;
    const void* owner;
};

oslMutex* g_lock = nullptr;   // guards the cache, the mixed table, the mixed descriptors and the sink; re-entrant
CharsetSlot* g_cache = nullptr;
TrieNode* g_registry = nullptr;
EncodingDescriptor** g_descriptors = nullptr;   // every descriptor, for release at exit
int g_descriptorCount = 0;
int g_descriptorCapacity = 0;
MixedEntry g_mixed[CHMAP_MIXED_COUNT];
EncodingDescriptor* g_mixedDescriptors[CHMAP_MIXED_COUNT];
ChmapMessageSink g_sink = nullptr;

// Succeeds without locking while there is no mutex, which is so before ini_chs and when creating
// the mutex failed. False means that Lock itself failed, and then the caller must not unlock.
bool map_lock() { return !g_lock || g_lock->Lock() == OSL_OK; }
void map_unlock()
{
    if (g_lock)
        g_lock->Unlock();
}

void map_alloc_failed(const char* operation, size_t size)
{
    chmap_Log("mapping: %s: Could not allocate %d bytes\n", operation, (int)size);
}

// ---------------------------------------------------------------------------------------------------------
// Registry.

EncodingDescriptor* map_find_encoding(uint16_t id)
{
    if (!g_registry)
        return nullptr;
    // High byte first, the same key that map_register_ids builds; the two must agree or no id is
    // found.
    uint8_t key[2] = {(uint8_t)(id >> 8), (uint8_t)id};
    uint32_t type;
    uintptr_t value;
    if (trie_lookup(g_registry, key, 2, &type, &value) != 0 || type != TRIE_DESCRIPTOR)
        return nullptr;
    return (EncodingDescriptor*)value;
}

void map_register_ids(EncodingDescriptor* d)
{
    for (int i = 0; i < d->idCount; ++i) {
        uint8_t key[2] = {(uint8_t)(d->ids[i] >> 8), (uint8_t)d->ids[i]};
        trie_insert(g_registry, key, 2, TRIE_DESCRIPTOR, (uintptr_t)d);   // the first registration stays
    }
}

// Records d for release in fin_chs. The list doubles when full, starting at 128. On failure the
// old list stays intact, since the pointer is replaced only after realloc succeeds, and the caller
// still owns d.
bool remember_descriptor(EncodingDescriptor* d)
{
    if (g_descriptorCount == g_descriptorCapacity) {
        int capacity = g_descriptorCapacity ? g_descriptorCapacity * 2 : 128;
        void* grown = realloc(g_descriptors, capacity * sizeof(EncodingDescriptor*));
        if (!grown)
            return false;
        g_descriptors = (EncodingDescriptor**)grown;
        g_descriptorCapacity = capacity;
    }
    g_descriptors[g_descriptorCount++] = d;
    return true;
}

// Checks a file range table against the bytes the record holds, so that no later walk can leave the image:
// every value table inside the record, every child distance inside its parent's children, levels ascending.
bool valid_range_table(const uint8_t* table, uint32_t available)
{
    if (available < 2)
        return false;
    uint32_t n = chmap_Be16(table);
    // A u16 count is followed by entries of 6 bytes, so 3 ranges need 20 bytes. With a 16-bit
    // count the sum cannot overflow 32 bits.
    if (2 + 6 * n > available)
        return false;
    const uint8_t* r = table + 2;
    // Value offsets count from byte 2 of the table, just after the count, so the space they may
    // reach is 2 bytes smaller.
    uint32_t valuesAvailable = available - 2;
    // Number of byte values an entry covers, both ends included: 0x40 to 0x7E gives 63.
    auto span = [&](uint32_t i) { return (uint32_t)r[6 * i + 2] - r[6 * i + 1] + 1; };
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* x = r + 6 * i;
        if (x[1] > x[2] || x[3] > 1)
            return false;
        // This holds for parents as well, whose distances also take 2 bytes per covered byte. The
        // second pass may therefore read them without a bounds check of its own.
        if ((uint32_t)chmap_Be16(x + 4) + 2 * span(i) > valuesAvailable)
            return false;
    }
    // Second pass over the tree: i visits the first-level entries and jumps over their children,
    // which are checked from their parent.
    uint32_t i = 0;
    int prevHigh = -1;
    while (i < n) {
        const uint8_t* x = r + 6 * i;
        // Ranges of one level must rise without overlapping, so that a byte has at most one match.
        if (x[3] != 0 || (int)x[1] <= prevHigh)
            return false;
        uint32_t children = x[0];
        if (children) {
            if (i + 1 + children > n)
                return false;
            const uint8_t* dist = table + 2 + chmap_Be16(x + 4);
            uint32_t s = span(i);
            // Each first byte owns the entries from its distance up to the distance of the next
            // byte, the last one up to the end of the children. With 2 bytes, 5 children and
            // distances 1 and 3, the first byte owns entries i+1 and i+2, the second i+3 to i+5.
            for (uint32_t k = 0; k < s; ++k) {
                uint32_t first = chmap_Be16(dist + 2 * k);
                uint32_t end = k + 1 < s ? chmap_Be16(dist + 2 * (k + 1)) : 1 + children;
                // Starting at 1 and rising strictly means that no child is left out and each first
                // byte has at least one.
                if ((k == 0 && first != 1) || first >= end || end > 1 + children)
                    return false;
                // Starts anew for each first byte, because the second-byte ranges of different
                // first bytes may overlap.
                int childHigh = -1;
                for (uint32_t c = i + first; c < i + end; ++c) {
                    const uint8_t* y = r + 6 * c;
                    if (y[3] != 1 || y[0] != 0 || (int)y[1] <= childHigh)
                        return false;
                    childHigh = y[2];
                }
            }
        }
        prevHigh = x[2];
        i += 1 + children;
    }
    return i == n;
}

int register_encoding(const uint8_t* data, uint32_t dataLength)
{
    // The descriptor sits at offset 96 of the record's data; everything it points at must lie in the record.
    if (dataLength < 96 + 8) {
        chmap_Log("register_encoding: map record too short\n");
        return CHMAP_UNCONVERTIBLE;
    }
    const uint8_t* desc = data + 96;
    uint32_t available = dataLength - 96;
    uint8_t idCount = desc[0];
    uint8_t kind = desc[2];
    uint8_t cls = desc[3];
    uint8_t tableOffset = desc[5];
    // The ids start at byte 6 and take 2 bytes each, so with two ids the table can start at offset
    // 10 at the earliest. tableLength is computed only if this holds, as the subtraction could
    // wrap otherwise.
    bool ok = idCount >= 1 && idCount <= 8 && 6u + 2u * idCount <= tableOffset && tableOffset <= available;
    const uint8_t* table = desc + tableOffset;
    uint32_t tableLength = ok ? available - tableOffset : 0;
    if (ok) {
        uint32_t codes = cls == CHMAP_CLASS_7BIT ? 128 : cls == CHMAP_CLASS_8BIT ? 256 : 0;
        switch (kind) {
        case CHMAP_KIND_FULL:
            ok = codes && 2 * codes <= tableLength;
            break;
        case CHMAP_KIND_DELTA:
            // A delta table is the parent's id, a pair count and then 4 bytes per pair: 3 pairs
            // need 16 bytes. Whether the parent exists is not checked here; it is looked up when
            // the map is loaded, so it may come later in the file.
            ok = codes && tableLength >= 4 && 4u + 4u * chmap_Be16(table + 2) <= tableLength;
            break;
        case CHMAP_KIND_RANGE:
            ok = valid_range_table(table, tableLength);
            break;
        default:
            ok = false;
        }
    }
    if (!ok) {
        chmap_Log("register_encoding: map 0x%x refused: its table does not fit its record\n",
                  dataLength >= 104 ? chmap_Be16(desc + 6) : 0);
        return CHMAP_UNCONVERTIBLE;
    }
    // Ids the library gives a meaning of its own: a map under one of them would answer for UTF-16, for a free
    // cache slot (a converter without functions) or for a mixed charset it did not build.
    for (int i = 0; i < idCount; ++i) {
        uint16_t id = chmap_Be16(desc + 6 + 2 * i);
        if (id == CHMAP_UTF16 || id == CHMAP_FREE_SLOT ||
            (id >= CHMAP_MIXED_FIRST && id < CHMAP_MIXED_FIRST + CHMAP_MIXED_COUNT)) {
            chmap_Log("register_encoding: map 0x%x refused: id 0x%x is reserved\n", chmap_Be16(desc + 6), id);
            return CHMAP_UNCONVERTIBLE;
        }
    }
    // The descriptor is remembered before its ids are registered, so the registry cannot point at
    // one that fin_chs does not know or that is freed here.
    EncodingDescriptor* d = (EncodingDescriptor*)calloc(1, sizeof(EncodingDescriptor));
    if (!d || !remember_descriptor(d)) {
        free(d);
        map_alloc_failed("register_encoding", sizeof(EncodingDescriptor));
        return CHMAP_INCOMPLETE;
    }
    d->idCount = idCount;
    for (int i = 0; i < idCount; ++i)
        d->ids[i] = chmap_Be16(desc + 6 + 2 * i);
    d->kind = kind;
    d->cls = cls;
    // Points into the file image. ownsTable stays false from calloc, which keeps
    // free_descriptor_table away from it; the image must outlive the descriptor's use.
    d->table = table;
    d->tableLength = tableLength;
    map_register_ids(d);
    return CHMAP_OK;
}

// Registers a charset that has converter functions instead of a table. load_encoding chooses the
// functions by ids[0].
int register_builtin(uint16_t id)
{
    EncodingDescriptor* d = (EncodingDescriptor*)calloc(1, sizeof(EncodingDescriptor));
    if (!d || !remember_descriptor(d)) {
        free(d);
        map_alloc_failed("load_standard_encodings", sizeof(EncodingDescriptor));
        return CHMAP_INCOMPLETE;
    }
    d->idCount = 1;
    d->ids[0] = id;
    d->kind = CHMAP_KIND_BUILTIN;
    d->cls = CHMAP_CLASS_ALGORITHMIC;
    map_register_ids(d);
    return CHMAP_OK;
}

// Must run after the file's maps are registered, because the lookup of IBM936 decides whether
// GB18030 is offered at all.
void load_standard_encodings()
{
    register_builtin(CHMAP_UTF8);
    if (map_find_encoding(CHMAP_IBM936))   // GB18030's two-byte codes come from IBM936
        register_builtin(CHMAP_GB18030);
}

// ---------------------------------------------------------------------------------------------------------
// Tables.

// Fills up to count values (host order) of a full or delta map. Returns the number filled or an error.
int map_get_table(const EncodingDescriptor* d, uint16_t* out, int count, int depth = 0)
{
    // Only 7-bit and 8-bit classes have a table indexed by one byte; the other classes are
    // refused. A request for 256 values of a 7-bit map is cut to 128, so callers must use the
    // returned count.
    int codes = d->cls == CHMAP_CLASS_7BIT ? 128 : d->cls == CHMAP_CLASS_8BIT ? 256 : 0;
    if (!codes)
        return CHMAP_UNCONVERTIBLE;
    if (count > codes)
        count = codes;
    if (d->kind == CHMAP_KIND_FULL) {
        for (int i = 0; i < count; ++i)
            out[i] = chmap_Be16(d->table + 2 * i);
        return count;
    }
    if (d->kind != CHMAP_KIND_DELTA)
        return CHMAP_UNCONVERTIBLE;
    const EncodingDescriptor* parent = map_find_encoding(chmap_Be16(d->table));
    // The outermost call has depth 0, so up to eight deltas can be chained above a full map, which
    // is read before this check. A cycle ends here too instead of exhausting the stack.
    if (!parent || depth >= kMaxDeltaDepth)
        return CHMAP_UNKNOWN;
    // Clearing comes before the parent is read, because a 7-bit parent fills just the first 128 of
    // the 256 values an 8-bit delta asks for.
    for (int i = 0; i < count; ++i)
        out[i] = 0;   // codes neither the parent nor the pairs give map to U+0000
    int filled = map_get_table(parent, out, count, depth + 1);
    if (filled < 0)
        return CHMAP_UNKNOWN;
    // The zeros above make every requested value defined, so the pairs may also set codes beyond
    // what the parent filled.
    filled = count;
    uint16_t pairs = chmap_Be16(d->table + 2);
    for (uint32_t i = 0; i < pairs; ++i) {
        uint16_t code = chmap_Be16(d->table + 4 + 4 * i);
        // A pair for a code outside the requested part is ignored; without the test it would write
        // past out.
        if (code < filled)
            out[code] = chmap_Be16(d->table + 6 + 4 * i);
    }
    return filled;
}

// Frees both directions of the map at once, since they share this object. table is not freed
// itself: it is either owned or part of the file image.
void release_table_map(void* data)
{
    TableMap* m = (TableMap*)data;
    if (!m)
        return;
    trie_destroy(m->trie);
    free(m->owned);
    free(m);
}

// Leaves the value tables alone, as load_range merely borrows them from the image or the
// descriptor.
void release_range_map(void* data)
{
    RangeMap* m = (RangeMap*)data;
    if (!m)
        return;
    trie_destroy(m->trie);
    free(m->ranges);
    free(m);
}

int table_to_unicode(void* data, CharsetBuffer* source, CharsetBuffer* destination, int mode)
{
    const TableMap* m = (const TableMap*)data;
    uint32_t n = source->length;
    // Converts no more bytes than there is room for units: 10 source bytes and a capacity of 7
    // give 3 units, and chmap_Finish reports CHMAP_INCOMPLETE for the 7 bytes left.
    if (n > destination->capacity / 2u)
        n = destination->capacity / 2u;
    uint32_t i = 0;
    int error = CHMAP_OK;
    for (; i < n; ++i) {
        uint8_t b = source->data[i];
        // A byte of 0x80 or more in a 7-bit map lies outside the table and is treated like 0xFFFF,
        // the mark for a code without a unit.
        uint16_t v = b < m->count ? chmap_Be16(m->table + 2 * b) : 0xFFFF;
        if (v == 0xFFFF) {
            // The units before this byte stay in the destination, and consumed stops in front of
            // it, so the caller can see where the conversion failed.
            error = CHMAP_UNCONVERTIBLE;
            break;
        }
        chmap_WriteUnit(destination->data + 2 * i, v);
    }
    return chmap_Finish(source, destination, i, 2 * i, error, mode);
}

int trie_from_unicode(void* data, CharsetBuffer* source, CharsetBuffer* destination, int mode)
{
    const MapData* m = (const MapData*)data;
    // An odd last byte is not part of a unit. It stays in the source and makes the result
    // CHMAP_INCOMPLETE: 5 bytes give 2 units and 1 byte left.
    uint32_t units = source->length / 2u;
    uint32_t written = 0, i = 0;
    int error = CHMAP_OK;
    for (; i < units; ++i) {
        uint16_t u = chmap_ReadUnit(source->data + 2 * i);
        uint8_t key[2] = {(uint8_t)(u >> 8), (uint8_t)u};
        const uint8_t* cursor = key;
        uint32_t type = TRIE_EMPTY;
        uintptr_t value = 0;
        if (trie_match_prefix(m->trie, &cursor, key + 2, &type, &value) != 0)
            type = TRIE_EMPTY;
        if (type == TRIE_BYTE) {
            // Leaving without an error lets chmap_Finish report the unread units as
            // CHMAP_INCOMPLETE, so the caller can go on with a fresh destination.
            if (written + 1 > destination->capacity)
                break;
            destination->data[written++] = (uint8_t)value;
        } else if (type == TRIE_TWO_BYTES) {
            // Both bytes must fit before either is written, otherwise the output could end in half
            // a character.
            if (written + 2 > destination->capacity)
                break;
            // The value was stored as first byte << 8 | second byte, so 0x8140 is written as 0x81,
            // 0x40.
            destination->data[written++] = (uint8_t)(value >> 8);
            destination->data[written++] = (uint8_t)value;
        } else {
            error = CHMAP_UNCONVERTIBLE;
            break;
        }
    }
    return chmap_Finish(source, destination, 2 * i, written, error, mode);
}

// The child ranges of byte index k of the parent at index i: [first, end).
bool range_children(const RangeMap* m, uint32_t i, uint32_t k, uint32_t* first, uint32_t* end)
{
    const MemRange& r = m->ranges[i];
    uint32_t s = (uint32_t)r.high - r.low + 1;
    // Distances count from the parent's own index, not from the start of the list. The list can
    // thus be appended to another one without touching them.
    uint32_t f = i + chmap_Be16(r.values + 2 * k);
    uint32_t e = k + 1 < s ? i + chmap_Be16(r.values + 2 * (k + 1)) : i + 1 + r.children;
    // The group must be non-empty and lie among this parent's children, so that the loops over it
    // cannot run into a neighbour's entries.
    if (f <= i || f >= e || e > i + 1u + r.children || e > m->count)
        return false;
    *first = f;
    *end = e;
    return true;
}

// One character of a range map: CHMAP_OK with the unit and the bytes used, or an error.
int range_decode(const RangeMap* m, const uint8_t* s, uint32_t available, uint16_t* unit, uint32_t* used)
{
    uint8_t b = s[0];
    if (((m->flags & RANGE_ASCII_SELF) && b < 0x80) ||
        ((m->flags & RANGE_CONTROLS_SELF) && (b <= 0x1F || (b >= 0x7F && b <= 0x9F)))) {
        *unit = b;
        *used = 1;
        return CHMAP_OK;
    }
    // The search starts with the whole list and narrows to the child group of the matched byte
    // after each step.
    uint32_t lo = 0, hi = m->count, pos = 0;
    uint8_t depth = 0;
    for (;;) {
        uint32_t i = lo;
        int prevLow = -1;
        const MemRange* found = nullptr;
        while (i < hi) {
            const MemRange& r = m->ranges[i];
            // Ends the scan at an entry of another level or out of order. Such an entry counts as
            // no match.
            if (r.depth != depth || (int)r.low <= prevLow || r.low > r.high)
                break;
            if (b >= r.low && b <= r.high) {
                found = &r;
                break;
            }
            prevLow = r.low;
            // Steps over the children to the next entry of the same level; for a leaf this is
            // simply the next entry.
            i += 1 + r.children;
        }
        if (!found)
            return CHMAP_UNCONVERTIBLE;
        if (found->children) {
            uint32_t first, end;
            if (!range_children(m, i, (uint32_t)(b - found->low), &first, &end))
                return CHMAP_UNKNOWN;
            // Also sets the level that the entries of the next scan must have. load_range accepts
            // no children below level 1, so a loaded map does not get near the limit.
            if (++depth > 9)
                return CHMAP_UNKNOWN;
            // The first byte is there but the second is not. Nothing has been counted as used, so
            // the caller keeps the first byte and can retry once more input has come.
            if (++pos >= available)
                return CHMAP_INCOMPLETE;
            b = s[pos];
            lo = first;
            hi = end;
            continue;
        }
        uint16_t v = chmap_Be16(found->values + 2 * (b - found->low));
        if (v == 0xFFFF)
            return CHMAP_UNCONVERTIBLE;
        *unit = v;
        *used = pos + 1;
        return CHMAP_OK;
    }
}

int range_to_unicode(void* data, CharsetBuffer* source, CharsetBuffer* destination, int mode)
{
    const RangeMap* m = (const RangeMap*)data;
    uint32_t consumed = 0, written = 0;
    int error = CHMAP_OK;
    // Needs room for a whole unit before it decodes, so no character is consumed that could not be
    // written.
    while (consumed < source->length && written + 2 <= destination->capacity) {
        uint16_t unit;
        uint32_t used;
        int r = range_decode(m, source->data + consumed, source->length - consumed, &unit, &used);
        // Not passed on as an error: the bytes left over make chmap_Finish return CHMAP_INCOMPLETE
        // anyway.
        if (r == CHMAP_INCOMPLETE)
            break;
        if (r != CHMAP_OK) {
            error = r;
            break;
        }
        chmap_WriteUnit(destination->data + written, unit);
        written += 2;
        consumed += used;
    }
    return chmap_Finish(source, destination, consumed, written, error, mode);
}

// From-Unicode trie of a table: the lowest code wins for a value that several codes give.
TrieNode* table_trie(const uint8_t* table, int count)
{
    TrieNode* t = trie_create();
    if (!t)
        return nullptr;
    // The rising order matters, because trie_insert keeps the first value stored under a key. If
    // codes 0x20 and 0xA0 both give U+0020, the unit converts back to 0x20.
    for (int c = 0; c < count; ++c) {
        uint16_t v = chmap_Be16(table + 2 * c);
        if (v == 0xFFFF)
            continue;
        uint8_t key[2] = {(uint8_t)(v >> 8), (uint8_t)v};
        // A result of 1 means the insert failed. A key that is already there is not a failure and
        // is passed over.
        if (trie_insert(t, key, 2, TRIE_BYTE, (uintptr_t)c) == 1) {
            trie_destroy(t);
            return nullptr;
        }
    }
    return t;
}

// Adds the reverse mappings of one leaf range. A negative lead means single-byte codes; otherwise
// lead 0x81 and byte 0x40 are stored as 0x8140 with the two-byte type. False means an insert
// failed.
bool range_trie_leaf(TrieNode* t, const MemRange& r, int lead)
{
    for (int k = 0; k <= r.high - r.low; ++k) {
        uint16_t v = chmap_Be16(r.values + 2 * k);
        if (v == 0xFFFF)
            continue;
        uint8_t key[2] = {(uint8_t)(v >> 8), (uint8_t)v};
        int byte = r.low + k;
        int res = lead < 0 ? trie_insert(t, key, 2, TRIE_BYTE, (uintptr_t)byte)
                           : trie_insert(t, key, 2, TRIE_TWO_BYTES, (uintptr_t)(lead << 8 | byte));
        if (res == 1)
            return false;
    }
    return true;
}

int load_range(CharsetSlot* slot, const EncodingDescriptor* d)
{
    uint32_t n;
    if (d->kind == CHMAP_KIND_RANGE)
        n = chmap_Be16(d->table);
    else
        n = ((const RangeList*)d->table)->count;
    RangeMap* m = (RangeMap*)calloc(1, sizeof(RangeMap));
    // One more entry than the table has, for the sentinel; this also keeps the request above zero
    // for an empty table.
    MemRange* ranges = (MemRange*)calloc(n + 1, sizeof(MemRange));
    if (!m || !ranges) {
        free(m);
        free(ranges);
        map_alloc_failed("load_encoding", (n + 1) * sizeof(MemRange));
        return CHMAP_INCOMPLETE;
    }
    if (d->kind == CHMAP_KIND_RANGE) {
        const uint8_t* r = d->table + 2;
        for (uint32_t i = 0; i < n; ++i) {
            ranges[i].children = r[6 * i];
            ranges[i].low = r[6 * i + 1];
            ranges[i].high = r[6 * i + 2];
            ranges[i].depth = r[6 * i + 3];
            // The offset counts from byte 2 of the table, the same base that valid_range_table
            // checked against.
            ranges[i].values = d->table + 2 + chmap_Be16(r + 6 * i + 4);
        }
    } else {
        const RangeList* list = (const RangeList*)d->table;
        for (uint32_t i = 0; i < n; ++i) {
            ranges[i] = list->ranges[i];
            ranges[i].ownedSize = 0;   // the descriptor's list keeps its value tables
        }
    }
    // low above high is a reversed range, which matches no byte and stops the scan in
    // range_decode.
    ranges[n].low = 0xFF;   // sentinel
    ranges[n].high = 0;
    m->ranges = ranges;
    m->count = (uint16_t)n;
    // Assumes that control bytes stand for themselves; the loop below withdraws this if the table
    // covers them.
    m->flags = RANGE_CONTROLS_SELF;
    // When the first range starts at 0x80 or above, the bytes below it are not in the table and
    // are taken as ASCII.
    if (n && ranges[0].low >= 0x80)
        m->flags |= RANGE_ASCII_SELF;
    // Child ranges count here too. A range from 0xA1 to 0xFE leaves the flag set, while one from
    // 0x81 to 0xFE clears it, because it overlaps 0x7F to 0x9F.
    for (uint32_t i = 0; i < n; ++i)
        if (ranges[i].low <= 0x1F || (ranges[i].low <= 0x9F && ranges[i].high >= 0x7F))
            m->flags &= ~RANGE_CONTROLS_SELF;

    m->trie = trie_create();
    if (!m->trie) {
        chmap_Log("load_encoding: failed trie_create()!\n");
        release_range_map(m);
        return CHMAP_INCOMPLETE;
    }
    bool ok = true;
    uint32_t i = 0;
    while (ok && i < n) {
        const MemRange& r = ranges[i];
        if (r.depth != 0) {
            ok = false;
            break;
        }
        if (!r.children) {
            ok = range_trie_leaf(m->trie, r, -1);
        } else if (r.low <= r.high) {   // a merged range moved across 0x80 comes out reversed: no byte reaches it
            // Each first byte k has its own group of second-byte ranges, so the reverse codes are
            // added group by group with low + k as the lead.
            for (uint32_t k = 0; ok && k <= (uint32_t)(r.high - r.low); ++k) {
                uint32_t first, end;
                if (!range_children(m, i, k, &first, &end)) {
                    ok = false;
                    break;
                }
                for (uint32_t c = first; ok && c < end; ++c) {
                    if (ranges[c].depth != 1 || ranges[c].children)
                        ok = false;
                    else
                        ok = range_trie_leaf(m->trie, ranges[c], r.low + k);
                }
            }
        }
        i += 1 + r.children;
    }
    // These come after the table's own codes, so where the table already gives a code for such a
    // unit, that code is kept in the reverse direction.
    for (int b = 0; ok && b <= 0x9F; ++b) {
        bool self = ((m->flags & RANGE_ASCII_SELF) && b < 0x80) ||
                    ((m->flags & RANGE_CONTROLS_SELF) && (b <= 0x1F || b >= 0x7F));
        if (!self)
            continue;
        uint8_t key[2] = {0, (uint8_t)b};
        ok = trie_insert(m->trie, key, 2, TRIE_BYTE, (uintptr_t)b) != 1;
    }
    if (!ok) {
        chmap_Log("load_encoding error: Cannotconstruct Unicode-to-DBCS table\n");
        release_range_map(m);
        return CHMAP_UNCONVERTIBLE;
    }
    // Both directions use the same RangeMap, so just one of them may have a release function; a
    // second one would free the map twice.
    slot->toUnicode = range_to_unicode;
    slot->toUnicodeRelease = release_range_map;
    slot->toUnicodeData = m;
    slot->fromUnicode = trie_from_unicode;
    slot->fromUnicodeRelease = nullptr;   // released with the to-Unicode half
    slot->fromUnicodeData = m;
    return CHMAP_OK;
}

int load_encoding(CharsetSlot* slot, const EncodingDescriptor* d)
{
    // Cleared first, so that the function and data pointers a kind does not set are null.
    // release_slot relies on this to tell which halves need releasing.
    memset(slot, 0, sizeof *slot);
    int result = CHMAP_OK;
    switch (d->kind) {
    case CHMAP_KIND_FULL:
    case CHMAP_KIND_DELTA: {
        int count = d->cls == CHMAP_CLASS_7BIT ? 128 : d->cls == CHMAP_CLASS_8BIT ? 256 : 0;
        if (!count)
            return CHMAP_UNCONVERTIBLE;
        TableMap* m = (TableMap*)calloc(1, sizeof(TableMap));
        if (!m) {
            map_alloc_failed("load_encoding", sizeof(TableMap));
            return CHMAP_INCOMPLETE;
        }
        m->count = (uint16_t)count;
        if (d->kind == CHMAP_KIND_FULL) {
            // Read straight from the file image; owned stays null, so the release leaves the image
            // alone.
            m->table = d->table;
        } else {
            // Checked ahead of map_get_table, whose result would not tell a missing parent from a
            // chain that is too deep.
            if (!map_find_encoding(chmap_Be16(d->table))) {
                chmap_Log("load_encoding: Couldn't find parent ID 0x%x for delta encoding!\n",
                          chmap_Be16(d->table));
                free(m);
                return CHMAP_UNKNOWN;
            }
            uint16_t values[256];
            uint8_t* owned = (uint8_t*)malloc(2 * count);
            if (!owned) {
                map_alloc_failed("load_encoding", 2 * count);
                free(m);
                return CHMAP_INCOMPLETE;
            }
            if (map_get_table(d, values, count) < 0) {
                chmap_Log("load_encoding: Failed to read maptable from parent (0x%x) for delta encoding!\n",
                          chmap_Be16(d->table));
                free(owned);
                free(m);
                return CHMAP_UNKNOWN;
            }
            // Back to high byte first, because table_to_unicode and table_trie read with
            // chmap_Be16 whatever the source: 0x20AC becomes 0x20, 0xAC.
            for (int i = 0; i < count; ++i) {
                owned[2 * i] = (uint8_t)(values[i] >> 8);
                owned[2 * i + 1] = (uint8_t)values[i];
            }
            m->owned = owned;
            m->table = owned;
        }
        m->trie = table_trie(m->table, count);
        if (!m->trie) {
            chmap_Log("load_encoding: failed trie_create()!\n");
            release_table_map(m);
            return CHMAP_UNKNOWN;
        }
        slot->toUnicode = table_to_unicode;
        slot->toUnicodeRelease = release_table_map;
        slot->toUnicodeData = m;
        slot->fromUnicode = trie_from_unicode;
        slot->fromUnicodeData = m;
        break;
    }
    case CHMAP_KIND_RANGE:
    case CHMAP_KIND_RANGE_MEMORY:
        result = load_range(slot, d);
        break;
    case CHMAP_KIND_BUILTIN:
        // The built-in converters need no data, so the data and release pointers stay null.
        if (d->ids[0] == CHMAP_UTF8) {
            slot->toUnicode = chmap_Utf8ToUnicode;
            slot->fromUnicode = chmap_UnicodeToUtf8;
        } else if (d->ids[0] == CHMAP_GB18030) {
            slot->toUnicode = chmap_Gb18030ToUnicode;
            slot->fromUnicode = chmap_UnicodeToGb18030;
        } else {
            result = CHMAP_UNCONVERTIBLE;
        }
        break;
    default:
        result = CHMAP_UNCONVERTIBLE;
    }
    if (result != CHMAP_OK) {
        memset(slot, 0, sizeof *slot);
        slot->charset = CHMAP_FREE_SLOT;
        return result;
    }
    // The first id, not the one asked for. Aliases of a charset therefore share one slot, as
    // map_get_cached looks for ids[0].
    slot->charset = d->ids[0];
    return CHMAP_OK;
}

// Empties a slot and marks it free. The first release also frees the data that the from-Unicode
// half uses in table and range maps, which is why their second release pointer is null.
void release_slot(CharsetSlot* slot)
{
    if (slot->toUnicodeRelease)
        slot->toUnicodeRelease(slot->toUnicodeData);
    if (slot->fromUnicodeRelease)
        slot->fromUnicodeRelease(slot->fromUnicodeData);
    memset(slot, 0, sizeof *slot);
    slot->charset = CHMAP_FREE_SLOT;
}

// Returns the slot index for a charset, loading it on first use, or a negative error. Callers hold
// the lock, and an index or slot pointer may be used only as long as they do, since a mixed slot
// can be released and refilled later.
int map_get_cached(uint16_t id)
{
    const EncodingDescriptor* d = map_find_encoding(id);
    if (!d || !g_cache)
        return CHMAP_UNKNOWN;
    // The search goes through all slots before a free one is taken; stopping at the first free
    // slot could load a charset twice.
    for (int i = 0; i < kCacheSlots; ++i)
        if (g_cache[i].charset == d->ids[0])
            return i;
    for (int i = 0; i < kCacheSlots; ++i) {
        if (g_cache[i].charset == CHMAP_FREE_SLOT) {
            int r = load_encoding(&g_cache[i], d);
            return r < 0 ? r : i;
        }
    }
    return CHMAP_INCOMPLETE;
}

// ---------------------------------------------------------------------------------------------------------
// Mixed charsets.

void free_range_list(RangeList* list)
{
    if (!list)
        return;
    // Frees only the tables this list owns. Borrowed ones have ownedSize 0 and belong to the file
    // image or another list.
    for (uint32_t i = 0; i < list->count; ++i)
        if (list->ranges[i].ownedSize)
            free((void*)list->ranges[i].values);
    free(list->ranges);
    free(list);
}

// kind decides how the table is freed, so this must run before kind is changed for a new table.
// Clearing the pointer and the flag makes a second call harmless.
void free_descriptor_table(EncodingDescriptor* d)
{
    if (!d->ownsTable)
        return;
    if (d->kind == CHMAP_KIND_RANGE_MEMORY)
        free_range_list((RangeList*)d->table);
    else
        free((void*)d->table);
    d->table = nullptr;
    d->ownsTable = false;
}

RangeList* new_range_list(uint32_t count, const char* operation)
{
    RangeList* list = (RangeList*)calloc(1, sizeof(RangeList));
    // At least one entry is requested, since calloc may return null for a size of zero and that
    // would look like a lack of memory.
    MemRange* ranges = (MemRange*)calloc(count ? count : 1, sizeof(MemRange));
    if (!list || !ranges) {
        free(list);
        free(ranges);
        map_alloc_failed(operation, count * sizeof(MemRange));
        return nullptr;
    }
    list->count = (uint16_t)count;
    list->ranges = ranges;
    return list;
}

// Replaces a borrowed value table by a private copy and records its size, which marks it as owned.
// The range must be a plain leaf or parent with low not above high: 0x40 to 0x7E copies 63 values,
// 126 bytes. On failure r is unchanged.
bool own_copy(MemRange& r, const char* operation)
{
    size_t size = 2 * ((size_t)r.high - r.low + 1);
    uint8_t* copy = (uint8_t*)malloc(size);
    if (!copy) {
        map_alloc_failed(operation, size);
        return false;
    }
    memcpy(copy, r.values, size);
    r.values = copy;
    r.ownedSize = (uint16_t)size;
    return true;
}

// A charset as a list of ranges: a full or delta map becomes one range, a range map gives its own.
int cs_get_range_table(const EncodingDescriptor* d, RangeList** out)
{
    *out = nullptr;
    if (d->kind == CHMAP_KIND_FULL || d->kind == CHMAP_KIND_DELTA) {
        uint16_t values[256];
        int count = map_get_table(d, values, 256);
        if (count < 0)
            return count;
        RangeList* list = new_range_list(1, "cs_get_range_table");
        uint8_t* table = (uint8_t*)malloc(2 * count);
        if (!list || !table) {
            if (!table)
                map_alloc_failed("cs_get_range_table", 2 * count);
            // The new range does not refer to table yet and its ownedSize is 0, so table is freed
            // once, by the call below.
            free_range_list(list);
            free(table);
            return CHMAP_INCOMPLETE;
        }
        for (int i = 0; i < count; ++i) {
            table[2 * i] = (uint8_t)(values[i] >> 8);
            table[2 * i + 1] = (uint8_t)values[i];
        }
        // A 7-bit map becomes the single range 0x00 to 0x7F with a value table of 256 bytes that
        // the list owns.
        list->ranges[0] = MemRange{0, 0, (uint8_t)(count - 1), 0, table, (uint16_t)(2 * count), 0};
        *out = list;
        return CHMAP_OK;
    }
    if (d->kind == CHMAP_KIND_RANGE) {
        uint32_t n = chmap_Be16(d->table);
        RangeList* list = new_range_list(n, "cs_get_range_table");
        if (!list)
            return CHMAP_INCOMPLETE;
        const uint8_t* r = d->table + 2;
        // The value tables stay in the file image and are marked as not owned, so the image must
        // outlive the list.
        for (uint32_t i = 0; i < n; ++i)
            list->ranges[i] = MemRange{r[6 * i], r[6 * i + 1], r[6 * i + 2], r[6 * i + 3],
                                       d->table + 2 + chmap_Be16(r + 6 * i + 4), 0, 0};
        *out = list;
        return CHMAP_OK;
    }
    if (d->kind == CHMAP_KIND_RANGE_MEMORY) {
        const RangeList* src = (const RangeList*)d->table;
        RangeList* list = new_range_list(src->count, "cs_copy_range");
        if (!list)
            return CHMAP_INCOMPLETE;
        for (uint32_t i = 0; i < src->count; ++i) {
            list->ranges[i] = src->ranges[i];
            // Cleared before the copy is tried. If own_copy fails, the entry still points at the
            // source's table, and free_range_list must not free that.
            list->ranges[i].ownedSize = 0;
            if (src->ranges[i].ownedSize && !own_copy(list->ranges[i], "cs_copy_range")) {
                free_range_list(list);
                return CHMAP_INCOMPLETE;
            }
        }
        *out = list;
        return CHMAP_OK;
    }
    return CHMAP_UNCONVERTIBLE;
}

// Lower set into 0x00-0x7F, upper set into 0x80-0xFF, by toggling bit 7 of every range where needed.
int cs_merge_range_table(RangeList* lower, RangeList* upper, RangeList** out)
{
    *out = nullptr;
    if ((uint32_t)lower->count + upper->count > 0xFFFF) {
        chmap_Log("cs_merge_range_table: %u ranges do not fit one table\n",
                  (unsigned)((uint32_t)lower->count + upper->count));
        return CHMAP_UNCONVERTIBLE;   // the count would wrap and drop ranges
    }
    RangeList* list = new_range_list((uint32_t)lower->count + upper->count, "cs_merge_range_table");
    if (!list)
        return CHMAP_INCOMPLETE;
    // The first range decides for the whole set. A lower set that starts at 0xA1 is moved down, so
    // 0xA1 to 0xFE becomes 0x21 to 0x7E; an upper 7-bit set of 0x00 to 0x7F becomes 0x80 to 0xFF.
    bool toggleLower = lower->count && lower->ranges[0].low >= 0x80;
    bool toggleUpper = upper->count && upper->ranges[0].low < 0x80;
    uint32_t n = 0;
    // The upper set's entries end up lower->count places further on. Their child distances remain
    // right because they are relative to the parent entry.
    for (int part = 0; part < 2; ++part) {
        RangeList* src = part == 0 ? lower : upper;
        bool toggle = part == 0 ? toggleLower : toggleUpper;
        for (uint32_t i = 0; i < src->count; ++i) {
            MemRange r = src->ranges[i];
            if (toggle) {
                r.low ^= 0x80;
                r.high ^= 0x80;
            }
            // The merged list takes over owned value tables from the pieces.
            list->ranges[n++] = r;
            // Without this, freeing the pieces in build_mixed_table would free tables that the
            // merged list now uses.
            src->ranges[i].ownedSize = 0;
        }
    }
    *out = list;
    return CHMAP_OK;
}

bool mixed_cached(uint16_t id)
{
    for (int i = 0; i < kCacheSlots; ++i)
        if (g_cache[i].charset == id)
            return true;
    return false;
}

// Unloads the mixed charset at this index. This must happen before its descriptor's table is
// freed, because the loaded map reads its values from that table.
void map_free_mixed_slot(int index)
{
    uint16_t id = (uint16_t)(CHMAP_MIXED_FIRST + index);
    for (int i = 0; i < kCacheSlots; ++i)
        if (g_cache[i].charset == id)
            release_slot(&g_cache[i]);
}

int build_mixed_table(uint16_t lowerId, uint16_t upperId, const EncodingDescriptor* lower,
                      const EncodingDescriptor* upper, uint8_t* kind, uint8_t* cls, const uint8_t** table)
{
    // Two single-byte sets fit into one full table of 256 values; anything else is merged as
    // ranges.
    if (lower->cls == CHMAP_CLASS_7BIT && upper->cls == CHMAP_CLASS_7BIT) {
        uint16_t lo[128], up[128];
        if (map_get_table(lower, lo, 128) < 0 || map_get_table(upper, up, 128) < 0)
            return CHMAP_UNKNOWN;
        uint8_t* t = (uint8_t*)malloc(512);
        if (!t) {
            map_alloc_failed("chmap_GetMixedCharset", 512);
            return CHMAP_INCOMPLETE;
        }
        // 0x80 to 0x9F stand for themselves, in place of the upper set's first 32 codes. Byte
        // 0xC1, for example, takes the upper set's value for 0x41.
        for (int c = 0; c < 256; ++c) {
            uint16_t v = c < 0x80 ? lo[c] : c < 0xA0 ? (uint16_t)c : up[c - 0x80];
            t[2 * c] = (uint8_t)(v >> 8);
            t[2 * c + 1] = (uint8_t)v;
        }
        *kind = CHMAP_KIND_FULL;
        *cls = CHMAP_CLASS_8BIT;
        *table = t;
        return CHMAP_OK;
    }
    RangeList *lo = nullptr, *up = nullptr, *merged = nullptr;
    int r = cs_get_range_table(lower, &lo);
    if (r == CHMAP_OK)
        r = cs_get_range_table(upper, &up);
    if (r == CHMAP_OK)
        r = cs_merge_range_table(lo, up, &merged);
    // Freed on success as well as on failure. After a merge the pieces own no value tables any
    // more, and a piece that was never built is null.
    free_range_list(lo);
    free_range_list(up);
    if (r != CHMAP_OK)
        return r;
    (void)lowerId;
    (void)upperId;
    *kind = CHMAP_KIND_RANGE_MEMORY;
    *cls = CHMAP_CLASS_MULTIBYTE;
    *table = (const uint8_t*)merged;
    return CHMAP_OK;
}

// The two-stage conversion between two host sets, through UTF-16.
int convert_through_unicode(CharsetSlot* s, CharsetSlot* d, uint8_t destinationClass, CharsetBuffer* source,
                            CharsetBuffer* destination, int mode)
{
    // Room for 100 units, which bounds what one call converts. A longer source returns
    // CHMAP_INCOMPLETE, and the caller repeats the call for the rest.
    uint8_t middle[200];
    uint16_t middleCapacity = sizeof middle;
    // In a single-byte destination a unit takes one byte, so decoding more units than the capacity
    // would be wasted: for 10 bytes the middle buffer is limited to 20.
    if ((destinationClass == CHMAP_CLASS_7BIT || destinationClass == CHMAP_CLASS_8BIT) &&
        2u * destination->capacity < middleCapacity)
        middleCapacity = (uint16_t)(2u * destination->capacity);

    // A copy of the header, so stage 1 can advance through the input while the caller's source
    // stays put until the final count is known.
    CharsetBuffer work = *source;
    CharsetBuffer mid{CHMAP_UTF16, middleCapacity, 0, 0, middle};
    int r1 = s->toUnicode(s->toUnicodeData, &work, &mid, CHMAP_MODE_ADVANCE);
    uint32_t consumed = (uint32_t)source->length - work.length;

    CharsetBuffer midSource{CHMAP_UTF16, mid.length, mid.length, 0, middle};
    int r2 = CHMAP_OK;
    if (midSource.length)
        r2 = d->fromUnicode(d->fromUnicodeData, &midSource, destination, CHMAP_MODE_ADVANCE);
    else
        destination->length = 0;

    bool backedUp = false;
    if (midSource.length) {
        // Units are left over: the source moves back to just after the characters that made it through. They
        // are converted again, exactly that many units, to learn how many source bytes they took.
        uint16_t usedBytes = (uint16_t)(mid.length - midSource.length);
        // If 60 of 100 units got through, usedBytes is 120 and the second run stops after 60
        // units, whose source bytes are the true count. If none did, nothing is consumed. scratch
        // is as large as middle, so usedBytes fits.
        consumed = 0;
        if (usedBytes) {
            uint8_t scratch[200];
            CharsetBuffer again = *source;
            CharsetBuffer out{CHMAP_UTF16, usedBytes, 0, 0, scratch};
            s->toUnicode(s->toUnicodeData, &again, &out, CHMAP_MODE_ADVANCE);
            consumed = (uint32_t)source->length - again.length;
        }
        backedUp = true;
    }

    // The source is changed only now, once both stages have settled the count. In any other mode
    // than these two it stays as it was.
    if (mode == CHMAP_MODE_ADVANCE) {
        source->data += consumed;
        source->length = (uint16_t)(source->length - consumed);
        source->capacity = source->capacity >= consumed ? (uint16_t)(source->capacity - consumed) : 0;
    } else if (mode == CHMAP_MODE_COMPACT) {
        if (consumed > 0 && source->length > consumed)  // an empty source may have no buffer
            memmove(source->data, source->data + consumed, source->length - consumed);
        source->length = (uint16_t)(source->length - consumed);
    }

    // A stage-1 error lies beyond the point the source was moved back to; it is met again on the next call.
    if (!backedUp && r1 != CHMAP_OK && r1 != CHMAP_INCOMPLETE)
        return r1;
    // Reports a unit the destination charset does not have. The source already stands in front of
    // the character that gave it.
    if (r2 != CHMAP_OK && r2 != CHMAP_INCOMPLETE)
        return r2;
    if (r1 == CHMAP_INCOMPLETE || r2 == CHMAP_INCOMPLETE || backedUp)
        return CHMAP_INCOMPLETE;
    return CHMAP_OK;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------

void chmap_Log(const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    Trace_Format(text, sizeof text, format, args);
    va_end(args);
    // The sink is shared state like the rest; the lock is re-entrant, so callers holding it may log.
    bool locked = map_lock();
    // Copied under the lock and called after this function's own lock is given back, so a sink set
    // meanwhile by another thread cannot tear the pointer.
    ChmapMessageSink sink = g_sink;
    if (locked)
        map_unlock();
    if (sink)
        sink(text);
    else
        chmap_PlatformMessage(text);
}

// Replaces the receiver of log messages. Null brings back chmap_PlatformMessage.
void chmap_SetMessageSink(ChmapMessageSink sink)
{
    bool locked = map_lock();
    g_sink = sink;
    if (locked)
        map_unlock();
}

// Common end of the converters: sets the output length, treats the source as mode asks and forms
// the result. With 10 bytes and 6 consumed, ADVANCE moves the data pointer by 6, COMPACT moves the
// last 4 bytes to the front, and both leave length 4. consumed must not exceed the source length.
int chmap_Finish(CharsetBuffer* source, CharsetBuffer* destination, uint32_t consumed, uint32_t written, int error,
                 int mode)
{
    destination->length = (uint16_t)written;
    uint16_t remaining = (uint16_t)(source->length - consumed);
    if (mode == CHMAP_MODE_ADVANCE) {
        source->data += consumed;
        source->length = remaining;
        source->capacity = source->capacity >= consumed ? (uint16_t)(source->capacity - consumed) : 0;
    } else if (mode == CHMAP_MODE_COMPACT) {
        if (consumed > 0 && remaining > 0)  // nothing to move, and an empty source may have no buffer
            memmove(source->data, source->data + consumed, remaining);
        source->length = remaining;
    }
    // An error takes precedence over CHMAP_INCOMPLETE, which would otherwise hide that repeating
    // the call cannot help.
    if (error != CHMAP_OK)
        return error;
    return remaining ? CHMAP_INCOMPLETE : CHMAP_OK;
}

oslStatus ini_chs()
{
    // The cache doubles as the sign that the library is up, so a repeated call does nothing.
    if (g_cache)
        return OSL_OK;
    oslStatus status = OSL_OK;
    g_lock = oslMutex::Create(&status);
    // Going on without a mutex is accepted: map_lock then succeeds at once, and calls from several
    // threads are not kept apart.
    if (!g_lock || status != OSL_OK) {
        chmap_Log("MapOSL: Could not create mutex.");
        delete g_lock;
        g_lock = nullptr;
    }
    g_cache = (CharsetSlot*)calloc(kCacheSlots, sizeof(CharsetSlot));
    if (!g_cache) {
        map_alloc_failed("ini_chs", kCacheSlots * sizeof(CharsetSlot));
        // fin_chs copes with a partly built state, so every failure from here on uses it to undo
        // what has been done.
        fin_chs();
        return OSL_OUT_OF_MEMORY;
    }
    for (int i = 0; i < kCacheSlots; ++i)
        g_cache[i].charset = CHMAP_FREE_SLOT;
    g_registry = trie_create();
    if (!g_registry) {
        map_alloc_failed("ini_chs", sizeof(TrieNode));
        fin_chs();
        return OSL_OUT_OF_MEMORY;
    }
    const DataFileRecord* record = FindDataFileRecord(DATAFILE_TYPE_CMAP, false);
    if (!record) {
        chmap_Log("\nini_chs: no handle!\n");
        fin_chs();
        return OSL_NOT_FOUND;
    }
    for (; record; record = FindDataFileRecord(DATAFILE_TYPE_CMAP, true)) {
        const uint8_t* data = DataFileRecordData(record);
        if (!data) {
            chmap_Log("\nini_chs: no header!\n");
            break;
        }
        // The result is not used: a refused map is logged and left out, and the other maps still
        // load.
        register_encoding(data, record->dataLength);
    }
    load_standard_encodings();
    return OSL_OK;
}

// Takes everything down in order of dependence: the loaded maps point into descriptor tables and
// the file image, so slots go first, then descriptors, and the image last. No other call may be
// running, since the lock itself is deleted.
void fin_chs()
{
    if (g_cache) {
        for (int i = 0; i < kCacheSlots; ++i)
            release_slot(&g_cache[i]);
        free(g_cache);
        g_cache = nullptr;
    }
    for (int i = 0; i < g_descriptorCount; ++i) {
        free_descriptor_table(g_descriptors[i]);
        free(g_descriptors[i]);
    }
    free(g_descriptors);
    g_descriptors = nullptr;
    g_descriptorCount = g_descriptorCapacity = 0;
    memset(g_mixed, 0, sizeof g_mixed);
    // Only the pointers are cleared; the mixed descriptors are in g_descriptors too and were freed
    // above.
    memset(g_mixedDescriptors, 0, sizeof g_mixedDescriptors);
    trie_destroy(g_registry);
    g_registry = nullptr;
    delete g_lock;
    g_lock = nullptr;
    DataFile_Release();
}

namespace {

// A mixed charset is selected only by the owner that created it; any other id by anyone. Under the lock.
bool mixed_granted(uint16_t id, const void* owner)
{
    if (id < CHMAP_MIXED_FIRST || id >= CHMAP_MIXED_FIRST + CHMAP_MIXED_COUNT)
        return true;
    const MixedEntry& e = g_mixed[id - CHMAP_MIXED_FIRST];
    // A released entry has a null owner, so passing a null owner never matches and grants nothing.
    return e.owner != nullptr && e.owner == owner;
}

}  // namespace

// Copies the cached converter into the caller's handle. The data pointers in it still belong to
// the cache: the caller must not release them, and they are valid only while that slot stays
// loaded.
int chmap_SelectCharset(uint16_t id, const void* owner, CharsetSlot* handle)
{
    if (!handle)
        return CHMAP_UNKNOWN;
    // A handle that already holds this charset is left alone, without the lock. A handle that was
    // merely zeroed has no toUnicode and so does not pass for a loaded one.
    if (handle->charset == id && (id == CHMAP_UTF16 || handle->toUnicode))
        return CHMAP_OK;
    // UTF-16 needs no converter and takes no cache slot, so only the id is set.
    if (id == CHMAP_UTF16) {
        handle->charset = CHMAP_UTF16;
        return CHMAP_OK;
    }
    if (!map_lock())
        return CHMAP_UNKNOWN;
    int result = CHMAP_UNKNOWN;
    const bool granted = mixed_granted(id, owner);
    if (granted) {
        int index = map_get_cached(id);
        if (index >= 0) {
            *handle = g_cache[index];
            result = CHMAP_OK;
        }
    }
    map_unlock();
    return result;
}

// Tells whether a charset could be selected by this owner, without filling a handle. One that is
// already cached passes at once; any other is loaded on trial.
int chmap_ProbeCharset(uint16_t id, const void* owner)
{
    if (id == CHMAP_UTF16)
        return CHMAP_OK;
    if (!map_lock())
        return CHMAP_UNKNOWN;
    int result = CHMAP_UNKNOWN;
    const bool granted = mixed_granted(id, owner);
    const EncodingDescriptor* d = granted && g_cache ? map_find_encoding(id) : nullptr;
    if (d) {
        for (int i = 0; i < kCacheSlots && result != CHMAP_OK; ++i)
            if (g_cache[i].charset == d->ids[0])
                result = CHMAP_OK;
        if (result != CHMAP_OK) {
            // Loaded into a slot of its own and released at once: the cache stays as it was.
            CharsetSlot probe;
            result = load_encoding(&probe, d);
            if (result >= 0) {
                release_slot(&probe);
                result = CHMAP_OK;
            }
        }
    }
    map_unlock();
    return result;
}

int CharConvert(CharsetBuffer* source, CharsetBuffer* destination, int mode)
{
    if (!source || !destination)
        return CHMAP_UNKNOWN;
    // Set before anything can fail, so an early return does not leave an old length in the
    // destination.
    destination->length = 0;
    if (!map_lock())
        return CHMAP_UNKNOWN;
    int result;
    CharsetSlot* s = nullptr;
    CharsetSlot* d = nullptr;
    uint8_t destinationClass = 0;
    if (source->charset != CHMAP_UTF16) {
        int index = map_get_cached(source->charset);
        if (index < 0) {
            map_unlock();
            return index;
        }
        s = &g_cache[index];
        if (!s->toUnicode) {
            map_unlock();
            return CHMAP_UNKNOWN;
        }
    }
    // This lookup may load a second charset, but into a free slot; none is moved or evicted, so s
    // remains valid.
    if (destination->charset != CHMAP_UTF16) {
        int index = map_get_cached(destination->charset);
        if (index < 0) {
            map_unlock();
            return index;
        }
        d = &g_cache[index];
        if (!d->fromUnicode) {
            map_unlock();
            return CHMAP_UNKNOWN;
        }
        // Takes the lock a second time, which works because it is re-entrant.
        destinationClass = chmap_GetCharsetClass(destination->charset);
    }
    // UTF-16 on one side needs a single converter, and on both sides just a copy. Two host
    // charsets go through the middle buffer. The lock is held throughout, so neither slot can be
    // released while it is in use.
    if (!s && !d)
        result = chmap_CopyUnicode(source, destination, mode);
    else if (!s)
        result = d->fromUnicode(d->fromUnicodeData, source, destination, mode);
    else if (!d)
        result = s->toUnicode(s->toUnicodeData, source, destination, mode);
    else
        result = convert_through_unicode(s, d, destinationClass, source, destination, mode);
    map_unlock();
    return result;
}

// Gives owner a charset whose lower and upper halves come from two sets. It reuses a loaded entry
// of the same pair that is free or already the owner's, and otherwise builds a table, picks an
// entry and loads it. Another owner's entry for the same pair is not shared.
int chmap_GetMixedCharset(uint16_t lowerId, uint16_t upperId, uint16_t* outId, const void* owner)
{
    if (!map_lock())
        return CHMAP_UNKNOWN;
    const EncodingDescriptor* lower = map_find_encoding(lowerId);
    const EncodingDescriptor* upper = map_find_encoding(upperId);
    // Only 7-bit and double-byte sets can fill a half. 8-bit, built-in and already mixed charsets
    // are refused.
    auto allowed = [](const EncodingDescriptor* d) {
        return d && (d->cls == CHMAP_CLASS_7BIT || d->cls == CHMAP_CLASS_DBCS || d->cls == CHMAP_CLASS_DBCS2);
    };
    if (!allowed(lower) || !allowed(upper)) {
        map_unlock();
        chmap_Log("chmap_GetMixedCharset: bad type\n");
        return CHMAP_UNKNOWN;
    }
    if (!outId) {
        map_unlock();
        return CHMAP_UNCONVERTIBLE;
    }

    int index = -1;
    for (int i = 0; i < CHMAP_MIXED_COUNT; ++i) {
        MixedEntry& e = g_mixed[i];
        if (e.upper == upperId && e.lower == lowerId && (e.owner == nullptr || e.owner == owner)) {
            uint16_t id = (uint16_t)(CHMAP_MIXED_FIRST + i);
            // Reuse needs the loaded map too; the entry alone does not show that its slot still
            // exists.
            if (mixed_cached(id)) {
                e.owner = owner;
                *outId = id;
                map_unlock();
                return CHMAP_OK;
            }
            e = MixedEntry{0, 0, nullptr};   // no longer loaded: rebuilt below
            break;
        }
    }

    uint8_t kind = 0, cls = 0;
    const uint8_t* table = nullptr;
    // Built before an entry is chosen, so that a failure here does not cost another released
    // charset its place.
    int r = build_mixed_table(lowerId, upperId, lower, upper, &kind, &cls, &table);
    if (r != CHMAP_OK) {
        map_unlock();
        return r;
    }
    // Empty entries are used first, which keeps released but still loaded charsets for a later
    // request of the same pair.
    for (int i = 0; i < CHMAP_MIXED_COUNT && index < 0; ++i)
        if (g_mixed[i].upper == 0 && g_mixed[i].lower == 0 && g_mixed[i].owner == nullptr)
            index = i;
    if (index < 0) {
        // With no empty entry left, the released one with the highest index gives way. Entries
        // that have an owner are not touched.
        for (int i = CHMAP_MIXED_COUNT - 1; i >= 0 && index < 0; --i)
            if (g_mixed[i].owner == nullptr) {
                map_free_mixed_slot(i);
                g_mixed[i] = MixedEntry{0, 0, nullptr};
                index = i;
            }
    }
    // Needed until the descriptor takes over the table. After that free_descriptor_table is in
    // charge of it.
    auto dropTable = [&]() {
        if (kind == CHMAP_KIND_RANGE_MEMORY)
            free_range_list((RangeList*)table);
        else
            free((void*)table);
    };
    if (index < 0) {
        dropTable();
        map_unlock();
        return CHMAP_INCOMPLETE;
    }
    uint16_t id = (uint16_t)(CHMAP_MIXED_FIRST + index);
    map_free_mixed_slot(index);   // a stale slot of this id would keep the old table
    // The descriptor of this id is used again. A second one could not be found, since the registry
    // keeps the first registration of an id.
    EncodingDescriptor* d = g_mixedDescriptors[index];
    if (d) {
        free_descriptor_table(d);
    } else {
        d = (EncodingDescriptor*)calloc(1, sizeof(EncodingDescriptor));
        if (!d || !remember_descriptor(d)) {
            free(d);
            dropTable();
            map_alloc_failed("chmap_GetMixedCharset", sizeof(EncodingDescriptor));
            map_unlock();
            return CHMAP_INCOMPLETE;
        }
        d->idCount = 1;
        d->ids[0] = id;
        g_mixedDescriptors[index] = d;
        map_register_ids(d);
    }
    d->kind = kind;
    d->cls = cls;
    d->table = table;
    // From here the table is freed when the entry is rebuilt or at fin_chs.
    d->ownsTable = true;
    int slot = map_get_cached(id);
    // The entry is still empty at this point, so the id is not granted to anyone, and a later
    // request can take it and replace the table.
    if (slot < 0) {
        map_unlock();
        return slot;
    }
    // Written last, after the load has succeeded, so an entry with an owner stands for a charset
    // that was really loaded.
    g_mixed[index] = MixedEntry{upperId, lowerId, owner};
    *outId = id;
    map_unlock();
    return CHMAP_OK;
}

// Gives up an owner's claim on a mixed id. A second release, or one by someone else, returns
// CHMAP_UNKNOWN and changes nothing.
int chmap_ReleaseMixedCharset(uint16_t id, const void* owner)
{
    if (id < CHMAP_MIXED_FIRST || id >= CHMAP_MIXED_FIRST + CHMAP_MIXED_COUNT)
        return CHMAP_UNCONVERTIBLE;
    if (!map_lock())
        return CHMAP_UNKNOWN;
    MixedEntry& e = g_mixed[id - CHMAP_MIXED_FIRST];
    int result = CHMAP_UNKNOWN;
    if (e.owner != nullptr && e.owner == owner) {
        e.owner = nullptr;   // stays loaded for reuse
        result = CHMAP_OK;
    }
    map_unlock();
    return result;
}

uint8_t chmap_GetCharsetClass(uint16_t id)
{
    // Under the lock: creating a mixed charset adds to the registry and rewrites its descriptor.
    bool locked = map_lock();
    const EncodingDescriptor* d = map_find_encoding(id);
    uint8_t cls = d ? d->cls : (uint8_t)CHMAP_CLASS_UNKNOWN;
    if (locked)
        map_unlock();
    return cls;
}

// A mixed charset counts as multi-byte only if it was merged from ranges; one made of two 7-bit
// sets has the 8-bit class.
bool chmap_IsMultiByteCharset(uint16_t id)
{
    uint8_t c = chmap_GetCharsetClass(id);
    return c == CHMAP_CLASS_DBCS || c == CHMAP_CLASS_DBCS2 || c == CHMAP_CLASS_MULTIBYTE;
}
