/*
 * Answers questions about UTF-16 units from two sources: a property record found through a trie,
 * and fixed code ranges. The build step walks a compact run table, turns each record number into a
 * byte position and stores that position under the unit's two bytes, high byte first. Category,
 * bidi class, digit value and upper case are then decoded from bit fields of the record. Before
 * the build and after the release, lookups yield the all-zero record; width, surrogate and script
 * tests work without the trie.
 */
#include "foundation/charmap/UnicodeProperties.h"

#include <cstddef>

#include "foundation/charmap/Trie.h"

namespace {

#include "UnicodeTables.inc"

TrieNode* g_properties = nullptr;   // written once at start-up, read-only afterwards
const UnicodePropertyRecord kNoRecord = {0, 0};

struct Range {
    uint16_t low, high;
};

template <size_t N>
bool InRanges(uint16_t u, const Range (&ranges)[N])
{
    for (const Range& r : ranges)
        if (u >= r.low && u <= r.high)
            return true;
    return false;
}

// Records differ in size from group to group, so a number cannot simply be multiplied. With groups
// {0, 2} and {2, 4}, record 3 lies at 2 * 2 + (3 - 2) * 4 = 8. Groups must be sorted by
// firstRecord and start at record 0.
uint32_t RecordPosition(uint32_t record, const UnicodeRecordGroup* groups, uint32_t groupCount)
{
    // Groups lie one after the other; a record's position is the size of everything before it.
    uint32_t position = 0;
    for (uint32_t g = 0; g < groupCount; ++g) {
        // The last group has no successor and so takes in every higher record number.
        uint32_t end = g + 1 < groupCount ? groups[g + 1].firstRecord : 0xFFFFFFFFu;
        if (record < end)
            return position + (record - groups[g].firstRecord) * groups[g].recordSize;
        position += (end - groups[g].firstRecord) * groups[g].recordSize;
    }
    return position;
}

struct BuildContext {
    TrieNode* trie;
    bool failed;
};

void Insert(uint32_t codePoint, uint32_t position, void* context)
{
    BuildContext* c = (BuildContext*)context;
    uint8_t key[2] = {(uint8_t)(codePoint >> 8), (uint8_t)codePoint};
    // Result 2 means the code point already has a leaf; the earlier one stays and the build goes
    // on.
    if (trie_insert(c->trie, key, 2, TRIE_RECORD, position) == 1)
        c->failed = true;
}

// The bidi class is bits 7-10 of the first word, just below the category.
uint8_t Bidi(uint16_t u) { return (uint8_t)((UnicodeProperties_Lookup(u)->word0 >> 7) & 0x0F); }

} // namespace

// Each item either covers code points or skips them, and cp carries the next one from item to
// item. Items below 0x1000 give one code point that record; 0x8000-0x9FFF repeat one record;
// 0xA000-0xBFFF count records upward; 0xC000-0xDFFF skip; 0xF000 ends the table. Code points
// visited before a malformed item have already reached the callback.
bool UnicodeProperties_WalkRunTable(const uint16_t* run, uint32_t runLength, const UnicodeRecordGroup* groups,
                                    uint32_t groupCount,
                                    void (*visit)(uint32_t codePoint, uint32_t position, void* context),
                                    void* context)
{
    uint32_t cp = 0;
    for (uint32_t i = 0; i < runLength; ++i) {
        uint16_t item = run[i];
        // Tested before the plane limit, so a table that covers code points right up to 0xFFFF can
        // still end properly.
        if (item == 0xF000)
            return true;
        if (cp > 0xFFFF)
            return false;   // only the Basic Multilingual Plane is covered
        if (item < 0x1000) {
            visit(cp++, RecordPosition(item, groups, groupCount), context);
        } else if (item >= 0x8000 && item < 0xC000) {
            if (i + 1 >= runLength)
                return false;
            // The low 13 bits are the count: 0xA003 covers 3 code points. The first record number
            // follows in the next word.
            uint32_t n = item & 0x1FFF;
            uint32_t record = run[++i];
            bool consecutive = item >= 0xA000;
            for (uint32_t k = 0; k < n && cp <= 0xFFFF; ++k)
                visit(cp++, RecordPosition(consecutive ? record + k : record, groups, groupCount), context);
        } else if (item >= 0xC000 && item < 0xE000) {
            cp += item & 0x1FFF;
        } else {
            return false;
        }
    }
    return false;   // no end item
}

