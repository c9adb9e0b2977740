// Test support: the far end of a serial line set up by serial_pty_rig.sh. Pair i joins COM<i> (the port under
// test) and COM<i+4> (this peer). The peer is opened plainly (no overlapped I/O) and reads with short
// timeouts, the way a terminal on the other end of the cable would see the line.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/util/TestRunSupport.h"

// In a test's SetUp: the rig's pty pairs the test needs (see OLV_NEED_RIG).
#define OLV_NEED_SERIAL_PAIRS(n) \
    OLV_NEED_RIG("serial", oslSerialTestPeer::Pairs() >= (n), (n) << " pty pair(s) of serial_pty_rig.sh")

class oslSerialTestPeer {
public:
    // Number of pty pairs the rig set up (0 when the test runs without it).
    static int Pairs() {
        const char* v = getenv("OLVAREN_SERIAL_PAIRS");
        return v ? atoi(v) : 0;
    }
    static std::wstring PortName(int n) { return L"COM" + std::to_wstring(n) + L":"; }

    explicit oslSerialTestPeer(int pair) {
        std::wstring name = PortName(pair + 4);
        handle_ = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (handle_ == INVALID_HANDLE_VALUE) return;
        DCB dcb;
        memset(&dcb, 0, sizeof dcb);
        dcb.DCBlength = sizeof dcb;
        GetCommState(handle_, &dcb);
        dcb.BaudRate = 19200;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        dcb.fOutX = dcb.fInX = FALSE;
        dcb.fOutxCtsFlow = dcb.fOutxDsrFlow = FALSE;
        SetCommState(handle_, &dcb);
        SetReadTimeout(50);
        PurgeComm(handle_, PURGE_RXCLEAR | PURGE_TXCLEAR);
    }
    ~oslSerialTestPeer() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    oslSerialTestPeer(const oslSerialTestPeer&) = delete;
    oslSerialTestPeer& operator=(const oslSerialTestPeer&) = delete;

    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }

    bool Write(const std::string& bytes) {
        DWORD n = 0;
        return WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) &&
               n == bytes.size();
    }
    // Types the bytes one at a time, as a person at a terminal does.
    bool Type(const std::string& bytes, DWORD pauseMs = 2) {
        for (char c : bytes) {
            if (!Write(std::string(1, c))) return false;
            if (pauseMs) Sleep(pauseMs);
        }
        return true;
    }

    // Whatever arrives within the time, reading until the line has been quiet for `quietMs`.
    std::string ReadFor(DWORD totalMs, DWORD quietMs = 300) {
        std::string got;
        DWORD start = GetTickCount(), lastData = start;
        for (;;) {
            char buf[512];
            DWORD n = 0;
            if (ReadFile(handle_, buf, sizeof buf, &n, nullptr) && n > 0) {
                got.append(buf, n);
                lastData = GetTickCount();
            } else {
                Sleep(5);
            }
            DWORD now = GetTickCount();
            if (now - start >= totalMs) break;
            if (!got.empty() && now - lastData >= quietMs) break;
        }
        return got;
    }

    // Reads until `pattern` has arrived (true) or the time is up (false); everything read goes to `got`.
    bool ReadUntil(const std::string& pattern, std::string* got, DWORD totalMs = 5000) {
        DWORD start = GetTickCount();
        while (got->find(pattern) == std::string::npos) {
            if (GetTickCount() - start >= totalMs) return false;
            char buf[512];
            DWORD n = 0;
            if (ReadFile(handle_, buf, sizeof buf, &n, nullptr) && n > 0) got->append(buf, n);
            else Sleep(5);
        }
        return true;
    }

    // Records the time of each read that brought data: tells one burst from several.
    struct Arrival {
        DWORD atMs;
        std::string bytes;
    };
    std::vector<Arrival> Arrivals(DWORD totalMs) {
        std::vector<Arrival> out;
        DWORD start = GetTickCount();
        while (GetTickCount() - start < totalMs) {
            char buf[4096];
            DWORD n = 0;
            if (ReadFile(handle_, buf, sizeof buf, &n, nullptr) && n > 0)
                out.push_back({GetTickCount() - start, std::string(buf, n)});
        }
        return out;
    }

private:
    void SetReadTimeout(DWORD ms) {
        COMMTIMEOUTS t = {};
        t.ReadIntervalTimeout = 10;
        t.ReadTotalTimeoutConstant = ms;
        t.WriteTotalTimeoutConstant = 2000;
        SetCommTimeouts(handle_, &t);
    }

    HANDLE handle_ = INVALID_HANDLE_VALUE;
};
