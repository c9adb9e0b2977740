#include "foundation/serial/winSerialPort.h"

#include <cstdio>
#include <cwchar>
#include <new>

#include "foundation/osl/oslPlatform.h"
#include "foundation/serial/oslSerialDevice.h"

DWORD winSerialPort::s_closeWaitMs = 5000;
int winSerialPort::s_closeWaitRounds = 3;

oslSerialPort* oslSerialPort::Create(uint32_t portId, uint32_t baud, uint32_t dataBits, uint32_t parity,
                                     uint32_t stopBits, uint32_t flowControl, uint32_t inputTimeout,
                                     uint32_t outputTimeout, uint32_t bufferSize, uint32_t bufferTime,
                                     uint32_t retries, uint32_t reprint, uint32_t shared, oslStatus* status) {
    oslStatus st = OSL_OK;
    winSerialPort* port = new (std::nothrow) winSerialPort(portId, baud, dataBits, parity, stopBits, flowControl,
                                                           inputTimeout, outputTimeout, bufferSize, bufferTime,
                                                           retries, reprint, shared, &st);
    if (!port) st = OSL_OUT_OF_MEMORY;
    if (status) *status = st;
    return port;
}

winSerialPort::winSerialPort(uint32_t portId, uint32_t baud, uint32_t dataBits, uint32_t parity,
                             uint32_t stopBits, uint32_t flowControl, uint32_t inputTimeout,
                             uint32_t outputTimeout, uint32_t bufferSize, uint32_t bufferTime, uint32_t retries,
                             uint32_t reprint, uint32_t shared, oslStatus* status)
    : oslSerialPort(portId, baud, dataBits, parity, stopBits, flowControl, inputTimeout, outputTimeout,
                    bufferSize, bufferTime, retries, reprint, shared, status) {
    InitializeCriticalSection(&m_openClose);
    InitializeCriticalSection(&m_handleLock);
    if (status && *status == OSL_OK && !LookUpDeviceName()) *status = OSL_NOT_CONFIGURED;
}

winSerialPort::~winSerialPort() {
    // A reader that does not end keeps the port: freeing it under the reader would corrupt the heap, so the
    // close is tried again, each round reported, until the reader has ended.
    do {
        Close();
    } while (HasReader());
    DeleteCriticalSection(&m_handleLock);
    DeleteCriticalSection(&m_openClose);
}

bool winSerialPort::LookUpDeviceName() {
    const oslSerialDeviceEntry* e = osl_FindSerialDevice(m_portId);
    if (!e || e->deviceName[0] == 0) return false;
    wcsncpy(m_deviceName, e->deviceName, 259);
    m_deviceName[259] = 0;
    return true;
}

void winSerialPort::SetDeviceName(const wchar_t* name) {
    if (!name) return;
    EnterCriticalSection(&m_openClose);
    wcsncpy(m_deviceName, name, 259);
    m_deviceName[259] = 0;
    LeaveCriticalSection(&m_openClose);
}

DWORD winSerialPort::PlatformAccess() const {
    DWORD rights = 0;
    if (m_access & OSL_SERIAL_READ) rights |= GENERIC_READ;
    if (m_access & OSL_SERIAL_WRITE) rights |= GENERIC_WRITE;
    // Some platforms (Wine among them) read and set a device's state only through a handle that may read;
    // a port opened for writing only still never starts a reader and refuses nothing else, and the device is
    // opened without sharing either way.
    rights |= GENERIC_READ;
    return rights;
}

oslStatus winSerialPort::ApplySettings() {
    return osl_SetupSerialDevice(m_baud, m_dataBits, m_stopBits, m_parity, m_flowControl, m_inputTimeout,
                                 m_outputTimeout, m_handle);
}

