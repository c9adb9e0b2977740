/*
 * Passes the data stream's link calls on to the emulation, adding the terminal and session numbers
 * that the stream leaves out.
 */
#include "hostemu/3270/Sess3274Telnet.h"

#include "hostemu/3270/Emulation3274.h"

// The stream gets this object as its link during construction, so m_emulation must stay declared
// before m_stream. The emulation is not owned.
Sess3274Telnet::Sess3274Telnet(uint16_t terminal, int8_t session, TerminalBase* terminalObject, SessionCfg3274* cfg,
                               Emulation3274* emulation)
    : LookupSess(terminal, session, terminalObject, nullptr, 0), m_emulation(emulation),
      m_stream(terminal, static_cast<uint16_t>(session), cfg, this)
{
}

Sess3274Telnet::~Sess3274Telnet() = default;

int32_t Sess3274Telnet::SendToHost(const uint8_t* data, uint32_t length, const uint8_t* secretMask)
{
    return m_emulation->SendToHost(GetTerminalNumber(), GetSessionNumber(), data, length, secretMask);
}

void Sess3274Telnet::ReportNewScreen(bool always)
{
    // Asks the session list entry, not the stream, whose own active flag is set separately through
    // SetActive.
    if (always || IsActive()) {
        m_emulation->ReportNewScreen(GetTerminalNumber());
    }
}

int32_t Sess3274Telnet::SendTelnetCommand(uint8_t command)
{
    return m_emulation->SendTelnetCommand(GetTerminalNumber(), GetSessionNumber(), command);
}

bool Sess3274Telnet::IsTN3270E(uint8_t* functions)
{
    return m_emulation->IsTN3270E(GetTerminalNumber(), GetSessionNumber(), functions);
}
