// The translation rules: one table of rule cases turned the way the rules say, and the registry layout they
// are read from.
#include "frontend/scanner/ScanRules.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Widens byte by byte through unsigned char, so a byte above 0x7F gives a unit of 0x80 to 0xFF and
// not a sign-extended one.
std::u16string U(const char* text)
{
    std::u16string out;
    for (const char* p = text; *p; ++p)
        out.push_back(static_cast<unsigned char>(*p));
    return out;
}

// A rule as the registry would hold it: every field named here is present. Texts are given with their escapes
// and resolved as the loader resolves them.
struct RuleSpec {
    // The mark for absent lies far outside the values used here, since small negative numbers are
    // real test input (tagSize -2).
    int tagIndex = -1000;      // -1000: absent
    // 0 means present and false, which the loader reports apart from absent.
    int fromRight = -1;        // -1: absent
    int tagSize = -1000;
    // For this and the texts below, null is absent, while "" is present with length 0.
    const char* tag = nullptr;
    const char* prefix = nullptr;
    const char* suffix = nullptr;
    const char* replace = nullptr;
    int remove = -1;
};

// Cuts a spec at 50 units before resolving, where the registry reader counts a longer value as
// absent; an escape such as \000D takes five units towards the cut.
ScanRuleText Text(const char* spec)
{
    ScanRuleText t;
    if (!spec)
        return t;
    t.present = true;
    std::u16string u = U(spec);
    for (size_t i = 0; i < u.size() && i < kScanRuleTextUnits; ++i)
        t.text[i] = u[i];
    t.length = ResolveEscapes(t.text, static_cast<uint32_t>(std::min<size_t>(u.size(), kScanRuleTextUnits)));
    return t;
}

// Turns each mark for absent into a cleared has flag, with the value left at its default, as the
// registry reader leaves a missing value.
ScanTranslationRule Rule(const RuleSpec& s)
{
    ScanTranslationRule r;
    r.hasTagIndex = s.tagIndex != -1000;
    r.tagIndex = r.hasTagIndex ? s.tagIndex : 0;
    r.hasFromRight = s.fromRight >= 0;
    r.fromRight = s.fromRight > 0;
    r.hasTagSize = s.tagSize != -1000;
    r.tagSize = r.hasTagSize ? s.tagSize : 0;
    r.tag = Text(s.tag);
    r.prefix = Text(s.prefix);
    r.suffix = Text(s.suffix);
    r.replace = Text(s.replace);
    r.hasRemove = s.remove >= 0;
    r.remove = s.remove > 0;
    return r;
}

struct Translated {
    bool matched;
    std::u16string text;
    std::string trace;
};

Translated Translate(const std::u16string& input, uint32_t capacity = kScanOutputUnits)
{
    // One unit more than TranslateScan is told of; the 0xFFFF in it must survive the call.
    std::vector<uint16_t> out(capacity + 1, 0xFFFF);
    uint32_t count = 12345;
    std::string trace;
    Translated t;
    t.matched = TranslateScan(reinterpret_cast<const uint16_t*>(input.data()), static_cast<uint32_t>(input.size()),
                              out.data(), &count, capacity, &trace);
    t.text.assign(out.begin(), out.begin() + count);
    t.trace = trace;
    EXPECT_EQ(out[capacity], 0xFFFF) << "written past the capacity";
    return t;
}

class ScanRulesTest : public ::testing::Test {
protected:
    // The table outlives a test because it is process-wide; clearing it keeps these rules out of
    // the next one.
    void TearDown() override { ClearScanRuleTable(); }
    // Case c (1-based) gets the rules in order; every other case is empty.
    static void SetCases(const std::vector<std::vector<RuleSpec>>& cases)
    {
        // A new table for each call, so rules of an earlier row do not linger. A row must stay
        // within ten cases of ten rules, the size of the array.
        ScanRuleTable table;
        for (size_t c = 0; c < cases.size(); ++c)
            for (size_t r = 0; r < cases[c].size(); ++r)
                table.rules[c][r] = Rule(cases[c][r]);
        PublishScanRuleTable(table);
    }
};

