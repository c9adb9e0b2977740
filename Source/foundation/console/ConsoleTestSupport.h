// For test programs only: the console task on COM1 driven from the far end of the first serial pair (COM5),
// the way a terminal on the debug line drives it (serial_pty_rig.sh provides the pair).
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>

#include "foundation/console/oslConsoleTask.h"
#include "foundation/serial/oslSerialPort.h"
#include "foundation/serial/oslSerialTestPeer.h"

namespace consoletest {

// Opens the far end, hands COM1 to the console task and starts it. Fatal failures stop the caller only when it
// is called as ASSERT_NO_FATAL_FAILURE(StartPtyConsole(...)). The port, when asked for, is the one the task got.
inline void StartPtyConsole(std::unique_ptr<oslSerialTestPeer>* peer, oslConsoleTask** console,
                            oslSerialPort** port = nullptr) {
    *peer = std::make_unique<oslSerialTestPeer>(1);
    ASSERT_TRUE((*peer)->IsOpen());
    oslStatus st = OSL_ERROR;
    *console = oslConsoleTask::GetInstance(&st);
    ASSERT_EQ(st, OSL_OK);
    oslSerialPort* created = oslSerialPort::Create(0, 8, 2, 0, 0, 0, 50, 500, 2048, 500, 5, 0, 0, &st);
    ASSERT_EQ(st, OSL_OK);
    ASSERT_EQ((*console)->SetPort(created), OSL_OK);
    if (port) *port = created;
    ASSERT_EQ((*console)->Start(), OSL_OK);
}

// Types a line and returns what the console answered until it has been quiet for a moment.
inline std::string TypeCommand(oslSerialTestPeer& peer, const std::string& line, DWORD ms = 3000) {
    peer.Type(line + "\r");
    return peer.ReadFor(ms, 400);
}

}  // namespace consoletest
