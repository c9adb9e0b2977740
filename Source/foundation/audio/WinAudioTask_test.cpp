/*
 * Takes the single audio task through its life against the settings store: defaults, a committed
 * change, playing and deletion. The test waits for the change by polling, since the notice may
 * arrive after the commit returns. The error sound's setting is reset at both ends, so earlier
 * runs do not affect this one and later ones find the default.
 */
#include "foundation/audio/WinAudioTask.h"

#include <gtest/gtest.h>

#include <windows.h>

#include "foundation/config/cfgStore.h"

namespace {

cfgKey Key(const char* text) {
    cfgKey key;
    cfg_initKey(&key);
    cfg_parseKey(&key, text);
    return key;
}

// Allows 300 tries with 10 ms between them, about three seconds, before giving up.
bool WaitForFile(WinAudioTask* task, int32_t sound, const std::wstring& name) {
    std::wstring got;
    for (int i = 0; i < 300; ++i) {
        if (task->FindSoundFile(sound, &got) && got == name) return true;
        Sleep(10);
    }
    return false;
}

}  // namespace

TEST(WinAudioTask, SoundsComeFromTheSettingsAndFollowTheirChanges) {
    cfgKey error = Key("system.sound.wavefile.error");
    ASSERT_EQ(cfg_resetKey(&error), OSL_OK);
    ASSERT_EQ(cfg_commitCache(0), OSL_OK);

    oslStatus st = OSL_ERROR;
    WinAudioTask* task = WinAudioTask::GetInstance(&st);
    ASSERT_EQ(st, OSL_OK);
    // Starts as an error to show that a repeated call writes the status too.
    oslStatus again = OSL_ERROR;
    EXPECT_EQ(WinAudioTask::GetInstance(&again), task);
    EXPECT_EQ(again, OSL_OK);
    std::wstring name;
    for (int32_t s = 0; s < OSL_SOUND_COUNT; ++s) {
        ASSERT_TRUE(task->FindSoundFile(s, &name)) << s;
        EXPECT_EQ(name, L"/windows/default.wav");
    }
    // The sounds are numbered 0 to 5, so 6 is the first number without an entry.
    EXPECT_FALSE(task->FindSoundFile(6, &name));
    EXPECT_EQ(task->PlayNow(6), OSL_NOT_FOUND);
    ASSERT_EQ(task->Start(), OSL_OK);

    ASSERT_EQ(cfg_putString(&error, "C:\\sounds\\error.wav"), OSL_OK);
    ASSERT_EQ(cfg_commitCache(0), OSL_OK);
    EXPECT_TRUE(WaitForFile(task, OSL_SOUND_ERROR, L"C:\\sounds\\error.wav"));
    ASSERT_TRUE(task->FindSoundFile(OSL_SOUND_NORMAL, &name));
    EXPECT_EQ(name, L"/windows/default.wav");

    // Playing a file that is not there (or without a sound device) fails quietly on the task's thread.
    EXPECT_EQ(task->Play(OSL_SOUND_ERROR), OSL_OK);
    EXPECT_EQ(task->PlayAlways(OSL_SOUND_KEYCLICK), OSL_OK);
    EXPECT_EQ(task->End(), OSL_OK);
    delete task;

    // After the task is gone a change reaches nobody.
    ASSERT_EQ(cfg_resetKey(&error), OSL_OK);
    EXPECT_EQ(cfg_commitCache(0), OSL_OK);
}
