/*
 * Keeps a list of wave file names by sound number, loads it from the configuration and plays the
 * files through PlaySoundW. The constructor reads the settings and asks for change notices,
 * ConfigChanged replaces single names, and PlayNow takes a copy through FindSoundFile. The mutex
 * covers lookups as well as changes, because First and Next keep their position inside the list.
 * Teardown stops the notices before it empties the list.
 */
#include "foundation/audio/WinAudioTask.h"

#include <windows.h>
#include <mmsystem.h>

#include <cstring>
#include <new>

#include "foundation/osl/oslSingleService.h"

#include "foundation/config/oslBranch.h"
#include "foundation/config/oslKey.h"
#include "foundation/config/oslRepository.h"

namespace {

oslSingleService<WinAudioTask> g_instance;

// Keyword of each sound's setting under system.sound.wavefile, in sound order.
const int32_t kSoundKeywords[OSL_SOUND_COUNT] = {cfgID_normal,     cfgID_error,      cfgID_keyclick,
                                                 cfgID_scanaccept, cfgID_scanreject, cfgID_lowbattery};

// The setting is 8-bit text; each byte becomes one UTF-16 unit. Null without memory.
wchar_t* Widen(const char* text) {
    size_t n = strlen(text);
    wchar_t* wide = new (std::nothrow) wchar_t[n + 1];
    if (!wide) return nullptr;
    // Without the cast a signed char would be sign-extended: byte 0xE9 has to become 0x00E9, not
    // 0xFFE9.
    for (size_t i = 0; i < n; ++i) wide[i] = static_cast<unsigned char>(text[i]);
    wide[n] = 0;
    return wide;
}

oslStatus ReadFileName(oslKey* key, char* text, uint32_t size) {
    uint32_t n = size;
    oslStatus st = key->GetValue(text, &n);
    // Guarantees a terminated text even when the value fills the buffer; with 261 bytes, at most
    // 260 characters remain. The size must not be 0.
    text[size - 1] = 0;
    return st;
}

}  // namespace

WinAudioTask* WinAudioTask::GetInstance(oslStatus* status) {
    return g_instance.Get(status, [](oslStatus* made) { return new (std::nothrow) WinAudioTask(made); });
}

WinAudioTask::WinAudioTask(oslStatus* status) : oslAudioTask(status) {
    if (*status != OSL_OK) return;
    m_mutex = oslMutex::Create(status);
    if (!m_mutex) {
        if (*status == OSL_OK) *status = OSL_OUT_OF_MEMORY;
        return;
    }
    // Held until the list is built, so a notice arriving on another thread during the loop waits
    // in ConfigChanged.
    oslMutexLock lock(m_mutex);
    oslStatus st = OSL_OK;
    oslRepository* repository = oslRepository::GetInstance(&st);
    if (st != OSL_OK) {
        *status = st;
        return;
    }
    oslBranch branch(nullptr);
    branch.SetRoot(cfgID_system, cfgID_sound, cfgID_wavefile, CFG_NO_COMPONENT);
    for (int32_t sound = 0; sound < OSL_SOUND_COUNT; ++sound) {
        oslKey key(&st, &branch, kSoundKeywords[sound]);
        // The sound gets no entry and no monitoring, and the status stays OK.
        if (st != OSL_OK) continue;  // the setting does not exist
        char text[261];
        st = ReadFileName(&key, text, sizeof text);
        if (st != OSL_OK) {
            *status = st;
            return;
        }
        wchar_t* name = Widen(text);
        SoundItem* item = name ? new (std::nothrow) SoundItem(sound, name) : nullptr;
        if (!item) {
            // The item would have taken ownership of the name; without an item it is still ours to
            // free.
            delete[] name;
            *status = OSL_OUT_OF_MEMORY;
            return;
        }
        // Appended before monitoring starts, so the first notice already finds its entry.
        m_sounds.Append(item);
        st = repository->MonitorKey(&key, 0, this, false);
        if (st != OSL_OK) {
            *status = st;
            return;
        }
        // Set with the first monitored key, so the destructor stops monitoring even if a later
        // sound makes the constructor return early.
        m_monitoring = true;
    }
}

WinAudioTask::~WinAudioTask() {
    // No change notice may reach a task that is gone.
    if (m_monitoring) {
        oslStatus st = OSL_OK;
        oslRepository* repository = oslRepository::GetInstance(&st);
        if (repository && st == OSL_OK) repository->StopMonitoring(this);
    }
    if (m_mutex) m_mutex->Lock();
    while (oslListItem* item = m_sounds.First()) {
        m_sounds.Remove(item);
        delete item;
    }
    if (m_mutex) m_mutex->Unlock();
    delete m_mutex;
    g_instance.Forget(this);
}

bool WinAudioTask::FindSoundFile(int32_t sound, std::wstring* name) {
    if (!m_mutex) return false;
    oslMutexLock lock(m_mutex);
    for (oslListItem* i = m_sounds.First(); i; i = m_sounds.Next()) {
        SoundItem* item = static_cast<SoundItem*>(i);
        if (item->sound == sound && item->name) {
            *name = item->name;
            return true;
        }
    }
    return false;
}

// The name is a copy, so the lock is not held during the sound call. OSL_OK means that playback
// was started, not that it has finished.
oslStatus WinAudioTask::PlayNow(int32_t sound) {
    std::wstring name;
    if (!FindSoundFile(sound, &name)) return OSL_NOT_FOUND;
    // Without a sound device the call fails; the failure is reported to the caller and nothing else.
    return PlaySoundW(name.c_str(), nullptr, SND_FILENAME | SND_ASYNC) ? OSL_OK : OSL_ERROR;
}

oslStatus WinAudioTask::ConfigChanged(oslKey* key) {
    if (!key) return OSL_BAD_PARAMETER;
    int32_t id = CFG_NO_COMPONENT;
    key->GetID(&id);
    int32_t sound = -1;
    for (int32_t s = 0; s < OSL_SOUND_COUNT; ++s) {
        if (kSoundKeywords[s] == id) sound = s;
    }
    // The key is none of the sound settings.
    if (sound < 0) return OSL_BAD_DATA;
    char text[261];
    oslStatus st = ReadFileName(key, text, sizeof text);
    if (st != OSL_OK) return st;
    wchar_t* name = Widen(text);
    if (!name) return OSL_OUT_OF_MEMORY;
    oslMutexLock lock(m_mutex);
    for (oslListItem* i = m_sounds.First(); i; i = m_sounds.Next()) {
        SoundItem* item = static_cast<SoundItem*>(i);
        if (item->sound == sound) {
            // Frees the old name and takes over the new one.
            item->SetName(name);
            return OSL_OK;
        }
    }
    // The sound had no setting at construction, so there is no entry to update. The name is
    // dropped and the notice still counts as handled.
    delete[] name;
    return OSL_OK;
}
