/*
 * Runs a queue on the test's own thread: messages are sent, then ProcessNextMsg is called by hand,
 * so order and counts are predictable without a second thread. RecordingQueue logs what reaches
 * its handlers, while CountedKeyMsg and FailingSemaphore expose who deletes a message and what a
 * failed signal leaves behind. The last tests check the message classes by themselves: payload
 * access, copying and who owns the buffers.
 */
#include "foundation/osl/Messages.h"
#include "foundation/osl/oslReceiver.h"
#include "foundation/osl/oslTimer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
// Counts destructions of the messages a test creates.
int g_deletedMessages = 0;

// The count rises whoever deletes the message, so a test can tell whether the queue did.
struct CountedKeyMsg : KeyMsg {
    explicit CountedKeyMsg(uint16_t key) : KeyMsg(key) {}
    ~CountedKeyMsg() override { ++g_deletedMessages; }
};

// A queue that records what it handles; handling happens on the test's thread through ProcessNextMsg.
class RecordingQueue : public oslReceiver,
                       public KeyMsg::Receiver,
                       public ShutdownMsg::Receiver,
                       public ConsoleCommandMsg::Receiver,
                       public oslTimer::TimeoutMsg::Receiver {
public:
    explicit RecordingQueue(oslStatus* status) : oslReceiver(status) {}
    RecordingQueue(oslStatus* status, oslCountingSemaphore* semaphore) : oslReceiver(status, semaphore) {}
    oslStatus QueueMsg(oslMessage* msg) override { return oslReceiver::QueueMsg(msg); }
    oslStatus Handle(KeyMsg* msg) override
    {
        log.push_back("key " + std::to_string(msg->GetKey()));
        // Asks for the count from inside the handler, which works only because dispatch happens
        // with the queue's lock released.
        countSeen.push_back(GetMsgCount());
        delete msg;
        return OSL_OK;
    }
    oslStatus Handle(ShutdownMsg* msg) override
    {
        log.push_back("shutdown");
        delete msg;
        // A value that no queue operation in these tests returns, so it can only have come from
        // here.
        return 42;  // handler results pass through ProcessNextMsg
    }
    oslStatus Handle(oslTimer::TimeoutMsg* msg) override
    {
        // Tells an expiry of the current timer from one sent by some other timer.
        log.push_back(msg->IsFrom(timer) ? "timeout" : "stale timeout");
        delete msg;
        return OSL_OK;
    }
    oslStatus Handle(ConsoleCommandMsg* msg) override
    {
        char* text = nullptr;
        // False only borrows the text; it still belongs to the message, so it must be copied into
        // the log before the delete below.
        msg->GetCommand(&text, false);
        log.push_back(std::string(msg->GetAppName()) + ":" + (text ? text : "(null)"));
        delete msg;
        return OSL_OK;
    }
    std::vector<std::string> log;
    std::vector<int32_t> countSeen;
    oslTimer* timer = nullptr;
};

// Makes a new[] copy for messages that take over the buffer they are given, which a string literal
// could not be used for.
char* CopyText(const char* text)
{
    char* copy = new char[strlen(text) + 1];
    strcpy(copy, text);
    return copy;
}

// A counting semaphore whose Signal can be made to fail.
class FailingSemaphore : public oslCountingSemaphore {
public:
    // Never blocks: with no units left it fails, so a mistake in the balance shows as an error
    // instead of a hanging test.
    oslStatus Wait() override { return units > 0 ? (--units, OSL_OK) : OSL_ERROR; }
    oslStatus Signal() override
    {
        if (fail)
            return OSL_HARDWARE_ERROR;
        ++units;
        return OSL_OK;
    }
    // Set by a test between calls, to let some messages through and refuse later ones.
    bool fail = false;
    int units = 0;
};
}  // namespace

