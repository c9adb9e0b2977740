// What a session window asks of the program around it: the view settings, the active session, the main window
// and its session area, the keyboard, the key and touch echo, the indicator bar, the scanners and the voice
// add-on. The shell that makes the windows implements it and hands it to each window it makes; the answers here
// are the built-in ones, which a window made without the shell (a test program of a window or a session alone)
// gets: the default view settings, no main window, no keyboard of the program's own (keys take the window's
// own road), no bar, no scanners, no voice add-on.
//
// Called from the window's own thread and from its session's threads; an implementation must allow both.
#pragma once

#include <windows.h>

#include <cstdint>

class ExtAppOwner;

class SessionWindowServices {
public:
    virtual ~SessionWindowServices() = default;

    // The view settings: horizontal and vertical panning steps, block cursor, fitting the view to the text,
    // panning by dragging the screen.
    virtual uint32_t IncrementX() { return 1; }
    virtual uint32_t IncrementY() { return 1; }
    virtual bool CursorBlock() { return true; }
    virtual bool ShiftFitting() { return true; }
    virtual bool ScreenTapPanning() { return false; }
    // The debug echoes of keys, touches and scans, and the console's script recording.
    virtual bool KeyboardEcho() { return false; }
    virtual bool TouchEcho() { return false; }
    virtual bool ScannerEcho() { return false; }
    virtual bool ScriptRecording() { return false; }
    // The font-size presets (n from 1) and the next entry of the font-change list after *index.
    virtual bool FontSizePreset(uint32_t n, uint32_t* rows, uint32_t* cols) { return false; }
    virtual bool NextFontChange(int32_t* index, uint32_t* rows, uint32_t* cols) { return false; }

    // The session area of the main window: the window's placement when it is made.
    virtual void GetDesktopArea(int32_t* x, int32_t* y, int32_t* width, int32_t* height)
    {
        *x = *y = *width = *height = 0;
    }
    // The window of `slot` took the focus.
    virtual void SetActiveSession(int32_t slot) {}
    // The main window, parent of every session window; null when there is none.
    virtual HWND MainWindow() { return nullptr; }

    // The keyboard: false when the program's keyboard cannot be had (the window is then not made). A key or
    // character the keyboard took answers nonzero; 0 leaves it to the window's own handling.
    virtual bool KeyboardAvailable() { return true; }
    virtual int OnKeyDown(uint32_t virtualKey, uint32_t scanCode) { return 0; }
    virtual int OnChar(uint16_t character) { return 0; }
    // A key or touch the window hands its session, for the echo and the script recording.
    virtual void EchoKey(int32_t slot, const char* name, uint16_t key, bool secret) {}
    virtual void EchoTouch(int32_t slot, const char* name, int32_t x, int32_t y) {}
    // A line on the debug console.
    virtual void Print(const char* text);

    // The indicator bar: a soft-key label (n from 1) and the bar's text (null: none).
    virtual void ShowSoftKeyLabel(uint32_t n, const uint16_t* text) {}
    virtual void SetBarText(const uint16_t* text) {}
    // Every scanner on or off.
    virtual void EnableAllScanners(bool on) {}
    // The configuration's changes made permanent (the window saved a setting of its session).
    virtual void CommitConfiguration();

    // The voice add-on: the session it serves (0: none); attaching it to a window's screen and asking for the
    // field at (column, row) after a new screen; asking for the field when only the cursor moved; letting it go
    // when the served window ends.
    virtual uint32_t VoiceSession() { return 0; }
    virtual void AttachVoice(ExtAppOwner* owner, uint32_t column, uint32_t row) {}
    virtual void VoiceFieldAt(uint32_t column, uint32_t row) {}
    virtual void ReleaseVoice() {}

    // The built-in answers, for a window made without services.
    static SessionWindowServices& BuiltIn();
};
