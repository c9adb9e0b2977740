// The program's top-level window: logo band, release text, launcher, optional menu bar, the soft key-pads and
// the indicator bar, and the parent of every session window. Its window procedure runs on the main thread; the
// calls below are what the rest of the front end and the services use of it.
#pragma once

#include <windows.h>

#include <cstdint>

#include "foundation/util/oslStatus.h"

// The number of launcher entries: 0 "Parameters", 1 to 8 the sessions, 9 "Restart".
constexpr uint32_t kLauncherEntries = 10;
constexpr uint32_t kLauncherRestartEntry = 9;
constexpr uint32_t kLauncherNameChars = 30;

// The main window's own messages.
constexpr UINT WM_OLV_MAINFOCUS = WM_USER + 10;   // RequestMainWindowFocus
constexpr UINT WM_OLV_KEYPAD = WM_USER + 11;      // ToggleKeyPad

// Window class, title and resources of the main window.
#define OLV_MAIN_CLASS L"Olvaren.Display"
#define OLV_MAIN_TITLE L"Orrim Olvaren"

// The main window handle: null before its creation and after its destruction. Any thread.
HWND GetMainWindow();

// The program instance stored before the main window is created.
HINSTANCE GetProgramInstance();

// Disables launcher entry `index`; with a name (multibyte, cut to 30 characters) stores it and enables the
// entry; then repaints the main window. 3 for an index above 9. Called from the presentation manager's and the
// security service's threads.
oslStatus SetLauncherEntry(uint32_t index, const char* name);

// Makes `index` the current launcher entry; false when it is out of range or disabled. Main thread.
bool SelectLauncherEntry(uint32_t index);

// The area the session windows share: 0, 0, the client width and the client height less the indicator bar.
void GetSessionArea(int32_t* x, int32_t* y, int32_t* width, int32_t* height);

// The area a full-screen session may use: the work area less the frame, caption and menu when the window is
// maximized, else the client rectangle; less the indicator bar; origin 0, 0.
void GetDesktopArea(int32_t* x, int32_t* y, int32_t* width, int32_t* height);

// The program's message box for the services, owned by the main window, caption "Olvaren". Kind: 0 retry/cancel,
// 1 OK/cancel, 2 yes/no, 3 OK, 4 yes/no (no the default), other OK. Answers 0 for OK, retry or yes, 26 for any
// other button, 3 for no text, 2 when out of memory, 1 when the box cannot be shown. Runs on the caller's thread
// after a 500 ms pause.
oslStatus MessagePopup(const char* text, uint32_t length, uint32_t kind);

// Asks the main window to take the keyboard focus (WM_USER+10), when it is the foreground window.
void RequestMainWindowFocus();

// Opens the soft key-pad, or closes it when open (WM_USER+11 to the main window).
void ToggleKeyPad();

// Sets the restart flag and asks the main window to close; after the whole shut-down the program starts
// itself again from its own module path. Any thread.
void RestartProgram();

// True once RestartProgram was called.
bool RestartRequested();

// Height of the indicator bar along the bottom of the main window; 0 while there is none.
int32_t GetIndicatorBarHeight();

// Places the indicator bar at the bottom of the client area and re-applies the session layout.
void OnIndicatorBarResize();
