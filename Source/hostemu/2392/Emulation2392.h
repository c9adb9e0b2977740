// The HP 2392 emulation: serves the terminals of one Vorn session application (host type 102) as HP 2392
// block-mode terminals of a telnet host. For each terminal it keeps its 2392 sessions (session 0 is the telnet
// control session), shows their display through the Vorn library and applies the terminal's replies to the
// session and the host. Unlike the IBM emulations it owns a mark-time service: in character mode a session shows
// its display only when its display timer expires, so a burst of host output is shown once. Every entry takes
// the emulation's host lock under its own label.
#pragma once

#include <cstdint>

#include "hostemu/EmulationFrame.h"
#include "hostemu/2392/Cfg2392.h"

class HpScreenConverter2392;
class Sess2392;
class Sess2392Telnet;
class TermRespConverter2392;
class TerminalCommunicationBuilder2392;
class hp2392TelnetHost;
class Console;
class Emulation2392;

class Emul2392Manager : public EmulationManager<Emulation2392> {
public:
    using EmulationManager::EmulationManager;
};

struct Emulation2392Traits {
    using Emulation = Emulation2392;
    using Session = Sess2392Telnet;
    using Manager = Emul2392Manager;
    using Cfg = Cfg2392_QAV;
    using Builder = TerminalCommunicationBuilder2392;
    using ScreenConverter = HpScreenConverter2392;
    using ResponseConverter = TermRespConverter2392;
    using Telnet = hp2392TelnetHost;
    static constexpr const char* NAME = "2392";
    static constexpr const char* DEFAULT_TYPE = "HP2392";
    static constexpr EmulationTexts TEXTS = {
        .title = "2392 Emulation",
        .started = "2392 Emulator started\n",
        .noConnection = "\nNo Connection to %s\n",
        .printEmulationStarted = false,
        .notReady = "Configuration, debug or marktime not initialized.\n",
        .noTelnet = "2392/X.25 not supported.\n",
        .addTerminalError = "Error Adding Terminal [T%d]\n",
        .maxSessions = "Maximum Sessions Exceeded [T%d]",
        .sessionFailed = "Error Creating Telnet ReadQueue\n",
        .unknownEvent = "Unknown Host Operation Type Received. Data Ignored\n",
        .eventTraceEnd = "\n ",
        .eventTraceLevel = {5, 4, 4, 4, 3, 3},
        .sessionLevelTraceLevel = 2,
        .stampAsDate = false,
        .stampEnd = "OnHost(End)",
        .stampBeforeLookup = false,
        .controlActiveWhenClosed = true,
        .screenConsoleLetter = 'S',
    };
    static bool UsesTelnet(Cfg2392_QAV& cfg);
    // The build picked by the configuration's protocol library name.
    static void Build(TerminalCommunicationBuilder2392& builder, Cfg2392_QAV* cfg, Console* console);
    static Sess2392Telnet* MakeSession(Emulation2392& emulation, uint16_t terminal, int8_t session,
                                       TerminalBase* terminalObject);
    static hp2392TelnetHost* MakeTelnet(Emulation2392& emulation, uint8_t application);
    static Sess2392& Stream(Sess2392Telnet& session);
    static void OnData(Sess2392Telnet& session, const uint8_t* data, uint32_t length);
    static void OnAttach(Sess2392Telnet& session, const uint8_t* data, uint32_t length);
    static void OnStatus(Sess2392Telnet& session, const uint8_t* data, uint32_t length);
    static void OnError(Sess2392Telnet& session, const uint8_t* data, uint32_t length);
};

// Instantiated in Emulation2392.cpp.
extern template class EmulationFrame<Emulation2392Traits>;

class Emulation2392 : public EmulationFrame<Emulation2392Traits> {
public:
    Emulation2392(int consoleId, const char* name, uint8_t application);
    ~Emulation2392() override;

    // HostBase
    int OnConsole(const char* command, int length) override;
    void OnMarkTime(int32_t userValue, int32_t terminal) override;
    // The host lock for the display timer (label "MarkTimeThread"): 0, or 5 when it could not be had.
    virtual oslStatus LockMarkTime();
    virtual void UnlockMarkTime();

    // TerminalProtocolCbIntf
    oslStatus TerminalInitialized(uint16_t terminal) override;
    oslStatus GetConnectionInfo(uint16_t terminal, char* buffer, int size) override;

    // What the sessions and the telnet host ask of the emulation (emulation terminal numbers).
    int32_t SendToHost(uint16_t terminal, int8_t session, const uint8_t* data, uint32_t length);
    // Shows the terminal's active display (status text or null; flag as the library takes it).
    void ToKovscan(uint16_t terminal, const char* text, int flag);
    // Schedules the terminal's timed event (the terminal is the event id).
    void SetMarkTime(int32_t userValue, uint16_t terminal, uint32_t delayMs);
    uint32_t DisplayTimeout() const { return m_displayTimeout; }
    bool CommandTrace() const { return m_commandTrace; }

protected:
    oslStatus HostScreenToVorn(uint16_t index) override;
    oslStatus VornReplyToHost(uint16_t index) override;
    void OnTerminalsMade() override;

private:
    void EmulationCommand(const char* text);
    void ShowScreenCommand(uint16_t terminal);
    void ShowStatus(uint16_t terminal, bool listing);
    void ShowFunctions(uint16_t terminal);
    void SetModeCommand(uint16_t terminal, const char* words);

    uint32_t m_displayTimeout = Cfg_2392::DEFAULT_DISPLAY_TIMEOUT_MS;
    bool m_commandTrace = false;
};
