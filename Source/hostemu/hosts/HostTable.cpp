/*
 * Keeps name and address pairs in an array of slots and asks a resolver for the pairs it lacks.
 * Resolve searches the slots first, then passes a looked-up pair to Add, which consults the
 * configuration on whether to keep it and for how long. The slot index doubles as the timer id:
 * Add hands it to Schedule, Expired receives it back, and Remove cancels by it. An entry therefore
 * has to stay in its slot for as long as it lives. The slot array and its count are shared state
 * under one recursive mutex, which lets these methods call each other while holding it.
 */
#include "hostemu/hosts/HostTable.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "foundation/util/StringUtil.h"
#include "hostemu/cfgByText.h"
#include "hostemu/netsock/netsock.h"

HostTableEntry::HostTableEntry() = default;

HostTableEntry::HostTableEntry(const char* name, const IpAddress& address) : m_address(address) { CopyName(name); }

HostTableEntry::HostTableEntry(const char* name) { CopyName(name); }

HostTableEntry::HostTableEntry(const IpAddress& address) : m_address(address) {}

HostTableEntry::HostTableEntry(const HostTableEntry& other) : m_address(other.m_address) { CopyName(other.m_name); }

HostTableEntry& HostTableEntry::operator=(const HostTableEntry& other)
{
    if (this != &other) {
        m_address = other.m_address;
        CopyName(other.m_name);
    }
    return *this;
}

HostTableEntry::~HostTableEntry() { delete[] m_name; }

// The copy is made before the old name is freed, so the argument may point into this entry's own
// name. A null argument and a failed allocation both leave the name null, which is why Add checks
// the name of its copy.
void HostTableEntry::CopyName(const char* name)
{
    char* copy = nullptr;
    if (name) {
        const size_t n = std::strlen(name);
        copy = new (std::nothrow) char[n + 1];
        if (copy)
            std::memcpy(copy, name, n + 1);
    }
    delete[] m_name;
    m_name = copy;
}

// An entry without a name matches none by name, not even another nameless one.
bool HostTableEntry::SameName(const HostTableEntry& other) const
{
    return m_name && other.m_name && Str_CompareNoCase(m_name, other.m_name) == 0;
}

void HostTableEntry::SetName(const char* name)
{
    CopyName(name);
    m_address = IpAddress();
}

void HostTableEntry::SetAddress(const IpAddress& address)
{
    delete[] m_name;
    m_name = nullptr;
    m_address = address;
}

CfgHostTable::CfgHostTable(const char* baseKey)
{
    std::snprintf(m_base, sizeof(m_base), "%s", baseKey ? baseKey : "");
}

// The base holds at most 63 characters, so with the 13 of ".timeout.type" the key needs 77 bytes
// with its terminator and fits the buffer.
bool CfgHostTable::ReadType(char* out, uint32_t size)
{
    char key[96];
    std::snprintf(key, sizeof(key), "%s.timeout.type", m_base);
    return cfg_getStringByText(key, out, size) == OSL_OK;
}

int32_t CfgHostTable::GetTimeoutLength()
{
    char key[96];
    std::snprintf(key, sizeof(key), "%s.timeout.length", m_base);
    uint32_t seconds = 0;
    if (cfg_getUintByText(key, &seconds) != OSL_OK)
        return -1;
    // Milliseconds in 31 bits: a lifetime beyond that (about 24 days) is kept at the bound.
    if (seconds > 0x7FFFFFFFu / 1000u)
        return 0x7FFFFFFF;
    // 2147483 seconds is the largest value to get here and gives 2147483000, which still fits a
    // signed 32-bit result; 2147484 has already returned the bound.
    return static_cast<int32_t>(seconds * 1000u);
}

// An unreadable type counts as caching on, and NeverExpires also answers true for it, so looked-up
// entries are then kept without a timer.
bool CfgHostTable::IsCachingEnabled()
{
    char type[32];
    if (!ReadType(type, sizeof(type)))
        return true;
    return std::strcmp(type, "Are Not Cached") != 0;
}

bool CfgHostTable::NeverExpires()
{
    char type[32];
    if (!ReadType(type, sizeof(type)))
        return true;
    return std::strcmp(type, "Never Expire") == 0;
}

