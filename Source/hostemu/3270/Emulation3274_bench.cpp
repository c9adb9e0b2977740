// 3270 screens per second: from the host's record to the Vorn command stream (each record parsed into the
// session's screen, converted into the library's host screen record and turned into commands for the
// terminal), and from the record to the operator's ENTER reply (not run by ctest;
// tools/wine-run.sh build/bin/bench/olv_hostemu_3270_bench.exe).
#include <chrono>
#include <cstdio>
#include <vector>

#include "hostemu/HostemuTestKit.h"
#include "hostemu/emvorn/Vorn.h"
#include "hostemu/3270/IbmToVornScreenConv3274.h"
#include "hostemu/3270/Sess3274TestKit.h"

namespace {

// The emulation's part of the chain: the session's screen through the screen converter.
class ScreenSource : public TerminalProtocolCbIntf, public TerminalProtocolCfg, public IbmScreenConverterCfg3274 {
public:
    uint8_t GetAppNumber() override { return 1; }
    uint16_t GetFirstTerminal() override { return 1; }
    uint16_t GetLastTerminal() override { return 1; }
    bool AllowNullInFields() override { return false; }
    const char* GetApplicationName() override { return "3274"; }
    const char* GetName() override { return "3274"; }
    oslStatus TerminalClosed(uint16_t) override { return OSL_OK; }
    oslStatus TerminalInitialized(uint16_t) override { return OSL_OK; }
    oslStatus ReceiveFromEmulation(uint16_t terminal) override
    {
        return converter->HostScreenToVorn(terminal, &session->m_screen, &session->m_status);
    }
    oslStatus SendToEmulation(uint16_t) override { return OSL_OK; }
    oslStatus LockLibrary() override { return OSL_OK; }
    oslStatus UnlockLibrary() override { return OSL_OK; }
    const char* GetKeyName(uint32_t) override { return "ENTER"; }
    bool UsesTelnet() override { return true; }
    bool IsFujitsu() override { return false; }
    bool IsInternationalEbcdic() override { return false; }

    Sess3274* session = nullptr;
    IbmToVornScreenConv3274* converter = nullptr;
};

// A full screen: 20 rows of a protected label and a highlighted input field with digits, a line of dashes
// repeated to the next row, the cursor in the first field. The variant changes the labels.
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
            r.push_back(static_cast<uint8_t>(0xC1 + (i + variant + static_cast<int>(row)) % 9));
        }
        r.insert(r.end(), {0x29, 0x02, 0xC0, 0x40, 0x41, 0xF4});
        for (int i = 0; i < 30; ++i) {
            r.push_back(static_cast<uint8_t>(0xF0 + (i + row + variant) % 10));
        }
        r.insert(r.end(), {0x1D, 0x60});
    }
    r.push_back(0x11);
    address(20 * 80, r);
    r.insert(r.end(), {0x3C, 0x5D, 0x7F, 0x60, 0x11});
    address(19, r);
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
    ScreenSource source;
    hostemutest::CountingTransport transport;
    Vorn lib(&source);
    IbmToVornScreenConv3274 converter(&lib, &source, nullptr);
    source.session = &sess;
    source.converter = &converter;
    lib.RegisterCallback(&source);
    lib.SetTransport(&transport);
    lib.Initialize("3274 Emulation", "Initializing...");
    const uint8_t params[8] = {'1', 'u', 'o', '?', 'X', 0xEC, '@', '/'};
    lib.TerminalInit(1, params, sizeof params);

    std::vector<std::vector<uint8_t>> screens;
    for (int v = 0; v < 8; ++v) {
        screens.push_back(Screen(v));
    }
    const int count = 20000;
    transport.bytes = 0;
    transport.messages = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        const std::vector<uint8_t>& s = screens[i % screens.size()];
        sess.Command_Parse(s.data(), static_cast<uint32_t>(s.size()));
        sess.m_screen.m_writeHadData = 1;
        lib.HostScreenChanged(1, nullptr, 0);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("3270 screens from host record to Vorn command stream: %.0f screens/s "
                "(%zu-byte records, %.1f command bytes and %.2f messages per screen)\n",
                count / seconds, screens[0].size(), static_cast<double>(transport.bytes) / count,
                static_cast<double>(transport.messages) / count);

    const auto replyStart = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        const std::vector<uint8_t>& s = screens[i % screens.size()];
        sess.Command_Parse(s.data(), static_cast<uint32_t>(s.size()));
        sess.m_screen.SetMdt(19, true);
        sess.OnFromVorn(0x7D);
    }
    const double replySeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - replyStart).count();
    std::printf("3270 screens from host record to an ENTER reply: %.0f screens/s (%.1f reply bytes per screen)\n",
                count / replySeconds, static_cast<double>(link.bytes) / count);
    return 0;
}
