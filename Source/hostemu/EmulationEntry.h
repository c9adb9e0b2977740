// What every entry into an emulation holds for its time: the host lock under the entry's label, and a terminal
// taken from the terminal manager (given back when the entry ends).
#pragma once

#include <cstdint>

#include "hostemu/HostBase.h"
#include "hostemu/TerminalBase.h"
#include "hostemu/TerminalManagerBase.h"

class HostLock {
public:
    HostLock(HostBase* host, const char* label) : m_host(host), m_label(label) { m_host->SemaphoreTake(label); }
    ~HostLock() { m_host->SemaphoreGive(m_label); }
    HostLock(const HostLock&) = delete;
    HostLock& operator=(const HostLock&) = delete;

private:
    HostBase* m_host;
    const char* m_label;
};

// Session: the emulation's session class (a SessionBase).
template <class Session>
class TakenTerminal {
public:
    TakenTerminal(TerminalManagerBase* manager, uint16_t number) : m_manager(manager), m_number(number)
    {
        if (m_manager && m_manager->TakeTerminal(number, &m_terminal) != OSL_OK) {
            m_terminal = nullptr;
        }
    }
    ~TakenTerminal() { Give(); }
    TakenTerminal(const TakenTerminal&) = delete;
    TakenTerminal& operator=(const TakenTerminal&) = delete;

    // Gives the terminal back before the entry ends (get() is null afterwards).
    void Give()
    {
        if (m_terminal) {
            m_manager->GiveTerminal(m_number);
            m_terminal = nullptr;
        }
    }
    TerminalBase* get() const { return m_terminal; }
    Session* FindSession(int8_t number) const
    {
        return m_terminal ? static_cast<Session*>(m_terminal->FindSession(number)) : nullptr;
    }
    Session* Active() const { return m_terminal ? static_cast<Session*>(m_terminal->GetActiveSession()) : nullptr; }

private:
    TerminalManagerBase* m_manager;
    uint16_t m_number;
    TerminalBase* m_terminal = nullptr;
};