oslStatus winSerialPort::Open(uint32_t access) {
    EnterCriticalSection(&m_openClose);
    oslStatus result = OSL_OK;
    if (m_open) {
        result = (m_shared && (access & ~m_access) == 0 && access != 0) ? OSL_OK : OSL_ACCESS_DENIED;
        LeaveCriticalSection(&m_openClose);
        return result;
    }
    m_access = access;
    if (access < OSL_SERIAL_READ || access > OSL_SERIAL_READ_WRITE) {
        LeaveCriticalSection(&m_openClose);
        return OSL_BAD_PARAMETER;
    }
    void* h = INVALID_HANDLE_VALUE;
    result = osl_OpenSerialDevice(m_deviceName, PlatformAccess(), true, &h);
    if (result != OSL_OK) {
        LeaveCriticalSection(&m_openClose);
        return result;
    }
    EnterCriticalSection(&m_handleLock);
    m_handle = h;
    LeaveCriticalSection(&m_handleLock);
    result = ApplySettings();
    if (result == OSL_OK && (access & OSL_SERIAL_READ)) {
        m_reader = CreateThread(nullptr, 0, ReaderEntry, this, 0, nullptr);
        if (!m_reader) {
            result = OSL_ERROR;
        } else {
            // The reader reports that it runs, or ends at once when it cannot get its buffer.
            while (m_readerState.load() == kNoReader && WaitForSingleObject(m_reader, 1) == WAIT_TIMEOUT) {
            }
            if (m_readerState.load() != kReaderRunning) {
                // A port open for reading without a reader would never deliver a byte: not opened.
                WaitForSingleObject(m_reader, INFINITE);
                CloseHandle(m_reader);
                m_reader = nullptr;
                result = OSL_OUT_OF_MEMORY;
            }
        }
    }
    if (result != OSL_OK) {
        EnterCriticalSection(&m_handleLock);
        CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
        LeaveCriticalSection(&m_handleLock);
    } else {
        m_open = true;
    }
    LeaveCriticalSection(&m_openClose);
    return result;
}

void winSerialPort::Close() {
    EnterCriticalSection(&m_openClose);
    // The reader is asked to stop, its pending read is aborted, and it is given a bounded time to end. A
    // reader that still has not ended after all rounds (a device driver that never completes the abort) is
    // reported and left: the port stays open under it, with its handle, and a later Close tries again. It is
    // never ended by force, which would leave its locks taken and its heap blocks half made.
    int rounds = 0;
    while (m_reader) {
        m_readerState.store(kReaderStopRequested);
        if (m_open) {
            EnterCriticalSection(&m_handleLock);
            SetCommMask(m_handle, 0);
            PurgeComm(m_handle, PURGE_RXABORT | PURGE_TXABORT | PURGE_RXCLEAR | PURGE_TXCLEAR);
            LeaveCriticalSection(&m_handleLock);
        }
        if (WaitForSingleObject(m_reader, s_closeWaitMs) == WAIT_OBJECT_0) {
            CloseHandle(m_reader);
            m_reader = nullptr;
            break;
        }
        if (++rounds >= s_closeWaitRounds) {
            char name[300];
            std::snprintf(name, sizeof name, "reader of serial port %u (%ls)", static_cast<unsigned>(m_portId),
                          m_deviceName);
            osl_ReportThreadLeft(name, s_closeWaitMs * static_cast<DWORD>(s_closeWaitRounds));
            LeaveCriticalSection(&m_openClose);
            return;
        }
    }
    EnterCriticalSection(&m_handleLock);
    if (m_handle != INVALID_HANDLE_VALUE) {
        CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
    }
    LeaveCriticalSection(&m_handleLock);
    m_open = false;
    int32_t pending = m_pendingCloses.load();
    while (pending > 0 && !m_pendingCloses.compare_exchange_weak(pending, pending - 1)) {
    }
    LeaveCriticalSection(&m_openClose);
}

