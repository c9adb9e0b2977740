/*
 * Drives the debug console end to end and compares what it answers with the exact terminal bytes
 * or file text expected. The fixture starts the task on one end of a serial pair; a test types
 * through the peer, and the answer comes back through the port and the line editor. Recorders
 * stand in for applications and are called on the console thread, so a test waits for them before
 * it reads their commands. They live on the test's stack and must be unregistered before the test
 * returns, because the console lives on until TearDown. The last test uses the task without a
 * port.
 */
#include "foundation/console/oslConsoleTask.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/config/cfgStore.h"
#include "foundation/console/ConsoleTestSupport.h"
#include "foundation/console/QAVConsole.h"
#include "foundation/serial/oslSerialTestPeer.h"

namespace {

// A registered application that records its commands as it gets them, on the console thread.
class CommandRecorder : public ConsoleCommandMsg::Receiver {
public:
    explicit CommandRecorder(std::string tag) : tag_(std::move(tag)) {}
    // Dispatches at once instead of queueing, so Handle has finished by the time the sender gets
    // control back.
    oslStatus QueueMsg(oslMessage* msg) override { return msg->Dispatch(); }
    oslStatus Handle(ConsoleCommandMsg* msg) override {
        char* command = nullptr;
        // The text is copied into commands_ before the message is deleted below; a null command is
        // recorded as "(null)".
        msg->GetCommand(&command, false);
        {
            std::lock_guard<std::mutex> g(lock_);
            commands_.push_back(tag_ + "|" + msg->GetAppName() + "|" + (command ? command : "(null)"));
        }
        cv_.notify_all();
        // The receiver disposes of the message it is handed, so two recorders registered under one
        // name rely on getting a message each.
        delete msg;
        return OSL_OK;
    }
    // Counts the commands since construction, not new ones: after a WaitFor(1), the next command
    // needs WaitFor(2). Returns false when the time runs out first.
    bool WaitFor(size_t n, int ms = 3000) {
        std::unique_lock<std::mutex> g(lock_);
        return cv_.wait_for(g, std::chrono::milliseconds(ms), [&] { return commands_.size() >= n; });
    }
    // Returns a copy made under the lock, since the console thread may still be appending.
    std::vector<std::string> Commands() {
        std::lock_guard<std::mutex> g(lock_);
        return commands_;
    }