TEST_F(ScanRulesTest, EachRuleModeTurnsTheScanAsItsValuesSay)
{
    struct Case {
        const char* name;
        // The outer list holds the cases and the inner one the rules of a case; an empty inner
        // list is an empty case.
        std::vector<std::vector<RuleSpec>> cases;
        // Compared as written: unlike the rule texts, the scan and the expected text do not go
        // through ResolveEscapes.
        const char* scan;
        const char* expected;
        bool matched;
        // A part of the trace is enough; "" is found in any trace and so puts no condition on it.
        const char* traceHas;
    };
    // In the row from the right, 6 - 2 gives position 4, so "56" becomes "XY". Where rules build
    // on each other, the dashes go first, leaving 6 units of 8, so the second rule's TagSize 6
    // fits. In the last row, case 10 puts "Z" in front, then its second rule looks for position 49
    // in 3 units and fails, and "Zab" is what remains.
    const Case cases[] = {
        // positional mode
        {"TagIndex 1 TagSize 2 Remove", {{{.tagIndex = 1, .tagSize = 2, .remove = 1}}}, "AB1234", "1234", true,
         "SerialScanner: pass"},
        {"TagIndex from the right", {{{.tagIndex = 2, .fromRight = 1, .tagSize = 2, .replace = "XY"}}}, "123456",
         "1234XY", true, "pass"},
        {"FromRight 0 counts from the left", {{{.tagIndex = 2, .fromRight = 0, .tagSize = 1, .replace = "x"}}},
         "abc", "axc", true, "pass"},
        {"positional Prefix and Suffix around the tag",
         {{{.tagIndex = 3, .tagSize = 2, .prefix = "[", .suffix = "]"}}}, "12345", "12[34]5", true, "pass"},
        {"positional with a matching Tag", {{{.tagIndex = 1, .tagSize = 2, .tag = "AB", .replace = "Z"}}}, "AB12", "Z12", true,
         "pass"},
        {"positional Tag that does not match", {{{.tagIndex = 1, .tagSize = 2, .tag = "AB", .replace = "Z"}}}, "XB12", "XB12", false,
         "SerialScanner: fail (tag did not match)"},
        {"TagSize 0 passes without matching", {{{.tagIndex = 1, .tagSize = 0, .prefix = "P"}}}, "123", "123", false,
         "SerialScanner: nothing to do (size 0)"},
        {"TagSize over the scan length", {{{.tagIndex = 1, .tagSize = 9, .remove = 1}}}, "1234", "1234", false,
         "SerialScanner: fail (size 4, looking for 9) "},
        {"TagIndex past the end", {{{.tagIndex = 4, .tagSize = 2, .remove = 1}}}, "1234", "1234", false,
         "SerialScanner: fail (3 to 4 out of range)"},
        {"TagIndex 0 is before the start", {{{.tagIndex = 0, .tagSize = 1, .remove = 1}}}, "1234", "1234", false,
         "SerialScanner: fail (-1 to -1 out of range)"},
        {"a negative TagSize fails", {{{.tagIndex = 1, .tagSize = -2, .remove = 1}}}, "1234", "1234", false,
         "SerialScanner: fail (illegal tag size -2) "},
        // search mode
        {"every dash becomes a slash", {{{.tagSize = 1, .tag = "-", .replace = "/"}}}, "12-34-56", "12/34/56", true,
         "SerialScanner: found 2 instances of tag"},
        {"no dash: the case does not match", {{{.tagSize = 1, .tag = "-", .replace = "/"}}}, "123456", "123456",
         false, "SerialScanner: found 0 instances of tag"},
        {"search and Remove", {{{.tagSize = 1, .tag = "-", .remove = 1}}}, "-1-2-", "12", true, "found 3 instances"},
        {"a replacement holding the tag is not searched again", {{{.tagSize = 1, .tag = "a", .replace = "aa"}}},
         "aba", "aabaa", true, "found 2 instances"},
        {"a Prefix before every instance", {{{.tagSize = 1, .tag = ".", .prefix = "\\\\"}}}, "a.b.", "a\\.b\\.",
         true, "found 2 instances"},
        // whole-scan mode
        {"TagSize 8 gets a carriage return", {{{.tagSize = 8, .suffix = "\\000D"}}}, "12345678", "12345678\r", true,
         "SerialScanner: pass"},
        {"other lengths fail the case", {{{.tagSize = 8, .suffix = "\\000D"}}}, "1234567", "1234567", false,
         "SerialScanner: fail (size 7, looking for 8) "},
        {"Prefix and Suffix around any scan", {{{.prefix = "<", .suffix = ">"}}}, "abc", "<abc>", true, "pass"},
        // escapes
        {"two backslashes are the tag backslash", {{{.tagSize = 1, .tag = "\\\\", .replace = "/"}}}, "a\\b", "a/b",
         true, "found 1 instances"},
        {"backslash 0041 is the tag A", {{{.tagSize = 1, .tag = "\\0041", .replace = "b"}}}, "AaA", "bab", true,
         "found 2"},
        {"hexadecimal digits in either case", {{{.prefix = "\\004a\\004A"}}}, "x", "JJx", true, "pass"},
        {"another backslash stands for itself", {{{.prefix = "\\q\\12"}}}, "x", "\\q\\12x", true, "pass"},
        // skipped rules and the order of cases
        {"Tag and Replace alone are skipped", {{{.tag = "1", .replace = "9"}}}, "111", "111", false, ""},
        {"the first matching case wins",
         {{{.tagSize = 1, .tag = "#", .replace = "!"}}, {{.prefix = "2:"}}, {{.prefix = "3:"}}}, "ab", "2:ab", true,
         "SerialScanner: Translation case 2, rule 1: "},
        {"a failing rule ends its case",
         {{{.prefix = "A"}, {.tagIndex = 9, .tagSize = 1, .remove = 1}, {.suffix = "never"}}, {{.suffix = "!"}}},
         "xy", "xy!", true, "Translation case 2, rule 1"},
        {"a rule that passes without matching keeps the case's match",
         {{{.prefix = "A"}, {.tagIndex = 1, .tagSize = 0}}}, "xy", "Axy", true, "nothing to do"},
        {"rules that only pass never match a case",
         {{{.tagIndex = 1, .tagSize = 0}, {.tagSize = 1, .tag = "#", .remove = 1}}}, "xy", "xy", false,
         "found 0 instances"},
        {"rules of a case build on each other",
         {{{.tagSize = 1, .tag = "-", .remove = 1}, {.tagSize = 6, .prefix = "#"}}}, "12-34-56", "#123456", true,
         "Translation case 1, rule 2"},
        {"no case matches: the text as case 10 left it",
         {{}, {}, {}, {}, {}, {}, {}, {}, {}, {{.prefix = "Z"}, {.tagIndex = 50, .tagSize = 1}}}, "ab", "Zab",
         false, "Translation case 10, rule 2"},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message; the checks are EXPECT, so the later rows still run.
        SCOPED_TRACE(c.name);
        SetCases(c.cases);
        const Translated t = Translate(U(c.scan));
        EXPECT_EQ(t.matched, c.matched);
        EXPECT_EQ(t.text, U(c.expected));
        EXPECT_NE(t.trace.find(c.traceHas), std::string::npos) << t.trace;
    }
}

