// For the gateway's test programs: waiting on a condition and writing settings by key text.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

#include "foundation/config/cfgStore.h"

namespace hostemutest {

// Checks the condition every few milliseconds until it holds or ms have passed; true when it holds.
template <class Pred>
bool WaitFor(Pred done, int ms = 15000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline oslStatus PutUint(const char* keyText, uint32_t value)
{
    cfgKey key;
    cfg_parseKey(&key, keyText);
    return cfg_putUint(&key, value);
}

inline oslStatus PutText(const char* keyText, const char* value)
{
    cfgKey key;
    cfg_parseKey(&key, keyText);
    return cfg_putString(&key, value);
}

// Back to the properties-table default.
inline void ResetKey(const char* keyText)
{
    cfgKey key;
    cfg_parseKey(&key, keyText);
    cfg_resetKey(&key);
}

}  // namespace hostemutest
