/*
 * Runs the locks, semaphores, events and thread and clock wrappers against real threads and checks
 * the status codes they return. Each test builds its own object, uses it from the test's thread
 * and usually hands it to helper threads that try to take or wait on it. Helpers pass their
 * outcome back through captured variables, which are read after the join or are atomic where the
 * test looks while the helper still runs. Blocking is shown by a short sleep followed by a check
 * that the helper has not got through. A lost wake-up in an unbounded wait therefore shows as a
 * hang in join, not as a failed expectation.
 */
#include "foundation/osl/MutexSem.h"
#include "foundation/osl/SharedCountingEventSemaphore.h"
#include "foundation/osl/oslBinarySemaphore.h"
#include "foundation/osl/oslCountingSemaphore.h"
#include "foundation/osl/oslMutex.h"
#include "foundation/osl/oslPlatform.h"
#include "foundation/osl/oslRecursiveLock.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

TEST(oslMutex, IsReentrantAndExcludesOtherThreads)
{
    // Starts at a value other than OSL_OK, so the check below passes only if Create wrote the
    // status.
    oslStatus status = -1;
    std::unique_ptr<oslMutex> mutex(oslMutex::Create(&status));
    ASSERT_EQ(OSL_OK, status);
    ASSERT_TRUE(mutex);
    EXPECT_EQ(OSL_OK, mutex->Lock());
    EXPECT_EQ(OSL_OK, mutex->Lock());
    std::atomic<bool> entered{false};
    std::thread other([&] {
        mutex->Lock();
        entered = true;
        mutex->Unlock();
    });
    // Two locks need two unlocks: this one takes the holds from 2 to 1, so the other thread must
    // stay blocked until the second Unlock.
    EXPECT_EQ(OSL_OK, mutex->Unlock());
    Sleep(50);
    EXPECT_FALSE(entered.load()) << "still held once by this thread";
    EXPECT_EQ(OSL_OK, mutex->Unlock());
    other.join();
    EXPECT_TRUE(entered.load());
}

// The screen model's lock: taken again by its holder, closed to other threads until released as often.
TEST(oslRecursiveLock, IsReentrantAndExcludesOtherThreads)
{
    oslRecursiveLock lock;
    // The probe needs a thread of its own, because the holder's try_lock would succeed by
    // re-entry. It gives back what it took on that same thread, so the lock is left as it was
    // found, and the join makes the plain bool readable afterwards.
    const auto othersTake = [&] {
        bool taken = false;
        std::thread([&] {
            taken = lock.try_lock();
            if (taken)
                lock.unlock();
        }).join();
        return taken;
    };
    lock.lock();
    EXPECT_TRUE(lock.try_lock());
    EXPECT_FALSE(othersTake());
    lock.unlock();
    EXPECT_FALSE(othersTake()) << "still held once by this thread";
    lock.unlock();
    EXPECT_TRUE(othersTake());
}

TEST(oslBinarySemaphore, SignalReleasesOneWait)
{
    oslStatus status = -1;
    std::unique_ptr<oslBinarySemaphore> semaphore(oslBinarySemaphore::Create(&status));
    ASSERT_EQ(OSL_OK, status);
    // A signal given before anyone waits is kept, so this Wait returns at once. It also uses the
    // signal up, which is why the waiter below blocks until the second Signal.
    EXPECT_EQ(OSL_OK, semaphore->Signal());
    EXPECT_EQ(OSL_OK, semaphore->Wait());
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        semaphore->Wait();
        woke = true;
    });
    Sleep(50);
    EXPECT_FALSE(woke.load());
    semaphore->Signal();
    waiter.join();
    EXPECT_TRUE(woke.load());
}

TEST(oslCountingSemaphore, InitialCountAndNoLostWakeupsWithSeveralWaiters)
{
    oslStatus status = -1;
    std::unique_ptr<oslCountingSemaphore> semaphore(oslCountingSemaphore::Create(&status, 2));
    ASSERT_EQ(OSL_OK, status);
    // The initial count of 2 pays for these two waits without a signal and leaves the count at 0
    // for the rounds below.
    EXPECT_EQ(OSL_OK, semaphore->Wait());
    EXPECT_EQ(OSL_OK, semaphore->Wait());

    // Signals given in a burst to several blocked waiters must wake every one of them.
    const int kWaiters = 4, kRounds = 200;
    std::atomic<int> taken{0};
    std::vector<std::thread> waiters;
    for (int w = 0; w < kWaiters; ++w)
        waiters.emplace_back([&] {
            for (int r = 0; r < kRounds; ++r) {
                semaphore->Wait();
                ++taken;
            }
        });
    // 4 waiters with 200 rounds each need exactly 800 signals; with one lost, some waiter would
    // never finish its loop.
    for (int i = 0; i < kWaiters * kRounds; ++i)
        EXPECT_EQ(OSL_OK, semaphore->Signal());
    for (std::thread& t : waiters)
        t.join();
    EXPECT_EQ(kWaiters * kRounds, taken.load());
}

