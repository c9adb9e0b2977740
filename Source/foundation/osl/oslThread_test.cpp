/*
 * Exercises tasks, thread controls, single services and the bounded join with real Windows
 * threads. A key sent to a KeyTask passes QueueMsg on the sender's thread, is taken out by Main on
 * the task's thread, and ends in Handle, which records it and may forward it to a peer.
 * PlainThread has no queue and stays in Main until its event is set, so a test decides how long it
 * runs. The join tests route traces into g_traces, which is not emptied between tests, so each
 * search text names its own thread.
 */
#include "foundation/osl/Messages.h"
#include "foundation/osl/WinThreadControl.h"
#include "foundation/osl/oslPlatform.h"
#include "foundation/osl/oslReceiver.h"
#include "foundation/osl/oslSingleService.h"
#include "foundation/osl/oslThread.h"
#include "foundation/util/Trace.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {
// Atomic because keys are deleted both on a task's thread and, with the queue, on the test's
// thread.
std::atomic<int> g_deletedKeys{0};

// Counts destruction rather than handling, so a key dropped with its queue is seen to be freed
// too.
struct CountedKeyMsg : KeyMsg {
    explicit CountedKeyMsg(uint16_t key) : KeyMsg(key) {}
    ~CountedKeyMsg() override { ++g_deletedKeys; }
};

// A task of the usual shape: queue, key receiver, stop by ShutdownMsg. Keys are recorded and, when a peer is
// set, forwarded to it with 1000 added.
class KeyTask : public oslThread, public oslReceiver, public KeyMsg::Receiver, public ShutdownMsg::Receiver {
public:
    // m_stop starts true and StartTask clears it, so Main run without StartTask would return at
    // once.
    explicit KeyTask(oslStatus* status) : oslThread(PriorityNormal, 0, "KeyTask"), oslReceiver(status), m_stop(true) {}
    ~KeyTask() override = default;

    oslStatus Start() override { return StartTask(&m_stop); }
    oslStatus End() override { return EndTask(static_cast<ShutdownMsg::Receiver*>(this), m_idleResult); }

    // The flag is read between messages, so the one being handled is finished first and those
    // behind a ShutdownMsg are not taken out. A plain bool is enough, as Handle sets it on this
    // same thread.
    uint32_t Main() override
    {
        while (!m_stop)
            ProcessNextMsg();
        return 7;
    }

    // Lets a test make a send fail on demand. The refused message is not queued, so it still
    // belongs to the sender.
    oslStatus QueueMsg(oslMessage* msg) override
    {
        return m_refuseMessages ? OSL_MESSAGE_UNDELIVERABLE : oslReceiver::QueueMsg(msg);
    }

    // The key is copied out before the message is deleted. It is recorded before the hold, so a
    // test can see a key whose handler is still sleeping, and the lock is released by then so that
    // Keys does not wait for it.
    oslStatus Handle(KeyMsg* msg) override
    {
        const uint16_t key = msg->GetKey();
        delete msg;
        {
            std::lock_guard<std::mutex> lock(m_keysLock);
            m_keys.push_back(key);
        }
        if (m_holdMs)
            Sleep(m_holdMs);
        if (m_peer != nullptr) {
            KeyMsg* reply = new KeyMsg(static_cast<uint16_t>(key + 1000));
            // A reply that could not be sent is still owned here.
            if (reply->Send(static_cast<KeyMsg::Receiver*>(m_peer)) != OSL_OK)
                delete reply;
        }
        return OSL_OK;
    }

    oslStatus Handle(ShutdownMsg* msg) override
    {
        m_stop = true;
        delete msg;
        return OSL_OK;
    }

    // Returns a copy made under the lock, so a test can compare it while the task goes on
    // appending.
    std::vector<uint16_t> Keys()
    {
        std::lock_guard<std::mutex> lock(m_keysLock);
        return m_keys;
    }

    // The peer and the hold time are read on the task's thread without a lock, so tests set them
    // before Start.
    KeyTask* m_peer = nullptr;
    DWORD m_holdMs = 0;
    oslStatus m_idleResult = OSL_SERVICE_UNAVAILABLE;
    // Atomic, since a test switches it while the task runs.
    std::atomic<bool> m_refuseMessages{false};

private:
    bool m_stop;  // written on the task's thread (and by Start before the thread exists)
    std::mutex m_keysLock;
    std::vector<uint16_t> m_keys;
};

