// Reads per second: a cached key, a key that falls back to its properties-table default, and a key read
// from the registry.
#include <windows.h>

#include <chrono>
#include <cstdio>

#include "foundation/config/cfgFlash.h"
#include "foundation/config/cfgStore.h"
#include "foundation/config/oslKey.h"

namespace {

template <class F>
void measure(const char* name, int iterations, F&& read)
{
    // A tenth of the iterations runs untimed first, such as 20000 for 200000 timed reads, so that
    // first-call costs stay out of the figure.
    for (int i = 0; i < iterations / 10; ++i) read(); // warm up
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < iterations; ++i) read();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Both figures come from the same elapsed seconds: 200000 reads in 0.1 s print as 2000000
    // reads/s and 0.50 us/read.
    std::printf("%-48s %10.0f reads/s  (%.2f us/read, %d reads)\n", name, iterations / s, 1e6 * s / iterations,
                iterations);
}

} // namespace

int main()
{
    if (cfg_init() != OSL_OK || cfgF_EraseBlock() != OSL_OK) {
        std::printf("store did not start\n");
        return 1;
    }
    cfgKey cached, fallback, stored;
    cfg_parseKey(&cached, "app.1.host.port");
    cfg_parseKey(&fallback, "app.2.host.port");
    cfg_parseKey(&stored, "app.3.host.port");
    // The order decides where each read is answered. 24 is committed to the registry before 23 is
    // put, so 23 stays in the cache alone, and app.2 gets no put at all and falls through to its
    // default.
    cfg_putUint(&stored, 24);
    cfg_commitCache(0);
    cfg_putUint(&cached, 23);

    // Being volatile, it forces the compiler to keep the store of every value read, so the loops
    // cannot be reduced to nothing.
    volatile uint32_t sink = 0;
    measure("cfg_getUint, cached key", 200000, [&] { uint32_t v; cfg_getUint(&cached, &v); sink = v; });
    measure("cfg_getUint, default from the properties table", 20000,
            [&] { uint32_t v; cfg_getUint(&fallback, &v); sink = v; });
    measure("cfg_getUint, stored in the registry", 5000, [&] { uint32_t v; cfg_getUint(&stored, &v); sink = v; });

    oslStatus st;
    oslBranch host(&st);
    host.SetRoot(cfgID_app, 1, cfgID_host, CFG_NO_COMPONENT);
    oslKey key(&st, &host, cfgID_port);
    measure("oslKey::GetValue, cached key", 100000, [&] { uint32_t v; key.GetValue(&v); sink = v; });
    oslBranch host2(&st);
    host2.SetRoot(cfgID_app, 2, cfgID_host, CFG_NO_COMPONENT);
    oslKey key2(&st, &host2, cfgID_port);
    measure("oslKey::GetValue, default", 20000, [&] { uint32_t v; key2.GetValue(&v); sink = v; });
    cfg_rollbackCache(0);
    cfgF_EraseBlock();
    return 0;
}