TEST_F(ScanRulesTest, TheTextNeverGrowsBeyondTheCapacityLessOne)
{
    struct Case {
        const char* name;
        std::vector<std::vector<RuleSpec>> cases;
        const char* scan;
        uint32_t capacity;
        const char* expected;
    };
    // With capacity 6 the limit is 5, so "xy" has room for three units of the Prefix. In the last
    // row the limit is 6: erasing the first dash leaves 4 units and room for "==", erasing the
    // second leaves 5 and room for one "=".
    const Case cases[] = {
        {"a Prefix is cut to the room left", {{{.prefix = "ABCDEFGH"}}}, "xy", 6, "ABCxy"},
        {"no room: nothing inserted", {{{.suffix = "!"}}}, "abcd", 5, "abcd"},
        {"a Replace counts the units it frees", {{{.tagIndex = 1, .tagSize = 2, .replace = "WXYZ"}}}, "abcd", 5,
         "WXcd"},
        {"every instance meets the same limit", {{{.tagSize = 1, .tag = "-", .replace = "=="}}}, "a-b-c", 7,
         "a==b=c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetCases(c.cases);
        EXPECT_EQ(Translate(U(c.scan), c.capacity).text, U(c.expected));
    }
}

TEST_F(ScanRulesTest, ScansThatCannotBeTranslatedAreRefused)
{
    // This rule matches a scan of any length, so a false below comes from the argument checks and
    // not from the rules.
    SetCases({{{.prefix = "P"}}});
    uint16_t out[8] = {};
    // Set to 99 again before the refused calls whose count is checked, so a 0 must have been
    // written by that call.
    uint32_t count = 99;
    const uint16_t scan[] = {'a', 'b', 'c'};
    EXPECT_FALSE(TranslateScan(scan, 0, out, &count, 8, nullptr));
    EXPECT_EQ(count, 0u);
    count = 99;
    EXPECT_FALSE(TranslateScan(nullptr, 3, out, &count, 8, nullptr));
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(TranslateScan(scan, 3, nullptr, &count, 8, nullptr));
    count = 99;
    EXPECT_FALSE(TranslateScan(scan, 3, out, &count, 2, nullptr));   // longer than the capacity
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(TranslateScan(scan, 3, out, &count, 8, nullptr));
    EXPECT_EQ(count, 4u);
}

// ---- the registry layout --------------------------------------------------------------------------------------

const wchar_t kCases[] = L"SOFTWARE\\Vandelor\\Wbn\\Translate\\Cases";

// RegCreateKeyExW creates the missing parent keys too, so one call sets up a whole case path.
// HKEY_LOCAL_MACHINE must be writable. A failed ASSERT leaves this helper and not the calling
// test.
void PutDword(const std::wstring& key, const wchar_t* name, DWORD value)
{
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(k);
}

void PutString(const std::wstring& key, const wchar_t* name, const std::wstring& value)
{
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    // The size is in bytes and includes the terminator, so 50 characters take 102 bytes, as many
    // as the loader's buffer holds, and 51 take 104.
    RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(k);
}

// Counts from 1 like the registry, whereas GetScanRule counts from 0: RuleKey(1, 2) is read back
// as GetScanRule(0, 1).
std::wstring RuleKey(int c, int r)
{
    return std::wstring(kCases) + L"\\" + std::to_wstring(c) + L"\\Rules\\" + std::to_wstring(r);
}

class ScanRulesRegistry : public ScanRulesTest {
protected:
    // LoadScanRules reads this same key, so keys already there would change the results. The
    // deletion covers the whole subtree, including rules set up for the program itself.
    void SetUp() override { RegDeleteTreeW(HKEY_LOCAL_MACHINE, kCases); }
    void TearDown() override
    {
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kCases);
        // The base step is called by hand because this override replaces it; without it the loaded
        // table would stay for the next test.
        ScanRulesTest::TearDown();
    }
};

