/*
 * Answers the questions a session window asks of the rest of the front end and passes its events
 * on. View settings and echo switches are read from the presentation manager at each call, so a
 * changed setting counts from the next call and nothing is cached here. Where no manager exists,
 * fixed fallbacks or a false result keep a window usable. Keys, labels, scanner and voice calls go
 * straight to their own modules, some of which are created on demand while others are only used if
 * they already exist.
 */
#include "frontend/pmgr/ShellWindowServices.h"

#include "frontend/Indicators.h"
#include "frontend/MainWindow.h"
#include "frontend/keyboard/KeyEcho.h"
#include "frontend/keyboard/KeyboardHandler.h"
#include "frontend/pmgr/PresentationMgr.h"
#include "frontend/scanner/Scanner.h"
#include "frontend/voice/ZevozozVoice.h"

namespace {

// The view settings come from the presentation manager; without one in the process its built-in values hold.
PresentationMgr* Manager() { return PresentationMgr::Peek(); }

// T is deduced from the fallback, so 1u makes the result unsigned and the getter's value is
// converted to that type. The getter runs only with a non-null manager and needs no check of its
// own.
template <class T, class Get>
T FromManager(T fallback, Get get)
{
    PresentationMgr* m = Manager();
    return m ? get(m) : fallback;
}

}  // namespace

ShellWindowServices& ShellWindowServices::Get()
{
    static ShellWindowServices services;
    return services;
}

uint32_t ShellWindowServices::IncrementX()
{
    return FromManager(1u, [](PresentationMgr* m) { return m->GetIncrementX(); });
}
uint32_t ShellWindowServices::IncrementY()
{
    return FromManager(1u, [](PresentationMgr* m) { return m->GetIncrementY(); });
}
bool ShellWindowServices::CursorBlock() { return FromManager(true, [](PresentationMgr* m) { return m->GetCursorBlock(); }); }
bool ShellWindowServices::ShiftFitting() { return FromManager(true, [](PresentationMgr* m) { return m->GetShift(); }); }
bool ShellWindowServices::ScreenTapPanning()
{
    return FromManager(false, [](PresentationMgr* m) { return m->GetScreenTapPanning(); });
}
bool ShellWindowServices::KeyboardEcho()
{
    return FromManager(false, [](PresentationMgr* m) { return m->GetKeyboardDebug(); });
}
bool ShellWindowServices::TouchEcho() { return FromManager(false, [](PresentationMgr* m) { return m->GetTouchDebug(); }); }
bool ShellWindowServices::ScannerEcho()
{
    return FromManager(false, [](PresentationMgr* m) { return m->GetScannerDebug(); });
}
bool ShellWindowServices::ScriptRecording()
{
    return FromManager(false, [](PresentationMgr* m) { return m->GetScriptRecording(); });
}

void ShellWindowServices::SetActiveSession(int32_t slot)
{
    if (PresentationMgr* m = Manager())
        m->SessionTookFocus(slot);
}

bool ShellWindowServices::FontSizePreset(uint32_t n, uint32_t* rows, uint32_t* cols)
{
    PresentationMgr* m = Manager();
    // False covers both a missing manager and a number its list does not name. The window then
    // uses its own preset table: an 8 x 16 cell in an 800 x 600 parent gives 37 rows and 100
    // columns.
    return m && m->GetFontSizePreset(n, rows, cols);
}

bool ShellWindowServices::NextFontChange(int32_t* index, uint32_t* rows, uint32_t* cols)
{
    PresentationMgr* m = Manager();
    // The manager counts unsigned while the caller's index is signed, so the call works on a copy.
    // On failure the caller's index keeps its old value.
    uint32_t i = static_cast<uint32_t>(*index);
    if (!m || m->NextFontChange(&i, rows, cols) != OSL_OK)
        return false;
    *index = static_cast<int32_t>(i);
    return true;
}

void ShellWindowServices::GetDesktopArea(int32_t* x, int32_t* y, int32_t* width, int32_t* height)
{
    PresentationMgr* m = Manager();
    // The leading :: is required: without it the name finds this member and the fallback would
    // call itself without end.
    if (!m || m->GetDesktopArea(x, y, width, height) != OSL_OK)
        ::GetDesktopArea(x, y, width, height);
}

HWND ShellWindowServices::MainWindow() { return GetMainWindow(); }

// Unlike the key paths below, this may create the handler, so asking the question can change the
// answer.
bool ShellWindowServices::KeyboardAvailable() { return KeyboardHandler::GetInstance() != nullptr; }

// A key that arrives after shut-down released the handler is dropped, never the cause of a new handler (and
// keyboard manager) in a program that is ending.
int ShellWindowServices::OnKeyDown(uint32_t virtualKey, uint32_t scanCode)
{
    return KeyboardHandler::KeyDown(virtualKey, scanCode);
}

int ShellWindowServices::OnChar(uint16_t character) { return KeyboardHandler::Char(character); }

void ShellWindowServices::EchoKey(int32_t slot, const char* name, uint16_t key, bool secret)
{
    // Both switches are read afresh for each key, and with both off nothing is formatted. The
    // secret flag must travel along, since it turns U0041 into U**** in the echo line.
    KeyEchoSwitches switches;
    switches.echo = KeyboardEcho();
    switches.record = ScriptRecording();
    if (switches.echo || switches.record)
        KeyEcho_Key(switches, slot, name, key, secret);
}

void ShellWindowServices::EchoTouch(int32_t slot, const char* name, int32_t x, int32_t y)
{
    KeyEchoSwitches switches;
    switches.echo = TouchEcho();
    switches.record = ScriptRecording();
    if (switches.echo || switches.record)
        KeyEcho_Touch(switches, slot, name, x, y);
}

// A label the bar has no button for stays with the window (Indicators::SetSoftKeyLabel answers 6 for it).
void ShellWindowServices::ShowSoftKeyLabel(uint32_t n, const uint16_t* text) { Indicators::SetSoftKeyLabel(n, text); }
void ShellWindowServices::SetBarText(const uint16_t* text) { Indicators::SetText(text); }

// Only a scanner task that exists is told; a window never makes one.
void ShellWindowServices::EnableAllScanners(bool on)
{
    if (ScannerTask* scanners = ScannerTask::Peek())
        on ? scanners->Open() : scanners->Close();
}

uint32_t ShellWindowServices::VoiceSession() { return ZevozozVoice::ReadVoiceSession(); }

void ShellWindowServices::AttachVoice(ExtAppOwner* owner, uint32_t column, uint32_t row)
{
    // Attaching comes first, so that the lookup at the cursor already runs for the new owner.
    // Without an add-on both steps are skipped.
    if (ZevozozVoice* voice = ZevozozVoice::GetInstance()) {
        voice->Attach(owner);
        voice->FindFieldAt(true, column, row);
    }
}

void ShellWindowServices::VoiceFieldAt(uint32_t column, uint32_t row)
{
    if (ZevozozVoice* voice = ZevozozVoice::GetInstance())
        voice->FindFieldAt(false, column, row);
}

// Only an add-on that exists is let go; a window's end never loads the libraries.
void ShellWindowServices::ReleaseVoice()
{
    if (ZevozozVoice* voice = ZevozozVoice::Peek())
        voice->Release();
}
