// The 802 timer service's slot threads: periodic expiries on their own threads, and an end that waits for each
// thread with a bound and leaves one that does not end running instead of ending it by force.
#include "connections/zv/Cellular802Timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "foundation/util/Trace.h"

namespace {

std::mutex g_lock;
std::condition_variable g_changed;
int g_expiries = 0;
bool g_hold = false;     // the target keeps its thread until the test lets it go
bool g_holding = false;  // the target is holding its thread now
std::string g_traced;

void Target(int)
{
    std::unique_lock<std::mutex> hold(g_lock);
    ++g_expiries;
    g_holding = g_hold;
    g_changed.notify_all();
    g_changed.wait(hold, [] { return !g_hold; });
    g_holding = false;
    g_changed.notify_all();
}

template <typename Condition>
bool WaitFor(Condition condition)
{
    std::unique_lock<std::mutex> hold(g_lock);
    return g_changed.wait_for(hold, std::chrono::seconds(20), condition);
}

TEST(Cellular802Timer, ASlotExpiresPeriodicallyOnItsOwnThreadAndEndsWithinItsBound)
{
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_expiries = 0;
        g_hold = false;
    }
    oslCellular802Timer* timer = oslCellular802Timer::Create();
    ASSERT_NE(timer, nullptr);
    timer->Init(3);
    timer->SetCallback(2, &Target);
    timer->Start(2, 10);
    EXPECT_TRUE(WaitFor([] { return g_expiries >= 3; }));
    EXPECT_TRUE(timer->End(5000));
    const int after = g_expiries;
    delete timer;
    EXPECT_EQ(g_expiries, after) << "no expiry once the service has ended";
}

TEST(Cellular802Timer, ASlotThreadThatDoesNotEndIsReportedAndLeftRunningNotKilled)
{
    Trace_SetOutput([](const char*, int, const char* text) {
        std::lock_guard<std::mutex> hold(g_lock);
        g_traced += text;
    });
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_expiries = 0;
        g_hold = true;
        g_traced.clear();
    }
    oslCellular802Timer* timer = oslCellular802Timer::Create();
    ASSERT_NE(timer, nullptr);
    timer->Init(1);
    timer->SetCallback(0, &Target);
    timer->Start(0, 10);
    ASSERT_TRUE(WaitFor([] { return g_holding; }));
    EXPECT_FALSE(timer->End(200)) << "the slot's thread is inside its target";
    Trace_SetOutput(nullptr);
    {
        std::lock_guard<std::mutex> hold(g_lock);
        EXPECT_NE(g_traced.find("thread \"C802TimerControl\" did not end within 200 ms; left running"),
                  std::string::npos)
            << g_traced;
        g_hold = false;
        g_changed.notify_all();
    }
    // The target returns on a thread that was left, not ended: it finishes by itself, with its control kept.
    EXPECT_TRUE(WaitFor([] { return !g_holding; }));
    const int expiries = g_expiries;
    delete timer;
    EXPECT_EQ(g_expiries, expiries);
}

}  // namespace
