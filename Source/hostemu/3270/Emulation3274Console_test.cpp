// The 3270 emulation's debug console, driven through the program's console task as an operator on the debug
// line drives it: the session commands on the control session's screen (its attributes, buffer, status, the
// status bits set by hand, the telnet read queue), the transport's commands behind P, and the terminal debug
// levels. Host records reach session 0 by the telnet engine's road (OnHost data, then the end of record).
#include "hostemu/3270/Emulation3274.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "connections/RmanAPI_Receiver.h"
#include "foundation/console/ConsoleTestSupport.h"
#include "foundation/console/oslConsoleTask.h"
#include "hostemu/emvorn/Vorn.h"
#include "hostemu/3270/Emulation3274TestKit.h"
#include "hostemu/3270/HangGuardTestKit.h"
#include "hostemu/3270/Sess3274.h"
#include "hostemu/3270/TerminalCommunicationBuilder3274.h"

namespace {

using emu3274test::SessionReceiver;
using Bytes = std::vector<uint8_t>;

// The console's text without its line editor's prompt and redraws.
std::string Clean(const std::string& raw)
{
    std::string text;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r') {
            continue;
        }
        if (raw.compare(i, 3, "\x1b[K") == 0) {
            i += 2;
            continue;
        }
        if (raw.compare(i, 2, " >") == 0 && (text.empty() || text.back() == '\n')) {
            ++i;
            continue;
        }
        text += raw[i];
    }
    return text;
}

class EmulationConsole : public cfgtest::CleanStore {
protected:
    static void SetUpTestSuite()
    {
        oslStatus status = OSL_OK;
        s_console = oslConsoleTask::GetInstance(&status);
        ASSERT_NE(s_console, nullptr);
        s_port = new consoletest::CapturePort(&status);
        ASSERT_EQ(s_console->SetPort(s_port), OSL_OK);
        ASSERT_EQ(s_console->Start(), OSL_OK);
    }
    static void TearDownTestSuite()
    {
        if (s_console) {
            s_console->End();
            delete s_console;
            s_console = nullptr;
        }
    }

    // An emulation without a host address: its terminal shows the manual control screen (session 0).
    void SetUp() override
    {
        cfgtest::CleanStore::SetUp();
        emulation = std::make_unique<Emulation3274>(52, "3274", 1);
        builder = std::make_unique<TerminalCommunicationBuilder3274_QAV>(&receiver, 0);
        ASSERT_EQ(emulation->BuildTerminalCommunication(builder.get()), OSL_OK);
        std::thread start([&] { emulation->Run(0, nullptr); });
        start.join();
        const char params[8] = {'1', 'u', 'o', '?', 'X', static_cast<char>(0xEC), '@', '/'};
        ASSERT_EQ(builder->GetTransport()->Send(params, sizeof params, 'I'), OSL_OK);
        bool shown = false;
        for (int i = 0; i < 200 && !shown; ++i) {
            shown = Command("s1s0v").find("|#Vandelor 3270 Telnet Control Session") != std::string::npos;
        }
        ASSERT_TRUE(shown) << Command("s1s0v");
    }
    void TearDown() override
    {
        emulation.reset();
        cfgtest::CleanStore::TearDown();
    }

    // What the emulation answers to one command given to its console name. The version command behind it
    // marks the end of the answer.
    std::string Command(const std::string& text)
    {
        s_port->Clear();
        s_console->ExecuteCommandLine(("3274 " + text).c_str());
        s_console->ExecuteCommandLine("3274 V");
        const std::string end = "Version: 5.2.21209.0";
        EXPECT_TRUE(s_port->WaitForText(end, 20000)) << s_port->Text();
        return Clean(s_port->Text().substr(0, s_port->Text().find(end)));
    }
    // A host record for session 0 as the telnet engine hands it over: its bytes, then its end.
    void HostRecord(const Bytes& record, bool ended = true)
    {
        emulation->SemaphoreTake("Telnet Network Thread");
        EXPECT_EQ(emulation->OnHost(1, 0, HostEvent::Data, record.data(), static_cast<uint32_t>(record.size())),
                  OSL_OK);
        if (ended) {
            const uint32_t status[3] = {0, 0, Sess3274::STATUS_END_OF_RECORD};
            EXPECT_EQ(emulation->OnHost(1, 0, HostEvent::Status, reinterpret_cast<const uint8_t*>(status),
                                        sizeof status),
                      OSL_OK);
        }
        emulation->SemaphoreGive("Telnet Network Thread");
    }