// Polls up to 500 times with 10 ms between, about 5 seconds, then gives false. More keys than
// asked for also count as success.
bool WaitFor(KeyTask& task, size_t count)
{
    for (int i = 0; i < 500; ++i) {
        if (task.Keys().size() >= count)
            return true;
        Sleep(10);
    }
    return false;
}

// A thread without a queue that records what IsCurrentThread says from inside and then waits. The
// wait ends after 10 s even if nobody sets the event, which lies within the 15 s bound of End's
// Join.
class PlainThread : public oslThread {
public:
    explicit PlainThread(int32_t priorityClass) : oslThread(priorityClass, 0, "PlainThread") {}
    oslStatus Start() override { return oslThread::Start(); }
    oslStatus End() override { return GetControl()->Join(); }
    uint32_t Main() override
    {
        // IsCurrentThread writes through a bool pointer, so the result goes through a local before
        // it reaches the atomic.
        bool current = false;
        currentStatus = GetControl()->IsCurrentThread(&current);
        wasCurrent = current;
        WaitForSingleObject(release, 10000);
        return 5;
    }
    // Manual reset: once set it stays set, so a test may release the thread even before starting
    // it.
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Starts at -1 so that a Main that never ran cannot pass for OSL_OK.
    std::atomic<oslStatus> currentStatus{-1};
    std::atomic<bool> wasCurrent{false};
    // The thread must have been joined by now, since Main waits on this event.
    ~PlainThread() override { CloseHandle(release); }
};
}  // namespace

TEST(oslThread, TwoTasksExchangeMessagesInFifoOrder)
{
    oslStatus statusA = -1, statusB = -1;
    KeyTask a(&statusA), b(&statusB);
    ASSERT_EQ(OSL_OK, statusA);
    ASSERT_EQ(OSL_OK, statusB);
    // Set before b starts, as b's handler reads it unlocked.
    b.m_peer = &a;
    ASSERT_EQ(OSL_OK, a.Start());
    ASSERT_EQ(OSL_OK, b.Start());
    // This thread feeds task b, whose handler feeds task a: both queues must keep the order of sending.
    std::vector<uint16_t> sent;
    for (uint16_t k = 1; k <= 200; ++k) {
        KeyMsg* msg = new KeyMsg(k);
        ASSERT_EQ(OSL_OK, msg->Send(static_cast<KeyMsg::Receiver*>(&b)));
        sent.push_back(k);
    }
    // Waiting for a is enough for both: b records a key before it forwards it, so once a holds 200
    // keys b does too. Keys 1 to 200 reach a as 1001 to 1200.
    ASSERT_TRUE(WaitFor(a, 200));
    EXPECT_EQ(sent, b.Keys());
    std::vector<uint16_t> expected;
    for (uint16_t k : sent)
        expected.push_back(static_cast<uint16_t>(k + 1000));
    EXPECT_EQ(expected, a.Keys());
    // b ends first because its handler is the one that sends to a.
    EXPECT_EQ(OSL_OK, b.End());
    EXPECT_EQ(OSL_OK, a.End());
    EXPECT_FALSE(a.IsRunning());
}

