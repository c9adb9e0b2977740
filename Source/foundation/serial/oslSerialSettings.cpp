/*
 * Translates baud and data-bits codes to real values and back by table look-up, the position in
 * the table being the code.
 */
#include "foundation/serial/oslSerialSettings.h"

namespace {

// Index = baud code; 0 where the code is not valid.
const uint32_t kBaudRates[] = {0, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 0, 57600, 115200, 128000, 256000};
const uint32_t kDataBits[] = {6, 7, 8};

}  // namespace

uint32_t oslSerial_BaudFromCode(uint32_t code) {
    return code < sizeof kBaudRates / sizeof kBaudRates[0] ? kBaudRates[code] : 0;
}

bool oslSerial_CodeFromBaud(uint32_t baud, uint32_t* code) {
    // Unused codes hold 0, so without this test a rate of 0 would match code 0; 9600 gives code 6.
    if (baud == 0) return false;
    for (uint32_t c = 0; c < sizeof kBaudRates / sizeof kBaudRates[0]; ++c) {
        if (kBaudRates[c] == baud) {
            *code = c;
            return true;
        }
    }
    return false;
}

uint32_t oslSerial_DataBitsFromCode(uint32_t code) { return code < 3 ? kDataBits[code] : 0; }

bool oslSerial_CodeFromDataBits(uint32_t bits, uint32_t* code) {
    for (uint32_t c = 0; c < 3; ++c) {
        if (kDataBits[c] == bits) {
            *code = c;
            return true;
        }
    }
    // On failure *code is left untouched.
    return false;
}