TEST_F(ScanRulesRegistry, EveryValueIsReadWithItsPresenceAndEscapesResolvedOnce)
{
    PutDword(RuleKey(1, 1), L"TagIndex", 3);
    // 7 rather than 1: the loader takes any nonzero word as true.
    PutDword(RuleKey(1, 1), L"FromRight", 7);
    // Stored as 0xFFFFFFFC and converted back to -4; the loader keeps it, and ApplyRule is what
    // fails it.
    PutDword(RuleKey(1, 1), L"TagSize", static_cast<DWORD>(-4));
    PutString(RuleKey(1, 1), L"Tag", L"\\\\0041");     // backslash backslash, then 0041: not an escape any more
    PutString(RuleKey(1, 1), L"Prefix", L"\\0041\\000d");
    // Stored as the terminator alone, which the loader reads as present with length 0.
    PutString(RuleKey(1, 1), L"Suffix", L"");
    PutDword(RuleKey(1, 1), L"Remove", 0);
    PutString(RuleKey(1, 2), L"Replace", L"r");
    // The missing case gives the status, but case 1 has been published and can be read below.
    EXPECT_EQ(LoadScanRules(), OSL_NOT_FOUND);   // case 2 is missing
    const ScanTranslationRule* r = GetScanRule(0, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->hasTagIndex);
    EXPECT_EQ(r->tagIndex, 3);
    EXPECT_TRUE(r->hasFromRight);
    EXPECT_TRUE(r->fromRight);
    EXPECT_TRUE(r->hasTagSize);
    EXPECT_EQ(r->tagSize, -4);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(r->tag.text), r->tag.length), U("\\0041"));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(r->prefix.text), r->prefix.length), U("A\r"));
    EXPECT_TRUE(r->suffix.present);
    EXPECT_EQ(r->suffix.length, 0u);
    EXPECT_FALSE(r->replace.present);
    EXPECT_TRUE(r->hasRemove);
    EXPECT_FALSE(r->remove);
    // This rule has Replace alone, which TranslateScan would skip, yet it is read; its other
    // fields show that nothing carries over from rule 1.
    const ScanTranslationRule* second = GetScanRule(0, 1);
    EXPECT_FALSE(second->hasTagIndex || second->hasTagSize || second->prefix.present || second->hasRemove);
    EXPECT_TRUE(second->replace.present);
    EXPECT_EQ(GetScanRule(10, 0), nullptr);
    EXPECT_EQ(GetScanRule(0, 10), nullptr);
}

