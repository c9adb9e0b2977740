// The Win32 audio task: one wave file per sound, taken from `system.sound.wavefile.*` and updated while the
// program runs, played asynchronously with the platform's sound call.
#pragma once

#include <string>

#include "foundation/audio/oslAudioTask.h"
#include "foundation/osl/oslList.h"
#include "foundation/osl/oslMutex.h"

class WinAudioTask : public oslAudioTask {
public:
    class SoundItem : public oslListItem {
    public:
        SoundItem(int32_t sound, wchar_t* name) : sound(sound), name(name) {}
        ~SoundItem() override { delete[] name; }
        // Takes ownership of the new name.
        void SetName(wchar_t* newName) {
            delete[] name;
            name = newName;
        }
        int32_t sound;
        wchar_t* name;  // owned; null when none
    };

    // The single audio task and its kept creation status.
    static WinAudioTask* GetInstance(oslStatus* status);
    ~WinAudioTask() override;

    oslStatus PlayNow(int32_t sound) override;
    oslStatus ConfigChanged(oslKey* key) override;

    // The wave file of a sound; false when the sound has none.
    bool FindSoundFile(int32_t sound, std::wstring* name);

private:
    explicit WinAudioTask(oslStatus* status);

    oslMutex* m_mutex = nullptr;  // guards m_sounds
    oslList m_sounds;
    bool m_monitoring = false;
};
