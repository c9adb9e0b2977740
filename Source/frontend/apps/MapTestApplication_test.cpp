// The character-map tester for real: a tester session window with its console command, the console's output
// caught on a line of its own; "mapt a 8" checked code by code against Python's latin-1 codec.
#include "frontend/apps/MapTestApplication.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/charmap/charmapTestSupport.h"
#include "foundation/charmap/chmap.h"
#include "foundation/console/ConsoleTestSupport.h"
#include "foundation/console/oslConsoleTask.h"
#include "foundation/osl/UnixCommandTestSupport.h"
#include "foundation/util/TestRunSupport.h"

namespace {

// Runs a shell command line on the build machine (through Wine's Unix side) and waits for its mark.
bool RunOnHost(const std::string& line)
{
    static int calls = 0;
    const std::string mark = testrun::HostTempPath("maptest-" + std::to_string(++calls) + ".done");
    std::string markDos = std::string("Z:") + mark;
    for (char& c : markDos)
        if (c == '/')
            c = '\\';
    DeleteFileA(markDos.c_str());
    std::string command = "/bin/sh -c \"" + line + "; : > " + mark + "\"";
    if (!osltest::StartUnixCommand(command))
        return false;
    for (int waited = 0; waited < 30000; waited += 20) {
        if (GetFileAttributesA(markDos.c_str()) != INVALID_FILE_ATTRIBUTES) {
            DeleteFileA(markDos.c_str());
            return true;
        }
        Sleep(20);
    }
    return false;
}

std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

class MapTester : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(charmap_test::Restart(), OSL_OK);
        oslStatus status = OSL_OK;
        s_console = oslConsoleTask::GetInstance(&status);
        ASSERT_NE(s_console, nullptr);
        s_port = new consoletest::CapturePort(&status);
        ASSERT_EQ(s_console->SetPort(s_port), OSL_OK);
        ASSERT_EQ(s_console->Start(), OSL_OK);
        MapTestApplication::ResetStartedFlagForTests();
        s_tester = MapTestApplication::Factory(&status, 4, "MapTest");
        ASSERT_EQ(status, OSL_OK);
        ASSERT_NE(s_tester, nullptr);
        ASSERT_EQ(s_tester->Start(), OSL_OK);
        // The command exists once the tester's thread has registered it.
        for (int i = 0; i < 500 && !Registered(); ++i)
            Sleep(20);
        ASSERT_TRUE(Registered());
    }
    static void TearDownTestSuite()
    {
        delete s_tester;
        s_tester = nullptr;
        if (s_console) {
            s_console->End();
            delete s_console;
            s_console = nullptr;
        }
    }
    static bool Registered()
    {
        s_port->Clear();
        s_console->ExecuteCommandLine("mapt ?");
        return s_port->WaitForText("All ids are in hexadecimal.", 200);
    }

    // The console's lines of the tester for one command, the prefix taken off; waits for a line that holds
    // `last` and has been ended.
    std::vector<std::string> Run(const std::string& command, const std::string& last)
    {
        s_port->Clear();
        s_console->ExecuteCommandLine(command.c_str());
        bool done = false;
        for (int waited = 0; !done && waited < 60000; waited += 20) {
            const std::string text = s_port->Text();
            const size_t at = text.find(last);
            done = at != std::string::npos && text.find('\n', at) != std::string::npos;
            if (!done)
                Sleep(20);
        }
        EXPECT_TRUE(done) << command;
        std::vector<std::string> out;
        // The console redraws its prompt around each line it prints (carriage return, erase to the end).
        for (const std::string& line : LinesOf(s_port->Text())) {
            const size_t at = line.find("MapTest> ");
            if (at != std::string::npos)
                out.push_back(line.substr(at + 9));
        }
        return out;
    }

    static oslConsoleTask* s_console;
    static consoletest::CapturePort* s_port;
    static MapTestApplication* s_tester;
};

oslConsoleTask* MapTester::s_console = nullptr;
consoletest::CapturePort* MapTester::s_port = nullptr;
MapTestApplication* MapTester::s_tester = nullptr;

