// The voice add-on against the project's stand-ins for the two outside libraries (built by the tests, beside
// this program): a real session window is the served session; the stand-in sends events and screen questions
// from a thread of its own and records every library call in a log file.
#include "frontend/voice/ZevozozVoice.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/config/cfgKey.h"
#include "foundation/config/cfgStore.h"
#include "foundation/charmap/WStr.h"
#include "foundation/util/ByteBuffer.h"
#include "frontend/keyboard/KeyboardMgr.h"
#include "frontend/keyboard/KeyboardTestSupport.h"
#include "frontend/voice/VoiceTestSupport.h"
#include "frontend/window/WindowTestSupport.h"

namespace {

typedef int(WINAPI* SendEventFn)(int code, const wchar_t* first, const wchar_t* second);
typedef int(WINAPI* MatchScreenFn)(const wchar_t* text, int column, int row);
typedef void(WINAPI* SetFieldFn)(int field, int column, int row, int length);

const wchar_t kVoiceLibrary[] = L"VVDesktopTEInterface.dll";
const wchar_t kSpeechLibrary[] = L"accuspeechw2k.dll";

void PutUint(const char* name, uint32_t value)
{
    cfgKey key;
    ASSERT_TRUE(cfg_parseKey(&key, name));
    ASSERT_EQ(cfg_putUint(&key, value), OSL_OK) << name;
}

void PutUniText(const char* name, const char* value)
{
    cfgKey key;
    ASSERT_TRUE(cfg_parseKey(&key, name));
    ByteBuffer* text = WStr_FromAscii(nullptr, value);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(cfg_putUniString(&key, text), OSL_OK) << name;
    ByteBuffer_Free(text);
}

bool WaitFor(const std::function<bool()>& condition, int ms = 10000)
{
    for (int waited = 0; waited < ms; waited += 10) {
        if (condition())
            return true;
        Sleep(10);
    }
    return condition();
}

using voicetest::CallLog;
using voicetest::Control;

// A session that lets the add-on move its cursor and type into it, as a session that supports add-ons does.
class VoiceSession : public window_test::RecordingSession {
public:
    VoiceSession(oslStatus* status, uint32_t slot) : RecordingSession(status, slot, "Voice") {}
    void ExtAppSetCursor(uint32_t row, uint32_t col) override { SetCursorIndex(col, row); }
    void ExtAppSetText(const uint16_t* text, uint32_t count) override
    {
        WriteChars(GetCursorRowIndex(), GetCursorColumnIndex(), text, count);
    }
};

class VoiceAddOn : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Before the first session window: the windows read the served session once.
        PutUint("system.voice.session", 1);
        window_test::StartCharacterTables();
        s_parent = new window_test::ParentWindow(800, 600);
    }
    static void TearDownTestSuite()
    {
        delete s_parent;
        s_parent = nullptr;
    }
    void SetUp() override
    {
        log = std::make_unique<CallLog>();
        PutUniText("system.voice.path", "C:\\voice\\en");
        oslStatus status = OSL_OK;
        w = std::make_unique<VoiceSession>(&status, 1);
        ASSERT_EQ(status, OSL_OK);
        ASSERT_EQ(w->Create(24, 80), OSL_OK);
        ASSERT_EQ(w->SetVisibleRowCol(24, 80), OSL_OK);
        ASSERT_TRUE(window_test::WaitForFonts(*w));
        voice = ZevozozVoice::GetInstance();
        ASSERT_NE(voice, nullptr);
    }
    void TearDown() override
    {
        w.reset();   // its window's end detaches the add-on and frees the libraries
        log.reset();
    }
    // Attaches the add-on as the window's timer does after a new screen.
    void AttachByNewScreen()
    {
        log->Clear();
        ASSERT_EQ(w->NotifyVoice(1, 0, 0), OSL_OK);
        ASSERT_TRUE(WaitFor([&] { return log->Has("VVTEFindField(0,0)"); }));
        ASSERT_TRUE(voice->IsAttached());
    }
    void Write(uint32_t row, uint32_t col, const std::u16string& text)
    {
        w->WriteChars(row, col, reinterpret_cast<const uint16_t*>(text.data()), static_cast<uint32_t>(text.size()));
    }
    std::u16string Read(uint32_t row, uint32_t col, uint32_t length)
    {
        std::u16string text(length, u'\0');
        w->ReadChars(row, col, reinterpret_cast<uint16_t*>(&text[0]), length);
        return text;
    }

    static inline window_test::ParentWindow* s_parent = nullptr;
    std::unique_ptr<CallLog> log;
    std::unique_ptr<VoiceSession> w;
    ZevozozVoice* voice = nullptr;
};

