// The Vorn session in its window under Xvfb, against a scripted TCP-direct host controller on a loopback
// port: the radio manager carries the session's replies to the host and the host's command stream to the
// session; the screen is read back through the window's own read operations.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>
#include <memory>
#include <string>
#include <thread>

#include "connections/ConnectionsTestKit.h"
#include "foundation/charmap/WStr.h"
#include "foundation/config/cfgKey.h"
#include "foundation/config/cfgStore.h"
#include "foundation/console/oslConsoleTask.h"
#include "foundation/util/ByteBuffer.h"
#include "frontend/GuiTestSupport.h"
#include "frontend/pmgr/PresentationMgr.h"
#include "frontend/voice/VoiceTestSupport.h"
#include "frontend/window/WindowTestSupport.h"
#include "vorn/OpenVorn.h"
#include "vorn/VornTypingTestSupport.h"

namespace {

using conntest::Bytes;
using conntest::Frame;
using conntest::PutBool;
using conntest::PutInt;
using conntest::PutString;

constexpr int kTerminal = 25;
constexpr uint8_t kPid = '3';

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Log lines of the sessions, for the tests that wait for one.
std::mutex g_logLock;
std::string g_log;
void CollectLog(const char* line)
{
    std::lock_guard<std::mutex> hold(g_logLock);
    g_log += line;
    g_log += '\n';
}
std::string Log()
{
    std::lock_guard<std::mutex> hold(g_logLock);
    return g_log;
}

template <class Pred>
bool WaitFor(Pred done, int ms = 10000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}


std::string ScreenText(OlvarenWindow& w, uint32_t row, uint32_t col, uint32_t len)
{
    uint16_t buf[200] = {};
    const uint32_t n = w.ReadChars(row, col, buf, len);
    std::string s;
    for (uint32_t i = 0; i < n; ++i)
        s += buf[i] == 0 ? ' ' : buf[i] < 0x80 ? static_cast<char>(buf[i]) : '?';
    return s;
}

// A fixed field of the host stream: 'f' field row column length text.
std::string Fixed(int field, int row, int col, const std::string& text)
{
    return std::string("f") + char(48 + field) + char(48 + row) + char(48 + col) + char(48 + text.size()) + text;
}

std::string StatusText(OlvarenWindow& w, uint32_t len)
{
    uint16_t buf[200] = {};
    const uint32_t n = w.ReadStatusChars(0, 0, buf, len);
    std::string s;
    for (uint32_t i = 0; i < n; ++i)
        s += buf[i] < 0x80 ? static_cast<char>(buf[i]) : '?';
    return s;
}

class VornSessionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        window_test::StartCharacterTables();
        s_parent = new window_test::ParentWindow(800, 600);
        OpenVorn::SetLogHook(&CollectLog);
    }
    static void TearDownTestSuite()
    {
        OpenVorn::SetLogHook(nullptr);
        delete s_parent;
        s_parent = nullptr;
    }

    void SetUp() override
    {
        ASSERT_EQ(cfg_init(), OSL_OK);
        ASSERT_TRUE(peer->bound);
        ASSERT_NE(conntest::StartRadioManager(), nullptr);
        // The session's own settings first: TCP direct to the scripted host on loopback.
        ASSERT_EQ(PutInt(1, "app.%d.host.type", kPid), OSL_OK);
        ASSERT_EQ(PutString("127.0.0.1", "app.%d.host.addr", kPid), OSL_OK);
        ASSERT_EQ(PutInt(peer->port, "app.%d.host.port", kPid), OSL_OK);
        ASSERT_EQ(PutBool(false, "app.%d.host.port.default", kPid), OSL_OK);
        ASSERT_EQ(PutInt(kTerminal, "app.%d.vorn.termno", kPid), OSL_OK);
        {
            std::lock_guard<std::mutex> hold(g_logLock);
            g_log.clear();
        }
    }
    void TearDown() override
    {
        if (session) {
            session->End();
            session.reset();
        }
    }

    void Open(uint8_t pid = kPid)
    {
        SessionParams params{pid, "Vorn", 3};
        oslStatus status = OSL_OK;
        session = std::make_unique<OpenVorn>(&status, params);
        ASSERT_EQ(status, OSL_OK);
        ASSERT_EQ(session->Start(), OSL_OK);
        ExpectConnect();
    }
    // The session's connection arrives with its 'I' frame.
    void ExpectConnect()
    {
        ASSERT_TRUE(peer->Accept(15000));
        peer->Drop();  // what the previous connection left unread
        Bytes f;
        ASSERT_TRUE(peer->TakeFrame(&f, 15000));
        EXPECT_EQ(f, Frame(std::to_string(kTerminal) + "I"));
    }
    void HostSends(const std::string& stream)
    {
        ASSERT_TRUE(peer->Write(Frame(std::to_string(kTerminal) + "H", conntest::ToBytes(stream))));
        Bytes ack;
        ASSERT_TRUE(peer->TakeFrame(&ack, 15000));
        EXPECT_EQ(ack, Frame(std::to_string(kTerminal) + "H"));
    }
    // The next session data frame's payload.
    std::string NextReply(int ms = 15000)
    {
        Bytes f;
        if (!peer->TakeFrame(&f, ms))
            return "<none>";
        const std::string head = std::to_string(kTerminal) + "R";
        std::string s = Text(f);
        if (s.compare(0, head.size(), head) != 0 || s.size() < head.size() + 2)
            return "<not a reply: " + s + ">";
        std::string payload = s.substr(head.size(), s.size() - head.size() - 2);
        std::string plain;  // undo the 0xFF doubling
        for (size_t i = 0; i < payload.size(); ++i) {
            plain += payload[i];
            if (static_cast<uint8_t>(payload[i]) == 0xFF)
                ++i;
        }
        return plain;
    }

    static inline window_test::ParentWindow* s_parent = nullptr;
    conntest::WinsockUser ws;
    std::unique_ptr<conntest::LoopbackPeer> peer = std::make_unique<conntest::LoopbackPeer>();
    std::unique_ptr<OpenVorn> session;
};

}  // namespace

