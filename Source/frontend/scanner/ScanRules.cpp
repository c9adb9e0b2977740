/*
 * Holds the process-wide rule table and turns a scan's text through it. A publish swaps in a
 * finished table under the lock, and a translation takes its share of the current one once, so it
 * works on a single table from start to end. Each case tried gets a fresh WorkText of the input,
 * on which its rules run in order. ApplyRule sends a rule to one of three modes: a fixed position,
 * a search for the tag, or the whole text. The first case that passes with a match supplies the
 * output.
 */
#include "frontend/scanner/ScanRules.h"

#include "foundation/util/StringUtil.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace {

std::mutex g_tableLock;   // guards g_table and g_loaded
// Starts as an empty table, not a null pointer, so a translation before the first load finds ten
// cases without rules.
std::shared_ptr<const ScanRuleTable> g_table = std::make_shared<ScanRuleTable>();
bool g_loaded = false;

// The copied pointer keeps its table alive after the lock is released, even when a publish
// replaces g_table meanwhile.
std::shared_ptr<const ScanRuleTable> CurrentTable()
{
    std::lock_guard<std::mutex> hold(g_tableLock);
    return g_table;
}

void Trace(std::string* trace, const char* format, ...)
{
    if (!trace)
        return;
    char line[160];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    trace->append(line);
}

// Pass lets the case go on but does not count as a match; a case needs at least one PassAndMatch
// to win.
enum class RuleResult { Fail, Pass, PassAndMatch };

// The working text of one case, never longer than `limit` units (the capacity less one).
class WorkText {
public:
    WorkText(const uint16_t* input, uint32_t length, uint32_t limit) : m_units(input, input + length), m_limit(limit) {}

    uint32_t Length() const { return static_cast<uint32_t>(m_units.size()); }
    const uint16_t* Data() const { return m_units.data(); }

    bool MatchesAt(uint32_t p, const ScanRuleText& tag) const
    {
        return p + tag.length <= Length() && std::equal(tag.text, tag.text + tag.length, m_units.begin() + p);
    }
    // Inserts as much of the text as there is room for at p; the count inserted.
    uint32_t Insert(uint32_t p, const ScanRuleText& text)
    {
        const uint32_t room = m_limit > Length() ? m_limit - Length() : 0;
        const uint32_t n = std::min(text.length, room);
        m_units.insert(m_units.begin() + p, text.text, text.text + n);
        return n;
    }
    void Erase(uint32_t p, uint32_t n) { m_units.erase(m_units.begin() + p, m_units.begin() + p + n); }
    // Replaces the n units at p with as much of the text as fits (the n freed units count as room).
    uint32_t Replace(uint32_t p, uint32_t n, const ScanRuleText& text)
    {
        // Erasing first frees the room: with a limit of 4, replacing two units of "abcd" by "WXYZ"
        // inserts "WX".
        Erase(p, n);
        return Insert(p, text);
    }

private:
    std::vector<uint16_t> m_units;
    uint32_t m_limit;
};

// Prefix, then Remove / Replace / keep, then Suffix at p; the position behind what was inserted or kept.
uint32_t EditAt(WorkText& work, uint32_t p, uint32_t tagSize, const ScanTranslationRule& rule)
{
    if (rule.prefix.present)
        p += work.Insert(p, rule.prefix);
    // Remove wins over Replace, and a Replace that is present but empty keeps the tag.
    if (rule.hasRemove && rule.remove)
        work.Erase(p, tagSize);
    else if (rule.replace.present && rule.replace.length > 0)
        p += work.Replace(p, tagSize, rule.replace);
    else
        p += tagSize;
    if (rule.suffix.present)
        p += work.Insert(p, rule.suffix);
    return p;
}

