// Fuzz target: configuration keys as a console user or a provisioning document writes them. A text that
// parses must print as dotted text that parses to the same key; no text may overrun a component.
#include "foundation/config/cfgKey.h"

#include <cstring>
#include <string>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);  // stops at an embedded 0 when parsed
    cfgKey key;
    cfg_initKey(&key);
    cfg_parseKey(&key, text.c_str());
    FUZZ_CHECK(key.count >= 0 && key.count <= CFG_KEY_MAX_COMPONENTS);
    if (cfg_errorReason(&key) != 0)
        return 0;

    char printed[CFG_KEY_MAX_COMPONENTS * (CFG_KEY_MAX_COMPONENT_CHARS + 1) + 1];
    cfg_keyToString(&key, printed, sizeof printed);
    FUZZ_CHECK(std::strlen(printed) < sizeof printed);
    cfgKey again;
    cfg_initKey(&again);
    cfg_parseKey(&again, printed);
    FUZZ_CHECK(cfg_errorReason(&again) == 0);
    FUZZ_CHECK(cfg_compareKeys(&key, &again) == 0);
    FUZZ_CHECK(cfg_matchKey(&key, &again) >= 0);

    // A short buffer gets the leading components that fit, always terminated.
    char small[8];
    cfg_keyToString(&key, small, sizeof small);
    FUZZ_CHECK(std::strlen(small) < sizeof small);
    FUZZ_CHECK(std::strncmp(small, printed, std::strlen(small)) == 0);
    return 0;
}