// Fields keep the cells each character took when it arrived; the host's first screen may come before the window
// has measured its fonts (it answers 0 cells for everything until then), so the session answers the cells itself.
TEST_F(VornSessionTest, BeforeItsWindowHasFontsACharacterStillTakesItsCells)
{
    SessionParams params{kPid, "Vorn", 3};
    oslStatus status = OSL_OK;
    OpenVorn unstarted(&status, params);
    ASSERT_EQ(status, OSL_OK);
    ASSERT_EQ(unstarted.GetCharCellWidth(u'A'), 0u) << "the window has no fonts yet";
    EXPECT_EQ(unstarted.CharCellWidth(u'A'), 1u);
    EXPECT_EQ(unstarted.CharCellWidth(u'~'), 1u);
    EXPECT_EQ(unstarted.CharCellWidth(0x00E9), 1u);
    EXPECT_EQ(unstarted.CharCellWidth(0x4E00), 2u);
    EXPECT_EQ(unstarted.CharCellWidth(0xFEFF), 0u) << "the filler behind a wide character takes none";
}

TEST_F(VornSessionTest, StatusLineReadsLockBAndTheVersionAfterStart)
{
    Open();
    EXPECT_STREQ(session->GetConsoleName(), "vor3");
    ASSERT_TRUE(WaitFor([&] { return StatusText(*session, 21) == "LOCK-B  0.0 fld  V6.9"; }))
        << "[" << StatusText(*session, 40) << "]";
    EXPECT_TRUE(session->IsStatusAreaShown());
}

TEST_F(VornSessionTest, IdentificationAndFieldRepliesReachTheHostOnePacketAtATime)
{
    Open();
    HostSends("!!");
    // 24 x 80, 16 pages, application parameter 0; the model digit is the device model's code.
    const std::string ident = std::string("!") + char('0' + 206) + "uo" + char(48 + 0x2F) + "X" + char(0xEC) + "@0";
    EXPECT_EQ(NextReply(), ident);
    // TCP direct confirms inside the send: the second goes out after the first's confirmation.
    EXPECT_EQ(NextReply(), ident);
    HostSends("m");
    EXPECT_EQ(NextReply(), "M");
}

