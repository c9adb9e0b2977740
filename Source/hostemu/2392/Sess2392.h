// One HP 2392 host session: owns the terminal model, collects the host's data until its block ends, cuts it
// into commands for the model, answers the host's requests (status, cursor sense, identification and the
// transmissions of the display) with the DC1/DC2 handshake of HP block-mode terminals, and tells its owner
// when the display has to be shown: at once in block mode, after the display timer in character mode, so
// that a burst of output is shown once. Portable: everything outside goes through its link.
#pragma once

#include <cstdint>

#include "foundation/util/ByteBuffer.h"
#include "hostemu/2392/SessionCfg2392.h"
#include "hostemu/2392/Term2392.h"

class DebugBase;

// What the session needs of its owner.
class Sess2392Link {
public:
    // The emulation's send of session data to the host: 0 sent.
    virtual int32_t SendToHost(const uint8_t* data, uint32_t length) = 0;
    // Tell the Vorn library that the terminal's screen changed (no status text; flag as the library takes it).
    virtual void ShowScreen(int flag) = 0;
    // Start the terminal's display timer (user value kDisplayTimerUser, the configured timeout): true when
    // it was scheduled.
    virtual bool StartDisplayTimer() = 0;
    // Whether this session is the one its terminal shows.
    virtual bool IsActive() = 0;

protected:
    ~Sess2392Link() = default;
};

class Sess2392 : public Old2392Interface {
public:
    // The user value of the display timer's mark-time event.
    static constexpr int32_t kDisplayTimerUser = 7757;
    // A status record (three 32-bit words) of type 12 ends the host's block; 14 marks data queued for a
    // session that is not shown.
    enum : uint32_t { STATUS_END_OF_MESSAGE = 12, STATUS_NOT_ACTIVE = 14 };
    // Bytes the read queue holds until the end of the block: more is dropped (and reported), so a host
    // that never ends its block cannot grow it without bound.
    static constexpr uint32_t kMaxQueued = 1u << 20;
    // A host's data count (ESC &f, ESC &j) is read at most this far; longer counts end here.
    static constexpr uint32_t kMaxDataCount = 1920;

    // cfg and debug may be null (no CR after function keys; no traces).
    Sess2392(uint16_t terminal, uint16_t session, SessionCfg2392* cfg, DebugBase* debug, Sess2392Link* link);
    ~Sess2392();
    Sess2392(const Sess2392&) = delete;
    Sess2392& operator=(const Sess2392&) = delete;

    // 0, or 2 when the read queue could not be made.
    int32_t Status() const { return m_readQueue ? 0 : 2; }

    Term2392& Model() { return m_model; }

    // ---- telnet events ----
    void OnClose();
    void OnConnected();
    int32_t OnError() { return 12; }
    // The telnet side's data: queued until the end-of-message status (3 for null data, 13 when it cannot be
    // queued).
    int32_t QueueData(const uint8_t* data, uint32_t length);
    // {PRC, SRC, TYPE}: type 12 processes the queued block, 14 only reports (3 for a short record).
    int32_t OnStatus(const uint8_t* record, uint32_t size);
    // One data block of the host.
    int32_t OnData(const uint8_t* data, uint32_t length);
    void OnRefresh();
    // The display timer of the terminal expired.
    void OnDisplayTimer();
    bool DisplayTimerRunning() const { return m_timerRunning; }

    // ---- Old2392Interface ----
    int32_t SendReply() override;
    bool ServiceOnDc1() override;
    bool NeedsDc2() override;
    int32_t SendDc2() override;
    int32_t ServiceWithoutHandshake() override;

    // The transmissions (Enter and ESC d) into the reply buffer, by mode.
    void Transmit();
    // The function-key reply into the reply buffer; false when the key code is unknown (nothing added).
    bool FunctionKeyReply();

    void SetDebugLevel(int level);
    int DebugLevel() const { return m_debugLevel; }
    uint16_t Terminal() const { return m_terminal; }
    uint16_t Session() const { return m_session; }
    // The last command the model processed (for traces).
    const uint8_t* LastCommand() const { return m_lastCommand; }
    uint16_t LastCommandLength() const { return m_lastCommandLength; }

private:
    void Intake(uint8_t c);
    void Complete();
    uint32_t AnnouncedCount() const;
    bool TerminatesOpenCount(uint8_t c) const;
    void StatusReply(uint16_t request);
    void SendFields(bool fromHome);
    void SendPage();
    void SendLine(bool blockLine);
    void SendLineFormat();
    void SendKeyDefinitions();
    void AppendMarkEscape(uint16_t flags);
    bool SendAndClear();
    void Log(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void Error(const char* format, ...) __attribute__((format(printf, 2, 3)));

    uint16_t m_terminal;
    uint16_t m_session;
    SessionCfg2392* m_cfg;
    DebugBase* m_debug;
    Sess2392Link* m_link;
    int m_debugLevel = 0;
    Term2392 m_model;
    ByteBuffer* m_readQueue;
    bool m_queueOverflow = false;
    bool m_timerRunning = false;

    // Command cutting: the state (0 one character, 1 after ESC, 2 parameters, 3 data), the data still to come,
    // and whether the current command announced a count of 0 and stays open.
    uint8_t m_intake = 0;
    uint32_t m_remaining = 0;
    bool m_openCount = false;
    char m_introducer = 0;  // '&', ')' or '*' in state 2
    char m_sequence = 0;    // the letter after ESC & or ESC *
    uint8_t m_lastCommand[Term2392::kCommandSize];
    uint16_t m_lastCommandLength = 0;

    // "PASSTHRU": the characters since the last ESC, LF, CR or DC1.
    char m_word[8];
    uint8_t m_wordLength = 0;
    bool m_passthru = false;
};