TEST(oslReceiver, HandlesInQueueOrderWithCountOfThoseBehind)
{
    // Starts as a value other than OSL_OK, so the check below proves that the constructor wrote
    // it.
    oslStatus status = -1;
    RecordingQueue queue(&status);
    ASSERT_EQ(OSL_OK, status);
    oslTimer timer(&status, &queue, oslTimer::OneShot, 60000);  // never started: its expiry is made by hand
    ASSERT_EQ(OSL_OK, status);
    queue.timer = &timer;
    EXPECT_EQ(OSL_OK, (new KeyMsg(1))->Send(static_cast<KeyMsg::Receiver*>(&queue)));
    EXPECT_EQ(OSL_OK, (new oslTimer::TimeoutMsg(&timer))->Send(&queue));
    EXPECT_EQ(OSL_OK, (new KeyMsg(2))->Send(static_cast<KeyMsg::Receiver*>(&queue)));
    ConsoleCommandMsg* command = new ConsoleCommandMsg(CopyText("help"));
    command->SetAppName("cfg");
    EXPECT_EQ(OSL_OK, command->Send(&queue));
    EXPECT_EQ(OSL_OK, (new ShutdownMsg())->Send(&queue));
    // Five are waiting. Key 1 is taken first and sees 4 behind it; key 2 is third and sees 2.
    EXPECT_EQ(5, queue.GetMsgCount());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(OSL_OK, queue.ProcessNextMsg());
    // The shutdown message was sent last, so its handler's result comes from the fifth call.
    EXPECT_EQ(42, queue.ProcessNextMsg());
    EXPECT_EQ((std::vector<std::string>{"key 1", "timeout", "key 2", "cfg:help", "shutdown"}), queue.log);
    // The message being handled is no longer counted: each key saw only those behind it.
    EXPECT_EQ((std::vector<int32_t>{4, 2}), queue.countSeen);
    EXPECT_EQ(0, queue.GetMsgCount());
}

TEST(oslReceiver, GetMsgCountInsideHandlerIsZeroWhenNothingElseIsQueued)
{
    oslStatus status = -1;
    RecordingQueue queue(&status);
    (new KeyMsg(7))->Send(static_cast<KeyMsg::Receiver*>(&queue));
    queue.ProcessNextMsg();
    EXPECT_EQ((std::vector<int32_t>{0}), queue.countSeen);
}

TEST(oslReceiver, DestroyedQueueDeletesUnhandledMessagesAndTheirBuffers)
{
    // The counter is shared by the tests of this file, so each one that uses it starts it from
    // zero.
    g_deletedMessages = 0;
    {
        // The queue is destroyed at the end of this scope with three messages still unhandled.
        oslStatus status = -1;
        RecordingQueue queue(&status);
        for (uint16_t k = 0; k < 3; ++k)
            ASSERT_EQ(OSL_OK, (new CountedKeyMsg(k))->Send(static_cast<KeyMsg::Receiver*>(&queue)));
        EXPECT_EQ(3, queue.GetMsgCount());
    }
    EXPECT_EQ(3, g_deletedMessages);
}

TEST(oslReceiver, FailedSignalLeavesQueueUnchangedAndMessageWithSender)
{
    oslStatus status = -1;
    // The queue takes ownership and deletes it; the pointer is kept only to switch the failure on
    // and off, and must not be used after the queue is gone.
    FailingSemaphore* semaphore = new FailingSemaphore();
    RecordingQueue queue(&status, semaphore);
    ASSERT_EQ(OSL_OK, status);
    // Goes in normally, so the undo has an older message that it must leave in place.
    ASSERT_EQ(OSL_OK, (new KeyMsg(1))->Send(static_cast<KeyMsg::Receiver*>(&queue)));
    semaphore->fail = true;
    g_deletedMessages = 0;
    CountedKeyMsg* refused = new CountedKeyMsg(2);
    EXPECT_EQ(OSL_HARDWARE_ERROR, refused->Send(static_cast<KeyMsg::Receiver*>(&queue)));
    // Only key 1 is left: the undo took out the newest item and not the oldest.
    EXPECT_EQ(1, queue.GetMsgCount());
    EXPECT_EQ(0, g_deletedMessages) << "the queue must not have deleted the refused message";
    delete refused;  // still the sender's
    semaphore->fail = false;
    // The one remaining unit matches the one remaining message, so this finds key 1 at once.
    EXPECT_EQ(OSL_OK, queue.ProcessNextMsg());
    EXPECT_EQ((std::vector<std::string>{"key 1"}), queue.log);
    EXPECT_EQ(0, queue.GetMsgCount());
}

