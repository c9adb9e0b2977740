// The HP 2392 emulation between a scripted block-mode host on loopback and the Vorn terminal's own core as the
// terminal: the control session starts the configured host; character-mode output is shown after the display
// timer and typed input goes back at Enter; the host's requests (status, cursor sense) and the DC1/DC2 ladder of
// block mode are answered on the wire as a 2392 answers them; function keys send their strings; the help screen
// comes and goes by key.
#include <winsock2.h>

#include "hostemu/2392/Emulation2392.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "connections/RmanAPI_Receiver.h"
#include "foundation/charmap/charmapTestSupport.h"
#include "foundation/config/cfgTestSupport.h"
#include "foundation/console/ConsoleTestSupport.h"
#include "foundation/console/oslConsoleTask.h"
#include "hostemu/HostemuTestKit.h"
#include "hostemu/ScriptedHostTestKit.h"
#include "hostemu/2392/TerminalCommunicationBuilder2392.h"
#include "vorn/VornMemoryTerminal.h"

namespace {

using hostemutest::Bytes;
using hostemutest::Cat;
using hostemutest::ScriptedHost;
using hostemutest::Text;

constexpr uint8_t ESC = 27, DC1 = 17, DC2 = 18;

// The terminal converts host bytes through the shipped character maps.
class CharacterMaps : public ::testing::Environment {
public:
    // gtest runs this once before the first test, so a failed reload of the maps fails the run
    // here and not as wrong text in a later test.
    void SetUp() override { ASSERT_EQ(OSL_OK, charmap_test::Restart()); }
};
// gtest takes ownership of the environment, so nothing here deletes it. The static initialiser
// registers it before main runs the tests.
const ::testing::Environment* const s_maps = ::testing::AddGlobalTestEnvironment(new CharacterMaps);
// Also the base of the numbered keys: kEnter + n is key n, so key 16 is 0xE010.
constexpr uint16_t kEnter = 0xE000;

// The Vorn session's receiver: keeps the emulation's host records for the test's thread.
class QueueReceiver : public RmanAPI_Receiver {
public:
    // One entry point with two uses. A null buffer asks for memory, which is handed out for types
    // 'H' and 'B' only. Any other call delivers a record, which is copied into the queue whatever
    // its type.
    void* ToSession(int type, void* buffer, uint32_t length) override
    {
        // At least one byte is allocated, so a request for length 0 still gets a real buffer.
        if (!buffer) {
            return (type == 'H' || type == 'B') ? new char[length ? length : 1] : nullptr;
        }
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            m_records.emplace_back(static_cast<const char*>(buffer), length);
        }
        // The receiver owns a delivered buffer and frees it with delete[], so it must come from
        // new char[], as the allocation branch above provides.
        delete[] static_cast<char*>(buffer);
        return nullptr;
    }
    // Never blocks: on an empty queue it returns false and leaves the record untouched, which is
    // what ends the loop in Pump.
    bool Take(std::string* record)
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        if (m_records.empty()) {
            return false;
        }
        *record = m_records.front();
        m_records.pop_front();
        return true;
    }

private:
    // Guards m_records, which is filled through ToSession and emptied by the test's thread.
    std::mutex m_mutex;
    std::deque<std::string> m_records;
};

