/*
 * Finds the catalogue entry that describes a configuration key and answers questions about its
 * type, default and permitted values. Lookups go through cfg_findProperty, which narrows the
 * search with an index built on first use and picks the matching entry with the fewest wildcards.
 * The type, default and key checks build on that result, while cfg_checkValue works on an entry
 * the caller already has. The catalogue and the index are only read after construction, and
 * returned pointers lead into the static table.
 */
#include "foundation/config/cfgProperties.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "foundation/config/cfgStore.h"

namespace {

// Entries grouped by their first component and their count, in table order. No entry begins with a wildcard
// and a match needs equal counts, so a key that does not begin with a wildcard can only match the entries of
// its own group.
struct FirstComponentIndex {
    // Each pair holds a group value and the table positions of its entries. The groups are
    // searched one after the other, which is cheap because there are far fewer groups than
    // entries.
    std::vector<std::pair<int64_t, std::vector<int>>> groups;
    // Packs both numbers into one value, with the count in the low 8 bits: first 5 and count 3
    // give 5 * 256 + 3 = 1283. Counts stay within 10, so different pairs cannot collide.
    static int64_t groupOf(int32_t first, int32_t count) { return (int64_t(first) << 8) | int64_t(count); }
    FirstComponentIndex()
    {
        for (int i = 0; i < cfg_propertyCount; ++i) {
            const int64_t first = groupOf(cfg_properties[i].key.components[0], cfg_properties[i].key.count);
            auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == first; });
            if (it == groups.end()) {
                groups.push_back({first, {}});
                // push_back may move the storage and invalidate the old iterator, so it is taken
                // again from the end.
                it = groups.end() - 1;
            }
            // Positions are added in ascending order, so a search of one group settles ties just
            // as a scan of the whole table would.
            it->second.push_back(i);
        }
    }
    // Null means that no entry has this first component and count. The returned list stays valid
    // because the index is not changed after construction.
    const std::vector<int>* find(int32_t first, int32_t count) const
    {
        const int64_t wanted = groupOf(first, count);
        for (const auto& g : groups) {
            if (g.first == wanted) return &g.second;
        }
        return nullptr;
    }
};

const FirstComponentIndex& firstComponentIndex()
{
    static const FirstComponentIndex index; // built once, thread-safe
    return index;
}

} // namespace

// An exact match wins at once; otherwise the entry with the fewest wildcards wins, and the earlier
// one on a tie. serial.1.charset.path.48 matches the entry ending in 48 with one wildcard and the
// one ending in '#' with two, so the first is chosen. Returns null for a null, empty or oversized
// key and when nothing matches.
const cfgProperty* cfg_findProperty(const cfgKey* key)
{
    if (!key || key->count < 1 || key->count > CFG_KEY_MAX_COMPONENTS) return nullptr;
    const cfgProperty* best = nullptr;
    int bestWild = 0;
    // True means an exact match and ends the search; the callers then return entry i themselves,
    // so best is not updated for it.
    auto consider = [&](int i) {
        const int m = cfg_matchKey(key, &cfg_properties[i].key);
        if (m == 0) return true;
        // The strict comparison keeps the earlier entry when two match with the same number of
        // wildcards.
        if (m > 0 && (!best || m < bestWild)) {
            best = &cfg_properties[i];
            bestWild = m;
        }
        return false;
    };
    const int32_t first = key->components[0];
    // A key that itself begins with a wildcard can match entries of several groups, so it needs
    // the full scan below.
    if (first != CFG_WILDCARD_NUMBER && first != CFG_WILDCARD_NAME) {
        const std::vector<int>* group = firstComponentIndex().find(first, key->count);
        if (!group) return nullptr;
        for (int i : *group) {
            if (consider(i)) return &cfg_properties[i];
        }
        return best;
    }
    for (int i = 0; i < cfg_propertyCount; ++i) {
        if (consider(i)) return &cfg_properties[i];
    }
    return best;
}

// For inline types the bytes are the value word inside the entry, so its address is returned; for
// others the word is itself the pointer. Entries with a default size of 0 may give null, so read
// the size along with it.
const void* cfg_propertyDefaultData(const cfgProperty* p)
{
    if (cfg_isInlineType(p->type)) return &p->defaultValue.value;
    return p->defaultValue.data;
}

// Each output pointer may be null when the caller does not need it. When no entry matches, the
// outputs are left unchanged.
oslStatus cfg_getDefault(const cfgKey* key, const void** data, uint32_t* size, cfgType* type)
{
    const cfgProperty* p = cfg_findProperty(key);
    if (!p) return OSL_NOT_FOUND;
    if (data) *data = cfg_propertyDefaultData(p);
    if (size) *size = p->defaultSize;
    if (type) *type = p->type;
    return OSL_OK;
}

oslStatus cfg_getType(const cfgKey* key, cfgType* type)
{
    const cfgProperty* p = cfg_findProperty(key);
    if (!p) {
        // A buffer this small may cut off a long key, which only shortens the message; a null key
        // prints as empty text.
        char text[100];
        cfg_keyToString(key, text, sizeof text);
        cfg_debugPrint(0, "### Failed to find a type for %s\n", text);
        return OSL_NOT_FOUND;
    }
    if (type) *type = p->type;
    return OSL_OK;
}