TEST(MutexSem, LockTimesOutAfterAllTriesAndForeignUnlockIsRefused)
{
    MutexSem mutex;
    ASSERT_TRUE(mutex.IsValid());
    // The second argument is the number of tries: with 0 even a free mutex is refused.
    EXPECT_EQ(OSL_ACCESS_DENIED, mutex.Lock(100, 0));
    EXPECT_EQ(OSL_OK, mutex.Lock(100, 1));
    EXPECT_EQ(OSL_OK, mutex.Lock(100, 1));  // re-entrant for the holder
    EXPECT_TRUE(mutex.IsLocked());

    oslStatus otherLock = -1, otherUnlock = -1;
    long long elapsedMs = 0;
    std::thread other([&] {
        auto start = std::chrono::steady_clock::now();
        // Three tries of 100 ms each come to about 300 ms. The lower bound of 250 ms allows for
        // timer granularity but still rules out giving up after one or two tries; the upper bound
        // leaves room for a busy machine.
        otherLock = mutex.Lock(100, 3);
        elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                        .count();
        otherUnlock = mutex.Unlock();
    });
    other.join();
    EXPECT_EQ(OSL_ACCESS_DENIED, otherLock);
    EXPECT_GE(elapsedMs, 250);
    EXPECT_LT(elapsedMs, 3000);
    EXPECT_EQ(OSL_ACCESS_DENIED, otherUnlock);
    EXPECT_TRUE(mutex.IsLocked()) << "a foreign unlock must not change the holder's count";

    EXPECT_EQ(OSL_OK, mutex.Unlock());
    EXPECT_EQ(OSL_OK, mutex.Unlock());
    EXPECT_FALSE(mutex.IsLocked());
    EXPECT_EQ(OSL_ACCESS_DENIED, mutex.Unlock());
}

TEST(MutexBase, DoesNothing)
{
    MutexBase lock;
    // Succeeds with 0 tries, where MutexSem refuses.
    EXPECT_EQ(OSL_OK, lock.Lock(0, 0));
    EXPECT_EQ(OSL_OK, lock.Unlock());
    EXPECT_TRUE(lock.IsValid());
    EXPECT_FALSE(lock.IsLocked());
}

TEST(SharedCountingEventSemaphore, CountsSignalsUntilTakenAndWakesEveryWaiter)
{
    CountingEventSemaphoreIntf* semaphore = nullptr;
    // The first argument is 1 for an event created clear and 0 for one created signalled with a
    // count of one.
    ASSERT_EQ(OSL_OK, osl_CreateEventSem(1, &semaphore));
    ASSERT_NE(nullptr, semaphore);
    EXPECT_TRUE(semaphore->IsValid());
    EXPECT_EQ(0u, semaphore->GetLastError());
    EXPECT_STREQ("No error.", semaphore->GetErrorText());
    EXPECT_EQ(OSL_ERROR, osl_WaitEventSem(semaphore, 0)) << "created clear";

    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            // The time-out turns a missed wake-up into a count below 3 instead of a hang.
            if (osl_WaitEventSem(semaphore, 5000) == OSL_OK)
                ++woken;
        });
    EXPECT_EQ(OSL_OK, osl_SignalEventSem(semaphore));
    EXPECT_EQ(OSL_OK, semaphore->Signal());
    for (std::thread& t : waiters)
        t.join();
    EXPECT_EQ(3, woken.load()) << "a manual-reset event wakes every waiter";

    int32_t count = 0;
    // Taken only after the joins, since TakeCount clears the event and a waiter arriving later
    // would time out. The waits did not lower the count, so both signals are still there.
    EXPECT_EQ(OSL_OK, semaphore->TakeCount(&count));
    EXPECT_EQ(2, count);
    EXPECT_EQ(OSL_ERROR, semaphore->Wait(0)) << "TakeCount clears the event";
    // A marker value: a failed TakeCount must leave the caller's variable untouched.
    count = 77;
    EXPECT_EQ(OSL_ERROR, semaphore->TakeCount(&count));
    EXPECT_EQ(77, count);

    // Resetting an event that is already clear reports OSL_ERROR; after a signal the same call
    // succeeds.
    EXPECT_EQ(OSL_ERROR, osl_ResetEventSem(semaphore));
    semaphore->Signal();
    EXPECT_EQ(OSL_OK, osl_ResetEventSem(semaphore));
    EXPECT_EQ(OSL_ERROR, semaphore->Wait(0));
    EXPECT_EQ(OSL_OK, osl_DeleteEventSem(semaphore));
    EXPECT_EQ(OSL_ERROR, osl_DeleteEventSem(nullptr));
}

