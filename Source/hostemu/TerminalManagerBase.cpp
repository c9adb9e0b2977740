/*
 * Lends out terminals by number from a fixed array of pointers. A take marks the terminal with the
 * calling thread's id under the table mutex and then releases the mutex, so it is the mark that
 * protects the terminal while the caller works with it. Session calls are built on terminal takes,
 * and giving a session back gives back its terminal. Removal refuses or postpones when it meets
 * the mark, and destruction waits for a limited time. Once the closing flag is set, new takes,
 * adds and removals are refused while gives still go through.
 */
#include "hostemu/TerminalManagerBase.h"
#include "foundation/osl/oslLockOrder.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "hostemu/TerminalBase.h"

namespace {
uint32_t CurrentThread()
{
    uint32_t id = 0;
    osl_GetThreadId(&id);
    return id;
}
}  // namespace

TerminalManagerBase::TerminalManagerBase(uint16_t firstTerminal, uint16_t count, int8_t maxSessions,
                                         int32_t useLock, int32_t deferredRemoval)
    : m_firstTerminal(firstTerminal), m_count(count), m_maxSessions(maxSessions), m_deferredRemoval(deferredRemoval),
      m_useLock(useLock)
{
    // The trailing () clears the entries, and a null entry means a free number. If the allocation
    // fails, m_table stays null and InRange rejects every number.
    m_table = new (std::nothrow) TerminalBase*[static_cast<uint32_t>(count) + 1]();
    // Without a mutex the manager goes on unguarded: m_useLock drops to 0 and LockTable then
    // reports success at once.
    if (m_useLock && osl_CreateMutex(0, &m_tableMutex) != OSL_OK) {
        m_tableMutex = nullptr;
        m_useLock = 0;
    }
    m_tableReady = m_table != nullptr;
}

TerminalManagerBase::~TerminalManagerBase()
{
    if (m_tableReady) {
        const bool locked = LockTable();
        // Set before the entries are scanned, so that owners still holding a terminal take the
        // lock-free path in GiveTerminal; this thread keeps the mutex through the wait below.
        m_closing.store(true);
        bool inUse = false;
        for (uint32_t i = 0; i < m_count; ++i) {
            TerminalBase* t = m_table[i];
            if (!t)
                continue;
            if (t->m_inUse.load()) {
                inUse = true;
                if (m_deferredRemoval)
                    t->m_removalPending = true;
            } else {
                delete t;
                m_table[i] = nullptr;
            }
        }
        // Owners give their terminals back without the table lock while the table closes; wait for them, but
        // no longer than the close wait.
        for (uint32_t waited = 0; inUse && waited < CLOSE_WAIT_MS; waited += 50) {
            osl_Sleep(50);
            inUse = false;
            for (uint32_t i = 0; i < m_count; ++i)
                if (m_table[i] && m_table[i]->m_inUse.load())
                    inUse = true;
        }
        for (uint32_t i = 0; i < m_count; ++i) {
            delete m_table[i];
            m_table[i] = nullptr;
        }
        if (locked)
            UnlockTable();
    }
    delete[] m_table;
    m_table = nullptr;
    if (m_tableMutex)
        osl_CloseHandle(m_tableMutex);
    m_tableMutex = nullptr;
}

bool TerminalManagerBase::InRange(uint16_t number) const
{
    // The end is summed in 32 bits because it may not fit in 16: first 65534 with count 2 ends at
    // 65536, and 65535 is still accepted.
    return m_table && number >= m_firstTerminal && static_cast<uint32_t>(number) < uint32_t(m_firstTerminal) + m_count;
}

bool TerminalManagerBase::LockTable()
{
    if (!m_useLock || !m_tableMutex)
        return true;
    // The lock order entry is made before the wait, so a failed take has to withdraw it with
    // oslLockOrder_Leave.
    oslLockOrder_Enter(m_tableMutex, OSL_LOCK_TERMINAL_TABLE, "emulation terminal table");
    if (osl_TakeMutex(m_tableMutex, TABLE_LOCK_MS) == OSL_OK)
        return true;
    oslLockOrder_Leave(m_tableMutex);
    return false;
}

