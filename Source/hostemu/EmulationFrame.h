// The frame every host emulation (HP 2392, IBM 3270, IBM 5250) is made of: the host object with its terminal
// table and the terminal side (transport, Vorn library, converters) that its builder made, the telnet events of
// OnHost with the sessions' coming and going, the sessions of the terminals and the host connection of the
// start, and the entries of the Vorn library. An emulation supplies its traits and only what is its own: its
// data stream (the session class), the conversion of its screens and replies, and its console.
//
// Traits (one struct per emulation):
//   Emulation, Session, Cfg, Builder, ScreenConverter, ResponseConverter, Telnet: the emulation's classes.
//   NAME: the emulation's short name; TEXTS: its EmulationTexts.
//   static bool UsesTelnet(Cfg&): the configuration selects the telnet connection (the only one built).
//   static Session* MakeSession(Emulation&, terminal, session, TerminalBase*): a new telnet session (null when
//       it cannot be made).
//   static Telnet* MakeTelnet(Emulation&, application): the emulation's telnet host object.
//   static auto& Stream(Session&): the session's data stream (OnClose, OnRefresh, OnStatus, Status,
//       SetDebugLevel, DebugLevel).
//   static void OnData / OnAttach / OnStatus / OnError (Session&, data, length): the events whose calls differ.
//   static void Build(Builder&, Cfg*, Console*): the builder's build for this emulation.
//   DEFAULT_TYPE: the terminal type without a configuration.
// The frame's operations are defined in EmulationFrameImpl.h; each emulation's .cpp includes it and
// instantiates the frame for its traits (its header declares that instantiation extern).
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

// What the emulations print (and at which debug level) where the frame's steps are the same.
struct EmulationTexts {
    const char* title;                   // the Vorn library's waiting screen: "3274 Emulation"
    const char* started;                 // "3274 Emulator started\n"
    const char* noConnection;            // the terminal side never connected ("%s": the transport's name)
    bool printEmulationStarted;          // "Emulation started.\n" at the end of the start
    const char* notReady;                // the build without its parts (null: nothing printed)
    const char* noTelnet;                // a configuration without telnet (null: it always has telnet)
    const char* addTerminalError;        // "Error Adding Terminal [T%d]\n"
    const char* maxSessions;             // "Maximum Sessions Exceeded [T%d]"
    const char* sessionFailed;           // a session whose data stream could not be set up (null: nothing)
    const char* unknownEvent;            // "Unknown Host Operation Type Received. Data Ignored"
    const char* eventTraceEnd;           // after "[OnHost-Data T%d S%d]": " " or "\n "
    uint8_t eventTraceLevel[6];          // the trace level of each HostEvent
    // A new session's debug level: from session 0 (traced "Session debug level=%d\n" at that level), or, when
    // 0, the emulation's own level when it is not 0.
    uint8_t sessionLevelTraceLevel;
    // Time stamps: the local date ("%.24s" of ctime) or the seconds; "OnHost(End)" or "OnHost(end)"; the
    // start stamp before the session is looked up (it is then printed for every event of a taken terminal).
    bool stampAsDate;
    const char* stampEnd;
    bool stampBeforeLookup;
    bool controlActiveWhenClosed;        // TerminalClosed makes session 0 the active one
    char screenConsoleLetter;            // the console's letter for the screen converter: 'S' or 'N'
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
    // A telnet event for a session of the terminal. An attach makes the session when it is new; the other
    // events for a session that does not exist are dropped.
    oslStatus OnHost(uint16_t terminal, int8_t session, HostEvent event, const uint8_t* data,
                     uint32_t length) override;

    // TerminalProtocolCbIntf
    const char* GetApplicationName() override;
    const char* GetName() override { return Traits::NAME; }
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
