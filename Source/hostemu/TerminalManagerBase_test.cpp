// The terminal table and the session lists: taking and giving terminals from one and from two threads,
// deferred removal, the range and the session limits.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <thread>

#include "hostemu/TerminalBase.h"
#include "hostemu/TerminalManagerBase.h"

namespace {

// A session whose deletion is counted.
struct CountedSession : LookupSess {
    // Length 0 lets the base work out the name length from the text. The counter has to outlive
    // the session, whose destructor writes to it.
    CountedSession(uint16_t terminal, int8_t number, TerminalBase* owner, std::atomic<int>* deleted)
        : LookupSess(terminal, number, owner, "s", 0), m_deleted(deleted)
    {
    }
    ~CountedSession() override { ++*m_deleted; }
    // Not owned. Atomic because a session can be added on one thread and deleted on another, as in
    // the closing test.
    std::atomic<int>* m_deleted;
};

TEST(TerminalManagerBase, AddAndRemoveResults)
{
    // First 5 and count 3 give the numbers 5, 6 and 7.
    TerminalManagerBase m(5, 3, 2, 1, 1);
    struct Case {
        const char* name;
        uint16_t number;
        oslStatus add;
    } cases[] = {
        {"first of the range", 5, OSL_OK},
        {"last of the range", 7, OSL_OK},
        {"below the range", 4, OSL_BAD_PARAMETER},
        {"above the range", 8, OSL_BAD_PARAMETER},
        {"present number", 5, OSL_OUT_OF_SPACE},
    };
    // The order of the cases matters: the last one expects number 5 to be present because the
    // first one added it.
    for (const Case& c : cases)
        EXPECT_EQ(m.AddTerminal(c.number, nullptr), c.add) << c.name;
    // 6 lies in the range but was not added, while 9 fails the range check before the table is
    // looked at.
    EXPECT_EQ(m.RemoveTerminal(6), OSL_NOT_FOUND);
    EXPECT_EQ(m.RemoveTerminal(9), OSL_BAD_PARAMETER);
    // Nobody holds 7, so it is deleted at once and the take below no longer finds it.
    EXPECT_EQ(m.RemoveTerminal(7), OSL_OK);
    TerminalBase* t = nullptr;
    EXPECT_EQ(m.TakeTerminal(7, &t), OSL_NOT_FOUND);
    EXPECT_EQ(m.TakeTerminal(5, nullptr), OSL_BAD_PARAMETER);
}

TEST(TerminalManagerBase, TakingIsReentrantForTheOwnerAndOneGiveFreesIt)
{
    TerminalManagerBase m(1, 1, 2, 1, 1);
    ASSERT_EQ(m.AddTerminal(1, nullptr), OSL_OK);
    TerminalBase* a = nullptr;
    TerminalBase* b = nullptr;
    ASSERT_EQ(m.TakeTerminal(1, &a), OSL_OK);
    ASSERT_EQ(m.TakeTerminal(1, &b), OSL_OK);
    EXPECT_EQ(a, b);
    // One give after two takes is enough, since the in-use mark is a flag and not a count.
    ASSERT_EQ(m.GiveTerminal(1), OSL_OK);
    // Free now: another thread takes it at once.
    oslStatus other = OSL_ERROR;
    // A second thread is needed here: the owning thread could take the terminal again even if the
    // give had not freed it. The join makes the plain result variable readable afterwards.
    std::thread([&] {
        TerminalBase* t = nullptr;
        other = m.TakeTerminal(1, &t);
        if (other == OSL_OK)
            m.GiveTerminal(1);
    }).join();
    EXPECT_EQ(other, OSL_OK);
}

TEST(TerminalManagerBase, AnotherThreadWaitsThenGetsItOrGivesUp)
{
    TerminalManagerBase m(1, 1, 2, 1, 1);
    ASSERT_EQ(m.AddTerminal(1, nullptr), OSL_OK);
    TerminalBase* t = nullptr;
    ASSERT_EQ(m.TakeTerminal(1, &t), OSL_OK);

    // Held throughout: five waits, then 15; giving it back from that thread is refused and it stays taken.
    oslStatus take = OSL_OK, give = OSL_OK;
    // The take runs through its five waits, so this thread lasts about half a second. The give is
    // then refused by the owner check, not by the range or the table.
    std::thread([&] {
        TerminalBase* mine = nullptr;
        take = m.TakeTerminal(1, &mine);
        give = m.GiveTerminal(1);
    }).join();
    EXPECT_EQ(take, OSL_ACCESS_DENIED);
    EXPECT_EQ(give, OSL_ACCESS_DENIED);

    // Given back while the other thread waits: it gets the terminal. TakeSession retries the whole take.
    std::atomic<bool> waiting{false};
    oslStatus session = OSL_ERROR;
    std::thread waiter([&] {
        SessionBase* s = nullptr;
        waiting = true;
        session = m.TakeSession(1, 0, &s);
        if (session == OSL_OK)
            m.GiveSession(1, s);
    });
    // Waits until the other thread is about to call TakeSession, so that the pause below starts
    // near its first try.
    while (!waiting)
        Sleep(1);
    // With tries roughly 100 ms apart, 150 ms puts the give between the second and third try, well
    // inside the first take.
    Sleep(150);
    ASSERT_EQ(m.GiveTerminal(1), OSL_OK);
    waiter.join();
    // The terminal exists, so this answer can just come from the session lookup, which shows that
    // the take succeeded. TakeSession has given the terminal back itself, and GiveSession is not
    // reached.
    EXPECT_EQ(session, OSL_NOT_FOUND) << "taken, then no session 0 in it";
}

TEST(TerminalManagerBase, RemovingATerminalInUseDefersItUntilItIsGivenBack)
{
    // Declared before the manager, so it is destroyed after it and can still be counted into while
    // the manager deletes sessions.
    std::atomic<int> deleted{0};
    TerminalManagerBase deferred(1, 1, 2, 1, 1);
    ASSERT_EQ(deferred.AddTerminal(1, nullptr), OSL_OK);
    TerminalBase* t = nullptr;
    ASSERT_EQ(deferred.TakeTerminal(1, &t), OSL_OK);
    // The terminal deletes the sessions it holds, so the counter shows when the terminal itself
    // goes.
    ASSERT_EQ(t->AddSession(new CountedSession(1, 0, t, &deleted)), OSL_OK);
    // Accepted while the terminal is in use, yet the count stays 0 until the give below carries
    // the removal out.
    EXPECT_EQ(deferred.RemoveTerminal(1), OSL_OK);
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(deferred.GiveTerminal(1), OSL_OK);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(deferred.TakeTerminal(1, &t), OSL_NOT_FOUND);

    // The last argument 0 switches deferral off: the removal is refused and leaves the terminal in
    // place, so the give still finds it.
    TerminalManagerBase immediate(1, 1, 2, 1, 0);
    ASSERT_EQ(immediate.AddTerminal(1, nullptr), OSL_OK);
    ASSERT_EQ(immediate.TakeTerminal(1, &t), OSL_OK);
    EXPECT_EQ(immediate.RemoveTerminal(1), OSL_ACCESS_DENIED);
    EXPECT_EQ(immediate.GiveTerminal(1), OSL_OK);
}

TEST(TerminalManagerBase, ClosingWaitsForATerminalInUseAndAnswers17)
{
    std::atomic<int> deleted{0};
    // Made on the heap so that the destructor can be run at a chosen moment while the owner thread
    // is still using the manager.
    auto* m = new TerminalManagerBase(1, 2, 2, 1, 1);
    ASSERT_EQ(m->AddTerminal(1, nullptr), OSL_OK);
    ASSERT_EQ(m->AddTerminal(2, nullptr), OSL_OK);
    std::atomic<bool> holding{false}, closing{false};
    oslStatus afterClose = OSL_OK;
    std::thread owner([&] {
        TerminalBase* t = nullptr;
        m->TakeTerminal(2, &t);
        t->AddSession(new CountedSession(2, 0, t, &deleted));
        holding = true;
        while (!closing)
            Sleep(1);
        // Reading the manager during its destruction works here because terminal 2 is still in use
        // and the destructor waits for it.
        while (!m->IsClosing())
            Sleep(1);
        TerminalBase* again = nullptr;
        // Refused by the closing flag before the table is touched, although terminal 1 was free.
        afterClose = m->TakeTerminal(1, &again);
        m->GiveTerminal(2);  // without the table lock while closing
    });
    // Deletion must not start before terminal 2 is taken and has its session, otherwise there
    // would be nothing to wait for.
    while (!holding)
        Sleep(1);
    closing = true;
    // The unsigned difference taken at the end stays right even if the tick count wraps in
    // between.
    const DWORD start = GetTickCount();
    delete m;  // waits for the owner's give, well before the close wait runs out
    owner.join();
    EXPECT_EQ(afterClose, OSL_SERVICE_UNAVAILABLE);
    EXPECT_EQ(deleted, 1);
    EXPECT_LT(GetTickCount() - start, TerminalManagerBase::CLOSE_WAIT_MS + 4000u);
}

TEST(TerminalBase, SessionLimitsNumbersAndActiveSession)
{
    std::atomic<int> deleted{0};
    TerminalBase t(1, 3, nullptr);
    EXPECT_EQ(t.AddSession(nullptr), OSL_BAD_PARAMETER);
    ASSERT_EQ(t.AddSession(new CountedSession(1, 0, &t, &deleted)), OSL_OK);
    ASSERT_EQ(t.AddSession(new CountedSession(1, 1, &t, &deleted)), OSL_OK);
    // A refused session stays with the caller, which is why both rejected objects are deleted by
    // hand.
    auto* dup = new CountedSession(1, 1, &t, &deleted);
    EXPECT_EQ(t.AddSession(dup), OSL_ACCESS_DENIED);
    delete dup;
    ASSERT_EQ(t.AddSession(new CountedSession(1, 2, &t, &deleted)), OSL_OK);
    // Sessions 0, 1 and 2 already fill the limit of 3, so the unused number 9 does not help.
    auto* extra = new CountedSession(1, 9, &t, &deleted);
    EXPECT_EQ(t.AddSession(extra), OSL_OUT_OF_SPACE) << "the maximum holds even for a new number";
    delete extra;
    // Drops the two counts caused by the rejected objects, so that the later check sees just the
    // terminal's own deletions.
    deleted = 0;

    // As int8_t, 128 becomes -128 and 200 becomes -56; negative numbers are refused as bad
    // parameters, while 5 is valid but absent.
    EXPECT_EQ(t.DeleteSession(static_cast<int8_t>(128)), OSL_BAD_PARAMETER);
    EXPECT_EQ(t.DeleteSession(static_cast<int8_t>(200)), OSL_BAD_PARAMETER);
    EXPECT_EQ(t.DeleteSession(5), OSL_NOT_FOUND);

    EXPECT_EQ(t.GetActiveSession(), nullptr);
    EXPECT_EQ(t.SetActiveSession(7), OSL_NOT_FOUND);
    ASSERT_EQ(t.SetActiveSession(1), OSL_OK);
    ASSERT_NE(t.GetActiveSession(), nullptr);
    EXPECT_EQ(t.GetActiveSession()->GetSessionNumber(), 1);
    // Activating 2 replaces 1 as the session that GetActiveSession returns.
    ASSERT_EQ(t.SetActiveSession(2), OSL_OK);
    EXPECT_EQ(t.GetActiveSession()->GetSessionNumber(), 2);

    // Deletes sessions 1 and 2 and keeps session 0, which leaves a count of 1. The return value 0
    // is a status, not the number deleted.
    EXPECT_EQ(t.DeleteAllUserSession(), 0);
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(t.Count(), 1);
    EXPECT_NE(t.FindSession(0), nullptr);
}

TEST(LookupSess, NameRules)
{
    struct Case {
        const char* name;
        const char* given;
        uint32_t length;
        const char* kept;
    } cases[] = {
        {"length from the text", "host-a", 0, "host-a"},
        {"given length", "host-a", 4, "host"},
        {"length past the end", "ab", 10, "ab"},
        {"no name: one blank", nullptr, 0, " "},
    };
    for (const Case& c : cases) {
        // The given length is an upper bound: 4 cuts "host-a" to "host", while 10 stops at the end
        // of "ab".
        LookupSess s(1, 1, nullptr, c.given, c.length);
        EXPECT_STREQ(s.GetName(), c.kept) << c.name;
        EXPECT_EQ(s.GetNameLength(), strlen(c.kept)) << c.name;
    }
}

TEST(TerminalManagerBase, TakeActiveSession)
{
    TMGRWithLookup m(6, 1, 2, 3, 1, 1);
    ASSERT_NE(m.GetLookupTable(), nullptr);
    // Reports the capacity asked for, not the extra entry allocated behind it.
    EXPECT_EQ(m.GetLookupCapacity(), 6u);
    ASSERT_EQ(m.AddTerminal(1, nullptr), OSL_OK);
    LookupSess* s = nullptr;
    // The terminal is there but has no session; the failed call gives it back and leaves the
    // output null.
    EXPECT_EQ(m.TakeActiveSession(1, &s), OSL_NOT_FOUND);
    EXPECT_EQ(s, nullptr);
    TerminalBase* t = nullptr;
    ASSERT_EQ(m.TakeTerminal(1, &t), OSL_OK);
    auto* session = new LookupSess(1, 1, t, "x", 0);
    // Marked active before it is added, so no SetActiveSession call is needed for the lookup to
    // find it.
    session->SetActive(true);
    ASSERT_EQ(t->AddSession(session), OSL_OK);
    ASSERT_EQ(m.GiveTerminal(1), OSL_OK);
    ASSERT_EQ(m.TakeActiveSession(1, &s), OSL_OK);
    EXPECT_EQ(s, session);
    // Releases the terminal that TakeActiveSession left taken.
    EXPECT_EQ(m.GiveSession(1, s), OSL_OK);
}

}  // namespace
