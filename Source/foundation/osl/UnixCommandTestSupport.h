// For tests only: starting a program of the build machine (a shell line: xdotool, socat, openssl ...) from a
// test program that runs under Wine.
#pragma once

#include <windows.h>

#include <string>

namespace osltest {

// Starts `line` (a Unix command line, e.g. "/bin/sh -c \"...\"") and returns at once; false when it could not be
// started. Wine gives no end of a Unix process to wait for: callers that wait let the command leave a mark.
//
// Wine starts a Unix program without a process object: it answers success with no process handle, and the
// thread handle it leaves behind is a stale number, often the number of a live handle of the test program by
// then (a lock's event, a thread, a socket). Closing it would close that handle under its owner, so only the
// handles of a Windows process are closed.
inline bool StartUnixCommand(std::string line)
{
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    if (pi.hProcess != nullptr) {
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    return true;
}

}  // namespace osltest