// The settings under app.<pid>.vorn shape the identification reply: screen size, pages, application parameter
// and the feature bits. A pid of 0 is the session 't', whose settings are app.116.
TEST_F(VornSessionTest, SettingsFromTheStoreShapeTheIdentification)
{
    struct Setting {
        const char* key;
        int32_t value;
    };
    struct Case {
        uint8_t pid;
        std::vector<Setting> settings;
        std::string ident;   // after '!' and the model digit
    };
    const Case cases[] = {
        {kPid, {{"screen.colnum", 132}, {"screen.pagessaved", 4}, {"screen.appparameter", -1}, {"fields.video", 0}},
         std::string("uo") + char(48 + 0x2D) + char(48 + 66) + char(0xEC) + "4/"},
        {kPid, {{"screen.rownum", 12}, {"screen.colnum", 40}, {"screen.pagessaved", 1}, {"screen.appparameter", 79},
                {"features.lclprocess", 0}, {"features.kbdlocked", 1}},
         std::string("uo") + char(48 + 0x1F) + "D" + char(48 + 6 + 176) + "1" + char(48 + 79)},
        {0, {{"screen.appparameter", 7}}, std::string("uo") + char(48 + 0x2F) + "X" + char(0xEC) + "@7"},
    };
    for (const Case& c : cases) {
        const int root = c.pid ? c.pid : 't';
        if (c.pid == 0) {
            ASSERT_EQ(PutInt(1, "app.%d.host.type", root), OSL_OK);
            ASSERT_EQ(PutString("127.0.0.1", "app.%d.host.addr", root), OSL_OK);
            ASSERT_EQ(PutInt(peer->port, "app.%d.host.port", root), OSL_OK);
            ASSERT_EQ(PutBool(false, "app.%d.host.port.default", root), OSL_OK);
            ASSERT_EQ(PutInt(kTerminal, "app.%d.vorn.termno", root), OSL_OK);
        }
        for (const Setting& v : c.settings) {
            const bool flag = std::strncmp(v.key, "fields.", 7) == 0 || std::strncmp(v.key, "features.", 9) == 0;
            ASSERT_EQ(flag ? PutBool(v.value != 0, "app.%d.vorn.%s", root, v.key) : PutInt(v.value, "app.%d.vorn.%s", root, v.key),
                      OSL_OK) << v.key;
        }
        Open(c.pid);
        EXPECT_STREQ(session->GetConsoleName(), c.pid ? "vor3" : "vorn");
        HostSends("!");
        const std::string reply = NextReply();
        EXPECT_EQ(reply.substr(2), c.ident) << c.ident.size();
        session->End();
        session.reset();
        for (const Setting& v : c.settings) {
            char text[96];
            std::snprintf(text, sizeof text, "app.%d.vorn.%s", root, v.key);
            cfgKey k;
            cfg_initKey(&k);
            cfg_parseKey(&k, text);
            cfg_resetKey(&k);
        }
    }
}

// The operator's window changes are written back under the session's settings.
TEST_F(VornSessionTest, WindowChangesAreWrittenToTheSessionsSettings)
{
    Open();
    session->SaveVisibleRowCol(12, 40);
    session->SaveNormalFontWeight(400);
    session->SaveBoldFontWeight(800);
    const uint16_t face[] = {'C', 'o', 'u', 'r', 'i', 'e', 'r', 0};
    session->SaveFontName(face, 7);
    session->SaveFontName(face, 0);  // an empty name is refused and changes nothing
    struct Expect {
        const char* key;
        uint32_t value;
    };
    for (const Expect& e : {Expect{"screen.fontsize.rownum", 12}, Expect{"screen.fontsize.colnum", 40},
                            Expect{"screen.fontsize.weight.normal", 400}, Expect{"screen.fontsize.weight.bold", 800}}) {
        char text[96];
        std::snprintf(text, sizeof text, "app.%d.vorn.%s", kPid, e.key);
        cfgKey k;
        cfg_initKey(&k);
        cfg_parseKey(&k, text);
        uint32_t v = 0;
        EXPECT_EQ(cfg_getUint(&k, &v), OSL_OK) << e.key;
        EXPECT_EQ(v, e.value) << e.key;
        cfg_resetKey(&k);
    }
    char text[96];
    std::snprintf(text, sizeof text, "app.%d.vorn.screen.fontsize.name", kPid);
    cfgKey k;
    cfg_initKey(&k);
    cfg_parseKey(&k, text);
    ByteBuffer* name = nullptr;
    ASSERT_EQ(cfg_getUniString(&k, &name), OSL_OK);
    ASSERT_GE(ByteBuffer_Length(name), 14u);
    EXPECT_EQ(std::memcmp(ByteBuffer_Data(name), "C\0o\0u\0r\0i\0e\0r\0", 14), 0);
    ByteBuffer_Free(name);
    cfg_resetKey(&k);
    EXPECT_NE(Log().find("3>SaveFontName: Found empty font name."), std::string::npos) << Log();
}

