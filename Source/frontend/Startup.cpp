#include "frontend/Startup.h"

#include <atomic>
#include <cstdio>
#include <new>

#include "connections/RmanTask.h"
#include "connections/ssh/SshProtocol.h"
#include "connections/zv/C802Stack.h"
#include "connections/zv/Cell802Protocol.h"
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
#include "foundation/serial/oslSerialSettings.h"
#include "foundation/serial/oslSerialTask.h"
#include "frontend/Calculator.h"
#include "frontend/CustomCharacters.h"
#include "frontend/Indicators.h"
#include "frontend/MainWindow.h"
#include "frontend/SecurityRights.h"
#include "frontend/SystemMonitorTask.h"
#include "frontend/pmgr/PresentationMgr.h"
#include "frontend/scanner/Scanner.h"
#include "frontend/scanner/SerialScanner.h"
#include "hostemu/2392/EmulationProtocol2392.h"
#include "hostemu/3270/EmulationProtocol3274.h"
#include "hostemu/5250/EmulationProtocol5250.h"

namespace {

// 0 once a scanner owns the port (whatever became of the scanner afterwards); else the port stays the caller's.
oslStatus AddSerialScanner(oslSerialPort* port, uint32_t charset)
{
    ScannerTask* scanners = ScannerTask::GetInstance();
    if (!scanners)
        return OSL_OUT_OF_MEMORY;
    oslStatus status = OSL_OK;
    auto* scanner = new (std::nothrow) SerialScanner(port, static_cast<uint16_t>(charset), &status);
    if (!scanner)
        return OSL_OUT_OF_MEMORY;
    if (status != OSL_OK)
        delete scanner;   // and the port with it
    else
        scanners->AddScanner(scanner);   // deletes the scanner when it cannot keep it
    return OSL_OK;
}

}  // namespace

namespace {

// The serial task and the serial services ask their questions with the main window's message box; the serial
// task's periodic low-memory test is the system monitor's.
class FrontEndSerialLinks : public oslSerialTaskLinks {
public:
    oslStatus MessagePopup(const char* text, uint32_t length, uint32_t kind) override
    {
        return ::MessagePopup(text, length, kind);
    }
    oslStatus IsLowMemory(bool* low) override { return SystemMonitorTask::TestLowMemory(low); }
};

FrontEndSerialLinks g_serialLinks;

}  // namespace

