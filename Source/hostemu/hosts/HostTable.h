// The host table of the telnet host engine: a small cache of name and address pairs, filled from the settings
// (permanent entries) and from name look-ups, whose looked-up entries expire by the caching policy of
// protocols.tcpip.hosttable.timeout. A resolver does the look-up, through the platform's name service or not at
// all (local names only).
#pragma once

#include <cstdint>

#include "foundation/osl/MarkTime.h"
#include "foundation/osl/MutexSem.h"
#include "foundation/util/IpAddress.h"
#include "foundation/util/oslStatus.h"

class HostTable;

class HostTableEntry {
public:
    HostTableEntry();
    HostTableEntry(const char* name, const IpAddress& address);
    explicit HostTableEntry(const char* name);
    explicit HostTableEntry(const IpAddress& address);
    HostTableEntry(const HostTableEntry& other);
    HostTableEntry& operator=(const HostTableEntry& other);
    virtual ~HostTableEntry();

    // Name comparisons are ASCII case-insensitive.
    bool SameName(const HostTableEntry& other) const;
    bool SameAddress(const HostTableEntry& other) const { return m_address == other.m_address; }
    bool Identical(const HostTableEntry& other) const { return SameName(other) && SameAddress(other); }
    // Same name or same address: what look-up, update and removal match on.
    bool Related(const HostTableEntry& other) const { return SameName(other) || SameAddress(other); }

    // Sets the name and resets the address to 0.
    void SetName(const char* name);
    // Sets the address and clears the name.
    void SetAddress(const IpAddress& address);
    const char* GetName() const { return m_name; }
    const IpAddress& GetAddress() const { return m_address; }

private:
    void CopyName(const char* name);
    char* m_name = nullptr;  // owned copy, or null
    IpAddress m_address;
};

class CfgHostTableBase {
public:
    virtual ~CfgHostTableBase() = default;
    virtual oslStatus Load(HostTable* table) { return OSL_OK; }
    // Lifetime of a looked-up entry in milliseconds; -1 when unknown.
    virtual int32_t GetTimeoutLength() { return -1; }
    virtual bool IsCachingEnabled() { return true; }
    virtual bool NeverExpires() { return false; }
};

// The settings under a base key ("protocols.tcpip.hosttable"), read at every call.
class CfgHostTable : public CfgHostTableBase {
public:
    explicit CfgHostTable(const char* baseKey);
    // Adds every configured entry (<base>.<n>.configured, .name, .ipAddress) as a permanent entry.
    // 13 when the children cannot be listed, 4 at the first child whose keys cannot be read, 7 when an add
    // failed, else 0.
    oslStatus Load(HostTable* table) override;
    int32_t GetTimeoutLength() override;
    // False only when <base>.timeout.type reads exactly "Are Not Cached".
    bool IsCachingEnabled() override;
    // True when <base>.timeout.type reads exactly "Never Expire", and when it cannot be read.
    bool NeverExpires() override;

private:
    bool ReadType(char* out, uint32_t size);
    char m_base[64];
};

class DnsLookupBase {
public:
    virtual ~DnsLookupBase() = default;
    virtual oslStatus LookupByName(const char* name, IpAddress* address) { return OSL_NOT_SUPPORTED; }
    // On success *name is a 256-byte buffer that the caller frees with delete[].
    virtual oslStatus LookupByAddress(const IpAddress* address, char** name) { return OSL_NOT_SUPPORTED; }
};

// Look-ups through the platform's name service.
class DnsLookup : public DnsLookupBase {
public:
    oslStatus LookupByName(const char* name, IpAddress* address) override;
    oslStatus LookupByAddress(const IpAddress* address, char** name) override;
};

class HostTableBase {
public:
    virtual ~HostTableBase() = default;
    virtual oslStatus Add(const HostTableEntry& entry, bool permanent) = 0;
    virtual bool Contains(const HostTableEntry& entry) = 0;
    virtual bool Resolve(HostTableEntry& entry) = 0;
    virtual oslStatus Update(const HostTableEntry& oldEntry, const HostTableEntry& newEntry) = 0;
    virtual oslStatus GetAt(uint32_t index, HostTableEntry& out) = 0;
    virtual oslStatus Remove(const HostTableEntry& entry) = 0;
};

class HostTable : public HostTableBase, public MarkTime {
public:
    // The resolver and the configuration stay the caller's. sharedNames: entries of one name with different
    // addresses may stand side by side. Loads the configured entries.
    HostTable(DnsLookupBase* resolver, CfgHostTableBase* config, bool sharedNames);
    ~HostTable() override;

    // 0 added (or not added because caching is off); 3 no name; 16 no slots; 7 another entry of the name
    // exists (shared names off); 2 no memory.
    oslStatus Add(const HostTableEntry& entry, bool permanent) override;
    bool Contains(const HostTableEntry& entry) override;
    // The first related entry of the table, else a look-up (cached by the policy); fills the entry.
    bool Resolve(HostTableEntry& entry) override;
    oslStatus Update(const HostTableEntry& oldEntry, const HostTableEntry& newEntry) override;
    oslStatus GetAt(uint32_t index, HostTableEntry& out) override;
    // Deletes every entry related to the given one.
    oslStatus Remove(const HostTableEntry& entry) override;

    // The expiry of a looked-up entry: removes it and every entry related to it.
    void Expired(int32_t userValue, int32_t id) override;

    uint32_t GetSlotCount();

    static constexpr uint32_t INITIAL_SLOTS = 10;
    static constexpr uint32_t LOCK_WAIT_MS = 2000;
    static constexpr uint32_t LOCK_TRIES = 10;

private:
    // Operations go on whether or not the lock was had; the lock is released only when it was.
    class Lock {
    public:
        explicit Lock(MutexSem& mutex) : m_mutex(mutex), m_locked(mutex.Lock(LOCK_WAIT_MS, LOCK_TRIES) == OSL_OK) {}
        ~Lock()
        {
            if (m_locked)
                m_mutex.Unlock();
        }

    private:
        MutexSem& m_mutex;
        bool m_locked;
    };

    DnsLookupBase* m_resolver;
    CfgHostTableBase* m_config;
    bool m_sharedNames;
    HostTableEntry** m_slots = nullptr;
    uint32_t m_slotCount = 0;
    MutexSem m_mutex;  // guards m_slots and m_slotCount; recursive for its holder
};
