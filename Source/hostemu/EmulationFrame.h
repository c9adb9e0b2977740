// The frame every host emulation (HP 2392, IBM 3270, IBM 5250) is made of: the host object with its terminal
// table and the terminal side (transport, Vorn library, converters) that its builder made, the telnet events of
// OnHost with the sessions' coming and going, the sessions of the terminals and the host connection of the
// start, and the entries of the Vorn library. An emulation supplies its traits and only what is its own: its
// data stream (the session class), the conversion of its screens and replies, and its console.
//
// Its traits are an EmulationTraits over the emulation's classes; the emulation's .cpp defines the traits'
// three members (its texts, how a session and the telnet host object are made), includes EmulationFrameImpl.h
// and instantiates the frame (its header declares that instantiation extern). A session class offers Stream()
// (its data stream: OnConnected, OnClose, OnRefresh, OnStatus, OnError, Status, SetDebugLevel, DebugLevel),
// OnData for the telnet engine's bytes, and IsActive.
#pragma once

#include <cstdint>

#include "hostemu/EmulationEntry.h"
#include "hostemu/HostBase.h"
#include "hostemu/TerminalManagerBase.h"
#include "hostemu/TerminalProtocolIntf.h"

// The terminal table of an emulation; it knows its emulation.
template <class Emulation>
class EmulationManager : public TMGRWithLookup {
public:
    EmulationManager(Emulation* emulation, uint32_t lookupCapacity, uint16_t first, uint16_t count,
                     int8_t maxSessions)
        : TMGRWithLookup(lookupCapacity, first, count, maxSessions, 1, 1), m_emulation(emulation)
    {
    }
    Emulation* GetEmulation() const { return m_emulation; }

private:
    Emulation* m_emulation;
};

// What the emulations print (and at which debug level) where the frame's steps are the same; a value left out
// is the one most emulations have.
struct EmulationTexts {
    const char* name = nullptr;                  // the emulation's short name: "3274"
    const char* defaultTerminalType = nullptr;   // the connection's name without a configuration
    const char* title = nullptr;                 // the Vorn library's waiting screen: "3274 Emulation"
    const char* started = nullptr;               // "3274 Emulator started\n"
    const char* noConnection = "\nNo Connection to %s\n";  // the terminal side never connected (the transport)
    bool printEmulationStarted = true;           // "Emulation started.\n" at the end of the start
    bool buildByLibraryName = false;             // the builder's BuildFor picks the build by the library name
    const char* notReady = nullptr;              // the build without its parts, mark-time service included
    const char* noTelnet = nullptr;              // a configuration without telnet
    const char* addTerminalError = "Error Adding Terminal [T%d]\n";
    const char* maxSessions = "Maximum Sessions Exceeded [T%d]";
    const char* sessionFailed = nullptr;         // a session whose data stream could not be set up
    const char* unknownEvent = "Unknown Host Operation Type Received. Data Ignored";
    const char* eventTraceEnd = " ";             // after "[OnHost-Data T%d S%d]"
    uint8_t eventTraceLevel[6] = {5, 4, 4, 4, 3, 3};  // the trace level of each HostEvent
    // A new session's debug level: from session 0 (traced "Session debug level=%d\n" at this level), or, when
    // 0, the emulation's own level when that is not 0.
    uint8_t sessionLevelTraceLevel = 3;
    // Time stamps: the local date ("%.24s" of ctime) or the seconds; the end stamp of OnHost; the start stamp
    // before the session is looked up (then for every event of a taken terminal).
    bool stampAsDate = false;
    const char* stampEnd = "OnHost(End)";
    bool stampBeforeLookup = false;
    bool controlActiveWhenClosed = true;         // TerminalClosed makes session 0 the active one
    char screenConsoleLetter = 'N';              // the console's letter for the screen converter
    bool traceConsole = false;                   // "OnConsole (%d bytes): %s\n" at level 1 first
};

// The classes an emulation is made of, and the three members each emulation defines for them.
template <class EmulationT, class SessionT, class ManagerT, class CfgT, class BuilderT, class ScreenConverterT,
          class ResponseConverterT, class TelnetT>
struct EmulationTraits {
    using Emulation = EmulationT;
    using Session = SessionT;
    using Manager = ManagerT;
    using Cfg = CfgT;
    using Builder = BuilderT;
    using ScreenConverter = ScreenConverterT;
    using ResponseConverter = ResponseConverterT;
    using Telnet = TelnetT;

    static const EmulationTexts TEXTS;
    // A new telnet session (null when it cannot be made).
    static SessionT* MakeSession(EmulationT& emulation, uint16_t terminal, int8_t session,
                                 TerminalBase* terminalObject);
    // The emulation's telnet host object.
    static TelnetT* MakeTelnet(EmulationT& emulation, uint8_t application);
};

template <class Traits>
class EmulationFrame : public HostBase, public TerminalProtocolCbIntf {
public:
    using Emulation = typename Traits::Emulation;
    using Session = typename Traits::Session;
    using Manager = typename Traits::Manager;
    using Cfg = typename Traits::Cfg;
    using Builder = typename Traits::Builder;
    using Taken = TakenSessionTerminal<Session>;

    // The host part (lock, event, terminal range, console), Winsock, the emulation's debug printer and its
    // configuration for the terminal range.
    EmulationFrame(int consoleId, const char* name, uint8_t application);
    ~EmulationFrame() override;