TEST_F(ScanRulesRegistry, LoadingStopsAtTheFirstMissingCaseAndRule)
{
    PutString(RuleKey(1, 1), L"Prefix", L"one");
    PutString(RuleKey(1, 2), L"Prefix", L"two");
    PutString(RuleKey(1, 4), L"Prefix", L"after a gap");     // rule 3 is missing: never read
    PutString(RuleKey(3, 1), L"Prefix", L"three");           // case 2 is missing: never read
    // The name "3x" does not stand in for rule 3, since the loader opens keys by their exact name.
    PutString(RuleKey(1, 3) + L"x", L"Prefix", L"not a rule key");
    // 50 characters fit, 51 count as absent.
    PutString(RuleKey(1, 1), L"Suffix", std::wstring(50, L's'));
    // Makes just this value absent; the Prefix of the same rule is still read.
    PutString(RuleKey(1, 2), L"Suffix", std::wstring(51, L's'));
    EXPECT_EQ(LoadScanRules(), OSL_NOT_FOUND);
    EXPECT_TRUE(GetScanRule(0, 0)->prefix.present);
    EXPECT_TRUE(GetScanRule(0, 1)->prefix.present);
    EXPECT_FALSE(GetScanRule(0, 3)->prefix.present);
    EXPECT_FALSE(GetScanRule(2, 0)->prefix.present);
    EXPECT_TRUE(GetScanRule(0, 0)->suffix.present);
    EXPECT_EQ(GetScanRule(0, 0)->suffix.length, 50u);
    EXPECT_FALSE(GetScanRule(0, 1)->suffix.present);

    // A load replaces the table whole: with no keys at all every case is empty.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kCases);
    // Publishes an empty table although it reports a missing case, so the rules of the first load
    // are gone.
    EXPECT_EQ(LoadScanRules(), OSL_NOT_FOUND);
    EXPECT_FALSE(GetScanRule(0, 0)->prefix.present);
}

}  // namespace
