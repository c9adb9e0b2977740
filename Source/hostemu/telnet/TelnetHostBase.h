// What the telnet host objects of the three emulations (IBM 3270, IBM 5250, HP 2392) share: the per-terminal
// arrays (control state, start counter, terminal flag), the automatic control session, the translation between
// engine terminal indexes and the emulation's terminal numbers, and the wiring of the engine's callback slots.
// An emulation's host derives from this and from its ConnectBase, and supplies the events and its settings.
//
// The automatic variant: a terminal in control state 2 (waiting for ENTER) turns its first input into
// "tel <host address>" and goes to 7 (starting); when the session is detached it goes back to 2 and, when it
// had been started that way and the emulation connects automatically, it is started again at once (the close
// is delivered to the emulation first). A start that never connected makes the next input be dropped once.
#pragma once

#include <cstdint>

#include "hostemu/telnet/telnetInterface.h"

class TelnetHostBase : public telnetInterface {
public:
    // Control states.
    enum : uint32_t {
        CONTROL_NONE = 0,
        CONTROL_HOST_CLOSED = 1,
        CONTROL_WAIT_ENTER = 2,
        CONTROL_STARTING = 7,
    };
    // Event kinds handed to the emulation (its OnHost types).
    enum : int { EVENT_DATA = 0, EVENT_ATTACH = 1, EVENT_DETACH = 2, EVENT_REFRESH = 3, EVENT_STATUS = 4 };
    // Status record types of EVENT_STATUS.
    enum : uint32_t { STATUS_END_OF_RECORD = 12, STATUS_NOT_SHOWN = 14 };
    // The session argument of an input that belongs to no session (the automatic start).
    static constexpr uint8_t TEL_NO_SESSION = 0;

    // terminalBase = the emulation's first terminal - 1.
    TelnetHostBase(uint8_t requestKey, uint8_t cycleKey, uint8_t lastKey, uint32_t negotiateFirst,
                   uint16_t terminalBase);
    ~TelnetHostBase() override;

    // Creates the three arrays for `count` terminals (control state 2 with control sessions on, else 0) and
    // initialises the engine with this host's option template. False when the arrays cannot be allocated.
    bool SetupEngine(uint16_t count, int8_t sessionsPerTerminal, uint32_t listenPortBase, uint32_t localPortBase,
                     uint32_t localAddress, uint32_t hostPort, uint8_t hostNumber, bool controlSessions);

    uint16_t TerminalBase() const { return m_terminalBase; }
    uint16_t ToEngine(uint16_t terminal) const { return static_cast<uint16_t>(terminal - m_terminalBase); }
    uint16_t ToEmulation(uint16_t index) const { return static_cast<uint16_t>(index + m_terminalBase); }
    telOption& OptionTemplate() { return m_template; }
    uint32_t ControlState(uint16_t index) const;
    uint32_t StartCounter(uint16_t index) const;

    // Slots wired here.
    oslStatus DataFromTerminal(uint16_t terminal, uint8_t session, const char* text) override;
    oslStatus LineModeInput(uint16_t terminal, uint8_t session, const uint8_t* data, uint32_t length) override;
    oslStatus OnSessionConnected(uint16_t index, uint8_t session) override;
    oslStatus OnSessionClosed(uint16_t index, uint8_t session, uint32_t autoFlag) override;
    oslStatus OnSessionDetached(uint16_t index, uint8_t session) override;
    oslStatus OnHostData(uint16_t index, uint8_t session, const uint8_t* data, uint32_t length, int eor,
                         int active) override;
    void OnActiveSessionChanged(uint16_t index, uint8_t session) override;
    uint8_t GetSessionRequestKey() override { return m_requestKey; }
    uint8_t GetSessionCycleKey() override { return m_cycleKey; }
    uint8_t GetSessionLastKey() override { return m_lastKey; }
    bool UsesControlSession(uint16_t index) override;
    uint8_t GetTerminalFlag(uint16_t index) override;
    void SetTerminalFlag(uint16_t index, uint8_t value) override;
    void SetControlState(uint16_t index, uint32_t state) override;
    bool IsScreenTerminal() override { return true; }
    uint16_t GetDeviceNumberBase() override { return m_terminalBase; }
    const telControlScreenTemplate* GetControlScreenTemplate(uint16_t index) override;
    // IAC and the option byte to the host; verb is handed on as the session (0xFF = the active one). Its result
    // is the send's.
    oslStatus SendNegotiation(uint16_t terminal, uint8_t verb, uint8_t option) override;

protected:
    // The emulation side. terminal = the emulation's number. data/length only for EVENT_DATA; for EVENT_STATUS
    // status = the record type (12 end of record, 14 data for a session not shown).
    virtual void OnHostEvent(uint16_t terminal, uint8_t session, int event, const uint8_t* data, uint32_t length,
                             uint32_t status) = 0;
    // HostBase::WaitUntilRunning of the emulation.
    virtual void WaitUntilRunning() = 0;
    // The configured host address ("tel %s") and whether a detached automatic session starts again.
    virtual const char* ConfiguredHostAddress() = 0;
    virtual bool AutoConnect() = 0;
    virtual const telControlScreenTemplate* ManualTemplate() = 0;
    virtual const telControlScreenTemplate* AutomaticTemplate() = 0;

private:
    bool ValidIndex(uint16_t index) const { return index >= 1 && index <= m_count; }

    uint8_t m_requestKey;
    uint8_t m_cycleKey;
    uint8_t m_lastKey;
    uint32_t m_negotiateFirst;
    uint16_t m_terminalBase;
    telOption m_template;
    uint16_t m_count;
    uint32_t* m_controlState;  // index - 1
    uint32_t* m_startCounter;
    uint8_t* m_terminalFlag;
    uint8_t* m_autoStarted;  // the session was started by the automatic variant
};