RuleResult ApplyPositional(WorkText& work, int32_t tagSize, const ScanTranslationRule& rule, std::string* trace)
{
    const int32_t length = static_cast<int32_t>(work.Length());
    if (tagSize == 0) {
        Trace(trace, "SerialScanner: nothing to do (size 0)");
        return RuleResult::Pass;
    }
    if (tagSize > length) {
        Trace(trace, "SerialScanner: fail (size %d, looking for %d) ", length, tagSize);
        return RuleResult::Fail;
    }
    // 64-bit: a TagIndex from the registry may be anywhere in the 32-bit range.
    const int64_t p = rule.hasFromRight && rule.fromRight ? int64_t(length) - rule.tagIndex : int64_t(rule.tagIndex) - 1;
    // With 6 units, TagIndex 2 from the right gives p = 4, so a tag of 2 ends exactly at the end;
    // TagIndex 1 gives p = 5, would need a unit more, and fails.
    if (p < 0 || p + tagSize > length) {
        Trace(trace, "SerialScanner: fail (%lld to %lld out of range)", static_cast<long long>(p),
              static_cast<long long>(p + tagSize - 1));
        return RuleResult::Fail;
    }
    if (rule.tag.present && rule.tag.length > 0 && !work.MatchesAt(static_cast<uint32_t>(p), rule.tag)) {
        Trace(trace, "SerialScanner: fail (tag did not match)");
        return RuleResult::Fail;
    }
    EditAt(work, static_cast<uint32_t>(p), static_cast<uint32_t>(tagSize), rule);
    Trace(trace, "SerialScanner: pass");
    return RuleResult::PassAndMatch;
}

// Needs a Tag of at least one unit, which ApplyRule checks; finding none is a pass without a
// match.
RuleResult ApplySearch(WorkText& work, const ScanTranslationRule& rule, std::string* trace)
{
    const uint32_t tagSize = rule.tag.length;
    int instances = 0;
    uint32_t p = 0;
    // The length is read anew each turn because edits change it, and the first test keeps the
    // unsigned subtraction from wrapping.
    while (work.Length() >= tagSize && p <= work.Length() - tagSize) {
        if (work.MatchesAt(p, rule.tag)) {
            ++instances;
            // Goes on behind the edit, so inserted text is not searched. Each match leaves tagSize
            // fewer units behind p, so the loop ends even where Remove keeps p in place.
            p = EditAt(work, p, tagSize, rule);
        } else {
            ++p;
        }
    }
    Trace(trace, "SerialScanner: found %d instances of tag", instances);
    return instances > 0 ? RuleResult::PassAndMatch : RuleResult::Pass;
}

RuleResult ApplyWhole(WorkText& work, int32_t tagSize, const ScanTranslationRule& rule, std::string* trace)
{
    const int32_t length = static_cast<int32_t>(work.Length());
    // Size 0 accepts any length. Replace and Remove have no effect in this mode.
    if (tagSize != 0 && tagSize != length) {
        Trace(trace, "SerialScanner: fail (size %d, looking for %d) ", length, tagSize);
        return RuleResult::Fail;
    }
    if (rule.prefix.present)
        work.Insert(0, rule.prefix);
    if (rule.suffix.present)
        work.Insert(work.Length(), rule.suffix);
    Trace(trace, "SerialScanner: pass");
    return RuleResult::PassAndMatch;
}

RuleResult ApplyRule(WorkText& work, const ScanTranslationRule& rule, std::string* trace)
{
    const bool hasTag = rule.tag.present && rule.tag.length > 0;
    int32_t tagSize = rule.hasTagSize ? rule.tagSize : 0;
    // Even an empty Tag overrides TagSize, making it 0.
    if (rule.tag.present)
        tagSize = static_cast<int32_t>(rule.tag.length);
    // Must come before ApplyPositional, which converts the size to unsigned.
    if (tagSize < 0) {
        Trace(trace, "SerialScanner: fail (illegal tag size %d) ", tagSize);
        return RuleResult::Fail;
    }
    if (rule.hasTagIndex)
        return ApplyPositional(work, tagSize, rule, trace);
    if (hasTag)
        return ApplySearch(work, rule, trace);
    return ApplyWhole(work, tagSize, rule, trace);
}

}  // namespace