// The store tells its watchers of a change on the writer's thread: a session that has ended is told nothing.
TEST_F(VornSessionTest, AnEndedSessionIsNoLongerToldOfSettingChanges)
{
    Open();
    session->End();
    session.reset();
    for (int factor : {3, 0}) {
        cfgKey k;
        cfg_initKey(&k);
        char text[64];
        std::snprintf(text, sizeof text, "app.%d.vorn.tests.autorepto", kPid);
        cfg_parseKey(&k, text);
        EXPECT_EQ(cfg_putUint(&k, static_cast<uint32_t>(factor)), OSL_OK);
        if (factor == 0)
            cfg_resetKey(&k);
    }
    // A new session takes the watches over and is told.
    Open();
    ASSERT_EQ(PutBool(true, "app.%d.vorn.anchorview.enabled", kPid), OSL_OK);
    ASSERT_EQ(PutBool(false, "app.%d.vorn.anchorview.enabled", kPid), OSL_OK);
}

// The start screen carries the device model's name as its format gives it; of two screens that each begin
// with 'l' in one message, only the second is drawn.
TEST_F(VornSessionTest, OfTwoLockLedScreensInOneMessageOnlyTheSecondIsDrawn)
{
    Open();
    ASSERT_TRUE(WaitFor([&] { return ScreenText(*session, 2, 3, 14) == "  PC VORN V6.9"; }))
        << "[" << ScreenText(*session, 2, 0, 40) << "]";
    HostSends("l" + Fixed(5, 5, 10, "First screen") + "l" + Fixed(6, 6, 10, "Second screen") + "!");
    EXPECT_EQ(NextReply().substr(0, 1), "!");  // everything before it has been parsed
    ASSERT_TRUE(WaitFor([&] { return ScreenText(*session, 6, 10, 13) == "Second screen"; }))
        << "[" << ScreenText(*session, 6, 0, 40) << "]";
    EXPECT_EQ(ScreenText(*session, 5, 10, 12), std::string(12, ' '));
    EXPECT_EQ(ScreenText(*session, 2, 3, 14), std::string(14, ' '));
}

namespace {

char N(int n) { return static_cast<char>(48 + n); }
std::string L(const std::string& s) { return std::string(1, N(static_cast<int>(s.size()))) + s; }
std::string Item(int n, int row, int col, uint8_t s, uint8_t f, int len)
{
    return std::string("i") + N(n) + N(row) + N(col) + char(s) + char(f) + N(len);
}

// The session as the program runs it: a slot of the presentation manager, shown and active, so that keys typed
// on the display (window procedure, keyboard manager, presentation manager) and keys sent with the console's
// kbrd reach it by the program's own road.
class VornKeyboardTest : public VornSessionTest {
protected:
    static constexpr int kSlot = 17;

