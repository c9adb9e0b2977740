/*
 * Passes the record sends and screen reports that the session's data stream makes through its link
 * on to the emulation, adding the terminal and session numbers this list entry holds.
 */
#include "hostemu/5250/Sess5250Telnet.h"

#include "hostemu/5250/Emulation5250.h"

Sess5250Telnet::Sess5250Telnet(uint16_t terminal, int8_t session, TerminalBase* terminalObject, SessionCfg* cfg,
                               Emulation5250* emulation, DebugBase* debug)
    : LookupSess(terminal, session, terminalObject, nullptr, 0), m_emulation(emulation),
      m_stream(terminal, static_cast<uint16_t>(session), cfg, this, debug)
{
}

Sess5250Telnet::~Sess5250Telnet() = default;

int32_t Sess5250Telnet::SendToHost(const GDS_Header& header, ByteBuffer* queue, const uint8_t* secretMask)
{
    return m_emulation->SendToHost(GetTerminalNumber(), GetSessionNumber(), header, queue, secretMask);
}

int32_t Sess5250Telnet::SendResponse(const GDS_Header& header, ByteBuffer* queue)
{
    return m_emulation->SendResponse(GetTerminalNumber(), GetSessionNumber(), header, queue);
}

void Sess5250Telnet::HostScreenChanged(const char* status, int online)
{
    // Unlike the sends, the report names just the terminal, not the session it came from.
    m_emulation->HostScreenChanged(GetTerminalNumber(), status, online);
}
