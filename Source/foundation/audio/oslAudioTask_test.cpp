#include "foundation/audio/oslAudioTask.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <mutex>
#include <vector>

namespace {

// Records what the task plays; the first sound can be held until the test lets it go, so that requests pile
// up behind it.
class RecordingAudioTask : public oslAudioTask {
public:
    explicit RecordingAudioTask(oslStatus* status) : oslAudioTask(status) {
        release_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        started_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    ~RecordingAudioTask() override {
        CloseHandle(release_);
        CloseHandle(started_);
    }
    oslStatus PlayNow(int32_t sound) override {
        SetEvent(started_);
        if (holdFirst_ && played_.empty()) WaitForSingleObject(release_, 5000);
        std::lock_guard<std::mutex> g(lock_);
        played_.push_back(sound);
        return OSL_OK;
    }
    oslStatus ConfigChanged(oslKey*) override { return OSL_OK; }
    void HoldFirst() { holdFirst_ = true; }
    void WaitStarted() { WaitForSingleObject(started_, 5000); }
    void Release() { SetEvent(release_); }
    std::vector<int32_t> Played() {
        std::lock_guard<std::mutex> g(lock_);
        return played_;
    }

private:
    HANDLE release_, started_;
    bool holdFirst_ = false;
    std::mutex lock_;
    std::vector<int32_t> played_;
};

}  // namespace

TEST(AudioTask, OfABurstOnlyTheLastSoundsButPlayAlwaysAlwaysSounds) {
    for (bool always : {false, true}) {
        SCOPED_TRACE(always ? "PlayAlways" : "Play");
        oslStatus st = OSL_ERROR;
        RecordingAudioTask task(&st);
        ASSERT_EQ(st, OSL_OK);
        task.HoldFirst();
        ASSERT_EQ(task.Start(), OSL_OK);
        EXPECT_EQ(task.Start(), OSL_ACCESS_DENIED);
        ASSERT_EQ(task.PlayAlways(OSL_SOUND_NORMAL), OSL_OK);
        task.WaitStarted();  // the task is busy with the first sound
        for (int32_t s : {OSL_SOUND_ERROR, OSL_SOUND_KEYCLICK, OSL_SOUND_SCAN_ACCEPT})
            ASSERT_EQ(always ? task.PlayAlways(s) : task.Play(s), OSL_OK);
        task.Release();
        std::vector<int32_t> expected = always ? std::vector<int32_t>{0, 1, 2, 3} : std::vector<int32_t>{0, 3};
        // Any message counts as waiting, the stop request too: stop only once the burst is handled.
        for (int i = 0; i < 300 && task.Played().size() < expected.size(); ++i) Sleep(10);
        Sleep(50);
        ASSERT_EQ(task.End(), OSL_OK);
        EXPECT_EQ(task.Played(), expected);
    }
}

TEST(AudioTask, UnknownSoundsAreRefusedAndQueueNothing) {
    oslStatus st = OSL_ERROR;
    RecordingAudioTask task(&st);
    ASSERT_EQ(st, OSL_OK);
    EXPECT_EQ(task.Play(6), OSL_BAD_PARAMETER);
    EXPECT_EQ(task.PlayAlways(-1), OSL_BAD_PARAMETER);
    EXPECT_EQ(task.GetMsgCount(), 0);
    EXPECT_EQ(task.Play(OSL_SOUND_LOW_BATTERY), OSL_OK);
    EXPECT_EQ(task.GetMsgCount(), 1);
    // Never started: the stop request stays queued and the join is refused.
    EXPECT_EQ(task.End(), OSL_ACCESS_DENIED);
}