    void TearDown() override
    {
        if (mgr != nullptr) {
            EXPECT_EQ(mgr->End(), OSL_OK);
            delete mgr;
            mgr = nullptr;
            vorn = nullptr;
            cfgKey k;
            cfg_initKey(&k);
            cfg_parseKey(&k, "app.17.type");
            cfg_resetKey(&k);
        }
        VornSessionTest::TearDown();
    }
    void OpenInSlot()
    {
        guitest::PutUint("app.17.type", 2);
        guitest::PutUint("app.17.pid", kPid);
        ASSERT_EQ(PutString("Vorn keys", "app.%d.name", kSlot), OSL_OK);
        oslStatus status = OSL_ERROR;
        mgr = PresentationMgr::GetInstance(&status);
        ASSERT_NE(mgr, nullptr);
        ASSERT_EQ(mgr->Start(), OSL_OK);
        // The manager's thread starts the sessions.
        ASSERT_TRUE(WaitFor([&] { return (vorn = dynamic_cast<OpenVorn*>(mgr->GetSlotObject(kSlot))) != nullptr; }));
        ASSERT_TRUE(vorn->WaitForWindow(10000));
        ASSERT_EQ(mgr->ShowSessionFull(kSlot), OSL_OK);
        ASSERT_TRUE(WaitFor([&] { return mgr->GetActiveSession() == kSlot; }));
        ExpectConnect();
    }
    // Keys typed on the display into the program's window, by their X names.
    void Typed(const std::string& keys)
    {
        guitest::Xdotool("windowfocus --sync " + guitest::XWindowOf(s_parent->Handle()) + " key --clearmodifiers " + keys);
    }
    // Keys through the console's kbrd: the text itself, \uXXXX for any other key code.
    void Kbrd(const std::string& keys)
    {
        oslStatus status = OSL_OK;
        oslConsoleTask* console = oslConsoleTask::GetInstance(&status);
        ASSERT_NE(console, nullptr);
        console->ExecuteCommandLine(("kbrd k" + keys).c_str());
    }
    void ResetSetting(const char* key)
    {
        char text[96];
        std::snprintf(text, sizeof text, "app.%d.vorn.%s", kPid, key);
        cfgKey k;
        cfg_initKey(&k);
        cfg_parseKey(&k, text);
        cfg_resetKey(&k);
    }

    PresentationMgr* mgr = nullptr;
    OpenVorn* vorn = nullptr;
};

}  // namespace

TEST_F(VornKeyboardTest, AFatalErrorFromTheConsoleRestartsTheSessionOnEnter)
{
    OpenInSlot();
    oslStatus status = OSL_OK;
    oslConsoleTask* console = oslConsoleTask::GetInstance(&status);
    ASSERT_NE(console, nullptr);
    // A 'Q' inside a procedure definition is out of its scope.
    ASSERT_EQ(console->SendToApplication("vor3", "cmd P5Q"), OSL_OK);
    ASSERT_TRUE(WaitFor([] { return Log().find("3>fatal: RESET: que-scope: Q") != std::string::npos; })) << Log();
    EXPECT_EQ(vorn->GetStartCount(), 1u);
    // Host data is discarded while the error is shown.
    ASSERT_TRUE(peer->Write(Frame(std::to_string(kTerminal) + "H", conntest::ToBytes("!"))));
    ASSERT_TRUE(WaitFor([&] { return StatusText(*vorn, 40).find("RESET: que-scope: Q") == 0; }))
        << "[" << StatusText(*vorn, 40) << "]";
    Typed("Return");
    ASSERT_TRUE(WaitFor([&] { return vorn->GetStartCount() == 2; }, 15000));
    // The restart opened the connection again; the '!' sent before was never answered.
    ExpectConnect();
    HostSends("!");
    EXPECT_EQ(NextReply().substr(0, 1), "!");
}

// With features.nextx a key reply gives NEXT-B: the operator may go on, and without an answer from the host
// the session unlocks on its own after two seconds.
TEST_F(VornKeyboardTest, WithNextXTheSessionUnlocksOnItsOwnAfterSending)
{
    ASSERT_EQ(PutBool(true, "app.%d.vorn.features.nextx", kPid), OSL_OK);
    OpenInSlot();
    HostSends(Fixed(0, 1, 1, "Next test") + "o/");
    ASSERT_TRUE(WaitFor([&] { return vorn->GetLockSeen() == VORN_UNLOCKED; }));
    Kbrd("\\ue001");  // F1
    EXPECT_EQ(NextReply(), "F1/");
    const auto sent = std::chrono::steady_clock::now();
    EXPECT_EQ(vorn->GetLockSeen(), VORN_NEXT_B);
    EXPECT_EQ(StatusText(*vorn, 6), "NEXT-B");
    ASSERT_TRUE(WaitFor([&] { return vorn->GetLockSeen() == VORN_UNLOCKED; }, 15000));
    // The NEXT timer ended it, not the host: never before its two seconds.
    EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(1500));
    ResetSetting("features.nextx");
}