void TerminalManagerBase::UnlockTable()
{
    if (m_useLock && m_tableMutex) {
        osl_GiveMutex(m_tableMutex);
        oslLockOrder_Leave(m_tableMutex);
    }
}

// On success the table owns the terminal and deletes it later. On failure a terminal passed in
// stays with the caller, and just the one made here is deleted.
oslStatus TerminalManagerBase::AddTerminal(uint16_t number, TerminalBase* terminal)
{
    if (m_closing.load())
        return OSL_SERVICE_UNAVAILABLE;
    if (!InRange(number))
        return OSL_BAD_PARAMETER;
    TerminalBase* made = nullptr;
    if (!terminal) {
        made = terminal = new (std::nothrow) TerminalBase(number, m_maxSessions, this);
        if (!terminal)
            return OSL_OUT_OF_MEMORY;
    }
    if (!LockTable()) {
        delete made;
        return OSL_ACCESS_DENIED;
    }
    oslStatus r = OSL_OK;
    if (Entry(number))
        r = OSL_OUT_OF_SPACE;  // added by another thread meanwhile
    else
        Entry(number) = terminal;
    UnlockTable();
    if (r != OSL_OK)
        delete made;
    return r;
}

// The caller holds the table lock and has checked the range. GiveTerminal clears the in-use mark
// before calling this, which is how a postponed removal reaches the delete.
oslStatus TerminalManagerBase::RemoveLocked(uint16_t number)
{
    TerminalBase* t = Entry(number);
    if (!t)
        return OSL_NOT_FOUND;
    if (t->m_inUse.load()) {
        if (!m_deferredRemoval)
            return OSL_ACCESS_DENIED;
        // The entry stays in the table, so OSL_OK here means accepted, and the number cannot be
        // added again until the owner gives the terminal back.
        t->m_removalPending = true;
        return OSL_OK;
    }
    Entry(number) = nullptr;
    delete t;
    return OSL_OK;
}

oslStatus TerminalManagerBase::RemoveTerminal(uint16_t number)
{
    if (m_closing.load())
        return OSL_SERVICE_UNAVAILABLE;
    if (!InRange(number))
        return OSL_BAD_PARAMETER;
    if (!LockTable())
        return OSL_TIMED_OUT;
    oslStatus r = RemoveLocked(number);
    UnlockTable();
    return r;
}

oslStatus TerminalManagerBase::TakeTerminal(uint16_t number, TerminalBase** terminal)
{
    if (m_closing.load())
        return OSL_SERVICE_UNAVAILABLE;
    if (!terminal || !InRange(number))
        return OSL_BAD_PARAMETER;
    if (!LockTable())
        return OSL_TIMED_OUT;
    const uint32_t me = CurrentThread();
    for (int wait = 0;; ++wait) {
        // Looked up again in each round, because the terminal may have been removed or replaced
        // while the lock was released.
        TerminalBase* t = Entry(number);
        if (!t) {
            UnlockTable();
            return OSL_NOT_FOUND;
        }
        // Takes are not counted: a second take by the owner just sets the same marks, and a single
        // give ends them all.
        if (!t->m_inUse.load() || t->m_owner.load() == me) {
            t->m_owner.store(me);
            t->m_inUse.store(true);
            *terminal = t;
            UnlockTable();
            return OSL_OK;
        }
        // The sixth failed try ends the loop, after five sleeps of 100 ms, about 500 ms in all.
        if (wait == 5)
            break;
        // The lock must be free during the sleep, otherwise the owner could not give the terminal
        // back.
        UnlockTable();
        osl_Sleep(100);
        if (m_closing.load())
            return OSL_SERVICE_UNAVAILABLE;
        if (!LockTable())
            return OSL_TIMED_OUT;
    }
    UnlockTable();
    return OSL_ACCESS_DENIED;
}

