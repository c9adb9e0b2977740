/*
 * Exercises the serial task end to end: a test registers ports, starts the task, opens a handle,
 * then writes or reads while an oslSerialTestPeer works the other end of the line. Registration
 * has to come before Start, and Write and ClosePort need a handle from OpenPort. The device opens,
 * closes and sends in its own time, so the tests poll for the state they expect within time
 * limits. InputReceiver collects incoming data, and TestLinks supplies the front end's answers.
 */
#include "foundation/serial/oslSerialTask.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/serial/oslSerialTestPeer.h"

namespace {

// A session's input receiver: records each SerialInputMsg as it is handed over.
class InputReceiver : public SerialInputMsg::Receiver {
public:
    oslStatus QueueMsg(oslMessage* msg) override { return msg->Dispatch(); }
    // Owns the message and deletes it last, after its bytes have been copied into text_. The
    // handle is recorded even when GetData fails, so handles_ has one entry per message.
    oslStatus Handle(SerialInputMsg* msg) override {
        uint8_t* data = nullptr;
        {
            std::lock_guard<std::mutex> g(lock_);
            if (msg->GetData(&data, false) == OSL_OK) text_.append(reinterpret_cast<char*>(data), msg->GetLength());
            handles_.push_back(msg->GetHandle());
        }
        cv_.notify_all();
        delete msg;
        return OSL_OK;
    }
    // Counts the bytes gathered since the receiver was made, not new ones: once ten have come,
    // WaitFor(10) returns true at once. False means that the time ran out first.
    bool WaitFor(size_t n, int ms = 3000) {
        std::unique_lock<std::mutex> g(lock_);
        return cv_.wait_for(g, std::chrono::milliseconds(ms), [&] { return text_.size() >= n; });
    }
    std::string Text() {
        std::lock_guard<std::mutex> g(lock_);
        return text_;
    }
    std::vector<uint32_t> Handles() {
        std::lock_guard<std::mutex> g(lock_);
        return handles_;
    }

private:
    std::mutex lock_;
    std::condition_variable cv_;
    std::string text_;
    std::vector<uint32_t> handles_;
};

// Front-end answers chosen by a test.
class TestLinks : public oslSerialTaskLinks {
public:
    // Logs the question as text/kind, then uses up the scripted answers from the front. With none
    // left it cancels, so a question the test did not plan for gets a no.
    oslStatus MessagePopup(const char* text, uint32_t length, uint32_t kind) override {
        std::lock_guard<std::mutex> g(lock);
        questions.push_back(std::string(text, length) + "/" + std::to_string(kind));
        if (answers.empty()) return OSL_OPERATION_CANCELLED;
        oslStatus a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
    oslStatus IsLowMemory(bool* low) override {
        *low = lowMemory;
        return OSL_OK;
    }
    std::mutex lock;
    std::vector<std::string> questions;
    std::vector<oslStatus> answers;
    bool lowMemory = false;
};

struct PortConfig {
    uint32_t deviceId = 0;  // COM1
    uint32_t buffer = 2048, bufferTime = 500, reprint = 0, shared = 0;
};

// Gives each test the task and two open peers. Pair 1 links COM1 to COM5 and pair 2 links COM2 to
// COM6, so deviceId 0 is watched through peer1 and deviceId 1 through peer2.
class PtySerialTask : public ::testing::Test {
protected:
    void SetUp() override {
        OLV_NEED_SERIAL_PAIRS(2);
        peer1 = std::make_unique<oslSerialTestPeer>(1);
        peer2 = std::make_unique<oslSerialTestPeer>(2);
        ASSERT_TRUE(peer1->IsOpen());
        ASSERT_TRUE(peer2->IsOpen());
        oslStatus st = OSL_ERROR;
        task = oslSerialTask::GetInstance(&st);
        ASSERT_EQ(st, OSL_OK);
        oslStatus again = OSL_ERROR;
        EXPECT_EQ(oslSerialTask::GetInstance(&again), task);
        EXPECT_EQ(again, OSL_OK);
    }
    void TearDown() override {
        if (task) {
            task->End();
            delete task;
        }
        oslSerialTask::SetLinks(nullptr);
    }
    // Call it before Start, since RegisterPort is refused afterwards. The 7 is the character set
    // that the charset checks read back, and delay is the close delay in seconds. The returned
    // pointer serves to watch IsOpen.
    oslSerialPort* Register(uint32_t list, const PortConfig& c, uint32_t delay = 0) {
        oslStatus st = OSL_ERROR;
        oslSerialPort* port = oslSerialPort::Create(c.deviceId, 8, 2, 0, 0, 0, 50, 500, c.buffer, c.bufferTime, 3,
                                                    c.reprint, c.shared, &st);
        EXPECT_EQ(st, OSL_OK);
        EXPECT_EQ(task->RegisterPort(port, list, 7, delay), OSL_OK);
        return port;
    }
    // Polls, because the device may change state only after OpenPort or ClosePort has returned.
    // The unsigned subtraction stays right when GetTickCount wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    static bool WaitOpen(oslSerialPort* port, bool open, DWORD ms = 3000) {
        DWORD start = GetTickCount();
        while (port->IsOpen() != open) {
            if (GetTickCount() - start > ms) return false;
            Sleep(10);
        }
        return true;
    }

