// Screen-set files: a set written and read back is the same set; damaged and missing files are errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hostemu/emvorn/VornLibTestKit.h"

namespace {

class ScreenSetFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = FreshTestDirectory("olv_qwx", ::testing::UnitTest::GetInstance()->current_test_info()->name());
        lib.SetDataDirectory(dir.string().c_str());
        lib.Initialize("", "");
    }
    void TearDown() override
    {
        lib.FreeScreenSet(&set);
        lib.FreeScreenSet(&back);
        std::filesystem::remove_all(dir);
    }

    VornSetScreen* Screen(int16_t number, const char* name)
    {
        VornSetScreen* s = new VornSetScreen();
        lib.ClearRecord(&s->record);
        s->number = number;
        std::snprintf(s->name, sizeof s->name, "%s", name);
        return s;
    }
    AttributeNode* Attr(VornSetScreen* s, uint16_t position, uint32_t word, int8_t cell, uint8_t fg = '/',
                        const char* name = "")
    {
        AttributeNode* a = lib.AllocAttributeNode();
        a->position = position;
        a->attr = word;
        a->occupiesCell = cell;
        a->terminalSide = (word & HSA_SS_TERMINAL) ? 1 : 0;
        a->fg = fg;
        a->bg = '/';
        std::strncpy(a->name, name, sizeof a->name);
        AttributeNode** tail = &s->record.attributes;
        while (*tail)
            tail = &(*tail)->next;
        *tail = a;
        if (cell)
            s->record.text[position] = 0;
        return a;
    }
    static void Text(VornSetScreen* s, int row, int column, const char* t)
    {
        std::memcpy(s->record.text + row * 80 + column, t, std::strlen(t));
    }
    static std::string Describe(const VornSetScreen* set)
    {
        std::string out;
        auto one = [&](const VornSetScreen* s) {
            char head[80];
            std::snprintf(head, sizeof head, "#%d '%s' cursor %d status %x\n", s->number, s->name, s->record.cursor,
                          s->record.status);
            out += head;
            for (const AttributeNode* a = s->record.attributes; a; a = a->next) {
                std::snprintf(head, sizeof head, "  @%d %06x cell %d term %d fg %d name '%.8s'\n", a->position,
                              a->attr & 0xFFFFFF & ~(HSA_SS_CELL | HSA_SS_TERMINAL), a->occupiesCell, a->terminalSide,
                              a->fg, a->name);
                out += head;
            }
            for (int i = 0; i < HOST_SCREEN_SIZE; ++i)
                out += s->record.text[i] ? static_cast<char>(s->record.text[i]) : '.';
            out += "|" + std::string(s->record.statusLine, strnlen(s->record.statusLine, 80)) + "\n";
        };
        for (const VornSetScreen* h = set; h; h = h->next) {
            one(h);
            for (const VornSetScreen* t = h->terminals; t; t = t->next)
                one(t);
        }
        return out;
    }
    std::string PathOf(const char* name) { return lib.SetFilePath(name); }
    void WriteBytes(const std::string& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    FixtureEmulation emulation;
    Vorn lib{&emulation};
    std::filesystem::path dir;
    VornSetScreen* set = nullptr;
    VornSetScreen* back = nullptr;
};

}  // namespace

