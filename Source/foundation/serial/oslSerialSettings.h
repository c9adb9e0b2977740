// Codes of the serial settings, shared by the `serial.<n>.*` configuration keys, the port objects and the
// settings applet.
#pragma once

#include <cstdint>

#include "foundation/util/oslStatus.h"

enum : uint32_t {
    // Access of an open port.
    OSL_SERIAL_READ = 1,
    OSL_SERIAL_WRITE = 2,
    OSL_SERIAL_READ_WRITE = 3,

    // Flow-control codes.
    OSL_FLOW_NONE = 0,
    OSL_FLOW_HARDWARE = 1,  // CTS and DSR output flow control
    OSL_FLOW_XONXOFF = 2,   // output and input
    OSL_FLOW_BOTH = 3,
};

// Baud rate of a baud code (1-9, 11-14); 0 for a code that is not in the table (0, 10 and above 14).
uint32_t oslSerial_BaudFromCode(uint32_t code);
// Baud code of a rate; false when the rate has no code.
bool oslSerial_CodeFromBaud(uint32_t baud, uint32_t* code);
// Byte size of a data-bits code (0: 6, 1: 7, 2: 8); 0 for an unknown code.
uint32_t oslSerial_DataBitsFromCode(uint32_t code);
bool oslSerial_CodeFromDataBits(uint32_t bits, uint32_t* code);
// Parity codes 0-4 and stop-bit codes 0-2 equal the platform's values.
inline bool oslSerial_ParityValid(uint32_t code) { return code <= 4; }
inline bool oslSerial_StopBitsValid(uint32_t code) { return code <= 2; }

// The settings of serial.<index> (1-based) as start-up and the serial services read them; a setting that cannot
// be read keeps its properties-table default (0 when the table has none).
struct oslSerialPortSettings {
    uint32_t mode = 0, baud = 0, databits = 0, parity = 0, stopbits = 0, flowctrl = 0, inputtmo = 0,
             outputtmo = 0, buffer = 0, buffertime = 0, retries = 0, charset = 0, reprint = 0, shared = 0,
             delay = 0;
};
oslSerialPortSettings oslSerial_ReadPortSettings(uint32_t index);
