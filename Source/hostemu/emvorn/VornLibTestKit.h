// A Vorn library wired to the Vorn terminal's portable core, for tests and the benchmark: a small emulation
// that converts fixture screens into the library's host screen record and keeps the responses, and a
// transport that hands every record to the terminal as host data and every terminal reply back to the library.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/console/DebugInterface.h"
#include "hostemu/emvorn/Vorn.h"
#include "vorn/VornMemoryTerminal.h"

// A host screen as an emulation's converter sees it: text and attributes in ascending position order.
struct FixtureAttribute {
    uint16_t position;
    uint32_t word;
    int8_t cell = 1;
    uint8_t fg = '/', bg = '/';
    std::string valid;
};

struct FixtureScreen {
    std::string text;                  // up to 1,920 characters, row-major; shorter is padded with NULs
    std::vector<FixtureAttribute> attributes;
    uint16_t cursor = 0;
    uint32_t status = 0;
    std::string statusLine;

    // Puts text at row, column (0-based).
    FixtureScreen& At(int row, int column, const std::string& s)
    {
        const size_t at = static_cast<size_t>(row) * 80 + column;
        if (text.size() < at + s.size())
            text.resize(at + s.size(), '\0');
        text.replace(at, s.size(), s);
        return *this;
    }
    FixtureScreen& Attr(int row, int column, uint32_t word, int8_t cell = 1)
    {
        FixtureAttribute a;
        a.position = static_cast<uint16_t>(row * 80 + column);
        a.word = word;
        a.cell = cell;
        attributes.push_back(a);
        std::sort(attributes.begin(), attributes.end(),
                  [](const FixtureAttribute& x, const FixtureAttribute& y) { return x.position < y.position; });
        return *this;
    }
    // A protected label followed by an unprotected field of `length` cells holding `value`.
    FixtureScreen& Prompt(int row, int column, const std::string& label, int length, const std::string& value,
                          uint32_t entryWord = 0x82)
    {
        Attr(row, column, 0x0);
        At(row, column + 1, label);
        const int field = column + 1 + static_cast<int>(label.size());
        Attr(row, field, entryWord);
        At(row, field + 1, value + std::string(length - value.size(), ' '));
        Attr(row, field + 1 + length, 0x0);
        return *this;
    }
};

class FixtureEmulation : public TerminalProtocolCbIntf, public TerminalProtocolCfg {
public:
    FixtureEmulation(uint16_t first = 1, uint16_t last = 1) : m_firstTerminal(first), m_lastTerminal(last) {}
    Vorn* lib = nullptr;
    const FixtureScreen* screen = nullptr;
    std::vector<std::string> responses;  // "key|cursor|status|text of modified attributes"
    std::vector<HostScreenRecord> responseRecords;
    int locks = 0, unlocks = 0, closed = 0, initialized = 0;
    bool allowNul = false;

    // TerminalProtocolCfg
    uint8_t GetAppNumber() override { return 1; }
    uint16_t GetFirstTerminal() override { return m_firstTerminal; }
    uint16_t GetLastTerminal() override { return m_lastTerminal; }
    bool AllowNullInFields() override { return allowNul; }

    // TerminalProtocolCbIntf
    const char* GetApplicationName() override { return "fixture"; }
    const char* GetName() override { return "5250"; }
    int TerminalClosed(uint16_t terminal) override { return ++closed, 0; }
    int TerminalInitialized(uint16_t terminal) override { return ++initialized, 0; }
    int ReceiveFromEmulation(uint16_t terminal) override
    {
        if (!screen)
            return 0;
        HostScreenRecord* rec = lib->GetHostScreen(terminal);
        for (size_t i = 0; i < screen->text.size() && i < HOST_SCREEN_SIZE; ++i)
            rec->text[i] = static_cast<uint8_t>(screen->text[i]);
        for (const FixtureAttribute& a : screen->attributes) {
            AttributeNode* node = lib->AddAttributeEx(rec, a.position, a.word, a.fg, a.bg, a.valid.data(),
                                                      static_cast<uint8_t>(a.valid.size()), a.cell);
            if (node && a.cell && a.position < HOST_SCREEN_SIZE)
                rec->text[a.position] = 0;
        }
        Vorn::ReverseAttributes(rec);
        rec->cursor = screen->cursor;
        rec->cursorRow = static_cast<uint8_t>(screen->cursor / 80 + 1);
        rec->cursorColumn = static_cast<uint8_t>(screen->cursor % 80 + 1);
        rec->status |= screen->status;
        return 0;
    }
    int SendToEmulation(uint16_t terminal) override
    {
        HostScreenRecord* rec = lib->GetResponseScreen();
        if (!rec)
            return 1;
        std::string fields;
        for (const AttributeNode* a = rec->attributes; a; a = a->next) {
            if (!(a->attr & HSA_MDT))
                continue;
            const uint32_t start = a->position + (a->occupiesCell ? 1u : 0u);
            const uint32_t end = a->next ? a->next->position : HOST_SCREEN_SIZE;
            std::string t(reinterpret_cast<const char*>(rec->text + start), end - start);
            for (char& c : t)
                if (c == 0)
                    c = '_';
            fields += "[" + std::to_string(a->position) + ":" + t + "]";
        }
        char head[64];
        std::snprintf(head, sizeof head, "%d|%d|%04x|", rec->key, rec->cursor, rec->status);
        responses.push_back(head + fields);
        return 0;
    }
    int LockLibrary() override { return ++locks, 0; }
    int UnlockLibrary() override { return ++unlocks, 0; }

private:
    uint16_t m_firstTerminal, m_lastTerminal;
};

