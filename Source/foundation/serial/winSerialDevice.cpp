/*
 * Finds the COM and LPT devices of a Windows machine, then opens and configures them. The lookup
 * functions share one list, filled on first use under a lock and kept until
 * osl_ResetSerialDeviceList clears it. A handle from osl_OpenSerialDevice goes on to
 * osl_SetupSerialDevice, which sets the line parameters and timeouts.
 */
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <mutex>

#include "foundation/serial/oslSerialDevice.h"
#include "foundation/serial/oslSerialSettings.h"

namespace {

struct DeviceList {
    bool probed = false;
    uint32_t count = 0;
    oslSerialDeviceEntry entries[OSL_SERIAL_MAX_DEVICES];
};

// The list is built once and read by every port afterwards; the lock only makes the first build safe when
// two threads ask at once.
std::mutex g_listLock;
// Lookups return pointers into this list and release the lock. The addresses stay the same, but a
// reset blanks the entries, so do not rely on one across osl_ResetSerialDeviceList.
DeviceList g_list;

// The position is the device id: COM1 is 0, COM9 is 8 and LPT1 is 9. Reordering the names would
// change what an id means.
const wchar_t* const kFixedDevices[] = {L"COM1:", L"COM2:", L"COM3:", L"COM4:", L"COM5:", L"COM6:",
                                        L"COM7:", L"COM8:", L"COM9:", L"LPT1:", L"LPT2:"};

// Asks for no access rights, which is enough to see whether the name resolves. A device held by
// another program can answer access denied, which still counts as present.
bool DeviceExists(const wchar_t* name) {
    HANDLE h = CreateFileW(name, 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return true;
    }
    DWORD err = GetLastError();
    return err == ERROR_TOO_MANY_OPEN_FILES || err == ERROR_ACCESS_DENIED;
}

// The caller must hold g_listLock. Missing devices leave no gap, so index and id can differ: with
// COM1 and COM3 as the first two found, entries[1] has id 2.
void ProbeLocked() {
    if (g_list.probed) return;
    g_list.probed = true;
    g_list.count = 0;
    for (uint32_t id = 0; id < sizeof kFixedDevices / sizeof kFixedDevices[0]; ++id) {
        if (g_list.count >= OSL_SERIAL_MAX_DEVICES) break;
        if (!DeviceExists(kFixedDevices[id])) continue;
        oslSerialDeviceEntry& e = g_list.entries[g_list.count++];
        e.id = id;
        // wcsncpy writes no terminator when the source fills the limit, so the last element is set
        // separately.
        wcsncpy(e.deviceName, kFixedDevices[id], 259);
        e.deviceName[259] = 0;
        wcsncpy(e.displayName, kFixedDevices[id], 31);
        e.displayName[31] = 0;
    }
    for (uint32_t n = 1; n <= 2 && g_list.count < OSL_SERIAL_MAX_DEVICES; ++n) {
        oslSerialDeviceEntry& e = g_list.entries[g_list.count++];
        e = oslSerialDeviceEntry{};
        osl_GetCustomSerialPort(n, &e);
    }
}

}  // namespace

void osl_ProbeSerialDevices() {
    std::lock_guard<std::mutex> guard(g_listLock);
    ProbeLocked();
}

void osl_ResetSerialDeviceList() {
    std::lock_guard<std::mutex> guard(g_listLock);
    g_list = DeviceList();
}

uint32_t osl_GetSerialDeviceCount() {
    std::lock_guard<std::mutex> guard(g_listLock);
    ProbeLocked();
    return g_list.count;
}

const oslSerialDeviceEntry* osl_GetSerialDeviceAt(uint32_t index) {
    std::lock_guard<std::mutex> guard(g_listLock);
    ProbeLocked();
    return index < g_list.count ? &g_list.entries[index] : nullptr;
}

const oslSerialDeviceEntry* osl_FindSerialDevice(uint32_t id) {
    std::lock_guard<std::mutex> guard(g_listLock);
    ProbeLocked();
    for (uint32_t i = 0; i < g_list.count; ++i) {
        if (g_list.entries[i].id == id) return &g_list.entries[i];
    }
    return nullptr;
}