TEST(oslThread, ShutdownEndsTaskAfterEarlierMessagesAndDropsThoseBehindIt)
{
    g_deletedKeys = 0;
    {
        oslStatus status = -1;
        KeyTask task(&status);
        task.m_holdMs = 100;  // keeps the first key busy while the rest is queued
        ASSERT_EQ(OSL_OK, task.Start());
        ASSERT_EQ(OSL_OK, (new CountedKeyMsg(1))->Send(static_cast<KeyMsg::Receiver*>(&task)));
        ASSERT_EQ(OSL_OK, (new CountedKeyMsg(2))->Send(static_cast<KeyMsg::Receiver*>(&task)));
        ASSERT_EQ(OSL_OK, (new ShutdownMsg())->Send(static_cast<ShutdownMsg::Receiver*>(&task)));
        ASSERT_EQ(OSL_OK, (new CountedKeyMsg(3))->Send(static_cast<KeyMsg::Receiver*>(&task)));
        ASSERT_EQ(OSL_OK, (new CountedKeyMsg(4))->Send(static_cast<KeyMsg::Receiver*>(&task)));
        // Join directly, not End, because the ShutdownMsg is already in the queue and End would
        // send another.
        EXPECT_EQ(OSL_OK, task.GetControl()->Join());
        EXPECT_EQ((std::vector<uint16_t>{1, 2}), task.Keys());
        // Five messages were sent and three taken out (1, 2 and the ShutdownMsg), which leaves
        // keys 3 and 4.
        EXPECT_EQ(2, task.GetMsgCount()) << "the keys behind the ShutdownMsg stay queued";
        EXPECT_EQ(2, g_deletedKeys.load());
    }
    // The task's destruction frees the two queued keys: 2 handled and 2 dropped make 4.
    EXPECT_EQ(4, g_deletedKeys.load()) << "deleted with the task, never handled";
}

TEST(oslThread, EndSendsShutdownBehindQueuedKeys)
{
    oslStatus status = -1;
    KeyTask task(&status);
    task.m_holdMs = 50;
    ASSERT_EQ(OSL_OK, task.Start());
    (new KeyMsg(1))->Send(static_cast<KeyMsg::Receiver*>(&task));
    (new KeyMsg(2))->Send(static_cast<KeyMsg::Receiver*>(&task));
    // The shutdown queues behind both keys, so End waits through whatever is left of their two 50
    // ms holds, and neither key is lost.
    EXPECT_EQ(OSL_OK, task.End());
    EXPECT_EQ((std::vector<uint16_t>{1, 2}), task.Keys());
    EXPECT_FALSE(task.IsRunning());
}

TEST(oslThread, TaskStartAndEndResults)
{
    oslStatus status = -1;
    KeyTask task(&status);
    // EndTask finds no running thread and returns m_idleResult, whose default is the same code a
    // second Start gives.
    EXPECT_EQ(OSL_SERVICE_UNAVAILABLE, task.End()) << "never started";
    ASSERT_EQ(OSL_OK, task.Start());
    EXPECT_EQ(OSL_SERVICE_UNAVAILABLE, task.Start()) << "already running";
    EXPECT_EQ(OSL_OK, task.End());
    EXPECT_EQ(OSL_SERVICE_UNAVAILABLE, task.End());
    // Join cleared the thread: it can be started again.
    ASSERT_EQ(OSL_OK, task.Start());
    (new KeyMsg(5))->Send(static_cast<KeyMsg::Receiver*>(&task));
    EXPECT_EQ(OSL_OK, task.End());
    // Only the second run received a key.
    EXPECT_EQ((std::vector<uint16_t>{5}), task.Keys());
}

TEST(oslThread, EndTaskWhenIdleAndWhenTheShutdownCannotBeQueued)
{
    oslStatus status = -1;
    KeyTask task(&status);
    task.m_idleResult = OSL_ACCESS_DENIED;
    EXPECT_EQ(OSL_ACCESS_DENIED, task.End()) << "a task may choose its own answer when idle";
    EXPECT_EQ(0, task.GetMsgCount()) << "nothing is sent to an idle task";

    ASSERT_EQ(OSL_OK, task.Start());
    // From here the ShutdownMsg that End sends is turned back, so EndTask deletes it and skips the
    // Join.
    task.m_refuseMessages = true;
    EXPECT_EQ(OSL_MESSAGE_UNDELIVERABLE, task.End()) << "the send's code, without waiting for the thread";
    EXPECT_TRUE(task.IsRunning());
    task.m_refuseMessages = false;
    (new KeyMsg(9))->Send(static_cast<KeyMsg::Receiver*>(&task));
    EXPECT_EQ(OSL_OK, task.End());
    EXPECT_EQ((std::vector<uint16_t>{9}), task.Keys()) << "the task kept working after the failed End";
    EXPECT_FALSE(task.IsRunning());
}

