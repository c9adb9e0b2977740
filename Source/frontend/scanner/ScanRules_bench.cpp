// Scans translated per second: a typical 20-character scan through tables of growing size (no rules, the
// dash rule of one case, ten cases whose first nine do not match), and a scan of 4000 units through the dash
// rule. Run with tools/wine-run.sh.
#include <windows.h>

#include <cstdio>
#include <vector>

#include "frontend/scanner/ScanRules.h"

namespace {

ScanRuleText Text(const char* s)
{
    ScanRuleText t;
    t.present = true;
    for (; *s && t.length < kScanRuleTextUnits; ++s)
        t.text[t.length++] = static_cast<unsigned char>(*s);
    return t;
}

double ScansPerSecond(const std::vector<uint16_t>& scan, int rounds)
{
    std::vector<uint16_t> out(kScanOutputUnits);
    LARGE_INTEGER f, a, b;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&a);
    uint32_t count = 0;
    for (int i = 0; i < rounds; ++i)
        TranslateScan(scan.data(), static_cast<uint32_t>(scan.size()), out.data(), &count, kScanOutputUnits, nullptr);
    QueryPerformanceCounter(&b);
    return rounds / (double(b.QuadPart - a.QuadPart) / f.QuadPart);
}

}  // namespace

int main()
{
    std::vector<uint16_t> scan;
    for (const char* s = "4006381-333931-0042X"; *s; ++s)
        scan.push_back(static_cast<unsigned char>(*s));
    ScanTranslationRule dash;
    dash.hasTagSize = true;
    dash.tagSize = 1;
    dash.tag = Text("-");
    dash.replace = Text("/");
    ScanTranslationRule noMatch = dash;
    noMatch.tag = Text("#");

    ScanRuleTable table;
    PublishScanRuleTable(table);
    std::printf("no rules:                 %10.0f scans/s\n", ScansPerSecond(scan, 200000));
    table.rules[0][0] = dash;
    PublishScanRuleTable(table);
    std::printf("one case, dash rule:      %10.0f scans/s\n", ScansPerSecond(scan, 200000));
    for (uint32_t c = 0; c < 9; ++c)
        table.rules[c][0] = noMatch;
    table.rules[9][0] = dash;
    PublishScanRuleTable(table);
    std::printf("ten cases, last matches:  %10.0f scans/s\n", ScansPerSecond(scan, 50000));
    std::vector<uint16_t> longScan;
    for (int i = 0; i < 4000; ++i)
        longScan.push_back(i % 5 == 4 ? '-' : '7');
    table = ScanRuleTable();
    table.rules[0][0] = dash;
    PublishScanRuleTable(table);
    std::printf("4000 units, 800 dashes:   %10.0f scans/s\n", ScansPerSecond(longScan, 2000));
    return 0;
}
