// Fuzz target: any rule table the registry can hold (escapes resolved as the loader resolves them) applied to
// any scan with any capacity. The output lies in an allocation of exactly the capacity; the translation must
// stay inside it, never grow the text past the capacity less one (an input that already fills it excepted),
// end for every input, and with an empty table give the input back unchanged.
#include "frontend/scanner/ScanRules.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <memory>
#include <vector>

#include "FuzzSupport.h"

namespace {

// Units the rules are made of: their escapes, the characters of typical scans, and a unit outside ASCII.
const uint16_t kAlphabet[] = {'\\', '0', '0', '4', '1', 'd', 'D', '-', '/', 'A', 'B', '1', '2', ' ', 0x00E9};

void FillText(FuzzedDataProvider& in, ScanRuleText* text)
{
    text->present = in.ConsumeBool();
    if (!text->present)
        return;
    const uint32_t length = in.ConsumeIntegralInRange<uint32_t>(0, kScanRuleTextUnits);
    for (uint32_t i = 0; i < length; ++i)
        text->text[i] = kAlphabet[in.ConsumeIntegralInRange<size_t>(0, sizeof kAlphabet / sizeof kAlphabet[0] - 1)];
    text->length = ResolveEscapes(text->text, length);
    FUZZ_CHECK(text->length <= length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    auto table = std::make_unique<ScanRuleTable>();
    const uint32_t cases = in.ConsumeIntegralInRange<uint32_t>(0, 3);
    for (uint32_t c = 0; c < cases; ++c) {
        const uint32_t rules = in.ConsumeIntegralInRange<uint32_t>(1, 3);
        for (uint32_t r = 0; r < rules; ++r) {
            ScanTranslationRule& rule = table->rules[in.ConsumeIntegralInRange<uint32_t>(0, kScanCases - 1)][r];
            rule.hasTagIndex = in.ConsumeBool();
            rule.tagIndex = in.ConsumeBool() ? in.ConsumeIntegral<int32_t>() : in.ConsumeIntegralInRange<int32_t>(-3, 12);
            rule.hasFromRight = in.ConsumeBool();
            rule.fromRight = in.ConsumeBool();
            rule.hasTagSize = in.ConsumeBool();
            rule.tagSize = in.ConsumeBool() ? in.ConsumeIntegral<int32_t>() : in.ConsumeIntegralInRange<int32_t>(-2, 12);
            FillText(in, &rule.tag);
            FillText(in, &rule.prefix);
            FillText(in, &rule.suffix);
            FillText(in, &rule.replace);
            rule.hasRemove = in.ConsumeBool();
            rule.remove = in.ConsumeBool();
        }
    }
    const uint32_t capacity = in.ConsumeIntegralInRange<uint32_t>(1, 64);
    std::vector<uint16_t> scan;
    const uint32_t scanLength = in.ConsumeIntegralInRange<uint32_t>(0, 80);
    for (uint32_t i = 0; i < scanLength; ++i)
        scan.push_back(kAlphabet[in.ConsumeIntegralInRange<size_t>(0, sizeof kAlphabet / sizeof kAlphabet[0] - 1)]);

    const bool empty = cases == 0;
    PublishScanRuleTable(*table);
    std::unique_ptr<uint16_t[]> out(new uint16_t[capacity]);
    uint32_t count = 0xDEAD;
    const bool matched = TranslateScan(scan.data(), scanLength, out.get(), &count, capacity, nullptr);
    if (scanLength == 0 || scanLength > capacity) {
        FUZZ_CHECK(!matched && count == 0);
        return 0;
    }
    FUZZ_CHECK(count <= capacity);
    FUZZ_CHECK(count <= capacity - 1 || count == scanLength);
    if (empty) {
        FUZZ_CHECK(!matched && count == scanLength);
        for (uint32_t i = 0; i < count; ++i)
            FUZZ_CHECK(out[i] == scan[i]);
    }
    return 0;
}
