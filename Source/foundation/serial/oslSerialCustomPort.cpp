/*
 * Fills the list entry of a custom serial device: id and display name come from its number, the
 * device name from a configuration setting, staying empty if that cannot be read.
 */
#include <cstdio>
#include <cwchar>

#include "foundation/config/cfgStore.h"
#include "foundation/serial/oslSerialDevice.h"

void osl_GetCustomSerialPort(uint32_t n, oslSerialDeviceEntry* entry) {
    entry->id = OSL_SERIAL_CUSTOM_ID_BASE + n;
    entry->deviceName[0] = 0;
    swprintf(entry->displayName, 32, L"Custom %u", n);

    char text[32];
    snprintf(text, sizeof text, "serial.custom.%u.name", n);
    cfgKey key;
    cfg_initKey(&key);
    cfg_parseKey(&key, text);
    char name[260];
    char* buffer = name;
    if (cfg_getString(&key, &buffer, sizeof name) != OSL_OK) return;
    name[sizeof name - 1] = 0;
    // The setting is 8-bit text; each byte becomes one character of the device name.
    uint32_t i = 0;
    // Stopping at 259 leaves the last element for the terminator; the cast keeps bytes above 127
    // from turning negative.
    for (; i < 259 && name[i]; ++i) entry->deviceName[i] = static_cast<unsigned char>(name[i]);
    entry->deviceName[i] = 0;
}
