// The Win32 serial port: the device file opened for overlapped I/O, with a reader thread while it is open for
// reading.
#pragma once

#include <windows.h>

#include <atomic>

#include "foundation/serial/oslSerialPort.h"

class winSerialPort : public oslSerialPort {
public:
    winSerialPort(uint32_t portId, uint32_t baud, uint32_t dataBits, uint32_t parity, uint32_t stopBits,
                  uint32_t flowControl, uint32_t inputTimeout, uint32_t outputTimeout, uint32_t bufferSize,
                  uint32_t bufferTime, uint32_t retries, uint32_t reprint, uint32_t shared, oslStatus* status);
    ~winSerialPort() override;

    oslStatus Open(uint32_t access) override;
    void Close() override;
    oslStatus GetBaud(uint32_t* value) override;
    oslStatus GetDataBits(uint32_t* value) override;
    oslStatus GetParity(uint32_t* value) override;
    oslStatus GetStopBits(uint32_t* value) override;
    oslStatus GetFlowControl(uint32_t* value) override;
    oslStatus GetInputTimeout(uint32_t* value) override;
    void SetDeviceName(const wchar_t* name) override;
    oslStatus Write(const uint8_t* bytes, uint32_t length, uint32_t* written) override;

    // Reader states.
    enum { kNoReader = 0, kReaderRunning = 1, kReaderStopRequested = 2 };

    // Whether a reader thread was started and has not been seen to end (a Close that gave up on it).
    bool HasReader() {
        EnterCriticalSection(&m_openClose);
        const bool reader = m_reader != nullptr;
        LeaveCriticalSection(&m_openClose);
        return reader;
    }

    // How long Close waits for the reader in each round and how many rounds it tries before it gives up on a
    // reader that does not end (it is reported and left, the port open under it); tests shorten them.
    static DWORD s_closeWaitMs;
    static int s_closeWaitRounds;

private:
    static DWORD WINAPI ReaderEntry(void* self);
    void ReaderLoop();
    bool LookUpDeviceName();
    DWORD PlatformAccess() const;
    oslStatus ApplySettings();
    oslStatus ReadState(DCB* dcb, COMMTIMEOUTS* timeouts);
    void ReopenAfterFailures();

    HANDLE m_handle = INVALID_HANDLE_VALUE;
    wchar_t m_deviceName[260] = {};
    HANDLE m_reader = nullptr;
    std::atomic<int> m_readerState{kNoReader};
    // Serialises Open and Close.
    CRITICAL_SECTION m_openClose;
    // Held while a write or read is started on the handle and while it is replaced or closed, so that no one
    // starts I/O on a handle that is being closed; never held while waiting for I/O. Taken after m_mutex when
    // both are held.
    CRITICAL_SECTION m_handleLock;
};
