// The presentation manager with small session tasks in its table: hot keys and rights, macros, session walks,
// input towards the active session, the PMGR command, the view settings and the safety of the table while
// sessions are closed under other threads' feet.
#include "frontend/pmgr/PresentationMgr.h"
#include "frontend/apps/MapTestApplication.h"
#include "frontend/apps/MorvashApplication.h"
#include "vorn/OpenVorn.h"

#include "connections/stats/RmanStatisticsApplication.h"

#include <memory>

#include "foundation/charmap/charmapTestSupport.h"
#include "foundation/config/oslRepository.h"
#include "frontend/keyboard/KeyboardMgr.h"
#include "frontend/pmgr/PmgrTestSupport.h"

using consoletest::CapturePort;
using pmgrtest::RecordingSession;
using pmgrtest::WaitFor;

namespace {

// These codes are typed by the cases below. The manager's rights check decides whether a code is
// acted on, passed to the active session as an ordinary key, or dropped.
constexpr uint16_t kLauncherKey = 0xE041;
constexpr uint16_t kPreviousKey = 0xE044;
constexpr uint16_t kNextKey = 0xE045;
constexpr uint16_t kSession1Key = 0xE046;
constexpr uint16_t kSplitKey = 0xE047;
// The codes just below this one belong to the direct session keys: 0xE0A1 shows slot 2 and 0xE0A8
// names slot 9, so the slot is the code minus 0xE09F. Slot 1 is reached here through kSession1Key.
constexpr uint16_t kFontCycleKey = 0xE0A9;
constexpr uint16_t kFontTuneKey = 0xE042;

// One manager, console and keyboard manager for the whole program; each test fills the table it needs.
class PresentationMgrTest : public ::testing::Test {
protected:
    // The order matters: the character maps, the repository and a started console with its capture
    // port come first, so that whatever the manager logs while it is created already lands in
    // s_port and can be printed when an assertion fails.
    static void SetUpTestSuite()
    {
        ASSERT_EQ(charmap_test::Restart(), OSL_OK);
        oslStatus status = OSL_OK;
        ASSERT_NE(oslRepository::GetInstance(&status), nullptr);
        ASSERT_EQ(status, OSL_OK);
        s_console = oslConsoleTask::GetInstance(&status);
        ASSERT_NE(s_console, nullptr);
        s_port = new CapturePort(&status);
        ASSERT_EQ(s_console->SetPort(s_port), OSL_OK);
        ASSERT_EQ(s_console->Start(), OSL_OK);
        s_mgr = PresentationMgr::GetInstance(&status);
        ASSERT_NE(s_mgr, nullptr);
        ASSERT_TRUE(s_port->WaitForText("", 100));
        // A non-null manager is not yet a good one: GetInstance gives null only when memory runs
        // out and reports every other creation failure through the status, which Start would
        // answer again.
        ASSERT_EQ(status, OSL_OK) << s_port->Text();
        ASSERT_EQ(s_mgr->Start(), OSL_OK);
    }
    // The null check covers a set-up that stopped at an earlier assertion. End comes before delete
    // because the manager's own thread uses the object until it has ended.
    static void TearDownTestSuite()
    {
        if (s_mgr != nullptr) {
            EXPECT_EQ(s_mgr->End(), OSL_OK);
            delete s_mgr;
            s_mgr = nullptr;
        }
    }

    // Every test starts at level 0 with both user rights granted, since the configuration outlives
    // a test and some tests change these keys. The port is cleared so that WaitForText cannot be
    // satisfied by a line an earlier test left behind.
    void SetUp() override
    {
        pmgrtest::PutUint("system.security.current", 0);
        pmgrtest::PutBool("system.security.user.screenswitch", true);
        pmgrtest::PutBool("system.security.user.fontchg", true);
        s_port->Clear();
    }
    void TearDown() override
    {
        // Empties the table for the next test, whose AddToSlot would be refused with 15 for a slot
        // still in use. The pointers returned by AddSessions are dead from here on.
        s_mgr->CloseAllSessions();
        // The split flag belongs to the manager and not to a session, so it could outlive the
        // sessions and change how the next test's session keys behave.
        if (s_mgr->IsSplit())
            s_mgr->ToggleSplit();
        // The count is static because it has to be read after the sessions it speaks of are
        // deleted. Checking it here gives every test of the fixture the same guarantee that
        // nothing was sent to a deleted session.
        EXPECT_EQ(RecordingSession::LateMessages().load(), 0);
    }

    // New sessions in the given slots; the manager owns them.
    std::vector<RecordingSession*> AddSessions(std::initializer_list<int32_t> slots)
    {
        // The result follows the order of the slot list, not the slot numbers: for {1, 2, 3} slot
        // n is sessions[n - 1], but for {4} slot 4 is sessions[0]. The pointers are borrowed and
        // stay valid until the slot is closed or taken out.
        std::vector<RecordingSession*> sessions;
        for (int32_t slot : slots) {
            oslStatus status = OSL_OK;
            auto* session = new RecordingSession(&status);
            // EXPECT is used here because a gtest ASSERT returns without a value and so cannot
            // stand in a function that returns a vector.
            EXPECT_EQ(status, OSL_OK);
            // The session runs before it enters the table, because any thread may send to it as
            // soon as AddToSlot has published its receivers.
            EXPECT_EQ(session->Start(), OSL_OK);
            EXPECT_EQ(s_mgr->AddToSlot(slot, session, SessionReceiversOf(session)), OSL_OK);
            sessions.push_back(session);
        }
        return sessions;
    }

