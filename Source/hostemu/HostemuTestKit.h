// For the gateway's test programs and benchmarks: waiting on a condition, writing settings by key text, and a
// terminal transport that only counts what the Vorn library sends.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

#include "foundation/config/cfgStore.h"
#include "hostemu/TerminalTransportIntf.h"

namespace hostemutest {

// Takes every message the library sends and counts its bytes.
class CountingTransport : public TerminalTransportIntf {
public:
    oslStatus RegisterCallback(TerminalTransportCbIntf*) override { return OSL_OK; }
    oslStatus UnregisterCallback() override { return OSL_OK; }
    oslStatus Connect() override { return OSL_OK; }
    oslStatus Disconnect() override { return OSL_OK; }
    const char* GetName() override { return "count"; }
    oslStatus Abort(uint16_t) override { return OSL_OK; }
    oslStatus Initialize(uint16_t) override { return OSL_OK; }
    oslStatus SendMessage(uint16_t, const uint8_t*, uint32_t length) override
    {
        bytes += length;
        ++messages;
        return OSL_OK;
    }
    void ConsoleCommand(const char*) override {}
    uint64_t bytes = 0;
    uint64_t messages = 0;
};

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

inline oslStatus PutBool(const char* keyText, bool value)
{
    cfgKey key;
    cfg_parseKey(&key, keyText);
    return cfg_putBool(&key, value ? 1 : 0);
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
