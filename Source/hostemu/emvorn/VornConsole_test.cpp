// The library's console: terminal states, pages, the debug file and the screen editor's encoding.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "hostemu/emvorn/VornLibTestKit.h"

// Drives the console through one terminal pair and compares what it prints. Each test puts a
// CapturedConsole on the library, sends commands through Command and looks for the expected text
// in the answer. Between them they cover the terminal and page commands, the move of output to a
// file and back, and the encoded lines the editor receives.
TEST(VornConsole, CommandsShowTheTerminalAndItsPages)
{
    VornPair pair;
    CapturedConsole console;
    pair.lib.SetConsole(&console);
    FixtureScreen s;
    // The attribute at row 2, column 6 is position 2 * 80 + 6 = 166, which the "a1" answer below
    // must show.
    s.Attr(0, 0, 0x0).At(0, 1, "TITLE").Prompt(2, 0, "Name:", 6, "AB");
    pair.Show(s);
    const struct {
        const char* command;
        const char* expected;  // a part of the answer
    } cases[] = {
        {"e1", "Terminal 1 status: (0x41) ONLINE RKB pm: 00000000000000000000\n"},
        {"c1", "V6.9\n\n                     Page size: 80 x 24\n       Maximum fields per page: 208\n"},
        {"p1", "cpage 0:00 spages\n"},
        {"p1 99", "?illegal page number 99\n"},
        {"p1 5", "Page 5 not saved\n"},
        {"h1", "Screen status: (0x0000) @: 0, F: -1\n"},
        {"f1", " 2: @= 2, 7, (CH) EN ECHO ALPHA ATAB NORM s=6, 'AB    '\n"},
        {"a1", " 2: @= 166, (0x0082) EN ECHO ATAB\n"},
        {"e2", "Bad terminal 2\n"},
        {"T", "No QWD/O!!\n"},
        {"Tx", "No QWD/O!!\n"},
        {"d3", "Debug level = 3\n"},
        {"?", "EMVORN Debug commands:\n"},
    };
    // Only a part of each answer is compared, so text around it may vary. The cases share one
    // library, and "d3" leaves its level set.
    for (const auto& c : cases)
        EXPECT_NE(std::string::npos, Command(pair, console, c.command).find(c.expected)) << c.command << ": " << console.out;
    // Undoes "d3" before the records are counted.
    pair.lib.SetDebugLevel(0);
    // m sends its text as commands.
    const size_t before = pair.loop.records.size();
    // Everything after the first blank is sent as it stands, so one record holding just "#" must
    // follow.
    Command(pair, console, "m1 #");
    ASSERT_EQ(before + 1, pair.loop.records.size());
    EXPECT_EQ("#", pair.loop.records.back());
}

TEST(VornConsole, TheDebugFileLiesInTheDataDirectoryUntilOutputReturns)
{
    const std::filesystem::path dir = FreshTestDirectory("olv_vorn_console", "file");
    VornPair pair(VornLibSettings(), 24, 80, 1, dir.string().c_str());
    CapturedConsole console;
    pair.lib.SetConsole(&console);
    Command(pair, console, "@trace.txt");
    Command(pair, console, "e1");
    // With the file open, the answer to "e1" must not reach the console.
    EXPECT_EQ("", console.out);
    // Closing the file also flushes it, so the read below finds the whole answer.
    Command(pair, console, "@");
    EXPECT_NE(std::string::npos, Command(pair, console, "e1").find("Terminal 1 status"));
    {
        // The block closes the stream before the directory is removed; Windows does not delete a
        // file that is still open.
        std::ifstream in(dir / "trace.txt");
        const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(std::string::npos, file.find("Terminal 1 status"));
    }
    std::filesystem::remove_all(dir);
}

TEST(VornConsole, TheEditorGetsScreensAsEncodedLines)
{
    const std::filesystem::path dir = FreshTestDirectory("olv_vorn_console", "editor");
    VornLibSettings settings;
    // Without this setting every 'T' command is answered with "No QWD/O!!".
    settings.qwdo = true;
    VornPair pair(settings, 24, 80, 1, dir.string().c_str());
    CapturedConsole console;
    pair.lib.SetConsole(&console);
    FixtureScreen s;
    // The attribute at row 2, column 40 is cell 200, right after the blanks. X and Y fill 201 and
    // 202, which leaves 1,797 NULs of the 2,000 cells: one written as 00, then 1,796 repeats, 0704
    // in hex.
    s.At(0, 0, std::string(200, ' ')).Attr(2, 40, 0x0).At(2, 41, "XY");
    pair.Show(s);
    const std::string out = Command(pair, console, "Tt1");
    // 200 blanks: the blank, then 199 repeats in four hex digits; the attribute's cell, XY, then NULs to the end.
    EXPECT_EQ(0u, out.find("^Bt\n^BA200 0 1 0 /\n^BC0000\n^BD0\n^BE-1\n^BG1 69 80 24\n^BF20#00c700585900#0704")) << out;
    EXPECT_NE(std::string::npos, out.find("\n^B*\n"));
    // The pair has one terminal, so number 2 is refused before any screen is looked up.
    EXPECT_EQ("No host screen for terminal 2\n", Command(pair, console, "Th2"));
    EXPECT_NE(std::string::npos, Command(pair, console, "Tq").find("--- Internal commands"));
    std::filesystem::remove_all(dir);
}