    // A key as the keyboard manager delivers it: queued to the manager's thread and handled there.
    static void TypeKey(uint16_t code)
    {
        // Returns once the key is queued, not when it has taken effect, so a caller that checks
        // the result has to call SettleManager first. A failed ASSERT in here leaves only this
        // helper; the calling test goes on.
        oslStatus status = OSL_OK;
        KeyboardMgr* keyboard = KeyboardMgr::GetInstance(&status);
        ASSERT_NE(keyboard, nullptr);
        ASSERT_EQ(keyboard->SendKey(code, false), OSL_OK);
    }
    // Waits until the manager's queue is empty and its last message handled.
    static void SettleManager()
    {
        // A key for an empty slot is dropped; once it has been taken every earlier message was handled.
        WaitFor([] { return s_mgr->GetMsgCount() == 0; });
        // An empty queue does not show that the handler of the last message has returned. The
        // pause gives it time to finish, and the second wait covers messages that were queued
        // meanwhile.
        Sleep(20);
        WaitFor([] { return s_mgr->GetMsgCount() == 0; });
    }

    // Shared by all tests because PresentationMgr and the console are single instances of the
    // process; the fixture object itself is made anew for each test and could not hold them.
    static oslConsoleTask* s_console;
    static CapturePort* s_port;
    static PresentationMgr* s_mgr;
};

oslConsoleTask* PresentationMgrTest::s_console = nullptr;
CapturePort* PresentationMgrTest::s_port = nullptr;
PresentationMgr* PresentationMgrTest::s_mgr = nullptr;

// ---- hot keys ------------------------------------------------------------------------------------------------

struct HotKeyCase {
    const char* name;
    // Written to system.security.current. At level 0 the two user rights below decide; the cases
    // with 35 show what the supervisor level may do without them.
    uint32_t level;
    bool screenSwitch;
    bool fontChange;
    uint16_t code;
    // It is -1 when the key leaves no session active, as the launcher key does.
    int32_t activeAfter;        // active slot after the key (sessions in 1, 2, 3; 2 active before)
    int32_t receivedBy;         // slot whose session got the key itself, 0 for none
};

TEST_F(PresentationMgrTest, HotKeysSwitchSessionsOrReachTheActiveSessionAsTheRightsAllow)
{
    // Where the active slot is 2 before and after, receivedBy tells the outcomes apart: a plain
    // key arrives at session 2, while Ctrl+Alt+2 is consumed by the manager and arrives nowhere.
    // Font tuning is refused at level 0 even with fontChange set, so that right covers only font
    // cycling.
    const HotKeyCase cases[] = {
        {"plain key goes to the active session", 0, true, true, 'a', 2, 2},
        {"Ctrl+Alt+2 shows session 2", 0, true, true, 0xE0A1, 2, 0},
        {"Ctrl+Alt+3 shows session 3", 0, true, true, 0xE0A2, 3, 0},
        {"Ctrl+Alt+3 without the switch right does nothing", 0, false, true, 0xE0A2, 2, 0},
        {"Ctrl+Alt+3 at supervisor level needs no user right", 35, false, true, 0xE0A2, 3, 0},
        {"session 1 key", 0, true, true, kSession1Key, 1, 0},
        {"next session", 0, true, true, kNextKey, 3, 0},
        {"previous session", 0, true, true, kPreviousKey, 1, 0},
        {"launcher key hides all", 0, true, true, kLauncherKey, -1, 0},
        {"launcher key refused", 0, false, true, kLauncherKey, 2, 0},
        {"font cycling with the right", 0, true, true, kFontCycleKey, 2, 2},
        {"font cycling without it", 0, true, false, kFontCycleKey, 2, 0},
        {"font tuning refused at user level", 0, true, true, kFontTuneKey, 2, 0},
        {"font tuning at supervisor level", 35, true, true, kFontTuneKey, 2, 2},
        {"Ctrl+Alt+9 names an empty slot: nothing", 0, true, true, 0xE0A8, 2, 0},
    };
    // Slots 1 to 3 in this order are what makes the index slot - 1 right in the checks below.
    std::vector<RecordingSession*> sessions = AddSessions({1, 2, 3});
    for (const HotKeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        pmgrtest::PutUint("system.security.current", c.level);
        pmgrtest::PutBool("system.security.user.screenswitch", c.screenSwitch);
        pmgrtest::PutBool("system.security.user.fontchg", c.fontChange);
        // Brings each case back to slot 2 active and full size, whatever the previous key did. The
        // records are forgotten only afterwards, so the commands of this call are not taken for
        // effects of the key.
        ASSERT_EQ(s_mgr->ShowSessionFull(2), OSL_OK);
        for (RecordingSession* s : sessions)
            s->Forget();
        TypeKey(c.code);
        SettleManager();
        EXPECT_EQ(s_mgr->GetActiveSession(), c.activeAfter);
        // All three sessions are checked, so a key that also reached a second session, or one that
        // should have been consumed, fails the case.
        for (int32_t slot = 1; slot <= 3; ++slot) {
            std::vector<uint16_t> keys = sessions[slot - 1]->Keys();
            if (slot == c.receivedBy)
                EXPECT_EQ(keys, std::vector<uint16_t>{c.code}) << "slot " << slot;
            else
                EXPECT_TRUE(keys.empty()) << "slot " << slot;
        }
        // A switch shows the new session full size after hiding every other one.
        if (c.activeAfter > 0 && c.activeAfter != 2) {
            // Only the last three commands are compared, as the new session may be sent more
            // before them. For the next-session key session 3 must end with Hide, MoveResize,
            // Show: it is hidden along with the others, gets its full-size area and only then
            // appears.
            std::vector<RecordingSession::Command> commands = sessions[c.activeAfter - 1]->Commands();
            ASSERT_GE(commands.size(), 3u);
            EXPECT_EQ(commands[commands.size() - 3].command, WindowingMsg::Hide);
            EXPECT_EQ(commands[commands.size() - 2].command, WindowingMsg::MoveResize);
            EXPECT_EQ(commands.back().command, WindowingMsg::Show);
        }
    }
}

// The macro number is the code minus 0xE055: 0xE058 sends macro 3 and 0xE061 sends macro 12. Each
// character arrives as a key message of its own, so "xyz" is seen as three keys.
TEST_F(PresentationMgrTest, MacroKeySendsEachCharacterOfItsMacroToTheActiveSession)
{
    std::vector<RecordingSession*> sessions = AddSessions({4});
    pmgrtest::PutUniText("system.keyboard.macros.3", "xyz");
    pmgrtest::PutUniText("system.keyboard.macros.12", "");
    ASSERT_EQ(s_mgr->ShowSession(4), OSL_OK);
    // The change reaches the manager as a notice on its own thread; Ctrl+3 uses the text once it is read.
    ASSERT_TRUE(WaitFor([&] {
        // Each attempt starts with an empty record. Keys sent by an earlier attempt, made before
        // the manager had read the new text, would otherwise stay in front and the comparison
        // could never become true.
        sessions[0]->Forget();
        TypeKey(0xE058);
        SettleManager();
        return sessions[0]->Keys() == std::vector<uint16_t>{'x', 'y', 'z'};
    }));
    sessions[0]->Forget();
    TypeKey(0xE061);  // macro 12, empty: nothing
    SettleManager();
    EXPECT_TRUE(sessions[0]->Keys().empty());
}

// ---- walking the sessions -------------------------------------------------------------------------------------

TEST_F(PresentationMgrTest, NextAndPreviousWalkTheShowableSlotsAndWrapAround)
{
    // The gaps show that empty slots are skipped, and 20 is the last session slot, so the
    // wrap-around happens right at the end of the range.
    AddSessions({2, 5, 20});
    struct Step {
        bool next;
        int32_t active;
    };
    // Starting from slot 2, next gives 5, 20 and then 2 again; previous goes from 2 round to 20,
    // then 5, 2 and once more 20. The walk runs on the test's thread, so the active slot can be
    // read without settling the manager.
    const Step walk[] = {{true, 5}, {true, 20}, {true, 2}, {false, 20}, {false, 5}, {false, 2}, {false, 20}};
    ASSERT_EQ(s_mgr->ShowSessionFull(2), OSL_OK);
    for (const Step& step : walk) {
        if (step.next)
            s_mgr->NextSession();
        else
            s_mgr->PreviousSession();
        EXPECT_EQ(s_mgr->GetActiveSession(), step.active);
    }
}

TEST_F(PresentationMgrTest, NextWithNoSessionAtAllShowsNothing)
{
    // With an empty table neither direction has a slot to stop at, so both calls must give up
    // after looking at the range and leave the index at -1.
    s_mgr->SetActiveSession(-1);
    s_mgr->NextSession();
    s_mgr->PreviousSession();
    EXPECT_EQ(s_mgr->GetActiveSession(), -1);
}

TEST_F(PresentationMgrTest, SplitWalkMovesBetweenThePlacedViewsAndKeepsTheLayout)
{
    // Session 3 is deliberately left out of the view ids: "12" puts session 1 into view 0 and
    // session 2 into view 1.
    std::vector<RecordingSession*> sessions = AddSessions({1, 2, 3});
    pmgrtest::PutText("viewmgr.splitscreen.viewids", "12");
    pmgrtest::PutUint("viewmgr.splitscreen.type", 1);
    // The two settings are written one after the other and reach the manager through notices on
    // its own thread, so both have to be seen before the split key is typed.
    ASSERT_TRUE(WaitFor([] { return s_mgr->GetSplitType() == 1 && s_mgr->GetViewId(1) == 2; }));

    ASSERT_EQ(s_mgr->ShowSessionFull(3), OSL_OK);
    TypeKey(kSplitKey);
    SettleManager();
    EXPECT_TRUE(s_mgr->IsSplit());
    // Session 3 is not one of the views: view 0 (session 1) becomes active.
    EXPECT_EQ(s_mgr->GetActiveSession(), 1);
    // Drops the commands that built the split layout, so that what is recorded from here on comes
    // from the walk alone.
    for (RecordingSession* s : sessions)
        s->Forget();

    // From session 1 the key goes to 2, back to 1 and to 2 again. Session 3 exists and could be
    // shown, but in a split the walk keeps to the sessions placed in views.
    const int32_t expected[] = {2, 1, 2};
    for (int32_t active : expected) {
        TypeKey(kNextKey);
        SettleManager();
        EXPECT_EQ(s_mgr->GetActiveSession(), active);
    }
    // Only shows: no session was moved or hidden by the walk.
    for (RecordingSession* s : sessions)
        for (const RecordingSession::Command& c : s->Commands())
            EXPECT_EQ(c.command, WindowingMsg::Show);
    // The manager lives on after this test, so the split settings are put back; 7 is the value
    // m_splitType starts with.
    pmgrtest::PutUint("viewmgr.splitscreen.type", 7);
    pmgrtest::PutText("viewmgr.splitscreen.viewids", "");
}

// ---- input towards the active session -------------------------------------------------------------------------

// Counts the messages that end their life, wherever that happens.
template <class M>
struct Counted : M {
    // The arguments go on to M's own constructor unchanged, so the counted message is built just
    // like a plain one. The counter is atomic because a message may be deleted on the thread that
    // received it, and it must outlive every message that points to it.
    template <class... A>
    explicit Counted(std::atomic<int>* deleted, A... args) : M(args...), m_deleted(deleted) {}
    // Runs even when the message is deleted through a pointer to its base class, as the override
    // of a virtual destructor; this is how deletions inside the manager are counted.
    ~Counted() override { ++*m_deleted; }
    std::atomic<int>* m_deleted;
};

TEST_F(PresentationMgrTest, InputWithoutAnActiveSessionIsDeletedNotLeftToNobody)
{
    // The table is not empty: a session sits in slot 6 but is not active. The refusals below
    // therefore come from the missing active index, and the manager must not pick some other
    // session instead.
    std::vector<RecordingSession*> sessions = AddSessions({6});
    s_mgr->SetActiveSession(-1);
    std::atomic<int> deleted{0};
    // The test never deletes these messages, not even after OSL_ERROR: the Forward operations take
    // ownership whatever they answer, and a delete here would be a second one.
    EXPECT_EQ(s_mgr->ForwardTouch(new Counted<TouchMsg>(&deleted, 1, 2)), OSL_ERROR);
    const wchar_t scan[] = L"123";
    EXPECT_EQ(s_mgr->ForwardScan(new Counted<ScannerMsg>(&deleted, scan, 3)), OSL_ERROR);
    EXPECT_EQ(s_mgr->ForwardSerialInput(new Counted<SerialInputMsg>(&deleted, 1u, new uint8_t[1]{'a'}, 1u)),
              OSL_ERROR);
    // Read without waiting, since a refused message is deleted before the Forward call returns.
    EXPECT_EQ(deleted.load(), 3);
    EXPECT_EQ(s_mgr->SendKeyToActive('k'), OSL_ERROR);

    // With the session active the same messages reach it.
    ASSERT_EQ(s_mgr->ShowSession(6), OSL_OK);
    EXPECT_EQ(s_mgr->ForwardTouch(new TouchMsg(1, 2)), OSL_OK);
    EXPECT_EQ(s_mgr->ForwardScan(new ScannerMsg(scan, 3)), OSL_OK);
    EXPECT_EQ(s_mgr->ForwardSerialInput(new SerialInputMsg(1u, new uint8_t[1]{'a'}, 1u)), OSL_OK);
    EXPECT_EQ(s_mgr->SendKeyToActive('k'), OSL_OK);
    // The counts are read straight after the sends, so RecordingSession has to record a message by
    // the time it is queued.
    EXPECT_EQ(sessions[0]->Touches(), 1);
    EXPECT_EQ(sessions[0]->Scans(), 1);
    EXPECT_EQ(sessions[0]->SerialInputs(), 1);
    // Exactly one 'k': the key refused while nothing was active was dropped and not kept for the
    // session that became active later.
    EXPECT_EQ(sessions[0]->Keys(), std::vector<uint16_t>{'k'});
}

TEST_F(PresentationMgrTest, KbrdLineMasksTheTextWhileTheActiveSessionTakesSecretInput)
{
    std::vector<RecordingSession*> sessions = AddSessions({1, 2});
    // Only slot 1 takes secret input, which lets the cases show that the mask follows the active
    // session and not any session in the table.
    sessions[0]->SetSecretInput(true);
    struct Case {
        const char* what;
        int32_t active;
        const char* shown;
    } cases[] = {
        {"active session in password mode", 1, "sending keyboard input: ****"},
        {"another session in password mode", 2, "sending keyboard input: pw7"},
        {"no active session", -1, "sending keyboard input: pw7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_mgr->SetActiveSession(c.active);
        // Needed between the cases: the second and third expect the same line, and the third would
        // otherwise pass on the output of the second.
        s_port->Clear();
        s_console->ExecuteCommandLine("kbrd kpw7");
        ASSERT_TRUE(s_port->WaitForText(c.shown)) << s_port->Text();
        // For the masked case it is not enough that the asterisks appear; the typed text must be
        // absent from everything the console wrote.
        if (std::string(c.shown).find("****") != std::string::npos) {
            EXPECT_EQ(s_port->Text().find("pw7"), std::string::npos) << s_port->Text();
        }
        SettleManager();  // the keys reach the session that was active when they were typed
    }
    // The mask is only for the console: the keys themselves reach the session.
    EXPECT_EQ(sessions[0]->Keys(), (std::vector<uint16_t>{'p', 'w', '7'}));
    // One copy of the text in each session also shows that the keys typed with no active session
    // went to neither.
    EXPECT_EQ(sessions[1]->Keys(), (std::vector<uint16_t>{'p', 'w', '7'}));
}

TEST_F(PresentationMgrTest, SlotsRefuseAnOccupiedPlaceAndIndexesOutOfRange)
{
    AddSessions({7});
    oslStatus status = OSL_OK;
    // Held by the test because a refused AddToSlot does not take ownership; the manager owns an
    // object only after OSL_OK.
    auto second = std::make_unique<RecordingSession>(&status);
    EXPECT_EQ(s_mgr->AddToSlot(7, second.get(), SessionReceiversOf(second.get())), OSL_ACCESS_DENIED);
    // Slot 0 holds nothing by definition, and 30 is one past the last table entry, 29.
    EXPECT_EQ(s_mgr->AddToSlot(0, second.get(), SessionReceiversOf(second.get())), OSL_BAD_PARAMETER);
    EXPECT_EQ(s_mgr->AddToSlot(30, second.get(), SessionReceiversOf(second.get())), OSL_BAD_PARAMETER);
    // Slot 21 belongs to serial port 1 and has no view, while slot 8 is a session slot that is
    // empty; both give the same answer.
    EXPECT_EQ(s_mgr->ShowSession(21), OSL_ERROR);
    EXPECT_EQ(s_mgr->ShowSession(8), OSL_ERROR);
    // Position 8 is one past PartBottomRight (7), so it fails although slot 7 itself could be
    // shown.
    EXPECT_EQ(s_mgr->MoveSessionPart(7, 8), OSL_ERROR);
    EXPECT_EQ(s_mgr->MoveSessionPart(-1, 0), OSL_ERROR);
    EXPECT_EQ(s_mgr->ShowSession(7), OSL_OK);
    s_mgr->SetActiveSession(21);  // above the session slots: ignored
    EXPECT_EQ(s_mgr->GetActiveSession(), 7);
}

// A session window that takes the focus makes its session active only while the manager shows it: a focus that
// arrives after the session was hidden, or after it was taken out of its slot to be closed, changes nothing.
TEST_F(PresentationMgrTest, ALateFocusNeverMakesAHiddenOrClosingSessionActive)
{
    AddSessions({3, 4});
    // The steps build on each other and must stay in this order: each starts from the active slot
    // and the shown flags the previous one left. For example, slot 4 is refused the focus in the
    // second step, gets it in the third once shown, and loses it for good in the fourth, where the
    // late focus finds it hidden.
    struct Step {
        const char* what;
        std::function<void()> action;
        int32_t tookFocus;
        int32_t active;
    } steps[] = {
        {"a shown session", [] { s_mgr->ShowSession(3); }, 3, 3},
        {"a session never shown", [] {}, 4, 3},
        {"shown, then it takes the focus", [] { s_mgr->ShowSession(4); }, 4, 4},
        {"all hidden, then a late focus", [] { s_mgr->HideAllSessions(); }, 4, -1},
        {"moved into view full size", [] { s_mgr->MoveSessionFull(3); }, 3, 3},
        {"taken out to be closed", [] { delete s_mgr->TakeFromSlot(3); }, 3, -1},
        {"a slot above the sessions", [] {}, 21, -1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.action();
        s_mgr->SessionTookFocus(step.tookFocus);
        EXPECT_EQ(s_mgr->GetActiveSession(), step.active);
    }
}

// A session one of whose threads does not end within its bound is kept when the manager closes the sessions:
// deleting it would free memory that thread still uses. The others go as usual.
TEST_F(PresentationMgrTest, ASessionWhoseThreadDidNotEndIsKeptNotDeleted)
{
    class Stuck : public oslThread {
    public:
        Stuck() : oslThread(PriorityNormal, 0, "Stuck") {}
        ~Stuck() override { ++Deleted(); }
        oslStatus Start() override { return OSL_OK; }
        oslStatus End() override { return OSL_TIMED_OUT; }   // as a join that gave up reports it
        uint32_t Main() override { return 0; }
        // This answer after End, and not End's own status, is what makes the manager keep the
        // object.
        bool HasLiveThreads() const override { return true; }
        // A function holding a static variable, because a local class cannot have static data
        // members. The count has to live outside the object to be readable after a deletion.
        static int& Deleted()
        {
            static int count = 0;
            return count;
        }
    };
    auto* stuck = new Stuck;
    ASSERT_EQ(s_mgr->AddToSlot(5, stuck, SessionReceivers()), OSL_OK);
    // An ordinary session behind the stuck one, to show that closing goes on with the later slots.
    AddSessions({6});
    s_port->Clear();
    s_mgr->CloseAllSessions();
    EXPECT_EQ(Stuck::Deleted(), 0);
    // The slot is emptied although the object lives on, so no new message can reach the stuck
    // session through the table.
    EXPECT_EQ(s_mgr->GetSlotObject(5), nullptr);
    EXPECT_EQ(s_mgr->GetSlotObject(6), nullptr);
    EXPECT_TRUE(s_port->WaitForText("slot 5: a thread of the session did not end; it is kept")) << s_port->Text();
    delete stuck;   // the test's own: its thread never existed
}

// Main, window and bar threads keep showing, activating and typing while the manager closes every session;
// no message may reach a session after it was deleted.
TEST_F(PresentationMgrTest, ViewCallsDuringCloseAllSessionsNeverReachADeletedSession)
{
    // The overlap of closing and calling depends on timing, so the round is repeated to hit many
    // different moments.
    for (int round = 0; round < 20; ++round) {
        AddSessions({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        ASSERT_EQ(s_mgr->ShowSession(1), OSL_OK);
        std::atomic<bool> stop{false};
        std::vector<std::thread> callers;
        for (int t = 0; t < 3; ++t) {
            callers.emplace_back([&, t] {
                int32_t i = t;
                while (!stop) {
                    // Thread t starts at slot 1 + t and goes round the ten slots; thread 2 takes
                    // 3, 4 and so on to 10, then 1. The threads thus disagree all the time about
                    // the active session. The results of the calls are ignored, since refusals are
                    // expected once slots are empty.
                    s_mgr->SetActiveSession(1 + (i++ % 10));
                    s_mgr->ShowActiveSession();
                    s_mgr->SendKeyToActive('q');
                    s_mgr->ForwardTouch(new TouchMsg(0, 0));
                    if (t == 0)
                        s_mgr->Relayout();
                }
            });
        }
        Sleep(5);
        // The callers are stopped only after this returns, so their calls meet full, half-closed
        // and empty tables.
        s_mgr->CloseAllSessions();
        stop = true;
        // The threads are joined before the assertions: the late count is final only then, and
        // leaving the test with a joinable std::thread would terminate the program.
        for (std::thread& t : callers)
            t.join();
        EXPECT_EQ(s_mgr->GetSlotObject(1), nullptr);
        ASSERT_EQ(RecordingSession::LateMessages().load(), 0) << "round " << round;
    }
}

// ---- console command ----------------------------------------------------------------------------------------

TEST_F(PresentationMgrTest, PmgrCommandSwitchesTheEchoFlagsAndPrintsHelpForAnythingElse)
{
    struct Case {
        const char* command;
        const char* answer;
        std::function<bool()> flag;
        bool value;
    };
    // Each flag is switched on and then off, so both values are seen and the flags end as they
    // began. The mixed upper and lower case shows that neither the command name nor its argument
    // depends on case.
    const Case cases[] = {
        {"PMGR Kon", "keyboard debug output is on", [] { return s_mgr->GetKeyboardDebug(); }, true},
        {"PMGR koff", "keyboard debug output is off", [] { return s_mgr->GetKeyboardDebug(); }, false},
        {"pmgr SON", "scanner debug output is on", [] { return s_mgr->GetScannerDebug(); }, true},
        {"PMGR Soff", "scanner debug output is off", [] { return s_mgr->GetScannerDebug(); }, false},
        {"PMGR Ton", "touch screen debug output is on", [] { return s_mgr->GetTouchDebug(); }, true},
        {"PMGR Toff", "touch screen debug output is off", [] { return s_mgr->GetTouchDebug(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        s_port->Clear();
        s_console->ExecuteCommandLine(c.command);
        // The answer is awaited before the flag is read, because the command is handled on the
        // manager's thread.
        EXPECT_TRUE(s_port->WaitForText(c.answer));
        EXPECT_EQ(c.flag(), c.value);
    }
    s_port->Clear();
    s_console->ExecuteCommandLine("PMGR what");
    EXPECT_TRUE(s_port->WaitForText("Soff   turn scanner debug off"));
    // Read without a further wait, so this line of the help has to be written before the one
    // awaited above.
    EXPECT_NE(s_port->Text().find("D[id]  dump conversion to Unicode of charset id"), std::string::npos);
}

TEST_F(PresentationMgrTest, PmgrDumpConvertsEveryByteOfTheCharset)
{
    s_port->Clear();
    s_console->ExecuteCommandLine("PMGR D99");  // UTF-8: ASCII bytes convert, a lone lead byte does not
    // 255 is the last byte value of the dump, so the lines for the lower values are in the
    // captured text once it appears.
    ASSERT_TRUE(s_port->WaitForText("255 -> "));
    const std::string text = s_port->Text();
    // The dump gives the byte in decimal and the character in hexadecimal: 65 is 0x41 and 48 is
    // 0x30, the same numbers in UTF-8 and Unicode.
    EXPECT_NE(text.find("65 -> 0 U+0041"), std::string::npos) << text.substr(0, 400);
    EXPECT_NE(text.find("48 -> 0 U+0030"), std::string::npos);
}

TEST_F(PresentationMgrTest, ScriptRecordingOfTheConsoleSetsTheManagersFlag)
{
    char dir[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    // GetTempPathA returns a path that ends in a backslash, so the file name can be appended
    // directly.
    const std::string file = std::string(dir) + "pmgr_script.txt";
    EXPECT_FALSE(s_mgr->GetScriptRecording());
    s_console->ExecuteCommandLine(("script path " + file).c_str());
    s_console->ExecuteCommandLine("script record");
    EXPECT_TRUE(s_mgr->GetScriptRecording());
    s_console->ExecuteCommandLine("script stop");
    EXPECT_FALSE(s_mgr->GetScriptRecording());
    DeleteFileA(file.c_str());
}

// ---- applications and serial services that this build does not carry --------------------------------------

TEST_F(PresentationMgrTest, ApplicationsThatCannotStartLeaveTheirSlotEmptyAndSaySo)
{
    struct Case {
        const char* type;
        const char* name;
        uint32_t typeValue;
        const char* nameValue;
        const char* logged;
    };
    // The slots avoid those of the other application tests, and each case fails for a reason of
    // its own, so every logged line can be traced to one slot.
    const Case cases[] = {
        {"app.11.type", "app.11.name", 2, "", "PMGR> CreateVORN: Cannot create unnamed vorn session"},
        {"app.13.type", "app.13.name", 1, "", "PMGR> CreateANSI: Cannot create unnamed ansi session"},
        {"app.14.type", "app.14.name", 99, "X", "PMGR> InitApps: Unknown Application type 99"},
    };
    for (const Case& c : cases) {
        pmgrtest::PutUint(c.type, c.typeValue);
        pmgrtest::PutText(c.name, c.nameValue);
    }
    pmgrtest::PutUint("serial.3.mode", 5);
    // A port between 20000 and 39999 taken from the process id, so that test programs running side
    // by side seldom ask for the same one. Process 45678, for example, gets 20000 + 5678 = 25678.
    pmgrtest::PutUint("serial.3.printer.port", 20000 + GetCurrentProcessId() % 20000);
    s_port->Clear();
    s_mgr->InitApps();
    for (const Case& c : cases) {
        EXPECT_TRUE(s_port->WaitForText(c.logged)) << c.logged << "\n" << s_port->Text();
        // The type is reset at once, since any later InitApps call would try to create the
        // application again.
        cfgKey k = pmgrtest::Key(c.type);
        cfg_resetKey(&k);
    }
    // The service of port p is held in slot 21 + p - 1, which gives 23 for port 3.
    EXPECT_NE(s_mgr->GetSlotObject(23), nullptr) << "the print server of port 3 is held in slot 23";
    EXPECT_EQ(s_port->Text().find("Creating PrintServer failed"), std::string::npos) << s_port->Text();
    for (int32_t slot = 11; slot <= 14; ++slot)
        EXPECT_EQ(s_mgr->GetSlotObject(slot), nullptr);
    for (const char* key : {"serial.3.mode", "serial.3.printer.port"}) {
        cfgKey k = pmgrtest::Key(key);
        cfg_resetKey(&k);
    }
}

// The falling-blocks game (type 3, here without a name) and the character-map tester (type 4) are sessions of
// their slots.
TEST_F(PresentationMgrTest, TheGameAndTheMapTesterRunInTheirSlots)
{
    MapTestApplication::ResetStartedFlagForTests();
    pmgrtest::PutUint("app.15.type", 3);
    pmgrtest::PutText("app.15.name", "");
    pmgrtest::PutUint("app.17.type", 4);
    pmgrtest::PutText("app.17.name", "Maps");
    s_port->Clear();
    s_mgr->InitApps();
    // The cast gives null for an empty slot as well as for an object of another class, so one
    // check covers both.
    auto* game = dynamic_cast<MorvashApplication*>(s_mgr->GetSlotObject(15));
    ASSERT_NE(game, nullptr) << s_port->Text();
    EXPECT_TRUE(game->IsRunning());
    EXPECT_STREQ(game->GetSessionName(), "<unknown>");
    auto* tester = dynamic_cast<MapTestApplication*>(s_mgr->GetSlotObject(17));
    ASSERT_NE(tester, nullptr) << s_port->Text();
    EXPECT_TRUE(tester->IsRunning());
    EXPECT_EQ(s_port->Text().find("failed"), std::string::npos) << s_port->Text();
    for (const char* key : {"app.15.type", "app.17.type"}) {
        cfgKey k = pmgrtest::Key(key);
        cfg_resetKey(&k);
    }
}

// The radio-statistics application (type 8) is a session of its own slot.
TEST_F(PresentationMgrTest, ARadioStatisticsSessionRunsInItsSlot)
{
    pmgrtest::PutUint("app.16.type", 8);
    pmgrtest::PutText("app.16.name", "Radio");
    s_port->Clear();
    s_mgr->InitApps();
    auto* app = dynamic_cast<RmanStatisticsApplication*>(s_mgr->GetSlotObject(16));
    ASSERT_NE(app, nullptr) << s_port->Text();
    EXPECT_TRUE(app->IsRunning());
    EXPECT_STREQ(app->GetSessionName(), "Radio");
    EXPECT_EQ(s_port->Text().find("Starting RadioStats failed"), std::string::npos) << s_port->Text();
    cfgKey k = pmgrtest::Key("app.16.type");
    cfg_resetKey(&k);
}

// A Vorn terminal (type 2) is created for its slot with the slot's name and pid, and runs there.
TEST_F(PresentationMgrTest, AVornSessionRunsInItsSlot)
{
    // Its own connection settings first: TCP direct to a loopback port nobody listens on.
    pmgrtest::PutUint("app.52.host.type", 1);
    pmgrtest::PutText("app.52.host.addr", "127.0.0.1");
    pmgrtest::PutUint("app.52.host.port", 9);
    pmgrtest::PutBool("app.52.host.port.default", false);
    // The slot's own settings lie under app.17, but the connection settings above are under
    // app.52, because the session looks them up by its pid and not by its slot.
    pmgrtest::PutUint("app.17.type", 2);
    pmgrtest::PutText("app.17.name", "Host");
    pmgrtest::PutUint("app.17.pid", 52);  // '4'
    s_port->Clear();
    s_mgr->InitApps();
    auto* vorn = dynamic_cast<OpenVorn*>(s_mgr->GetSlotObject(17));
    ASSERT_NE(vorn, nullptr) << s_port->Text();
    EXPECT_TRUE(vorn->IsRunning());
    EXPECT_STREQ(vorn->GetSessionName(), "Host");
    // The pid serves as a character in the console name: 52 is the ASCII code of '4', hence
    // "vor4".
    EXPECT_STREQ(vorn->GetConsoleName(), "vor4");
    EXPECT_TRUE(WaitFor([&] { return vorn->GetRunState() == 1; }));
    EXPECT_EQ(s_port->Text().find("Vorn failed"), std::string::npos) << s_port->Text();
    for (const char* key : {"app.17.type", "app.17.pid", "app.52.host.type", "app.52.host.port"}) {
        cfgKey k = pmgrtest::Key(key);
        cfg_resetKey(&k);
    }
}

// ---- view settings -------------------------------------------------------------------------------------------

TEST_F(PresentationMgrTest, ViewSettingsFollowTheirConfigurationKeys)
{
    // The values differ from those the members start with (increments 1, block cursor on, screen
    // taps off), so seeing them proves that the keys were read again.
    pmgrtest::PutUint("viewmgr.increment.x", 4);
    pmgrtest::PutUint("viewmgr.increment.y", 3);
    pmgrtest::PutBool("viewmgr.display.cursorblock", false);
    pmgrtest::PutBool("viewmgr.panning.screentaps", true);
    // Each character stands for one view, so a session id here is a single digit: '3' goes to view
    // 0, 'x' leaves view 1 at -1 and '9' goes to view 2.
    pmgrtest::PutText("viewmgr.splitscreen.viewids", "3x9");
    EXPECT_TRUE(WaitFor([] {
        return s_mgr->GetIncrementX() == 4 && s_mgr->GetIncrementY() == 3 && !s_mgr->GetCursorBlock() &&
               s_mgr->GetScreenTapPanning() && s_mgr->GetViewId(2) == 9;
    }));
    EXPECT_EQ(s_mgr->GetViewId(0), 3);
    EXPECT_EQ(s_mgr->GetViewId(1), -1);  // not a digit
    EXPECT_EQ(s_mgr->GetViewId(3), -1);  // past the text
    for (const char* key : {"viewmgr.increment.x", "viewmgr.increment.y", "viewmgr.display.cursorblock",
                            "viewmgr.panning.screentaps", "viewmgr.splitscreen.viewids"}) {
        cfgKey k = pmgrtest::Key(key);
        cfg_resetKey(&k);
    }
    // Resetting a key is noticed like a change, and the settings return to their defaults without
    // a restart of the manager.
    EXPECT_TRUE(WaitFor([] { return s_mgr->GetIncrementX() == 1 && s_mgr->GetCursorBlock(); }));
}

// The built-in font-change steps: 17x30, 22x30, 13x20, 34x48, 9x15.
TEST_F(PresentationMgrTest, FontChangeStepsCycleFromTheStepAfterTheCurrentOne)
{
    struct Case {
        uint32_t from, to, rows, columns;
    };
    // The search begins after the given index: 3 gives 4, and 4 wraps round to 0. An index past
    // the list, such as 5 or 99, is accepted and leads to step 0 as well.
    const Case cases[] = {{0, 1, 22, 30}, {3, 4, 9, 15}, {4, 0, 17, 30}, {5, 0, 17, 30}, {99, 0, 17, 30}};
    for (const Case& c : cases) {
        // The index is both input and output, so a caller can pass the same variable again to go
        // on to the next step.
        uint32_t index = c.from, rows = 0, columns = 0;
        ASSERT_EQ(s_mgr->NextFontChange(&index, &rows, &columns), OSL_OK) << c.from;
        EXPECT_EQ(index, c.to);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(columns, c.columns);
    }
    uint32_t rows = 0;
    EXPECT_EQ(s_mgr->NextFontChange(nullptr, &rows, &rows), OSL_BAD_PARAMETER);
}

TEST_F(PresentationMgrTest, FontSizePresetsAreFoundByTheirInValue)
{
    uint32_t rows = 0, columns = 0;
    // The value is matched against the `in` field of the entries and is not a position in the
    // list; 200 matches no entry and gives false.
    EXPECT_TRUE(s_mgr->GetFontSizePreset(0, &rows, &columns));
    EXPECT_EQ(rows, 17u);
    EXPECT_EQ(columns, 30u);
    EXPECT_FALSE(s_mgr->GetFontSizePreset(200, &rows, &columns));
}

}  // namespace
