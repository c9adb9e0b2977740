// What every entry of an emulation does first: take the host lock under its label, and take the terminal it
// works on from the terminal table; both are given back when the entry ends, whichever way it ends.
#pragma once

#include <cstdint>

#include "hostemu/HostBase.h"
#include "hostemu/TerminalBase.h"
#include "hostemu/TerminalManagerBase.h"

// Holds the host lock for one entry under its label.
// A take that runs out of time (reported by the take) holds nothing: the entry answers 5 without doing its work.
class HostLock {
public:
    HostLock(HostBase* host, const char* label)
        : m_host(host), m_label(label), m_held(m_host->SemaphoreTake(label) == OSL_OK)
    {
    }
    ~HostLock()
    {
        if (m_held)
            m_host->SemaphoreGive(m_label);
    }
    HostLock(const HostLock&) = delete;
    HostLock& operator=(const HostLock&) = delete;
    bool Held() const { return m_held; }

private:
    HostBase* m_host;
    const char* m_label;
    bool m_held;
};

// Gives a taken terminal back when the entry ends; S is the emulation's session class.
template <class S>
class TakenSessionTerminal {
public:
    TakenSessionTerminal(TerminalManagerBase* manager, uint16_t number) : m_manager(manager), m_number(number)
    {
        m_result = m_manager ? m_manager->TakeTerminal(number, &m_terminal) : OSL_NOT_FOUND;
        if (m_result != OSL_OK) {
            m_terminal = nullptr;
        }
    }
    ~TakenSessionTerminal() { Give(); }
    TakenSessionTerminal(const TakenSessionTerminal&) = delete;
    TakenSessionTerminal& operator=(const TakenSessionTerminal&) = delete;

    // Gives the terminal back early (nothing of it may be used afterwards).
    void Give()
    {
        if (m_terminal) {
            m_manager->GiveTerminal(m_number);
            m_terminal = nullptr;
        }
    }
    TerminalBase* get() const { return m_terminal; }
    // What the take answered (0 when the terminal was taken).
    oslStatus Result() const { return m_result; }
    S* Session(int8_t number) const
    {
        return m_terminal ? static_cast<S*>(m_terminal->FindSession(number)) : nullptr;
    }
    S* Active() const
    {
        return m_terminal ? static_cast<S*>(m_terminal->GetActiveSession()) : nullptr;
    }

private:
    TerminalManagerBase* m_manager;
    uint16_t m_number;
    TerminalBase* m_terminal = nullptr;
    oslStatus m_result = OSL_OK;
};
