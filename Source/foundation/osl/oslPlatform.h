// Plain-function wrappers over the platform (threads, mutexes, event semaphores, clock, device model).
// Results are 0 for success and 1 for failure unless stated. Platform handles are opaque here, so callers need
// no platform header.
#pragma once

#include "foundation/osl/SharedCountingEventSemaphore.h"
#include "foundation/util/oslStatus.h"

#include <cstdint>
#include <string>

typedef void* osl_Handle;
typedef unsigned long(__stdcall* osl_ThreadEntry)(void* parameter);
struct _SECURITY_ATTRIBUTES;

// No time limit for osl_TakeMutex and osl_WaitEventSem.
constexpr uint32_t OSL_WAIT_FOREVER = 0xFFFFFFFFu;

// Signalled with count 1 when startClear is 0, clear otherwise. 2 when it cannot be allocated; 1 when its event
// does not exist (the object is still returned and must be deleted).
oslStatus osl_CreateEventSem(uint32_t startClear, CountingEventSemaphoreIntf** semaphore);
oslStatus osl_DeleteEventSem(CountingEventSemaphoreIntf* semaphore);
oslStatus osl_SignalEventSem(CountingEventSemaphoreIntf* semaphore);
oslStatus osl_ResetEventSem(CountingEventSemaphoreIntf* semaphore);
oslStatus osl_WaitEventSem(CountingEventSemaphoreIntf* semaphore, uint32_t ms);

oslStatus osl_CreateMutex(int owned, osl_Handle* handle);
// 3 for a null out-parameter.
oslStatus osl_CreateUnownedMutex(osl_Handle* handle);
// ms: OSL_WAIT_FOREVER (-1) for no limit. 0 when acquired, also when the previous owner abandoned it.
oslStatus osl_TakeMutex(osl_Handle handle, uint32_t ms);
oslStatus osl_GiveMutex(osl_Handle handle);
oslStatus osl_CloseHandle(osl_Handle handle);
// Length, a descriptor converted from the program's descriptor text, not inheritable. The caller frees the
// descriptor (LocalFree).
oslStatus osl_InitSecurityAttributes(struct _SECURITY_ATTRIBUTES* attributes);

// The stack every thread of the program reserves (window threads and library threads aside, which keep the
// program's default). The deepest use measured (tools/stack-use.py on the running program with ten sessions
// logging in, on the host-to-screen benchmarks over telnet, TCP direct and SSH, and on the test programs of the
// ANSI and Vorn sessions, the SSH connection and the 3270 emulation) was 24 KiB: this is ten times that.
constexpr uint32_t OSL_THREAD_STACK_RESERVE = 256 * 1024;

// The first call of every thread the program creates (the thread entries of oslThread and osl_StartThread, the
// window threads, the serial readers and the library threads call it). It gives the part of the thread's stack
// below the caller's frame back to the platform, less a margin: Wine commits a new thread's stack and touches
// nearly a megabyte of it before the entry runs, whatever size the stack was given, so without this every thread
// would hold that much private memory. Pages given back come again, zeroed, when the thread reaches them. Where
// the platform commits stacks as they grow (Windows) there is nothing below the frame to give back. The name
// (ASCII, not kept) becomes the thread's description, which debuggers and the platform's process lists show.
void osl_ThreadStarted(const char* name);

// Creates a running thread with OSL_THREAD_STACK_RESERVE of stack (a larger stackSize is taken as the
// reserve). The name and the unused word are not used; a non-zero Win32 priority is applied.
oslStatus osl_StartThread(const char* name, int priority, uint32_t stackSize, uint32_t unused, osl_ThreadEntry entry,
                          void* parameter, osl_Handle* handle);
// 3 for a null out-parameter.
oslStatus osl_GetThreadId(uint32_t* id);
oslStatus osl_Sleep(uint32_t ms);
// Waits at most boundMs for a thread that was asked to end. A thread that has not ended by then is reported,
// "thread \"<name>\" did not end within <bound> ms; left running", on the trace sink and the standard error,
// and left as it is: no thread is ever ended by force, since a thread ended in the middle of a platform call
// leaves its locks taken and its heap blocks half made. Its owner must then keep (leak) everything the thread
// may still use. While it waits, a calling thread that owns windows goes on answering the messages other
// threads send to them, so a thread that is itself waiting on one of those windows (a child window's thread
// destroying its window, say) can finish. True when the thread has ended; a null handle counts as ended, the
// calling thread itself never does.
bool osl_JoinThread(osl_Handle thread, uint32_t boundMs, const char* name);
// The report of osl_JoinThread alone, for a wait of the caller's own that ran out.
void osl_ReportThreadLeft(const char* name, uint32_t boundMs);
// How many threads were reported and left running since the program started (diagnostics and tests).
uint32_t osl_ThreadsLeftRunning();

// The C run-time clock (1000 per second, from program start), as an unsigned value that wraps at 2^32.
// Differences of two readings are taken in unsigned arithmetic.
uint32_t osl_Clock();
uint32_t osl_ClockToMs(uint32_t clock);

// Compares the registry text "Model" under HKLM\HARDWARE\DESCRIPTION\System\QELID with the names of the two
// handheld models (codes 89 and 90 of the device-model table); 206 (desktop PC) when missing, unreadable or
// neither.
uint8_t osl_GetDeviceModel();
// The comparison itself, for a model text already read (null gives 206).
uint8_t osl_DeviceModelFromText(const char* modelText);

// The full path of a file in the program's own directory (where the data file, the key-map file and the
// optional libraries lie); empty when the program's path cannot be had.
std::wstring osl_PathBesideProgram(const wchar_t* name);
