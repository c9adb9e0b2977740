/*
 * Collects the settings of one serial port from the configuration store into a single struct. A
 * table pairs each setting name with its struct field, and one helper builds the key, picks the
 * read that fits the property's type and stores the result.
 */
#include <cstdio>

#include "foundation/config/cfgKey.h"
#include "foundation/config/cfgProperties.h"
#include "foundation/config/cfgStore.h"
#include "foundation/serial/oslSerialSettings.h"

namespace {

// Reads serial.<index>.<name>; a failed read keeps the properties-table default already in `value`.
void ReadPortSetting(uint32_t index, const char* name, uint32_t* value)
{
    char text[48];
    // Index 1 and name "baud" give the key "serial.1.baud".
    std::snprintf(text, sizeof text, "serial.%u.%s", static_cast<unsigned>(index), name);
    cfgKey* key = cfg_newKey();
    if (!key)
        return;
    cfg_parseKey(key, text);
    const cfgProperty* property = cfg_findProperty(key);
    // A name without a property entry is read as a number too.
    if (property && property->type == CFG_TYPE_BOOL) {
        int32_t flag = 0;
        if (cfg_getBool(key, &flag) == OSL_OK)
            *value = flag ? 1 : 0;
    } else {
        // Reading into a local keeps a failed read from touching the field.
        uint32_t read = 0;
        if (cfg_getUint(key, &read) == OSL_OK)
            *value = read;
    }
    cfg_freeKey(key);
}

}  // namespace

oslSerialPortSettings oslSerial_ReadPortSettings(uint32_t index)
{
    oslSerialPortSettings s;
    // A new setting needs a struct field and a row here.
    const struct { const char* name; uint32_t* value; } fields[] = {
        {"mode", &s.mode},         {"baud", &s.baud},           {"databits", &s.databits},
        {"parity", &s.parity},     {"stopbits", &s.stopbits},   {"flowctrl", &s.flowctrl},
        {"inputtmo", &s.inputtmo}, {"outputtmo", &s.outputtmo}, {"buffer", &s.buffer},
        {"buffertime", &s.buffertime}, {"retries", &s.retries}, {"charset", &s.charset},
        {"reprint", &s.reprint},   {"shared", &s.shared},       {"delay", &s.delay},
    };
    for (const auto& f : fields)
        ReadPortSetting(index, f.name, f.value);
    return s;
}