uint32_t ResolveEscapes(uint16_t* text, uint32_t length)
{
    if (!text)
        return 0;
    uint32_t out = 0;
    for (uint32_t i = 0; i < length;) {
        // Tested before the hexadecimal form, so a doubled backslash followed by 0041 gives one
        // backslash and the plain text 0041.
        if (text[i] == '\\' && i + 1 < length && text[i + 1] == '\\') {
            text[out++] = '\\';
            i += 2;
            continue;
        }
        if (text[i] == '\\' && i + 4 < length) {
            int value = 0;
            bool hex = true;
            for (uint32_t k = 1; k <= 4 && hex; ++k) {
                const int digit = text[i + k] < 0x80 ? Str_HexDigitValue(text[i + k]) : -1;
                hex = digit >= 0;
                value = value * 16 + digit;
            }
            if (hex) {
                // Five units become one, so out stays at or behind i and writing in place does not
                // touch unread units.
                text[out++] = static_cast<uint16_t>(value);
                i += 5;
                continue;
            }
        }
        text[out++] = text[i++];
    }
    return out;
}

// Also marks the table as loaded, so EnsureScanRulesLoaded does not read the registry afterwards.
void ClearScanRuleTable()
{
    PublishScanRuleTable(ScanRuleTable());
}

void PublishScanRuleTable(const ScanRuleTable& table)
{
    auto copy = std::make_shared<ScanRuleTable>(table);
    std::lock_guard<std::mutex> hold(g_tableLock);
    g_table = std::move(copy);
    g_loaded = true;
}

bool IsScanRuleTableLoaded()
{
    std::lock_guard<std::mutex> hold(g_tableLock);
    return g_loaded;
}

const ScanTranslationRule* GetScanRule(uint32_t caseIndex, uint32_t ruleIndex)
{
    if (caseIndex >= kScanCases || ruleIndex >= kScanRulesPerCase)
        return nullptr;
    std::lock_guard<std::mutex> hold(g_tableLock);
    return &g_table->rules[caseIndex][ruleIndex];
}

bool TranslateScan(const uint16_t* input, uint32_t inputLength, uint16_t* output, uint32_t* count,
                   uint32_t capacity, std::string* trace)
{
    if (count)
        *count = 0;
    // Passing these checks means capacity is at least 1, so capacity - 1 below cannot wrap.
    if (!input || !output || !count || inputLength == 0 || inputLength > capacity)
        return false;
    const std::shared_ptr<const ScanRuleTable> table = CurrentTable();
    // Never beyond the capacity less one unit; an input that already fills it is kept whole.
    const uint32_t limit = std::max(capacity - 1, inputLength);
    std::vector<uint16_t> last(input, input + inputLength);
    for (uint32_t c = 0; c < kScanCases; ++c) {
        // Each case starts from the input again; edits of a case that did not match are dropped.
        WorkText work(input, inputLength, limit);
        bool rulePassed = false, caseMatched = false, failed = false;
        for (uint32_t r = 0; r < kScanRulesPerCase && !failed; ++r) {
            const ScanTranslationRule& rule = table->rules[c][r];
            // A rule with only TagIndex, Tag, Replace or Remove is skipped and changes neither
            // flag.
            if (!rule.hasTagSize && !rule.prefix.present && !rule.suffix.present)
                continue;
            Trace(trace, "SerialScanner: Translation case %u, rule %u: ", c + 1, r + 1);
            rulePassed = false;
            switch (ApplyRule(work, rule, trace)) {
            case RuleResult::Fail:
                failed = true;
                break;
            case RuleResult::PassAndMatch:
                caseMatched = true;
                [[fallthrough]];
            case RuleResult::Pass:
                rulePassed = true;
                break;
            }
            Trace(trace, "\r\n");
        }
        // Kept even after a failure. An empty case puts the plain input back here, so with no
        // match the result is what case 10 leaves.
        last.assign(work.Data(), work.Data() + work.Length());
        if (!failed && rulePassed && caseMatched) {
            std::copy(last.begin(), last.end(), output);
            *count = static_cast<uint32_t>(last.size());
            return true;
        }
    }
    std::copy(last.begin(), last.end(), output);
    *count = static_cast<uint32_t>(last.size());
    return false;
}
