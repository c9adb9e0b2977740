// Base of every host emulation object (HP 2392, IBM 3270, IBM 5250): its host lock, event, console and
// terminal range, and the start-up sequence that the three emulations follow.
//
// Lock order (foundation/osl/oslLockOrder.h): the host lock is taken by the emulation's own threads (the
// terminal thread that passes the Vorn session's sends on, the telnet network thread, the mark-time thread, the
// console), never under the radio manager's locks; no thread that holds it calls into the radio manager (towards
// the session the emulation only calls the session's receiver, which queues and returns). The terminal table
// mutex of the terminal manager and the mutexes of the host table come after the host lock. The emulation's
// start (Run) holds the host lock for seconds (host connection set-up), on the terminal thread (see
// connections/EmulationProtocol.h).
//
// Every take of the host lock is bounded: a taker that has not got it after LOCK_WAIT_MS reports the label of
// the holder and gets 5 "Timed Out", and does without (its entry answers 5).
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/console/Console.h"
#include "foundation/osl/oslPlatform.h"
#include "foundation/util/oslStatus.h"

class ConnectBase;
class DebugBase;
class HostMarkTime;
class SessionBase;
class TerminalBase;
class TerminalManagerBase;
class TerminalProtocolIntf;
class TerminalTransportIntf;

// The events a telnet host object hands to its emulation's OnHost, numbered as the telnet host engine numbers
// them.
enum class HostEvent : int32_t {
    Data = 0,     // host bytes for the session
    Attach = 1,   // the session was connected (IBM 3270: a 4-byte word, 1 for an SCS session)
    Detach = 2,   // the session was closed
    Refresh = 3,  // the session is now the one the terminal shows
    Status = 4,   // a HostStatusRecord
    Error = 5,    // a HostStatusRecord naming what failed
};

// The record of a HostEvent::Status or HostEvent::Error event (12 bytes).
struct HostStatusRecord {
    uint32_t primary;
    uint32_t secondary;
    uint32_t type;  // 12: end of a host record; 14: data queued for a session that is not the shown one
};

// What the start-up sequence needs of an emulation (HostBase::RunStartup).
struct HostRunParts {
    TerminalManagerBase* manager;
    TerminalTransportIntf* transport;
    TerminalProtocolIntf* library;
    DebugBase* debug;              // the emulation's debug object (level 1 messages)
    const char* title;             // "3274 Emulation"
    const char* startedText;       // "3274 Emulator started\n"
    const char* noConnectionText;  // "\nNo Connection to %s\n" (with the transport's name)
    bool printEmulationStarted;    // "Emulation started.\n" at the end
};

class HostBase : public ConsoleCmdIntf {
public:
    // Creates the host lock and the event, reads the terminal range, then creates the console connection
    // under the name (registered with the console task when there is one). The console id is not used.
    HostBase(int consoleId, const char* name, uint8_t application);

    int OnConsole(const char* command, int length) override = 0;
    // Clears the running flag; deletes the console, the connection, the lock, the event and the mark-time
    // service.
    virtual ~HostBase();
    HostBase(const HostBase&) = delete;
    HostBase& operator=(const HostBase&) = delete;

    virtual void SignalEvent();
    virtual void WaitEvent();
    // A telnet event for the terminal's session.
    virtual oslStatus OnHost(uint16_t terminal, int8_t session, HostEvent event, const uint8_t* data,
                             uint32_t length) = 0;
    virtual void OnMarkTime(int32_t userValue, int32_t eventId) = 0;
    // The emulation's start; the radio manager's emulation protocol calls it with no arguments.
    virtual oslStatus Run(int argc, char** argv) = 0;

    // Takes the host lock within the lock wait and records the label as holder: 0. When the wait runs out the
    // failure is reported on the console with the label of the current holder, and the result is 5; the caller
    // then holds nothing and must not give the lock back.
    oslStatus SemaphoreTake(const char* label);
    void SemaphoreGive(const char* label);
    // Sleeps in steps of one second until the running flag is set (or the emulation is being destroyed); 1.
    int WaitUntilRunning();
    bool IsRunning() const { return m_running.load() != 0; }
    void GetTerminalRange(uint16_t* first, uint16_t* last) const;
    // Ends the threads of the host connection (the telnet engine's network thread), each with a bound. False
    // when one did not end: it was reported and left running, and the emulation must not be freed under it.
    bool EndThreads();
    uint8_t GetApplicationNumber() const { return m_application; }
    const char* GetHolderLabel() const;
    // Takes that ran out of time so far (all takers together).
    uint32_t GetLockFailures() const { return m_lockFailures.load(); }

    Console* GetConsole() { return m_console; }
    ConnectBase* GetConnection() { return m_connection; }
    HostMarkTime* GetMarkTime() { return m_markTime; }

    // How long a taker waits for the host lock (30 s): longer than any holder keeps it (the start holds it for
    // its whole set-up), so only a holder that is stuck makes a take fail.
    static constexpr uint32_t LOCK_WAIT_MS = 30000;
    // The pause between opening the host connection and starting to receive.
    static constexpr uint32_t HOST_START_PAUSE_MS = 2000;

protected:
    // The start-up sequence of every emulation; Run calls it with the emulation's parts. 0 once the host
    // connection runs; 22 when the terminal side never connected; 1 when the host connection was not opened.
    oslStatus RunStartup(const HostRunParts& parts, int argc, char** argv);
    // Steps of the sequence that differ between the emulations.
    // The telnet session object of a terminal, which is taken for the call (null: the emulation prints its own
    // message and the start stops).
    virtual SessionBase* CreateTerminalSession(uint16_t terminal) = 0;
    virtual void SetSessionDebugLevel(SessionBase* session, uint32_t level) {}
    // The emulation's telnet host object (null when it cannot be made).
    virtual ConnectBase* CreateConnection() = 0;
    // The name the host connection is opened with.
    virtual const char* GetConnectionName() = 0;

    // The mark-time service calls OnMarkTime: an emulation that sets one ends it (EndMarkTime) first thing in
    // its own destructor, while its OnMarkTime still exists.
    void SetMarkTime(HostMarkTime* markTime) { m_markTime = markTime; }
    void EndMarkTime();
    void SetLockWaitMs(uint32_t ms) { m_lockWaitMs = ms; }
    void Print(const char* format, ...);

    // Fields in the order of the frame's data model.
    osl_Handle m_mutex = nullptr;                  // the host lock (recursive for its holder)
    std::atomic<const char*> m_holder{nullptr};    // label of the current holder; null when free
    CountingEventSemaphoreIntf* m_event = nullptr;
    uint8_t m_application;
    uint16_t m_firstTerminal = 0;
    uint16_t m_lastTerminal = 0;
    std::atomic<int32_t> m_running{0};
    Console* m_console = nullptr;                  // owned
    ConnectBase* m_connection = nullptr;           // owned; null until Run creates it
    HostMarkTime* m_markTime = nullptr;            // owned; null unless the emulation needs one

private:
    std::atomic<bool> m_destroying{false};
    std::atomic<uint32_t> m_lockFailures{0};
    uint32_t m_lockWaitMs = LOCK_WAIT_MS;
};
