#include "foundation/osl/MarkTime.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace {
// The service clock of the wrap tests: the real clock moved so that it wraps shortly after the test starts.
std::atomic<uint32_t> g_clockOffset{0};
uint32_t ShiftedClock()
{
    return osl_ClockToMs(osl_Clock()) + g_clockOffset.load();
}

class Recorder : public MarkTime {
public:
    struct Fired {
        int32_t id;
        int32_t userValue;
        DWORD tick;
    };
    explicit Recorder(int32_t callbackLock = 0) : MarkTime(callbackLock), m_start(GetTickCount()) {}
    Recorder(int32_t callbackLock, ClockSource clock) : MarkTime(callbackLock, clock), m_start(GetTickCount()) {}
    ~Recorder() override { StopService(); }

    void Expired(int32_t userValue, int32_t id) override
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_fired.push_back({id, userValue, GetTickCount() - m_start});
        }
        if (rescheduleId != 0 && id != rescheduleId) {
            Schedule(99, rescheduleId, 50);
            m_firedOnThread = GetCurrentThreadId();
        }
        if (rescheduleId != 0 && id == rescheduleId)
            m_rescheduledOnThread = GetCurrentThreadId();
        if (holdMs)
            Sleep(holdMs);
    }
    std::vector<Fired> FiredEvents()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_fired;
    }
    std::vector<int32_t> FiredIds()
    {
        std::vector<int32_t> ids;
        for (const Fired& f : FiredEvents())
            ids.push_back(f.id);
        return ids;
    }
    bool WaitForCount(size_t n, DWORD ms = 5000)
    {
        for (DWORD waited = 0; waited < ms; waited += 10) {
            if (FiredEvents().size() >= n)
                return true;
            Sleep(10);
        }
        return false;
    }
    using MarkTime::GiveCallbackMutex;
    using MarkTime::TakeCallbackMutex;

    int32_t rescheduleId = 0;
    DWORD holdMs = 0;
    DWORD m_firedOnThread = 0;
    DWORD m_rescheduledOnThread = 0;

private:
    DWORD m_start;
    std::mutex m_lock;
    std::vector<Fired> m_fired;
};
}  // namespace

// A clock that stands still until a test moves it; a service reads it through its clock source. The thread
// looks at the clock again when something is scheduled.
namespace {
std::atomic<uint32_t> g_manualClock{1000};
uint32_t ManualClock()
{
    return g_manualClock.load();
}
}  // namespace

TEST(MarkTime, SchedulingAnIdAgainReplacesItsPendingEvent)
{
    Recorder service;
    ASSERT_TRUE(service.IsValid());
    ASSERT_EQ(OSL_OK, service.Schedule(1, 7, 100));
    ASSERT_EQ(OSL_OK, service.Schedule(2, 7, 50));
    EXPECT_EQ(1, service.PendingCount());
    ASSERT_TRUE(service.WaitForCount(1));
    // Nothing is left that could fire: the first event of id 7 went when it was replaced.
    EXPECT_EQ(0, service.PendingCount());
    std::vector<Recorder::Fired> fired = service.FiredEvents();
    ASSERT_EQ(1u, fired.size());
    EXPECT_EQ(7, fired[0].id);
    EXPECT_EQ(2, fired[0].userValue);
    EXPECT_GE(fired[0].tick, 40u);
}

TEST(MarkTime, EventsFireInDueOrderAndTiesInScheduleOrder)
{
    // On a clock that stands still every event is scheduled at the same moment, however slowly this thread
    // gets through the calls; the order comes from the delays alone.
    g_manualClock = 1000;
    Recorder service(0, &ManualClock);
    service.Schedule(0, 3, 200);
    service.Schedule(0, 1, 100);
    service.Schedule(0, 4, 100);  // same delay as 1, scheduled later
    service.Schedule(0, 2, 0);    // at once
    service.Schedule(0, 5, 150);
    service.Cancel(5);
    ASSERT_TRUE(service.WaitForCount(1)) << "delay 0 fires at once, the clock standing still";
    EXPECT_EQ((std::vector<int32_t>{2}), service.FiredIds());
    EXPECT_EQ(3, service.PendingCount());
    g_manualClock = 1300;
    service.Schedule(0, 100, 1000);  // wakes the thread to look at the clock again
    ASSERT_TRUE(service.WaitForCount(4));
    EXPECT_EQ((std::vector<int32_t>{2, 1, 4, 3}), service.FiredIds());
    EXPECT_EQ(1, service.PendingCount()) << "only the waker is left; 5 was cancelled";
}

