// The IBM 3270 emulation: serves the terminals of one Vorn session application (host type 100) as 3270
// terminals of a telnet host. For each terminal it keeps its 3270 sessions (session 0 is the telnet control
// session), shows their screens through the Vorn library and turns the terminal's replies into 3270 inbound
// records. Every entry takes the emulation's host lock under its own label.
#pragma once

#include <cstdint>

#include "hostemu/EmulationFrame.h"
#include "hostemu/3270/Cfg3274.h"

class IbmScreenConverter3274;
class TermRespConverter3274;
class TerminalCommunicationBuilder3274;
class Sess3274;
class Sess3274Telnet;
class IBM3274_Screen;
class ibm3274TelnetHost;
class Console;
class Emulation3274;

class Emul3274Manager : public EmulationManager<Emulation3274> {
public:
    using EmulationManager::EmulationManager;
};

struct Emulation3274Traits {
    using Emulation = Emulation3274;
    using Session = Sess3274Telnet;
    using Manager = Emul3274Manager;
    using Cfg = Cfg3274_QAV;
    using Builder = TerminalCommunicationBuilder3274;
    using ScreenConverter = IbmScreenConverter3274;
    using ResponseConverter = TermRespConverter3274;
    using Telnet = ibm3274TelnetHost;
    static constexpr const char* NAME = "3274";
    static constexpr const char* DEFAULT_TYPE = "IBM-3278-2";
    static constexpr EmulationTexts TEXTS = {
        .title = "3274 Emulation",
        .started = "3274 Emulator started\n",
        .noConnection = "\nNo Connection to %s\n",
        .printEmulationStarted = true,
        .notReady = nullptr,
        .noTelnet = nullptr,
        .addTerminalError = "Error Adding Terminal [T%d]\n",
        .maxSessions = "Maximum Sessions Exceeded [T%d]",
        .sessionFailed = nullptr,
        .unknownEvent = "Unknown Host Operation Type Received. Data Ignored",
        .eventTraceEnd = " ",
        .eventTraceLevel = {5, 3, 3, 3, 5, 3},
        .sessionLevelTraceLevel = 3,
        .stampAsDate = false,
        .stampEnd = "OnHost(End)",
        .stampBeforeLookup = false,
        .controlActiveWhenClosed = true,
        .screenConsoleLetter = 'N',
    };
    static bool UsesTelnet(Cfg3274_QAV&) { return true; }
    static void Build(TerminalCommunicationBuilder3274& builder, Cfg3274_QAV* cfg, Console* console);
    static Sess3274Telnet* MakeSession(Emulation3274& emulation, uint16_t terminal, int8_t session,
                                       TerminalBase* terminalObject);
    static ibm3274TelnetHost* MakeTelnet(Emulation3274& emulation, uint8_t application);
    static Sess3274& Stream(Sess3274Telnet& session);
    static void OnData(Sess3274Telnet& session, const uint8_t* data, uint32_t length);
    static void OnAttach(Sess3274Telnet& session, const uint8_t* data, uint32_t length);
    static void OnStatus(Sess3274Telnet& session, const uint8_t* data, uint32_t length);
    static void OnError(Sess3274Telnet& session, const uint8_t* data, uint32_t length);
};

// Instantiated in Emulation3274.cpp.
extern template class EmulationFrame<Emulation3274Traits>;

class Emulation3274 : public EmulationFrame<Emulation3274Traits> {
public:
    Emulation3274(int consoleId, const char* name, uint8_t application);
    ~Emulation3274() override;

    // HostBase
    int OnConsole(const char* command, int length) override;
    void OnMarkTime(int32_t userValue, int32_t eventId) override {}

    // TerminalProtocolCbIntf
    oslStatus TerminalInitialized(uint16_t terminal) override;
    oslStatus GetConnectionInfo(uint16_t terminal, char* buffer, int size) override;

    // What the sessions and the telnet host ask of the emulation (emulation terminal numbers).
    int32_t SendToHost(uint16_t terminal, int8_t session, const uint8_t* data, uint32_t length,
                       const uint8_t* secretMask);
    int32_t SendTelnetCommand(uint16_t terminal, int8_t session, uint8_t command);
    bool IsTN3270E(uint16_t terminal, int8_t session, uint8_t* functions);
    void ReportNewScreen(uint16_t terminal);

protected:
    oslStatus HostScreenToVorn(uint16_t index) override;
    oslStatus VornReplyToHost(uint16_t index) override;
    void OnTerminalsMade() override;

private:
    void EmulationCommand(const char* text);
    void DebugLevelCommand(bool terminals, const char* text);
    // The console's session commands: s<terminal>s<session> and a command letter.
    void SessionCommand(const char* text);
    bool SetSessionStatus(Sess3274& stream, const char* letters);
    void ShowAttributes(IBM3274_Screen& screen);
    void ShowSessionInformation(Sess3274& stream, long terminal, long session);
    void ShowBuffer(IBM3274_Screen& screen, int32_t firstColumn);
    void SessionHelp();
};
