// Fuzz target: screen-set files written, then read back. A set built from the input (the local screen, host
// screens and their terminal screens, each with text, status line, attributes with words, colours, copy-rule
// names and cells, cursor and status) must come back from its file the same; and a file of any bytes, once
// read, must write a file that reads back as the same set and writes the same bytes again.
//
// Input: a mode byte. Mode bit 0 clear: a built set, screen by screen: a kind byte (bit 0: host screen, else
// terminal screen of the last host screen; bit 1: named), a 7-byte name, 16-bit status, 16-bit cursor, a count
// of text runs (16-bit position, length, bytes) and a count of attributes (16-bit position gap, 32-bit word,
// colour, name length and name). Mode bit 0 set: the rest is the file.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "foundation/console/DebugInterface.h"
#include "hostemu/emvorn/Vorn.h"
#include "hostemu/emvorn/VornRecordCells.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kArea = vorncells::kArea;

struct Cfg : TerminalProtocolCfg {
    uint8_t GetAppNumber() override { return 1; }
    uint16_t GetFirstTerminal() override { return 1; }
    uint16_t GetLastTerminal() override { return 1; }
    bool AllowNullInFields() override { return false; }
};

const std::string& Directory()
{
    static std::string dir;
    if (dir.empty()) {
        char name[] = "/tmp/olv_fuzz_qwx_files_XXXXXX";
        if (mkdtemp(name)) {
            dir = name;
        }
    }
    return dir;
}

Bytes ReadFile(const std::string& path)
{
    Bytes out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
            out.insert(out.end(), chunk, chunk + n);
        }
        std::fclose(f);
    }
    return out;
}

// One screen as the file can carry it.
struct Attr {
    uint16_t position;
    uint32_t word;  // bits 0 to 23, the cell and terminal-side bits included
    uint8_t fg;
    std::string name;
};
struct Screen {
    int16_t number;
    uint16_t hostNumber;
    std::string name;
    bool unnamed;  // no name at all: the file names it after its number
    uint32_t status;
    uint16_t cursor;
    Bytes cells;  // kArea
    std::vector<Attr> attributes;
};

std::vector<Screen> Flatten(const VornSetScreen* set)
{
    std::vector<Screen> out;
    auto add = [&out](const VornSetScreen* s) {
        // A name as far as its first NUL, without trailing blanks (a file cannot carry them).
        std::string name(s->name, strnlen(s->name, 7));
        while (!name.empty() && name.back() == ' ') {
            name.pop_back();
        }
        Screen f{s->number, s->hostNumber, name, s->name[0] == 0, s->record.status & 0xFFF, s->record.cursor,
                 Bytes(kArea), {}};
        for (uint32_t p = 0; p < kArea; ++p) {
            f.cells[p] = vorncells::Get(&s->record, p);
        }
        size_t guard = 0;
        for (const AttributeNode* a = s->record.attributes; a && guard < 100000; a = a->next, ++guard) {
            uint32_t w = a->attr & 0xFFFFFF;
            w = a->occupiesCell ? (w | HSA_SS_CELL) : (w & ~static_cast<uint32_t>(HSA_SS_CELL));
            w = a->terminalSide ? (w | HSA_SS_TERMINAL) : (w & ~static_cast<uint32_t>(HSA_SS_TERMINAL));
            f.attributes.push_back({a->position, w, a->fg >= '0' ? a->fg : static_cast<uint8_t>(HSR_NO_COLOUR),
                                    std::string(a->name, strnlen(a->name, sizeof a->name))});
        }
        FUZZ_CHECK(guard < 100000);
        out.push_back(f);
    };
    for (const VornSetScreen* h = set; h; h = h->next) {
        add(h);
        for (const VornSetScreen* t = h->terminals; t; t = t->next) {
            add(t);
        }
    }
    return out;
}

// A screen without a name is written under its number.
void NameUnnamed(std::vector<Screen>& screens)
{
    for (Screen& e : screens) {
        if (e.unnamed && e.number != 0) {
            char name[16];
            std::snprintf(name, sizeof name, e.number > 0 ? "hscr%02d" : "tscr%02d", e.number < 0 ? -e.number : e.number);
            e.name = std::string(name).substr(0, 7);
        }
    }
}

bool SameAttr(const Attr& a, const Attr& b)
{
    return a.position == b.position && a.word == b.word && a.fg == b.fg && a.name == b.name;
}

// Two sets are the same screen for screen: numbering, names, status, cursor, every cell, and the attributes.
void CheckSame(const std::vector<Screen>& a, const std::vector<Screen>& b)
{
    FUZZ_CHECK(a.size() == b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        FUZZ_CHECK(a[i].number == b[i].number && a[i].hostNumber == b[i].hostNumber);
        FUZZ_CHECK(a[i].name == b[i].name);
        FUZZ_CHECK(a[i].status == b[i].status);
        FUZZ_CHECK(a[i].cursor == b[i].cursor);
        FUZZ_CHECK(a[i].cells == b[i].cells);
        FUZZ_CHECK(a[i].attributes.size() == b[i].attributes.size());
        for (size_t k = 0; k < a[i].attributes.size(); ++k) {
            FUZZ_CHECK(SameAttr(a[i].attributes[k], b[i].attributes[k]));
        }
    }
}

VornSetScreen* NewScreen(Vorn& lib, int16_t number, uint16_t hostNumber)
{
    VornSetScreen* s = new VornSetScreen();
    lib.ClearRecord(&s->record);
    s->number = number;
    s->hostNumber = hostNumber;
    return s;
}