    uint32_t LibraryStatus()
    {
        emulation->LockLibrary();
        const HostScreenRecord* record = builder->GetLibrary()->GetHostScreen(1);
        const uint32_t status = record ? record->status : 0;
        emulation->UnlockLibrary();
        return status;
    }

    static inline oslConsoleTask* s_console = nullptr;
    static inline consoletest::CapturePort* s_port = nullptr;
    SessionReceiver receiver;
    std::unique_ptr<Emulation3274> emulation;
    std::unique_ptr<TerminalCommunicationBuilder3274_QAV> builder;
};

TEST_F(EmulationConsole, AttributesOfTheControlScreen)
{
    const std::string text = Command("s1s0a");
    ASSERT_NE(text.find(" Screen Attributes:"), std::string::npos) << text;
    // The title and the two "TCP>" labels are protected fields; the command field at 85 is the only input.
    const struct {
        int at;
        const char* marks;
    } table[] = {
        {0, "+Disp -MDT -Slpd -Bold -NDsp -Numr +Prot -Rvrs -Blnk -Ulin -DBCS -Char "},
        {80, "+Disp -MDT -Slpd -Bold -NDsp -Numr +Prot "},
        {85, "+Disp -MDT -Slpd -Bold -NDsp -Numr -Prot "},
        {160, "+Prot "},
        {165, "+Prot "},
    };
    size_t from = 0;
    for (const auto& row : table) {
        const std::string head = "At Location [" + std::to_string(row.at) + "]:";
        const size_t at = text.find(head, from);
        ASSERT_NE(at, std::string::npos) << head << "\n" << text;
        const std::string line = text.substr(at, text.find('\n', at) - at);
        EXPECT_NE(line.find(row.marks), std::string::npos) << line;
        from = at + 1;
    }
    EXPECT_EQ(text.find("At Location [86]"), std::string::npos) << "the command field's text is no attribute";
}

TEST_F(EmulationConsole, BufferFromAColumnShowsAttributesAsMarks)
{
    std::string text = Command("s1s0v");
    EXPECT_NE(text.find("Buffer Dimensions: (80x24)"), std::string::npos) << text;
    EXPECT_NE(text.find("Cursor Address: 86"), std::string::npos) << text;
    EXPECT_NE(text.find("Display Range: <0-74>"), std::string::npos) << text;
    EXPECT_NE(text.find("|#Vandelor 3270 Telnet Control Session" + std::string(38, ' ') + "|"), std::string::npos)
        << text;
    EXPECT_NE(text.find("|#TCP>$" + std::string(69, ' ') + "|"), std::string::npos) << text;
    EXPECT_NE(text.find("|#TCP>#"), std::string::npos) << text;
    text = Command("s1s0v76");
    EXPECT_NE(text.find("Display Range: <76-79>"), std::string::npos) << "up to 75 columns, the last at 79\n"
                                                                      << text;
    EXPECT_NE(text.find("\n|    |\n"), std::string::npos) << text;
    text = Command("s1s0v1");
    EXPECT_NE(text.find("Display Range: <1-75>"), std::string::npos) << text;
    EXPECT_NE(text.find("|TCP>$"), std::string::npos) << text;
}