TEST(WinThreadControl, StartTwiceJoinAndCurrentThread)
{
    PlainThread thread(oslThread::PriorityNormal);
    // Preset to true, so the false expected further down shows that the later call really wrote
    // it.
    bool current = true;
    // No thread has been started, so the stored id is 0 and the handle null; both calls refuse.
    EXPECT_EQ(OSL_ACCESS_DENIED, thread.GetControl()->IsCurrentThread(&current));
    EXPECT_EQ(OSL_ACCESS_DENIED, thread.GetControl()->Join());
    ASSERT_EQ(OSL_OK, thread.Start());
    EXPECT_TRUE(thread.IsRunning());
    // The control's own Start answers here, with a different code from the one StartTask gives a
    // running task.
    EXPECT_EQ(OSL_ACCESS_DENIED, thread.Start()) << "a second plain Start";
    EXPECT_EQ(OSL_OK, thread.GetControl()->IsCurrentThread(&current));
    EXPECT_FALSE(current);
    SetEvent(thread.release);
    // Gives Main time to return; the check that follows holds either way, because only Join or
    // Exit clears the handle.
    Sleep(50);
    EXPECT_TRUE(thread.IsRunning()) << "running until joined, also after Main returned";
    EXPECT_EQ(OSL_OK, thread.End());
    EXPECT_FALSE(thread.IsRunning());
    // Read after the join, when Main has finished writing both results.
    EXPECT_EQ(OSL_OK, thread.currentStatus.load());
    EXPECT_TRUE(thread.wasCurrent.load());
}

TEST(WinThreadControl, PriorityClassesAndOutOfRange)
{
    for (int32_t priority : {0, 1, 2, 3}) {
        PlainThread thread(priority);
        // Released in advance, so each Main returns without waiting.
        SetEvent(thread.release);
        EXPECT_EQ(OSL_OK, thread.Start()) << "class " << priority;
        EXPECT_EQ(OSL_OK, thread.End());
    }
    // One past PriorityIdle (3): MapPriority refuses it before a thread is created, so there is
    // nothing to join.
    PlainThread bad(4);
    EXPECT_EQ(OSL_BAD_PARAMETER, bad.Start());
    EXPECT_FALSE(bad.IsRunning());
}

namespace {
// A single service as the program's services keep theirs. Its constructor is slow, so threads that ask for it
// together all arrive while the first one is still building it.
class Service {
public:
    static Service* GetInstance(oslStatus* status)
    {
        // The lambda runs with the service's lock held, so other callers wait until the
        // constructor is done.
        return s_instance.Get(status, [](oslStatus* made) { return new (std::nothrow) Service(made); });
    }
    explicit Service(oslStatus* status)
    {
        ++s_constructed;
        // Holds the lock for at least 20 ms, which gives the other threads time to arrive.
        Sleep(20);
        *status = s_constructorResult;
    }
    // Without this a later GetInstance would hand out the deleted object.
    ~Service() { s_instance.Forget(this); }
    static oslStatus s_constructorResult;
    static std::atomic<int> s_constructed;

private:
    static oslSingleService<Service> s_instance;
};
oslSingleService<Service> Service::s_instance;
oslStatus Service::s_constructorResult = OSL_OK;
std::atomic<int> Service::s_constructed{0};
}  // namespace

TEST(oslThread, GetInstanceKeepsObjectAndStatusUntilDeleted)
{
    // A failing constructor still yields an object, and the second call must report the same
    // failure without building again.
    Service::s_constructorResult = OSL_HARDWARE_ERROR;
    oslStatus first = -1, second = -1;
    Service* one = Service::GetInstance(&first);
    Service* two = Service::GetInstance(&second);
    EXPECT_EQ(one, two);
    EXPECT_EQ(OSL_HARDWARE_ERROR, first);
    EXPECT_EQ(OSL_HARDWARE_ERROR, second);
    // Deleting the object makes the service forget it, so the next GetInstance runs the
    // constructor with the new result.
    delete one;
    Service::s_constructorResult = OSL_OK;
    Service* three = Service::GetInstance(&first);
    EXPECT_NE(nullptr, three);
    EXPECT_EQ(OSL_OK, first) << "a new instance does not inherit the failure of a deleted one";
    delete three;
}

