// Reading the translation rules from the registry; the table itself and the translation are portable
// (ScanRules.cpp).
#include <windows.h>

#include <cwchar>
#include <new>

#include "frontend/scanner/ScanRules.h"

namespace {

// A string value fits when it and its terminator take at most 102 bytes; a longer one counts as absent.
constexpr DWORD kRuleTextBytes = (kScanRuleTextUnits + 1) * sizeof(wchar_t);

void ReadDword(HKEY key, const wchar_t* name, bool* present, int32_t* value)
{
    DWORD type = 0, data = 0, size = sizeof data;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) == ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof data) {
        *present = true;
        *value = static_cast<int32_t>(data);
    }
}

void ReadFlag(HKEY key, const wchar_t* name, bool* present, bool* value)
{
    int32_t word = 0;
    ReadDword(key, name, present, &word);
    if (*present)
        *value = word != 0;
}

void ReadText(HKEY key, const wchar_t* name, ScanRuleText* out)
{
    wchar_t buffer[kScanRuleTextUnits + 1] = {};
    DWORD type = 0, size = kRuleTextBytes;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return;
    uint32_t units = size / sizeof(wchar_t);
    // A value stored without its terminator that fills the whole buffer leaves no room for one: too long.
    if (units > 0 && buffer[units - 1] == 0)
        --units;
    else if (units > kScanRuleTextUnits)
        return;
    uint32_t length = 0;
    while (length < units && buffer[length])
        ++length;
    for (uint32_t i = 0; i < length; ++i)
        out->text[i] = static_cast<uint16_t>(buffer[i]);
    out->length = ResolveEscapes(out->text, length);
    out->present = true;
}

void ReadRule(HKEY key, ScanTranslationRule* rule)
{
    ReadDword(key, L"TagIndex", &rule->hasTagIndex, &rule->tagIndex);
    ReadFlag(key, L"FromRight", &rule->hasFromRight, &rule->fromRight);
    ReadDword(key, L"TagSize", &rule->hasTagSize, &rule->tagSize);
    ReadText(key, L"Tag", &rule->tag);
    ReadText(key, L"Prefix", &rule->prefix);
    ReadText(key, L"Suffix", &rule->suffix);
    ReadText(key, L"Replace", &rule->replace);
    ReadFlag(key, L"Remove", &rule->hasRemove, &rule->remove);
}

}  // namespace

oslStatus LoadScanRules()
{
    auto* table = new (std::nothrow) ScanRuleTable();
    if (!table)
        return OSL_OUT_OF_MEMORY;
    oslStatus result = OSL_OK;
    for (uint32_t c = 1; c <= kScanCases && result == OSL_OK; ++c) {
        wchar_t path[80];
        swprintf(path, sizeof path / sizeof path[0], L"SOFTWARE\\Vandelor\\Wbn\\Translate\\Cases\\%u", c);
        HKEY caseKey = nullptr;
        const LONG opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &caseKey);
        if (opened != ERROR_SUCCESS) {
            result = opened == ERROR_ACCESS_DENIED ? OSL_ACCESS_DENIED : OSL_NOT_FOUND;
            break;
        }
        for (uint32_t r = 1; r <= kScanRulesPerCase; ++r) {
            wchar_t sub[24];
            swprintf(sub, sizeof sub / sizeof sub[0], L"Rules\\%u", r);
            HKEY ruleKey = nullptr;
            if (RegOpenKeyExW(caseKey, sub, 0, KEY_READ, &ruleKey) != ERROR_SUCCESS)
                break;
            ReadRule(ruleKey, &table->rules[c - 1][r - 1]);
            RegCloseKey(ruleKey);
        }
        RegCloseKey(caseKey);
    }
    PublishScanRuleTable(*table);
    delete table;
    return result;
}

void EnsureScanRulesLoaded()
{
    // Two scanners starting together may both read the registry; each publishes the same table whole.
    if (!IsScanRuleTableLoaded())
        LoadScanRules();
}
