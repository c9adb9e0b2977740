/*
 * Keeps a terminal's host sessions in an intrusive singly linked list and looks them up by walking
 * it. AddSession keeps session numbers unique, which lets the lookup stop at its first match and
 * the delete and activate calls rely on it. The active flag exists only in LookupSess, so code
 * that touches it tests the type first. Nothing here takes a lock; callers must hold the terminal
 * while they use it.
 */
#include "hostemu/TerminalBase.h"

#include <cstdio>
#include <cstring>
#include <new>

SessionBase::SessionBase(uint16_t terminalNumber, int8_t sessionNumber, TerminalBase* terminal)
    : m_sessionNumber(sessionNumber), m_terminalNumber(terminalNumber), m_terminal(terminal)
{
}

LookupSess::LookupSess(uint16_t terminalNumber, int8_t sessionNumber, TerminalBase* terminal, const char* name,
                       uint32_t nameLength)
    : SessionBase(terminalNumber, sessionNumber, terminal)
{
    const char* text = name ? name : " ";
    uint32_t length = name ? (nameLength ? nameLength : static_cast<uint32_t>(std::strlen(name))) : 1;
    if (name && nameLength) {
        // A given length never reads past the name's end.
        const void* end = std::memchr(name, 0, nameLength);
        // With the name "ABC" and a given length of 8, the zero is found at offset 3, so 3
        // characters are copied.
        if (end)
            length = static_cast<uint32_t>(static_cast<const char*>(end) - name);
    }
    // On failure m_name stays null and the getters fall back to one blank.
    m_name = new (std::nothrow) char[length + 1];
    if (m_name) {
        std::memcpy(m_name, text, length);
        m_name[length] = 0;
        m_nameLength = length;
    }
}

LookupSess::~LookupSess() { delete[] m_name; }

TerminalBase::TerminalBase(uint16_t number, int8_t maxSessions, TerminalManagerBase* manager)
    : m_maxSessions(maxSessions), m_number(number), m_manager(manager)
{
}

oslStatus TerminalBase::AddSession(SessionBase* session)
{
    // Checked first, so a full terminal answers OSL_OUT_OF_SPACE even for null. After any refusal
    // the session is not linked and stays with the caller.
    if (Count() >= m_maxSessions)
        return OSL_OUT_OF_SPACE;
    if (!session)
        return OSL_BAD_PARAMETER;
    if (FindSession(session->GetSessionNumber()))
        return OSL_ACCESS_DENIED;
    PushFront(session);
    return OSL_OK;
}

SessionBase* TerminalBase::FindSession(int8_t number) const
{
    for (SingleListElement* e = Head(); e; e = e->link) {
        SessionBase* s = static_cast<SessionBase*>(e);
        if (s->GetSessionNumber() == number)
            return s;
    }
    return nullptr;
}

oslStatus TerminalBase::DeleteSession(int8_t number)
{
    if (number < 0)
        return OSL_BAD_PARAMETER;
    SessionBase* s = FindSession(number);
    if (!s)
        return OSL_NOT_FOUND;
    if (!Remove(s))
        return OSL_SOFTWARE_ERROR;
    delete s;
    return OSL_OK;
}

oslStatus TerminalBase::SetActiveSession(int8_t number)
{
    // Looked up first, so an unknown number leaves the present active session unchanged.
    if (!FindSession(number))
        return OSL_NOT_FOUND;
    for (SingleListElement* e = Head(); e; e = e->link) {
        SessionBase* s = static_cast<SessionBase*>(e);
        if (LookupSess* named = dynamic_cast<LookupSess*>(s))
            named->SetActive(s->GetSessionNumber() == number);
    }
    return OSL_OK;
}

LookupSess* TerminalBase::GetActiveSession() const
{
    for (SingleListElement* e = Head(); e; e = e->link) {
        LookupSess* named = dynamic_cast<LookupSess*>(static_cast<SessionBase*>(e));
        if (named && named->IsActive())
            return named;
    }
    return nullptr;
}

int TerminalBase::DeleteAllUserSession()
{
    SingleListElement* e = Head();
    while (e) {
        // Read before the delete, since the link lies inside the element.
        SingleListElement* next = e->link;
        SessionBase* s = static_cast<SessionBase*>(e);
        if (s->GetSessionNumber() != 0) {
            if (!Remove(s)) {
                std::printf("DeleteAllUserSession: failed to delete an element.\n");
                std::fflush(stdout);
                // Sessions deleted before this point stay deleted.
                return 1;
            }
            delete s;
        }
        e = next;
    }
    return 0;
}
