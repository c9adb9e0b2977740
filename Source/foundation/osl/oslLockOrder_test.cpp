// The lock-order check: a lock of a lower or the same level taken while a higher one is held is reported with
// both names; the right order, re-entry and locks without a level are not; each thread is checked on its own.
#include "foundation/osl/oslLockOrder.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/osl/oslMutex.h"

namespace {

std::mutex g_reportsLock;
std::vector<std::string> g_reports;

void Collect(const char* text)
{
    std::lock_guard<std::mutex> hold(g_reportsLock);
    g_reports.emplace_back(text);
}

// Catches the reports of one test (the test program's own mode would end it at the first one).
class LockOrder : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!oslLockOrder_Checked())
            GTEST_SKIP() << "built without OLVAREN_LOCK_ORDER_CHECK";
        m_before = oslLockOrder_SetReport(&Collect);
        std::lock_guard<std::mutex> hold(g_reportsLock);
        g_reports.clear();
    }
    void TearDown() override { oslLockOrder_SetReport(m_before); }
    static std::vector<std::string> Reports()
    {
        std::lock_guard<std::mutex> hold(g_reportsLock);
        return g_reports;
    }

private:
    oslLockOrderReport m_before = nullptr;
};

TEST_F(LockOrder, AWrongOrderIsReportedWithBothNamesAndTheRightOrderIsNot)
{
    struct Case {
        int32_t first;
        int32_t second;
        bool reported;
    };
    const Case cases[] = {
        {OSL_LOCK_SESSION, OSL_LOCK_RMAN_PROTOCOL, false},
        {OSL_LOCK_RMAN_PROTOCOL, OSL_LOCK_HOST, false},
        {OSL_LOCK_HOST, OSL_LOCK_RECEIVER_QUEUE, false},
        {OSL_LOCK_RMAN_SESSION_LIST, OSL_LOCK_RMAN_PROTOCOL, true},  // a protocol's work under the list lock
        {OSL_LOCK_RECEIVER_QUEUE, OSL_LOCK_HOST, true},
        {OSL_LOCK_HOST, OSL_LOCK_HOST, true},  // two emulations' host locks nested
        {OSL_LOCK_HOST, OSL_LOCK_UNCHECKED, false},
        {OSL_LOCK_UNCHECKED, OSL_LOCK_SESSION, false},
    };
    for (const Case& c : cases) {
        const size_t before = Reports().size();
        oslOrderedMutex outer(c.first, "outer lock");
        oslOrderedMutex inner(c.second, "inner lock");
        {
            std::lock_guard<oslOrderedMutex> a(outer);
            std::lock_guard<oslOrderedMutex> b(inner);
        }
        const std::vector<std::string> reports = Reports();
        ASSERT_EQ(reports.size(), before + (c.reported ? 1 : 0)) << c.first << " then " << c.second;
        if (c.reported) {
            EXPECT_EQ(reports.back(), "lock order: \"inner lock\" (level " + std::to_string(c.second) +
                                          ") taken while \"outer lock\" (level " + std::to_string(c.first) +
                                          ") is held");
        }
    }
}

TEST_F(LockOrder, TheInnermostHeldLockDecidesAndReleasedLocksNoLongerCount)
{
    oslOrderedMutex session(OSL_LOCK_SESSION, "session");
    oslOrderedMutex host(OSL_LOCK_HOST, "host");
    oslOrderedMutex queue(OSL_LOCK_RECEIVER_QUEUE, "queue");
    oslOrderedMutex protocol(OSL_LOCK_RMAN_PROTOCOL, "protocol");
    {
        std::lock_guard<oslOrderedMutex> a(session);
        std::lock_guard<oslOrderedMutex> b(host);
        std::lock_guard<oslOrderedMutex> c(queue);
    }
    EXPECT_TRUE(Reports().empty());
    {
        std::lock_guard<oslOrderedMutex> a(session);
        std::unique_lock<oslOrderedMutex> b(host);
        b.unlock();
        std::lock_guard<oslOrderedMutex> c(protocol);  // host was given back: protocol is below session only
    }
    EXPECT_TRUE(Reports().empty());
    {
        std::lock_guard<oslOrderedMutex> a(host);
        std::lock_guard<oslOrderedMutex> b(queue);
        std::lock_guard<oslOrderedMutex> c(protocol);
    }
    const std::vector<std::string> reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("\"protocol\""), std::string::npos) << reports[0];
    EXPECT_NE(reports[0].find("while \"queue\""), std::string::npos) << reports[0];
}

TEST_F(LockOrder, ARecursiveLockTakenAgainAndAnOslMutexWithALevel)
{
    oslOrderedRecursiveMutex recursive(OSL_LOCK_HOST, "recursive host");
    {
        std::lock_guard<oslOrderedRecursiveMutex> a(recursive);
        std::lock_guard<oslOrderedRecursiveMutex> b(recursive);
    }
    EXPECT_TRUE(Reports().empty());

    oslStatus status = OSL_ERROR;
    std::unique_ptr<oslMutex> list(oslMutex::Create(&status, OSL_LOCK_RMAN_SESSION_LIST, "session list"));
    std::unique_ptr<oslMutex> config(oslMutex::Create(&status, OSL_LOCK_CONFIG_STORE, "store"));
    std::unique_ptr<oslMutex> plain(oslMutex::Create(&status));
    ASSERT_TRUE(list && config && plain);
    {
        oslMutexLock a(list.get());
        oslMutexLock again(list.get());  // re-entrant
        oslMutexLock b(config.get());
        oslMutexLock c(plain.get());
    }
    EXPECT_TRUE(Reports().empty());
    {
        oslMutexLock a(config.get());
        oslMutexLock b(list.get());
    }
    const std::vector<std::string> reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "lock order: \"session list\" (level 80) taken while \"store\" (level 90) is held");
}

TEST_F(LockOrder, EachThreadIsCheckedAgainstTheLocksItHoldsItself)
{
    oslOrderedMutex host(OSL_LOCK_HOST, "host");
    oslOrderedMutex protocol(OSL_LOCK_RMAN_PROTOCOL, "protocol");
    std::lock_guard<oslOrderedMutex> a(host);
    // Another thread that holds nothing takes the outer lock: no wrong order, whatever this thread holds.
    std::thread other([&] {
        std::lock_guard<oslOrderedMutex> b(protocol);
    });
    other.join();
    EXPECT_TRUE(Reports().empty());
    const uint32_t before = oslLockOrder_Violations();
    {
        std::lock_guard<oslOrderedMutex> b(protocol);
    }
    EXPECT_EQ(oslLockOrder_Violations(), before + 1);
    EXPECT_EQ(Reports().size(), 1u);
}

}  // namespace

namespace {

// Without a hook, a test program's wrong order ends it with 71 and names both locks: that is what makes any
// test that runs into one fail.
TEST(LockOrderDeathTest, InATestProgramAWrongOrderEndsTheProgramNamingBothLocks)
{
    if (!oslLockOrder_Checked())
        GTEST_SKIP() << "built without OLVAREN_LOCK_ORDER_CHECK";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            oslOrderedMutex queue(OSL_LOCK_RECEIVER_QUEUE, "a receiver's queue");
            oslOrderedMutex host(OSL_LOCK_HOST, "a host lock");
            std::lock_guard<oslOrderedMutex> a(queue);
            std::lock_guard<oslOrderedMutex> b(host);
        },
        ::testing::ExitedWithCode(71),
        "lock order: \"a host lock\" \\(level 30\\) taken while \"a receiver's queue\" \\(level 100\\) is held");
}

}  // namespace