TEST(MarkTime, TiesAtTheSameMillisecondKeepScheduleOrder)
{
    // The clock stands still until the test lets it jump: every event gets the same expiry.
    g_manualClock = 1000;
    Recorder service(0, &ManualClock);
    for (int32_t id = 1; id <= 5; ++id)
        service.Schedule(id * 10, id, 20);
    Sleep(50);
    EXPECT_TRUE(service.FiredIds().empty()) << "the clock has not moved";
    g_manualClock = 1020;
    service.Schedule(0, 100, 1000);  // wakes the thread to look at the clock again
    ASSERT_TRUE(service.WaitForCount(5));
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5}), service.FiredIds());
}

TEST(MarkTime, CancelByIdAndUserValue)
{
    Recorder service;
    service.Schedule(1, 8, 80);
    service.Cancel(8, 2);  // wrong user value: stays
    service.Cancel(-1);    // removes nothing
    EXPECT_EQ(1, service.PendingCount());
    service.Cancel(8, 1);
    EXPECT_EQ(0, service.PendingCount());
    EXPECT_EQ(OSL_BAD_PARAMETER, service.Schedule(0, -1, 10));
    Sleep(150);
    EXPECT_TRUE(service.FiredIds().empty());
}

TEST(MarkTime, SchedulingFromInsideExpiredFiresLaterOnTheSameThread)
{
    Recorder service;
    service.rescheduleId = 42;
    service.Schedule(0, 1, 10);
    ASSERT_TRUE(service.WaitForCount(2));
    std::vector<Recorder::Fired> fired = service.FiredEvents();
    EXPECT_EQ(1, fired[0].id);
    EXPECT_EQ(42, fired[1].id);
    EXPECT_EQ(99, fired[1].userValue);
    EXPECT_GE(fired[1].tick - fired[0].tick, 40u);
    EXPECT_EQ(service.m_firedOnThread, service.m_rescheduledOnThread);
    EXPECT_NE(GetCurrentThreadId(), service.m_firedOnThread);
}

TEST(MarkTime, EventsFireInOrderAcrossTheClockWrap)
{
    // The clock reads 2^32 - 150 ms now.
    g_clockOffset = 0;
    g_clockOffset = static_cast<uint32_t>(0u - 150u - ShiftedClock());
    Recorder service(0, ShiftedClock);
    ASSERT_EQ(OSL_OK, service.Schedule(0, 1, 100));  // before the wrap
    ASSERT_EQ(OSL_OK, service.Schedule(0, 3, 450));  // after it
    ASSERT_EQ(OSL_OK, service.Schedule(0, 2, 300));  // after it, due before 3
    Sleep(200);
    // The clock has wrapped; an event scheduled now, due later than 2 and 3, must wait its turn behind them.
    ASSERT_LT(ShiftedClock(), 0x80000000u) << "the clock should have wrapped by now";
    ASSERT_EQ(OSL_OK, service.Schedule(0, 4, 350));
    ASSERT_TRUE(service.WaitForCount(4));
    std::vector<Recorder::Fired> fired = service.FiredEvents();
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4}), service.FiredIds());
    EXPECT_GE(fired[1].tick, 260u) << "an expiry beyond the wrap does not fire at once";
    EXPECT_GE(fired[2].tick, 400u);
    EXPECT_GE(fired[3].tick, 500u);
}

TEST(MarkTime, DestructorStopsTheThreadWithoutKillingARunningCallback)
{
    std::atomic<bool> finished{false};
    struct Slow : MarkTime {
        explicit Slow(std::atomic<bool>* f) : MarkTime(1), done(f) {}
        ~Slow() override { StopService(); }
        void Expired(int32_t, int32_t) override
        {
            entered = true;
            Sleep(300);
            *done = true;  // never reached if the thread were killed
        }
        std::atomic<bool>* done;
        std::atomic<bool> entered{false};
    };
    Slow* service = new Slow(&finished);
    service->Schedule(0, 1, 0);
    service->Schedule(0, 2, 100000);  // pending at the delete: freed with the service
    while (!service->entered)
        Sleep(5);
    delete service;
    EXPECT_TRUE(finished.load());
}

TEST(MarkTime, CallbackMutexExcludesTheCallback)
{
    Recorder service(1);
    EXPECT_EQ(OSL_OK, service.TakeCallbackMutex(1000));
    service.Schedule(0, 1, 0);
    Sleep(100);
    EXPECT_TRUE(service.FiredIds().empty()) << "the callback waits for the mutex";
    EXPECT_EQ(OSL_OK, service.GiveCallbackMutex());
    EXPECT_TRUE(service.WaitForCount(1));
    Recorder noLock(0);
    EXPECT_EQ(OSL_NOT_SUPPORTED, noLock.TakeCallbackMutex(0));
}
