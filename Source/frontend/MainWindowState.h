// State of the main window and of the start-up shared by its window procedure, the start sequence and the
// calls of MainWindow.h. Only the front end's own files include this.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "frontend/MainWindow.h"

// One launcher entry: its callback runs with `argument` when the entry is chosen; `rect` is set while painting.
struct LauncherEntry {
    void (*callback)(uint32_t) = nullptr;
    uint32_t argument = 0;
    RECT rect = {0, 0, 0, 0};
    uint8_t enabled = 0;
    wchar_t name[kLauncherNameChars + 1] = {};
};

// The saved window position, in the order it is read and written.
struct WindowPosition {
    int32_t left = 0, top = 0, width = 0, height = 0, maximized = 0;
};

struct MainWindowState {
    std::atomic<HWND> window{nullptr};   // read by any thread
    HINSTANCE instance = nullptr;
    bool menuBar = false;
    bool blockMove = false;
    std::atomic<bool> restart{false};
    bool started = false;
    WindowPosition position;            // main thread only
    wchar_t releaseText[200] = {};
    HBITMAP logo = nullptr;
    int32_t logoWidth = 0, logoHeight = 0;
    // The launcher icons, drawn once at creation side by side on white (entry i at x = 16 i); bit i of the mask
    // says whether entry i's icon loaded. Painting only copies them (DrawLauncherIcons says why).
    HBITMAP launcherIcons = nullptr;
    uint16_t launcherIconMask = 0;
    HWND keyPad = nullptr;
    uint32_t currentEntry = 0;
};

extern MainWindowState g_main;

// Draws the ten launcher icons into g_main.launcherIcons; ReleaseLauncherIcons deletes the bitmap.
void DrawLauncherIcons();
void ReleaseLauncherIcons();

// The launcher table under its lock: a copy of one entry, the whole table replaced, a painted rectangle stored.
void Launcher_Init(const LauncherEntry (&entries)[kLauncherEntries]);
LauncherEntry Launcher_Get(uint32_t index);
void Launcher_SetRect(uint32_t index, const RECT& rect);