// Joins the scripted host, the emulation and an in-memory terminal. Nothing passes between the
// emulation and the terminal by itself: a test has to call Pump, directly or through Type,
// WaitShows or Quiet.
class Hp2392Host : public cfgtest::CleanStore {
protected:
    // The emulation's console prints through the console task, here into a capture.
    static void SetUpTestSuite()
    {
        oslStatus status = OSL_OK;
        s_console = oslConsoleTask::GetInstance(&status);
        ASSERT_NE(s_console, nullptr);
        s_port = new consoletest::CapturePort(&status);
        // The capture port is set before the console starts, so the first output already goes into
        // it.
        ASSERT_EQ(s_console->SetPort(s_port), OSL_OK);
        ASSERT_EQ(s_console->Start(), OSL_OK);
    }
    static void TearDownTestSuite()
    {
        // The console is still null if the suite's set-up failed at its first assertion.
        if (s_console) {
            s_console->End();
            delete s_console;
            s_console = nullptr;
        }
    }
    void SetUp() override
    {
        // The base class prepares the configuration store first, since the settings below are
        // written into it. TearDown calls the base last for the same reason.
        cfgtest::CleanStore::SetUp();
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
        host = std::make_unique<ScriptedHost>();
        ASSERT_NE(host->port, 0);
        ASSERT_EQ(hostemutest::PutText("app.1.host.addr", "127.0.0.1"), OSL_OK);
        // The default port is switched off so that the port this run's scripted host listens on,
        // stored next, is the one used.
        cfgKey k = cfgtest::key("app.1.host.port.default");
        ASSERT_EQ(cfg_putBool(&k, 0), OSL_OK);
        ASSERT_EQ(hostemutest::PutUint("app.1.host.port", host->port), OSL_OK);
        terminal.m_cfg.modelDigit = '1';
        terminal.m_cfg.fillchar = ' ';
        terminal.keepLog = false;
        terminal.Resize(24, 80);
        ASSERT_TRUE(terminal.StartLikeTheSession());
    }
    void TearDown() override
    {
        // The emulation goes first, while the receiver, the terminal and the host it works with
        // still exist. It is null if the test never called Start. The host then goes before
        // WSACleanup, while Winsock is still up.
        delete emulation;
        emulation = nullptr;
        host.reset();
        WSACleanup();
        cfgtest::CleanStore::TearDown();
    }

    // Builds and starts the emulation, initialises the terminal and accepts the automatic host session.
    void Start(bool sendCrWithFunctionKey = false)
    {
        // The option is stored before the emulation is built below, so it is in place from the
        // emulation's first read of its settings.
        if (sendCrWithFunctionKey) {
            cfgKey k = cfgtest::key("app.1.host.hp2392.sendCRwithFKEY");
            ASSERT_EQ(cfg_putBool(&k, 1), OSL_OK);
        }
        emulation = new Emulation2392(50, "2392", 1);
        TerminalCommunicationBuilder2392_QAV builder(&receiver, 0);
        ASSERT_EQ(emulation->BuildTerminalCommunication(&builder), OSL_OK);
        // Kept beyond the builder, which ends with this function, because Pump sends the
        // terminal's replies through it.
        transport = builder.GetTransport();
        // Run gets a thread of its own, but the join waits for it to return, so the emulation must
        // do its further work without this thread.
        std::thread start([this] { emulation->Run(0, nullptr); });
        start.join();
        const char params[8] = {'1', 'u', 'o', '?', 'X', static_cast<char>(0xEC), '@', '/'};
        ASSERT_EQ(transport->Send(params, sizeof params, 'I'), OSL_OK);
        ASSERT_TRUE(host->Accept(std::chrono::seconds(30))) << "the control session did not start the host";
    }

