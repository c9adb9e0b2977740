// Throughput of the 3270 data stream: full host screens (Erase/Write with 24 rows of fields and text) from the
// host's record to the screen buffer, and the operator's reply built from it (not run by ctest).
#include "hostemu/3270/Sess3274.h"
#include "hostemu/3270/Sess3274TestKit.h"

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// Each row: a protected label, an unprotected input field with highlighting, a protected tail; the last rows
// repeat a line of dashes.
std::vector<uint8_t> Screen(int variant)
{
    auto address = [](uint32_t offset, std::vector<uint8_t>& out) {
        uint8_t bytes[2];
        Sess3274::EncodeAddress(offset, bytes);
        out.insert(out.end(), bytes, bytes + 2);
    };
    std::vector<uint8_t> r = {0xF5, 0xC3};
    for (uint32_t row = 0; row < 20; ++row) {
        r.push_back(0x11);
        address(row * 80, r);
        r.insert(r.end(), {0x1D, 0x60});
        for (int i = 0; i < 18; ++i) {
            r.push_back(static_cast<uint8_t>(0xC1 + (i + variant) % 9));
        }
        r.insert(r.end(), {0x29, 0x02, 0xC0, 0x40, 0x41, 0xF4});
        for (int i = 0; i < 30; ++i) {
            r.push_back(static_cast<uint8_t>(0xF0 + (i + row) % 10));
        }
        r.insert(r.end(), {0x1D, 0x60});
    }
    r.push_back(0x11);
    address(20 * 80, r);
    r.insert(r.end(), {0x3C, 0x5D, 0x7F, 0x60, 0x11});
    address(21 * 80 + 20, r);
    r.push_back(0x13);
    return r;
}

}  // namespace

int main()
{
    FixedSessionCfg3274 cfg;
    RecordingLink3274 link;
    link.keep = false;
    Sess3274 sess(1, 1, &cfg, &link);
    const std::vector<uint8_t> screens[2] = {Screen(0), Screen(1)};
    const int count = 50000;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        const std::vector<uint8_t>& s = screens[i & 1];
        sess.Command_Parse(s.data(), static_cast<uint32_t>(s.size()));
        sess.m_screen.SetMdt(19, true);
        sess.OnFromVorn(0x7D);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("3270 screens (%zu-byte Erase/Write, then an ENTER reply): %.0f screens/s, %.1f MB/s in, %llu reply bytes\n",
                screens[0].size(), count / seconds, count * screens[0].size() / seconds / 1e6,
                static_cast<unsigned long long>(link.bytes));
    return 0;
}
