// For test programs only: the console task on COM1 driven from the far end of the first serial pair (COM5),
// the way a terminal on the debug line drives it (serial_pty_rig.sh provides the pair).
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <mutex>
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

// A console line that keeps what the console writes to it (a port for the console task inside a test).
class CapturePort : public oslSerialPort {
public:
    explicit CapturePort(oslStatus* status) : oslSerialPort(98, 12, 2, 0, 0, 0, 0, 0, 1000, 0, 0, 0, 0, status) {}
    oslStatus Open(uint32_t) override { return OSL_OK; }
    void Close() override {}
    oslStatus Write(const uint8_t* bytes, uint32_t length, uint32_t* written) override {
        std::lock_guard<std::mutex> lock(m_lock);
        m_text.append(reinterpret_cast<const char*>(bytes), length);
        *written = length;
        return OSL_OK;
    }
    std::string Text() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_text;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_text.clear();
    }
    // Waits (checking every 10 ms, at most ms) until the text contains `what`; true when it does.
    bool WaitForText(const std::string& what, int ms = 10000) {
        for (int waited = 0; waited <= ms; waited += 10) {
            if (Text().find(what) != std::string::npos) return true;
            Sleep(10);
        }
        return false;
    }

private:
    std::mutex m_lock;
    std::string m_text;
};

}  // namespace consoletest
