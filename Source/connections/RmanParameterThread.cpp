#include "connections/RmanParameterThread.h"

#include <atomic>
#include <cstdint>

#include "connections/RmanConfig.h"
#include "connections/RmanDebug.h"
#include "foundation/config/cfgKey.h"
#include "foundation/config/cfgStore.h"

namespace {

// Module-level state: a store callback may still be running while the watch stops, so nothing it touches is
// ever freed.
std::atomic<bool> g_changed{false};
std::atomic<bool> g_armed{false};
std::atomic<bool> g_startCellular{false};
std::atomic<bool> g_startAutoid{false};
std::atomic<int32_t> g_startRadioAddr{0};

enum Which { CELLULAR = 1, AUTOID = 2, RADIOADDR = 3 };

void OnChange(const cfgKey*, void* userWord)
{
    if (!g_armed.load() || g_changed.load())
        return;
    switch (reinterpret_cast<uintptr_t>(userWord)) {
    case CELLULAR: {
        bool v = false;
        if (RmanCfg_GetBool("radio.dot11.cellular802", &v) == OSL_OK && v != g_startCellular.load()) {
            g_changed.store(true);
            RmanLog(RMAN_MOD_RMANTASK, 2, "r>802.ZV enabled/disabled\n");
        }
        break;
    }
    case AUTOID: {
        if (!g_startCellular.load())
            break;
        bool v = false;
        if (RmanCfg_GetBool("cellular802.autoid", &v) == OSL_OK && v != g_startAutoid.load()) {
            g_changed.store(true);
            RmanLog(RMAN_MOD_RMANTASK, 2, "r>Auto Radio Address state changed\n");
        }
        break;
    }
    case RADIOADDR: {
        if (!g_startCellular.load() || g_startAutoid.load())
            break;
        int32_t v = 0;
        if (RmanCfg_GetInt("cellular802.radioaddr", &v) == OSL_OK && v != g_startRadioAddr.load()) {
            g_changed.store(true);
            RmanLog(RMAN_MOD_RMANTASK, 2, "r>Radio address changed\n");
        }
        break;
    }
    }
}

oslStatus Watch(const char* text, Which which)
{
    cfgKey key;
    cfg_initKey(&key);
    cfg_parseKey(&key, text);
    return cfg_subscribe(&key, OnChange, 1, 1, reinterpret_cast<void*>(static_cast<uintptr_t>(which)));
}

}  // namespace

oslStatus RmanParameterThread::Start()
{
    bool autoid = false, cellular = false;
    int32_t radioAddr = 0;
    oslStatus r = RmanCfg_GetBool("cellular802.autoid", &autoid);
    if (r == OSL_OK)
        r = Watch("cellular802.autoid", AUTOID);
    if (r == OSL_OK)
        r = RmanCfg_GetInt("cellular802.radioaddr", &radioAddr);
    if (r == OSL_OK)
        r = Watch("cellular802.radioaddr", RADIOADDR);
    if (r == OSL_OK)
        r = RmanCfg_GetBool("radio.dot11.cellular802", &cellular);
    if (r == OSL_OK)
        r = Watch("radio.dot11.cellular802", CELLULAR);
    g_startAutoid.store(autoid);
    g_startRadioAddr.store(radioAddr);
    g_startCellular.store(cellular);
    RmanLog(RMAN_MOD_RMANTASK, 2, "r>Monitoring radio parameters %s\n", oslStatusName(r));
    g_armed.store(r == OSL_OK);
    return r;
}

void RmanParameterThread::End()
{
    g_armed.store(false);
    for (uintptr_t w = CELLULAR; w <= RADIOADDR; ++w)
        cfg_unsubscribe(OnChange, reinterpret_cast<void*>(w));
    RmanLog(RMAN_MOD_RMANTASK, 2, "r>Rman parameter monitoring thread exiting...\n");
}

bool RmanParameterThread::Changed() { return g_changed.load(); }
void RmanParameterThread::Reset() { g_changed.store(false); }
