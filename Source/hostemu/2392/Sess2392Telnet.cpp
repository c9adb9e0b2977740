/*
 * Passes what the session sends and shows, and the start of its display timer, on to the emulation
 * under this entry's terminal number. Without an emulation a send returns 1, a show does nothing
 * and no timer starts.
 */
#include "hostemu/2392/Sess2392Telnet.h"

#include "hostemu/2392/Emulation2392.h"

Sess2392Telnet::Sess2392Telnet(uint16_t terminal, int8_t session, TerminalBase* terminalObject, SessionCfg2392* cfg,
                               DebugBase* debug, Emulation2392* emulation)
    : LookupSess(terminal, session, terminalObject, nullptr, 0), m_emulation(emulation),
      m_session(terminal, static_cast<uint16_t>(session), cfg, debug, this)
{
}

Sess2392Telnet::~Sess2392Telnet() = default;

int32_t Sess2392Telnet::SendToHost(const uint8_t* data, uint32_t length)
{
    return m_emulation ? m_emulation->SendToHost(GetTerminalNumber(), GetSessionNumber(), data, length) : 1;
}

void Sess2392Telnet::ShowScreen(int flag)
{
    if (m_emulation) {
        m_emulation->ToKovscan(GetTerminalNumber(), nullptr, flag);
    }
}

bool Sess2392Telnet::StartDisplayTimer()
{
    // After false the session shows the display at once, since no expiry would follow.
    if (!m_emulation) {
        return false;
    }
    m_emulation->SetMarkTime(Sess2392::kDisplayTimerUser, GetTerminalNumber(), m_emulation->DisplayTimeout());
    return true;
}