    std::unique_ptr<oslSerialTestPeer> peer1, peer2;
    oslSerialTask* task = nullptr;
};

const std::string kHundred(100, 'p');

}  // namespace

TEST_F(PtySerialTask, TwoWritesReachThePeerAsOneBurstAfterTheBufferTime) {
    oslSerialPort* port = Register(oslSerialTask::kPrinters, PortConfig());
    ASSERT_EQ(task->Start(), OSL_OK);
    EXPECT_EQ(task->Start(), OSL_SERVICE_UNAVAILABLE);
    uint32_t h = 0;
    ASSERT_EQ(task->OpenPort(oslSerialTask::kPrinters, 1, OSL_SERIAL_WRITE, &h, nullptr), OSL_OK);
    ASSERT_TRUE(WaitOpen(port, true));
    std::string a(100, 'a'), b(100, 'b');
    ASSERT_EQ(task->Write(h, reinterpret_cast<const uint8_t*>(a.data()), 100), OSL_OK);
    Sleep(100);
    ASSERT_EQ(task->Write(h, reinterpret_cast<const uint8_t*>(b.data()), 100), OSL_OK);
    // Arrival times count from this call, just after the second write, so a buffer time of 500 ms
    // should show up near 500. The 1600 ms window runs past the 1200 ms upper bound, so a late
    // burst is still seen and reported as late.
    std::vector<oslSerialTestPeer::Arrival> arrivals = peer1->Arrivals(1600);
    ASSERT_FALSE(arrivals.empty());
    std::string all;
    for (const auto& x : arrivals) all += x.bytes;
    EXPECT_EQ(all, a + b);
    // Nothing before the pause of 500 ms after the second write, then all of it at once.
    EXPECT_GE(arrivals.front().atMs, 380u);
    EXPECT_LE(arrivals.front().atMs, 1200u);
    // One burst may be split over several reads, so the spread is bounded instead of asking for a
    // single arrival.
    EXPECT_LE(arrivals.back().atMs - arrivals.front().atMs, 100u);
    EXPECT_EQ(task->ClosePort(h), OSL_OK);
    EXPECT_TRUE(WaitOpen(port, false));
    EXPECT_EQ(task->ClosePort(h), OSL_NOT_FOUND);
}

