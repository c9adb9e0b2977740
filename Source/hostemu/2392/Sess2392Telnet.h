// An HP 2392 host session of a terminal as the emulation keeps it: an entry of the terminal's session list
// that owns the session (its model and handshakes) and is its link to the emulation (sends to the host, the
// screen shown to the Vorn library, the display timer).
#pragma once

#include <cstdint>

#include "hostemu/TerminalBase.h"
#include "hostemu/2392/Sess2392.h"

class DebugBase;
class Emulation2392;

class Sess2392Telnet : public LookupSess, public Sess2392Link {
public:
    Sess2392Telnet(uint16_t terminal, int8_t session, TerminalBase* terminalObject, SessionCfg2392* cfg,
                   DebugBase* debug, Emulation2392* emulation);
    ~Sess2392Telnet() override;

    Sess2392& Stream() { return m_session; }
    Term2392& Model() { return m_session.Model(); }
    // The telnet side's data, queued until the end-of-message status.
    int32_t OnData(const uint8_t* data, uint32_t length) { return m_session.QueueData(data, length); }
    int32_t OnStatus(const uint8_t* record, uint32_t size) { return m_session.OnStatus(record, size); }

    // Sess2392Link
    int32_t SendToHost(const uint8_t* data, uint32_t length) override;
    void ShowScreen(int flag) override;
    bool StartDisplayTimer() override;
    bool IsActive() override { return LookupSess::IsActive(); }

private:
    Emulation2392* m_emulation;
    Sess2392 m_session;
};