TEST_F(ScreenSetFiles, AWrittenSetReadsBackTheSame)
{
    set = Screen(0, "local");
    Text(set, 0, 0, "LOCAL RECORD");
    Attr(set, 100, 0x82 | HSA_SS_TERMINAL, 1, '/', "QTY");
    VornSetScreen* host = Screen(1, "ORDERS");
    set->next = host;
    Text(host, 0, 2, "ORDER ENTRY");
    Text(host, 4, 2, "Item:");
    Text(host, 4, 11, "A");
    Text(host, 4, 15, "B");               // a gap of three empty cells is written as an address
    Attr(host, 0, 0x1, 0);                // the word 1 form
    Attr(host, 327, 0x82, 1, '5', "ITEM");  // a colour and a rule name
    Attr(host, 340, 0x800000 | 0x200000, 0, '/', "MC");
    Attr(host, 900, 0x123456, 1);
    host->record.cursor = 328;
    host->record.status = 0x0111;
    std::memcpy(host->record.statusLine, "status text", 11);
    VornSetScreen* t1 = Screen(-1, "SCREEN-ONE");  // longer than seven: cut
    VornSetScreen* t2 = Screen(-2, "");
    host->terminals = t1;
    t1->next = t2;
    Text(t1, 0, 0, "Item?");
    Attr(t1, 6, 0x82 | HSA_SS_TERMINAL, 1, '/', "ITEM");
    Text(t2, 1, 0, "Second");
    t2->record.cursor = 81;

    const std::string path = PathOf("C:\\elsewhere\\orders.txt");
    ASSERT_EQ((dir / "orders.qwx").string(), path);
    ASSERT_EQ(0, lib.WriteScreenSet(path.c_str(), set));
    ASSERT_EQ(0, lib.ReadScreenSet(path.c_str(), &back));
    // The names as read: seven characters at most; a screen without a name gets its number.
    std::snprintf(t1->name, sizeof t1->name, "SCREEN-");
    std::snprintf(t2->name, sizeof t2->name, "tscr02");
    EXPECT_EQ(Describe(set), Describe(back));
    // The three-cell gap became an address (25, row, column) in the file.
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(std::string::npos, bytes.find(std::string("A\x19") + "4" + static_cast<char>('0' + 15) + "B"));
}