TEST(oslThread, GetInstanceFromManyThreadsAtOnceBuildsOneObject)
{
    // Differs from the zero the status array starts with, so each match below proves that the call
    // wrote its status.
    Service::s_constructorResult = OSL_BUS_ERROR;
    Service::s_constructed = 0;
    // A manual-reset event lets all eight threads go at once, where an auto-reset one would
    // release a single thread.
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    constexpr int kThreads = 8;
    Service* got[kThreads] = {};
    oslStatus status[kThreads] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // i is captured by value because the loop changes it; the arrays are shared by reference,
        // and each thread writes only its own slot.
        threads.emplace_back([&, i] {
            WaitForSingleObject(go, 10000);
            got[i] = Service::GetInstance(&status[i]);
        });
    }
    SetEvent(go);
    // All threads are joined before the slots are read and before the event is closed.
    for (std::thread& t : threads)
        t.join();
    CloseHandle(go);
    EXPECT_EQ(1, Service::s_constructed.load());
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(got[0], got[i]) << "thread " << i;
        EXPECT_EQ(OSL_BUS_ERROR, status[i]) << "thread " << i << " sees the kept creation status";
    }
    delete got[0];
    // The result is static, so it is put back for whatever test runs next.
    Service::s_constructorResult = OSL_OK;
}

namespace {
// Guards g_traces, as a trace may come from a thread other than the one reading the text.
std::mutex g_traceLock;
std::string g_traces;
void RecordTrace(const char*, int, const char* text)
{
    std::lock_guard<std::mutex> lock(g_traceLock);
    g_traces += text;
}
}  // namespace

// A thread that does not end within the bound: Join says so, names it in a trace, and leaves it running and
// joinable, so its owner can keep its memory and join it later.
TEST(WinThreadControl, JoinGivesUpAfterItsBoundAndNamesTheThread)
{
    Trace_SetOutput(RecordTrace);
    PlainThread thread(oslThread::PriorityNormal);
    ASSERT_EQ(OSL_OK, thread.Start());
    // Nobody has set the event, so the 50 ms run out while Main still waits.
    EXPECT_EQ(OSL_TIMED_OUT, thread.GetControl()->Join(50));
    EXPECT_TRUE(thread.IsRunning());
    {
        std::lock_guard<std::mutex> lock(g_traceLock);
        EXPECT_NE(g_traces.find("thread \"PlainThread\" did not end within 50 ms"), std::string::npos) << g_traces;
    }
    SetEvent(thread.release);
    // The timed-out Join kept handle and id, so a second one can wait for the same thread.
    EXPECT_EQ(OSL_OK, thread.End());
    EXPECT_FALSE(thread.IsRunning());
    Trace_SetOutput(nullptr);
}

// Exit takes effect only when the calling thread's id matches the stored one: first it is called
// from inside the thread, then from the test's thread on another's control.
TEST(WinThreadControl, ExitEndsTheCallingThreadAndOnlyThatOne)
{
    struct Exiting : oslThread {
        Exiting() : oslThread(PriorityNormal, 0, "Exiting") {}
        oslStatus Start() override { return oslThread::Start(); }
        oslStatus End() override { return GetControl()->Join(); }
        uint32_t Main() override
        {
            // Does not return on this thread, so the flag below stays false.
            GetControl()->Exit();
            reachedAfterExit = true;
            return 0;
        }
        std::atomic<bool> reachedAfterExit{false};
    } thread;
    ASSERT_EQ(OSL_OK, thread.Start());
    // Polls for up to 200 times 10 ms, about 2 s, because Exit gives up the handle itself and
    // leaves nothing to join.
    for (int i = 0; i < 200 && thread.IsRunning(); ++i)
        Sleep(10);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.reachedAfterExit.load());
    EXPECT_EQ(OSL_ACCESS_DENIED, thread.GetControl()->Join()) << "Exit released the handle";

    PlainThread other(oslThread::PriorityNormal);
    ASSERT_EQ(OSL_OK, other.Start());
    other.GetControl()->Exit();  // not this thread's control: ignored
    EXPECT_TRUE(other.IsRunning());
    SetEvent(other.release);
    EXPECT_EQ(OSL_OK, other.End());
}