TEST_F(PtySerialTask, AWriteThatFillsTheBufferGoesOutAtOnce) {
    PortConfig c;
    // Two writes of 100 bytes reach exactly 200, so the buffer has to count as full at its limit,
    // not just beyond it. The 2000 ms buffer time outlasts the 1000 ms window below, so the timer
    // cannot be what sent the bytes.
    c.buffer = 200;
    c.bufferTime = 2000;
    oslSerialPort* port = Register(oslSerialTask::kPrinters, c);
    ASSERT_EQ(task->Start(), OSL_OK);
    uint32_t h = 0;
    ASSERT_EQ(task->OpenPort(oslSerialTask::kPrinters, 1, OSL_SERIAL_WRITE, &h, nullptr), OSL_OK);
    ASSERT_TRUE(WaitOpen(port, true));
    ASSERT_EQ(task->Write(h, reinterpret_cast<const uint8_t*>(kHundred.data()), 100), OSL_OK);
    ASSERT_EQ(task->Write(h, reinterpret_cast<const uint8_t*>(kHundred.data()), 100), OSL_OK);
    std::vector<oslSerialTestPeer::Arrival> arrivals = peer1->Arrivals(1000);
    ASSERT_FALSE(arrivals.empty());
    EXPECT_LT(arrivals.front().atMs, 500u);
    std::string all;
    for (const auto& x : arrivals) all += x.bytes;
    EXPECT_EQ(all.size(), 200u);
    // Closing the last handle sends what is still buffered.
    ASSERT_EQ(task->Write(h, reinterpret_cast<const uint8_t*>("tail"), 4), OSL_OK);
    ASSERT_EQ(task->ClosePort(h), OSL_OK);
    // Four bytes do not fill the buffer, and this read gives up after 1000 ms, before the 2000 ms
    // buffer time is over. Getting the text here shows that the close sent it.
    EXPECT_EQ(peer1->ReadFor(1000, 200), "tail");
}

TEST_F(PtySerialTask, InputArrivesAsSerialInputMsgAtTheReader) {
    // This printer shows that each list numbers its own ports: the device registered second is
    // still port 1 of the other list.
    Register(oslSerialTask::kPrinters, PortConfig());
    PortConfig device;
    device.deviceId = 1;  // COM2
    oslSerialPort* port = Register(oslSerialTask::kSerialDevices, device);
    ASSERT_EQ(task->Start(), OSL_OK);
    uint32_t count = 0;
    EXPECT_EQ(task->GetPortCount(oslSerialTask::kSerialDevices, &count), OSL_OK);
    EXPECT_EQ(count, 1u);
    uint16_t charset = 0;
    EXPECT_EQ(task->GetPortCharset(oslSerialTask::kSerialDevices, 1, &charset), OSL_OK);
    EXPECT_EQ(charset, 7);
    EXPECT_EQ(task->GetPortCharset(oslSerialTask::kPrinters, 2, &charset), OSL_NOT_FOUND);

    InputReceiver reader;
    uint32_t h = 0;
    ASSERT_EQ(task->OpenPort(oslSerialTask::kSerialDevices, 1, OSL_SERIAL_READ, &h, &reader), OSL_OK);
    ASSERT_TRUE(WaitOpen(port, true));
    EXPECT_EQ(task->GetCharset(h, &charset), OSL_OK);
    ASSERT_TRUE(peer2->Write("0123456789"));
    ASSERT_TRUE(reader.WaitFor(10));
    EXPECT_EQ(reader.Text(), "0123456789");
    for (uint32_t got : reader.Handles()) EXPECT_EQ(got, h);

    // A second reader on the unshared port gets no handle; writing through a read handle is refused.
    uint32_t h2 = 0xDEAD;
    InputReceiver other;
    EXPECT_EQ(task->OpenPort(oslSerialTask::kSerialDevices, 1, OSL_SERIAL_READ, &h2, &other), OSL_ACCESS_DENIED);
    EXPECT_EQ(h2, 0xDEADu);
    EXPECT_EQ(task->Write(h, reinterpret_cast<const uint8_t*>("x"), 1), OSL_ACCESS_DENIED);
    EXPECT_EQ(task->ClosePort(h), OSL_OK);
    EXPECT_EQ(task->GetCharset(h, &charset), OSL_NOT_FOUND);
}

