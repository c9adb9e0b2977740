#include "foundation/osl/Messages.h"
#include "foundation/osl/oslReceiver.h"
#include "foundation/osl/oslThread.h"
#include "foundation/osl/oslTimer.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {
// A task that receives timer expiries on its own thread and records when they came and which timer they named,
// and when each was sent: the timer's thread queues it, so the send times are the timer's own, whatever the
// sink's thread is doing.
class TimerSink : public oslThread, public oslReceiver, public oslTimer::TimeoutMsg::Receiver, public ShutdownMsg::Receiver {
public:
    struct Expiry {
        DWORD tick;
        oslTimer* timer;           // what GetTimer() answered
        bool afterDelete = false;  // handled once the test had deleted the timer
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
    oslStatus QueueMsg(oslMessage* msg) override
    {
        if (auto* expiry = dynamic_cast<oslTimer::TimeoutMsg*>(msg)) {
            std::lock_guard<std::mutex> lock(m_lock);
            m_sent.push_back({GetTickCount(), expiry->GetTimer()});
        }
        return oslReceiver::QueueMsg(msg);
    }
    oslStatus Handle(oslTimer::TimeoutMsg* msg) override
    {
        Expiry e{GetTickCount(), msg->GetTimer(), timerDeleted.load()};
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
    std::vector<Expiry> Sent()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_sent;
    }
    size_t CountFor(const oslTimer* timer)
    {
        size_t n = 0;
        for (const Expiry& e : Expiries())
            n += e.timer == timer;
        return n;
    }
    // Waits until `n` expiries of the timer were handled (at most `ms`).
    bool WaitForCount(const oslTimer* timer, size_t n, DWORD ms = 10000)
    {
        for (const DWORD start = GetTickCount(); CountFor(timer) < n; Sleep(5))
            if (GetTickCount() - start > ms)
                return false;
        return true;
    }