TEST(oslMessage, SendToNullReceiverIsRefused)
{
    KeyMsg* msg = new KeyMsg(1);
    EXPECT_EQ(OSL_BAD_PARAMETER, msg->Send(nullptr));
    // A refused send does not take the message over, so the test still has to delete it.
    delete msg;
}

TEST(Messages, PayloadAccessorsAndOwnership)
{
    // SerialInputMsg without data: 15, out-parameter untouched.
    SerialInputMsg empty(3, nullptr, 0);
    // Gives out a known address to start with, so a refused GetData that wrote to it would be
    // noticed.
    uint8_t sentinel = 0;
    uint8_t* out = &sentinel;
    EXPECT_EQ(OSL_ACCESS_DENIED, empty.GetData(&out, true));
    EXPECT_EQ(&sentinel, out);

    // With data: borrow, then release; after release the message no longer holds (or frees) it.
    uint8_t* bytes = new uint8_t[3]{1, 2, 3};
    SerialInputMsg* input = new SerialInputMsg(9, bytes, 3);
    EXPECT_EQ(9u, input->GetHandle());
    EXPECT_EQ(3u, input->GetLength());
    EXPECT_EQ(OSL_OK, input->GetData(&out, false));
    EXPECT_EQ(bytes, out);
    // True hands the buffer over to the caller. The earlier call with false left it in place,
    // which is why this one still succeeds.
    EXPECT_EQ(OSL_OK, input->GetData(&out, true));
    // Once released, the message answers as if it had never had data.
    EXPECT_EQ(OSL_ACCESS_DENIED, input->GetData(&out, false));
    // Deleted before the bytes are read again, to show that its destructor leaves a released
    // buffer alone.
    delete input;
    EXPECT_EQ(3, bytes[2]) << "released data stays alive";
    delete[] bytes;

    char* text = CopyText("hello\r\n");
    ConsoleTaskMsg console(0, text, 7);
    char* got = nullptr;
    EXPECT_EQ(OSL_OK, console.GetData(&got, false));
    EXPECT_EQ(text, got);
    EXPECT_EQ(0, console.GetKind());
    EXPECT_EQ(7u, console.GetLength());

    ConsoleCommandMsg command(nullptr);
    EXPECT_STREQ("", command.GetAppName());
    // Made non-null first: unlike SerialInputMsg without data, a command without text succeeds and
    // writes null, and only a changed value proves that.
    got = text;
    EXPECT_EQ(OSL_OK, command.GetCommand(&got, false));
    EXPECT_EQ(nullptr, got);
    // 42 characters, of which the first 31 are kept.
    command.SetAppName("an-application-name-longer-than-thirty-one");
    EXPECT_EQ(31u, strlen(command.GetAppName()));

    const wchar_t scan[] = L"A1";
    ScannerMsg scanner(scan, 2);
    // A different address means that the caller may reuse its scan buffer after the message is
    // made.
    EXPECT_NE(scan, scanner.GetData()) << "the scan is copied";
    // Compares exactly two characters, so the check does not depend on a terminator in the copy.
    EXPECT_EQ(0, wmemcmp(scan, scanner.GetData(), 2));
    EXPECT_EQ(2, scanner.GetLength());
    EXPECT_EQ(0u, scanner.GetFirstWord());
    // A length of 0 gives no data even though the pointer is not null.
    ScannerMsg noScan(scan, 0);
    EXPECT_EQ(nullptr, noScan.GetData());
    EXPECT_EQ(0, noScan.GetLength());

    // Four different numbers, so an accessor that returned the wrong argument would be caught.
    WindowingMsg move(WindowingMsg::MoveResize, 1, 2, 3, 4);
    EXPECT_EQ(2, move.GetCommand());
    EXPECT_EQ(4, move.GetHeight());
    TouchMsg touch(10, 20);
    EXPECT_EQ(20, touch.GetY());
    AudioMsg audio(3);
    // The flag is off unless the sender asks for it.
    EXPECT_FALSE(audio.GetAlways());
}
