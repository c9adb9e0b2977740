// A re-entrant lock for data that one thread touches many times a second (a session window's screen model):
// the platform's own critical section, which costs a few instructions when it is free, where the standard
// library's re-entrant mutex of this toolchain asks the thread library for the owner's identity at every lock.
// It meets the standard's Lockable requirements (std::lock_guard, std::unique_lock).
#pragma once

#include <cstdint>

class oslRecursiveLock {
public:
    oslRecursiveLock();
    ~oslRecursiveLock();
    oslRecursiveLock(const oslRecursiveLock&) = delete;
    oslRecursiveLock& operator=(const oslRecursiveLock&) = delete;
    void lock();
    void unlock();
    bool try_lock();

private:
    // The platform's section is kept in place here, so this header needs no platform header.
    alignas(8) unsigned char m_section[32];
};