    // Hands the emulation's records to the terminal and the terminal's replies to the emulation.
    void Pump()
    {
        std::string record;
        // The order matters: first all queued records go to the terminal, then the terminal works
        // on them, and only then are its replies collected, so one call can carry a whole
        // exchange.
        while (receiver.Take(&record)) {
            terminal.Host(record);
        }
        terminal.RunHost();
        // terminal.sent is read by index and not emptied here, so replied remembers how far it has
        // been forwarded. With three entries and replied at 2, only sent[2] goes out and replied
        // becomes 3.
        while (replied < terminal.sent.size()) {
            const std::string& r = terminal.sent[replied++];
            transport->Send(r.data(), static_cast<int>(r.size()), 'R');
        }
    }
    bool Shows(const std::string& text) const
    {
        // Each row is searched on its own, so a text that wraps into the next row is not found.
        for (uint32_t row = 0; row < 24; ++row) {
            if (terminal.Row(row).find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    bool WaitShows(const std::string& text, bool shown = true)
    {
        // The condition pumps before it looks, since the screen cannot change otherwise. With
        // shown false it waits for the text to disappear.
        return hostemutest::WaitFor([&] {
            Pump();
            return Shows(text) == shown;
        }, 20000);
    }
    std::string Screen() const
    {
        std::string all;
        for (uint32_t row = 0; row < 24; ++row) {
            all += terminal.Row(row) + "\n";
        }
        return all;
    }
    // Types the text, then one closing key. An empty text presses just that key, and key 0 types
    // the text without one.
    void Type(const std::string& text, uint16_t key = kEnter)
    {
        for (char c : text) {
            // The cast through uint8_t keeps a byte above 0x7F from being sign-extended: 0xE9
            // becomes key 0x00E9, not 0xFFE9.
            terminal.KeyHandler(static_cast<uint16_t>(static_cast<uint8_t>(c)));
        }
        if (key) {
            terminal.KeyHandler(key);
        }
        Pump();
    }
    // The host's bytes after a pause in which the emulation had every chance to answer.
    Bytes Quiet()
    {
        // Pumping and draining alternate because an answer may need several trips between
        // emulation and terminal before it reaches the host. Callers use Forget first, so that the
        // result holds new bytes only.
        for (int i = 0; i < 10; ++i) {
            Pump();
            host->Drain(50);
        }
        return host->Received();
    }

    static inline oslConsoleTask* s_console = nullptr;
    static inline consoletest::CapturePort* s_port = nullptr;
    std::unique_ptr<ScriptedHost> host;
    QueueReceiver receiver;
    VornMemoryTerminal terminal;
    // Made by Start and deleted by TearDown.
    Emulation2392* emulation = nullptr;
    RmanProtocolTransport* transport = nullptr;
    // Number of entries of terminal.sent already passed to the emulation.
    size_t replied = 0;
};

TEST_F(Hp2392Host, CharacterModeOutputIsShownAndTypedInputGoesBackAtEnter)
{
    Start();
    host->Send(Text("\r\nlogin: "));
    ASSERT_TRUE(WaitShows("login:")) << Screen();
    // Drops whatever the host received while connecting, so that Expect sees the typed line alone.
    host->Forget();
    Type("olvtest");
    ASSERT_TRUE(host->Expect(Text("olvtest\r"))) << "the typed line at Enter";
    // The host echoes the typed line itself, as a remote system in character mode does, then adds
    // the output and a new prompt.
    host->Send(Text("olvtest\r\n$ echo ok\r\nok\r\n$ "));
    ASSERT_TRUE(WaitShows("ok")) << Screen();
    EXPECT_TRUE(Shows("$ echo ok")) << Screen();
    // The next line is typed behind the new prompt.
    host->Forget();
    Type("second");
    EXPECT_TRUE(host->Expect(Text("second\r"))) << Screen();
}

TEST_F(Hp2392Host, RequestsAreAnsweredOnTheWireAsTheStrapsSay)
{
    Start();
    // Cursor answers give the column first, in three digits: row 5, column 10 comes back as
    // 010c005R. In the last case the two straps turn the second status character from '0' (0x30)
    // into '<' (0x3C), which adds bits 4 and 8.
    const struct {
        const char* what;
        Bytes setup;    // sent first, no answer expected
        Bytes request;  // the host's request
        bool needsDc1;  // no answer until the host's DC1
        Bytes answer;
    } cases[] = {
        {"primary status, no straps", {}, {ESC, '^'}, true, Cat({{ESC, '\\', '4'}, Text("0080"), Text("20"), {'\r'}})},
        {"secondary status", {}, {ESC, '~'}, true, Cat({{ESC, '|'}, Text("0400000"), {'\r'}})},
        {"absolute cursor sense", Text("\x1b&a5r10C"), {ESC, 'a'}, true, Text("\x1b&a010c005R\r")},
        {"relative cursor sense", Text("\x1b&a2r7C"), {ESC, '`'}, true, Text("\x1b&a007c002Y\r")},
        {"identification", {}, Text("\x1b*s^"), true, Text("2392A\r")},
        {"primary status, inhibit handshake and DC2", Text("\x1b&s1g1H"), {ESC, '^'}, false,
         Cat({{ESC, '\\', '4'}, Text("0<80"), Text("20"), {'\r'}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One terminal serves all cases, so both straps are cleared before each one and no case
        // depends on what an earlier one set.
        host->Send(Text("\x1b&s0g0H"));
        if (!c.setup.empty()) {
            host->Send(c.setup);
        }
        // Gives the setup time to take effect and collects stray bytes, which the Forget below
        // then drops.
        Quiet();
        host->Forget();
        host->Send(c.request);
        // Two checks in one: silence before DC1, and the answer after it. With the handshake
        // inhibited no DC1 is sent, so the answer has to come by itself.
        if (c.needsDc1) {
            EXPECT_TRUE(Quiet().empty()) << "answered before the host's DC1";
            host->Send({DC1});
        }
        EXPECT_TRUE(host->Expect(c.answer));
    }
}

TEST_F(Hp2392Host, BlockModeEnterWaitsForDc1AnswersDc2ThenSendsTheLineAtTheNextDc1)
{
    Start();
    // Turns block mode on, homes the cursor, clears the display, writes the text and homes the
    // cursor again, so that Enter is pressed at the start of the line.
    host->Send(Text("\x1b&k1B\x1bH\x1bJ" "ABC DEF\x1bH"));
    ASSERT_TRUE(WaitShows("ABC DEF")) << Screen();
    host->Forget();
    // Enter alone: the line to send is already on the screen.
    Type("");
    EXPECT_TRUE(Quiet().empty()) << "block mode sends nothing before the host's DC1";
    host->Send({DC1});
    ASSERT_TRUE(host->Expect({DC2, '\r'})) << "DC2 first";
    // Without this the DC2 just received would make the next silence check fail.
    host->Forget();
    EXPECT_TRUE(Quiet().empty()) << "the line waits for the next DC1";
    host->Send({DC1});
    EXPECT_TRUE(host->Expect(Text("ABC DEF\r")));
}

TEST_F(Hp2392Host, FunctionKeysSendTheirStrings)
{
    Start(true);
    // Defines f2 with a label of 5 characters and a string of 3: CLEARxyz splits into the label
    // CLEAR and the string xyz, which key 2 must then send.
    host->Send(Text("\x1b&f2k0a5d3LCLEARxyz"));
    Quiet();
    host->Forget();
    // Each expected string ends in a carriage return because the test started with sendCRwithFKEY
    // on. Only f2 was redefined, so f1 and f3 send their preset strings.
    const struct {
        uint16_t key;
        Bytes sent;
    } keys[] = {
        {kEnter + 1, {ESC, 'p', '\r'}},
        {kEnter + 2, Text("xyz\r")},
        {kEnter + 11, {ESC, 'r', '\r'}},  // keys 11 to 14 are f3 to f6
        {kEnter + 9, {ESC, 'I', '\r'}},
    };
    int screen = 0;
    for (const auto& k : keys) {
        SCOPED_TRACE(k.key - kEnter);
        terminal.KeyHandler(k.key);
        Pump();
        EXPECT_TRUE(host->Expect(k.sent));
        // The terminal takes the next key once the host has answered with a screen.
        const std::string next = "screen " + std::to_string(++screen);
        host->Send(Text("\r\n" + next));
        ASSERT_TRUE(WaitShows(next)) << Screen();
    }
}

TEST_F(Hp2392Host, TheHelpScreenShowsTheKeyLabelsAndTheNextKeyOnlyTakesItAway)
{
    Start();
    // Gives f1 a 5-character label and an empty string, so the help screen has one changed label
    // beside the preset ones.
    host->Send(Text("\x1b&f1k0a5d0LCLEAR\r\nprompt> "));
    ASSERT_TRUE(WaitShows("prompt>")) << Screen();
    host->Forget();
    terminal.KeyHandler(kEnter + 30);
    Pump();
    // Labels are 8 wide with two blanks between: CLEAR is padded by 3, then come the 2 blanks and
    // the 3 that lead the centred f2, which makes 8 in all.
    ASSERT_TRUE(WaitShows(" CLEAR        f2        f3        f4")) << Screen();
    EXPECT_TRUE(Shows(" ^- F1 -^  ^- F2 -^  ^- F3 -^  ^- F4 -^ ")) << Screen();
    // Key 1 would normally send a string to the host, so the silence checked below shows that it
    // was used up by closing the help.
    terminal.KeyHandler(kEnter + 1);
    Pump();
    ASSERT_TRUE(WaitShows("prompt>")) << Screen();
    EXPECT_TRUE(Quiet().empty()) << "the key that took the help away reached the host";
}

TEST_F(Hp2392Host, Key16ShowsTheControlScreenAndSeOneBringsTheHostSessionBack)
{
    Start();
    host->Send(Text("\r\nprompt> "));
    ASSERT_TRUE(WaitShows("prompt>")) << Screen();
    terminal.KeyHandler(kEnter + 16);
    Pump();
    ASSERT_TRUE(WaitShows("prompt>", false)) << "key 16 shows the control screen\n" << Screen();
    Type("se 1");
    ASSERT_TRUE(WaitShows("prompt>")) << "se 1 brings the host session back\n" << Screen();
    // The host session was kept: it still takes input.
    host->Forget();
    Type("ls");
    EXPECT_TRUE(host->Expect(Text("ls\r")));
}

TEST_F(Hp2392Host, ConsoleShowsAndSetsTheModelOfATerminal)
{
    Start();
    host->Send(Text("\r\nprompt> "));
    ASSERT_TRUE(WaitShows("prompt>")) << Screen();
    // The cases run in order on one emulation, so settings add up. The repeated model command
    // checks a second part of the same output, and the refused values and commands must each give
    // their own message.
    const struct {
        const char* command;
        const char* shown;
    } cases[] = {
        {"E se t 1 m block,page", "Term1: Block, Page, Inh=No, IDC2=No"},
        {"E se t 1 m ch,li,inh,idc2,au", "Term1: Character, Line, Inh=Yes, IDC2=Yes"},
        {"E se t 1 m ch,li,inh,idc2,au", "Auto LF=Yes"},
        {"E se t 1 blk=40", "Block separator = 40"},
        {"E se t 1 blk=200", "Invalid value 200"},
        {"E se t 1 fld 9", "Field separator = 9"},
        {"E se t 1 lo=yes", "Locked = Yes"},
        {"E se t 1 xp=0x10", "Xmit pending = 0x10"},
        {"E sh t 1 f", "F1 2 \"   f1           \" '^[p'"},
        {"E sh t 2 st", "Invalid terminal number 2"},
        {"E se c=on", "Command trace = Yes"},
        {"E sh t", "expecting a number"},
        {"E se t 1 lo", "Need a parameter."},
        {"E frobnicate", "Invalid command"},
        {"Ei", "Terminal Display Timeout: 300."},
        {"V", "Version: 5.2.21209.0"},
    };
    for (const auto& c : cases) {
        // Cleared each time, so that a case can match only the output of its own command.
        s_port->Clear();
        emulation->OnConsole(c.command, static_cast<int>(std::string(c.command).size()));
        EXPECT_TRUE(s_port->WaitForText(c.shown, 10000)) << c.command << "\n" << s_port->Text();
    }
}

}  // namespace
