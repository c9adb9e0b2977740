// The HP 2392 emulation: serves the terminals of one Vorn session application (host type 102) as HP 2392
// block-mode terminals of a telnet host. For each terminal it keeps its 2392 sessions (session 0 is the telnet
// control session), shows their display through the Vorn library and applies the terminal's replies to the
// session and the host. Unlike the IBM emulations it owns a mark-time service: in character mode a session shows
// its display only when its display timer expires, so a burst of host output is shown once. Every entry takes
// the emulation's host lock under its own label.
#pragma once

#include <cstdint>

#include "hostemu/HostBase.h"
#include "hostemu/TerminalManagerBase.h"
#include "hostemu/TerminalProtocolIntf.h"
#include "hostemu/2392/Cfg2392.h"

class DebugBase;
class HpScreenConverter2392;
class Sess2392Telnet;
class TermRespConverter2392;
class TerminalCommunicationBuilder2392;
class hp2392TelnetHost;

class Emul2392Manager : public TMGRWithLookup {
public:
    Emul2392Manager(uint32_t lookupCapacity, uint16_t first, uint16_t count, int8_t maxSessions)
        : TMGRWithLookup(lookupCapacity, first, count, maxSessions, 1, 1)
    {
    }
};

class Emulation2392 : public HostBase, public TerminalProtocolCbIntf {
public:
    Emulation2392(int consoleId, const char* name, uint8_t application);
    ~Emulation2392() override;

    // 0 when the transport, the library and both converters were built and the terminals made.
    oslStatus BuildTerminalCommunication(TerminalCommunicationBuilder2392* builder);

    // HostBase
    int OnConsole(const char* command, int length) override;
    oslStatus OnHost(uint16_t terminal, int8_t session, int32_t event, const uint8_t* data, uint32_t length) override;
    void OnMarkTime(int32_t userValue, int32_t terminal) override;
    oslStatus Run(int argc, char** argv) override;
    // The host lock for the display timer (label "MarkTimeThread"): 0, or 5 when it could not be had.
    virtual oslStatus LockMarkTime();
    virtual void UnlockMarkTime();

    // TerminalProtocolCbIntf
    const char* GetApplicationName() override;
    const char* GetName() override { return "2392"; }
    oslStatus TerminalClosed(uint16_t terminal) override;
    oslStatus TerminalInitialized(uint16_t terminal) override;
    oslStatus GetConnectionInfo(uint16_t terminal, char* buffer, int size) override;
    oslStatus ReceiveFromEmulation(uint16_t terminal) override;
    oslStatus SendToEmulation(uint16_t terminal) override;
    oslStatus LockLibrary() override;
    oslStatus UnlockLibrary() override;

    // What the sessions and the telnet host ask of the emulation (emulation terminal numbers).
    int32_t SendToHost(uint16_t terminal, int8_t session, const uint8_t* data, uint32_t length);
    // Shows the terminal's active display (status text or null; flag as the library takes it).
    void ToKovscan(uint16_t terminal, const char* text, int flag);
    // Schedules the terminal's timed event (the terminal is the event id).
    void SetMarkTime(int32_t userValue, uint16_t terminal, uint32_t delayMs);
    uint32_t DisplayTimeout() const { return m_displayTimeout; }
    DebugBase* Debug() { return m_debug; }
    Cfg2392_QAV* Configuration() { return m_cfg; }
    uint16_t TerminalBaseNumber() const { return m_terminalBase; }
    bool CommandTrace() const { return m_commandTrace; }

protected:
    SessionBase* CreateTerminalSession(uint16_t terminal) override;
    void SetSessionDebugLevel(SessionBase* session, uint32_t level) override;
    ConnectBase* CreateConnection() override;
    const char* GetConnectionName() override;

private:
    Sess2392Telnet* NewSession(uint16_t terminal, int8_t session, TerminalBase* terminalObject);
    uint16_t LibraryIndex(uint16_t terminal) const { return static_cast<uint16_t>(terminal - m_terminalBase); }
    void EmulationCommand(const char* text);
    void ShowScreenCommand(uint16_t terminal);
    void ShowStatus(uint16_t terminal, bool listing);
    void ShowFunctions(uint16_t terminal);
    void SetModeCommand(uint16_t terminal, const char* words);

    Emul2392Manager* m_manager = nullptr;
    DebugBase* m_debug = nullptr;
    TermRespConverter2392* m_responseConverter = nullptr;
    HpScreenConverter2392* m_screenConverter = nullptr;
    TerminalProtocolIntf* m_library = nullptr;
    TerminalTransportIntf* m_transport = nullptr;
    Cfg2392_QAV* m_cfg = nullptr;
    uint8_t m_timestamping = 0;
    uint32_t m_displayTimeout = Cfg_2392::DEFAULT_DISPLAY_TIMEOUT_MS;
    uint16_t m_terminalBase = 0;
    bool m_commandTrace = false;
    hp2392TelnetHost* m_telnet = nullptr;  // the connection (owned through HostBase)
};
