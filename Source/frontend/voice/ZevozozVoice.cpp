/*
 * Connects a session window, seen as an ExtAppOwner, to two voice libraries that are loaded at run
 * time. Attach records the owner, starts the voice library and registers SemanticCallback;
 * FindFieldAt then tells the library about the screen and cursor. The library answers through the
 * two callbacks, which find the single instance and pass the call to MatchScreenText or
 * OnSemanticEvent, and these read or change the owner's screen. m_ownerLock guards the owner and
 * m_libraryLock the library handles, while a Use counts each call in progress so that Release can
 * unload only once none is left.
 */
#include "frontend/voice/ZevozozVoice.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cwchar>
#include <new>
#include <string>

#include "foundation/config/cfgKey.h"
#include "foundation/config/cfgStore.h"
#include "foundation/osl/oslPlatform.h"
#include "foundation/util/ByteBuffer.h"
#include "foundation/util/Trace.h"
#include "frontend/keyboard/KeyboardHandler.h"

namespace {

// These signatures are applied to bare GetProcAddress results, so the compiler cannot check them:
// parameters and the WINAPI convention have to match the library's exports. The library puts the
// column before the row, while the owner's methods take the row first.
typedef int(WINAPI* VVTEInitFn)(const wchar_t* path);
typedef int(WINAPI* VVTECloseFn)();
typedef int(WINAPI* ScreenMatchFn)(const wchar_t* text, int column, int row);
typedef int(WINAPI* SemanticFn)(int code, VoiceEventStrings* strings, void* unused);
typedef int(WINAPI* VVTEFindScreenFn)(ScreenMatchFn callback);
typedef int(WINAPI* VVTEFindFieldFn)(int column, int row);
typedef int(WINAPI* VVTEGetFieldLocFn)(int field, int* column, int* row, int* length);
typedef int(WINAPI* VVTERegisterFn)(SemanticFn callback);
typedef int(WINAPI* StringFn)(const wchar_t* text);

std::mutex g_instanceLock;   // guards g_instance
ZevozozVoice* g_instance = nullptr;

// Runs inside FindFieldAt's call of VVTEFindScreen, so its Use is counted on top of the outer one.
// If a release began in between, this Use is refused and the answer is 0, no match.
int WINAPI MatchScreenCallback(const wchar_t* text, int column, int row)
{
    ZevozozVoice* voice = ZevozozVoice::Peek();
    if (!voice)
        return 0;
    ZevozozVoice::Use use(voice);
    return use.Entered() ? voice->MatchScreenText(text, column, row) : 0;
}

int WINAPI SemanticCallback(int code, VoiceEventStrings* strings, void*)
{
    ZevozozVoice* voice = ZevozozVoice::Peek();
    if (!voice)
        return 0;
    ZevozozVoice::Use use(voice);
    return use.Entered() ? voice->OnSemanticEvent(code, strings) : 0;
}

void* LoadBesideProgram(const wchar_t* name)
{
    const std::wstring path = osl_PathBesideProgram(name);
    if (path.empty())
        return nullptr;
    // With a full path, this flag makes Windows look for the library's own dependencies in the
    // library's folder instead of the program's default search order.
    return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// A string's decimal value (0 for none).
int Number(const wchar_t* text)
{
    // Text that does not start with a number also gives 0, which events 4 and 11 take as "no field
    // given".
    return text ? static_cast<int>(wcstol(text, nullptr, 10)) : 0;
}

}  // namespace

// Creates the instance on first use and gives null if memory runs out. The constructor loads the
// libraries while g_instanceLock is held, so nothing on that path may call GetInstance or Peek:
// the mutex is not recursive.
ZevozozVoice* ZevozozVoice::GetInstance()
{
    std::lock_guard<std::mutex> hold(g_instanceLock);
    if (!g_instance)
        g_instance = new (std::nothrow) ZevozozVoice();
    return g_instance;
}

// Never creates the instance, so a callback cannot load the libraries as a side effect.
ZevozozVoice* ZevozozVoice::Peek()
{
    std::lock_guard<std::mutex> hold(g_instanceLock);
    return g_instance;
}

ZevozozVoice::ZevozozVoice()
{
    LoadLibraries();
}

ZevozozVoice::~ZevozozVoice()
{
    // Comes before g_instance is cleared and without g_instanceLock, because a callback still in
    // progress needs Peek, which takes that lock.
    Release();
    std::lock_guard<std::mutex> hold(g_instanceLock);
    if (g_instance == this)
        g_instance = nullptr;
}

// Attach calls this again, which retries a library that was not found earlier and reloads both
// after a Release. A handle already held is not loaded twice, so one FreeLibrary for each is
// enough.
void ZevozozVoice::LoadLibraries()
{
    std::lock_guard<std::mutex> hold(m_libraryLock);
    if (!m_voiceLibrary)
        m_voiceLibrary = LoadBesideProgram(L"VVDesktopTEInterface.dll");
    if (!m_speechLibrary)
        m_speechLibrary = LoadBesideProgram(L"accuspeechw2k.dll");
}

// Entry is refused, not delayed, while a release is under way. Callers must check Entered() before
// they touch a library.
ZevozozVoice::Use::Use(ZevozozVoice* voice) : m_voice(voice), m_entered(false)
{
    std::lock_guard<std::mutex> hold(m_voice->m_useLock);
    if (!m_voice->m_releasing) {
        ++m_voice->m_uses;
        m_entered = true;
    }
}

ZevozozVoice::Use::~Use()
{
    if (!m_entered)
        return;
    std::lock_guard<std::mutex> hold(m_voice->m_useLock);
    if (--m_voice->m_uses == 0)
        m_voice->m_idle.notify_all();
}

// Detaches, then blocks new Uses and waits up to kReleaseBoundMs for the running ones before it
// frees the libraries. Calling it from inside a callback cannot succeed: that callback's own Use
// keeps m_uses above 0 until the wait runs out. On false the owner is already detached, but the
// libraries stay loaded.
bool ZevozozVoice::Release()
{
    Detach();   // the library sends no event after its close
    {
        std::unique_lock<std::mutex> hold(m_useLock);
        m_releasing = true;
        if (!m_idle.wait_for(hold, std::chrono::milliseconds(kReleaseBoundMs), [this] { return m_uses == 0; })) {
            // New calls are let in again, since the handles remain valid; the lock is dropped
            // before the slow output.
            m_releasing = false;
            hold.unlock();
            char line[160];
            std::snprintf(line, sizeof line,
                          "voice add-on: a call into the voice libraries did not end within %u ms; they stay loaded\n",
                          static_cast<unsigned>(kReleaseBoundMs));
            Trace("voice", 0, "%s", line);
            std::fputs(line, stderr);
            return false;
        }
    }
    {
        std::lock_guard<std::mutex> hold(m_libraryLock);
        if (m_voiceLibrary)
            FreeLibrary(static_cast<HMODULE>(m_voiceLibrary));
        if (m_speechLibrary)
            FreeLibrary(static_cast<HMODULE>(m_speechLibrary));
        m_voiceLibrary = m_speechLibrary = nullptr;
    }
    // m_releasing stays set until the handles are null, so no Use can enter while they are being
    // freed. Clearing it lets a later Attach load them again.
    std::lock_guard<std::mutex> hold(m_useLock);
    m_releasing = false;
    return true;
}

// A null library gives a null function, so callers need to test only the result.
void* ZevozozVoice::Function(void* library, const char* name)
{
    if (!library)
        return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

// 0 stands for a setting that is absent or cannot be read.
uint32_t ZevozozVoice::ReadVoiceSession()
{
    cfgKey key;
    uint32_t session = 0;
    if (!cfg_parseKey(&key, "system.voice.session") || cfg_getUint(&key, &session) != OSL_OK)
        return 0;
    return session;
}

// Returns true without doing anything if an owner is already attached, even a different one;
// m_owner then stays the first. The same owner also gets true while its first Attach is still
// inside VVTEInit.
bool ZevozozVoice::Attach(ExtAppOwner* owner)
{
    Use use(this);
    if (!use.Entered())
        return false;
    {
        std::lock_guard<std::mutex> hold(m_ownerLock);
        if (m_attached || (owner && owner == m_owner))
            return true;
    }
    cfgKey key;
    ByteBuffer* path = nullptr;
    if (!cfg_parseKey(&key, "system.voice.path") || cfg_getUniString(&key, &path) != OSL_OK)
        return false;
    // The buffer's length is in bytes, two for each character. A stored terminator would count as
    // text: "C:\voice\en" with one is 24 bytes, or 12 characters, and the reassignment below cuts
    // it to 11.
    std::wstring text(reinterpret_cast<const wchar_t*>(ByteBuffer_Data(path)), ByteBuffer_Length(path) / 2);
    ByteBuffer_Free(path);
    text = text.c_str();   // ends at the first terminator

    LoadLibraries();
    void* voice = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_libraryLock);
        voice = m_voiceLibrary;
    }
    {
        std::lock_guard<std::mutex> hold(m_ownerLock);
        m_owner = owner;
    }
    auto init = reinterpret_cast<VVTEInitFn>(Function(voice, "VVTEInit"));
    // VVTEInit reports success as 0. A missing function takes the same failure path through
    // kNotAvailable, which must therefore be nonzero. m_owner is withdrawn so that a later Attach
    // can try again.
    if ((init ? init(text.c_str()) : kNotAvailable) != 0) {
        std::lock_guard<std::mutex> hold(m_ownerLock);
        m_owner = nullptr;
        return false;
    }
    if (auto reg = reinterpret_cast<VVTERegisterFn>(Function(voice, "VVTERegisterSemanticCallbackW")))
        reg(SemanticCallback);
    std::lock_guard<std::mutex> hold(m_ownerLock);
    m_attached = true;
    return true;
}

