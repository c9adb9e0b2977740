// The IBM 3270 emulation: serves the terminals of one Vorn session application (host type 100) as 3270
// terminals of a telnet host. For each terminal it keeps its 3270 sessions (session 0 is the telnet control
// session), shows their screens through the Vorn library and turns the terminal's replies into 3270 inbound
// records. Every entry takes the emulation's host lock under its own label.
#pragma once

#include <cstdint>

#include "hostemu/HostBase.h"
#include "hostemu/TerminalManagerBase.h"
#include "hostemu/TerminalProtocolIntf.h"
#include "hostemu/3270/Cfg3274.h"

class DebugBase;
class IbmScreenConverter3274;
class TermRespConverter3274;
class TerminalCommunicationBuilder3274;
class Sess3274;
class Sess3274Telnet;
class IBM3274_Screen;
class ibm3274TelnetHost;

class Emul3274Manager : public TMGRWithLookup {
public:
    Emul3274Manager(uint32_t lookupCapacity, uint16_t first, uint16_t count, int8_t maxSessions)
        : TMGRWithLookup(lookupCapacity, first, count, maxSessions, 1, 1)
    {
    }
};

class Emulation3274 : public HostBase, public TerminalProtocolCbIntf {
public:
    Emulation3274(int consoleId, const char* name, uint8_t application);
    ~Emulation3274() override;

    // 0 when the transport, the library and both converters were built and the terminals made.
    oslStatus BuildTerminalCommunication(TerminalCommunicationBuilder3274* builder);

    // HostBase
    int OnConsole(const char* command, int length) override;
    oslStatus OnHost(uint16_t terminal, int8_t session, HostEvent event, const uint8_t* data, uint32_t length) override;
    void OnMarkTime(int32_t userValue, int32_t eventId) override {}
    oslStatus Run(int argc, char** argv) override;

    // TerminalProtocolCbIntf
    const char* GetApplicationName() override;
    const char* GetName() override { return "3274"; }
    oslStatus TerminalClosed(uint16_t terminal) override;
    oslStatus TerminalInitialized(uint16_t terminal) override;
    oslStatus GetConnectionInfo(uint16_t terminal, char* buffer, int size) override;
    oslStatus ReceiveFromEmulation(uint16_t terminal) override;
    oslStatus SendToEmulation(uint16_t terminal) override;
    oslStatus LockLibrary() override;
    oslStatus UnlockLibrary() override;

    // What the sessions and the telnet host ask of the emulation (emulation terminal numbers).
    int32_t SendToHost(uint16_t terminal, int8_t session, const uint8_t* data, uint32_t length,
                       const uint8_t* secretMask);
    int32_t SendTelnetCommand(uint16_t terminal, int8_t session, uint8_t command);
    bool IsTN3270E(uint16_t terminal, int8_t session, uint8_t* functions);
    void ReportNewScreen(uint16_t terminal);
    Cfg3274_QAV* Configuration() { return m_cfg; }
    uint16_t TerminalBaseNumber() const { return m_terminalBase; }

protected:
    SessionBase* CreateTerminalSession(uint16_t terminal) override;
    void SetSessionDebugLevel(SessionBase* session, uint32_t level) override;
    ConnectBase* CreateConnection() override;
    const char* GetConnectionName() override;

private:
    Sess3274Telnet* NewSession(uint16_t terminal, int8_t session, TerminalBase* terminalObject);
    uint16_t LibraryIndex(uint16_t terminal) const { return static_cast<uint16_t>(terminal - m_terminalBase); }
    void EmulationCommand(const char* text);
    void DebugLevelCommand(bool terminals, const char* text);
    // The console's session commands: s<terminal>s<session> and a command letter.
    void SessionCommand(const char* text);
    bool SetSessionStatus(Sess3274& stream, const char* letters);
    void ShowAttributes(IBM3274_Screen& screen);
    void ShowSessionInformation(Sess3274& stream, long terminal, long session);
    void ShowBuffer(IBM3274_Screen& screen, int32_t firstColumn);
    void SessionHelp();

    Emul3274Manager* m_manager = nullptr;
    DebugBase* m_debug = nullptr;
    TermRespConverter3274* m_responseConverter = nullptr;
    IbmScreenConverter3274* m_screenConverter = nullptr;
    TerminalProtocolIntf* m_library = nullptr;
    TerminalTransportIntf* m_transport = nullptr;
    Cfg3274_QAV* m_cfg = nullptr;
    uint8_t m_timestamping = 0;
    uint16_t m_terminalBase = 0;
    ibm3274TelnetHost* m_telnet = nullptr;  // the connection (owned through HostBase)
};
