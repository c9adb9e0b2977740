// The scan translation rules: up to 10 cases of up to 10 rules, read from the registry under
// HKEY_LOCAL_MACHINE\SOFTWARE\Vandelor\Wbn\Translate\Cases\<c>\Rules\<r> (c and r from 1 to 10) and applied to
// every scan before it is delivered.
//
// The table is process-wide and immutable once loaded: a load builds a new table (escapes resolved then, once
// per string) and publishes it under a lock; TranslateScan takes the current table under the same lock and reads
// it without one, so scanner threads never race on it and a reload never frees a table in use.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/util/oslStatus.h"

constexpr uint32_t kScanCases = 10;
constexpr uint32_t kScanRulesPerCase = 10;
// Tag, Prefix, Suffix and Replace: at most 50 UTF-16 units.
constexpr uint32_t kScanRuleTextUnits = 50;
// The output of one translation, in UTF-16 units.
constexpr uint32_t kScanOutputUnits = 4096;

struct ScanRuleText {
    bool present = false;
    uint32_t length = 0;
    uint16_t text[kScanRuleTextUnits] = {};
};

struct ScanTranslationRule {
    bool hasTagIndex = false;
    int32_t tagIndex = 0;     // 1-based position of the tag; selects the positional mode
    bool hasFromRight = false;
    bool fromRight = false;   // TagIndex counts from the right end
    bool hasTagSize = false;
    int32_t tagSize = 0;      // replaced by the Tag's length when a Tag is present
    ScanRuleText tag, prefix, suffix, replace;
    bool hasRemove = false;
    bool remove = false;      // deletes the tag
};

// Resolves the escapes of a rule text in place: backslash backslash is one backslash, backslash and four
// hexadecimal digits (either case) the unit with that value, any other backslash stays. The new length.
uint32_t ResolveEscapes(uint16_t* text, uint32_t length);

// Empties the table.
void ClearScanRuleTable();
// Reads the table from the registry: cases from 1 on until a case key is missing (that case and the later ones
// stay empty; its status is the result, 0 only when all ten exist), and within a case the rules from 1 on until
// a rule key is missing. A string value longer than 50 characters counts as absent.
oslStatus LoadScanRules();
// LoadScanRules the first time any scanner asks; later calls keep the loaded table.
void EnsureScanRulesLoaded();
// A table was published (loaded, cleared or given).
bool IsScanRuleTableLoaded();
// The rule of case 0..9, rule 0..9 of the current table; null outside those ranges. Valid until the next load.
const ScanTranslationRule* GetScanRule(uint32_t caseIndex, uint32_t ruleIndex);

// For the registry reader and tests: publish a table built elsewhere (every string already resolved).
struct ScanRuleTable {
    ScanTranslationRule rules[kScanCases][kScanRulesPerCase];
};
void PublishScanRuleTable(const ScanRuleTable& table);

// Turns the input by the first case whose rules all pass and of which at least one matched: true, the output
// and its count. When no case matches: false, and the output holds the text as the last case left it (the
// caller delivers it all the same). Refused (false, count 0) for missing arguments, an empty input, or an input
// longer than the capacity. The output never grows beyond capacity - 1 units. Each rule's trace lines
// ("SerialScanner: ...") are appended to `trace` when it is given.
bool TranslateScan(const uint16_t* input, uint32_t inputLength, uint16_t* output, uint32_t* count,
                   uint32_t capacity, std::string* trace);