oslStatus winSerialPort::Write(const uint8_t* bytes, uint32_t length, uint32_t* written) {
    if (written) *written = 0;
    if (!m_open) return OSL_SERVICE_UNAVAILABLE;
    if (!(m_access & OSL_SERIAL_WRITE)) return OSL_ACCESS_DENIED;
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!event) return OSL_ERROR;
    OVERLAPPED ov;
    memset(&ov, 0, sizeof ov);
    ov.hEvent = event;
    DWORD done = 0;
    oslStatus result = OSL_OK;
    // The handle lock covers only starting the write: the wait for a write the far end holds up runs without
    // it, so the reader goes on reading and Close can purge (abort) the write meanwhile.
    EnterCriticalSection(&m_handleLock);
    const HANDLE handle = m_handle;
    const bool started = handle != INVALID_HANDLE_VALUE && WriteFile(handle, bytes, length, &done, &ov);
    const DWORD startError = started ? 0 : GetLastError();
    LeaveCriticalSection(&m_handleLock);
    if (handle == INVALID_HANDLE_VALUE) {
        result = OSL_ERROR;
    } else if (!started) {
        if (startError != ERROR_IO_PENDING) {
            result = OSL_ERROR;
        } else if (WaitForSingleObject(event, INFINITE) != WAIT_OBJECT_0) {
            // The device's write timeout (the output timeout), a purge or closing the handle ends a blocked
            // write; the wait itself failing leaves the write in flight, so it is cancelled before its block
            // goes away.
            EnterCriticalSection(&m_handleLock);
            if (handle == m_handle) CancelIo(handle);
            LeaveCriticalSection(&m_handleLock);
            GetOverlappedResult(handle, &ov, &done, TRUE);
            result = OSL_CORRUPT_DATA;
        } else if (!GetOverlappedResult(handle, &ov, &done, FALSE)) {
            // The write has completed: its result lies in the overlapped block, also when the handle has been
            // closed since.
            result = (GetLastError() == ERROR_TIMEOUT || GetLastError() == ERROR_SEM_TIMEOUT) && done < length
                         ? OSL_TIMED_OUT : OSL_ERROR;
        }
    }
    CloseHandle(event);
    if (written) *written = done;
    if (result == OSL_OK && done < length) result = OSL_TIMED_OUT;
    return result;
}

oslStatus winSerialPort::ReadState(DCB* dcb, COMMTIMEOUTS* timeouts) {
    if (!m_open) return OSL_SERVICE_UNAVAILABLE;
    memset(dcb, 0, sizeof *dcb);
    dcb->DCBlength = sizeof *dcb;
    EnterCriticalSection(&m_handleLock);
    BOOL ok = GetCommState(m_handle, dcb) && (!timeouts || GetCommTimeouts(m_handle, timeouts));
    LeaveCriticalSection(&m_handleLock);
    return ok ? OSL_OK : OSL_CORRUPT_DATA;
}

oslStatus winSerialPort::GetBaud(uint32_t* value) {
    DCB dcb;
    oslStatus st = ReadState(&dcb, nullptr);
    if (st != OSL_OK) return st;
    return oslSerial_CodeFromBaud(dcb.BaudRate, value) ? OSL_OK : OSL_BAD_DATA;
}

oslStatus winSerialPort::GetDataBits(uint32_t* value) {
    DCB dcb;
    oslStatus st = ReadState(&dcb, nullptr);
    if (st != OSL_OK) return st;
    return oslSerial_CodeFromDataBits(dcb.ByteSize, value) ? OSL_OK : OSL_BAD_DATA;
}

oslStatus winSerialPort::GetParity(uint32_t* value) {
    DCB dcb;
    oslStatus st = ReadState(&dcb, nullptr);
    if (st != OSL_OK) return st;
    if (!oslSerial_ParityValid(dcb.Parity)) return OSL_BAD_DATA;
    *value = dcb.Parity;
    return OSL_OK;
}

oslStatus winSerialPort::GetStopBits(uint32_t* value) {
    DCB dcb;
    oslStatus st = ReadState(&dcb, nullptr);
    if (st != OSL_OK) return st;
    if (!oslSerial_StopBitsValid(dcb.StopBits)) return OSL_BAD_DATA;
    *value = dcb.StopBits;
    return OSL_OK;
}

oslStatus winSerialPort::GetFlowControl(uint32_t* value) {
    DCB dcb;
    oslStatus st = ReadState(&dcb, nullptr);
    if (st != OSL_OK) return st;
    bool hw = dcb.fOutxCtsFlow || dcb.fOutxDsrFlow;
    bool sw = dcb.fOutX || dcb.fInX;
    *value = hw && sw ? OSL_FLOW_BOTH : hw ? OSL_FLOW_HARDWARE : sw ? OSL_FLOW_XONXOFF : OSL_FLOW_NONE;
    return OSL_OK;
}

oslStatus winSerialPort::GetInputTimeout(uint32_t* value) {
    DCB dcb;
    COMMTIMEOUTS t;
    oslStatus st = ReadState(&dcb, &t);
    if (st != OSL_OK) return st;
    *value = t.ReadIntervalTimeout;
    return OSL_OK;
}