oslStatus CfgHostTable::Load(HostTable* table)
{
    cfgDirList* list = nullptr;
    if (cfg_getDirByText(m_base, &list) != OSL_OK || !list)
        return OSL_SOFTWARE_ERROR;
    if (list->count < 0) {
        cfg_freeDir(list);
        return OSL_NOT_CONFIGURED;
    }
    // Holds the outcome across the loop. A failed add is noted and the loop goes on, while an
    // unreadable key replaces the result and ends it. Entries added before that stay in the table.
    oslStatus result = OSL_OK;
    for (int32_t i = 0; i < list->count; ++i) {
        const char* child = list->items[i];
        char key[160];
        bool configured = false;
        std::snprintf(key, sizeof(key), "%s.%s.configured", m_base, child);
        // Leaves the loop instead of returning, so that the list is still freed below.
        if (cfg_getBoolByText(key, &configured) != OSL_OK) {
            result = OSL_NOT_FOUND;
            break;
        }
        // Skipped before the name and address are read, so an unconfigured child may lack both.
        if (!configured)
            continue;
        char name[256] = {};
        IpAddress address;
        std::snprintf(key, sizeof(key), "%s.%s.name", m_base, child);
        if (cfg_getStringByText(key, name, sizeof(name)) != OSL_OK) {
            result = OSL_NOT_FOUND;
            break;
        }
        std::snprintf(key, sizeof(key), "%s.%s.ipAddress", m_base, child);
        if (cfg_getIpByText(key, &address) != OSL_OK) {
            result = OSL_NOT_FOUND;
            break;
        }
        if (!table || table->Add(HostTableEntry(name, address), true) != OSL_OK)
            result = OSL_OUT_OF_SPACE;
    }
    cfg_freeDir(list);
    return result;
}

// The address pointer is optional; with null the call only tells whether the name resolves.
oslStatus DnsLookup::LookupByName(const char* name, IpAddress* address)
{
    if (!name)
        return OSL_BAD_PARAMETER;
    uint32_t value = 0, length = 0;
    if (netsock_gethostbyname(name, &value, &length) != 0)
        return OSL_NOT_FOUND;
    if (address)
        address->SetValue(value);
    return OSL_OK;
}

oslStatus DnsLookup::LookupByAddress(const IpAddress* address, char** name)
{
    if (!name)
        return OSL_BAD_PARAMETER;
    *name = nullptr;
    char* buffer = new (std::nothrow) char[256];
    if (!buffer)
        return OSL_OUT_OF_MEMORY;
    // The buffer is handed over only on success. On failure it is freed here and the caller's
    // pointer stays null, so the caller can use delete[] on it either way.
    if (!address || netsock_gethostbyaddr(0, address->Value(), 4, buffer) != 0) {
        delete[] buffer;
        return OSL_NOT_FOUND;
    }
    *name = buffer;
    return OSL_OK;
}

HostTable::HostTable(DnsLookupBase* resolver, CfgHostTableBase* config, bool sharedNames)
    : MarkTime(0), m_resolver(resolver), m_config(config), m_sharedNames(sharedNames)
{
    // The trailing parentheses zero the array; a null slot means free. The slots must exist before
    // Load below, because Load calls back into Add, which refuses to work without them.
    m_slots = new (std::nothrow) HostTableEntry*[INITIAL_SLOTS]();
    if (m_slots)
        m_slotCount = INITIAL_SLOTS;
    if (m_config)
        m_config->Load(this);
}

HostTable::~HostTable()
{
    // No expiry may run while the slots go.
    StopService();
    {
        Lock lock(m_mutex);
        for (uint32_t i = 0; i < m_slotCount; ++i)
            delete m_slots[i];
        delete[] m_slots;
        m_slots = nullptr;
        m_slotCount = 0;
    }
}

uint32_t HostTable::GetSlotCount()
{
    Lock lock(m_mutex);
    return m_slotCount;
}

oslStatus HostTable::Add(const HostTableEntry& entry, bool permanent)
{
    if (!entry.GetName())
        return OSL_BAD_PARAMETER;
    if (!m_slots)
        return OSL_INITIALIZING;
    // With caching off a looked-up entry is dropped but reported as a success, so Resolve still
    // succeeds. Permanent entries bypass the policy.
    if (!permanent && m_config && !m_config->IsCachingEnabled())
        return OSL_OK;
    Lock lock(m_mutex);
    int32_t freeSlot = -1;
    for (uint32_t i = 0; i < m_slotCount; ++i) {
        HostTableEntry* e = m_slots[i];
        if (!e) {
            if (freeSlot < 0)
                freeSlot = static_cast<int32_t>(i);
            if (m_sharedNames)
                break;  // entries behind the first free slot are not compared
            // Without shared names the scan goes on past free slots, since the name must be
            // compared with every entry before it may be added.
            continue;
        }
        // An identical entry is left as it is, and its running timer is not restarted.
        if (e->Identical(entry))
            return OSL_OK;
        if (!m_sharedNames && e->SameName(entry))
            return OSL_OUT_OF_SPACE;
    }
    // Full table: the array doubles and the first new slot is used, so 10 full slots become 20 and
    // the entry goes to index 10. Existing entries keep their indexes, so pending timers still
    // point at the right slots.
    if (freeSlot < 0) {
        const uint32_t grown = m_slotCount * 2;
        HostTableEntry** slots = new (std::nothrow) HostTableEntry*[grown]();
        if (!slots)
            return OSL_OUT_OF_MEMORY;
        std::memcpy(slots, m_slots, m_slotCount * sizeof(HostTableEntry*));
        delete[] m_slots;
        m_slots = slots;
        freeSlot = static_cast<int32_t>(m_slotCount);
        m_slotCount = grown;
    }
    HostTableEntry* copy = new (std::nothrow) HostTableEntry(entry);
    // The entry's copy constructor cannot report a failed name allocation, so a missing name is
    // treated as out of memory too.
    if (!copy || !copy->GetName()) {
        delete copy;
        return OSL_OUT_OF_MEMORY;
    }
    m_slots[freeSlot] = copy;
    if (!permanent && m_config && !m_config->NeverExpires()) {
        const int32_t ms = m_config->GetTimeoutLength();
        // An unreadable lifetime: the setting's smallest (30 s), never an entry that outlives its policy.
        Schedule(0, freeSlot, ms < 0 ? 30000u : static_cast<uint32_t>(ms));
    }
    return OSL_OK;
}