// A file may give a screen's attributes in any order (an address can move back): written again, the set keeps
// every one of them, in position order, and reads back the same.
TEST_F(ScreenSetFiles, AttributesOutOfOrderAreAllWrittenInPositionOrder)
{
    // The host screen's content after its start code: text and attributes at address moves (25, row, column).
    auto at = [](int row, int column) { return std::string{'\x19', static_cast<char>('0' + row), static_cast<char>('0' + column)}; };
    auto word = [](int w) { return std::string{'\x1d', static_cast<char>(64 + w)}; };
    struct Case {
        const char* name;
        std::string content;
        std::vector<std::pair<int, int>> expected;  // position and word, in the order read back
    };
    const Case cases[] = {
        {"in order", at(0, 5) + word(3) + "ab" + at(0, 10) + word(2), {{5, 3}, {10, 2}}},
        {"one moved back", at(0, 10) + word(2) + "ab" + at(0, 5) + word(3), {{5, 3}, {10, 2}}},
        {"two behind a later one", at(2, 0) + word(7) + at(1, 0) + word(5) + at(0, 40) + word(6), {{40, 6}, {80, 5}, {160, 7}}},
        {"same place after a later one", at(1, 0) + word(4) + at(0, 3) + word(1 + 8) + at(0, 3) + word(2),
         {{3, 9}, {3, 2}, {80, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = PathOf("unordered");
        WriteBytes(path, std::string("\x12") + "HOST   " + c.content);
        ASSERT_EQ(0, lib.ReadScreenSet(path.c_str(), &set));
        ASSERT_EQ(0, lib.WriteScreenSet(path.c_str(), set));
        ASSERT_EQ(0, lib.ReadScreenSet(path.c_str(), &back));
        ASSERT_NE(back->next, nullptr);
        std::vector<std::pair<int, int>> got;
        for (const AttributeNode* a = back->next->record.attributes; a; a = a->next)
            got.emplace_back(a->position, static_cast<int>(a->attr & 0xFFFF));
        EXPECT_EQ(got, c.expected);
        lib.FreeScreenSet(&set);
        lib.FreeScreenSet(&back);
    }
}

// The cell an attribute takes holds no text, even where the file writes some there afterwards; the set then
// writes and reads back the same.
TEST_F(ScreenSetFiles, AnAttributesOwnCellHoldsNoText)
{
    const std::string path = PathOf("cells");
    // At 5 an entry attribute that takes a cell (word 0x80082 in the 24-bit form), "AB" after it, then "X" written
    // back over its cell.
    WriteBytes(path, std::string("\x12") + "HOST   " + "\x19" "05" + "\x1f\x42\x42\x40\x42" + "AB" + "\x19" "05" + "X");
    ASSERT_EQ(0, lib.ReadScreenSet(path.c_str(), &set));
    ASSERT_NE(set->next, nullptr);
    const HostScreenRecord& read = set->next->record;
    ASSERT_NE(read.attributes, nullptr);
    EXPECT_EQ(read.attributes->position, 5);
    EXPECT_EQ(read.attributes->occupiesCell, 1);
    EXPECT_EQ(read.text[5], 0);
    EXPECT_EQ(read.text[6], 'A');
    ASSERT_EQ(0, lib.WriteScreenSet(path.c_str(), set));
    ASSERT_EQ(0, lib.ReadScreenSet(path.c_str(), &back));
    EXPECT_EQ(Describe(set), Describe(back));
}

TEST_F(ScreenSetFiles, AFileThatStartsWithAHostScreenHasAnEmptyLocalScreen)
{
    const std::string path = PathOf("plain");
    WriteBytes(path, std::string("junk before\x12HOST1  hello\n world", 31));
    ASSERT_EQ(0, lib.ReadScreenSet(path.c_str(), &back));
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(0, back->number);
    EXPECT_STREQ("local", back->name);
    EXPECT_EQ(nullptr, back->record.attributes);
    EXPECT_EQ(0, back->record.text[0]);
    ASSERT_NE(nullptr, back->next);
    EXPECT_STREQ("HOST1", back->next->name);
    EXPECT_EQ(0, std::memcmp(back->next->record.text, "hello", 5));
    EXPECT_EQ(0, std::memcmp(back->next->record.text + 80, " world", 6));
}

TEST_F(ScreenSetFiles, DamagedFilesAreAnErrorAndWriteNothingPastARecord)
{
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"truncated word", std::string("\x12HOST1  \x1E\x41", 11)},
        {"word byte out of range", std::string("\x12HOST1  \x1D\x10", 10)},
        {"address past the screen", std::string("\x12HOST1  \x19\xFF\x30X", 12)},
        {"column past the row", std::string("\x12HOST1  \x19\x30\x90X", 12)},
        {"colour without an attribute", std::string("\x12HOST1  \x0E\x0C\x0C\x0C\x0C\x0C\x0C\x0C\x0C", 17)},
        {"name cut by the end", std::string("\x12HOST1  \x1C\x08" "AB", 12)},
        {"short screen name", std::string("\x12HO", 3)},
    };
    for (const auto& c : cases) {
        const std::string path = PathOf("damaged");
        WriteBytes(path, c.bytes);
        EXPECT_EQ(-12, lib.ReadScreenSet(path.c_str(), &back)) << c.name;
        ASSERT_NE(nullptr, back) << c.name;
        EXPECT_EQ(0, back->number) << c.name;
    }
    // Text running past the status line wraps to the start: 2,100 characters stay inside the record.
    const std::string path = PathOf("long");
    WriteBytes(path, "\x12LONG   " + std::string(2100, 'x'));
    EXPECT_EQ(0, lib.ReadScreenSet(path.c_str(), &back));
}

TEST_F(ScreenSetFiles, AMissingFileLeavesOnlyTheLocalScreen)
{
    const std::string path = PathOf("absent");
    EXPECT_NE(0, lib.ReadScreenSet(path.c_str(), &back));
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(nullptr, back->next);
    // Without a data directory no file name is made (never one relative to the current directory).
    Vorn bare(&emulation);
    EXPECT_EQ("", bare.SetFilePath("orders"));
}