// The transport: records go to the terminal as host messages; the terminal's replies come back as data.
class TerminalLoop : public TerminalTransportIntf {
public:
    explicit TerminalLoop(VornMemoryTerminal* t) : term(t) {}
    VornMemoryTerminal* term;
    std::vector<std::string> records;   // 'H' texts in order
    std::vector<char> controls;         // 'I' and 'A' in order
    size_t bytes = 0;

    int RegisterCallback(TerminalTransportCbIntf*) override { return 0; }
    int UnregisterCallback() override { return 0; }
    int Connect() override { return 0; }
    int Disconnect() override { return 0; }
    const char* GetName() override { return "loop"; }
    int Abort(uint16_t) override { return controls.push_back('A'), 0; }
    int Initialize(uint16_t) override { return controls.push_back('I'), 0; }
    int SendMessage(uint16_t, const uint8_t* data, uint32_t length) override
    {
        records.emplace_back(reinterpret_cast<const char*>(data), length);
        bytes += length;
        if (term)
            term->Host(records.back());
        return 0;
    }
    void ConsoleCommand(const char*) override {}
};

// Library, emulation, transport and terminal together.
struct VornPair {
    explicit VornPair(VornLibSettings settings = VornLibSettings(), uint16_t rows = 24, uint16_t columns = 80,
                      uint16_t first = 1, const char* dataDirectory = nullptr)
        : emulation(first, first), loop(&terminal), source(settings), lib(&emulation, &source)
    {
        terminal.m_cfg.modelDigit = '1';
        terminal.m_cfg.fillchar = ' ';
        terminal.keepLog = false;
        terminal.Resize(rows, columns);
        terminal.StartLikeTheSession();
        emulation.lib = &lib;
        lib.RegisterCallback(&emulation);
        lib.SetTransport(&loop);
        if (dataDirectory)
            lib.SetDataDirectory(dataDirectory);
        lib.Initialize("5250 Emulation", "Initializing...");
        terminal.RunHost();
        lib.TerminalInit(first, nullptr, 0);
        Pump();
    }

    struct FixedSettings : VornSettingsSource {
        explicit FixedSettings(const VornLibSettings& s) : settings(s) {}
        void Read(uint8_t, VornLibSettings* out) override { *out = settings; }
        VornLibSettings settings;
    };

    // Runs the terminal on what it received and hands its replies to the library until both are quiet.
    void Pump()
    {
        for (int round = 0; round < 16; ++round) {
            terminal.RunHost();
            if (replied >= terminal.sent.size())
                return;
            while (replied < terminal.sent.size()) {
                const std::string& r = terminal.sent[replied++];
                lib.TerminalData(emulation.GetFirstTerminal(), reinterpret_cast<const uint8_t*>(r.data()),
                                 static_cast<uint32_t>(r.size()));
            }
        }
    }

    int Show(const FixtureScreen& s)
    {
        emulation.screen = &s;
        const size_t before = loop.records.size();
        const int result = lib.HostScreenChanged(1, s.statusLine.c_str(), 1);
        lastRecords.assign(loop.records.begin() + static_cast<long>(before), loop.records.end());
        Pump();
        emulation.screen = nullptr;  // the screen may be a temporary of the caller
        return result;
    }

    std::string LastStream() const
    {
        std::string all;
        for (const std::string& r : lastRecords)
            all += r;
        return all;
    }

    FixtureEmulation emulation;
    VornMemoryTerminal terminal;
    TerminalLoop loop;
    FixedSettings source;
    Vorn lib;
    size_t replied = 0;
    std::vector<std::string> lastRecords;
};

// What the terminal shows: the fields of its displayed page by position (numbers may differ between two
// roads to the same page) and the rows of its screen. Blank and empty cells count alike, and so do the S and F
// bytes with and without their '@' base bit (a fixed field defined with 'f' holds neither).
inline std::string TerminalPicture(VornMemoryTerminal& t)
{
    std::vector<std::string> fields;
    if (VornPage* page = t.DisplayedPage()) {
        for (VornField* f : page->fields) {
            if (!f)
                continue;
            std::string text;
            if (f->text)
                for (uint32_t i = 0; i < f->text->capacity; ++i) {
                    const uint16_t ch = f->text->cells[i].ch;
                    text += ch == 0 ? ' ' : (ch < 0x80 ? static_cast<char>(ch) : '?');
                }
            while (!text.empty() && text.back() == ' ')
                text.pop_back();
            char head[96];
            std::snprintf(head, sizeof head, "%02u,%02u len %u attr %06x fg %u bg %u match %u:", f->row, f->column,
                          f->length, f->attributes & 0x00FFFFFFu & ~(VORN_ATTR_MDT | 0x4040u), f->foreground, f->background,
                          f->MatchKind());
            fields.push_back(head + text);
        }
    }
    std::sort(fields.begin(), fields.end());
    std::string out;
    for (const std::string& f : fields)
        out += f + "\n";
    for (uint32_t r = 0; r < t.m_rows; ++r)
        out += "|" + t.Row(r) + "|\n";
    return out;
}

// An empty directory of the test's own under the system's temporary directory.
inline std::filesystem::path FreshTestDirectory(const std::string& prefix, const std::string& test)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / (prefix + "_" + test);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// The library's console output, kept as text.
class CapturedConsole : public DebugBase {
public:
    int VPrintf(const char* format, va_list args) override
    {
        char text[4096];
        const int n = std::vsnprintf(text, sizeof text, format, args);
        out += text;
        return n;
    }
    std::string out;
};

// One console command to the library; its answer.
inline std::string Command(VornPair& pair, CapturedConsole& console, const std::string& command)
{
    console.out.clear();
    pair.lib.ConsoleCommand(command.c_str());
    return console.out;
}