TEST_F(PtySerialTask, RequestsForPortsThatDoNotExistAreRefused) {
    Register(oslSerialTask::kPrinters, PortConfig());
    PortConfig second;
    second.deviceId = 1;
    Register(oslSerialTask::kPrinters, second);
    ASSERT_EQ(task->Start(), OSL_OK);
    EXPECT_EQ(task->RegisterPort(nullptr, 0, 0, 0), OSL_SERVICE_UNAVAILABLE);
    uint32_t h = 0;
    // Two printers are registered, so 3 is the first number beyond them. The device list is empty,
    // which makes even port 1 unknown there.
    EXPECT_EQ(task->OpenPort(oslSerialTask::kPrinters, 3, OSL_SERIAL_WRITE, &h, nullptr), OSL_NOT_FOUND);
    EXPECT_EQ(task->OpenPort(oslSerialTask::kSerialDevices, 1, OSL_SERIAL_WRITE, &h, nullptr), OSL_NOT_FOUND);
    EXPECT_EQ(task->OpenPort(oslSerialTask::kPrinters, 1, 4, &h, nullptr), OSL_BAD_PARAMETER);
    EXPECT_EQ(task->Write(12345, reinterpret_cast<const uint8_t*>("x"), 1), OSL_NOT_FOUND);
}

TEST_F(PtySerialTask, ADelayedCloseKeepsTheDeviceOpenForAReopen) {
    const DWORD delayMs = 1000;  // the port's close delay of 1 s
    oslSerialPort* port = Register(oslSerialTask::kPrinters, PortConfig(), delayMs / 1000);
    ASSERT_EQ(task->Start(), OSL_OK);
    // The time by which the device was seen closed, at most 10 s on: the tick taken after the look, so a look
    // that this thread makes late never makes the close seem early.
    const auto seenClosedBy = [&] {
        // Returns 0 when the device is still open after 10 s, so callers check for 0 before they
        // calculate with the result.
        for (DWORD start = GetTickCount();;) {
            const bool open = port->IsOpen();
            const DWORD now = GetTickCount();
            if (!open || now - start > 10000) return open ? 0 : now;
            Sleep(10);
        }
    };
    uint32_t h = 0;
    ASSERT_EQ(task->OpenPort(oslSerialTask::kPrinters, 1, OSL_SERIAL_WRITE, &h, nullptr), OSL_OK);
    ASSERT_TRUE(WaitOpen(port, true));
    // Taken before ClosePort, so the measured span cannot come out shorter than the real one. The
    // 20 ms of slack below allows for the coarse steps of GetTickCount: 980 ms is the least
    // accepted.
    DWORD closed = GetTickCount();
    ASSERT_EQ(task->ClosePort(h), OSL_OK);
    DWORD by = seenClosedBy();
    ASSERT_NE(by, 0u) << "the delayed close never came";
    EXPECT_GE(by - closed, delayMs - 20) << "closed before its delay";

    // A reopen inside the delay cancels the close: the device is still open long after the close was due.
    // Nothing but a reopen opens a closed device again, so a close that went ahead shows at the end. A reopen
    // that came after the delay (this thread held up that long) tells nothing and is made again.
    bool cancelled = false;
    for (int attempt = 0; attempt < 5 && !cancelled; ++attempt) {
        ASSERT_EQ(task->OpenPort(oslSerialTask::kPrinters, 1, OSL_SERIAL_WRITE, &h, nullptr), OSL_OK);
        ASSERT_TRUE(WaitOpen(port, true));
        closed = GetTickCount();
        ASSERT_EQ(task->ClosePort(h), OSL_OK);
        ASSERT_EQ(task->OpenPort(oslSerialTask::kPrinters, 1, OSL_SERIAL_WRITE, &h, nullptr), OSL_OK);
        // The span runs from before the close to after the reopen, so under 500 ms it proves that
        // the reopen came well inside the 1000 ms delay. Otherwise the attempt is dropped, and the
        // device must be seen closed so that the next one starts afresh.
        if (GetTickCount() - closed >= delayMs / 2) {
            ASSERT_EQ(task->ClosePort(h), OSL_OK);
            ASSERT_NE(seenClosedBy(), 0u);
            continue;
        }
        cancelled = true;
        while (GetTickCount() - closed < 2 * delayMs) Sleep(20);
        EXPECT_TRUE(port->IsOpen()) << "the delayed close was not cancelled";
    }
    ASSERT_TRUE(cancelled) << "no reopen came within half the delay in five tries";
    closed = GetTickCount();
    ASSERT_EQ(task->ClosePort(h), OSL_OK);
    by = seenClosedBy();
    ASSERT_NE(by, 0u) << "the delayed close after the last close never came";
    EXPECT_GE(by - closed, delayMs - 20);
}