TEST_F(VoiceAddOn, TheServedWindowAttachesAfterANewScreenAndReleasesTheLibrariesWhenItGoes)
{
    w->SetCursorIndex(7, 3);
    log->Clear();
    ASSERT_EQ(w->NotifyVoice(1, 0, 0), OSL_OK);
    ASSERT_TRUE(WaitFor([&] { return log->Has("VVTEFindField(7,3)"); }));
    EXPECT_EQ(log->Calls(), (std::vector<std::string>{"VVTEInit(C:\\voice\\en)", "VVTERegisterSemanticCallbackW",
                                                     "VVTEFindScreen", "VVTEFindField(7,3)"}));
    // Only the cursor's field changed: asked at once, without a screen.
    log->Clear();
    ASSERT_EQ(w->NotifyVoice(0, 12, 5), OSL_OK);
    ASSERT_TRUE(WaitFor([&] { return log->Has("VVTEFindField(12,5)"); }));
    EXPECT_EQ(log->Calls(), (std::vector<std::string>{"VVTEFindField(12,5)"}));

    w.reset();
    EXPECT_TRUE(log->Has("VVTEClose"));
    EXPECT_EQ(GetModuleHandleW(kVoiceLibrary), nullptr);
    EXPECT_EQ(GetModuleHandleW(kSpeechLibrary), nullptr);
    EXPECT_FALSE(voice->IsAttached());
    EXPECT_EQ(ZevozozVoice::Peek(), voice);   // the instance stays
}

TEST_F(VoiceAddOn, AFailedInitLeavesTheAddOnDetachedAndTheNextScreenTriesAgain)
{
    SetEnvironmentVariableW(L"OLVAREN_FAKE_VOICE_INIT", L"7");
    log->Clear();
    ASSERT_EQ(w->NotifyVoice(1, 0, 0), OSL_OK);
    ASSERT_TRUE(WaitFor([&] { return log->Has("VVTEInit(C:\\voice\\en)"); }));
    w->SyncWithWindowThread();
    EXPECT_FALSE(voice->IsAttached());
    EXPECT_FALSE(log->Has("VVTEFindField(0,0)"));
    SetEnvironmentVariableW(L"OLVAREN_FAKE_VOICE_INIT", nullptr);
    AttachByNewScreen();
}

