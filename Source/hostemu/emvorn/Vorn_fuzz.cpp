// Fuzz target: damaged host screen records and terminal replies through the Vorn library. The input is cut
// into settings bytes (a first byte 'Q' adds a screen-set file), terminal parameters, then records: a host
// screen (text, attributes with any word and position, cursor, status), a reply, a terminal initialisation,
// a reset, a line of the screen editor ('T' and the record's bytes: watch modes, transfers and their lines,
// set files in the run's own directory) or a debug level.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/console/DebugInterface.h"
#include "hostemu/emvorn/Vorn.h"

namespace {

struct Reader {
    const uint8_t* p;
    size_t n;
    uint8_t Byte() { return n ? (--n, *p++) : 0; }
    uint16_t Word() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }
    size_t Take(uint8_t* out, size_t want)
    {
        const size_t k = want < n ? want : n;
        std::memcpy(out, p, k);
        p += k;
        n -= k;
        return k;
    }
};

class FuzzEmulation : public TerminalProtocolCbIntf, public TerminalProtocolCfg, public TerminalTransportIntf {
public:
    Vorn* lib = nullptr;
    Reader* screen = nullptr;
    uint8_t GetAppNumber() override { return 1; }
    uint16_t GetFirstTerminal() override { return 3; }
    uint16_t GetLastTerminal() override { return 4; }
    bool AllowNullInFields() override { return nul; }
    const char* GetApplicationName() override { return "fuzz"; }
    const char* GetName() override { return "3274"; }
    int TerminalClosed(uint16_t) override { return 0; }
    int TerminalInitialized(uint16_t) override { return 0; }
    int ReceiveFromEmulation(uint16_t terminal) override
    {
        HostScreenRecord* rec = lib->GetHostScreen(terminal);
        if (!screen || !rec)
            return 0;
        Reader& r = *screen;
        const uint16_t length = r.Word() % (HOST_SCREEN_SIZE + 1);
        r.Take(rec->text, length);
        const uint8_t count = r.Byte();
        for (uint8_t i = 0; i < count && r.n; ++i) {
            const uint16_t position = r.Word();
            uint32_t word = r.Word();
            word |= static_cast<uint32_t>(r.Byte()) << 16;
            const uint8_t flags = r.Byte();
            char valid[4] = {'1', '2', '3', '4'};
            lib->AddAttributeEx(rec, position, word, (flags & 1) ? '3' : '/', (flags & 2) ? '5' : '/', valid,
                                static_cast<uint8_t>((flags >> 2) & 7), static_cast<int8_t>(flags >> 7));
        }
        Vorn::ReverseAttributes(rec);
        // Damaged records may come in any order; the library must cope with what a broken converter gives.
        if (r.Byte() & 1)
            Vorn::ReverseAttributes(rec);
        rec->cursor = r.Word();
        rec->cursorRow = r.Byte();
        rec->cursorColumn = r.Byte();
        rec->status = r.Word();
        rec->font = r.Byte();
        return 0;
    }
    int SendToEmulation(uint16_t) override
    {
        HostScreenRecord* rec = lib->GetResponseScreen();
        if (rec) {
            volatile uint8_t sum = 0;
            for (uint32_t i = 0; i < HOST_SCREEN_SIZE; ++i)
                sum = static_cast<uint8_t>(sum + rec->text[i]);
        }
        return 0;
    }
    int LockLibrary() override { return 0; }
    int UnlockLibrary() override { return 0; }

    int RegisterCallback(TerminalTransportCbIntf*) override { return 0; }
    int UnregisterCallback() override { return 0; }
    int Connect() override { return 0; }
    int Disconnect() override { return 0; }
    int Abort(uint16_t) override { return 0; }
    int Initialize(uint16_t) override { return 0; }
    int SendMessage(uint16_t, const uint8_t* data, uint32_t length) override
    {
        if (length > VORN_OUT_TEXT)
            __builtin_trap();
        return 0;
    }
    void ConsoleCommand(const char*) override {}
    bool nul = false;
};

// The library's console output: formatted, then dropped.
class Sink : public DebugBase {
public:
    int VPrintf(const char* format, va_list args) override
    {
        char text[512];
        return std::vsnprintf(text, sizeof text, format, args);
    }
};

