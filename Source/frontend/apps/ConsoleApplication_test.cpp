// The debug console window's two halves on their own: console output drawn on its screen (read back through
// the window's own cell reads), and keys turned into the bytes the console task receives.
#include "frontend/apps/ConsoleApplication.h"

#include "foundation/charmap/charmapTestSupport.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The text of one screen row, trailing blanks cut.
std::string RowText(OlvarenWindow* window, uint32_t row)
{
    std::vector<uint16_t> cells(window->GetScreenColumns());
    const uint32_t n = window->ReadChars(row, 0, cells.data(), static_cast<uint32_t>(cells.size()));
    std::string text;
    // A code of 0x80 or above becomes '?', so an unexpected character shows up as a mismatch
    // instead of being cut down to some other byte.
    for (uint32_t i = 0; i < n; ++i)
        text.push_back(cells[i] < 0x80 ? static_cast<char>(cells[i]) : '?');
    // Cells holding 0 are trimmed like spaces, so a row that was never written compares equal to
    // "".
    while (!text.empty() && (text.back() == ' ' || text.back() == 0))
        text.pop_back();
    return text;
}

struct ConsoleAppDeleter {
    void operator()(ConsoleApplication* app) const { delete app; }
};

std::unique_ptr<ConsoleApplication, ConsoleAppDeleter> NewScreen()
{
    // The teletype writer converts through the character maps.
    static const oslStatus maps = charmap_test::Restart();
    // The maps are restarted once per process, on the first call, and later screens reuse them and
    // this result.
    EXPECT_EQ(maps, OSL_OK);
    oslStatus status = OSL_ERROR;
    std::unique_ptr<ConsoleApplication, ConsoleAppDeleter> app(ConsoleApplication::Factory(&status, 3, "Console"));
    EXPECT_EQ(status, OSL_OK);
    if (app == nullptr)
        return app;
    // Only the screen is created. Start would also use up the once-per-run flag and launch the
    // thread that binds the console task to this window.
    EXPECT_EQ(app->OlvarenWindow::Create(ConsoleApplication::kRows, ConsoleApplication::kColumns), OSL_OK);
    app->PrepareScreen();
    return app;
}

struct WriteCase {
    const char* name;
    std::vector<std::string> writes;  // one Write each
    std::string row0, row1;           // the first two rows afterwards
    uint32_t column;                  // the cursor column afterwards (1-based)
};

TEST(ConsoleApplicationTest, ConsoleOutputIsDrawnWithItsEscapeSequencesEvenWhenAWriteSplitsThem)
{
    // Columns count from 1. In the erase case "abcdef" leaves the cursor at 7, three ESC [ D bring
    // it to 4, and ESC [ K clears from there, leaving "abc". In the save case ESC 7 stores column
    // 3 after "ab"; ESC 8 restores that column but not the row, so Q lands after "xy" in the
    // second row. The literals are broken before 7 and 8 because a hex escape takes in every hex
    // digit that follows it.
    const WriteCase cases[] = {
        {"plain text and backspace", {"abc\bX"}, "abX", "", 4},
        {"erase to the end of the row", {"abcdef\x1b[D\x1b[D\x1b[D\x1b[K"}, "abc", "", 4},
        {"cursor right, then text", {"abcdef\r\x1b[C\x1b[CZ"}, "abZdef", "", 4},
        {"unknown sequences are used up", {"a\x1b[Zb\x1bxc"}, "abc", "", 4},
        {"erase split after ESC", {"abcdef\x1b[D\x1b[D\x1b[D\x1b", "[Kz"}, "abcz", "", 5},
        {"erase split after ESC [", {"abcdef\x1b[D\x1b[D\x1b[D\x1b[", "Kz"}, "abcz", "", 5},
        {"every byte its own write", {"abcdef", "\x1b", "[", "D", "\x1b", "[", "K", "!"}, "abcde!", "", 7},
        {"save and restore the column on the row where the text ended", {"ab\x1b" "7cd\r\nxy\x1b" "8Q"}, "abcd",
         "xyQ", 4},
        {"save split from its 7", {"ab\x1b", "7cd", "\x1b", "8Q"}, "abQd", "", 4},
        {"tab and carriage return, line feed", {"a\tb\r\nc"}, "a       b", "c", 2},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh screen for each case: cursor, saved column and a half-read escape sequence all
        // outlive a write and would leak into the next case.
        auto app = NewScreen();
        ASSERT_NE(app, nullptr);
        for (const std::string& w : c.writes) {
            uint32_t written = 0;
            ASSERT_EQ(app->Write(reinterpret_cast<const uint8_t*>(w.data()), static_cast<uint32_t>(w.size()), &written),
                      OSL_OK);
            // The count covers every byte taken in, including escape bytes that draw nothing.
            EXPECT_EQ(written, w.size());
        }
        EXPECT_EQ(RowText(app.get(), 0), c.row0);
        EXPECT_EQ(RowText(app.get(), 1), c.row1);
        EXPECT_EQ(app->GetCursorColumn(), c.column);
    }
}

