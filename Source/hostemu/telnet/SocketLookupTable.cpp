/*
 * Keeps a terminal and session for each socket number in a hash table of fixed size, guarded by
 * one mutex. Insert looks for a free slot with Find, while Lookup and Remove share Locate, which
 * finds the key's slot and runs a small action on it under the lock. Socket 0 marks a free slot
 * and is therefore refused as a key. Results are 0 for success, -1 for not found, -2 for a failed
 * insertion and -6 for a lock that was not obtained in time.
 */
#include "hostemu/telnet/TelnetModule.h"
#include "foundation/osl/oslLockOrder.h"

#include <new>

#include "foundation/osl/oslPlatform.h"

// How long a lookup waits for the table's mutex before it gives up with -6.
static constexpr uint32_t kLookupLockWaitMs = 5000;

SocketLookupTable::SocketLookupTable(int32_t size) : m_entries(nullptr), m_size(0), m_mutex(nullptr)
{
    if (size <= 0 || size > 32767)
        size = 32767;
    osl_Handle mutex = nullptr;
    if (osl_CreateMutex(0, &mutex) != OSL_OK)
        return;
    m_mutex = mutex;
    // The trailing parentheses zero the entries, which makes every slot free. If the allocation
    // fails, m_size stays 0 and Valid keeps callers away from the division by it.
    m_entries = new (std::nothrow) Entry[static_cast<uint32_t>(size)]();
    if (m_entries)
        m_size = static_cast<uint32_t>(size);
}

SocketLookupTable::~SocketLookupTable()
{
    delete[] m_entries;
    if (m_mutex)
        osl_CloseHandle(m_mutex);
}

bool SocketLookupTable::Valid() const { return m_entries != nullptr && m_mutex != nullptr; }

// The arithmetic wraps at 32 bits by design of unsigned types. In a table of 10, key 1 gives
// 13737138 % 10 = 8, and Position2 gives 97830730 % 10 = 0.
uint32_t SocketLookupTable::Position1(uint32_t k) const { return (k * (k * 12379343u + 1357795u)) % m_size; }

uint32_t SocketLookupTable::Position2(uint32_t k) const { return (k * 97755337u + 75393u) % m_size; }

// The walk of lookup and insertion: position 1, position 2, then on from position 2 + 1, wrapping, until every
// slot has been seen. Looks for an entry holding `match`: the key itself, or 0 for a free entry.
int32_t SocketLookupTable::Find(uint32_t key, uint32_t match, uint32_t* index) const
{
    uint32_t p1 = Position1(key);
    if (m_entries[p1].socket == match) {
        *index = p1;
        return 0;
    }
    // The walk ends at a match, never at a free slot, so Remove may simply clear an entry without
    // hiding others placed after it. The price is that a missing key costs a pass over the whole
    // table.
    uint32_t p2 = Position2(key);
    for (uint32_t n = 0; n < m_size; ++n) {
        uint32_t at = (p2 + n) % m_size;
        if (m_entries[at].socket == match) {
            *index = at;
            return 0;
        }
    }
    return -1;
}

namespace {
class TableLock {
public:
    explicit TableLock(void* mutex) : m_mutex(mutex), m_held(Take(mutex)) {}
    static bool Take(void* mutex)
    {
        if (!mutex)
            return false;
        // The lock order is noted before the wait and must be taken back if the wait fails.
        oslLockOrder_Enter(mutex, OSL_LOCK_SOCKET_LOOKUP, "telnet socket lookup table");
        if (osl_TakeMutex(mutex, kLookupLockWaitMs) == OSL_OK)
            return true;
        oslLockOrder_Leave(mutex);
        return false;
    }
    ~TableLock()
    {
        if (m_held) {
            osl_GiveMutex(m_mutex);
            oslLockOrder_Leave(m_mutex);
        }
    }
    bool Held() const { return m_held; }

private:
    void* m_mutex;
    bool m_held;
};
}  // namespace

template <typename Use> int32_t SocketLookupTable::Locate(uint32_t socket, Use use)
{
    if (!Valid() || socket == 0)
        return -1;
    TableLock lock(m_mutex);
    if (!lock.Held())
        return -6;
    uint32_t at = 0;
    if (Find(socket, socket, &at) != 0)
        return -1;
    use(m_entries[at]);
    return 0;
}

int32_t SocketLookupTable::Insert(uint32_t socket, uint16_t terminal, uint8_t session)
{
    if (!Valid() || socket == 0)
        return -2;
    TableLock lock(m_mutex);
    if (!lock.Held())
        return -6;
    uint32_t at = 0;
    // The key itself is not searched for, so inserting a socket twice fills two slots, and each
    // Remove frees one.
    if (Find(socket, 0, &at) != 0)
        return -2;
    m_entries[at] = {terminal, session, socket};
    return 0;
}

int32_t SocketLookupTable::Lookup(uint32_t socket, uint16_t* terminal, uint8_t* session)
{
    return Locate(socket, [&](Entry& e) {
        *terminal = e.terminal;
        *session = e.session;
    });
}

int32_t SocketLookupTable::Remove(uint32_t socket)
{
    return Locate(socket, [](Entry& e) { e = {0, 0, 0}; });
}