int UnicodeProperties_Build()
{
    // A repeated call keeps the existing trie.
    if (g_properties)
        return 0;
    BuildContext c{trie_create(), false};
    if (!c.trie)
        return -10;
    UnicodeProperties_WalkRunTable(kUnicodeRunTable, sizeof kUnicodeRunTable / sizeof kUnicodeRunTable[0],
                                   kUnicodeGroups, sizeof kUnicodeGroups / sizeof kUnicodeGroups[0], Insert, &c);
    if (c.failed) {
        trie_destroy(c.trie);
        return -10;
    }
    // The trie is published after the walk, so lookups never see a half-filled one.
    g_properties = c.trie;
    return 0;
}

void UnicodeProperties_Release()
{
    trie_destroy(g_properties);
    g_properties = nullptr;
}

const UnicodePropertyRecord* UnicodeProperties_Lookup(uint16_t unit)
{
    uint8_t key[2] = {(uint8_t)(unit >> 8), (uint8_t)unit};
    uint32_t type;
    uintptr_t value;
    // type and value are set only by a successful lookup, so the order of these tests matters.
    if (!g_properties || trie_lookup(g_properties, key, 2, &type, &value) != 0 || type != TRIE_RECORD)
        return &kNoRecord;
    // The stored value is a byte offset, not an index, because record sizes vary.
    return (const UnicodePropertyRecord*)((const uint8_t*)kUnicodeRecords + value);
}

uint8_t UnicodeProperties_Category(uint16_t unit) { return (uint8_t)(UnicodeProperties_Lookup(unit)->word0 >> 11); }
uint8_t UnicodeProperties_BidiClass(uint16_t unit) { return Bidi(unit); }

bool UnicodeProperties_IsLetter(uint16_t unit)
{
    uint8_t c = UnicodeProperties_Category(unit);
    // Letter numbers count as letters; the other range runs from upper case through other letters,
    // 19 to 23.
    return c == UCAT_NL || (c >= UCAT_LU && c <= UCAT_LO);
}
bool UnicodeProperties_IsControl(uint16_t unit) { return UnicodeProperties_Category(unit) == UCAT_CC; }
bool UnicodeProperties_IsDigit(uint16_t unit) { return UnicodeProperties_Category(unit) == UCAT_ND; }
bool UnicodeProperties_IsMark(uint16_t unit)
{
    uint8_t c = UnicodeProperties_Category(unit);
    return c >= UCAT_MN && c <= UCAT_ME;
}
bool UnicodeProperties_IsSeparator(uint16_t unit)
{
    uint8_t c = UnicodeProperties_Category(unit);
    return c >= UCAT_ZL && c <= UCAT_ZS;
}

// Bits 3-5 of the first word tell how to read the second; kind 2 makes it the digit value. A
// result of 0 can mean the digit zero or no digit at all, so callers who care ask IsDigit first.
uint16_t UnicodeProperties_DigitValue(uint16_t unit)
{
    const UnicodePropertyRecord* r = UnicodeProperties_Lookup(unit);
    return ((r->word0 >> 3) & 7) == 2 ? r->word1 : 0;
}

// The record holds a signed distance, not the target: kind 3 uses the whole second word, kind 5
// its low byte. A low byte of 0xE0 is -32, which takes 0x61 to 0x41. Units of another kind, or
// without a record, come back unchanged.
uint16_t UnicodeProperties_ToUpper(uint16_t unit)
{
    const UnicodePropertyRecord* r = UnicodeProperties_Lookup(unit);
    switch ((r->word0 >> 3) & 7) {
    case 3:
        return (uint16_t)(unit + (int16_t)r->word1);
    case 5:
        return (uint16_t)(unit + (int8_t)(r->word1 & 0xFF));
    default:
        return unit;
    }
}

