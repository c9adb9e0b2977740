#include "frontend/Startup.h"

#include <cstdio>

#include "connections/RmanTask.h"
#include "connections/ssh/SshProtocol.h"
#include "foundation/audio/WinAudioTask.h"
#include "foundation/cfgcmd/oslConfigTask.h"
#include "foundation/charmap/UnicodeProperties.h"
#include "foundation/charmap/chmap.h"
#include "foundation/config/cfgKey.h"
#include "foundation/config/cfgProperties.h"
#include "foundation/config/cfgStore.h"
#include "foundation/config/oslRepository.h"
#include "foundation/console/oslConsoleTask.h"
#include "foundation/serial/oslSerialPort.h"
#include "foundation/serial/oslSerialTask.h"

namespace {

// Reads serial.<index>.<name>; a failed read keeps the properties-table default already in `value`.
void ReadPortSetting(uint32_t index, const char* name, uint32_t* value)
{
    char text[48];
    std::snprintf(text, sizeof text, "serial.%u.%s", static_cast<unsigned>(index), name);
    cfgKey* key = cfg_newKey();
    if (!key)
        return;
    cfg_parseKey(key, text);
    const cfgProperty* property = cfg_findProperty(key);
    if (property && property->type == CFG_TYPE_BOOL) {
        int32_t flag = 0;
        if (cfg_getBool(key, &flag) == OSL_OK)
            *value = flag ? 1 : 0;
    } else {
        uint32_t read = 0;
        if (cfg_getUint(key, &read) == OSL_OK)
            *value = read;
    }
    cfg_freeKey(key);
}

struct PortSettings {
    uint32_t mode = 0, baud = 0, databits = 0, parity = 0, stopbits = 0, flowctrl = 0, inputtmo = 0,
             outputtmo = 0, buffer = 0, buffertime = 0, retries = 0, charset = 0, reprint = 0, shared = 0,
             delay = 0;
};

PortSettings ReadPortSettings(uint32_t index)
{
    PortSettings s;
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

}  // namespace

void SetupSerialPorts()
{
    oslStatus status = OSL_OK;
    oslConsoleTask* console = oslConsoleTask::GetInstance(&status);
    oslSerialTask* serial = oslSerialTask::GetInstance(&status);

    const uint32_t count = oslSerialPort::GetDeviceCount();
    for (uint32_t i = 1; i <= count; ++i) {
        const PortSettings s = ReadPortSettings(i);
        // Disabled ports, the RF-modem bridge and the print server get no port object here: the services
        // of modes 4 and 5 open their own ports.
        if (s.mode == SERIAL_MODE_DISABLED || s.mode == SERIAL_MODE_RFMODEM || s.mode == SERIAL_MODE_PRINTSERVER)
            continue;
        oslStatus portStatus = OSL_OK;
        oslSerialPort* port = oslSerialPort::Create(oslSerialPort::GetDeviceId(i - 1), s.baud, s.databits,
                                                    s.parity, s.stopbits, s.flowctrl, s.inputtmo, s.outputtmo,
                                                    s.buffer, s.buffertime, s.retries, s.reprint, s.shared,
                                                    &portStatus);
        if (!port)
            continue;
        if (portStatus != OSL_OK) {
            delete port;
            continue;
        }
        oslStatus handed = OSL_ERROR;
        switch (s.mode) {
        case SERIAL_MODE_SERIAL:
            if (serial)
                handed = serial->RegisterPort(port, oslSerialTask::kSerialDevices, s.charset, s.delay);
            break;
        case SERIAL_MODE_PRINTER:
            if (serial)
                handed = serial->RegisterPort(port, oslSerialTask::kPrinters, s.charset, s.delay);
            break;
        case SERIAL_MODE_CONSOLE:
            if (console)
                handed = console->SetPort(port);
            break;
        default:
            // Scanners belong to the scanner task, which this program does not run yet; any other mode has
            // no service.
            break;
        }
        if (handed != OSL_OK)
            delete port;
    }
    if (console)
        console->Start();
    if (serial)
        serial->Start();
}

void CreateTasks()
{
    UnicodeProperties_Build();
    ini_chs();
    oslStatus status = OSL_OK;
    oslRepository::GetInstance(&status);
    SetupSerialPorts();
    // From here on the character maps report on the debug console; until now their messages went to the
    // platform's debug output, the console having no line yet.
    chmap_SetMessageSink(oslConsole_PrintText);
    if (oslConfigTask* config = oslConfigTask::GetInstance(&status))
        config->Start();
    if (WinAudioTask* audio = WinAudioTask::GetInstance(&status))
        audio->Start();
    SshProtocol_Register();
    RmanTask::GetInstance(&status);
}

void StopTasks()
{
    oslStatus status = OSL_OK;
    RmanTask::DeleteInstance();
    if (WinAudioTask* audio = WinAudioTask::GetInstance(&status)) {
        audio->End();
        delete audio;
    }
    if (oslConfigTask* config = oslConfigTask::GetInstance(&status)) {
        config->End();
        delete config;
    }
    if (oslSerialTask* serial = oslSerialTask::GetInstance(&status)) {
        serial->End();
        delete serial;
    }
    if (oslRepository* repository = oslRepository::GetInstance(&status))
        delete repository;
}

void ReleaseConsoleTask()
{
    oslStatus status = OSL_OK;
    chmap_SetMessageSink(nullptr);   // the maps outlive the console
    if (oslConsoleTask* console = oslConsoleTask::GetInstance(&status)) {
        console->End();
        delete console;
    }
}
