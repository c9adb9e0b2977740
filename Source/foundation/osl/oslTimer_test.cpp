#include "foundation/osl/Messages.h"
#include "foundation/osl/oslReceiver.h"
#include "foundation/osl/oslThread.h"
#include "foundation/osl/oslTimer.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {
// A task that receives timer expiries on its own thread and records when they came and which timer they named.
class TimerSink : public oslThread, public oslReceiver, public oslTimer::TimeoutMsg::Receiver, public ShutdownMsg::Receiver {
public:
    struct Expiry {
        DWORD tick;
        oslTimer* timer;  // what GetTimer() answered
    };

    explicit TimerSink(oslStatus* status) : oslThread(PriorityNormal, 0, "TimerSink"), oslReceiver(status) {}
    ~TimerSink() override
    {
        if (IsRunning())
            End();
    }
    oslStatus Start() override { return StartTask(&m_stop); }
    oslStatus End() override { return EndTask(this); }
    uint32_t Main() override
    {
        while (!m_stop)
            ProcessNextMsg();
        return 0;
    }
    oslStatus QueueMsg(oslMessage* msg) override { return oslReceiver::QueueMsg(msg); }
    oslStatus Handle(oslTimer::TimeoutMsg* msg) override
    {
        Expiry e{GetTickCount(), msg->GetTimer()};
        delete msg;
        std::lock_guard<std::mutex> lock(m_lock);
        m_expiries.push_back(e);
        if (restartOnExpiry != nullptr && e.timer == restartOnExpiry && restarts > 0) {
            --restarts;
            restartStatus = restartOnExpiry->Start();
        }
        return OSL_OK;
    }
    oslStatus Handle(ShutdownMsg* msg) override
    {
        m_stop = true;
        delete msg;
        return OSL_OK;
    }
    std::vector<Expiry> Expiries()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_expiries;
    }
    size_t CountFor(const oslTimer* timer)
    {
        size_t n = 0;
        for (const Expiry& e : Expiries())
            n += e.timer == timer;
        return n;
    }

    oslTimer* restartOnExpiry = nullptr;
    int restarts = 0;
    oslStatus restartStatus = -1;

private:
    bool m_stop = true;
    std::mutex m_lock;
    std::vector<Expiry> m_expiries;
};

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        oslStatus status = -1;
        sink.reset(new TimerSink(&status));
        ASSERT_EQ(OSL_OK, status);
        ASSERT_EQ(OSL_OK, sink->Start());
    }
    void TearDown() override { sink.reset(); }
    std::unique_ptr<TimerSink> sink;
};
}  // namespace

TEST_F(TimerTest, OneShotDeliversExactlyOnceThenStops)
{
    oslStatus status = -1;
    oslTimer timer(&status, sink.get(), oslTimer::OneShot, 100);
    ASSERT_EQ(OSL_OK, status);
    EXPECT_FALSE(timer.IsRunning());
    const DWORD started = GetTickCount();
    ASSERT_EQ(OSL_OK, timer.Start());
    EXPECT_TRUE(timer.IsRunning());
    Sleep(500);
    std::vector<TimerSink::Expiry> expiries = sink->Expiries();
    ASSERT_EQ(1u, expiries.size());
    EXPECT_EQ(&timer, expiries[0].timer);
    EXPECT_GE(expiries[0].tick - started, 80u);
    EXPECT_FALSE(timer.IsRunning());
}

TEST_F(TimerTest, OneShotReceiverMayStartItAgainFromTheHandler)
{
    oslStatus status = -1;
    oslTimer timer(&status, sink.get(), oslTimer::OneShot, 60);
    sink->restartOnExpiry = &timer;
    sink->restarts = 2;
    ASSERT_EQ(OSL_OK, timer.Start());
    Sleep(600);
    EXPECT_EQ(3u, sink->CountFor(&timer));
    EXPECT_EQ(OSL_OK, sink->restartStatus);
    EXPECT_FALSE(timer.IsRunning());
}

TEST_F(TimerTest, PeriodicDeliversEveryPeriodUntilStopped)
{
    oslStatus status = -1;
    oslTimer timer(&status, sink.get(), oslTimer::Periodic, 200);
    ASSERT_EQ(OSL_OK, status);
    ASSERT_EQ(OSL_OK, timer.Start());
    Sleep(1100);
    EXPECT_EQ(OSL_OK, timer.Stop());
    EXPECT_FALSE(timer.IsRunning());
    Sleep(400);
    std::vector<TimerSink::Expiry> expiries = sink->Expiries();
    size_t current = sink->CountFor(&timer);
    // Five periods fit in 1100 ms; scheduling under load may lose one.
    EXPECT_GE(current, 4u);
    EXPECT_LE(current, 5u);
    EXPECT_LE(expiries.size(), current + 1) << "at most one expiry that was already queued arrives after Stop";
    // The expiries keep the period on average: one delivered late under load may be followed closely by the
    // next, but they never come in a burst.
    std::vector<uint32_t> ticks;
    for (const TimerSink::Expiry& e : expiries)
        if (e.timer == &timer)
            ticks.push_back(e.tick);
    if (ticks.size() >= 2)
        EXPECT_GE((ticks.back() - ticks.front()) / (ticks.size() - 1), 150u) << "mean period";
    const size_t afterStop = expiries.size();
    Sleep(300);
    EXPECT_EQ(afterStop, sink->Expiries().size()) << "nothing is sent after Stop";
}