TEST_F(VoiceAddOn, EventsMoveTheCursorTypeAndReadFields)
{
    AttachByNewScreen();
    auto send = Control<SendEventFn>("FakeVoice_SendEvent");
    auto setField = Control<SetFieldFn>("FakeVoice_SetField");
    ASSERT_TRUE(send && setField);
    Write(4, 10, u"AB  ");
    setField(2, 10, 4, 4);   // field 2: column 10, row 4, 4 long
    setField(3, 0, 0, 0);    // field 3: empty

    struct Case {
        const char* name;
        int code;
        const wchar_t* first;
        const wchar_t* second;
        int result;
        std::vector<std::string> speech;   // what reached the speech library
        int cursorRow, cursorCol;          // -1: not checked
    };
    const Case cases[] = {
        {"13 moves the cursor to column first, row second", 13, L"5", L"3", 1, {}, 3, 5},
        {"6 moves the cursor to the field", 6, L"2", L"", 1, {}, 4, 10},
        {"7 as 6", 7, L"2", nullptr, 1, {}, 4, 10},
        {"8 speaks the field", 8, L"2", nullptr, 1, {"VVSayStringW(AB  )"}, -1, -1},
        {"26 copies it without trailing blanks", 26, L"2", nullptr, 1, {"VVCopyString(AB)"}, -1, -1},
        {"8 for a field of length 0 speaks nothing", 8, L"3", nullptr, 1, {}, -1, -1},
        {"26 for a field of length 0 copies nothing", 26, L"3", nullptr, 1, {}, -1, -1},
        {"an unknown event is not handled", 99, L"1", L"1", 0, {}, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log->Clear();
        EXPECT_EQ(send(c.code, c.first, c.second), c.result);
        std::vector<std::string> speech;
        for (const std::string& call : log->Calls())
            if (call.rfind("VVSay", 0) == 0 || call.rfind("VVCopy", 0) == 0)
                speech.push_back(call);
        EXPECT_EQ(speech, c.speech);
        if (c.cursorRow >= 0) {
            EXPECT_EQ(w->GetCursorRowIndex(), static_cast<uint32_t>(c.cursorRow));
            EXPECT_EQ(w->GetCursorColumnIndex(), static_cast<uint32_t>(c.cursorCol));
        }
    }

    // 5 types at the cursor; 4 and 11 move to the field first.
    w->SetCursorIndex(0, 9);
    EXPECT_EQ(send(5, L"0", L"hello"), 1);
    EXPECT_EQ(Read(9, 0, 5), u"hello");
    EXPECT_EQ(send(4, L"2", L"XY"), 1);
    EXPECT_EQ(Read(4, 10, 4), u"XY  ");
    Write(4, 10, u"AB  ");
    EXPECT_EQ(send(11, L"0", L"Q"), 1);   // field 0: the cursor stays, the text goes where it is
    EXPECT_EQ(Read(4, 10, 4), u"QB  ");
}

// A window that goes while an event is still inside the speech library (speaking a field, here held there by the
// test) closes the voice interface at once, but frees the libraries only once that call has come back out.
TEST_F(VoiceAddOn, TheLibrariesAreNotFreedUnderACallStillInsideThem)
{
    AttachByNewScreen();
    auto send = Control<SendEventFn>("FakeVoice_SendEvent");
    auto setField = Control<SetFieldFn>("FakeVoice_SetField");
    ASSERT_TRUE(send && setField);
    Write(2, 0, u"SPEAK");
    setField(1, 0, 2, 5);
    const std::wstring name = L"olvaren-speech-hold-" + std::to_wstring(GetCurrentProcessId());
    HANDLE hold = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
    HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, (name + L".entered").c_str());
    ASSERT_TRUE(hold && entered);
    SetEnvironmentVariableW(L"OLVAREN_FAKE_SPEECH_HOLD", name.c_str());
    // The event comes through the stand-in's own control function, on a thread of this test that stays inside
    // the stand-in until the event is done: that thread is a user of the stand-in, and holds it loaded.
    HMODULE pin = nullptr;
    ASSERT_TRUE(GetModuleHandleExW(0, kVoiceLibrary, &pin));
    std::atomic<int> result{-5};
    std::thread event([&] { result = send(8, L"1", nullptr); });
    ASSERT_EQ(WaitForSingleObject(entered, 20000), static_cast<DWORD>(WAIT_OBJECT_0));
    SetEnvironmentVariableW(L"OLVAREN_FAKE_SPEECH_HOLD", nullptr);

    std::atomic<bool> gone{false};
    std::thread closer([&] {
        w.reset();
        gone = true;
    });
    ASSERT_TRUE(WaitFor([&] { return log->Has("VVTEClose"); }, 20000));
    // Closed, but the call is still inside: nothing is freed under it.
    EXPECT_NE(GetModuleHandleW(kSpeechLibrary), nullptr);
    EXPECT_NE(GetModuleHandleW(kVoiceLibrary), nullptr);
    EXPECT_FALSE(gone.load());
    SetEvent(hold);
    event.join();
    FreeLibrary(pin);
    closer.join();
    EXPECT_EQ(result.load(), 1);
    EXPECT_EQ(GetModuleHandleW(kSpeechLibrary), nullptr);
    EXPECT_EQ(GetModuleHandleW(kVoiceLibrary), nullptr);
    CloseHandle(hold);
    CloseHandle(entered);
}