TEST_F(EmulationConsole, StatusBitsSetByHandShowInTheSessionInformation)
{
    const struct {
        const char* set;
        const char* shown;
    } table[] = {
        {"Sl", "Status: <UNLOCKED> "},
        {"SL", "Status: <LOCK> <FORM> "},
        {"Sf", "Status: <LOCK> <UNFORMATTED> "},
        {"SM", "<UNFORMATTED> <MDT> "},
        {"SA", "<MDT> <ABORT> <STD SCRN> <ALARM> <HOST SCREEN>"},
        {"Sb", "<MDT>  <STD SCRN>  <HOST SCREEN>"},
        {"SS", "<SCS>"},
        {"Ss", "<STD SCRN>"},
        {"SD7d", "Aid: 0x7d."},
        {"Sdf0", "Aid: 0xf0."},
        {"SW", "Write Pending: Yes."},
        {"Sw", "Write Pending: No."},
    };
    for (const auto& row : table) {
        EXPECT_EQ(Command(std::string("s1s0") + row.set).find("Status letters"), std::string::npos) << row.set;
        const std::string text = Command("s1s0s");
        EXPECT_NE(text.find(row.shown), std::string::npos) << row.set << "\n" << text;
    }
    // The terminal was told of each change: the library's host screen carries the lock set by hand.
    Command("s1s0SL");
    EXPECT_TRUE(LibraryStatus() & 0x001);
    Command("s1s0Sl");
    EXPECT_FALSE(LibraryStatus() & 0x001);
    // The control screen's Erase/Write had WCC 03: reset MDT and restore the keyboard.
    const std::string text = Command("s1s0s");
    EXPECT_NE(text.find("Session Information [Term:1, Sess:0]"), std::string::npos) << text;
    EXPECT_NE(text.find("Wcc Character: +MDT +UNLOCK -ALM -PRT ."), std::string::npos) << text;
    EXPECT_NE(Command("s1s0SQ").find("Status letters"), std::string::npos) << "an unknown letter lists them";
    EXPECT_NE(Command("s1s0SDzz").find("the AID as two hex digits"), std::string::npos);
}

TEST_F(EmulationConsole, ReadQueueHoldsTheRecordUntilItsEnd)
{
    EXPECT_NE(Command("s1s0b").find("Telnet Read Queue [Term:1, Sess:0]: 0 bytes"), std::string::npos);
    HostRecord({0xF5, 0xC3, 0xC1, 0xC2}, false);
    std::string text = Command("s1s0b");
    EXPECT_NE(text.find(": 4 bytes"), std::string::npos) << text;
    EXPECT_NE(text.find("f5 c3 c1 c2"), std::string::npos) << text;
    text = Command("s1s0bA");
    EXPECT_NE(text.find("5CAB\n"), std::string::npos) << text;
    HostRecord({});
    EXPECT_NE(Command("s1s0b").find(": 0 bytes"), std::string::npos);
    EXPECT_NE(Command("s1s0v").find("|AB   "), std::string::npos) << "the record ended and was written";
}

TEST_F(EmulationConsole, NonDisplayTextNeverShowsInTheBuffer)
{
    // Erase/Write: a protected field "PW" at 0, a non-display input field at 3 holding "SECRET".
    HostRecord({0xF5, 0xC3, 0x11, 0x40, 0x40, 0x1D, 0x60, 0xD7, 0xE6, 0x1D, 0x4C, 0xE2, 0xC5, 0xC3, 0xD9, 0xC5, 0xE3});
    const std::string text = Command("s1s0v");
    EXPECT_NE(text.find("|#PW$******"), std::string::npos) << text;
    EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
    EXPECT_NE(Command("s1s0a").find("At Location [3]:-Disp -MDT -Slpd -Bold +NDsp "), std::string::npos);
}

TEST_F(EmulationConsole, RequestsUnknownSessionsAndTheCommandList)
{
    const struct {
        const char* command;
        const char* answer;
    } table[] = {
        {"s1s0c", "Close Request [Term:1, Sess:0]: 12 (Not Supported)"},
        {"s1s0o", "Open Request [Term:1, Sess:0]: 12 (Not Supported)"},
        {"s1s5s", "Terminal 1 Session 5 Not Available [Error-4]"},
        {"s9s0s", "Terminal 9 Session 0 Not Available [Error-3]"},
        {"s1s0", "3274 Session Debugging Commands"},
        {"s1s0x", "v[#]    Buffer from column #"},
        {"s1", "3274 Session Debugging Commands"},
        {"sxs0s", "3274 Session Debugging Commands"},
        {"h", "P...    trans(P)ort Library Debugging Commands"},
        {"?", "D#t#,#  Change Terminal Debug Level for one or more terminals"},
    };
    for (const auto& row : table) {
        const std::string text = Command(row.command);
        EXPECT_NE(text.find(row.answer), std::string::npos) << row.command << "\n" << text;
    }
}

