// A 5250 host session of a terminal as the emulation keeps it: an entry of the terminal's session list that
// owns the session's data stream and is its link to the emulation (record sends, screen reports).
#pragma once

#include <cstdint>

#include "hostemu/TerminalBase.h"
#include "hostemu/5250/Sess5250.h"

class Emulation5250;

class Sess5250Telnet : public LookupSess, public Sess5250Link {
public:
    // The debug printer is taken over.
    Sess5250Telnet(uint16_t terminal, int8_t session, TerminalBase* terminalObject, SessionCfg* cfg,
                   Emulation5250* emulation, DebugBase* debug);
    ~Sess5250Telnet() override;

    Sess5250& Stream() { return m_stream; }
    // Host bytes from the telnet engine.
    void OnData(const uint8_t* data, uint32_t length) { m_stream.OnHostData(data, length); }

    // Sess5250Link
    int32_t SendToHost(const GDS_Header& header, ByteBuffer* queue, const uint8_t* secretMask) override;
    int32_t SendResponse(const GDS_Header& header, ByteBuffer* queue) override;
    void HostScreenChanged(const char* status, int online) override;
    bool IsActive() override { return LookupSess::IsActive(); }

private:
    Emulation5250* m_emulation;
    Sess5250 m_stream;
};