TEST_F(VornKeyboardTest, StartScreenUntilTheHostsFirstDataThenThePageItBuilds)
{
    OpenInSlot();
    ASSERT_TRUE(WaitFor([&] { return ScreenText(*vorn, 3, 2, 16) == "Waiting for Host"; }))
        << "[" << ScreenText(*vorn, 3, 0, 40) << "]";
    EXPECT_EQ(ScreenText(*vorn, 2, 3, 14).substr(4), " VORN V6.9");
    // The page of the host's stream replaces the start screen, cell by cell as the table says.
    HostSends("s0d0" + std::string("f") + N(0) + N(0) + N(2) + L("Receiving") +
              Item(1, 2, 10, 0x03, 0x00, 6) + "u" + N(1) + L("AB") +
              Item(2, 3, 10, 0x0B, 0x00, 4) + "u" + N(2) + L("pw") +
              Item(3, 4, 10, 0x13, 0x00, 5) + "u" + N(3) + L("7") +
              Item(4, 5, 10, 0x03, 0x02, 5) + "u" + N(4) + L("off") + "o" + N(1));
    const struct { uint32_t row, col, n; const char* cells; } table[] = {
        {0, 0, 12, "  Receiving "}, {2, 10, 7, "AB.... "}, {3, 10, 5, "**.. "},
        {4, 10, 6, "....7 "},       {5, 10, 6, "      "}, {3, 0, 10, "          "},  // "Waiting for Host" is gone
    };
    for (const auto& c : table)
        EXPECT_TRUE(WaitFor([&] { return ScreenText(*vorn, c.row, c.col, c.n) == c.cells; }, 5000))
            << "row " << c.row << " [" << ScreenText(*vorn, c.row, c.col, c.n) << "]";
    ASSERT_TRUE(WaitFor([&] { return vorn->GetLockSeen() == VORN_UNLOCKED; }));

    // Typed into the current field, then F3: the reply carries exactly the typed field.
    Kbrd("xy\\ue003");
    EXPECT_EQ(NextReply(), std::string("F") + N(3) + N(1) + "=" + N(1) + L("xy"));
    EXPECT_EQ(ScreenText(*vorn, 2, 10, 7), "xy.... ");
}

// The local menu by keys: a slot's procedure runs; Enter sends its local key reply and runs it
// again; a key without a procedure brings the menu back.
TEST_F(VornKeyboardTest, TheLocalMenuRunsItsProceduresAndComesBack)
{
    OpenInSlot();
    // The 'm' behind them is answered only once the host thread has run the commands before it.
    HostSends(std::string("PA") + Fixed(0, 3, 0, "in A") + Item(1, 4, 0, 0x03, 0, 4) + "o" + N(1) + "B" + "LA1" +
              L("Stock count") + "m");
    ASSERT_EQ(NextReply(), "M");
    Kbrd("\\u000c");  // Ctrl+L
    ASSERT_TRUE(WaitFor([&] { return ScreenText(*vorn, 0, 5, 10) == "LOCAL MENU"; }))
        << "[" << ScreenText(*vorn, 0, 0, 40) << "]";
    EXPECT_EQ(ScreenText(*vorn, 1, 0, 16), "F1 - Stock count");
    EXPECT_EQ(ScreenText(*vorn, 9, 0, 16), "F9 - Select Host");
    Kbrd("\\ue001");
    ASSERT_TRUE(WaitFor([&] { return ScreenText(*vorn, 3, 0, 4) == "in A" && vorn->GetLockSeen() == VORN_UNLOCKED; }))
        << "[" << ScreenText(*vorn, 3, 0, 40) << "]";
    EXPECT_EQ(ScreenText(*vorn, 0, 0, 16), std::string(16, ' '));
    Kbrd("7\\u000d");
    EXPECT_EQ(NextReply(), std::string("LAF") + N(0) + N(1) + "=" + N(1) + L("7") + "B");
    // Run again: a fresh field, and the session takes keys.
    ASSERT_TRUE(WaitFor([&] { return ScreenText(*vorn, 4, 0, 4) == "...." && vorn->GetLockSeen() == VORN_UNLOCKED; }))
        << "[" << ScreenText(*vorn, 4, 0, 40) << "]";
    EXPECT_EQ(ScreenText(*vorn, 3, 0, 4), "in A");
    Kbrd("\\ue005");  // F5: no procedure in that slot
    ASSERT_TRUE(WaitFor([&] { return ScreenText(*vorn, 0, 5, 10) == "LOCAL MENU"; }))
        << "[" << ScreenText(*vorn, 0, 0, 40) << "]";
    EXPECT_TRUE(WaitFor([&] { return vorn->GetLockSeen() == VORN_UNLOCKED; }));
}