// On success the caller owns the handle and must close it. Share mode 0 makes the open exclusive.
// Just ERROR_DEV_NOT_EXIST is retried; five of those in a row end in OSL_SERVICE_UNAVAILABLE.
oslStatus osl_OpenSerialDevice(const wchar_t* name, uint32_t access, bool overlapped, void** handle) {
    if (!name || !handle) return OSL_BAD_PARAMETER;
    *handle = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 5; ++attempt) {
        HANDLE h = CreateFileW(name, access, 0, nullptr, OPEN_EXISTING,
                               overlapped ? FILE_FLAG_OVERLAPPED : 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            *handle = h;
            return OSL_OK;
        }
        switch (GetLastError()) {
        case ERROR_DEV_NOT_EXIST:
            continue;  // a device that is just arriving: try again at once
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return OSL_NOT_FOUND;
        case ERROR_TOO_MANY_OPEN_FILES:
            return OSL_REACHED_LIMIT;
        case ERROR_ACCESS_DENIED:
            return OSL_ACCESS_DENIED;
        default:
            return OSL_ERROR;
        }
    }
    return OSL_SERVICE_UNAVAILABLE;
}

oslStatus osl_SetupSerialDevice(uint32_t baud, uint32_t dataBits, uint32_t stopBits, uint32_t parity,
                                uint32_t flowControl, uint32_t inputTimeout, uint32_t outputTimeout, void* handle) {
    HANDLE h = static_cast<HANDLE>(handle);
    DCB dcb;
    memset(&dcb, 0, sizeof dcb);
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(h, &dcb)) return OSL_CORRUPT_DATA;

    // Refusals are collected rather than returned at once, so the timeouts below are still set.
    // One bad code is enough to skip SetCommState, so the line never gets half of the new
    // settings.
    oslStatus result = OSL_OK;
    uint32_t rate = oslSerial_BaudFromCode(baud);
    if (rate) dcb.BaudRate = rate; else result = OSL_BAD_PARAMETER;
    uint32_t bits = oslSerial_DataBitsFromCode(dataBits);
    if (bits) dcb.ByteSize = static_cast<BYTE>(bits); else result = OSL_BAD_PARAMETER;
    if (oslSerial_ParityValid(parity)) dcb.Parity = static_cast<BYTE>(parity); else result = OSL_BAD_PARAMETER;
    if (oslSerial_StopBitsValid(stopBits)) dcb.StopBits = static_cast<BYTE>(stopBits); else result = OSL_BAD_PARAMETER;
    dcb.fParity = parity != 0;

    switch (flowControl) {
    case OSL_FLOW_NONE:
        dcb.fOutxCtsFlow = dcb.fOutxDsrFlow = FALSE;
        dcb.fOutX = dcb.fInX = FALSE;
        break;
    case OSL_FLOW_HARDWARE:
        dcb.fOutxCtsFlow = dcb.fOutxDsrFlow = TRUE;
        dcb.fOutX = dcb.fInX = FALSE;
        break;
    case OSL_FLOW_XONXOFF:
        dcb.fOutxCtsFlow = dcb.fOutxDsrFlow = FALSE;
        dcb.fOutX = dcb.fInX = TRUE;
        break;
    case OSL_FLOW_BOTH:
        dcb.fOutxCtsFlow = dcb.fOutxDsrFlow = TRUE;
        dcb.fOutX = dcb.fInX = TRUE;
        break;
    default:
        result = OSL_BAD_PARAMETER;
        break;
    }
    // 0x11 and 0x13 are the usual XON and XOFF characters. The other modes keep the values that
    // GetCommState read.
    if (flowControl == OSL_FLOW_XONXOFF || flowControl == OSL_FLOW_BOTH) {
        dcb.XonLim = 5;
        dcb.XoffLim = 5;
        dcb.XonChar = 0x11;
        dcb.XoffChar = 0x13;
    }
    if (result == OSL_OK && !SetCommState(h, &dcb)) result = OSL_CORRUPT_DATA;

    // The timeouts are set also when a code was refused, so that the device never blocks a reader for ever.
    COMMTIMEOUTS t;
    t.ReadIntervalTimeout = inputTimeout;
    t.ReadTotalTimeoutMultiplier = 0;
    t.ReadTotalTimeoutConstant = 0;
    t.WriteTotalTimeoutMultiplier = 0;
    // With a multiplier of 0 the limit does not grow with the length: 300 allows 300 ms for 4
    // bytes or for 4000. A 0 here would mean no write timeout.
    t.WriteTotalTimeoutConstant = outputTimeout;
    if (!SetCommTimeouts(h, &t)) result = OSL_CORRUPT_DATA;
    return result;
}
