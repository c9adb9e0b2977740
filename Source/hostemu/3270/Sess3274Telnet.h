// A 3270 host session of a terminal as the emulation keeps it: an entry of the terminal's session list that
// owns the session's data stream and is its link to the emulation (sends, screen reports, telnet commands).
#pragma once

#include <cstdint>

#include "hostemu/TerminalBase.h"
#include "hostemu/3270/Sess3274.h"

class Emulation3274;

class Sess3274Telnet : public LookupSess, public Sess3274Link {
public:
    Sess3274Telnet(uint16_t terminal, int8_t session, TerminalBase* terminalObject, SessionCfg3274* cfg,
                   Emulation3274* emulation);
    ~Sess3274Telnet() override;

    Sess3274& Stream() { return m_stream; }
    // Host bytes from the telnet engine.
    void OnData(const uint8_t* data, uint32_t length) { m_stream.OnData(data, length); }

    int32_t SendToHost(const uint8_t* data, uint32_t length, const uint8_t* secretMask) override;
    void ReportNewScreen(bool always) override;
    int32_t SendTelnetCommand(uint8_t command) override;
    bool IsTN3270E(uint8_t* functions) override;

private:
    Emulation3274* m_emulation;
    Sess3274 m_stream;
};
