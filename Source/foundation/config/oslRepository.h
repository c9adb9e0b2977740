// The configuration repository: starts the store on first use and turns store changes into MonitorMsg
// messages for the receivers that watch a key or a branch.
#pragma once

#include <cstdint>

#include "foundation/config/MonitorMsg.h"

class oslBranch;
class oslKey;
class oslMutex;
struct cfgKey;

class oslRepository {
public:
    // The single instance, created on the first call; *status is its creation status on every call.
    static oslRepository* GetInstance(oslStatus* status);
    // Stops every watch it holds (no notice reaches a receiver afterwards) and clears the instance.
    virtual ~oslRepository();
    oslRepository(const oslRepository&) = delete;
    oslRepository& operator=(const oslRepository&) = delete;

    // Watches exactly the setting named by key. deferred: told after the commit; else at every cache write.
    oslStatus MonitorKey(oslKey* key, uint32_t info, MonitorMsg::Receiver* receiver, bool deferred);
    // Watches the branch's keys: all below it (recursive) or the branch key and its direct children.
    oslStatus MonitorBranch(oslBranch* branch, bool recursive, uint32_t info, MonitorMsg::Receiver* receiver,
                            bool deferred);
    // Removes every watch of receiver; 4 when it had none. No notice is sent to it after this returns.
    oslStatus StopMonitoring(MonitorMsg::Receiver* receiver);
    oslStatus Commit();

private:
    struct Subscription;
    struct Node;
    oslRepository();
    oslStatus Subscribe(const cfgKey& key, Subscription* record, bool exactKey, bool deferred);
    static void SendMonitorMsg(const cfgKey* changedKey, void* record);

    uint32_t m_reserved[2];
    Node* m_subscriptions; // newest first, guarded by m_mutex
    oslMutex* m_mutex;
    oslStatus m_status;
};
