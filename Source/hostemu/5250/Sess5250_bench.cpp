// 5250 screens per second: from the host's record to the Vorn command stream (each record parsed into the
// session's screen and format table, converted into the library's host screen record and turned into commands
// for the terminal), and from the record to the operator's ENTER reply with Read MDT Fields (not run by
// ctest; tools/wine-run.sh build/bin/bench/olv_hostemu_5250_bench.exe).
#include <chrono>
#include <cstdio>
#include <vector>

#include "hostemu/HostemuTestKit.h"
#include "hostemu/emvorn/Vorn.h"
#include "hostemu/5250/Converters5250TestKit.h"
#include "hostemu/5250/IbmToVornScreenConverter.h"
#include "hostemu/5250/Sess5250TestKit.h"

namespace {

// The emulation's part of the chain: the session's screen through the screen converter.
class ScreenSource : public TerminalProtocolCbIntf, public TerminalProtocolCfg, public FixedConverterCfg5250 {
public:
    ScreenSource() { terminalType = "IBM-3179-2"; }
    uint8_t GetAppNumber() override { return 1; }
    uint16_t GetFirstTerminal() override { return 1; }
    uint16_t GetLastTerminal() override { return 1; }
    bool AllowNullInFields() override { return false; }
    const char* GetApplicationName() override { return "5250"; }
    const char* GetName() override { return "5250"; }
    oslStatus TerminalClosed(uint16_t) override { return OSL_OK; }
    oslStatus TerminalInitialized(uint16_t) override { return OSL_OK; }
    oslStatus ReceiveFromEmulation(uint16_t terminal) override
    {
        return converter->ConvertHostScreen(terminal, &session->m_screen, &session->m_status);
    }
    oslStatus SendToEmulation(uint16_t) override { return OSL_OK; }
    oslStatus LockLibrary() override { return OSL_OK; }
    oslStatus UnlockLibrary() override { return OSL_OK; }

    Sess5250* session = nullptr;
    IbmToVornScreenConverter* converter = nullptr;
};

// A full screen: Clear Unit, then 20 rows of a highlighted label and an underlined numeric input field with
// digits, a line of dashes repeated to the end of row 22, the cursor in the first field, and Read MDT Fields.
// The variant changes the labels.
std::vector<uint8_t> Screen(int variant)
{
    std::vector<uint8_t> r = {0x04, 0x40, 0x04, 0x11, 0x00, 0x18, 0x01, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    for (uint8_t row = 1; row <= 20; ++row) {
        r.insert(r.end(), {0x11, row, 2, 0x22});
        for (int i = 0; i < 18; ++i) {
            r.push_back(static_cast<uint8_t>(0xC1 + (i + variant + row) % 9));
        }
        r.insert(r.end(), {0x20, 0x11, row, 30, 0x1D, 0x53, 0x00, 0x24, 0x00, 30});
        for (int i = 0; i < 30; ++i) {
            r.push_back(static_cast<uint8_t>(0xF0 + (i + row + variant) % 10));
        }
    }
    r.insert(r.end(), {0x11, 21, 1, 0x02, 22, 80, 0x60, 0x13, 1, 31, 0x04, 0x52, 0x00, 0x00});
    return Record5250(3, r);
}

}  // namespace

int main()
{
    FixedSessionCfg5250 cfg;
    RecordingLink5250 link;
    link.keep = false;
    Sess5250 sess(1, 1, &cfg, &link, nullptr);
    ScreenSource source;
    hostemutest::CountingTransport transport;
    Vorn lib(&source);
    IbmToVornScreenConverter converter(&lib, &source, nullptr);
    source.session = &sess;
    source.converter = &converter;
    lib.RegisterCallback(&source);
    lib.SetTransport(&transport);
    lib.Initialize("5250 Emulation", "Initializing...");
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
        sess.command_Parse(s.data(), static_cast<uint32_t>(s.size()));
        lib.HostScreenChanged(1, nullptr, 1);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("5250 screens from host record to Vorn command stream: %.0f screens/s "
                "(%zu-byte records, %u fields, %.1f command bytes and %.2f messages per screen)\n",
                count / seconds, screens[0].size(), static_cast<unsigned>(sess.m_screen.FieldCount()),
                static_cast<double>(transport.bytes) / count, static_cast<double>(transport.messages) / count);

    const auto replyStart = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        const std::vector<uint8_t>& s = screens[i % screens.size()];
        sess.command_Parse(s.data(), static_cast<uint32_t>(s.size()));
        sess.m_screen.FindFieldAt(29)->SetMdt(true);
        sess.m_status |= Sess5250::ST_MASTER_MDT;
        sess.OnFromVorn(Sess5250::AID_ENTER, 0);
    }
    const double replySeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - replyStart).count();
    std::printf("5250 screens from host record to an ENTER reply: %.0f screens/s (%.1f reply bytes per screen)\n",
                count / replySeconds, static_cast<double>(link.bytes) / count);
    return 0;
}
