// The ordered start and stop of the program's long-lived services.
#pragma once

#include "foundation/util/oslStatus.h"

// Creates and starts the services in their fixed order, one row of the service table each (the radio stack's
// power-event object, character properties, character maps, configuration repository, serial ports with the
// console and serial tasks, system monitor, indicator bar, configuration task, audio task, radio manager,
// presentation manager, custom-character picker, calculator, the security level). A service that fails to start
// does not stop the others; each failure is reported on the debug console ("Startup: <service> failed to start:
// <result>").
void CreateTasks();

// Opens the serial ports that `serial.<i>.mode` gives to the serial task or the console, then starts the
// console task and the serial task.
void SetupSerialPorts();

// Walks the service table backwards, stopping and deleting what each row started (the character maps and
// properties stay); a stop that fails is reported on the debug console ("Startup: <service> did not stop: ...").
void StopTasks();

// Told the name of each service just before the walks start or stop it (tests follow the order with it).
typedef void (*StartupTraceHook)(const char* service, bool starting);
void Startup_SetTraceHook(StartupTraceHook hook);

// Console task: End, then delete; runs last of all, after StopTasks.
void ReleaseConsoleTask();

// The serial-port modes of `serial.<i>.mode`.
enum : uint32_t {
    SERIAL_MODE_DISABLED = 0,
    SERIAL_MODE_SERIAL = 1,
    SERIAL_MODE_CONSOLE = 2,
    SERIAL_MODE_PRINTER = 3,
    SERIAL_MODE_RFMODEM = 4,
    SERIAL_MODE_PRINTSERVER = 5,
    SERIAL_MODE_SCANNER = 6,
};