// The library is closed before the owner is cleared and with no lock held, so a callback made
// during VVTEClose can still take m_ownerLock and find the owner. If a release refuses the Use,
// voice stays null and only the owner state is reset.
void ZevozozVoice::Detach()
{
    Use use(this);
    void* voice = nullptr;
    if (use.Entered()) {
        std::lock_guard<std::mutex> hold(m_libraryLock);
        voice = m_voiceLibrary;
    }
    if (auto close = reinterpret_cast<VVTECloseFn>(Function(voice, "VVTEClose")))
        close();
    std::lock_guard<std::mutex> hold(m_ownerLock);
    m_owner = nullptr;
    m_attached = false;
}

void ZevozozVoice::FindFieldAt(bool newScreen, uint32_t column, uint32_t row)
{
    Use use(this);
    if (!use.Entered())
        return;
    {
        std::lock_guard<std::mutex> hold(m_ownerLock);
        // m_owner is set before VVTEInit returns, so m_attached is what shows that the library is
        // ready.
        if (!m_owner || !m_attached)
            return;
    }
    void* voice = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_libraryLock);
        voice = m_voiceLibrary;
    }
    // No lock is held across the library's calls: it may call back into MatchScreenText at once.
    if (newScreen)
        if (auto find = reinterpret_cast<VVTEFindScreenFn>(Function(voice, "VVTEFindScreen")))
            find(MatchScreenCallback);
    if (auto field = reinterpret_cast<VVTEFindFieldFn>(Function(voice, "VVTEFindField")))
        field(static_cast<int>(column), static_cast<int>(row));
}