// Shift+Right is the next field; with an advisory line shown it is refused even as the line's configured key.
TEST_F(VornKeyboardTest, ShiftedArrowsMoveBetweenFieldsButNeverAnswerTheAdvisoryLine)
{
    guitest::PutUint(("app." + std::to_string(kPid) + ".vorn.screen.status.advisory.fkeyvalue").c_str(), 0xE078);
    OpenInSlot();
    HostSends("s0d0" + Item(1, 1, 0, 0x03, 0, 4) + Item(2, 2, 0, 0x03, 0, 4) + "o" + N(1));
    ASSERT_TRUE(WaitFor([&] { return vorn->GetLockSeen() == VORN_UNLOCKED; }));
    Kbrd("\\ue078k\\ue001");  // Shift+Right, k, F1
    EXPECT_EQ(NextReply(), std::string("F") + N(1) + N(2) + "=" + N(2) + L("k"));
    HostSends(std::string("a/") + L("Check the label"));
    ASSERT_TRUE(WaitFor([&] { return StatusText(*vorn, 15) == "Check the label"; })) << "[" << StatusText(*vorn, 40) << "]";
    // Refused, so the line is still there when the local menu (which passes) keeps it aside and gives it back.
    Kbrd("\\ue078\\u000c");  // Shift+Right, then Ctrl+L
    ASSERT_TRUE(WaitFor([&] { return ScreenText(*vorn, 0, 5, 10) == "LOCAL MENU"; }))
        << "[" << ScreenText(*vorn, 0, 0, 40) << "]";
    Kbrd("\\ue00a");  // F10 leaves the menu
    ASSERT_TRUE(WaitFor([&] { return ScreenText(*vorn, 0, 5, 10) != "LOCAL MENU"; }));
    EXPECT_TRUE(WaitFor([&] { return StatusText(*vorn, 15) == "Check the label"; })) << "[" << StatusText(*vorn, 40) << "]";
    ResetSetting("screen.status.advisory.fkeyvalue");
}

// Double-byte characters sent with kbrd into a field of the mixed Japanese pair reach the host as iconv's
// bytes for them (without the shifts, which belong to the field's text), and the window shows them.
TEST_F(VornKeyboardTest, TypedDoubleByteCharactersReachTheHostAsIconvsBytes)
{
    guitest::PutUint(("app." + std::to_string(kPid) + ".vorn.characters.charset").c_str(), 123);
    OpenInSlot();
    const VornTypedReference ref = ReadTypedReference();
    ASSERT_FALSE(ref.typed.empty() || ref.bytes.empty());
    const std::u16string& typed = ref.typed;
    const std::string& expected = ref.bytes;
    std::string keys;
    for (char16_t c : typed) {
        char unit[8];
        std::snprintf(unit, sizeof unit, "\\u%04x", static_cast<unsigned>(c));
        keys += unit;
    }
    HostSends("s0d0" + Item(1, 2, 0, 0x03, 0x00, 30) + "o" + N(1));
    ASSERT_TRUE(WaitFor([&] { return vorn->GetLockSeen() == VORN_UNLOCKED; }));
    Kbrd(keys + "\\ue001");
    EXPECT_EQ(NextReply(), std::string("F") + N(1) + N(1) + "=" + N(1) + N((int)expected.size()) + expected);
    uint16_t cells[30] = {};
    const uint32_t n = vorn->ReadChars(2, 0, cells, 30);
    std::u16string shown;
    for (uint32_t i = 0; i < n; ++i)
        if (cells[i] != 0xFEFF && cells[i] != '.' && cells[i] != 0)
            shown.push_back(static_cast<char16_t>(cells[i]));
    EXPECT_TRUE(shown == typed) << shown.size() << " of " << typed.size();
    ResetSetting("characters.charset");
}

// ---- the voice add-on (its own run: the windows read the served session once per program) --------------------

