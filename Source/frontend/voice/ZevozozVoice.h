// The voice add-on: the served session's screen read and filled through its ExtAppOwner by two optional outside
// libraries, a terminal-emulation voice interface (screen and field recognition, spoken-command events) and a
// speech library (speaks and copies text). Both are loaded at run time by full path from the program's own
// directory; without them every call reports "not available" and the sessions work as ever.
//
// One session, `system.voice.session` (0 = none), is served: its window attaches the add-on to itself 500 ms
// after a new screen and asks for the field at the cursor; the libraries' events become cursor moves, text,
// spoken or copied field contents and keys.
//
// The callbacks run on whatever thread the voice library uses. They reach the owner only under the add-on's
// lock, which Detach takes too, so an owner is never used after its window let it go; the owner's operations
// take the session's own lock, as the session's threads do.
//
// Every call into a library and every callback from one counts as a use while it runs. Release closes the voice
// interface (after which a library sends nothing more), refuses new uses, and frees the libraries only once no
// use is left, so a library is never freed under a call that is still inside it or a callback still on its way
// back into it. A use that does not end within kReleaseBoundMs is reported and the libraries stay loaded.
#pragma once

#include <cstdint>
#include <condition_variable>
#include <mutex>

#include "frontend/window/ExtAppOwner.h"

// The record the voice interface library passes with an event: its two arguments.
struct VoiceEventStrings {
    const wchar_t* first;
    const wchar_t* second;
};

class ZevozozVoice {
public:
    // The library functions' answer when a library or a function is missing.
    static constexpr int kNotAvailable = 5;
    // How long Release waits for the calls and callbacks still running.
    static constexpr uint32_t kReleaseBoundMs = 10000;

    // Created on first use; its construction loads both libraries.
    static ZevozozVoice* GetInstance();
    // The instance when it exists; never creates one.
    static ZevozozVoice* Peek();
    // Frees both libraries. The instance lives to the end of the program.
    ~ZevozozVoice();

    // `system.voice.session`; 0 when it cannot be read.
    static uint32_t ReadVoiceSession();

    // True when attached to this owner (again). Reads `system.voice.path` (false when it cannot be read), then
    // VVTEInit; a failed init leaves the add-on detached (false). Loads the libraries again when they were
    // released.
    bool Attach(ExtAppOwner* owner);
    // VVTEClose; no owner; not attached.
    void Detach();
    // Detach, then both libraries are freed once no call or callback runs in them (at most kReleaseBoundMs; false
    // when one still ran: the libraries then stay loaded); a later Attach loads them again.
    bool Release();
    // With an owner and attached: for a new screen VVTEFindScreen first, then VVTEFindField (column, row).
    void FindFieldAt(bool newScreen, uint32_t column, uint32_t row);

    // The callbacks' work: 1 when the owner's screen shows exactly the text at (column, row), else 0.
    int MatchScreenText(const wchar_t* text, int column, int row);
    // 1 handled, 0 not (the event table of the add-on).
    int OnSemanticEvent(int code, const VoiceEventStrings* strings);

    bool IsAttached() const { return m_attached; }
    bool HasLibraries() const { return m_voiceLibrary != nullptr || m_speechLibrary != nullptr; }

    // The internal key code of a virtual key of event 10; 0 for a key that goes to the key-down handling.
    static uint16_t KeyCodeOfVirtualKey(uint32_t virtualKey);

    // One call into a library or one callback, for as long as it lives; Entered is false once Release has begun
    // (nothing of the libraries may then be used).
    class Use {
    public:
        explicit Use(ZevozozVoice* voice);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        bool Entered() const { return m_entered; }

    private:
        ZevozozVoice* m_voice;
        bool m_entered;
    };

private:
    ZevozozVoice();
    void LoadLibraries();
    void* Function(void* library, const char* name);
    // VVTEGetFieldLoc with outputs pre-set to 0.
    void FieldLocation(int field, int* column, int* row, int* length);
    // The field's text read from the owner (held by the caller under m_ownerLock); false without an owner, a
    // length of 0 or less, or memory. `empty` is set when the length was 0 or less.
    bool ReadField(const VoiceEventStrings* strings, wchar_t** text, bool* empty);

    std::mutex m_ownerLock;   // guards m_owner and m_attached against the callbacks' threads
    ExtAppOwner* m_owner = nullptr;   // not owned
    bool m_attached = false;
    std::mutex m_useLock;   // guards m_uses and m_releasing; m_idle is signalled when m_uses falls to 0
    std::condition_variable m_idle;
    uint32_t m_uses = 0;
    bool m_releasing = false;
    std::mutex m_libraryLock;   // guards the two module handles
    void* m_voiceLibrary = nullptr;    // VVDesktopTEInterface.dll, null when loading failed
    void* m_speechLibrary = nullptr;   // accuspeechw2k.dll, null when loading failed
};