// Returns 1 only if the owner's screen shows exactly this text from the given position. A read cut
// short, for instance at the end of a row, is no match. m_ownerLock is held during the read so
// that Detach cannot clear the owner meanwhile.
int ZevozozVoice::MatchScreenText(const wchar_t* text, int column, int row)
{
    if (!text || !text[0] || column < 0 || row < 0)
        return 0;
    const size_t length = wcslen(text);
    std::wstring shown(length, L'\0');
    std::lock_guard<std::mutex> hold(m_ownerLock);
    if (!m_owner)
        return 0;
    const uint32_t read = m_owner->ExtAppGetText(static_cast<uint32_t>(row), static_cast<uint32_t>(column),
                                                 reinterpret_cast<uint16_t*>(&shown[0]),
                                                 static_cast<uint32_t>(length));
    return read == length && shown == text ? 1 : 0;
}

// All three results stay 0 if the library or its function is absent; ReadField takes the length of
// 0 as an empty field.
void ZevozozVoice::FieldLocation(int field, int* column, int* row, int* length)
{
    *column = *row = *length = 0;
    void* voice = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_libraryLock);
        voice = m_voiceLibrary;
    }
    if (auto locate = reinterpret_cast<VVTEGetFieldLocFn>(Function(voice, "VVTEGetFieldLoc")))
        locate(field, column, row, length);
}

