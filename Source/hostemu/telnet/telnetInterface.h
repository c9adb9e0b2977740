// The class through which an emulation's telnet host object owns and drives the telnet host engine: it
// forwards the emulation's calls to the engine, and its virtual operations are the engine's callbacks.
// Every forwarder answers 16 (Initializing) when the engine could not be created.
#pragma once

#include <cstdint>

#include "foundation/util/oslStatus.h"
#include "hostemu/telnet/telOption.h"

class Console;
class TelnetModule;

// A control screen of the emulation's host type: 16 pieces of up to 81 bytes and their lengths. Piece 0 starts
// the screen; the engine appends the input line behind piece 2, the status line behind piece 3 and the text
// lines 4 to 14 behind pieces 4 to 14.
struct telControlScreenTemplate {
    uint8_t pieces[16][81];
    uint8_t lengths[16];
};

class telnetInterface {
public:
    // Creates the engine (null when that fails: every forwarder then answers 16).
    telnetInterface();
    virtual ~telnetInterface();
    telnetInterface(const telnetInterface&) = delete;
    telnetInterface& operator=(const telnetInterface&) = delete;

    // Destroys and frees the engine (an engine whose network thread did not end is left in memory).
    virtual void Destroy();
    // Ends the engine's network thread with a bound; false when it was reported and left running, and then
    // nothing it uses (the engine, this object, the emulation) may be freed.
    bool EndNetworkThread();
    // Host data or an EOR arrived (also the control screen, session 0).
    virtual oslStatus OnHostData(uint16_t terminal, uint8_t session, const uint8_t* data, uint32_t length,
                                 int eor, int active);
    virtual oslStatus ToTerminal(uint16_t terminal, uint8_t session, const char* text, uint32_t length);
    // Terminal input for the control session.
    virtual oslStatus DataFromTerminal(uint16_t terminal, uint8_t session, const char* text);
    // Line-mode terminal input; every host object answers 12.
    virtual oslStatus LineModeInput(uint16_t terminal, uint8_t session, const uint8_t* data, uint32_t length);
    // A host session connected, closed or detached; the terminal shows another session.
    virtual oslStatus OnSessionConnected(uint16_t terminal, uint8_t session);
    virtual oslStatus OnSessionClosed(uint16_t terminal, uint8_t session, uint32_t autoFlag);
    virtual oslStatus OnSessionDetached(uint16_t terminal, uint8_t session);
    virtual void OnActiveSessionChanged(uint16_t terminal, uint8_t session) = 0;
    // The emulation's host lock, taken under the caller's label. A take is bounded: false when the
    // lock could not be had (the caller then does without, and gives nothing back).
    virtual void GiveHostLock(const char* owner) = 0;
    virtual bool TakeHostLock(const char* owner) = 0;
    virtual void CloseHostConnections(uint16_t terminal, int n);
    // The session keys.
    virtual uint8_t GetSessionRequestKey() = 0;
    virtual uint8_t GetSessionCycleKey() = 0;
    virtual uint8_t GetSessionLastKey() = 0;
    // The automatic control-session variant is in force for the terminal.
    virtual bool UsesControlSession(uint16_t terminal);
    virtual uint8_t GetTerminalFlag(uint16_t terminal);
    virtual void SetTerminalFlag(uint16_t terminal, uint8_t value);
    virtual void SetControlState(uint16_t terminal, uint32_t state);
    virtual bool IsScreenTerminal();
    virtual bool ConvertControlText();
    virtual uint16_t GetDeviceNumberBase();
    virtual const telControlScreenTemplate* GetControlScreenTemplate(uint16_t terminal);
    virtual oslStatus SendNegotiation(uint16_t terminal, uint8_t verb, uint8_t option);

    // Forwarders to the engine (terminal = engine index).
    void Initialize(const telOption& optionTemplate, uint8_t hostNumber, uint16_t terminalCount,
                    int8_t maximumSessions, uint16_t firstListenTerminal, uint16_t lastListenTerminal,
                    uint32_t listenPortBase, uint32_t localPortBase, uint32_t localAddress, uint32_t defaultRemotePort,
                    uint8_t traceMask, uint16_t traceTerminal, uint32_t negotiateFirst);
    oslStatus StartNetworkThread();
    // 0 sent; 1 failed or rejected; 16 without an engine, or when it did not become ready in time.
    // secretMask: see TelnetModule::host_deliver (bytes of non-display fields are never traced).
    oslStatus SendToHost(uint16_t terminal, uint8_t session, const uint8_t* data, uint32_t length,
                         const uint8_t* secretMask = nullptr);
    oslStatus SendNegotiationToHost(uint16_t terminal, uint8_t session, uint8_t command);
    oslStatus CloseAllUserSessions(uint16_t terminal);
    bool IsTN3270E(uint16_t terminal, uint8_t session, uint8_t* functions);
    oslStatus MessageToTerminal(uint16_t terminal, const char* text);
    oslStatus ConsoleCommand(const char* text, int length);
    void SetOutput(Console* output);
    oslStatus GetSessionHostName(uint16_t terminal, char* buffer, uint32_t size);
    oslStatus GetSessionPort(uint16_t terminal, uint32_t* port);
    int IsSessionActive(uint16_t terminal);

    TelnetModule* Engine() const { return m_engine; }
    // Control sessions enabled (set by the host object's Setup from its configuration).
    uint32_t ControlSessionsEnabled() const { return m_controlSessions; }
    void SetControlSessionsEnabled(uint32_t enabled) { m_controlSessions = enabled; }

protected:
    // Waits until the engine is ready, polling every second, for at most this long.
    static constexpr uint32_t kReadyWaitMs = 30000;
    bool WaitForEngine();

private:
    TelnetModule* m_engine;
    uint32_t m_controlSessions;
};
