// The serial devices of the system and the platform calls that open and set them up.
#pragma once

#include <cstdint>

#include "foundation/util/oslStatus.h"

// One entry of the program-wide device list.
struct oslSerialDeviceEntry {
    uint32_t id;                // 0-8 COM1: to COM9:, 9 LPT1:, 10 LPT2:, 301/302 the custom devices
    wchar_t deviceName[260];    // what CreateFile opens; empty when not configured
    wchar_t displayName[32];
};

enum : uint32_t {
    OSL_SERIAL_MAX_DEVICES = 20,
    OSL_SERIAL_CUSTOM_ID_BASE = 300,
};

// Builds the device list once per program run (later calls do nothing): the COM1: to COM9:, LPT1: and LPT2:
// devices that exist, then the two custom devices while the list has room.
void osl_ProbeSerialDevices();
uint32_t osl_GetSerialDeviceCount();
// Entry at an index from 0; null outside the list.
const oslSerialDeviceEntry* osl_GetSerialDeviceAt(uint32_t index);
// Entry of a device id; null when the list has none.
const oslSerialDeviceEntry* osl_FindSerialDevice(uint32_t id);

// Fills the entry of custom device n (1 or 2) from `serial.custom.<n>.name`; an unreadable setting leaves the
// device name empty.
void osl_GetCustomSerialPort(uint32_t n, oslSerialDeviceEntry* entry);

// Opens a device file (no sharing, open existing; overlapped when asked). `access` holds the platform's
// GENERIC_READ / GENERIC_WRITE bits. Results: 0; 4 not found; 6 too many open files; 15 access denied; 1 other
// failures; 17 when the device went on reporting that it does not exist.
oslStatus osl_OpenSerialDevice(const wchar_t* name, uint32_t access, bool overlapped, void** handle);

// Applies the setting codes to an open device. 8 when the device state cannot be read or written, 3 for a
// code outside its table (the timeouts are set all the same).
oslStatus osl_SetupSerialDevice(uint32_t baud, uint32_t dataBits, uint32_t stopBits, uint32_t parity,
                                uint32_t flowControl, uint32_t inputTimeout, uint32_t outputTimeout, void* handle);

// Test support: forget the probed list so that the next use probes again.
void osl_ResetSerialDeviceList();

// The settings applet's name for the same set-up of an open port. A port whose current settings cannot be
// read answers 8, as a refused change does: the caller is never told that settings were applied when they
// were not.
inline oslStatus SerialPort_ConfigureFromCodes(uint32_t baud, uint32_t dataBits, uint32_t stopBits, uint32_t parity,
                                               uint32_t flowControl, uint32_t inputTimeout, uint32_t outputTimeout,
                                               void* handle) {
    return osl_SetupSerialDevice(baud, dataBits, stopBits, parity, flowControl, inputTimeout, outputTimeout, handle);
}