TEST_F(VoiceAddOn, KeyEventsReachTheKeyboardAsInternalKeyCodes)
{
    AttachByNewScreen();
    auto send = Control<SendEventFn>("FakeVoice_SendEvent");
    ASSERT_NE(send, nullptr);
    oslStatus status = OSL_OK;
    KeyboardMgr* keyboard = KeyboardMgr::GetInstance(&status);
    ASSERT_NE(keyboard, nullptr);
    keytest::RecordingReceiver receiver;
    ASSERT_EQ(keyboard->RegisterReceiver(&receiver, &receiver), OSL_OK);
    struct Case {
        const wchar_t* key;
        std::vector<uint16_t> expected;
    };
    const Case cases[] = {
        {L"112", {0xE001}},   // 0x70, F1
        {L"135", {0xE018}},   // 0x87, F24
        {L"8", {0x7F}},       {L"9", {0xE0A0}},   {L"13", {0x0D}},    {L"27", {0x1B}},   {L"32", {0x20}},
        {L"33", {0xE0AD}},    {L"34", {0xE0AC}},  {L"35", {0xE0AE}},  {L"36", {0xE0AB}}, {L"37", {0xE073}},
        {L"38", {0xE075}},    {L"39", {0xE074}},  {L"40", {0xE076}},  {L"45", {0xE0AF}}, {L"46", {0xE07B}},
        {L"53", {'5'}},       {L"101", {'5'}},    // 0x35 and the key pad's 0x65
        {L"16449", {}},       // 0x4041: bit 0x4000 set, ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key, c.key + wcslen(c.key)));
        receiver.Clear();
        EXPECT_EQ(send(10, c.key, nullptr), 1);
        EXPECT_EQ(receiver.Keys(), c.expected);
    }
    keyboard->DeregisterReceiver(&receiver);
}

TEST_F(VoiceAddOn, TheScreenMatchAnswersOneExactlyWhenTheTextIsShownThere)
{
    AttachByNewScreen();
    auto match = Control<MatchScreenFn>("FakeVoice_MatchScreen");
    ASSERT_NE(match, nullptr);
    Write(2, 3, u"HELLO");
    struct Case {
        const wchar_t* text;
        int column, row, expected;
    };
    const Case cases[] = {
        {L"HELLO", 3, 2, 1}, {L"HELL", 3, 2, 1},  {L"ELLO", 4, 2, 1}, {L"HELLO", 4, 2, 0},
        {L"HELLO", 3, 3, 0}, {L"HELLX", 3, 2, 0}, {L"", 3, 2, 0},     {L"HELLO", 78, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.column << "," << c.row);
        EXPECT_EQ(match(c.text, c.column, c.row), c.expected);
    }
}

// ---- switched off (its own run: the windows read the setting once per program) --------------------------------

class VoiceOff : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        PutUint("system.voice.session", 0);
        window_test::StartCharacterTables();
        s_parent = new window_test::ParentWindow(800, 600);
    }
    static void TearDownTestSuite()
    {
        delete s_parent;
        s_parent = nullptr;
    }
    static inline window_test::ParentWindow* s_parent = nullptr;
};

TEST_F(VoiceOff, NoWindowLoadsTheAddOnOrItsLibraries)
{
    oslStatus status = OSL_OK;
    for (uint32_t slot : {1u, 2u}) {
        SCOPED_TRACE(slot);
        VoiceSession w(&status, slot);
        ASSERT_EQ(status, OSL_OK);
        ASSERT_EQ(w.Create(24, 80), OSL_OK);
        ASSERT_EQ(w.SetVisibleRowCol(24, 80), OSL_OK);
        ASSERT_TRUE(window_test::WaitForFonts(w));
        ASSERT_EQ(w.NotifyVoice(1, 0, 0), OSL_OK);
        ASSERT_EQ(w.NotifyVoice(0, 1, 1), OSL_OK);
        Sleep(800);   // past the new screen's 500 ms
        w.SyncWithWindowThread();
        EXPECT_EQ(ZevozozVoice::Peek(), nullptr);
        EXPECT_EQ(GetModuleHandleW(kVoiceLibrary), nullptr);
        EXPECT_EQ(GetModuleHandleW(kSpeechLibrary), nullptr);
    }
}

}  // namespace