TEST_F(MapTester, AsciiLayoutOfMap8IsPythonsLatin1)
{
    // Python writes the expected lines: each byte decoded with its latin-1 codec.
    const std::string base = testrun::HostTempPath("maptest-latin1");
    const std::string script = std::string(base) + ".py", output = std::string(base) + ".txt";
    auto dos = [](std::string path) {
        for (char& c : path)
            if (c == '/')
                c = '\\';
        return "Z:" + path;
    };
    {
        std::ofstream py(dos(script));
        py << "for c in range(256):\n"
              "    print('  Character 0x%02x converts to Unicode \\\\u%04x' % (c, ord(bytes([c]).decode('latin-1'))))\n";
    }
    ASSERT_TRUE(RunOnHost("/usr/bin/python3 " + script + " > " + output));
    std::ifstream file(dos(output));
    ASSERT_TRUE(file.good()) << output;
    std::stringstream expectedText;
    expectedText << file.rdbuf();
    file.close();
    DeleteFileA(dos(output).c_str());
    DeleteFileA(dos(script).c_str());
    const std::vector<std::string> expected = LinesOf(expectedText.str());
    ASSERT_EQ(expected.size(), 256u);

    const std::vector<std::string> out = Run("mapt a 8", "Character 0xff converts");
    std::vector<std::string> conversions;
    for (const std::string& line : out)
        if (line.rfind("  Character 0x", 0) == 0)
            conversions.push_back(line);
    ASSERT_EQ(conversions.size(), 256u);
    for (size_t c = 0; c < 256; ++c)
        EXPECT_EQ(conversions[c], expected[c]) << c;   // no reverse-conversion complaint either
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(out[1], "Map number 0x0008 to Unicode:");

    // The grid in the window: the title, the header, and code 0xE9 at column 0xE / 16 + 4 = 18, row 9 + 5 = 14.
    uint16_t cells[20] = {};
    s_tester->ReadChars(0, 0, cells, 18);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(cells), 18), u"Map number 0x0008:");
    s_tester->ReadChars(2, 3, cells, 16);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(cells), 16), u"0123456789abcdef");
    s_tester->ReadChars(13, 17, cells, 1);
    EXPECT_EQ(cells[0], 0x00E9);
}

TEST_F(MapTester, Utf8BytesFrom0x80AreErrors)
{
    const std::vector<std::string> out = Run("mapt a 63", "Character 0xff converts");
    int errors = 0, lines = 0;
    for (const std::string& line : out) {
        unsigned code = 0;
        if (std::sscanf(line.c_str(), "  Character 0x%02x", &code) != 1)
            continue;
        ++lines;
        const bool error = line.find("** Error **") != std::string::npos;
        EXPECT_EQ(error, code >= 0x80) << line;
        errors += error;
    }
    EXPECT_EQ(lines, 256);
    EXPECT_EQ(errors, 128);
}

TEST_F(MapTester, UnknownWordsAndMissingArgumentsPrintTheHelp)
{
    for (const char* command : {"mapt x", "mapt a", "mapt a zz", "mapt c 1"}) {
        const std::vector<std::string> out = Run(command, "All ids are in hexadecimal.");
        ASSERT_GE(out.size(), 2u) << command;
        EXPECT_EQ(out[0], " MapTest") << command;
        EXPECT_EQ(out[1], "  ?                     -- Show this help screen.") << command;
    }
    const std::vector<std::string> invalid = Run("mapt e 7777", "is invalid.");
    ASSERT_FALSE(invalid.empty());
    EXPECT_EQ(invalid[0], "Map number 0x7777 is invalid.");
}

TEST_F(MapTester, MixedCharsetsAreCreatedAndReleased)
{
    std::vector<std::string> out = Run("mapt c 1 3", "New mixed charset");
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0], " New mixed charset = 0x1000");
    out = Run("mapt r 1000", "Released mixed charset.");
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0], " Released mixed charset.");
    out = Run("mapt r 1000", "Failed to release");
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0], " Failed to release mixed charset!");
}

// The list probes every id: it names every map of the data file (more than the conversion cache holds), and
// afterwards live sessions still select maps they had not used before.
TEST_F(MapTester, TheListNamesEveryMapAndLeavesTheCacheToTheSessions)
{
    const std::vector<std::string> out = Run("mapt l", ".");
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(out[0], "Valid character set ids are:");
    EXPECT_EQ(out[1], "");
    std::vector<unsigned> ids;
    for (size_t i = 2; i < out.size(); ++i) {
        std::istringstream in(out[i]);
        for (std::string word; in >> word;) {
            unsigned id = 0;
            if (std::sscanf(word.c_str(), "0x%x", &id) == 1)
                ids.push_back(id);
        }
    }
    EXPECT_GT(ids.size(), 40u);   // the cache holds 32
    for (unsigned id : {0x0000u, 0x0008u, 0x000Au, 0x0063u, 0x007Fu, 0x0087u})
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << std::hex << id;

    // Twenty maps selected afresh after the list: each finds a free slot (the tests before used a few).
    int selected = 0;
    for (unsigned id : ids) {
        if (id == CHMAP_UTF16 || selected == 20)
            continue;
        CharsetSlot slot = {};
        EXPECT_EQ(chmap_SelectCharset(static_cast<uint16_t>(id), nullptr, &slot), CHMAP_OK) << std::hex << id;
        ++selected;
    }
}

TEST_F(MapTester, ASecondTesterDoesNotStart)
{
    oslStatus status = OSL_ERROR;
    std::unique_ptr<MapTestApplication> second(MapTestApplication::Factory(&status, 5, "MapTest2"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Start(), OSL_REACHED_LIMIT);
}

}  // namespace
