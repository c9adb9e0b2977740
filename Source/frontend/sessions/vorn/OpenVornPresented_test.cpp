// Vorn sessions as the program runs them: a type-2 slot of the presentation manager, shown and active, against a
// scripted TCP-direct host controller on a loopback port; keys typed on the display and sent with the console's
// kbrd reach the session by the program's own road.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "foundation/config/cfgKey.h"
#include "foundation/config/cfgStore.h"
#include "foundation/console/oslConsoleTask.h"
#include "frontend/GuiTestSupport.h"
#include "frontend/pmgr/PresentationMgr.h"
#include "vorn/OpenVorn.h"
#include "vorn/VornSessionTestKit.h"
#include "vorn/VornTypingTestSupport.h"

using namespace vorntest;

namespace {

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
        guitest::TypeInto(s_parent->Handle(), keys);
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
