// The 5250 emulation serving a real Vorn session in its window under Xvfb, as the program runs it: the session
// sits in a slot of the presentation manager, the radio manager starts the emulation for its connection type
// 101, the emulation negotiates TN5250 with a scripted host on loopback, and the screen is read back through
// the window's own read operations. Keys go in through the console's kbrd and travel as Vorn replies through
// the Vorn library and the response converter to the host, where every record is checked byte for byte.
#include "hostemu/5250/Tn5250HostTestKit.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "connections/ConnectionsTestKit.h"
#include "foundation/console/ConsoleTestSupport.h"
#include "foundation/console/oslConsoleTask.h"
#include "frontend/pmgr/PresentationMgr.h"
#include "frontend/sessions/hostemu/EmulationSlotTestKit.h"
#include "sessionwindow/WindowTestSupport.h"
#include "hostemu/5250/Emulation5250TestKit.h"
#include "hostemu/5250/EmulationProtocol5250.h"
#include "vorn/OpenVorn.h"

namespace {

using namespace tn5250test;
using emu5250test::PutBool;
using emu5250test::PutString;
using emu5250test::PutUint;

constexpr int kSlot = 18;
constexpr uint8_t kPid = '5';  // the session's settings are app.53.*, its emulation's app.53.host.*
constexpr const char* kEmulationConsole = "5257";  // "5250" named for application 53
constexpr const char* kDeviceName = "OLV5250A";

template <class Pred>
bool WaitFor(Pred done, int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

std::string Row(OlvarenWindow& w, uint32_t row)
{
    uint16_t cells[80] = {};
    const uint32_t n = w.ReadChars(row, 0, cells, 80);
    std::string s;
    for (uint32_t i = 0; i < n; ++i)
        s += cells[i] == 0 ? ' ' : cells[i] < 0x80 ? static_cast<char>(cells[i]) : '?';
    return s;
}

// The folder of the test program, where the Vorn library writes its trace file.
std::string ProgramDirectory()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    std::string s = path;
    return s.substr(0, s.find_last_of("\\/"));
}

std::string FileText(const std::string& path)
{
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

// The session's status row, where its advisory line shows.
std::string StatusRow(OlvarenWindow& w)
{
    uint16_t cells[80] = {};
    const uint32_t n = w.ReadStatusChars(0, 0, cells, 80);
    std::string s;
    for (uint32_t i = 0; i < n; ++i)
        s += cells[i] == 0 ? ' ' : cells[i] < 0x80 ? static_cast<char>(cells[i]) : '?';
    return s;
}

std::string Screen(OlvarenWindow& w, uint32_t rows = 24)
{
    std::string s;
    for (uint32_t r = 0; r < rows; ++r)
        s += Row(w, r) + "\n";
    return s;
}

class Emulation5250Window : public cfgtest::CleanStore {
protected:
    static void SetUpTestSuite()
    {
        window_test::StartCharacterTables();
        s_parent = new window_test::ParentWindow(800, 600);
        EmulationProtocol5250_Register();
        oslStatus status = OSL_OK;
        s_console = oslConsoleTask::GetInstance(&status);
        ASSERT_NE(s_console, nullptr);
        s_port = new consoletest::CapturePort(&status);
        ASSERT_EQ(s_console->SetPort(s_port), OSL_OK);
        ASSERT_EQ(s_console->Start(), OSL_OK);
    }
    static void TearDownTestSuite()
    {
        delete s_parent;
        s_parent = nullptr;
        if (s_console) {
            s_console->End();
            delete s_console;
            s_console = nullptr;
        }
    }

    void SetUp() override
    {
        cfgtest::CleanStore::SetUp();
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
        ASSERT_NE(conntest::StartRadioManager(), nullptr);
        ASSERT_TRUE(host.Listening());
        // The session's own settings first: a Vorn session served by the 5250 emulation, its host on loopback,
        // with a device name.
        PutUint("app.18.type", 2);
        PutUint("app.18.pid", kPid);
        PutString("app.18.name", "5250");
        PutUint("app.53.host.type", 101);
        PutString("app.53.host.addr", "127.0.0.1");
        PutBool("app.53.host.port.default", false);
        PutUint("app.53.host.port", host.Port());
        PutBool("app.53.host.protocol.tcpip.virtualDeviceEnabled", true);
        PutString("app.53.host.protocol.tcpip.virtualDeviceName", kDeviceName);
        s_port->Clear();
    }
    void TearDown() override
    {
        emuslottest::EndManager(mgr, vorn);
        WSACleanup();
        cfgtest::CleanStore::TearDown();
    }

    // Starts the session in its slot, shown and active, so kbrd reaches it by the program's own road; the
    // emulation connects by itself and negotiates; the sign-on screen shows.
    void SignOnShown()
    {
        ASSERT_NO_FATAL_FAILURE(emuslottest::StartShownInSlot(kSlot, mgr, vorn));
        ASSERT_TRUE(host.Accept()) << "the emulation did not connect";
        ASSERT_TRUE(host.Negotiate("IBM-5251-11", kDeviceName));
        ASSERT_TRUE(host.Send(Wire(Record(OP_PUT_GET, SignOnData()))));
        // The session draws the screen field by field: all three rows are waited for together.
        ASSERT_TRUE(WaitFor([&] {
            return Row(*vorn, 0).substr(35, 7) == "Sign On" &&
                   Row(*vorn, kUserRow - 1).substr(16, 15) == "User  . . . . ." &&
                   Row(*vorn, kPasswordRow - 1).substr(16, 15) == "Password  . . .";
        }, 30000)) << Screen(*vorn);
    }
    void Console(const std::string& line) { s_console->ExecuteCommandLine(line.c_str()); }
    // Keys through the console's kbrd: the text itself, \uXXXX for any other key code.
    void Kbrd(const std::string& keys) { Console("kbrd k" + keys); }

    static inline window_test::ParentWindow* s_parent = nullptr;
    static inline oslConsoleTask* s_console = nullptr;
    static inline consoletest::CapturePort* s_port = nullptr;
    Tn5250Host host;
    PresentationMgr* mgr = nullptr;
    OpenVorn* vorn = nullptr;
};

TEST_F(Emulation5250Window, TypedUserAndPasswordComeBackInReadMdtAndThePasswordIsNeverTraced)
{
    SignOnShown();
    // Everything the emulation, its sessions and its telnet engine can trace.
    Console(std::string(kEmulationConsole) + " D9");
    Console(std::string(kEmulationConsole) + " Cd255");
    Kbrd("QSECOFR\\ue0a0SECRET42\\ue000");  // user, Tab, password, then F0: the key the table makes ENTER
    // Cursor row and column, the AID of ENTER, then each modified field: SBA to its first cell and its text.
    const Bytes expected = Wire(Record(OP_PUT_GET, Cat({{kPasswordRow, kFieldColumn, 0xF1},
                                                        {SBA, kUserRow, kFieldColumn}, Ebcdic("QSECOFR"),
                                                        {SBA, kPasswordRow, kFieldColumn}, Ebcdic("SECRET42")})));
    EXPECT_TRUE(host.Expect(expected)) << Screen(*vorn);
    // The traces reach the console as messages of its own thread, queued before the record went out; the
    // answer to a console command queued after them is printed behind them.
    Console("ver");
    std::string trace;
    size_t typed = std::string::npos;
    EXPECT_TRUE(WaitFor([&] {
        trace = s_port->Text();
        typed = trace.find("sending keyboard input:");
        return typed != std::string::npos && trace.find("Product Name: ", typed) != std::string::npos;
    }, 30000)) << trace;
    // The console's echo of the kbrd line is the test's own typing, not a trace: what follows it is.
    ASSERT_NE(typed, std::string::npos) << trace;
    trace.erase(0, trace.find('\n', typed));
    EXPECT_NE(trace.find("d8 e2 c5 c3 d6 c6 d9"), std::string::npos) << "the trace was not on:\n" << trace;
    for (const char* secret : {"SECRET42", "E2 C5 C3 D9 C5 E3 F4 F2", "e2 c5 c3 d9 c5 e3 f4 f2", "E2C5C3D9C5E3F4F2",
                               "e2c5c3d9c5e3f4f2"})
        EXPECT_EQ(trace.find(secret), std::string::npos) << secret << " in the trace:\n" << trace;
}

TEST_F(Emulation5250Window, AttnAndSysReqAreHeaderOnlyRecordsAndSessGoesToTheControlSessionAndBack)
{
    SignOnShown();
    // Attention: the header alone with flag 0x40; system request: flag 0x04; both with the last opcode. The
    // host answers each with a screen of its own, which unlocks the terminal for the next key.
    const struct {
        const char* key;
        uint8_t flag;
        const char* answer;
    } keys[] = {{"\\ue08a", 0x40, "Attention"}, {"\\ue08b", 0x04, "System Req"}};
    for (const auto& k : keys) {
        Kbrd(k.key);
        EXPECT_TRUE(host.Expect(Wire(Record(OP_PUT_GET, {}, k.flag)))) << k.answer << "\n" << Screen(*vorn);
        ASSERT_TRUE(host.Send(Wire(Record(OP_PUT_GET, SignOnData(k.answer)))));
        const std::string title = k.answer;
        ASSERT_TRUE(WaitFor([&] { return Row(*vorn, 0).substr(35, title.size()) == title; }, 30000)) << Screen(*vorn);
    }
    // The session key shows the telnet control session (session 0): its command line behind "TCP>".
    Console(std::string(kEmulationConsole) + " D9");
    Console(std::string(kEmulationConsole) + " Cd255");
    Kbrd("\\ue096");
    EXPECT_TRUE(WaitFor([&] {
        return Row(*vorn, 0).substr(1, 36) == "Vandelor 5250 Telnet Control Session" &&
               Row(*vorn, 1).substr(1, 4) == "TCP>";
    }, 30000)) << Screen(*vorn) << s_port->Text();
    // What is typed there goes to the telnet engine as a command line: its help, then back to session 1,
    // whose last screen shows again.
    Kbrd("help\\ue000");
    EXPECT_TRUE(WaitFor([&] { return Screen(*vorn).find("Available commands:") != std::string::npos; }, 30000))
        << Screen(*vorn);
    Kbrd("se 1\\ue000");
    EXPECT_TRUE(WaitFor([&] { return Row(*vorn, 0).substr(35, 10) == "System Req"; }, 30000)) << Screen(*vorn);
}

TEST_F(Emulation5250Window, AKeyWithoutAnAidLocksNothingSendsNothingAndShowsTheMessage)
{
    // Key 5 (F5) has the AID of DISABLED: the emulation leaves the keyboard unlocked, sends nothing and tells
    // the terminal "Invalid Function Key Pressed", which the Vorn session shows as its advisory line on the
    // status row. As with every advisory line, the session then refuses every key but the advisory key (F0)
    // and Enter until the operator has dismissed the message.
    PutUint("app.53.host.ibm5250.funcToAid.5", 39);
    SignOnShown();
    Kbrd("\\ue005");
    ASSERT_TRUE(WaitFor([&] { return StatusRow(*vorn).find("Invalid Function Key Pressed") != std::string::npos; },
                        30000))
        << "[" << StatusRow(*vorn) << "]\n" << Screen(*vorn);
    // The emulation's session is not locked.
    s_port->Clear();
    Console(std::string(kEmulationConsole) + " s1s1s");
    ASSERT_TRUE(s_port->WaitForText("Aid: ", 20000)) << s_port->Text();
    const std::string status = s_port->Text().substr(s_port->Text().find("Status: "));
    EXPECT_EQ(status.substr(0, status.find('\n')).find("Locked"), std::string::npos) << status;
    Kbrd("Q\\ue005");  // refused while the message shows: no letter in the field, no second reply
    Kbrd("\\ue000");   // the advisory key dismisses it; the keyboard was never locked
    ASSERT_TRUE(WaitFor([&] { return StatusRow(*vorn).find("Invalid") == std::string::npos; }, 30000))
        << "[" << StatusRow(*vorn) << "]";
    Kbrd("QSECOFR\\ue0a0SECRET42\\ue000");
    // The first bytes the host gets are the ENTER's read with the user as typed after the message.
    const Bytes expected = Wire(Record(OP_PUT_GET, Cat({{kPasswordRow, kFieldColumn, 0xF1},
                                                        {SBA, kUserRow, kFieldColumn}, Ebcdic("QSECOFR"),
                                                        {SBA, kPasswordRow, kFieldColumn}, Ebcdic("SECRET42")})));
    EXPECT_TRUE(host.Expect(expected)) << Screen(*vorn);
}

TEST_F(Emulation5250Window, TextTypedIntoTheHiddenAreaOfAnUnformattedScreenIsNeverTraced)
{
    SignOnShown();
    // The host's next record keeps the screen but its Start of Header empties the format table: the screen
    // is no longer formatted, the password's cells (row 7 from column 53) stay non-display and the cursor is
    // put there.
    ASSERT_TRUE(host.Send(Wire(Record(OP_PUT_GET, {ESC, WTD, 0x00, 0x08, 0x01, 0x01, 0x00,
                                                  IC, kPasswordRow, kFieldColumn}))));
    ASSERT_TRUE(WaitFor([&] { return vorn->GetCursorRowIndex() == kPasswordRow - 1u; }, 30000)) << Screen(*vorn);
    // Everything the emulation, its converters, the library and the telnet engine can trace; the library
    // writes its own into a file beside the program.
    for (const char* on : {" D9", " Rd9", " Nd9", " Td9", " Cd255"})
        Console(std::string(kEmulationConsole) + on);
    const std::string libraryTraceName = "olv5250-hidden-trace.txt";
    const std::string libraryTrace = ProgramDirectory() + "\\" + libraryTraceName;
    Console(std::string(kEmulationConsole) + " T@" + libraryTraceName);
    Kbrd("SECRET42\\ue000");
    // The sign-on's Read MDT is still pending: ENTER answers it with the cursor and the AID alone, since no
    // input field is left. The host then reads the screen: the typed text goes out as it was typed.
    EXPECT_TRUE(host.Expect(Wire(Record(OP_PUT_GET, {kPasswordRow, kFieldColumn, 0xF1})))) << Screen(*vorn);
    ASSERT_TRUE(host.Send(Wire(Record(0, {ESC, 0x62}))));
    const Bytes typed = Ebcdic("SECRET42");
    const Bytes reply = host.TakeWhenHolding(typed);
    // The header, the 1,920 cells (no byte 255 among them), IAC EOR: the only record since the key.
    ASSERT_EQ(reply.size(), 10u + 1920u + 2u) << Hex(reply);
    const size_t at = 10 + (kPasswordRow - 1) * 80 + (kFieldColumn - 1);
    EXPECT_EQ(Bytes(reply.begin() + at, reply.begin() + at + typed.size()), typed) << Hex(reply);
    std::string trace = s_port->Text();
    const size_t typedAt = trace.find("sending keyboard input:");
    ASSERT_NE(typedAt, std::string::npos) << trace;
    trace.erase(0, trace.find('\n', typedAt));
    EXPECT_NE(trace.find("[Data = "), std::string::npos) << "the trace was not on:\n" << trace;
    // The library's trace of the terminal's reply and of the field data it carried.
    std::string library;
    EXPECT_TRUE(WaitFor([&] { return (library = FileText(libraryTrace)).find("data for field") != std::string::npos; },
                        30000))
        << library;
    Console(std::string(kEmulationConsole) + " T@");
    EXPECT_TRUE(WaitFor([&] { return DeleteFileA(libraryTrace.c_str()) != 0; }, 30000)) << libraryTrace;
    trace += library;
    for (const char* secret : {"SECRET42", "ECRET42", "e2 c5 c3 d9 c5 e3 f4 f2", "c5 c3 d9 c5 e3 f4 f2",
                               "E2 C5 C3 D9 C5 E3 F4 F2", "e2c5c3d9c5e3f4f2"})
        EXPECT_EQ(trace.find(secret), std::string::npos) << secret << " in the trace:\n" << trace;
}

}  // namespace
