// Fuzz target: damaged host screen records and terminal replies through the Vorn library. The input is cut
// into settings bytes (a first byte 'Q' adds a screen-set file), terminal parameters, then records: a host
// screen (text, attributes with any word and position, cursor, status), a reply, a terminal initialisation,
// a reset, a line of the screen editor ('T' and the record's bytes: watch modes, transfers and their lines,
// set files in the run's own directory) or a debug level.
//
// Every response screen the library hands over for a reply is checked against the reply it came from: the
// status bits of a taken reply, the key, each field the reply gave data to holding that data as the padding
// rules say, no other cell changed, and the modified tag on the fields written. What a reply gives a field
// with hidden input never shows in the library's console output. The bytes 0xF1 to 0xF4 are kept for that
// hidden data alone: everywhere else in the input they are read as '.'.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "foundation/console/DebugInterface.h"
#include "hostemu/emvorn/Vorn.h"

namespace {

// Bytes no command of the library's own making holds (its binary values are small numbers: cursor positions,
// counts): two of them in a row in the console output can only be hidden data.
bool IsSecretByte(uint8_t c) { return c >= 0xF1 && c <= 0xF4; }
const uint8_t kSecret[] = {0xF1, 0xF2, 0xF3, 0xF4};

struct Reader {
    const uint8_t* p;
    size_t n;
    uint8_t Byte() { return n ? (--n, *p++) : 0; }
    uint16_t Word()
    {
        const uint16_t low = Byte();
        return static_cast<uint16_t>(low | (Byte() << 8));
    }
    size_t Take(uint8_t* out, size_t want)
    {
        const size_t k = want < n ? want : n;
        // Text and data: the bytes kept for hidden data are not among them.
        for (size_t i = 0; i < k; ++i) {
            const uint8_t c = Byte();
            out[i] = IsSecretByte(c) ? '.' : c;
        }
        return k;
    }
};

// What a reply must do to the response screen, read from the reply and the terminal's state before it.
struct ExpectedReply {
    bool known = false;  // a reply of the kinds checked here (not local input, not for a pending milestone)
    bool taken = false;
    bool errorKey = false;
    int key = 0;
    std::map<int, std::vector<uint8_t>> fields;  // field number -> its text afterwards
};

const VornFieldNode* PageField(const VornPageBlock* page, int number)
{
    const VornFieldNode* found = nullptr;
    for (const VornFieldNode* f = page ? page->fields : nullptr; f; f = f->next) {
        if (f->number == number && f->state != VS_DELETE) {
            found = f;
        }
    }
    return found;
}

// Reads the reply as the library does; the data given to fields with hidden input become the marker.
ExpectedReply ReadReply(const VornTerm* term, uint8_t* p, uint32_t n)
{
    ExpectedReply out;
    if (!term || !(term->flags & VT_ONLINE) || (term->flags & VT_PARAM) || !term->buffer) {
        return out;
    }
    if (term->milestone) {
        if (n >= 3 && p[0] == 'N' && p[1] == '1' && p[2] >= term->milestone) {
            p += 3;
            n -= 3;
        } else if (term->version < 40 && term->milestone < 'B') {
        } else {
            out.known = true;  // not taken
            return out;
        }
    } else if (n >= 2 && p[0] == 'N') {
        const uint32_t skip = 2 + static_cast<uint32_t>(p[1] > '0' ? p[1] - '0' : 0);
        p += skip < n ? skip : n;
        n -= skip < n ? skip : n;
    }
    if (n > 0 && p[0] == 'L') {
        return out;
    }
    out.known = true;
    if (n == 0) {
        return out;
    }
    const VornPageBlock* page = term->buffer->page;
    uint32_t i = 1;
    switch (p[0]) {
    case '%':
        i = 2;
        break;
    case 'E':
    case 'F':
    case 'f':
        if (n < 2) {
            return out;
        }
        out.errorKey = p[0] == 'E';
        out.key = static_cast<int>(p[1]) - '0';
        i = p[0] == 'f' ? 4 : 3;
        break;
    default:
        return out;
    }
    out.taken = true;
    const uint32_t maxFields = page ? page->maxFields : term->maxFields;
    while (i < n && p[i] == '=' && n - i > 2) {
        if (p[i + 1] == '/') {
            i += (p[i + 2] == '1' && i + 3 < n) ? 4 : 3;
            continue;
        }
        const int number = static_cast<int>(p[i + 1]) - '0';
        if (number < 0 || number >= static_cast<int>(maxFields)) {
            i += 2;
            continue;
        }
        const int size = static_cast<int>(p[i + 2]) - '0';
        if (size < 0 || size > 80) {
            i += 3;
            continue;
        }
        const uint32_t count = static_cast<uint32_t>(size) <= n - i - 3 ? static_cast<uint32_t>(size) : n - i - 3;
        uint8_t* data = p + i + 3;
        const VornFieldNode* f = PageField(page, number);
        if (f) {
            if (f->s & 0x08) {
                for (uint32_t k = 0; k < count; ++k) {
                    data[k] = kSecret[k % sizeof kSecret];
                }
            }
            // The field's text: empty, cut to its size, right-justified with its fill, or the data and empty
            // cells after them.
            std::vector<uint8_t> text(f->size, 0);
            if (count >= f->size) {
                std::memcpy(text.data(), data, f->size);
            } else if (count > 0 && (f->s & 0x10)) {
                std::memset(text.data(), (f->match & VM_ZEROFILL) ? '0' : ' ', f->size - count);
                std::memcpy(text.data() + f->size - count, data, count);
            } else {
                std::memcpy(text.data(), data, count);
            }
            out.fields[number] = text;
        }
        i += 3 + count;
    }
    return out;
}

bool HasSecret(const std::string& text)
{
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (IsSecretByte(static_cast<uint8_t>(text[i])) && IsSecretByte(static_cast<uint8_t>(text[i + 1]))) {
            return true;
        }
    }
    return false;
}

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
    int SendToEmulation(uint16_t terminal) override
    {
        HostScreenRecord* rec = lib->GetResponseScreen();
        FUZZ_CHECK(rec != nullptr);
        ++responses;
        if (!reply || !reply->taken || terminal != replyTerminal) {
            return 0;
        }
        // The response to the reply being taken: the screen buffer's own record.
        // The library names its terminals by their index, counted from 1.
        const VornTerm* term = lib->Terminal(terminal);
        FUZZ_CHECK(term && term->buffer && rec == &term->buffer->record);
        FUZZ_CHECK(rec->status & HSR_LOCK);
        FUZZ_CHECK(!(rec->status & HSR_QUEUE));
        FUZZ_CHECK(((rec->status & HSR_FLUSHQ) != 0) == reply->errorKey);
        FUZZ_CHECK(rec->statusLine[0] == 0);
        FUZZ_CHECK(rec->key == static_cast<int8_t>(reply->key));
        // A damaged record (its attributes out of order, as a host screen of either terminal, a set file or the
        // page cache may have left it): the library's walk may stop before a field.
        bool attributesOrdered = true;
        for (const AttributeNode* a = rec->attributes; a && a->next; a = a->next)
            attributesOrdered = attributesOrdered && a->position < a->next->position;
        // The fields the reply wrote, and nothing else.
        std::vector<bool> written(HOST_SCREEN_SIZE, false);
        const VornPageBlock* page = term->buffer->page;
        for (const VornFieldNode* f = page ? page->fields : nullptr; f; f = f->next) {
            const auto given = reply->fields.find(f->number);
            if (f->state == VS_DELETE || given == reply->fields.end() || PageField(page, f->number) != f) {
                continue;
            }
            if (f->position + f->size > HOST_SCREEN_SIZE) {
                continue;
            }
            const AttributeNode* a = rec->attributes;
            while (a && a->position != f->attrPosition) {
                a = a->next;
            }
            if (!a || !attributesOrdered) {
                continue;
            }
            FUZZ_CHECK(std::memcmp(rec->text + f->position, given->second.data(), f->size) == 0);
            FUZZ_CHECK(a->attr & HSA_MDT);
            for (uint32_t p = f->position; p < static_cast<uint32_t>(f->position) + f->size; ++p) {
                written[p] = true;
            }
        }
        // Cells of fields the walk reached but that are not checked above may change too; the rest stays.
        for (const VornFieldNode* f = page ? page->fields : nullptr; f; f = f->next) {
            if (f->state != VS_DELETE && reply->fields.count(f->number)) {
                for (uint32_t p = f->position; p < static_cast<uint32_t>(f->position) + f->size && p < HOST_SCREEN_SIZE; ++p) {
                    written[p] = true;
                }
            }
        }
        for (uint32_t p = 0; p < HOST_SCREEN_SIZE; ++p) {
            if (!written[p]) {
                FUZZ_CHECK(rec->text[p] == before[p]);
            }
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
    // The reply being given to the library, what it must do, and the buffer's text before it.
    const ExpectedReply* reply = nullptr;
    uint16_t replyTerminal = 0;
    std::vector<uint8_t> before;
    int responses = 0;
};

// The library's console output, kept until it is looked at.
class Sink : public DebugBase {
public:
    int VPrintf(const char* format, va_list args) override
    {
        char text[4096];
        const int n = std::vsnprintf(text, sizeof text, format, args);
        out.append(text, n < 0 ? 0 : (static_cast<size_t>(n) < sizeof text ? static_cast<size_t>(n) : sizeof text - 1));
        return n;
    }
    std::string out;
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
        std::string file(length < r.n ? length : r.n, '\0');
        r.Take(reinterpret_cast<uint8_t*>(&file[0]), file.size());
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
            const int index = terminal - emulation.GetFirstTerminal() + 1;
            const VornTerm* term = lib.Terminal(static_cast<uint16_t>(index));
            const ExpectedReply expected = ReadReply(term, buffer, static_cast<uint32_t>(n));
            emulation.reply = expected.known && !settings.s.qwdo ? &expected : nullptr;
            emulation.replyTerminal = static_cast<uint16_t>(index);
            if (term && term->buffer)
                emulation.before.assign(term->buffer->record.text, term->buffer->record.text + HOST_SCREEN_SIZE);
            lib.TerminalData(terminal, buffer, static_cast<uint32_t>(n));
            emulation.reply = nullptr;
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
        FUZZ_CHECK(!HasSecret(sink.out));
        sink.out.clear();
    }
    return 0;
}