TEST_F(PtySerialTask, SharedPortsNeedThePresentationManager) {
    PortConfig c;
    c.shared = 1;
    oslSerialPort* port = Register(oslSerialTask::kSerialDevices, c);
    ASSERT_EQ(task->Start(), OSL_OK);
    uint32_t h = 0xBEEF;
    // Without the front end there is no answer: no handle, and the port stays closed.
    EXPECT_EQ(task->OpenPort(oslSerialTask::kSerialDevices, 1, OSL_SERIAL_READ, &h, nullptr), OSL_SERVICE_UNAVAILABLE);
    EXPECT_EQ(h, 0xBEEFu);
    // An open would take effect a little after the call, so it gets 200 ms to show before the port
    // is taken to have stayed closed.
    Sleep(200);
    EXPECT_FALSE(port->IsOpen());
    // Writing needs no receiver.
    EXPECT_EQ(task->OpenPort(oslSerialTask::kSerialDevices, 1, OSL_SERIAL_WRITE, &h, nullptr), OSL_OK);
    EXPECT_TRUE(WaitOpen(port, true));
}

TEST_F(PtySerialTask, LowMemoryRefusesWritesAndDropsInput) {
    TestLinks links;
    links.lowMemory = true;
    oslSerialTask::SetLinks(&links);
    PortConfig device;
    device.deviceId = 1;
    oslSerialPort* port = Register(oslSerialTask::kSerialDevices, device);
    ASSERT_EQ(task->Start(), OSL_OK);
    InputReceiver reader;
    uint32_t h = 0;
    ASSERT_EQ(task->OpenPort(oslSerialTask::kSerialDevices, 1, OSL_SERIAL_READ_WRITE, &h, &reader), OSL_OK);
    ASSERT_TRUE(WaitOpen(port, true));
    // The task asks the links about memory in its own time, so the flag is polled for up to 5 s.
    DWORD start = GetTickCount();
    while (!task->IsLowMemoryFlagSet() && GetTickCount() - start < 5000) Sleep(50);
    ASSERT_TRUE(task->IsLowMemoryFlagSet());
    EXPECT_EQ(task->Write(h, reinterpret_cast<const uint8_t*>("x"), 1), OSL_OUT_OF_MEMORY);
    // These 4 bytes reach the open device but must go no further: they appear in the dropped count
    // and not in the reader's text.
    ASSERT_TRUE(peer2->Write("lost"));
    start = GetTickCount();
    while (task->GetDroppedBytes() < 4 && GetTickCount() - start < 3000) Sleep(20);
    EXPECT_EQ(task->GetDroppedBytes(), 4u);
    EXPECT_EQ(reader.Text(), "");

    links.lowMemory = false;
    start = GetTickCount();
    while (task->IsLowMemoryFlagSet() && GetTickCount() - start < 5000) Sleep(50);
    EXPECT_EQ(task->Write(h, reinterpret_cast<const uint8_t*>("ok"), 2), OSL_OK);
    // Just the new bytes come out, so the x refused earlier was not kept for later.
    EXPECT_EQ(peer2->ReadFor(1500, 200), "ok");
}

