// The radio manager: the one owner of every host connection. It keeps the list of open sessions, creates each
// session's connection protocol, forwards sends and polls every protocol ten times a second on its own thread.
//
// Lock order: the session-list lock (m_lock) is taken before any lock of a protocol, a socket or a session's
// receiver queue; the configuration store's lock may be taken under it (protocols read settings), never the
// other way round. What a protocol may do while the lock is held (nothing that waits for the network) is
// written where RmanProtocol is declared.
#pragma once

#include <atomic>
#include <cstdint>

#include "connections/RmanAPI_Receiver.h"
#include "connections/RmanProtocol.h"
#include "foundation/osl/oslMutex.h"
#include "foundation/osl/oslThread.h"

// A session's handle: a serial number that is never given to two sessions, so a stale handle can never reach a
// later session whose protocol happens to live at the same address. 0 is no session.
typedef uint32_t RmanHandle;

class RmanParameterWatch;

struct RmanSessionEntry {
    uint16_t terminal = 0;  // 0: assigned by the network (automatic identification)
    uint8_t group = 0;
    int32_t appType = 0;    // 1 Vorn, 2 ANSI, 7 RF modem
    int32_t connType = 0;   // resolved protocol
    RmanAPI_Receiver* receiver = nullptr;
    uint8_t openFlags = 0;
    int32_t rows = 0;
    int32_t columns = 0;
    bool active = false;
    RmanProtocol* protocol = nullptr;  // owned
    int32_t appIndex = 0;
    RmanHandle handle = 0;
    RmanSessionEntry* next = nullptr;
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

private:
    RmanTask(oslStatus* status);
    RmanSessionEntry* Find(RmanHandle handle);
    void CloseAll();

    oslMutex* m_lock = nullptr;  // the session-list lock: the list and everything done with a protocol
    std::atomic<bool> m_stop{false};
    RmanSessionEntry* m_head = nullptr;
    RmanHandle m_lastHandle = 0;
    std::atomic<bool> m_threadDone{false};
};
