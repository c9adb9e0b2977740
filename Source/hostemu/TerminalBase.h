// A terminal of an emulation (one Vorn session of the program as the emulation sees it) and its host sessions
// (session 0 and the user sessions 1 and up). A session is used only while its terminal is taken from the
// terminal manager.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/osl/List.h"
#include "foundation/osl/SingleList.h"
#include "foundation/util/oslStatus.h"

class TerminalBase;
class TerminalManagerBase;

// A host session of a terminal. It is an element of the terminal's session list, and a ListElement so that the
// emulations may keep sessions in lists of their own.
class SessionBase : public ListElement, public SingleListElement {
public:
    SessionBase(uint16_t terminalNumber, int8_t sessionNumber, TerminalBase* terminal);
    ~SessionBase() override = default;

    int8_t GetSessionNumber() const { return m_sessionNumber; }
    uint16_t GetTerminalNumber() const { return m_terminalNumber; }
    TerminalBase* GetTerminal() const { return m_terminal; }

protected:
    int8_t m_sessionNumber;
    uint16_t m_terminalNumber;
    TerminalBase* m_terminal;
};

// A session with a name and the active flag (the session whose screen the terminal shows).
class LookupSess : public SessionBase {
public:
    // nameLength 0 with a name takes the name's length; without a name the name is one blank.
    LookupSess(uint16_t terminalNumber, int8_t sessionNumber, TerminalBase* terminal, const char* name,
               uint32_t nameLength);
    ~LookupSess() override;

    const char* GetName() const { return m_name ? m_name : " "; }
    uint32_t GetNameLength() const { return m_name ? m_nameLength : 1; }
    bool IsActive() const { return m_active != 0; }
    void SetActive(bool active) { m_active = active ? 1 : 0; }

protected:
    uint32_t m_word1 = 0;
    uint32_t m_word2 = 0;
    char* m_name = nullptr;  // owned copy; null only when it could not be allocated
    uint32_t m_nameLength = 0;
    int32_t m_active = 0;
};

class TerminalBase : public SingleList {
public:
    TerminalBase(uint16_t number, int8_t maxSessions, TerminalManagerBase* manager);
    ~TerminalBase() override = default;

    // 7 when the maximum number of sessions is reached, 3 for null, 15 when the number exists; else 0.
    oslStatus AddSession(SessionBase* session);
    // 3 for a negative number, 4 when absent, 13 when it cannot be unlinked; else unlinked and deleted (0).
    oslStatus DeleteSession(int8_t number);
    SessionBase* FindSession(int8_t number) const;
    // Sets the active flag of that session and clears it on the others; 4 when no session has the number.
    oslStatus SetActiveSession(int8_t number);
    // The first session whose active flag is set, or null.
    LookupSess* GetActiveSession() const;
    // Deletes every session but session 0; 1 when one could not be unlinked (with a message), else 0.
    int DeleteAllUserSession();

    uint16_t GetNumber() const { return m_number; }
    int8_t GetMaxSessions() const { return m_maxSessions; }
    TerminalManagerBase* GetManager() const { return m_manager; }

private:
    friend class TerminalManagerBase;
    int8_t m_maxSessions;
    uint16_t m_number;
    TerminalManagerBase* m_manager;
    // Changed under the manager's table mutex (and, while the manager closes, by the owner without it).
    std::atomic<bool> m_inUse{false};
    bool m_removalPending = false;
    std::atomic<uint32_t> m_owner{0};  // thread id of the taker
};
