// What the 5250 converters' tests and the benchmark share: the configuration the converters read, with fixed
// values the test sets.
#pragma once

#include <cstdint>

#include "hostemu/5250/Cfg5250.h"

class FixedConverterCfg5250 : public IbmScreenConverterCfg, public TermRespConverterCfg {
public:
    const KeyEntry5250* GetKeyEntry(uint32_t) override { return nullptr; }
    bool IsTelnet() override { return true; }
    bool IsInternationalEbcdic() override { return false; }
    const char* GetTerminalType() override { return terminalType; }
    bool IsDefaultColourGreen() override { return green; }
    bool IsPassthroughEnabled() override { return passthrough; }
    uint32_t GetUnderlineRemap() override { return underline; }
    uint32_t FindKey(const char*) override { return 0; }

    const char* terminalType = "IBM-5251-11";
    bool green = true;
    uint32_t underline = 0;
    bool passthrough = false;
};