    // Takes the transport, the library and both converters from the builder, registers the emulation with the
    // library and makes the terminals: 0 when all is there.
    oslStatus BuildTerminalCommunication(Builder* builder);

    oslStatus Run(int argc, char** argv) override;
    // A console command, under the host lock: the commands every emulation takes alike (ForwardConsole), then
    // the emulation's own (OwnConsole).
    int OnConsole(const char* command, int length) override;
    // The IBM emulations have no mark-time service, so no timed events.
    void OnMarkTime(int32_t userValue, int32_t eventId) override {}
    // A telnet event for a session of the terminal. An attach makes the session when it is new; the other
    // events for a session that does not exist are dropped.
    oslStatus OnHost(uint16_t terminal, int8_t session, HostEvent event, const uint8_t* data,
                     uint32_t length) override;

    // TerminalProtocolCbIntf
    const char* GetApplicationName() override;
    const char* GetName() override;
    // The library asks for the terminal's screen: host to Vorn, under the host lock.
    oslStatus ReceiveFromEmulation(uint16_t index) override;
    // The library hands over the terminal's reply: Vorn to host, under the host lock.
    oslStatus SendToEmulation(uint16_t index) override;
    // Closes the terminal's host sessions and deletes its user sessions.
    oslStatus TerminalClosed(uint16_t terminal) override;
    oslStatus LockLibrary() override;
    oslStatus UnlockLibrary() override;

    Cfg* Configuration() { return m_cfg; }
    uint16_t TerminalBaseNumber() const { return m_terminalBase; }
    TerminalManagerBase* GetManager() { return m_manager; }
    DebugBase* Debug() { return m_debug; }

protected:
    // The screen of the terminal's active session into the library's host screen record (index: counted from
    // 1 as the library counts).
    virtual oslStatus HostScreenToVorn(uint16_t index) = 0;
    // The library's response screen of the terminal into its active session, and on to the host.
    virtual oslStatus VornReplyToHost(uint16_t index) = 0;
    // The terminals are made: what the emulation sets up from its configuration.
    virtual void OnTerminalsMade() {}
    // The emulation's own console commands (text: the whole command).
    virtual void OwnConsole(const char* text, int length) = 0;

    // The telnet control session, session 0, that every terminal starts with; the telnet engine attaches the
    // host sessions.
    SessionBase* CreateTerminalSession(uint16_t terminal) override;
    void SetSessionDebugLevel(SessionBase* session, uint32_t level) override;
    ConnectBase* CreateConnection() override;
    const char* GetConnectionName() override;

    // A session whose data stream could be set up, or null.
    Session* NewSession(uint16_t terminal, int8_t session, TerminalBase* terminalObject);
    // Ends the host connection first (its network thread enters the emulation), then frees what the builder
    // made, the terminals and the configuration. Each emulation calls it first in its destructor, while all of
    // it still exists; the frame's destructor calls it again (it finds nothing left).
    void EndEmulation();
    uint16_t LibraryIndex(uint16_t terminal) const { return static_cast<uint16_t>(terminal - m_terminalBase); }
    // With time stamping on: "<operation>-Timestamp:<time>".
    void Stamp(const char* operation);
    // The console commands every emulation takes alike: C the telnet engine, P the transport, R the response
    // converter, the screen converter's letter, T the Vorn library (each the rest of the text); V or v the
    // version, t toggles time stamping. False for any other command.
    bool ForwardConsole(const char* text, int length);
    // Gives the level to every session of the terminals first to last, and says so: for all terminals (the
    // emulation's own level is the caller's), for one, or for the range.
    void SetTerminalLevels(bool allTerminals, uint32_t first, uint32_t last, uint32_t level);
    // The configuration selects the telnet connection (the IBM emulations have no other).
    bool UsesTelnet();
    // The session a reply of the terminal goes to: the shown one, or, when none is shown, the control session,
    // shown from now on. Null, reported, when the terminal was not taken or has no session.
    Session* ReplySession(Taken& taken, uint16_t terminal);
    // Hands a command line to the telnet engine for the terminal's control session, which is shown from now
    // on. The terminal is given back first: the engine may attach a session.
    void ToControlSession(Taken& taken, uint16_t terminal, int8_t session, const char* command);

    Manager* m_manager = nullptr;
    DebugBase* m_debug = nullptr;
    typename Traits::ResponseConverter* m_responseConverter = nullptr;
    typename Traits::ScreenConverter* m_screenConverter = nullptr;
    TerminalProtocolIntf* m_library = nullptr;
    TerminalTransportIntf* m_transport = nullptr;
    Cfg* m_cfg = nullptr;
    uint8_t m_timestamping = 0;
    uint16_t m_terminalBase = 0;
    typename Traits::Telnet* m_telnet = nullptr;  // the connection (owned through HostBase)

private:
    // A new session for an attach, added to the terminal with its debug level.
    oslStatus AttachSession(Taken& taken, uint16_t terminal, int8_t session, Session** made);
    void Trace(HostEvent event, const char* name, uint16_t terminal, int8_t session);
    void Dispatch(Taken& taken, uint16_t terminal, int8_t session, Session& s, HostEvent event,
                  const uint8_t* data, uint32_t length);
};