bool UnicodeProperties_IsHighSurrogate(uint16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool UnicodeProperties_IsLowSurrogate(uint16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

int UnicodeProperties_CharWidth(uint16_t unit)
{
    static const Range kWide[] = {{0x3000, 0x9FFF}, {0xAC00, 0xD7FF}, {0xF900, 0xFAFF},
                                  {0xFE30, 0xFE6F}, {0xFF00, 0xFF5F}, {0xFFE0, 0xFFE7}};
    if (unit == 0xFEFF)
        return 0;
    return InRanges(unit, kWide) ? 2 : 1;
}

bool UnicodeProperties_IsRightToLeft(uint16_t unit) { return Bidi(unit) == 3; }
bool UnicodeProperties_IsBidiNumeric(uint16_t unit)
{
    uint8_t b = Bidi(unit);
    return b >= 4 && b <= 8;
}
bool UnicodeProperties_IsBidiNeutral(uint16_t unit)
{
    uint8_t b = Bidi(unit);
    // Class 0 is also what a unit without a record gets, so ideographs count as neutral.
    return b == 0 || b == 1 || b == 9 || b == 10;
}

bool UnicodeProperties_IsHebrew(uint16_t u)
{
    static const Range k[] = {{0x0590, 0x05FF}, {0xFB1D, 0xFB4F}};
    return InRanges(u, k);
}
bool UnicodeProperties_IsArabic(uint16_t u)
{
    static const Range k[] = {{0x0600, 0x06FF}, {0xFB50, 0xFDFF}, {0xFE70, 0xFEFF}};
    return InRanges(u, k);
}
bool UnicodeProperties_IsGreek(uint16_t u)
{
    static const Range k[] = {{0x0370, 0x03FF}, {0x1F00, 0x1FFF}};
    return InRanges(u, k);
}
bool UnicodeProperties_IsThai(uint16_t u) { return u >= 0x0E00 && u <= 0x0E7F; }
// The East Asian tests overlap on purpose of their ranges: 0x4E00 passes the Chinese, Japanese and
// Korean ones alike. A true result means the unit can occur in that script, not that it identifies
// it.
bool UnicodeProperties_IsChineseSimplified(uint16_t u)
{
    static const Range k[] = {{0x2E80, 0x2FD8}, {0x2FF0, 0x2FFB}, {0x3000, 0x303F}, {0x3100, 0x312F},
                              {0x3400, 0x4DFF}, {0x4E00, 0x9FFF}, {0xA000, 0xA4CF}, {0xF900, 0xFAFF}};
    return InRanges(u, k);
}
bool UnicodeProperties_IsChineseTraditional(uint16_t u)
{
    static const Range k[] = {{0x2E80, 0x2FD8}, {0x2FF0, 0x2FFB}, {0x3000, 0x303F}, {0x3100, 0x312F},
                              {0x3400, 0x4DFF}, {0x4E00, 0x9FFF}, {0xF900, 0xFAFF}, {0xFE30, 0xFE4F}};
    return InRanges(u, k);
}
bool UnicodeProperties_IsJapanese(uint16_t u)
{
    static const Range k[] = {{0x2E80, 0x2FD8}, {0x2FF0, 0x2FFB}, {0x3000, 0x303F}, {0x3040, 0x309F},
                              {0x30A0, 0x30FF}, {0x3190, 0x319F}, {0x3400, 0x4DFF}, {0x4E00, 0x9FFF},
                              {0xFF00, 0xFFEF}};
    return InRanges(u, k);
}
bool UnicodeProperties_IsKorean(uint16_t u)
{
    static const Range k[] = {{0x1100, 0x11FF}, {0x2E80, 0x2FD8}, {0x2FF0, 0x2FFB}, {0x3000, 0x303F},
                              {0x3130, 0x318F}, {0x3400, 0x4DFF}, {0x4E00, 0x9FFF}, {0xAC00, 0xD7A3}};
    return InRanges(u, k);
}