namespace {

typedef int(WINAPI* MatchScreenFn)(const wchar_t* text, int column, int row);
typedef int(WINAPI* SendEventFn)(int code, const wchar_t* first, const wchar_t* second);
typedef void(WINAPI* SetFieldFn)(int field, int column, int row, int length);

// The session in slot 3 is the one the voice add-on serves; the stand-ins of its libraries lie beside the test
// program. Nothing but the session's own notices brings the add-on in.
class VornVoice : public VornSessionTest {
protected:
    static void SetUpTestSuite()
    {
        guitest::PutUint("system.voice.session", 3);
        cfgKey key;
        ASSERT_TRUE(cfg_parseKey(&key, "system.voice.path"));
        ByteBuffer* path = WStr_FromAscii(nullptr, "C:\\voice\\en");
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(cfg_putUniString(&key, path), OSL_OK);
        ByteBuffer_Free(path);
        VornSessionTest::SetUpTestSuite();
    }

    // Where the window shows the text (0-based row and column), or false.
    bool Find(const std::string& text, uint32_t* row, uint32_t* column)
    {
        for (uint32_t r = 0; r < 24; ++r) {
            const size_t at = ScreenText(*session, r, 0, 80).find(text);
            if (at != std::string::npos) {
                *row = r;
                *column = static_cast<uint32_t>(at);
                return true;
            }
        }
        return false;
    }
    // The add-on looked for a new screen and then for the field at the window's cursor, in a call from `from` on.
    bool LookedAtTheScreen(size_t from)
    {
        const std::string field = "VVTEFindField(" + std::to_string(session->GetCursorColumnIndex()) + "," +
                                  std::to_string(session->GetCursorRowIndex()) + ")";
        const std::vector<std::string> calls = log.Calls();
        for (size_t i = from; i + 1 < calls.size(); ++i)
            if (calls[i] == "VVTEFindScreen" && calls[i + 1] == field)
                return true;
        return false;
    }

    voicetest::CallLog log;
};

}  // namespace

TEST_F(VornVoice, TheAddOnIsAttachedByEachHostScreenAndReadsIt)
{
    Open();
    // A notice that comes before the window exists finds no window: the host's screens come once it does.
    ASSERT_TRUE(window_test::WaitForFonts(*session));

    struct Case {
        const char* what;
        std::string stream;
        std::string text;     // what the screen shows, and what the add-on reads back
        std::string gone;     // the text of the screen before, which is no longer there
    };
    const Case cases[] = {
        {"a screen with an entry field", "lEs0" + Fixed(0, 2, 3, "Hello") + Item(1, 8, 14, 0x33, 0x00, 20) + "d0@/o/",
         "Hello", "Waiting for Host"},
        {"the next screen, its cursor on another row", "lEs0" + Fixed(0, 5, 10, "Second screen") +
         Item(1, 12, 4, 0x33, 0x00, 10) + "d0@/o/", "Second screen", "Hello"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t from = log.Calls().size();
        HostSends(c.stream);
        uint32_t row = 0, column = 0;
        ASSERT_TRUE(WaitFor([&] { return Find(c.text, &row, &column); }));
        ASSERT_TRUE(WaitFor([&] { return LookedAtTheScreen(from); }))
            << "the add-on did not look at the screen; calls: " << ::testing::PrintToString(log.Calls());
        EXPECT_TRUE(log.Has("VVTEInit(C:\\voice\\en)"));
        EXPECT_TRUE(log.Has("VVTERegisterSemanticCallbackW"));
        auto match = voicetest::Control<MatchScreenFn>("FakeVoice_MatchScreen");
        auto send = voicetest::Control<SendEventFn>("FakeVoice_SendEvent");
        auto setField = voicetest::Control<SetFieldFn>("FakeVoice_SetField");
        ASSERT_TRUE(match && send && setField);
        EXPECT_EQ(match(std::wstring(c.text.begin(), c.text.end()).c_str(), static_cast<int>(column),
                        static_cast<int>(row)), 1);
        EXPECT_EQ(match(std::wstring(c.text.begin(), c.text.end()).c_str(), static_cast<int>(column) + 1,
                        static_cast<int>(row)), 0);
        uint32_t goneRow = 0, goneColumn = 0;
        EXPECT_FALSE(Find(c.gone, &goneRow, &goneColumn));
        // Spoken from the session's own screen.
        setField(1, static_cast<int>(column), static_cast<int>(row), static_cast<int>(c.text.size()));
        EXPECT_EQ(send(8, L"1", nullptr), 1);
        EXPECT_TRUE(log.Has("VVSayStringW(" + c.text + ")")) << ::testing::PrintToString(log.Calls());
    }
}
