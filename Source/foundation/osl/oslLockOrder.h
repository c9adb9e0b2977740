// The program's one order of locks. A thread takes a lock only while every lock it already holds has a lower
// level than the new one (outer locks first, inner ones last); taking a lock of the same or a lower level than
// one held could close a cycle with another thread that takes the two the other way round. The checked build
// (CMake option OLVAREN_LOCK_ORDER_CHECK, on by default) checks every take of a lock that carries a level and
// reports a wrong order with both locks' names:
//   "lock order: "<taken>" (level <n>) taken while "<held>" (level <m>) is held"
// Reports go to the standard error (each pair once). When the environment variable OLVAREN_LOCK_ORDER is
// "fail" (every test program sets it for itself and the programs it starts) a wrong order ends the process at
// once with exit code 71 after the report, so the test that ran into it fails; "off" turns the check off.
// Taking a lock again that the thread already holds (a re-entrant lock) is always allowed.
#pragma once

#include <cstdint>
#include <mutex>

// Outermost first. Locks without a level (0) are not checked: they guard data of their own module and are
// taken last of all, with nothing taken under them.
enum oslLockLevel : int32_t {
    OSL_LOCK_UNCHECKED = 0,
    // A session's own mutex (ANSITerm, OpenVorn): keys, host commands and screen writes run under it, and so
    // do the session's sends to its host.
    OSL_LOCK_SESSION = 10,
    // One radio-manager session's protocol: its polls, its sends, its statistics and status text, one at a
    // time. Key exchange, name look-ups and the protocol's socket work run under it, each session apart.
    OSL_LOCK_RMAN_PROTOCOL = 20,
    // An emulation's host lock (HostBase, taken under a caller's label): the emulation's threads, the Vorn
    // library's entries, each pass of the telnet engine's network thread.
    OSL_LOCK_HOST = 30,
    // An emulation's terminal table, then the lookup table of its manager.
    OSL_LOCK_TERMINAL_TABLE = 40,
    OSL_LOCK_TERMINAL_LOOKUP = 41,
    // The telnet engine's socket lookup table.
    OSL_LOCK_SOCKET_LOOKUP = 50,
    // The 802.ZV stack (shared by every 802.ZV session).
    OSL_LOCK_ZV_STACK = 60,
    // The sends an emulation's terminal thread still has to pass on.
    OSL_LOCK_EMULATION_QUEUE = 70,
    // The radio manager's session list: finding, pinning, linking and unlinking entries, nothing more.
    OSL_LOCK_RMAN_SESSION_LIST = 80,
    // The configuration store: its cache, its watch lists and its registry access.
    OSL_LOCK_CONFIG_STORE = 90,
    // An emulation transport's way to its session, then the gate between a radio-manager protocol and its
    // session's receiver: each held for one call to the receiver.
    OSL_LOCK_TRANSPORT_SESSION = 93,
    OSL_LOCK_RECEIVER_GATE = 95,
    // A message queue (oslReceiver) or a session's host-data receiver: queueing only.
    OSL_LOCK_RECEIVER_QUEUE = 100,
};

#if defined(OLV_LOCK_ORDER_CHECK) && OLV_LOCK_ORDER_CHECK
// Before a thread waits for `lock`: checks the order against the locks the thread holds and records the lock as
// held. A take that then fails (a time-out) calls oslLockOrder_Leave.
void oslLockOrder_Enter(const void* lock, int32_t level, const char* name);
// The lock was released (or not obtained after all).
void oslLockOrder_Leave(const void* lock);
#else
inline void oslLockOrder_Enter(const void*, int32_t, const char*) {}
inline void oslLockOrder_Leave(const void*) {}
#endif

// For tests of the check itself: a report goes to the hook instead of the standard error, and never ends the
// process. Returns the hook installed before (null: none).
typedef void (*oslLockOrderReport)(const char* text);
oslLockOrderReport oslLockOrder_SetReport(oslLockOrderReport hook);
// Wrong orders seen so far in this process.
uint32_t oslLockOrder_Violations();
// Whether this build checks the order.
bool oslLockOrder_Checked();

// A std::mutex with a level (it works with std::lock_guard and std::unique_lock).
class oslOrderedMutex {
public:
    oslOrderedMutex(int32_t level, const char* name) : m_level(level), m_name(name) {}
    oslOrderedMutex(const oslOrderedMutex&) = delete;
    oslOrderedMutex& operator=(const oslOrderedMutex&) = delete;
    void lock()
    {
        oslLockOrder_Enter(this, m_level, m_name);
        m_mutex.lock();
    }
    // Never waits, so it cannot close a cycle; a lock obtained counts as held all the same.
    bool try_lock()
    {
        if (!m_mutex.try_lock())
            return false;
        oslLockOrder_Enter(this, m_level, m_name);
        return true;
    }
    void unlock()
    {
        m_mutex.unlock();
        oslLockOrder_Leave(this);
    }

private:
    std::mutex m_mutex;
    int32_t m_level;
    const char* m_name;
};

// The same over a std::recursive_mutex: the holder may take it again.
class oslOrderedRecursiveMutex {
public:
    oslOrderedRecursiveMutex(int32_t level, const char* name) : m_level(level), m_name(name) {}
    oslOrderedRecursiveMutex(const oslOrderedRecursiveMutex&) = delete;
    oslOrderedRecursiveMutex& operator=(const oslOrderedRecursiveMutex&) = delete;
    void lock()
    {
        oslLockOrder_Enter(this, m_level, m_name);
        m_mutex.lock();
    }
    void unlock()
    {
        m_mutex.unlock();
        oslLockOrder_Leave(this);
    }

private:
    std::recursive_mutex m_mutex;
    int32_t m_level;
    const char* m_name;
};
