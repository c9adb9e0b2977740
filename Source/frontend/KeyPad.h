// The soft key-pads: a cascade of small dialogs offering every command of the main menu for a touch screen or
// mouse. All pads are dialogs of the main thread and send their commands synchronously to the main window.
#pragma once

#include <windows.h>

#include <cstdint>

// Opens the root pad owned by the main window with its bottom edge on the indicator bar and returns it; when
// the root pad is open, closes it instead and returns null.
HWND OpenKeyPad(HINSTANCE instance, HWND mainWindow, int32_t indicatorBarHeight);

// The open pad of a dialog resource id (140 root, 141 Mode, ...), null when closed. Main thread.
HWND GetKeyPad(int32_t padId);

// The pad a button opens, or 0 when the button sends a menu command.
int32_t KeyPadButtonTarget(int32_t buttonId);
// The menu command of a leaf button, 0 when it opens a pad.
uint32_t KeyPadButtonCommand(int32_t buttonId);