    // Commands of all recorders in the order they arrived.
    static std::vector<std::string>& All() {
        static std::vector<std::string> all;
        return all;
    }

private:
    std::string tag_;
    std::mutex lock_;
    std::condition_variable cv_;
    std::vector<std::string> commands_;
};

// GetTempPathA ends the directory with a backslash, so the name can be appended directly.
std::string TempPath(const char* name) {
    char dir[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    return std::string(dir) + name;
}

// The console keeps its output path and size in the configuration: start from the defaults.
void ForgetFileSettings() {
    cfgKey key;
    for (const char* text : {"system.fileoutput.path", "system.fileoutput.size"}) {
        cfg_initKey(&key);
        cfg_parseKey(&key, text);
        cfg_resetKey(&key);
    }
    // The resets are committed together, after both keys have been handled.
    cfg_commitCache(0);
}

// Binary mode keeps CR and LF as they were written, which the checks on line ends depend on. A
// file that cannot be opened gives an empty string.
std::string ReadWholeFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The console task on COM1, driven from the far end of the line (COM5) as a VT100 would drive it.
class PtyConsole : public ::testing::Test {
protected:
    void SetUp() override {
        OLV_NEED_SERIAL_PAIRS(1);
        oslConsoleLineEditor::ResetProgramState();
        // A fatal failure inside a helper returns only from the helper; this wrapper makes SetUp
        // stop as well.
        ASSERT_NO_FATAL_FAILURE(consoletest::StartPtyConsole(&peer, &console, &consolePort));
        std::string got;
        // Consumes the first prompt, so that what a test reads later begins with the answer to its
        // own input.
        ASSERT_TRUE(peer->ReadUntil("\r\n >", &got));  // the empty line SetPort prints
    }
    // Runs even when SetUp failed, hence the null check. End is expected to succeed, so a test
    // must leave the task running and must not delete the console itself.
    void TearDown() override {
        if (console) {
            EXPECT_EQ(console->End(), OSL_OK);
            delete console;
            console = nullptr;
        }
    }

    // Types a line and returns what the console answered until it has been quiet for a moment.
    std::string Command(const std::string& line, DWORD ms = 3000) { return consoletest::TypeCommand(*peer, line, ms); }

    // Destroyed with the fixture, after TearDown has deleted the console, so the far end of the
    // line outlives the task that writes to it.
    std::unique_ptr<oslSerialTestPeer> peer;
    oslConsoleTask* console = nullptr;
    // Owned by the console and only watched here. A test may delete it only after ClosePort has
    // handed it back.
    oslSerialPort* consolePort = nullptr;
};

}  // namespace

TEST_F(PtyConsole, ThePortCanBeTakenBackWhileTheTaskRuns) {
    EXPECT_EQ(console->SetPort(nullptr), OSL_SERVICE_UNAVAILABLE);  // not while it runs
    console->ClosePort();
    EXPECT_FALSE(consolePort->IsOpen());
    EXPECT_EQ(console->Print("gone"), OSL_OK);
    EXPECT_EQ(peer->ReadFor(600, 200), "");
    delete consolePort;  // the caller owns it again
}

TEST_F(PtyConsole, VerPrintsTheVersionLine) {
    std::string out = Command("ver");
    // Eight characters: the echo "ver", CR LF, the two-character prompt " >", and the CR that
    // starts the redraw for the first line of output.
    EXPECT_EQ(out.substr(0, 8), "ver\r\n >\r");
    // Output goes over the waiting prompt: CR and erase-to-end-of-line clear it, the text follows,
    // and a new prompt is drawn beneath.
    EXPECT_NE(out.find("\r\033[KVersion: 5.2.21209.0\r\n >"), std::string::npos) << out;
    EXPECT_NE(out.find("\r\033[KProduct Name: "), std::string::npos) << out;
    // Built-in names compare without regard to case.
    EXPECT_NE(Command("  VeR  ").find("Version: 5.2.21209.0"), std::string::npos);
}

TEST_F(PtyConsole, UnknownNamesListTheApplicationsAndTheHelp) {
    std::string out = Command("nosuch thing");
    EXPECT_NE(out.find("\r\nApplication Names ...\r\n    No Applications found.\r\n"), std::string::npos) << out;
    for (const char* line : {"Console debug:", "file  - write console input and output messages to a file",
                             "script - record and play script files",
                             "ver   - output version and product name to the console"})
        EXPECT_NE(out.find(std::string("\r\033[K") + line + "\r\n >"), std::string::npos) << line;
    CommandRecorder a("a");
    // The name is not registered yet, so replace has nothing to replace and the item is appended.
    // That puts cfg before rman in the list below.
    ASSERT_EQ(console->RegisterApplication("cfg", true, &a), OSL_OK);
    ASSERT_EQ(console->RegisterApplication("rman", true, &a), OSL_OK);
    out = Command("nosuch");
    EXPECT_NE(out.find("Application Names ...\r\ncfg\r\nrman\r\n"), std::string::npos) << out;
    // One call removes both of the receiver's items, cfg and rman, which is why the second call
    // finds none.
    EXPECT_EQ(console->UnregisterApplication(&a), OSL_OK);
    EXPECT_EQ(console->UnregisterApplication(&a), OSL_NOT_FOUND);
}

TEST_F(PtyConsole, CommandsReachEveryReceiverOfTheNameInOrder) {
    CommandRecorder first("first"), second("second"), other("other");
    ASSERT_EQ(console->RegisterApplication("cfg", false, &second), OSL_OK);
    ASSERT_EQ(console->RegisterApplication("CFG", false, &first), OSL_OK);  // goes before the first "cfg"
    ASSERT_EQ(console->RegisterApplication("rman", false, &other), OSL_OK);
    // Replacing needs exactly one item of the name. The refusal leaves both receivers in place, as
    // the next command shows.
    EXPECT_EQ(console->RegisterApplication("cfg", true, &other), OSL_ACCESS_DENIED);  // two of the name
    EXPECT_EQ(console->RegisterApplication("rman", true, &first), OSL_OK);             // one: replaced
    // The name arrives as typed, "Cfg", not as registered. Blanks before and after the command are
    // cut, but the three inside "help   me" stay.
    Command("Cfg   help   me  ");
    ASSERT_TRUE(first.WaitFor(1));
    ASSERT_TRUE(second.WaitFor(1));
    EXPECT_EQ(first.Commands()[0], "first|Cfg|help   me");
    EXPECT_EQ(second.Commands()[0], "second|Cfg|help   me");
    Command("rman d 3");
    ASSERT_TRUE(first.WaitFor(2));
    EXPECT_EQ(first.Commands()[1], "first|rman|d 3");
    // The replacement happened before any rman command was typed, so this recorder must have
    // received nothing.
    EXPECT_TRUE(other.Commands().empty());
    console->UnregisterApplication(&first);
    console->UnregisterApplication(&second);
    console->UnregisterApplication(&other);
}

TEST_F(PtyConsole, LongNamesAreCutTo31Characters) {
    CommandRecorder app("app");
    std::string name31(31, 'n');
    ASSERT_EQ(console->RegisterApplication(name31.c_str(), true, &app), OSL_OK);
    // Of the 40 characters typed, the first 31 match the registered name and the other nine are
    // dropped; they do not become part of the command, which is just "x".
    Command(std::string(40, 'n') + " x");
    ASSERT_TRUE(app.WaitFor(1));
    EXPECT_EQ(app.Commands()[0], "app|" + name31 + "|x");
    console->UnregisterApplication(&app);
}

TEST_F(PtyConsole, EditorKeysOverTheLine) {
    CommandRecorder app("app");
    ASSERT_EQ(console->RegisterApplication("edit", true, &app), OSL_OK);
    // Overwrite mode: left twice at the end of abcd and X gives abXd.
    peer->Type("edit abcd\033[D\033[DX");
    EXPECT_EQ(peer->ReadFor(1000, 300), "edit abcd\033[D\033[DX");
    // Types no text of its own: it enters the line already being edited.
    std::string out = Command("");
    ASSERT_TRUE(app.WaitFor(1));
    EXPECT_EQ(app.Commands()[0], "app|edit|abXd");
    // Up recalls the line; insert mode inserts; backspace inside the line redraws its rest.
    peer->Type("\033[A");
    // Recall erases the current row and redraws the prompt with the whole line, leaving the cursor
    // at its end.
    EXPECT_EQ(peer->ReadFor(1000, 300), "\r\033[K >edit abXd");
    peer->Type("\033[B\033[D\033[DQ\x7f\x7f");
    // From abXd with the cursor before X, Q gives abQXd, and the tail Xd is redrawn between cursor
    // save and restore. Each backspace then steps left and redraws the tail plus one blank, which
    // wipes the column left over: abXd, then aXd.
    EXPECT_EQ(peer->ReadFor(1000, 300), "\033[D\033[DQ\0337Xd\0338\b\0337Xd \0338\b\0337Xd \0338");
    Command("");
    ASSERT_TRUE(app.WaitFor(2));
    EXPECT_EQ(app.Commands()[1], "app|edit|aXd");
    console->UnregisterApplication(&app);
}

TEST_F(PtyConsole, OutputRedrawsTheLineBeingEdited) {
    peer->Type("abcd\033[D\033[D");
    peer->ReadFor(800, 300);
    console->Print("note %d\n", 5);
    // The row is cleared, the text printed, and the prompt and unfinished line drawn again. The
    // cursor had been two columns from the end, so it is moved back by two.
    EXPECT_EQ(peer->ReadFor(1500, 300), "\r\033[Knote 5\r\n >abcd\033[2D");
    console->Print("%s", "");
    // Empty text still takes up a row: the prompt is cleared, a line end is written and the edited
    // line is redrawn.
    EXPECT_EQ(peer->ReadFor(1500, 300), "\r\033[K\r\n >abcd\033[2D");
    peer->Type("\x15");
    peer->ReadFor(500, 200);
}

TEST_F(PtyConsole, QAVConsoleCollectsWholeLines) {
    struct Host : ConsoleCmdIntf {
        int OnConsole(const char* command, int length) override {
            // Copies by the length given, so the check does not depend on a terminator.
            got.assign(command, length);
            return 0;
        }
        std::string got;
    } host;
    QAVConsole* qav = QAVConsole::Create(0, "emu3270", 0, &host);
    ASSERT_NE(qav, nullptr);
    EXPECT_FALSE(qav->IsRegistered());
    EXPECT_EQ(qav->Register(), OSL_OK);
    EXPECT_TRUE(qav->IsRegistered());
    qav->Printf("abc");
    // Text without a line end is held back; the newline below releases it together with what
    // follows as one line, abcdef.
    EXPECT_EQ(peer->ReadFor(600, 300), "");
    qav->Printf("def%c", '\n');
    EXPECT_EQ(peer->ReadFor(1500, 300), "\r\033[Kabcdef\r\n >");
    qav->Printf("%s", "100%d\n");  // text is never used as a format by the console
    EXPECT_EQ(peer->ReadFor(1500, 300), "\r\033[K100%d\r\n >");
    Command("emu3270 trace on");
    EXPECT_EQ(host.got, "trace on");
    EXPECT_EQ(qav->Unregister(), OSL_OK);
    EXPECT_FALSE(qav->IsRegistered());
    // With the only application gone, its name is treated like any unknown one and brings up the
    // list, now empty.
    EXPECT_NE(Command("emu3270 x").find("No Applications found."), std::string::npos);
    delete qav;
}

TEST_F(PtyConsole, FileOutputCapturesTheConversation) {
    std::string path = TempPath("olv_console_capture.txt");
    remove(path.c_str());
    ForgetFileSettings();
    // Depends on the reset above: a path left in the configuration would let the start succeed.
    EXPECT_NE(Command("file start").find("FILE:   could not open file:\r\n >\r\033[Kno file path set"), std::string::npos);
    std::string out = Command("file path " + path);
    EXPECT_NE(out.find("FILE:   new file path:"), std::string::npos) << out;
    out = Command("file size 0");
    EXPECT_NE(out.find("FILE:   could not set new file size"), std::string::npos);
    out = Command("file size -4");
    EXPECT_NE(out.find("FILE:   could not set new file size"), std::string::npos);
    // Shows that the refused sizes 0 and -4 left the default of 1 KB in force.
    out = Command("file");
    EXPECT_NE(out.find("the current file size is set to 1 KB"), std::string::npos) << out;
    out = Command("file size 4");
    EXPECT_NE(out.find("the current file size is set to 4 KB"), std::string::npos) << out;

    out = Command("file start w");
    EXPECT_NE(out.find("FILE:   starting output to file:"), std::string::npos) << out;
    Command("ver");
    Command("cfg put app.1.host.login.password hunter22");
    out = Command("file stop");
    EXPECT_NE(out.find("FILE:   stop file output"), std::string::npos) << out;
    EXPECT_NE(Command("file stop").find("FILE:   file output is not on"), std::string::npos);

    std::string file = ReadWholeFile(path);
    // rfind with position 0 can match only at the very beginning, so this is a prefix test.
    EXPECT_EQ(file.rfind("--start :", 0), 0u) << file;
    size_t ver = file.find(" input:\nver\n output:\nVersion: 5.2.21209.0\r\n");
    EXPECT_NE(ver, std::string::npos) << file;
    // The value is masked in the captured input too, while the command and key stay readable.
    EXPECT_NE(file.find(" input:\ncfg put app.1.host.login.password ********\n"), std::string::npos) << file;
    EXPECT_EQ(file.find("hunter22"), std::string::npos);
    EXPECT_NE(file.find("\n--stop :"), std::string::npos);
    EXPECT_EQ(file.find("\n=>\n"), std::string::npos);  // the marker is overwritten at the stop
    remove(path.c_str());
}

TEST_F(PtyConsole, WrappedFileKeepsTheNewestTextAndUnwrapsAtTheStop) {
    std::string path = TempPath("olv_console_wrap.txt");
    remove(path.c_str());
    Command("file path " + path);
    Command("file size 1");
    Command("file start w");
    // Each text is 49 characters, so 100 of them make about 4900 bytes, several times the 1 KB
    // limit, and the file must wrap.
    for (int i = 0; i < 100; ++i) console->Print("line %03d of the output that wraps around the file", i);
    // Print only queues the text. Reading until the line goes quiet lets the console thread catch
    // up before the file is examined.
    peer->ReadFor(4000, 600);
    std::string wrapped = ReadWholeFile(path);
    // The limit is 1024 bytes; the margin allows for a small overrun.
    EXPECT_LE(wrapped.size(), 1100u);
    // While output is on, the marker shows the write position: the newest text stands just before
    // it, and older text may follow.
    size_t marker = wrapped.find("\n=>\n");
    ASSERT_NE(marker, std::string::npos);
    EXPECT_NE(wrapped.substr(0, marker).find("line 099"), std::string::npos);

    Command("file stop");
    std::string file = ReadWholeFile(path);
    EXPECT_EQ(file.rfind("--start--\n", 0), 0u) << file;
    EXPECT_EQ(file.find("\n=>\n"), std::string::npos);
    EXPECT_NE(file.find("\n--stop :"), std::string::npos);
    // The older text comes first, then the newest.
    size_t older = file.find("line 09");
    size_t newest = file.find("line 099");
    ASSERT_NE(older, std::string::npos);
    ASSERT_NE(newest, std::string::npos);
    EXPECT_LE(older, newest);
    remove(path.c_str());
}

TEST_F(PtyConsole, ScriptPlayRunsEachLineAndCannotRecurse) {
    std::string path = TempPath("olv_console_script.txt");
    {
        std::ofstream f(path, std::ios::binary);
        // Mixes CR LF and LF line ends on purpose. The middle line tries to play the script from
        // within itself, and the last shows that playing goes on after the refusal.
        f << "ver\r\nscript play\nnosuch\n";
    }
    EXPECT_NE(Command("script play").find("no script file path set"), std::string::npos);
    EXPECT_NE(Command("script path " + path).find("SCRIPT:   new script file path:"), std::string::npos);
    std::string out = Command("script play", 5000);
    EXPECT_NE(out.find("SCRIPT:   starting scipt file command input from file"), std::string::npos) << out;
    EXPECT_NE(out.find("Version: 5.2.21209.0"), std::string::npos);
    EXPECT_NE(out.find("SCRIPT:   cannot play a script from within a script"), std::string::npos);
    EXPECT_NE(out.find("No Applications found."), std::string::npos);  // the line after it still runs

    std::string rec = TempPath("olv_console_record.txt");
    Command("script path " + rec);
    // Setting a path opens nothing; the file exists for callers only between "script record" and
    // "script stop".
    EXPECT_EQ(console->GetScriptFile(), nullptr);
    Command("script record");
    EXPECT_NE(console->GetScriptFile(), nullptr);
    EXPECT_NE(Command("script record").find("SCRIPT:   stop recording to current file first"), std::string::npos);
    EXPECT_NE(Command("script play").find("SCRIPT:   cannot play script while recording"), std::string::npos);
    Command("script stop");
    EXPECT_EQ(console->GetScriptFile(), nullptr);
    EXPECT_NE(Command("script stop").find("SCRIPT:   not recording a script"), std::string::npos);
    remove(path.c_str());
    remove(rec.c_str());
}

// A script line runs as cleaned (CR removed, backspaces applied) and whole: the echo and the file output mask
// what runs, and a line longer than a script line may be is refused instead of running in two pieces.
TEST_F(PtyConsole, ScriptLinesAreMaskedAsTheyRunAndReadWhole) {
    const std::string script = TempPath("olv_console_script_rows.txt");
    const std::string capture = TempPath("olv_console_script_capture.txt");
    ForgetFileSettings();
    Command("file path " + capture);
    const struct {
        // A std::string because two rows are built from repeated characters to reach an exact
        // length.
        std::string line;
        const char* shown;     // in the console output
        const char* hidden;    // never in the console output nor in the file
    } rows[] = {
        {"cfg put app.1.host.autologinpwordx\b secretBS", "cfg put app.1.host.autologinpword ********", "secretBS"},
        {"cfg put app.1.host.autologin\rpword secretCR", "cfg put app.1.host.autologinpword ********", "secretCR"},
        {"cfg put app.1.host.autologinpword. secretDOT", "cfg put app.1.host.autologinpword. ********", "secretDOT"},
        {std::string(99, 'x') + "ver", "SCRIPT:   line longer than 99 characters not run", "Version:"},
        {"ver" + std::string(96, ' '), "Version: 5.2.21209.0", "not run"},   // 99 characters: still a line
    };
    // In the first two rows the key reads autologinpword only once the backspace or CR is applied,
    // so masking the raw line would miss it. The 99 x's plus "ver" make 102 characters; split
    // after 99, the second piece would run as "ver" and print the version. "ver" with 96 blanks is
    // exactly 99 and still runs.
    for (const auto& row : rows) {
        {
            std::ofstream f(script, std::ios::binary);
            f << row.line << "\r\n";
        }
        // Starts each row with no capture file, so text from an earlier row cannot affect the
        // checks.
        remove(capture.c_str());
        Command("script path " + script);
        Command("file start");
        std::string out = Command("script play", 5000);
        // Output is stopped before the capture is read, so the file is complete by then.
        Command("file stop");
        const std::string file = ReadWholeFile(capture);
        EXPECT_NE(out.find(row.shown), std::string::npos) << row.line << ": " << out;
        EXPECT_EQ(out.find(row.hidden), std::string::npos) << row.line << ": " << out;
        EXPECT_EQ(file.find(row.hidden), std::string::npos) << row.line << ": " << file;
    }
    remove(script.c_str());
    remove(capture.c_str());
}

TEST(ConsoleTask, WithoutAPortOutputIsDropped) {
    oslStatus st = OSL_ERROR;
    oslConsoleTask* console = oslConsoleTask::GetInstance(&st);
    ASSERT_EQ(st, OSL_OK);
    EXPECT_EQ(console->Print("dropped %d", 1), OSL_OK);
    // Without a port the text is dropped before it is queued, so no message is left waiting.
    EXPECT_EQ(console->GetMsgCount(), 0);
    // The task was never started, so there is nothing to end.
    EXPECT_EQ(console->End(), OSL_SERVICE_UNAVAILABLE);
    oslStatus again = OSL_ERROR;
    // A second call returns the same object and reports the constructor's status again,
    // overwriting the error preset in the variable.
    EXPECT_EQ(oslConsoleTask::GetInstance(&again), console);
    EXPECT_EQ(again, OSL_OK);
    CommandRecorder app("app");
    EXPECT_EQ(console->SendToApplication("none", "x"), OSL_NOT_FOUND);
    EXPECT_EQ(console->SendToApplication(nullptr, "x"), OSL_BAD_PARAMETER);
    // Deleting the single instance lets a later GetInstance create a new console, so this test
    // leaves no state behind in the old one.
    delete console;
}