// The caller must hold m_ownerLock, since m_owner is read here without locking. FieldLocation
// takes m_libraryLock inside it, so no code may take the two locks in the opposite order. On true
// the caller owns *text and frees it with delete[]; on false *text is left unset, and *empty tells
// an empty field from other failures.
bool ZevozozVoice::ReadField(const VoiceEventStrings* strings, wchar_t** text, bool* empty)
{
    int column = 0, row = 0, length = 0;
    FieldLocation(Number(strings ? strings->first : nullptr), &column, &row, &length);
    *empty = length <= 0;
    if (*empty || !m_owner || column < 0 || row < 0)
        return false;
    wchar_t* buffer = new (std::nothrow) wchar_t[static_cast<size_t>(length) + 1];
    if (!buffer)
        return false;
    const uint32_t read = m_owner->ExtAppGetText(static_cast<uint32_t>(row), static_cast<uint32_t>(column),
                                                 reinterpret_cast<uint16_t*>(buffer), static_cast<uint32_t>(length));
    if (read == 0) {
        delete[] buffer;
        return false;
    }
    // The owner may deliver fewer characters than asked for, so the terminator goes after those
    // read; the extra element leaves room for it when the field is full.
    buffer[read] = 0;
    *text = buffer;
    return true;
}

// Returns 0 for a key without a code here, which sends the caller to OnKeyDown instead.
uint16_t ZevozozVoice::KeyCodeOfVirtualKey(uint32_t k)
{
    // Function keys F1 to F24 are recognised by the low byte alone, whatever higher bits are set:
    // 0x72 (F3) and 0x172 both give 0xE003. The tests below compare the whole value.
    if ((k & 0xFF) >= 0x70 && (k & 0xFF) <= 0x87)
        return static_cast<uint16_t>(0xE001 + ((k & 0xFF) - 0x70));
    // Digits of the main row and the number pad share their low four bits: 0x37 and 0x67 both give
    // '7'.
    if ((k >= 0x30 && k <= 0x39) || (k >= 0x60 && k <= 0x69))
        return static_cast<uint16_t>('0' + (k & 0x0F));
    switch (k) {
    case 0x08: return 0x7F;
    case 0x09: return 0xE0A0;
    case 0x0D: return 0x0D;
    case 0x1B: return 0x1B;
    case 0x20: return 0x20;
    case 0x21: return 0xE0AD;
    case 0x22: return 0xE0AC;
    case 0x23: return 0xE0AE;
    case 0x24: return 0xE0AB;
    case 0x25: return 0xE073;
    case 0x26: return 0xE075;
    case 0x27: return 0xE074;
    case 0x28: return 0xE076;
    case 0x2D: return 0xE0AF;
    case 0x2E: return 0xE07B;
    default: return 0;
    }
}

