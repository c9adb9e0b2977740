// The session window's calls into the neighbouring services, in one place.
#include "frontend/window/OlvarenWindowInternal.h"

#include <cstdarg>
#include <cstdio>

#include "foundation/config/oslRepository.h"
#include "foundation/console/oslConsoleTask.h"
#include "frontend/Indicators.h"
#include "frontend/MainWindow.h"
#include "frontend/keyboard/KeyEcho.h"
#include "frontend/keyboard/KeyboardHandler.h"
#include "frontend/pmgr/PresentationMgr.h"
#include "frontend/scanner/Scanner.h"

namespace WindowServices {

// The view settings come from the presentation manager; without one in the process (a test program of the
// window alone) its built-in values hold.
namespace {
PresentationMgr* Manager() { return PresentationMgr::Peek(); }

template <class T, class Get>
T FromManager(T fallback, Get get)
{
    PresentationMgr* m = Manager();
    return m ? get(m) : fallback;
}
}  // namespace

uint32_t IncrementX() { return FromManager(1u, [](PresentationMgr* m) { return m->GetIncrementX(); }); }
uint32_t IncrementY() { return FromManager(1u, [](PresentationMgr* m) { return m->GetIncrementY(); }); }
bool CursorBlock() { return FromManager(true, [](PresentationMgr* m) { return m->GetCursorBlock(); }); }
bool ShiftFitting() { return FromManager(true, [](PresentationMgr* m) { return m->GetShift(); }); }
bool ScreenTapPanning() { return FromManager(false, [](PresentationMgr* m) { return m->GetScreenTapPanning(); }); }
bool KeyboardEcho() { return FromManager(false, [](PresentationMgr* m) { return m->GetKeyboardDebug(); }); }
bool TouchEcho() { return FromManager(false, [](PresentationMgr* m) { return m->GetTouchDebug(); }); }
bool ScannerEcho() { return FromManager(false, [](PresentationMgr* m) { return m->GetScannerDebug(); }); }
bool ScriptRecording() { return FromManager(false, [](PresentationMgr* m) { return m->GetScriptRecording(); }); }
void SetActiveSession(int32_t slot)
{
    if (PresentationMgr* m = Manager())
        m->SessionTookFocus(slot);
}
bool FontSizePreset(uint32_t n, uint32_t* rows, uint32_t* cols)
{
    PresentationMgr* m = Manager();
    return m && m->GetFontSizePreset(n, rows, cols);
}
bool NextFontChange(int32_t* index, uint32_t* rows, uint32_t* cols)
{
    PresentationMgr* m = Manager();
    uint32_t i = static_cast<uint32_t>(*index);
    if (!m || m->NextFontChange(&i, rows, cols) != OSL_OK)
        return false;
    *index = static_cast<int32_t>(i);
    return true;
}

void GetDesktopArea(int32_t* x, int32_t* y, int32_t* width, int32_t* height)
{
    PresentationMgr* m = Manager();
    if (!m || m->GetDesktopArea(x, y, width, height) != OSL_OK)
        ::GetDesktopArea(x, y, width, height);
}

HWND MainWindow() { return GetMainWindow(); }

bool KeyboardAvailable() { return KeyboardHandler::GetInstance() != nullptr; }

// A key that arrives after shut-down released the handler is dropped, never the cause of a new handler (and
// keyboard manager) in a program that is ending.
int OnKeyDown(uint32_t virtualKey, uint32_t scanCode) { return KeyboardHandler::KeyDown(virtualKey, scanCode); }

int OnChar(uint16_t character) { return KeyboardHandler::Char(character); }

void EchoKey(int32_t slot, const char* name, uint16_t key, bool secret)
{
    KeyEchoSwitches switches;
    switches.echo = KeyboardEcho();
    switches.record = ScriptRecording();
    if (switches.echo || switches.record)
        KeyEcho_Key(switches, slot, name, key, secret);
}

void EchoTouch(int32_t slot, const char* name, int32_t x, int32_t y)
{
    KeyEchoSwitches switches;
    switches.echo = TouchEcho();
    switches.record = ScriptRecording();
    if (switches.echo || switches.record)
        KeyEcho_Touch(switches, slot, name, x, y);
}

void Print(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    oslConsole_PrintText(text);
}

// A label the bar has no button for stays with the window (Indicators::SetSoftKeyLabel answers 6 for it).
void ShowSoftKeyLabel(uint32_t n, const uint16_t* text) { Indicators::SetSoftKeyLabel(n, text); }
void SetBarText(const uint16_t* text) { Indicators::SetText(text); }

// Only a scanner task that exists is told; a window never makes one.
void EnableAllScanners(bool on)
{
    if (ScannerTask* scanners = ScannerTask::Peek())
        on ? scanners->Open() : scanners->Close();
}

void CommitConfiguration()
{
    oslStatus status = OSL_OK;
    oslRepository* repository = oslRepository::GetInstance(&status);
    if (repository && status == OSL_OK)
        repository->Commit();
}

}  // namespace WindowServices