bool HostTable::Contains(const HostTableEntry& entry)
{
    HostTableEntry copy(entry);
    return Resolve(copy);
}

// The lock is held through the look-up, and Add takes it again on the same thread. After a
// successful look-up the return value is that of Add, so it can be false although the entry has
// been filled.
bool HostTable::Resolve(HostTableEntry& entry)
{
    Lock lock(m_mutex);
    if (m_slots) {
        for (uint32_t i = 0; i < m_slotCount; ++i) {
            if (m_slots[i] && m_slots[i]->Related(entry)) {
                entry = *m_slots[i];
                return true;
            }
        }
    }
    if (!m_resolver)
        return false;
    oslStatus result;
    if (entry.GetName()) {
        IpAddress address;
        result = m_resolver->LookupByName(entry.GetName(), &address);
        if (result == OSL_OK) {
            HostTableEntry found(entry.GetName(), address);
            result = Add(found, false);
            entry = found;
        }
    } else {
        char* name = nullptr;
        result = m_resolver->LookupByAddress(&entry.GetAddress(), &name);
        if (result == OSL_OK) {
            HostTableEntry found(name, entry.GetAddress());
            result = Add(found, false);
            entry = found;
        }
        // The new entry holds its own copy of the name, so the resolver's buffer is released here;
        // after a failed look-up this is a delete of null.
        delete[] name;
    }
    return result == OSL_OK;
}

oslStatus HostTable::Update(const HostTableEntry& oldEntry, const HostTableEntry& newEntry)
{
    if (!m_slots)
        return OSL_INITIALIZING;
    Lock lock(m_mutex);
    for (uint32_t i = 0; i < m_slotCount; ++i) {
        // Only the first related entry is overwritten. It stays in its slot, so a timer already
        // running for that slot goes on and will apply to the new contents.
        if (m_slots[i] && m_slots[i]->Related(oldEntry)) {
            *m_slots[i] = newEntry;
            return OSL_OK;
        }
    }
    return OSL_NOT_FOUND;
}

// Gives out a copy, so the caller's entry stays valid after the slot is freed. A free slot within
// the range yields OSL_NOT_FOUND, which a caller walking the indexes has to expect between used
// ones.
oslStatus HostTable::GetAt(uint32_t index, HostTableEntry& out)
{
    Lock lock(m_mutex);
    if (index >= m_slotCount)
        return OSL_BAD_PARAMETER;
    if (!m_slots[index])
        return OSL_NOT_FOUND;
    out = *m_slots[index];
    return OSL_OK;
}

oslStatus HostTable::Remove(const HostTableEntry& entry)
{
    if (!m_slots)
        return OSL_INITIALIZING;
    Lock lock(m_mutex);
    bool removed = false;
    for (uint32_t i = 0; i < m_slotCount; ++i) {
        if (m_slots[i] && m_slots[i]->Related(entry)) {
            delete m_slots[i];
            m_slots[i] = nullptr;
            // The slot can be reused by the next Add, and a timer left running would expire the
            // new occupant early.
            Cancel(static_cast<int32_t>(i));
            removed = true;
        }
    }
    return removed ? OSL_OK : OSL_NOT_FOUND;
}

void HostTable::Expired(int32_t userValue, int32_t id)
{
    // Remove compares against its argument after it has begun deleting slots, so it is given this
    // copy and not the stored entry. A slot that is already empty makes GetAt fail, and nothing is
    // removed.
    HostTableEntry entry;
    if (id >= 0 && GetAt(static_cast<uint32_t>(id), entry) == OSL_OK)
        Remove(entry);
}
