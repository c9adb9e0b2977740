// The program's spine: the process entry with the single-instance rule, the main window's creation at its saved
// position, the start sequence run while the window is created, the shut-down after the message loop, and the
// restart of the program by itself.
#pragma once

#include <windows.h>

#include <cstdint>

#include "foundation/util/oslStatus.h"
#include "frontend/MainWindowState.h"

// The single-instance mutex.
#define OLV_INSTANCE_MUTEX L"Open Olvaren Instance Mutex"

// The whole program: what WinMain does with its instance and show command; returns the process exit code.
int OlvarenMain(HINSTANCE instance, int showCommand);

// True when the data file lies beside the program.
bool DataFilePresent();

// Registers the class "Olvaren.Display".
void RegisterMainWindowClass(HINSTANCE instance);

// Creates the main window at its saved position; its creation runs the start sequence. 0, or 15 when the
// window cannot be created.
oslStatus CreateMainWindow(HINSTANCE instance, int showCommand);

// The creation message: logo, release text and its registry record, keyboard handler, StartSystem. False
// fails the window's creation.
bool MainWindow_OnCreate(HWND window);

// Starts the power-message manager, the driver service and every task.
oslStatus StartSystem();

// After the message loop: stops the tasks in reverse order and releases what StartSystem made.
void ShutdownSystem();

// Starts a program file through the platform's shell (default verb, show normal): 0 when it was started, else 1.
int RunProgramFile(HWND owner, const wchar_t* file, const wchar_t* parameters);

// The saved main-window position under HKEY_CURRENT_USER: false when one of the five values is missing (the
// values read up to then are kept in *position).
bool LoadWindowPosition(WindowPosition* position);
void SaveWindowPosition(const WindowPosition& position);
// The position a first start uses: the work area's width and two thirds of its height at the top-left corner.
WindowPosition DefaultWindowPosition();

// The release text of this version, "Release: 5.2.21209.0".
void FormatReleaseText(wchar_t* text, uint32_t size);

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Launcher callbacks.
void LaunchParameters(uint32_t argument);
void LaunchSession(uint32_t index);
void LaunchRestart(uint32_t argument);

// The launcher as it starts: "Parameters" enabled, the session and Restart entries empty.
void Launcher_Reset();