DWORD WINAPI winSerialPort::ReaderEntry(void* self) {
    osl_ThreadStarted("winSerialPort reader");
    static_cast<winSerialPort*>(self)->ReaderLoop();
    return 0;
}

void winSerialPort::ReopenAfterFailures() {
    // Called with m_mutex held: the device keeps failing, so it is closed, given a pause and opened again.
    EnterCriticalSection(&m_handleLock);
    if (m_handle != INVALID_HANDLE_VALUE) {
        CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
    }
    m_open = false;
    LeaveCriticalSection(&m_handleLock);
    Sleep(500);
    if (m_readerState.load() != kReaderRunning) return;  // Close is waiting: do not open again
    void* h = INVALID_HANDLE_VALUE;
    if (osl_OpenSerialDevice(m_deviceName, PlatformAccess(), true, &h) == OSL_OK) {
        EnterCriticalSection(&m_handleLock);
        m_handle = h;
        m_open = true;
        LeaveCriticalSection(&m_handleLock);
        ApplySettings();
    }
}

void winSerialPort::ReaderLoop() {
    uint32_t size = m_bufferSize ? m_bufferSize : 1;
    uint8_t* buffer = new (std::nothrow) uint8_t[size];
    if (!buffer) return;
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!event) {
        delete[] buffer;
        return;
    }
    m_readerState.store(kReaderRunning);

    uint32_t retries = 0;
    DWORD retryPause = 100;
    bool pending = false;
    HANDLE readHandle = INVALID_HANDLE_VALUE;  // the handle the pending read was started on
    OVERLAPPED ov;
    for (;;) {
        DWORD got = 0;
        bool ok = false;
        bool completed = false;
        if (!pending) {
            memset(&ov, 0, sizeof ov);
            ResetEvent(event);
            ov.hEvent = event;
            EnterCriticalSection(&m_handleLock);
            readHandle = m_handle;
            if (readHandle != INVALID_HANDLE_VALUE) {
                if (ReadFile(readHandle, buffer, size, &got, &ov)) {
                    ok = completed = true;
                } else if (GetLastError() == ERROR_IO_PENDING) {
                    pending = true;
                } else {
                    completed = true;  // failed read
                }
            } else {
                completed = true;
            }
            LeaveCriticalSection(&m_handleLock);
        }
        if (m_readerState.load() != kReaderRunning) break;
        if (pending) {
            DWORD w = WaitForSingleObject(event, m_inputTimeout ? m_inputTimeout : 1);
            if (w == WAIT_TIMEOUT) continue;  // the read stays pending
            pending = false;
            ok = GetOverlappedResult(readHandle, &ov, &got, FALSE) != FALSE;
            completed = true;
        }
        if (!completed) continue;

        m_mutex->Lock();
        if (ok && got > 0 && m_receiver) {
            retries = 0;
            retryPause = 100;
            uint8_t* copy = new (std::nothrow) uint8_t[got];
            if (copy) {
                memcpy(copy, buffer, got);
                SerialPortInputMsg* msg = new (std::nothrow) SerialPortInputMsg(this, copy, got);
                if (!msg) {
                    delete[] copy;
                } else if (msg->Send(m_receiver) != OSL_OK) {
                    delete msg;
                }
            }
        } else if (retries < m_retries) {
            ++retries;
            Sleep(retryPause);
        } else {
            retries = 0;
            retryPause = 500;
            ReopenAfterFailures();
        }
        m_mutex->Unlock();
        if (m_readerState.load() != kReaderRunning) break;
    }
    if (pending) {
        // The buffer and the event must outlive the read that uses them.
        EnterCriticalSection(&m_handleLock);
        if (readHandle == m_handle) CancelIo(readHandle);
        LeaveCriticalSection(&m_handleLock);
        DWORD got = 0;
        if (WaitForSingleObject(event, 2000) != WAIT_OBJECT_0) {
            // The read never ended: its buffer and event are left to it rather than freed under it.
            m_readerState.store(kNoReader);
            return;
        }
        GetOverlappedResult(readHandle, &ov, &got, FALSE);
    }
    CloseHandle(event);
    delete[] buffer;
    m_readerState.store(kNoReader);
}