TEST_F(EmulationConsole, TransportCommandsAndTerminalDebugLevels)
{
    EXPECT_NE(Command("Px").find("RMAN Protocol Transport Debug Commands:"), std::string::npos);
    EXPECT_EQ(Command("Pd3"), "");
    EXPECT_NE(Command("Pd").find("Debug Level = 3"), std::string::npos);
    EXPECT_EQ(Command("Pd0"), "");

    const struct {
        const char* command;
        const char* answer;
        const char* sessionLevel;
    } table[] = {
        {"D4t1", "Terminal 1 Debug Level Set To 4", "Debug Level [for session]: 4"},
        {"D6t1,1", "Terminal 1 Debug Level Set To 6", "Debug Level [for session]: 6"},
        {"D2", "Emulation and all Terminal Debug Levels Set To 2", "Debug Level [for session]: 2"},
        {"d7", "Emulation Debug Level Set To 7", "Debug Level [for session]: 2"},
    };
    for (const auto& row : table) {
        EXPECT_NE(Command(row.command).find(row.answer), std::string::npos) << row.command;
        EXPECT_NE(Command("s1s0s").find(row.sessionLevel), std::string::npos) << row.command;
    }
    EXPECT_NE(Command("D").find("Emulation Debug Level = 7"), std::string::npos);
    Command("d0");
}

TEST_F(EmulationConsole, AFieldInTheLastCellsEndsTheAttributeDumpAndFreezesNothing)
{
    // A host record that starts a field in the first, the last but one or the last cell reaches the terminal
    // (the screen converter runs under the host lock) and the attribute dump lists the field once. Bounded:
    // a walk that never ends would hold the host lock and freeze every terminal.
    const struct {
        uint8_t address[2];
        uint32_t position;
        uint8_t attribute;
        const char* marks;
    } table[] = {
        {{0x40, 0x40}, 0, 0x60, "+Prot "},
        {{0x5D, 0x7E}, 1918, 0xC1, "+MDT -Slpd -Bold -NDsp -Numr -Prot "},
        {{0x5D, 0x7F}, 1919, 0x60, "+Prot "},  // F5 C3 11 5D 7F 1D 60
        {{0x5D, 0x7F}, 1919, 0xC1, "-Prot "},
    };
    for (const auto& row : table) {
        const std::string head = "At Location [" + std::to_string(row.position) + "]:";
        SCOPED_TRACE(head);
        {
            HangGuard bound("a host record with a field at " + std::to_string(row.position), 30000);
            HostRecord({0xF5, 0xC3, 0x11, row.address[0], row.address[1], 0x1D, row.attribute});
        }
        std::string text;
        {
            HangGuard bound("the attribute dump of a field at " + std::to_string(row.position), 30000);
            text = Command("s1s0a");
        }
        const size_t at = text.find(head);
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_EQ(text.find("At Location [", at + 1), std::string::npos) << "one field only\n" << text;
        EXPECT_NE(text.substr(at, text.find('\n', at) - at).find(row.marks), std::string::npos) << text;
        // The terminal was told of the screen: its record carries the field.
        emulation->LockLibrary();
        const HostScreenRecord* record = builder->GetLibrary()->GetHostScreen(1);
        bool found = false;
        for (const AttributeNode* n = record ? record->attributes : nullptr; n; n = n->next) {
            found = found || n->position == row.position;
        }
        emulation->UnlockLibrary();
        EXPECT_TRUE(found) << "the Vorn library's host screen has no attribute at " << row.position;
    }
}

}  // namespace
