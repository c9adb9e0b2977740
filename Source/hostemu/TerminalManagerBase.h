// The table of an emulation's terminals, numbered first .. first + count - 1. A thread takes a terminal
// (TakeTerminal ... GiveTerminal) before it uses the terminal or its sessions; taking is re-entrant for the
// owning thread. The table mutex guards the table and the in-use marks; it is taken after the host lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/osl/oslPlatform.h"
#include "foundation/util/oslStatus.h"

class LookupSess;
class SessionBase;
class TerminalBase;

class TerminalManagerBase {
public:
    // useLock: guard the table with a mutex (without one when it cannot be created). deferredRemoval: a
    // terminal removed while in use goes when its owner gives it back.
    TerminalManagerBase(uint16_t firstTerminal, uint16_t count, int8_t maxSessions, int32_t useLock,
                        int32_t deferredRemoval);
    // Closes the table: terminals not in use go at once; those in use are waited for (up to 5 s, returned
    // ones are deleted as soon as all are back), then everything left is deleted.
    virtual ~TerminalManagerBase();
    TerminalManagerBase(const TerminalManagerBase&) = delete;
    TerminalManagerBase& operator=(const TerminalManagerBase&) = delete;

    // Results: 17 closing, 3 out of range, 7 taken entry, 2 no memory, 15 lock failed; 0 added. A null terminal
    // makes a plain TerminalBase.
    virtual oslStatus AddTerminal(uint16_t number, TerminalBase* terminal);
    // 17, 3, 4 absent, 5 lock failed; in use: 0 and removal pending (15 without deferred removal).
    virtual oslStatus RemoveTerminal(uint16_t number);
    // 17, 3 (also for a null output), 4, 5; 15 when another thread still holds it after five waits of 100 ms.
    virtual oslStatus TakeTerminal(uint16_t number, TerminalBase** terminal);
    // 3, 4, 5; 15 (with a message) when the caller is not the owner.
    virtual oslStatus GiveTerminal(uint16_t number);
    // Takes the terminal (retrying a 15 up to five more times) and hands out its session; 4 when absent.
    virtual oslStatus TakeSession(uint16_t terminal, int8_t session, SessionBase** out);
    virtual oslStatus GiveSession(uint16_t terminal, SessionBase* session);

    // Takes the terminal and hands out its active session (terminal still taken); 4 and null otherwise.
    oslStatus TakeActiveSession(uint16_t terminal, LookupSess** out);

    uint16_t GetFirstTerminal() const { return m_firstTerminal; }
    uint16_t GetLastTerminal() const { return static_cast<uint16_t>(m_firstTerminal + m_count - 1); }
    uint16_t GetTerminalCount() const { return m_count; }
    bool IsClosing() const { return m_closing.load(); }

    static constexpr uint32_t TABLE_LOCK_MS = 5000;
    static constexpr uint32_t CLOSE_WAIT_MS = 5000;

protected:
    bool InRange(uint16_t number) const;
    bool LockTable();
    void UnlockTable();
    TerminalBase*& Entry(uint16_t number) { return m_table[number - m_firstTerminal]; }

    TerminalBase** m_table = nullptr;  // one entry per terminal and a spare
    uint16_t m_firstTerminal;
    uint16_t m_count;
    int8_t m_maxSessions;
    bool m_tableReady = false;
    std::atomic<bool> m_closing{false};
    int32_t m_deferredRemoval;
    int32_t m_useLock;
    osl_Handle m_tableMutex = nullptr;

private:
    oslStatus RemoveLocked(uint16_t number);
};

// One entry of the lookup table (12 bytes).
struct TMGRLookupEntry {
    uint16_t number;
    uint8_t value;
    char text[8];
};

// The terminal manager the emulations derive theirs from: adds a lookup table for their use.
class TMGRWithLookup : public TerminalManagerBase {
public:
    TMGRWithLookup(uint32_t lookupCapacity, uint16_t firstTerminal, uint16_t count, int8_t maxSessions,
                   int32_t useLock, int32_t deferredRemoval);
    ~TMGRWithLookup() override;

    TMGRLookupEntry* GetLookupTable() { return m_lookup; }
    uint32_t GetLookupCapacity() const { return m_lookupCapacity; }
    osl_Handle GetLookupMutex() const { return m_lookupMutex; }

protected:
    TMGRLookupEntry* m_lookup = nullptr;  // capacity + 1 entries, cleared
    uint32_t m_lookupCapacity;
    osl_Handle m_lookupMutex = nullptr;
};
