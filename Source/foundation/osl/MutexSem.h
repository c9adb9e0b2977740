// Locks taken with a time limit, for the host emulation gateway.
#pragma once

#include "foundation/util/oslStatus.h"

#include <cstdint>

// A lock taken with a time limit. The base itself is a lock that does nothing.
class MutexBase {
public:
    virtual ~MutexBase() = default;
    // Up to (tries) waits of at most (ms) milliseconds each.
    virtual oslStatus Lock(uint32_t ms, uint32_t tries) { return OSL_OK; }
    virtual oslStatus Unlock() { return OSL_OK; }
    virtual bool IsValid() { return true; }
    virtual bool IsLocked() { return false; }
};

// A MutexBase over a Win32 mutex: held by one thread at a time, re-entrant for that thread, locks counted.
class MutexSem : public MutexBase {
public:
    MutexSem();
    ~MutexSem() override;
    MutexSem(const MutexSem&) = delete;
    MutexSem& operator=(const MutexSem&) = delete;

    // 13 when not valid, 15 for no tries or when every wait timed out.
    oslStatus Lock(uint32_t ms, uint32_t tries) override;
    // 13 when not valid, 15 when the caller does not hold it.
    oslStatus Unlock() override;
    bool IsValid() override { return m_valid != 0; }
    bool IsLocked() override;

private:
    void* m_mutex;  // Win32 mutex handle
    uint8_t m_valid;
    // Changed only by the holder of the Win32 mutex; read by anyone.
    volatile long m_lockCount;
};
