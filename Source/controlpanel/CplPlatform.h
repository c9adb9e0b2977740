// The handheld's device services that the applet asks for, with the answers of the desktop edition. On the
// handheld these are the kernel I/O control, the input panel, the control-panel security service, the dialog
// class name of the platform and the window style that stops a sheet from being dragged. The desktop has none
// of them, so this small layer gives the answers the applet would get on a device without them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace CplPlatform {

// The input-panel record of the handheld's SipGetInfo (48 bytes).
struct SipInfo {
    DWORD cbSize;
    DWORD fdwFlags; // bit 0: the panel is on
    RECT rcVisibleDesktop;
    RECT rcSipRect;
    DWORD dwImDataSize;
    void* pvImData;
};
static_assert(sizeof(SipInfo) == 48, "the input-panel record is 48 bytes");

// SipGetInfo looked up by name in the platform's core library at each call; false when it does not exist
// (always, on the desktop) or the call fails.
bool SipGetInfo(SipInfo* info);

// Asks the control-panel security service "CSM0:" whether the applet may be offered. false: the service cannot
// be opened (the desktop has none); then *allowed is untouched. true: *allowed holds its answer.
bool AskSecurityService(const wchar_t* appletName, bool* allowed);

// The class name of dialog windows ("Dialog" on the handheld, "#32770" on the desktop).
const wchar_t* DialogClassName();

// The extended style that stops a window from being dragged; 0 where the platform has none (the desktop).
DWORD NoDragExStyle();

} // namespace CplPlatform

namespace CplPlatform {

// KernelIoControl of the handheld's core library; false when the library or the entry does not exist (always,
// on the desktop), or the call fails.
bool KernelIoControl(DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned);
// Whether the platform has KernelIoControl at all.
bool HasKernelIoControl();
// The OEM information text of the handheld (its system parameter); empty on the desktop.
std::wstring OemInfo();
// Opens one of the handheld's stream devices ("BEP1:", "SEC1:"); the desktop has none and answers
// INVALID_HANDLE_VALUE.
HANDLE OpenDevice(const wchar_t* name, DWORD access, DWORD share);
// The notification-LED service: the number of LEDs, and the cycle adjustment of one; false when it cannot be
// asked (the desktop has no such service).
bool LedCount(DWORD* count);
bool LedCycleAdjust(DWORD led, LONG* adjust);

} // namespace CplPlatform