const char* cfg_typeName(cfgType type)
{
    switch (type) {
    case CFG_TYPE_NONE: return "none";
    case CFG_TYPE_BOOL: return "bool";
    case CFG_TYPE_INT: return "int";
    case CFG_TYPE_JX_UINT: return "jx_uint";
    case CFG_TYPE_BINARY: return "binary";
    case CFG_TYPE_ENUM: return "enum";
    case CFG_TYPE_MAC: return "MAC";
    case CFG_TYPE_VLIST: return "vlist";
    case CFG_TYPE_IP: return "IP";
    case CFG_TYPE_UNISTRING: return "unistring";
    case CFG_TYPE_ASCIISTRING: return "asciistring";
    default: return "unknown";
    }
}

// Equal types are compatible, and so are three pairs in either order. The relation does not chain:
// bool goes with int and int with vlist, but bool does not go with vlist.
oslStatus cfg_checkTypes(cfgType a, cfgType b)
{
    auto pair = [&](cfgType x, cfgType y) { return (a == x && b == y) || (a == y && b == x); };
    if (a == b || pair(CFG_TYPE_INT, CFG_TYPE_VLIST) || pair(CFG_TYPE_ASCIISTRING, CFG_TYPE_ENUM) ||
        pair(CFG_TYPE_BOOL, CFG_TYPE_INT)) {
        return OSL_OK;
    }
    cfg_debugPrint(0, "### Incompatible data types detected. (%s and %s)\n", cfg_typeName(a), cfg_typeName(b));
    return OSL_BAD_DATA_TYPE;
}

oslStatus cfg_checkKey(const cfgKey* key)
{
    if (!key) return OSL_BAD_PARAMETER;
    // Asked before the lookup so that a parse failure keeps its own reason instead of turning into
    // OSL_NOT_FOUND.
    if (oslStatus reason = cfg_errorReason(key)) return reason;
    return cfg_findProperty(key) ? OSL_OK : OSL_NOT_FOUND;
}

// Does not consult the catalogue, because a prefix such as app.1 need not be an entry itself.
oslStatus cfg_checkKeyPrefix(const cfgKey* key)
{
    if (!key) return OSL_BAD_PARAMETER;
    return cfg_errorReason(key);
}

// Bounds mean different things by type: limits of the value for int and jx_uint, limits of the
// byte count for binary and asciistring. Types without a case of their own are accepted unchecked.
// p must not be null.
oslStatus cfg_checkValue(const cfgProperty* p, const void* data, uint32_t size)
{
    // Copies the bytes instead of casting the pointer, so data needs no alignment, and only after
    // the size is known to be 4.
    auto word = [&](uint32_t* out) {
        if (size != 4) return false;
        std::memcpy(out, data, 4);
        return true;
    };
    uint32_t v;
    switch (p->type) {
    case CFG_TYPE_INT:
        if (!word(&v)) return OSL_BAD_DATA;
        // The bounds are stored as unsigned words and must be compared as signed here: a minimum
        // of 0xFFFFFFFF means -1, so the range up to 0x4F is -1 to 79.
        return (int32_t(v) >= int32_t(p->minValue.value) && int32_t(v) <= int32_t(p->maxValue.value)) ? OSL_OK
                                                                                                     : OSL_BAD_DATA;
    case CFG_TYPE_JX_UINT:
        if (!word(&v)) return OSL_BAD_DATA;
        return (v >= p->minValue.value && v <= p->maxValue.value) ? OSL_OK : OSL_BAD_DATA;
    case CFG_TYPE_BOOL:
        // Only the size is checked; a word other than 0 or 1 passes.
        return size == 4 ? OSL_OK : OSL_BAD_DATA;
    case CFG_TYPE_BINARY:
        return (size >= p->minValue.value && size <= p->maxValue.value) ? OSL_OK : OSL_BAD_DATA;
    case CFG_TYPE_ASCIISTRING:
        return (size >= p->minValue.value && size <= p->maxValue.value) ? OSL_OK : OSL_BAD_DATA;
    case CFG_TYPE_ENUM:
        if (!p->list) return OSL_OK;
        for (uint32_t i = 0; i < p->listCount; ++i) {
            // Size is compared first, which keeps memcmp within both buffers. List sizes include
            // the terminator, so a text passed without it is refused, and case matters.
            if (p->list[i].size == size && std::memcmp(p->list[i].value.data, data, size) == 0) return OSL_OK;
        }
        return OSL_BAD_DATA;
    case CFG_TYPE_VLIST:
        if (!word(&v)) return OSL_BAD_DATA;
        if (!p->list) return OSL_OK;
        for (uint32_t i = 0; i < p->listCount; ++i) {
            // Only membership in the list counts; the entry's minimum and maximum are not looked
            // at for a vlist.
            if (p->list[i].value.value == v) return OSL_OK;
        }
        return OSL_BAD_DATA;
    case CFG_TYPE_MAC:
        return size == 6 ? OSL_OK : OSL_BAD_DATA;
    case CFG_TYPE_IP:
        return size == 4 ? OSL_OK : OSL_BAD_DATA;
    default:
        return OSL_OK;
    }
}
