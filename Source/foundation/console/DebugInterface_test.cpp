/*
 * Checks the level filter, the exact layout of dumps, cloning and the fatal exit of the debug
 * printers. Most tests print through a ConsoleDebug into a RecordingConsole, whose text is then
 * compared as a whole or cut into rows by Lines. The death test uses a plain DebugInterface, since
 * Fatal ends the process.
 */
#include "foundation/console/DebugInterface.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "foundation/console/ConsoleDebug.h"

namespace {

// A console connection that keeps what it is given.
class RecordingConsole : public Console {
public:
    oslStatus Register() override { return OSL_OK; }
    oslStatus Unregister() override { return OSL_OK; }
    bool IsRegistered() override { return true; }
    int Printf(const char* format, ...) override {
        va_list a;
        va_start(a, format);
        int n = VPrintf(format, a);
        va_end(a);
        return n;
    }
    // Keeps at most 1023 characters of each call, while the result is the full formatted length.
    int VPrintf(const char* format, va_list args) override {
        char buf[1024];
        int n = vsnprintf(buf, sizeof buf, format, args);
        text += buf;
        return n;
    }
    std::string text;
};

// Splits at line feeds and keeps empty lines; a rest without a line feed counts as a line too. The
// blank lines around a hex dump therefore show up as empty entries.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i; (i = text.find('\n', start)) != std::string::npos; start = i + 1) lines.push_back(text.substr(start, i - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

}  // namespace

// At level 1 a message of level 2 is dropped, while levels 1 and 0 are printed.
TEST(DebugPrinter, PrintsOnlyUpToItsLevel) {
    RecordingConsole console;
    ConsoleDebug debug(&console, 1, 80, 15);
    debug.Print(2, "two %d", 2);
    EXPECT_EQ(console.text, "");
    debug.Print(1, "one %d", 1);
    debug.Print(0, "zero");
    EXPECT_EQ(console.text, "one 1zero");
    debug.SetLevel(0xFFFFFFFFu);
    debug.Print(0x80000000u, "high");  // levels compare unsigned
    EXPECT_EQ(console.text, "one 1zerohigh");
    // Oops has no level and adds its prefix and the line feed itself.
    debug.Oops("bad %s", "thing");
    EXPECT_EQ(console.text, "one 1zerohighOops:bad thing\n");
}

TEST(DebugPrinter, HexDumpRowsHaveTheMarkerBehindTheHexColumns) {
    RecordingConsole console;
    ConsoleDebug debug(&console, 0, 80, 15);
    uint8_t bytes[20];
    // The first ten bytes are the letters A to J (0x41 to 0x4a), the other ten are 0x0a to 0x13,
    // which must show as dots.
    for (int i = 0; i < 20; ++i) bytes[i] = static_cast<uint8_t>(i < 10 ? 'A' + i : i);
    debug.HexDump(bytes, 20, false);
    std::vector<std::string> lines = Lines(console.text);
    // Twenty bytes make rows of 15 and 5, with an empty line before and after them.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[1], "41 42 43 44 45 46 47 48 49 4a 0a 0b 0c 0d 0e=> ABCDEFGHIJ.....");
    // Five bytes take 14 characters, and 30 blanks fill up to the marker at column 44. Behind it
    // come a blank, five dots and ten blanks, which makes 4 x 15 + 2 = 62.
    EXPECT_EQ(lines[2], std::string("0f 10 11 12 13") + std::string(44 - 14, ' ') + "=> ....." + std::string(10, ' '));
    EXPECT_EQ(lines[1].size(), 62u);
    EXPECT_EQ(lines[2].size(), 62u);
    console.text.clear();
    // A null pointer or zero length prints nothing at all, not even the surrounding empty lines.
    debug.HexDump(nullptr, 5, false);
    debug.HexDump(bytes, 0, false);
    EXPECT_EQ(console.text, "");
}

TEST(DebugPrinter, HexDumpOnANarrowLineIsCutNotOverrun) {
    RecordingConsole console;
    ConsoleDebug debug(&console, 0, 20, 15);  // narrower than a row of 15 bytes needs
    uint8_t bytes[15] = {0xde, 0xad, 0xbe, 0xef};
    debug.HexDump(bytes, 15, false);
    std::vector<std::string> lines = Lines(console.text);
    ASSERT_EQ(lines.size(), 3u);
    // Width 20 leaves seven bytes: seven pairs of digits and six blanks between them.
    EXPECT_EQ(lines[1], "de ad be ef 00 00 00");
}

// At width 4 the six bytes are printed as two pieces, "ABC " and "a.", and the expected text shows
// that no break comes between them.
TEST(DebugPrinter, EbcdicDumpTranslatesFirst) {
    RecordingConsole console;
    ConsoleDebug debug(&console, 0, 4, 15);
    const uint8_t ebcdic[] = {0xC1, 0xC2, 0xC3, 0x40, 0x81, 0x00};  // "ABC a" and a control byte
    debug.TextDump(ebcdic, sizeof ebcdic, true);
    EXPECT_EQ(console.text, "ABC a.\n");
    console.text.clear();
    debug.TextDump(reinterpret_cast<const uint8_t*>("ab\x01"), 3, false);
    EXPECT_EQ(console.text, "ab.\n");
}

TEST(DebugPrinter, CloneKeepsTheSettings) {
    RecordingConsole console;
    ConsoleDebug debug(&console, 3, 72, 8);
    std::unique_ptr<DebugBase> copy(debug.Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetLevel(), 3u);
    copy->Printf("x");
    // The text lands in the original's console because the clone copied the pointer.
    EXPECT_EQ(console.text, "x");
    // The base printer stays silent, and so does its clone: Printf reports 0 characters.
    DebugBase quiet;
    EXPECT_TRUE(quiet.IsValid());
    EXPECT_EQ(quiet.GetLevel(), 0u);
    std::unique_ptr<DebugBase> quietCopy(quiet.Clone());
    EXPECT_EQ(quietCopy->Printf("x"), 0);
}

TEST(DebugPrinterDeathTest, FatalEndsTheProgramWithMinusOne) {
    // The threadsafe style starts the test program anew for the child process, which then runs
    // only this test up to the fatal call.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    DebugInterface debug(0, 80, 15);
    EXPECT_EXIT(debug.Fatal("broken %d", 7), ::testing::ExitedWithCode(-1), "");
}