// Takes ownership of the heap-allocated function passed as p and frees it when the body is done;
// the creator must not delete it.
DWORD WINAPI RunBody(void* p)
{
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(p));
    (*body)();
    return 0;
}

// One private message gets a recognisable answer, 77, and everything else the default handling.
LRESULT CALLBACK AnswerSeventySeven(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    return m == WM_USER + 7 ? 77 : DefWindowProcW(w, m, wp, lp);
}

// The bounded join: a thread that waits in a call to a window of the joining thread (a child window's thread
// destroying its window, say) is answered while the join waits and ends; a thread that waits for ever is
// reported by name with the bound and left running, and a later join still sees it end.
TEST(oslJoinThread, AnswersTheWindowsOfTheJoinerAndReportsAThreadThatDoesNotEnd)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = AnswerSeventySeven;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"OlvarenJoinTest";
    RegisterClassW(&wc);
    // A message-only window, created here so that its procedure runs on this thread.
    HWND window = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    std::atomic<LRESULT> answer{0};
    // SendMessageW blocks the sender until this thread has run the window procedure.
    auto* body = new std::function<void()>([&] { answer = SendMessageW(window, WM_USER + 7, 0, 0); });
    HANDLE sender = CreateThread(nullptr, 0, RunBody, body, 0, nullptr);
    ASSERT_NE(sender, nullptr);
    // A join that only waited would block both sides: the sender waits for this thread's answer
    // and this thread for the sender's end.
    EXPECT_TRUE(osl_JoinThread(sender, 60000, "sender"));
    EXPECT_EQ(answer.load(), 77);
    CloseHandle(sender);
    DestroyWindow(window);

    Trace_SetOutput(RecordTrace);
    HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    body = new std::function<void()>([&] { WaitForSingleObject(never, INFINITE); });
    HANDLE stuck = CreateThread(nullptr, 0, RunBody, body, 0, nullptr);
    ASSERT_NE(stuck, nullptr);
    // Compared as a difference, since joins that timed out in earlier tests may already have been
    // counted.
    const uint32_t leftBefore = osl_ThreadsLeftRunning();
    EXPECT_FALSE(osl_JoinThread(stuck, 50, "stuck waiter"));
    EXPECT_EQ(osl_ThreadsLeftRunning(), leftBefore + 1);
    // A zero wait only asks for the state: WAIT_TIMEOUT means the thread has not ended.
    EXPECT_EQ(WaitForSingleObject(stuck, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "left running, never ended";
    {
        std::lock_guard<std::mutex> lock(g_traceLock);
        EXPECT_NE(g_traces.find("thread \"stuck waiter\" did not end within 50 ms; left running"), std::string::npos)
            << g_traces;
    }
    // A handle that someone closed meanwhile tells nothing of the thread: it counts as running.
    HANDLE copy = nullptr;
    // A duplicate is closed instead of the original, so `stuck` stays usable for the join at the
    // end.
    DuplicateHandle(GetCurrentProcess(), stuck, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS);
    CloseHandle(copy);
    EXPECT_FALSE(osl_JoinThread(copy, 60000, "closed handle"));
    {
        std::lock_guard<std::mutex> lock(g_traceLock);
        EXPECT_NE(g_traces.find("thread \"closed handle\" could not be waited for"), std::string::npos) << g_traces;
    }
    Trace_SetOutput(nullptr);
    SetEvent(never);
    // The body refers to `never` by reference, so the thread must have ended before the event is
    // closed and the locals go away.
    EXPECT_TRUE(osl_JoinThread(stuck, 60000, "stuck waiter"));
    CloseHandle(stuck);
    CloseHandle(never);

    // With no handle there is nothing to wait for, and that counts as ended.
    EXPECT_TRUE(osl_JoinThread(nullptr, 10, "none"));
    HANDLE self = nullptr;
    // GetCurrentThread gives a pseudo-handle that means whichever thread uses it; duplicating it
    // yields a real handle to this thread, and joining that must fail.
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    EXPECT_FALSE(osl_JoinThread(self, 10, "itself"));
    CloseHandle(self);
}

