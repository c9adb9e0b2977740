// The screen editor watching a terminal of the 3270 emulation served by a real host: hercules (started by the
// test fixture on loopback). In intercept mode the logo screen goes to the editor instead of the terminal,
// which shows its locked test screen; when the mode ends the terminal is shown the logo.
#include "hostemu/3270/Emulation3274.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "connections/RmanAPI_Receiver.h"
#include "foundation/console/DebugInterface.h"
#include "hostemu/3270/Emulation3274TestKit.h"
#include "hostemu/3270/TerminalCommunicationBuilder3274.h"
#include "hostemu/emvorn/Vorn.h"

namespace {

// The library's console output; the network thread writes it while the test reads.
class EditorConsole : public DebugBase {
public:
    int VPrintf(const char* format, va_list args) override
    {
        char text[4096];
        const int n = std::vsnprintf(text, sizeof text, format, args);
        std::lock_guard<std::mutex> lock(m_lock);
        m_out += text;
        return n;
    }
    std::string Out()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_out;
    }

private:
    std::mutex m_lock;
    std::string m_out;
};

// The screen of the first host screen the editor was sent, 24 rows of 80 (empty cells as blanks), decoded from
// its "^BF" lines as the editor on the PC would; empty while none is complete.
std::string EditorScreen(const std::string& out)
{
    const size_t start = out.find("^Bh\n");
    if (start == std::string::npos || out.find("\n^B*\n", start) == std::string::npos)
        return std::string();
    std::string cells;
    std::istringstream lines(out.substr(start));
    std::string line;
    char last = 0;
    while (std::getline(lines, line) && line != "^B*") {
        if (line.compare(0, 3, "^BF") != 0)
            continue;
        for (size_t i = 3; i + 1 < line.size();) {
            if (line[i] == '!') {
                cells.append(static_cast<size_t>(line[i + 1] - 32), last);
                i += 2;
            } else if (line[i] == '#') {
                cells.append(std::stoul(line.substr(i + 1, 4), nullptr, 16), last);
                i += 5;
            } else {
                last = static_cast<char>(std::stoul(line.substr(i, 2), nullptr, 16));
                cells += last;
                i += 2;
            }
        }
    }
    std::string screen;
    for (size_t p = 0; p < HOST_SCREEN_SIZE && p < cells.size(); ++p) {
        screen += cells[p] ? cells[p] : ' ';
        if (p % HOST_SCREEN_COLUMNS == HOST_SCREEN_COLUMNS - 1)
            screen += '\n';
    }
    return screen;
}

template <typename Condition>
bool WaitUntil(Condition condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        Sleep(100);
    }
    return true;
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

using emu3274test::PutBool;
using emu3274test::SessionReceiver;

class EditorOnHercules : public cfgtest::CleanStore {};

}  // namespace

TEST_F(EditorOnHercules, TheInterceptedLogoGoesToTheEditorAndTheTerminalWaitsOnItsTestScreen)
{
    const std::string reference = emu3274test::UseHerculesHost(3);
    ASSERT_FALSE(reference.empty()) << "run through ctest: the hercules fixture starts the host";
    PutBool("app.1.host.vorn.qwdo", true);

    SessionReceiver receiver;
    EditorConsole console;
    Emulation3274 emulation(52, "3274", 1);
    TerminalCommunicationBuilder3274_QAV builder(&receiver, 0);
    ASSERT_EQ(emulation.BuildTerminalCommunication(&builder), OSL_OK);
    RmanProtocolTransport* transport = builder.GetTransport();
    Vorn* library = builder.GetLibrary();
    ASSERT_NE(transport, nullptr);
    ASSERT_NE(library, nullptr);
    library->SetConsole(&console);
    std::thread start([&] { emulation.Run(0, nullptr); });
    start.join();
    ASSERT_TRUE(library->Settings().qwdo);
    const char params[8] = {'1', 'u', 'o', '?', 'X', static_cast<char>(0xEC), '@', '/'};
    ASSERT_EQ(transport->Send(params, sizeof params, 'I'), OSL_OK);
    // The set holds no screens: the logo reaches the terminal as it is.
    ASSERT_TRUE(WaitUntil([&] { return receiver.Host().find("My PC thinks it's a MAINFRAME") != std::string::npos; }))
        << receiver.Host();

    // Intercepted: the editor gets the logo exactly as the reference client read it, the terminal its test screen.
    emulation.OnConsole("TTi1", 4);
    ASSERT_TRUE(WaitUntil([&] { return !EditorScreen(console.Out()).empty(); })) << console.Out();
    std::string expected;
    std::istringstream rows(reference);
    for (std::string row; std::getline(rows, row);)
        expected += row + "\n";
    EXPECT_EQ(expected, EditorScreen(console.Out()));
    EXPECT_TRUE(WaitUntil([&] { return receiver.Host().find("QWD/O Test") != std::string::npos; })) << receiver.Host();
    emulation.OnConsole("TTi1", 4);
    EXPECT_NE(std::string::npos, console.Out().find("QWD is already active!\n"));

    // The mode ends: the terminal is shown the host screen again.
    const size_t shown = Count(receiver.Host(), "My PC thinks it's a MAINFRAME");
    emulation.OnConsole("TTe", 3);
    EXPECT_TRUE(WaitUntil([&] { return Count(receiver.Host(), "My PC thinks it's a MAINFRAME") > shown; }));
}
