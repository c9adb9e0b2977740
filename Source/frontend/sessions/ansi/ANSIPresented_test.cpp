// ANSI sessions as the program runs them: a type-1 slot of the presentation manager, shown and active, against
// the loopback recorder host; keys typed on the display (window procedure, keyboard handler and manager,
// presentation manager, session window) and keys sent with the console's kbrd reach the session by the
// program's own road.
#include "ansi/ANSITermTestSupport.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "foundation/console/oslConsoleTask.h"
#include "frontend/GuiTestSupport.h"
#include "frontend/pmgr/PresentationMgr.h"

using namespace ansitest;

namespace {

::testing::Environment* const g_services = ::testing::AddGlobalTestEnvironment(new Services);

const std::string ESC = "\x1b";
const std::string CSI8 = "\x9b";  // the replies' control sequence introducer, as the transmit charset sends it

// CSI > Pn f and the form's definition.
std::string Download(const std::string& definition)
{
    return ESC + "[>" + std::to_string(definition.size()) + "f" + definition;
}

std::string Reply(const std::string& text) { return CSI8 + ">" + std::to_string(text.size()) + "f" + text; }

// A type-1 slot of the presentation manager: the session of letter n on the host (its settings written by the
// caller first), made by the manager, shown and active. The manager is ended and the slot's type removed at the
// end.
struct PresentedSession {
    PresentationMgr* mgr = nullptr;
    ANSITerm* term = nullptr;
    int slot = 0;

    void Start(RecorderHost& host, int n, int slotIndex, const char* name)
    {
        slot = slotIndex;
        const std::string app = "app." + std::to_string(slot);
        PutUint((app + ".type").c_str(), 1);
        PutText((app + ".name").c_str(), name);
        PutUint((app + ".pid").c_str(), n);
        PutUint("system.security.current", 0);
        oslStatus status = OSL_ERROR;
        mgr = PresentationMgr::GetInstance(&status);
        ASSERT_NE(mgr, nullptr);
        ASSERT_EQ(mgr->Start(), OSL_OK);
        ASSERT_TRUE(host.Accept());
        term = dynamic_cast<ANSITerm*>(mgr->GetSlotObject(slot));
        ASSERT_NE(term, nullptr);
        ASSERT_TRUE(term->WaitForWindow(10000));
        ASSERT_EQ(mgr->ShowSessionFull(slot), OSL_OK);
        ASSERT_TRUE(WaitFor([&] { return mgr->GetActiveSession() == slot; }));
    }
    ~PresentedSession()
    {
        if (mgr != nullptr) {
            EXPECT_EQ(mgr->End(), OSL_OK);
            delete mgr;
        }
        cfgKey k;
        cfg_parseKey(&k, ("app." + std::to_string(slot) + ".type").c_str());
        cfg_resetKey(&k);
    }
};

TEST(ANSITermPresentation, ATypeOneSlotRunsASessionThatTakesKeysTypedOnTheDisplayAndFromTheConsole)
{
    RecorderHost host;
    const int n = 'x';
    ResetSettings(n);
    TelnetTo(n, host.Port());
    PutUint(Key(n, "ansi.kbdmode.echomode").c_str(), 1);
    PresentedSession presented;
    ASSERT_NO_FATAL_FAILURE(presented.Start(host, n, 19, "Typed"));

    // Typed on the X display into the program's window: window procedure, keyboard manager, presentation
    // manager, session window, key handler, telnet.
    guitest::TextInto(Services::s_parent->Handle(), "echo typed");
    guitest::TypeInto(Services::s_parent->Handle(), "Up Return");
    EXPECT_TRUE(host.TakeUntil("echo typed\x1b[A\r")) << host.Data();
    // The console's kbrd command types into the active session as well.
    Services::s_console->ExecuteCommandLine("kbrd kls -l\\u000d");
    EXPECT_TRUE(host.TakeUntil("ls -l\r")) << host.Data();
}

TEST(ANSITermForms, KeysTypedThroughTheConsoleFillTheFormOfTheActiveSession)
{
    RecorderHost host;
    const int n = 'W';
    ResetSettings(n);
    TelnetTo(n, host.Port());
    PresentedSession presented;
    ASSERT_NO_FATAL_FAILURE(presented.Start(host, n, 18, "Forms"));
    ANSITerm* term = presented.term;
    host.Write(Download("LOGIN::{user:1:6:8:E}:{pin:2:6:4:EN}"));
    ASSERT_TRUE(WaitFor([&] {
        oslMutexLock lock(term->SessionMutex());
        return term->FormShown();
    }));
    // Keys by the keyboard manager's road: the form takes them first. The hidden field shows stars.
    Services::s_console->ExecuteCommandLine("kbrd kjoe\\uE0761234");
    auto row3 = [&] {
        uint16_t cells[10] = {};
        term->ReadChars(2, 0, cells, 10);
        return std::u16string(cells, cells + 10);
    };
    EXPECT_TRUE(WaitFor([&] { return row3() == u"      ****"; }));
    Services::s_console->ExecuteCommandLine("kbrd k\\u000d");
    const std::string expected = Reply("LOGIN:2:9::{user:joe}:{pin:1234:3}");
    EXPECT_EQ(host.Take(expected.size()), expected) << host.Data();
}

}  // namespace