// Returns 1 for an event taken as handled, even when there is no owner to act on in most cases,
// and 0 for an unknown code. The strings' meaning depends on the code: first is a field number, a
// key or a column.
int ZevozozVoice::OnSemanticEvent(int code, const VoiceEventStrings* strings)
{
    const wchar_t* first = strings ? strings->first : nullptr;
    const wchar_t* second = strings ? strings->second : nullptr;
    void* speech = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_libraryLock);
        speech = m_speechLibrary;
    }
    switch (code) {
    case 4:
    case 11: {
        int column = 0, row = 0, length = 0;
        if (Number(first) != 0)
            FieldLocation(Number(first), &column, &row, &length);
        std::lock_guard<std::mutex> hold(m_ownerLock);
        // Without a field number the cursor is not moved, and the text goes to the owner as it
        // stands.
        if (Number(first) != 0) {
            if (!m_owner)
                return 1;
            m_owner->ExtAppSetCursor(static_cast<uint32_t>(row), static_cast<uint32_t>(column));
        }
        if (m_owner && second)
            m_owner->ExtAppSetText(reinterpret_cast<const uint16_t*>(second), static_cast<uint32_t>(wcslen(second)));
        return 1;
    }
    case 5: {
        std::lock_guard<std::mutex> hold(m_ownerLock);
        if (m_owner && second)
            m_owner->ExtAppSetText(reinterpret_cast<const uint16_t*>(second), static_cast<uint32_t>(wcslen(second)));
        return 1;
    }
    case 6:
    case 7: {
        int column = 0, row = 0, length = 0;
        FieldLocation(Number(first), &column, &row, &length);
        std::lock_guard<std::mutex> hold(m_ownerLock);
        if (m_owner)
            m_owner->ExtAppSetCursor(static_cast<uint32_t>(row), static_cast<uint32_t>(column));
        return 1;
    }
    case 8:
    case 26: {
        wchar_t* text = nullptr;
        bool empty = false;
        {
            std::lock_guard<std::mutex> hold(m_ownerLock);
            // m_owner is tested for the result while the lock is still held. An empty field counts
            // as handled even without an owner.
            if (!ReadField(strings, &text, &empty))
                return empty ? 1 : (m_owner ? 1 : 0);
        }
        // Only the copy drops the padding at the field's end: "AB  " becomes "AB", and a field of
        // blanks becomes an empty string. Speech gets the text as read.
        if (code == 26) {
            size_t n = wcslen(text);
            while (n > 0 && text[n - 1] == L' ')
                text[--n] = 0;
        }
        // Called after m_ownerLock is released, so a long call does not block the owner's other
        // users. The text is freed only after it returns.
        auto say = reinterpret_cast<StringFn>(Function(speech, code == 8 ? "VVSayStringW" : "VVCopyString"));
        if (say)
            say(text);
        delete[] text;
        return 1;
    }
    case 10: {
        KeyboardHandler* keyboard = KeyboardHandler::Peek();
        if (!keyboard)
            return 0;
        const uint32_t k = static_cast<uint32_t>(Number(first));
        // A key value with this bit set is reported as handled but not passed to the keyboard.
        if (k & 0x4000)
            return 1;
        const uint16_t key = KeyCodeOfVirtualKey(k);
        if (key != 0)
            keyboard->OnChar(key);
        else
            keyboard->OnKeyDown(k, 0);
        return 1;
    }
    case 13: {
        std::lock_guard<std::mutex> hold(m_ownerLock);
        // Here first is the column and second the row, hence the swapped order.
        if (m_owner)
            m_owner->ExtAppSetCursor(static_cast<uint32_t>(Number(second)), static_cast<uint32_t>(Number(first)));
        return 1;
    }
    default:
        return 0;
    }
}