oslStatus TerminalManagerBase::GiveTerminal(uint16_t number)
{
    if (!InRange(number))
        return OSL_BAD_PARAMETER;
    TerminalBase* t = nullptr;
    if (m_closing.load()) {
        // The closing table is held by its destructor, which does not change the entries of terminals in use.
        t = Entry(number);
        if (!t)
            return OSL_NOT_FOUND;
        // The in-use mark is cleared last, because the destructor may delete the terminal as soon
        // as it sees the mark gone.
        t->m_owner.store(0);
        t->m_inUse.store(false);
        return OSL_OK;
    }
    if (!LockTable())
        return OSL_TIMED_OUT;
    t = Entry(number);
    // Giving back a terminal that nobody holds counts as success. After the unlock the pointer is
    // just compared with null, not followed.
    if (!t || !t->m_inUse.load()) {
        UnlockTable();
        return t ? OSL_OK : OSL_NOT_FOUND;
    }
    const uint32_t me = CurrentThread();
    if (t->m_owner.load() != me) {
        std::printf("Owner: %u, Current: %u\n", t->m_owner.load(), me);
        std::fflush(stdout);
        UnlockTable();
        return OSL_ACCESS_DENIED;
    }
    t->m_inUse.store(false);
    t->m_owner.store(0);
    if (m_deferredRemoval && t->m_removalPending)
        RemoveLocked(number);
    UnlockTable();
    return OSL_OK;
}

oslStatus TerminalManagerBase::TakeSession(uint16_t terminal, int8_t session, SessionBase** out)
{
    if (m_closing.load())
        return OSL_SERVICE_UNAVAILABLE;
    if (!out)
        return OSL_BAD_PARAMETER;
    TerminalBase* t = nullptr;
    oslStatus r = TakeTerminal(terminal, &t);
    // Up to six takes of about 500 ms with five pauses of 100 ms give roughly 3.5 s before a busy
    // terminal is reported. Other failures are returned at once.
    for (int retry = 0; r == OSL_ACCESS_DENIED && retry < 5; ++retry) {
        osl_Sleep(100);
        r = TakeTerminal(terminal, &t);
    }
    if (r != OSL_OK)
        return r;
    // Searched after the take, so the terminal is already marked for this thread; on success it
    // stays taken until GiveSession.
    SessionBase* s = t->FindSession(session);
    if (!s) {
        GiveTerminal(terminal);
        return OSL_NOT_FOUND;
    }
    *out = s;
    return OSL_OK;
}

oslStatus TerminalManagerBase::GiveSession(uint16_t terminal, SessionBase* session) { return GiveTerminal(terminal); }

oslStatus TerminalManagerBase::TakeActiveSession(uint16_t terminal, LookupSess** out)
{
    if (!out)
        return OSL_BAD_PARAMETER;
    *out = nullptr;
    TerminalBase* t = nullptr;
    // Unlike TakeSession this makes a single take, and every failure, including a timeout or
    // closing, becomes OSL_NOT_FOUND.
    if (TakeTerminal(terminal, &t) != OSL_OK || !t)
        return OSL_NOT_FOUND;
    LookupSess* s = t->GetActiveSession();
    if (!s) {
        GiveTerminal(terminal);
        return OSL_NOT_FOUND;
    }
    *out = s;
    return OSL_OK;
}

TMGRWithLookup::TMGRWithLookup(uint32_t lookupCapacity, uint16_t firstTerminal, uint16_t count, int8_t maxSessions,
                               int32_t useLock, int32_t deferredRemoval)
    : TerminalManagerBase(firstTerminal, count, maxSessions, useLock, deferredRemoval),
      m_lookupCapacity(lookupCapacity)
{
    m_lookup = new (std::nothrow) TMGRLookupEntry[lookupCapacity + 1]();
    // Tests the constructor argument, not m_useLock, so this mutex is attempted even when the
    // table mutex could not be created.
    if (useLock && osl_CreateMutex(0, &m_lookupMutex) != OSL_OK)
        m_lookupMutex = nullptr;
}

TMGRWithLookup::~TMGRWithLookup()
{
    // Runs before the base destructor, so the lookup table is already gone while the base waits
    // for terminals in use.
    delete[] m_lookup;
    m_lookup = nullptr;
    if (m_lookupMutex)
        osl_CloseHandle(m_lookupMutex);
    m_lookupMutex = nullptr;
}