TEST_F(TimerTest, StopAndRestartAtOnceFiresOnceTimedFromTheRestart)
{
    for (int32_t mode : {oslTimer::OneShot, oslTimer::Periodic}) {
        oslStatus status = -1;
        oslTimer timer(&status, sink.get(), mode, 400);
        ASSERT_EQ(OSL_OK, status);
        const size_t before = sink->Expiries().size();
        ASSERT_EQ(OSL_OK, timer.Start());
        Sleep(250);
        ASSERT_EQ(OSL_OK, timer.Stop());
        const DWORD restarted = GetTickCount();
        ASSERT_EQ(OSL_OK, timer.Start());
        Sleep(600);  // the old run would have fired at 150 ms, the new one fires at 400 ms
        timer.Stop();
        std::vector<TimerSink::Expiry> expiries = sink->Expiries();
        expiries.erase(expiries.begin(), expiries.begin() + before);
        ASSERT_EQ(1u, expiries.size()) << "mode " << mode;
        EXPECT_GE(expiries[0].tick - restarted, 350u) << "mode " << mode;
        Sleep(100);
    }
}

TEST_F(TimerTest, StartStopAndSetPeriodResults)
{
    oslStatus status = -1;
    oslTimer timer(&status, sink.get(), oslTimer::Periodic, 5000);
    EXPECT_EQ(OSL_TIMED_OUT, timer.Stop()) << "never started";
    EXPECT_EQ(OSL_BAD_PARAMETER, timer.SetPeriod(0));
    EXPECT_EQ(OSL_OK, timer.SetPeriod(3000));
    EXPECT_EQ(3000u, timer.GetPeriod());
    ASSERT_EQ(OSL_OK, timer.Start());
    EXPECT_EQ(OSL_SERVICE_UNAVAILABLE, timer.Start());
    EXPECT_EQ(OSL_SERVICE_UNAVAILABLE, timer.SetPeriod(100));
    EXPECT_EQ(3000u, timer.GetPeriod());
    EXPECT_EQ(OSL_OK, timer.Stop());
    EXPECT_EQ(OSL_TIMED_OUT, timer.Stop());
    EXPECT_EQ(oslTimer::Periodic, timer.GetMode());
}

TEST_F(TimerTest, DeletingARunningTimerEndsItsThreadWithoutAFurtherMessage)
{
    oslStatus status = -1;
    oslTimer* timer = new oslTimer(&status, sink.get(), oslTimer::Periodic, 100);
    ASSERT_EQ(OSL_OK, timer->Start());
    Sleep(250);
    const size_t beforeDelete = sink->Expiries().size();
    EXPECT_GE(beforeDelete, 1u);
    delete timer;
    Sleep(400);
    std::vector<TimerSink::Expiry> expiries = sink->Expiries();
    EXPECT_LE(expiries.size(), beforeDelete + 1) << "at most one expiry queued just before the delete";
    for (size_t i = beforeDelete; i < expiries.size(); ++i)
        EXPECT_EQ(nullptr, expiries[i].timer) << "an expiry handled after the delete still named the deleted timer";
}

TEST(oslTimerMessage, StaleExpiryIsNeverTakenForANewTimerAtTheSameAddress)
{
    struct NullReceiver : oslTimer::TimeoutMsg::Receiver {
        oslStatus QueueMsg(oslMessage*) override { return OSL_ERROR; }
    } receiver;
    // Two timers built one after the other in the same storage, as an allocator may well do.
    alignas(oslTimer) unsigned char storage[sizeof(oslTimer)];
    oslStatus status = -1;
    oslTimer* first = new (storage) oslTimer(&status, &receiver, oslTimer::OneShot, 100);
    ASSERT_EQ(OSL_OK, status);
    oslTimer::TimeoutMsg stale(first);
    EXPECT_EQ(first, stale.GetTimer());
    EXPECT_TRUE(stale.IsFrom(first));
    first->~oslTimer();
    EXPECT_EQ(nullptr, stale.GetTimer()) << "the timer is gone";

    oslTimer* second = new (storage) oslTimer(&status, &receiver, oslTimer::OneShot, 100);
    ASSERT_EQ(static_cast<void*>(first), static_cast<void*>(second));
    EXPECT_EQ(nullptr, stale.GetTimer());
    EXPECT_FALSE(stale.IsFrom(second));
    oslTimer::TimeoutMsg fresh(second);
    EXPECT_TRUE(fresh.IsFrom(second));
    second->~oslTimer();
}

TEST(oslTimerMessage, ExpiryOfAStoppedRunIsStaleAndDefaultHandlerCallsExpired)
{
    struct CountingTimer : oslTimer {
        CountingTimer(oslStatus* s, TimeoutMsg::Receiver* r) : oslTimer(s, r, OneShot, 10000) {}
        oslStatus Expired() override
        {
            ++expired;
            return OSL_OK;
        }
        int expired = 0;
    };
    // Handles on the sending thread, with the default Handle.
    struct ImmediateReceiver : oslTimer::TimeoutMsg::Receiver {
        oslStatus QueueMsg(oslMessage* msg) override { return msg->Dispatch(); }
    } receiver;
    oslStatus status = -1;
    CountingTimer timer(&status, &receiver);
    ASSERT_EQ(OSL_OK, timer.Start());
    oslTimer::TimeoutMsg* beforeStop = new oslTimer::TimeoutMsg(&timer);
    oslTimer::TimeoutMsg* current = new oslTimer::TimeoutMsg(&timer);
    EXPECT_EQ(OSL_OK, current->Send(&receiver));
    EXPECT_EQ(1, timer.expired);
    timer.Stop();
    timer.Start();
    EXPECT_EQ(nullptr, beforeStop->GetTimer());
    EXPECT_EQ(OSL_NOT_FOUND, beforeStop->Send(&receiver)) << "handled (and deleted) without calling Expired";
    EXPECT_EQ(1, timer.expired);
    oslTimer plain(&status, &receiver, oslTimer::OneShot, 10000);
    EXPECT_EQ(OSL_NOT_SUPPORTED, plain.Expired());
}