// A set from the input, holding only what a file can carry: text cells empty or from 32 up, attributes in
// position order on the screen (a cell-taking one on an empty cell), colours '/' or from '0' up.
VornSetScreen* Build(Vorn& lib, FuzzBytes& in, std::vector<Screen>* expected)
{
    VornSetScreen* local = NewScreen(lib, 0, 0);
    std::strcpy(local->name, "local");
    VornSetScreen* host = local;
    VornSetScreen* lastHost = local;
    int16_t hosts = 0;
    for (int screens = 0; in.Left() > 0 && screens < 12; ++screens) {
        const uint8_t kind = in.Byte();
        VornSetScreen* s = nullptr;
        if (kind & 1) {
            ++hosts;
            s = NewScreen(lib, hosts, static_cast<uint16_t>(hosts));
            lastHost->next = s;
            lastHost = host = s;
        } else {
            int16_t lowest = 0;
            VornSetScreen** tail = &host->terminals;
            while (*tail) {
                lowest = (*tail)->number;
                tail = &(*tail)->next;
            }
            s = NewScreen(lib, static_cast<int16_t>(lowest - 1), host->hostNumber);
            *tail = s;
        }
        const std::string name = in.TakeString(7);
        if (kind & 2) {
            for (size_t i = 0; i < name.size() && i < 7; ++i) {
                s->name[i] = static_cast<char>(0x21 + static_cast<uint8_t>(name[i]) % 0x5E);
            }
        }
        s->record.status = in.U16() & 0xFFF;
        s->record.cursor = static_cast<uint16_t>(in.U16() % HOST_SCREEN_SIZE);
        const uint8_t runs = in.Byte() % 16;
        for (uint8_t r = 0; r < runs; ++r) {
            uint32_t at = in.U16() % kArea;
            for (uint8_t c : in.Take(in.Byte())) {
                vorncells::Put(&s->record, at, c < 32 ? 0 : c);
                at = (at + 1) % kArea;
            }
        }
        const uint8_t count = in.Byte() % 32;
        AttributeNode** tail = &s->record.attributes;
        uint32_t position = 0;
        for (uint8_t k = 0; k < count; ++k) {
            position += in.U16() % 200;
            if (position >= static_cast<uint32_t>(HOST_SCREEN_SIZE)) {
                break;
            }
            AttributeNode* a = lib.AllocAttributeNode();
            FUZZ_CHECK(a != nullptr);
            a->position = static_cast<uint16_t>(position);
            a->attr = in.U32() & 0xFFFFFF;
            a->occupiesCell = (a->attr & HSA_SS_CELL) ? 1 : 0;
            a->terminalSide = (a->attr & HSA_SS_TERMINAL) ? 1 : 0;
            const uint8_t fg = in.Byte();
            a->fg = fg < '0' ? HSR_NO_COLOUR : fg;
            a->bg = HSR_NO_COLOUR;
            const std::string rule = in.TakeString(in.Byte() % 9);
            for (size_t i = 0; i < rule.size(); ++i) {
                a->name[i] = static_cast<char>(0x21 + static_cast<uint8_t>(rule[i]) % 0x5E);
            }
            if (a->occupiesCell) {
                vorncells::Put(&s->record, position, 0);
            }
            *tail = a;
            tail = &a->next;
        }
    }
    *expected = Flatten(local);
    return local;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& dir = Directory();
    FUZZ_CHECK(!dir.empty());
    const std::string first = dir + "/first.qwx", second = dir + "/second.qwx", third = dir + "/third.qwx";
    Cfg cfg;
    Vorn lib(&cfg);
    // The library's console lines ("System saved as ...") go nowhere.
    DebugBase quiet;
    lib.SetConsole(&quiet);
    lib.Initialize("", "");
    FuzzBytes in(data, size);
    const uint8_t mode = in.Byte();
    VornSetScreen* set = nullptr;
    VornSetScreen* back = nullptr;
    std::vector<Screen> expected;
    if (mode & 1) {
        // Any file: what it reads as is a set that a file carries exactly, its attributes in position order.
        const Bytes file = in.Rest();
        FILE* f = std::fopen(first.c_str(), "wb");
        FUZZ_CHECK(f != nullptr);
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
        const int result = lib.ReadScreenSet(first.c_str(), &set);
        FUZZ_CHECK(result == 0 || result == -12);
        expected = Flatten(set);
        for (Screen& e : expected) {
            std::stable_sort(e.attributes.begin(), e.attributes.end(),
                             [](const Attr& x, const Attr& y) { return x.position < y.position; });
        }
    } else {
        set = Build(lib, in, &expected);
    }
    NameUnnamed(expected);
    FUZZ_CHECK(lib.WriteScreenSet(second.c_str(), set) == 0);
    FUZZ_CHECK(lib.ReadScreenSet(second.c_str(), &back) == 0);
    CheckSame(expected, Flatten(back));
    // Written again, the set gives the same bytes; once more for a set read from any file, whose names may be
    // blanks that a file gives back as no name.
    FUZZ_CHECK(lib.WriteScreenSet(third.c_str(), back) == 0);
    if (mode & 1) {
        lib.FreeScreenSet(&set);
        FUZZ_CHECK(lib.ReadScreenSet(third.c_str(), &set) == 0);
        FUZZ_CHECK(lib.WriteScreenSet(second.c_str(), set) == 0);
    }
    FUZZ_CHECK(ReadFile(second) == ReadFile(third));
    lib.FreeScreenSet(&set);
    lib.FreeScreenSet(&back);
    return 0;
}
