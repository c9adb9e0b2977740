// Throughput of a task's message queue: one thread sends key messages, the task's thread handles them.
#include "foundation/osl/Messages.h"
#include "foundation/osl/oslReceiver.h"
#include "foundation/osl/oslThread.h"

#include <windows.h>

#include <cstdio>

namespace {
// The oslThread half supplies the thread, and the oslReceiver half the queue that Main drains on
// it.
class SinkTask : public oslThread, public oslReceiver, public KeyMsg::Receiver, public ShutdownMsg::Receiver {
public:
    explicit SinkTask(oslStatus* status) : oslThread(PriorityNormal, 0, "SinkTask"), oslReceiver(status) {}
    oslStatus Start() override { return StartTask(&m_stop); }
    oslStatus End() override { return EndTask(this); }
    uint32_t Main() override
    {
        // Looks at the flag between messages, so the handler that sets it finishes first and the
        // loop then ends without another wait.
        while (!m_stop)
            ProcessNextMsg();
        return 0;
    }
    oslStatus QueueMsg(oslMessage* msg) override { return oslReceiver::QueueMsg(msg); }
    oslStatus Handle(KeyMsg* msg) override
    {
        // Sent keys are masked to 0x7FFF and so never equal 0xFFFF: each one adds 1.
        handled += msg->GetKey() != 0xFFFF;
        delete msg;
        return OSL_OK;
    }
    oslStatus Handle(ShutdownMsg* msg) override
    {
        m_stop = true;
        delete msg;
        return OSL_OK;
    }
    long handled = 0;

private:
    // Written by the shutdown handler on the task's own thread, the same one that tests it in
    // Main.
    bool m_stop = true;
};
}  // namespace

int main()
{
    const long kMessages = 500000;
    oslStatus status = OSL_OK;
    SinkTask task(&status);
    if (status != OSL_OK || task.Start() != OSL_OK)
        return 1;
    LARGE_INTEGER frequency, start, stop;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    for (long i = 0; i < kMessages; ++i) {
        // Key values repeat after 32768 messages: i = 32768 gives 0 again.
        KeyMsg* msg = new KeyMsg(static_cast<uint16_t>(i & 0x7FFF));
        // A refused message stays with the sender, and it shows up as a shortfall in the final
        // count.
        if (msg->Send(static_cast<KeyMsg::Receiver*>(&task)) != OSL_OK)
            delete msg;
    }
    task.End();  // the ShutdownMsg is handled after every key
    // Read after End, so the time includes draining the queue as well as filling it.
    QueryPerformanceCounter(&stop);
    const double seconds = double(stop.QuadPart - start.QuadPart) / double(frequency.QuadPart);
    printf("%ld messages sent and handled across two threads in %.3f s: %.0f messages/s (%.2f us each)\n",
           task.handled, seconds, task.handled / seconds, seconds * 1e6 / task.handled);
    // Exit code 1 means the task could not be set up, 2 that messages were lost.
    return task.handled == kMessages ? 0 : 2;
}