TEST(ConsoleApplicationTest, CursorRightStopsAtTheLastColumn)
{
    auto app = NewScreen();
    ASSERT_NE(app, nullptr);
    // SetCursor takes the column first. At column 132 the test for a column below the screen width
    // fails, so both sequences are used up without moving the cursor.
    app->SetCursor(ConsoleApplication::kColumns, 1);
    const std::string w = "\x1b[C\x1b[C";
    uint32_t written = 0;
    app->Write(reinterpret_cast<const uint8_t*>(w.data()), static_cast<uint32_t>(w.size()), &written);
    EXPECT_EQ(app->GetCursorColumn(), ConsoleApplication::kColumns);
}

// What the console task would receive from the port.
class InputCollector : public oslSerialPort::SerialPortInputMsg::Receiver {
public:
    // Handles the message on the sender's thread instead of queueing it, so a test can compare the
    // bytes as soon as KeyReceiver returns.
    oslStatus QueueMsg(oslMessage* msg) override { return Handle(static_cast<oslSerialPort::SerialPortInputMsg*>(msg)); }
    oslStatus Handle(oslSerialPort::SerialPortInputMsg* msg) override
    {
        uint8_t* data = nullptr;
        if (msg->GetData(&data, false) == OSL_OK)
            m_bytes.append(reinterpret_cast<char*>(data), msg->GetLength());
        ports.push_back(msg->GetPort());
        // SendToConsole deletes a message only when sending fails, so a delivered one is freed
        // here, after its bytes have been copied.
        delete msg;
        return OSL_OK;
    }
    std::string m_bytes;
    std::vector<oslSerialPort*> ports;
};

TEST(ConsoleApplicationTest, KeysReachTheConsoleAsTheBytesATerminalWouldSend)
{
    struct Case {
        uint16_t key;
        std::string bytes;
    };
    // 0x7F is the last code sent as its own byte and 0x80 the first one dropped. The zero byte
    // needs the counted string constructor, since the literal "\0" would give an empty string. An
    // empty expectation means that no message is sent.
    const Case cases[] = {
        {'v', "v"}, {0x0D, "\r"}, {0x7F, "\x7f"}, {0x00, std::string(1, '\0')},
        {0xE073, "\x1b[D"}, {0xE074, "\x1b[C"}, {0xE075, "\x1b[A"}, {0xE076, "\x1b[B"},
        {0x80, ""}, {0x00E9, ""}, {0xE041, ""}, {0xE001, ""},
    };
    oslStatus status = OSL_ERROR;
    std::unique_ptr<ConsoleApplication, ConsoleAppDeleter> app(ConsoleApplication::Factory(&status, 4, "Keys"));
    ASSERT_EQ(status, OSL_OK);
    EXPECT_EQ(app->GetPortId(), 99u + 4u);
    InputCollector collector;
    app->KeyReceiver('x');  // no receiver yet: nothing is sent, nothing breaks
    app->SetReceiver(&collector);
    for (const Case& c : cases) {
        // Only the bytes are cleared for each key; the ports pile up and are checked together
        // after the loop.
        collector.m_bytes.clear();
        app->KeyReceiver(c.key);
        EXPECT_EQ(collector.m_bytes, c.bytes) << std::hex << c.key;
    }
    for (oslSerialPort* port : collector.ports)
        EXPECT_EQ(port, static_cast<oslSerialPort*>(app.get()));
    // The collector is declared after the application and so destroyed before it; the port must
    // drop its pointer first.
    app->SetReceiver(nullptr);
}

}  // namespace