struct Settings : VornSettingsSource {
    VornLibSettings s;
    void Read(uint8_t, VornLibSettings* out) override { *out = s; }
};

}  // namespace

// The screen-set file of one run, in a directory of the process's own.
std::string SetDirectory()
{
    static std::string dir;
    if (dir.empty()) {
        char name[] = "/tmp/olv_fuzz_qwx_XXXXXX";
        if (mkdtemp(name))
            dir = name;
    }
    return dir;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader r{data, size};
    Settings settings;
    const uint8_t a = r.Byte(), b = r.Byte();
    // A first byte 'Q': screen-set mode, with a set file of the next (length) bytes.
    const bool sets = size > 2 && data[0] == 'Q';
    if (sets) {
        const uint16_t length = r.Word();
        std::string file(reinterpret_cast<const char*>(r.p), length < r.n ? length : r.n);
        r.p += file.size();
        r.n -= file.size();
        FILE* f = std::fopen((SetDirectory() + "/qwddata.qwx").c_str(), "wb");
        if (f) {
            std::fwrite(file.data(), 1, file.size(), f);
            std::fclose(f);
        }
    }
    settings.s.pages = 1 + (a & 7) * 11;
    settings.s.proceduresForTerminal = a & 0x08;
    settings.s.clearEntryFields = a & 0x10;
    settings.s.passthru = a & 0x20;
    settings.s.hostPrint = a & 0x40;
    settings.s.remotePrint = a & 0x40;
    settings.s.printFormLength = (a & 0x80) ? 30 : 0;
    settings.s.localScreenEntry = b & 0x01;
    settings.s.entryLineNumber = (b >> 1) & 0x1F;
    settings.s.fixedFieldOverhead = b >> 6;
    settings.s.visibleMatchCharacter = '*';
    settings.s.hiddenMatchCharacter = '#';
    settings.s.aiag = '^';
    settings.s.serialIO = '~';
    settings.s.barcode = '|';
    if (b & 0x40) {
        settings.s.regionUp = 24;
        settings.s.regionDown = 24;
        settings.s.regionLeft = 1;
        settings.s.regionRight = 20;
    }
    FuzzEmulation emulation;
    emulation.nul = b & 0x80;
    Vorn lib(&emulation, &settings);
    emulation.lib = &lib;
    emulation.screen = &r;
    lib.RegisterCallback(&emulation);
    lib.SetTransport(&emulation);
    Sink sink;
    lib.SetConsole(&sink);
    settings.s.qwdo = sets;
    if (sets)
        lib.SetDataDirectory(SetDirectory().c_str());
    lib.Initialize("3274 Emulation", "Initializing...");
    uint8_t params[8] = {'1', 'u', 'o', '?', 'X', 0xEC, '@', '/'};
    r.Take(params, 8);
    lib.TerminalInit(3, params, 8);
    uint8_t buffer[512];
    while (r.n) {
        const uint8_t kind = r.Byte();
        const uint16_t terminal = static_cast<uint16_t>(3 + (kind & 1));
        switch ((kind >> 1) % 5) {
        case 0:
            lib.HostScreenChanged(static_cast<uint16_t>(terminal - 2), "STATUS LINE", kind & 0x80);
            break;
        case 1: {
            const size_t n = r.Take(buffer, r.Byte() * 2u);
            lib.TerminalData(terminal, buffer, static_cast<uint32_t>(n));
            break;
        }
        case 2: {
            const size_t n = r.Take(buffer, r.Byte() % 12);
            lib.TerminalInit(terminal, n ? buffer : nullptr, static_cast<uint32_t>(n));
            break;
        }
        case 3:
            lib.TerminalReset(terminal, nullptr, 0);
            break;
        default: {
            // Editor commands and the debug level (the traces of everything after it); never the debug file
            // command, which would write wherever its name pointed.
            const uint8_t length = r.Byte();
            if (length & 0x80) {
                const char level[3] = {'d', static_cast<char>('0' + length % 10), 0};
                lib.ConsoleCommand(level);
                break;
            }
            char line[260] = {'T'};
            const size_t n = r.Take(reinterpret_cast<uint8_t*>(line + 1), length);
            line[1 + n] = 0;
            lib.ConsoleCommand(line);
            break;
        }
        }
    }
    return 0;
}