TEST(SharedCountingEventSemaphore, CreatedSignalledWithCountOne)
{
    CountingEventSemaphoreIntf* semaphore = nullptr;
    ASSERT_EQ(OSL_OK, osl_CreateEventSem(0, &semaphore));
    EXPECT_EQ(OSL_OK, semaphore->Wait(0));
    int32_t count = 0;
    EXPECT_EQ(OSL_OK, semaphore->TakeCount(&count));
    EXPECT_EQ(1, count);
    osl_DeleteEventSem(semaphore);
}

TEST(oslPlatform, MutexWrappers)
{
    EXPECT_EQ(OSL_ERROR, osl_CreateMutex(0, nullptr));
    EXPECT_EQ(OSL_BAD_PARAMETER, osl_CreateUnownedMutex(nullptr));
    osl_Handle owned = nullptr;
    ASSERT_EQ(OSL_OK, osl_CreateMutex(1, &owned));
    oslStatus fromOther = -1;
    std::thread([&] { fromOther = osl_TakeMutex(owned, 50); }).join();
    EXPECT_EQ(OSL_ERROR, fromOther) << "owned by the creating thread";
    EXPECT_EQ(OSL_OK, osl_TakeMutex(owned, 0)) << "recursive for the owner";
    // Creation as owner counts as one hold and the take above as a second, so two gives succeed
    // and the third is refused.
    EXPECT_EQ(OSL_OK, osl_GiveMutex(owned));
    EXPECT_EQ(OSL_OK, osl_GiveMutex(owned));
    EXPECT_EQ(OSL_ERROR, osl_GiveMutex(owned));
    EXPECT_EQ(OSL_OK, osl_CloseHandle(owned));

    osl_Handle unowned = nullptr;
    ASSERT_EQ(OSL_OK, osl_CreateUnownedMutex(&unowned));
    // A holder that ends without releasing abandons the mutex; taking it then still counts as acquired.
    std::thread([&] { osl_TakeMutex(unowned, OSL_WAIT_FOREVER); }).join();
    EXPECT_EQ(OSL_OK, osl_TakeMutex(unowned, 1000));
    osl_GiveMutex(unowned);
    osl_CloseHandle(unowned);
}

namespace {
std::atomic<int> g_threadRan{0};
unsigned long __stdcall CountingEntry(void* parameter)
{
    g_threadRan += *static_cast<int*>(parameter);
    return 0;
}
}  // namespace

TEST(oslPlatform, ThreadClockAndSecurityWrappers)
{
    int add = 5;
    osl_Handle thread = nullptr;
    ASSERT_EQ(OSL_OK, osl_StartThread("t", THREAD_PRIORITY_HIGHEST, 4096, 0, CountingEntry, &add, &thread));
    ASSERT_NE(nullptr, thread);
    // The thread reads `add` from this stack frame, so it has to end before the test does; closing
    // the handle would not wait for it.
    WaitForSingleObject(thread, 5000);
    osl_CloseHandle(thread);
    EXPECT_EQ(5, g_threadRan.load());
    EXPECT_EQ(OSL_ERROR, osl_StartThread("t", 0, 0, 0, nullptr, nullptr, nullptr));

    uint32_t id = 0;
    EXPECT_EQ(OSL_BAD_PARAMETER, osl_GetThreadId(nullptr));
    EXPECT_EQ(OSL_OK, osl_GetThreadId(&id));
    EXPECT_EQ(GetCurrentThreadId(), id);

    const uint32_t before = osl_Clock();
    EXPECT_EQ(OSL_OK, osl_Sleep(60));
    // Unsigned subtraction stays right if the clock wraps between the readings: from 0xFFFFFFF0 to
    // 0x10 gives 0x20 ticks.
    const uint32_t elapsed = osl_ClockToMs(osl_Clock() - before);
    EXPECT_GE(elapsed, 40u);
    EXPECT_LT(elapsed, 5000u);

    SECURITY_ATTRIBUTES attributes;
    ASSERT_EQ(OSL_OK, osl_InitSecurityAttributes(&attributes));
    EXPECT_EQ(sizeof(attributes), attributes.nLength);
    EXPECT_FALSE(attributes.bInheritHandle);
    EXPECT_NE(nullptr, attributes.lpSecurityDescriptor);
    // The descriptor belongs to the caller after the call and is released with LocalFree.
    LocalFree(attributes.lpSecurityDescriptor);
}
