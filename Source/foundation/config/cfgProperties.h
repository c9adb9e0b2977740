// Value types and the properties table: the built-in catalogue of every configuration key with type, default,
// bounds and allowed values.
#pragma once

#include <cstdint>

#include "foundation/config/cfgKey.h"

typedef uint32_t cfgType;
enum : cfgType {
    CFG_TYPE_NONE = 0,
    CFG_TYPE_BOOL = 1,
    CFG_TYPE_INT = 2,
    CFG_TYPE_JX_UINT = 3,
    CFG_TYPE_BINARY = 4,
    CFG_TYPE_ENUM = 17,
    CFG_TYPE_MAC = 18,
    CFG_TYPE_VLIST = 19,
    CFG_TYPE_IP = 20,
    CFG_TYPE_UNISTRING = 21,
    CFG_TYPE_ASCIISTRING = 22,
};

// One 32-bit word of an entry: the value itself for bool, int, jx_uint and vlist, else a pointer to the bytes.
union cfgValueWord {
    uint32_t value;
    const void* data;
    constexpr cfgValueWord(uint32_t v) : value(v) {}
    constexpr cfgValueWord(const void* p) : data(p) {}
    constexpr cfgValueWord(decltype(nullptr)) : data(nullptr) {}
};

// A list item: for a vlist the value (size 4), for an enum the text (size = length + 1).
struct cfgListItem {
    uint32_t size;
    cfgValueWord value;
};

struct cfgProperty {
    cfgKey key; // pattern; may hold '#' and '$'
    cfgType type;
    uint32_t defaultSize;
    cfgValueWord defaultValue;
    uint32_t minSize;
    cfgValueWord minValue;
    uint32_t maxSize;
    cfgValueWord maxValue;
    const cfgListItem* list;
    uint32_t listCount;
};

extern const cfgProperty cfg_properties[];
extern const int cfg_propertyCount;

// True for the types whose value is a 4-byte word kept inline in the entry.
inline bool cfg_isInlineType(cfgType t)
{
    return t == CFG_TYPE_BOOL || t == CFG_TYPE_INT || t == CFG_TYPE_JX_UINT || t == CFG_TYPE_VLIST;
}

const cfgProperty* cfg_findProperty(const cfgKey* key);
// data points into the table; never free or change it.
oslStatus cfg_getDefault(const cfgKey* key, const void** data, uint32_t* size, cfgType* type);
oslStatus cfg_getType(const cfgKey* key, cfgType* type);
const char* cfg_typeName(cfgType type);
oslStatus cfg_checkTypes(cfgType a, cfgType b);
oslStatus cfg_checkKey(const cfgKey* key);
oslStatus cfg_checkKeyPrefix(const cfgKey* key);

// The default bytes of an entry (inline types: the entry's value word).
const void* cfg_propertyDefaultData(const cfgProperty* p);
// Whether data/size satisfy the entry's checks for its type (bounds, lengths, lists): 0 or 9.
oslStatus cfg_checkValue(const cfgProperty* p, const void* data, uint32_t size);