    std::atomic<bool> timerDeleted{false};
    oslTimer* restartOnExpiry = nullptr;
    int restarts = 0;
    oslStatus restartStatus = -1;

private:
    bool m_stop = true;
    std::mutex m_lock;
    std::vector<Expiry> m_expiries;
    std::vector<Expiry> m_sent;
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

// The waits below are for conditions; where a test looks for something that must not come (a second expiry, a
// message after Stop), it looks for a while after the moment it would have come, which a late look can only
// make pass, never fail.
TEST_F(TimerTest, OneShotDeliversExactlyOnceThenStops)
{
    oslStatus status = -1;
    oslTimer timer(&status, sink.get(), oslTimer::OneShot, 100);
    ASSERT_EQ(OSL_OK, status);
    EXPECT_FALSE(timer.IsRunning());
    const DWORD started = GetTickCount();
    ASSERT_EQ(OSL_OK, timer.Start());
    EXPECT_TRUE(timer.IsRunning());
    ASSERT_TRUE(sink->WaitForCount(&timer, 1));
    EXPECT_FALSE(timer.IsRunning());
    Sleep(300);  // a second expiry would have come 100 ms after the first
    std::vector<TimerSink::Expiry> expiries = sink->Expiries();
    ASSERT_EQ(1u, expiries.size());
    EXPECT_EQ(&timer, expiries[0].timer);
    EXPECT_GE(sink->Sent()[0].tick - started, 80u);
}

TEST_F(TimerTest, OneShotReceiverMayStartItAgainFromTheHandler)
{
    oslStatus status = -1;
    oslTimer timer(&status, sink.get(), oslTimer::OneShot, 60);
    sink->restartOnExpiry = &timer;
    sink->restarts = 2;
    ASSERT_EQ(OSL_OK, timer.Start());
    ASSERT_TRUE(sink->WaitForCount(&timer, 3));
    EXPECT_EQ(OSL_OK, sink->restartStatus);
    EXPECT_FALSE(timer.IsRunning());
    Sleep(200);
    EXPECT_EQ(3u, sink->CountFor(&timer)) << "the third expiry did not start it again";
}

TEST_F(TimerTest, PeriodicDeliversEveryPeriodUntilStopped)
{
    oslStatus status = -1;
    oslTimer timer(&status, sink.get(), oslTimer::Periodic, 200);
    ASSERT_EQ(OSL_OK, status);
    ASSERT_EQ(OSL_OK, timer.Start());
    ASSERT_TRUE(sink->WaitForCount(&timer, 5));
    EXPECT_EQ(OSL_OK, timer.Stop());
    EXPECT_FALSE(timer.IsRunning());
    const size_t sentAtStop = sink->Sent().size();
    Sleep(600);  // three periods
    const std::vector<TimerSink::Expiry> sent = sink->Sent();
    EXPECT_LE(sent.size(), sentAtStop + 1) << "at most one expiry that was under way arrives after Stop";
    // The period is counted from the end of the previous send: the expiries never come in a burst.
    for (size_t i = 1; i < sent.size(); ++i)
        EXPECT_GE(sent[i].tick - sent[i - 1].tick, 150u) << "expiry " << i;
    EXPECT_TRUE(sink->WaitForCount(&timer, sent.size())) << "every expiry sent is handled";
    Sleep(300);
    EXPECT_EQ(sent.size(), sink->Sent().size()) << "nothing is sent after Stop";
}

TEST_F(TimerTest, StopAndRestartAtOnceFiresOnceTimedFromTheRestart)
{
    for (int32_t mode : {oslTimer::OneShot, oslTimer::Periodic}) {
        oslStatus status = -1;
        oslTimer timer(&status, sink.get(), mode, 400);
        ASSERT_EQ(OSL_OK, status);
        // The stop must come before the first run is due; a thread held up past that tells nothing and
        // tries again.
        DWORD restarted = 0;
        size_t before = 0;
        for (int attempt = 0; attempt < 5 && restarted == 0; ++attempt) {
            before = sink->Sent().size();
            const DWORD started = GetTickCount();
            ASSERT_EQ(OSL_OK, timer.Start());
            Sleep(250);
            timer.Stop();
            const DWORD stopped = GetTickCount();
            if (stopped - started < 350 && sink->Sent().size() == before) {
                restarted = GetTickCount();
                ASSERT_EQ(OSL_OK, timer.Start());
            } else {
                Sleep(500);  // what that run sent is in
            }
        }
        ASSERT_NE(restarted, 0u) << "mode " << mode << ": never stopped within 350 ms of its start";
        // The old run would have fired 150 ms after the restart, the new one fires 400 ms after it.
        std::vector<TimerSink::Expiry> sent;
        for (const DWORD start = GetTickCount(); sent.size() <= before && GetTickCount() - start < 10000; Sleep(5))
            sent = sink->Sent();
        timer.Stop();
        ASSERT_GT(sent.size(), before) << "mode " << mode;
        EXPECT_EQ(&timer, sent[before].timer) << "mode " << mode;
        EXPECT_GE(sent[before].tick - restarted, 350u) << "mode " << mode;
        Sleep(500);
        if (mode == oslTimer::OneShot) {
            EXPECT_EQ(before + 1, sink->Sent().size()) << "a one-shot restarted at once fires once";
        }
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
    ASSERT_TRUE(sink->WaitForCount(timer, 1));
    delete timer;  // joins the timer's thread
    sink->timerDeleted = true;
    const size_t sentAtDelete = sink->Sent().size();
    Sleep(400);
    EXPECT_EQ(sentAtDelete, sink->Sent().size()) << "sent after the delete";
    // What was queued before the delete is still handled, and once the timer is gone no expiry names it.
    for (const DWORD start = GetTickCount(); sink->Expiries().size() < sentAtDelete && GetTickCount() - start < 5000;)
        Sleep(5);
    const std::vector<TimerSink::Expiry> expiries = sink->Expiries();
    ASSERT_EQ(sentAtDelete, expiries.size());
    for (size_t i = 0; i < expiries.size(); ++i) {
        if (expiries[i].afterDelete) {
            EXPECT_EQ(nullptr, expiries[i].timer) << "expiry " << i << " handled after the delete named the timer";
        }
    }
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