TEST_F(PtySerialTask, AFinishedJobCanBeReprinted) {
    TestLinks links;
    links.answers = {OSL_OK, OSL_OPERATION_CANCELLED};  // yes, then no
    oslSerialTask::SetLinks(&links);
    PortConfig c;
    c.reprint = 1;
    // Keeps the gap between the two copies below the 400 ms of quiet that ends ReadFor, which
    // could otherwise return after the first copy.
    c.bufferTime = 100;
    oslSerialPort* port = Register(oslSerialTask::kPrinters, c);
    ASSERT_EQ(task->Start(), OSL_OK);
    uint32_t h = 0;
    ASSERT_EQ(task->OpenPort(oslSerialTask::kPrinters, 1, OSL_SERIAL_WRITE, &h, nullptr), OSL_OK);
    ASSERT_TRUE(WaitOpen(port, true));
    ASSERT_EQ(task->Write(h, reinterpret_cast<const uint8_t*>("job;"), 4), OSL_OK);
    // The yes sends the job again, the second copy brings a second question, and the no ends it:
    // two copies, two questions.
    EXPECT_EQ(peer1->ReadFor(2000, 400), "job;job;");
    std::lock_guard<std::mutex> g(links.lock);
    ASSERT_EQ(links.questions.size(), 2u);
    EXPECT_EQ(links.questions[0], "Would you like to reprint?/4");
}

TEST_F(PtySerialTask, AJobThatCannotBeWrittenAsksToRetry) {
    TestLinks links;
    links.answers = {OSL_OPERATION_CANCELLED};
    oslSerialTask::SetLinks(&links);
    oslStatus st = OSL_ERROR;
    // Created directly because Register passes 0 for flow control, and here the peer must be able
    // to stop the line with XOFF.
    oslSerialPort* port = oslSerialPort::Create(0, 8, 2, 0, 0, OSL_FLOW_XONXOFF, 50, 300, 2048, 500, 2, 0, 0, &st);
    ASSERT_EQ(st, OSL_OK);
    ASSERT_EQ(task->RegisterPort(port, oslSerialTask::kPrinters, 0, 0), OSL_OK);
    ASSERT_EQ(task->Start(), OSL_OK);
    uint32_t h = 0;
    ASSERT_EQ(task->OpenPort(oslSerialTask::kPrinters, 1, OSL_SERIAL_WRITE, &h, nullptr), OSL_OK);
    ASSERT_TRUE(WaitOpen(port, true));
    ASSERT_TRUE(peer1->Write("\x13"));  // the printer is stopped
    // Gives the stop character time to take effect, or part of the job could leave first.
    Sleep(200);
    // 262144 bytes are 128 times the port's 2048-byte buffer, so that a stopped line cannot simply
    // absorb the job. Write still returns OSL_OK; the failure shows up later, as a question.
    std::vector<uint8_t> job(256 * 1024, 'j');
    ASSERT_EQ(task->Write(h, job.data(), static_cast<uint32_t>(job.size())), OSL_OK);
    DWORD start = GetTickCount();
    for (;;) {
        {
            // Held just for the look, since MessagePopup needs the same lock to record the
            // question.
            std::lock_guard<std::mutex> g(links.lock);
            if (!links.questions.empty()) break;
        }
        ASSERT_LT(GetTickCount() - start, 10000u);
        Sleep(20);
    }
    std::lock_guard<std::mutex> g(links.lock);
    EXPECT_EQ(links.questions[0], "Error writing to serial port./0");
    EXPECT_TRUE(WaitOpen(port, true));  // opened again after the question
}
