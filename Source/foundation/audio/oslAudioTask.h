// The audio task plays the program's feedback sounds on its own thread, so that callers never wait for sound
// output. oslAudioTask is the platform-neutral task; WinAudioTask (WinAudioTask.h) plays wave files.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/config/MonitorMsg.h"
#include "foundation/osl/Messages.h"
#include "foundation/osl/oslReceiver.h"
#include "foundation/osl/oslThread.h"

class oslKey;

enum : int32_t {
    OSL_SOUND_NORMAL = 0,
    OSL_SOUND_ERROR = 1,
    OSL_SOUND_KEYCLICK = 2,
    OSL_SOUND_SCAN_ACCEPT = 3,
    OSL_SOUND_SCAN_REJECT = 4,
    OSL_SOUND_LOW_BATTERY = 5,
    OSL_SOUND_COUNT = 6,
};

class oslAudioTask : public oslThread,
                     public MonitorMsg::Receiver,
                     public oslReceiver,
                     public AudioMsg::Receiver,
                     public ShutdownMsg::Receiver {
public:
    ~oslAudioTask() override = default;

    // Sets the run flag and starts the thread (15 from the thread control while it runs).
    oslStatus Start() override;
    // Queues the stop request, then joins (15 when no thread runs; the request then stays queued).
    oslStatus End() override;
    uint32_t Main() override;
    virtual bool IsBusy() { return false; }
    // Plays the sound now, on the calling (the task's) thread.
    virtual oslStatus PlayNow(int32_t sound) = 0;
    // A watched sound setting changed.
    virtual oslStatus ConfigChanged(oslKey* key) = 0;

    // Queues a sound, which is skipped when more requests are waiting behind it. 3 outside 0 to 5.
    oslStatus Play(int32_t sound);
    // Queues a sound that always plays.
    oslStatus PlayAlways(int32_t sound);

    oslStatus QueueMsg(oslMessage* msg) override { return oslReceiver::QueueMsg(msg); }
    oslStatus Handle(ShutdownMsg* msg) override;
    oslStatus Handle(AudioMsg* msg) override;
    oslStatus Handle(MonitorMsg* msg) override;

protected:
    explicit oslAudioTask(oslStatus* status);

private:
    oslStatus Queue(int32_t sound, bool always);

    std::atomic<int32_t> m_run{0};
};
