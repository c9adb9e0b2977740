// The radio manager: the one owner of every host connection. It keeps the list of open sessions, creates each
// session's connection protocol, forwards sends and polls every protocol ten times a second on its own thread.
//
// Locks (their places in foundation/osl/oslLockOrder.h): the session-list lock guards the list and nothing
// more: under it an entry is found and pinned (its pin count raised), linked or unlinked; no protocol runs
// under it, so nothing a protocol does (a network wait, a name look-up, a key exchange, an emulation's work)
// holds up another session. Each session's protocol has a lock of its own, which serialises that protocol's
// polls, sends, statistics and status texts; it is taken with the list lock given back, while the entry is
// pinned. A poll finds the protocol busy (a send of its session in progress) skips it for that pass, so even a
// send that waits holds up no poll of another session. Closing a session unlinks its entry and waits (bounded) until no thread uses the protocol any more;
// its receiver is cut off from the protocol first, so nothing reaches the session once CloseSession returns.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "connections/RmanAPI_Receiver.h"
#include "connections/RmanProtocol.h"
#include "foundation/osl/oslLockOrder.h"
#include "foundation/osl/oslMutex.h"
#include "foundation/osl/oslThread.h"

// A session's handle: a serial number that is never given to two sessions, so a stale handle can never reach a
// later session whose protocol happens to live at the same address. 0 is no session.
typedef uint32_t RmanHandle;

class RmanParameterWatch;

// The receiver a protocol is given: it passes every call on to the session's receiver until the session is
// closed (Detach), and drops them afterwards, so a protocol thread that is late can never reach a session that
// is gone. Its lock is held for each call, which only queues (OSL_LOCK_RECEIVER_GATE).
class RmanReceiverGate : public RmanAPI_Receiver {
public:
    explicit RmanReceiverGate(RmanAPI_Receiver* session) : m_session(session) {}
    void* ToSession(int type, void* buffer, uint32_t length) override;
    uint32_t HostDataRoom() override;
    // Waits for a call in progress; no call reaches the session afterwards.
    void Detach();
    // Whether calls go to this session's receiver (tests find a session's entry in a protocol's tables by it).
    bool Serves(const RmanAPI_Receiver* session);

private:
    oslOrderedMutex m_lock{OSL_LOCK_RECEIVER_GATE, "radio-manager receiver gate"};
    RmanAPI_Receiver* m_session;  // not owned; null once detached
};

struct RmanSessionEntry {
    uint16_t terminal = 0;  // 0: assigned by the network (automatic identification)
    uint8_t group = 0;
    int32_t appType = 0;    // 1 Vorn, 2 ANSI, 7 RF modem
    int32_t connType = 0;   // resolved protocol
    RmanAPI_Receiver* receiver = nullptr;  // what the protocol calls: the gate to the session's receiver
    uint8_t openFlags = 0;
    int32_t rows = 0;
    int32_t columns = 0;
    bool active = false;
    RmanProtocol* protocol = nullptr;  // owned
    int32_t appIndex = 0;
    RmanHandle handle = 0;
    RmanSessionEntry* next = nullptr;
    // Serialises everything done with the protocol; owned.
    oslOrderedMutex protocolLock{OSL_LOCK_RMAN_PROTOCOL, "radio-manager session protocol"};
    RmanReceiverGate* gate = nullptr;  // owned
    // Under the list lock: threads using the protocol now. An unlinked entry is freed when it drops to 0.
    uint32_t pins = 0;
    // Unlinked, and its closer no longer waits: the last thread to unpin it frees it.
    bool orphaned = false;
};

struct RmanSessionList {
    uint32_t count;
    uint16_t terminals[8];
    int32_t appTypes[8];
    int32_t connTypes[8];
    RmanHandle handles[8];
};

class RmanTask : public oslThread {
public:
    // The one task and its kept creation status; creating it starts no thread (Start does, with the debug task's).
    static RmanTask* GetInstance(oslStatus* status);
    // Shut-down: stops the thread (closing every session) and deletes the instance.
    static void DeleteInstance();

    ~RmanTask() override;

    oslStatus Start() override;
    oslStatus End() override;
    uint32_t Main() override;

    oslStatus OpenSession(int appIndex, int appType, uint8_t openFlags, RmanAPI_Receiver* receiver, RmanHandle* handle);
    oslStatus CloseSession(RmanHandle* handle);
    oslStatus SendToHost(RmanHandle handle, int type, const char* data, int length);
    oslStatus GetSessionStatistics(uint16_t terminal, int appType, char* buffer, int size, int zero);
    oslStatus GetStatistics(RmanHandle handle, char* buffer, int size, int zero);
    oslStatus GetStatusText(RmanHandle handle, char* buffer, int size);
    oslStatus ListSessions(RmanSessionList* list);

    bool IsStopped() const { return m_stop.load(); }
    // The thread has closed every session and ended (stopped by End or by a radio-parameter change).
    bool HasEnded() const { return m_threadDone.load(); }
    static constexpr uint32_t POLL_INTERVAL_MS = 100;
    // Sessions whose host is sending that are looked at between the full passes (more wait for the next one).
    static constexpr uint32_t RMAN_MAX_BUSY = 32;
    // How long closing a session waits for a poll or a send of its protocol that is still running: these never
    // wait for the network, so only a fault makes one run that long. The session is cut off all the same, and
    // its entry is freed when that poll or send ends.
    static constexpr uint32_t CLOSE_WAIT_MS = 10000;
    // Passes of the poll loop so far.
    uint32_t PollPasses() const { return m_passes.load(); }
    // For tests of a close that finds its protocol still busy: a shorter wait than CLOSE_WAIT_MS.
    void SetCloseWait(uint32_t ms) { m_closeWaitMs.store(ms); }

private:
    RmanTask(oslStatus* status);
    RmanSessionEntry* Find(RmanHandle handle);  // list lock held
    // The active entry of the handle with its pin count raised (list lock taken here); null when none.
    RmanSessionEntry* Pin(RmanHandle handle, oslStatus notFound, oslStatus inactive, oslStatus* result);
    void Unpin(RmanSessionEntry* e);
    // Waits (bounded) for an unlinked entry's last user, cuts its receiver off and frees it, or leaves it to
    // its last user; the list lock is held on entry and given back.
    void Retire(RmanSessionEntry* e, std::unique_lock<oslOrderedMutex>& list);
    void CloseAll();
    // One look, without waiting, at the sockets of the pinned sessions: quiet[i] is the handle of session i's
    // socket when it had nothing to read, else 0; the result is how many entries were looked at (0 when the look
    // failed).
    size_t LookForHostData(const std::vector<RmanSessionEntry*>& pinned, uintptr_t* quiet);

    // The session-list lock: the list, the handles, the pins (OSL_LOCK_RMAN_SESSION_LIST).
    oslOrderedMutex m_lock{OSL_LOCK_RMAN_SESSION_LIST, "radio-manager session list"};
    std::condition_variable_any m_unpinned;  // an unlinked entry lost its last pin
    std::atomic<uint32_t> m_passes{0};
    std::atomic<uint32_t> m_closeWaitMs{CLOSE_WAIT_MS};
    std::atomic<bool> m_stop{false};
    RmanSessionEntry* m_head = nullptr;
    RmanHandle m_lastHandle = 0;
    std::atomic<bool> m_threadDone{false};
};