void SetupSerialPorts()
{
    oslSerialTask::SetLinks(&g_serialLinks);
    oslStatus status = OSL_OK;
    oslConsoleTask* console = oslConsoleTask::GetInstance(&status);
    oslSerialTask* serial = oslSerialTask::GetInstance(&status);

    const uint32_t count = oslSerialPort::GetDeviceCount();
    for (uint32_t i = 1; i <= count; ++i) {
        const oslSerialPortSettings s = oslSerial_ReadPortSettings(i);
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
        case SERIAL_MODE_SCANNER:
            handed = AddSerialScanner(port, s.charset);
            break;
        default:
            // Any other mode has no service.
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

namespace {

// The services' start and stop steps. A start step creates the service (its GetInstance never starts a thread)
// and starts it; its result is the first failure. A stop step ends what the start step began.
template <class Service>
oslStatus StartService()
{
    oslStatus status = OSL_OK;
    Service* service = Service::GetInstance(&status);
    if (!service)
        return status != OSL_OK ? status : OSL_OUT_OF_MEMORY;
    if (status != OSL_OK)
        return status;
    return service->Start();
}

// A service that is not running (never started, or its start failed) has nothing to end.
template <class Service>
oslStatus EndService()
{
    oslStatus status = OSL_OK;
    Service* service = Service::GetInstance(&status);
    if (!service || !service->IsRunning())
        return OSL_OK;
    return service->End();
}

// A service whose thread did not end in time is left alone: deleting it would free what that thread still uses.
template <class Service>
oslStatus EndAndDeleteService()
{
    const oslStatus ended = EndService<Service>();
    if (ended == OSL_TIMED_OUT)
        return ended;
    oslStatus status = OSL_OK;
    delete Service::GetInstance(&status);
    return ended;
}

oslStatus BuildUnicodeProperties()
{
    return UnicodeProperties_Build() == 0 ? OSL_OK : OSL_OUT_OF_MEMORY;
}

oslStatus OpenRepository()
{
    oslStatus status = OSL_OK;
    return oslRepository::GetInstance(&status) ? status : OSL_OUT_OF_MEMORY;
}

oslStatus DeleteRepository()
{
    oslStatus status = OSL_OK;
    delete oslRepository::GetInstance(&status);
    return OSL_OK;
}

oslStatus StartSerialPorts()
{
    SetupSerialPorts();
    oslStatus consoleStatus = OSL_OK, serialStatus = OSL_OK;
    oslConsoleTask* console = oslConsoleTask::GetInstance(&consoleStatus);
    oslSerialTask* serial = oslSerialTask::GetInstance(&serialStatus);
    if (!console || !console->IsRunning())
        return consoleStatus != OSL_OK ? consoleStatus : OSL_SERVICE_UNAVAILABLE;
    if (!serial || !serial->IsRunning())
        return serialStatus != OSL_OK ? serialStatus : OSL_SERVICE_UNAVAILABLE;
    return OSL_OK;
}

// From here on the character maps report on the debug console; until now their messages went to the platform's
// debug output, the console having no line yet. ReleaseConsoleTask takes them back.
oslStatus RouteMapMessages()
{
    chmap_SetMessageSink(oslConsole_PrintText);
    return OSL_OK;
}

oslStatus StartRadioManager()
{
    SshProtocol_Register();
    EmulationProtocol3274_Register();
    EmulationProtocol5250_Register();
    EmulationProtocol2392_Register();
    Cell802Protocol::Register();
    oslStatus status = OSL_OK;
    RmanTask* rman = RmanTask::GetInstance(&status);
    if (!rman)
        return status != OSL_OK ? status : OSL_OUT_OF_MEMORY;
    if (status != OSL_OK)
        return status;
    return rman->IsRunning() ? OSL_OK : rman->Start();
}

// Its deletion stops its thread.
oslStatus DeleteRadioManager()
{
    RmanTask::DeleteInstance();
    return OSL_OK;
}

// Its creation starts its thread.
oslStatus StartSystemMonitor()
{
    oslStatus status = OSL_OK;
    SystemMonitorTask* monitor = SystemMonitorTask::GetInstance(&status);
    if (!monitor)
        return status != OSL_OK ? status : OSL_OUT_OF_MEMORY;
    return status != OSL_OK ? status : (monitor->IsRunning() ? OSL_OK : monitor->Start());
}

oslStatus DestroyStackObject()
{
    DestroyC802StackObject();
    return OSL_OK;
}

// Made before any task, so that the serial ports can hand it their scanners; started after every other service.
oslStatus CreateScannerTask()
{
    return ScannerTask::GetInstance() ? OSL_OK : OSL_OUT_OF_MEMORY;
}

oslStatus StartScanners()
{
    ScannerTask* scanners = ScannerTask::Peek();
    return scanners ? scanners->Start() : OSL_SERVICE_UNAVAILABLE;
}

oslStatus EndAndDeleteScannerTask()
{
    if (ScannerTask* scanners = ScannerTask::Peek()) {
        scanners->End();
        delete scanners;
    }
    return OSL_OK;
}

// The start level is set before the service's thread runs, so that nothing started after it reads an old one.
oslStatus StartSecurityPopUp()
{
    Security_ApplyStartLevel();
    return StartService<SecurityPopUp>();
}

struct StartupService {
    const char* name;          // as the debug console reports it
    oslStatus (*start)();
    oslStatus (*stop)();       // null: left running to the end of the program, or released elsewhere
};

// The program's services in their start order; StopTasks walks the table backwards. One line per service.
const StartupService kServices[] = {
    // Reads the radio link's settings and takes the resume notices of the power messages (made just before the
    // walk). The first 802.ZV session builds the stack; deleting the object, last of all, tears it down.
    {"C802StackObject", CreateC802StackObject, DestroyStackObject},
    {"ScannerTask", CreateScannerTask, EndAndDeleteScannerTask},
    {"Unicode properties", BuildUnicodeProperties, nullptr},
    {"character maps", ini_chs, nullptr},
    {"oslRepository", OpenRepository, DeleteRepository},
    {"serial ports", StartSerialPorts, EndAndDeleteService<oslSerialTask>},   // the console: ReleaseConsoleTask
    {"character map messages", RouteMapMessages, nullptr},
    // Ended before the console goes, which it reports to.
    {"SystemMonitorTask", StartSystemMonitor, EndAndDeleteService<SystemMonitorTask>},
    // Before the sessions, whose windows label its soft keys; ended, not deleted: the others call it to the end.
    {"Indicators", StartService<Indicators>, EndService<Indicators>},
    {"oslConfigTask", StartService<oslConfigTask>, EndAndDeleteService<oslConfigTask>},
    {"WinAudioTask", StartService<WinAudioTask>, EndAndDeleteService<WinAudioTask>},
    {"RmanTask", StartRadioManager, DeleteRadioManager},
    // Its thread starts the sessions; its End closes them, before the radio manager goes.
    {"PresentationMgr", StartService<PresentationMgr>, EndAndDeleteService<PresentationMgr>},
    // The pop-up tools: ended first at shut-down (an open dialog is closed), kept until the program exits.
    {"CustomCharacters", StartService<CustomCharacters>, EndService<CustomCharacters>},
    {"Calculator", StartService<Calculator>, EndService<Calculator>},
    {"SecurityPopUp", StartSecurityPopUp, EndService<SecurityPopUp>},
    {"scanners", StartScanners, nullptr},
};

std::atomic<StartupTraceHook> g_trace{nullptr};

void Trace(const char* name, bool starting)
{
    if (StartupTraceHook hook = g_trace.load())
        hook(name, starting);
}

void ReportFailure(const char* name, const char* what, oslStatus status)
{
    char line[160];
    std::snprintf(line, sizeof line, "Startup: %s %s: %s(%d)\r\n", name, what, oslStatusName(status),
                  static_cast<int>(status));
    oslConsole_PrintText(line);
}

}  // namespace

void CreateTasks()
{
    // Failures are reported once the walk is over: the first services start before the console exists.
    oslStatus failed[sizeof kServices / sizeof kServices[0]];
    for (size_t i = 0; i < sizeof kServices / sizeof kServices[0]; ++i) {
        Trace(kServices[i].name, true);
        failed[i] = kServices[i].start();
    }
    for (size_t i = 0; i < sizeof kServices / sizeof kServices[0]; ++i)
        if (failed[i] != OSL_OK)
            ReportFailure(kServices[i].name, "failed to start", failed[i]);
}

void StopTasks()
{
    for (size_t i = sizeof kServices / sizeof kServices[0]; i-- > 0;) {
        if (!kServices[i].stop)
            continue;
        Trace(kServices[i].name, false);
        const oslStatus status = kServices[i].stop();
        if (status != OSL_OK)
            ReportFailure(kServices[i].name, "did not stop", status);
    }
}

void Startup_SetTraceHook(StartupTraceHook hook)
{
    g_trace.store(hook);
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
