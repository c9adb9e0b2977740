/*
 * Keeps the single repository object and turns the store's change callbacks into messages for
 * receivers. A watch consists of a record, which the store hands back to SendMonitorMsg, and a
 * list node, by which StopMonitoring and the destructor find it. The list is guarded by m_mutex,
 * while the instance pointer has its own mutex. A record may be freed only once the store no
 * longer uses it, so cfg_unsubscribe comes before each delete of a subscribed record.
 */
#include "foundation/config/oslRepository.h"

#include <mutex>
#include <new>

#include "foundation/config/cfgStore.h"
#include "foundation/config/oslBranch.h"
#include "foundation/config/oslKey.h"
#include "foundation/osl/oslMutex.h"

// Passed to the store as the callback's user pointer; its address also identifies the watch when
// unsubscribing. Notices may read it on another thread, so it is not changed after creation.
struct oslRepository::Subscription {
    uint32_t info;
    uint8_t keyWatch;
    uint8_t recursive;
    int32_t depth;
    MonitorMsg::Receiver* receiver;
};

// Holds its own copy of the receiver, so a search of the list does not touch the record. Notices
// do not read nodes, so a node can be freed even when its record has to stay.
struct oslRepository::Node {
    Subscription* record;
    MonitorMsg::Receiver* receiver;
    Node* next;
};

namespace {
// Guards the creation and deletion of the instance.
std::mutex s_instanceMutex;
oslRepository* s_instance = nullptr;
oslStatus s_instanceStatus = OSL_OK;
} // namespace

oslRepository* oslRepository::GetInstance(oslStatus* status)
{
    // The constructor runs under this lock, and std::mutex is not recursive: nothing it calls may
    // come back to GetInstance.
    std::lock_guard<std::mutex> g(s_instanceMutex);
    if (!s_instance) {
        s_instance = new (std::nothrow) oslRepository();
        // The status of the first creation is kept and given to later callers. An instance that
        // failed to initialise stays; only a failed allocation is tried again.
        s_instanceStatus = s_instance ? s_instance->m_status : OSL_OUT_OF_MEMORY;
    }
    if (status) *status = s_instanceStatus;
    return s_instance;
}

oslRepository::oslRepository() : m_reserved{0, 0}, m_subscriptions(nullptr), m_mutex(nullptr), m_status(OSL_OK)
{
    oslStatus st = OSL_OK;
    m_mutex = oslMutex::Create(&st);
    if (!m_mutex && st == OSL_OK) st = OSL_OUT_OF_MEMORY;
    // The store is initialised even when the mutex could not be created, but the mutex error takes
    // precedence in m_status.
    const oslStatus storeStatus = cfg_init();
    m_status = st != OSL_OK ? st : storeStatus;
}

oslRepository::~oslRepository()
{
    // A watch left in the store would call back into records freed here.
    for (;;) {
        Node* n = nullptr;
        // The lock covers only the unlinking. Held during cfg_unsubscribe, it would block a
        // running notice that needs the same lock until the wait ran out.
        if (m_mutex) m_mutex->Lock();
        n = m_subscriptions;
        if (n) m_subscriptions = n->next;
        if (m_mutex) m_mutex->Unlock();
        if (!n) break;
        // A notice that has not returned within the store's bound still reads its record: it is left in memory.
        if (cfg_unsubscribe(&oslRepository::SendMonitorMsg, n->record) != OSL_TIMED_OUT)
            delete n->record;
        delete n;
    }
    delete m_mutex;
    std::lock_guard<std::mutex> g(s_instanceMutex);
    if (s_instance == this) s_instance = nullptr;
}

// Takes over the record, which is either listed or released here unless a notice still reads it.
// An error from the store is returned although the node is listed.
oslStatus oslRepository::Subscribe(const cfgKey& key, Subscription* record, bool exactKey, bool deferred)
{
    cfg_debugPrint(3, exactKey ? "c>Monitor key receiver=%x info=%x\n" : "c>Monitor branch receiver=%x info=%x\n",
                   unsigned(reinterpret_cast<uintptr_t>(record->receiver)), unsigned(reinterpret_cast<uintptr_t>(record)));
    const oslStatus st = cfg_subscribe(&key, &oslRepository::SendMonitorMsg, exactKey ? 1 : 0, deferred ? 1 : 0, record);
    Node* node = new (std::nothrow) Node{record, record->receiver, nullptr};
    if (!node) {
        if (st != OSL_OK || cfg_unsubscribe(&oslRepository::SendMonitorMsg, record) != OSL_TIMED_OUT)
            delete record;
        return OSL_OUT_OF_MEMORY;
    }
    // Listed even when the store had no memory for it, so that StopMonitoring finds it.
    oslMutexLock lock(m_mutex);
    node->next = m_subscriptions;
    m_subscriptions = node;
    return st;
}

oslStatus oslRepository::MonitorKey(oslKey* key, uint32_t info, MonitorMsg::Receiver* receiver, bool deferred)
{
    if (!key) return OSL_BAD_PARAMETER;
    oslBranch* branch = nullptr;
    key->GetBranch(&branch);
    if (!branch) return OSL_BAD_PARAMETER;
    cfgKey watched;
    branch->GetPath(&watched);
    int32_t leaf = CFG_NO_COMPONENT;
    key->GetID(&leaf);
    // A key without a leaf watches the branch path itself. The status of GetID is ignored, so a
    // key that does not validate can still be registered.
    if (leaf != CFG_NO_COMPONENT && !cfg_appendComponent(&watched, leaf)) return OSL_BAD_PARAMETER;
    Subscription* record = new (std::nothrow) Subscription{info, 1, 0, 0, receiver};
    if (!record) return OSL_OUT_OF_MEMORY;
    return Subscribe(watched, record, true, deferred);
}

oslStatus oslRepository::MonitorBranch(oslBranch* branch, bool recursive, uint32_t info, MonitorMsg::Receiver* receiver,
                                       bool deferred)
{
    if (!branch) return OSL_BAD_PARAMETER;
    cfgKey watched;
    branch->GetPath(&watched);
    // The depth of the watched path is stored for the level test in SendMonitorMsg.
    Subscription* record = new (std::nothrow) Subscription{info, 0, uint8_t(recursive ? 1 : 0), watched.count, receiver};
    if (!record) return OSL_OUT_OF_MEMORY;
    return Subscribe(watched, record, false, deferred);
}

// Removes one watch per pass and searches again from the head, because the list may change while
// the lock is released for the wait. Succeeds if at least one watch was found.
oslStatus oslRepository::StopMonitoring(MonitorMsg::Receiver* receiver)
{
    oslStatus result = OSL_NOT_FOUND;
    for (;;) {
        Node* found = nullptr;
        {
            oslMutexLock lock(m_mutex);
            for (Node** p = &m_subscriptions; *p; p = &(*p)->next) {
                if ((*p)->receiver == receiver) {
                    found = *p;
                    *p = found->next;
                    break;
                }
            }
        }
        if (!found) break;
        cfg_debugPrint(3, "c>Stop monitoring receiver=%x info=%x\n", unsigned(reinterpret_cast<uintptr_t>(receiver)),
                       unsigned(reinterpret_cast<uintptr_t>(found->record)));
        // Waits (bounded) for a notice of this record running on another thread; none is sent afterwards. A
        // notice that has not returned still reads the record: it is left in memory.
        if (cfg_unsubscribe(&oslRepository::SendMonitorMsg, found->record) != OSL_TIMED_OUT)
            delete found->record;
        delete found;
        result = OSL_OK;
    }
    return result;
}

oslStatus oslRepository::Commit() { return cfg_commitCache(0); }

void oslRepository::SendMonitorMsg(const cfgKey* changedKey, void* user)
{
    const Subscription* record = static_cast<const Subscription*>(user);
    if (!record || !changedKey) return;
    if (!cfg_findProperty(changedKey)) {
        char text[100];
        cfg_keyToString(changedKey, text, sizeof text);
        cfg_debugPrint(0, "c>SendMonitorMsg bad key! %s\n", text);
        return;
    }
    // Without recursion only direct children pass: for a watch on app.1 the depth is 2, so a key
    // of 3 components is sent and app.1.host.port with 4 is dropped.
    if (!record->keyWatch && !record->recursive && changedKey->count > record->depth + 1) return;
    oslKey* key = oslKey::NewOwningKey(*changedKey);
    if (!key) return;
    MonitorMsg* msg = new (std::nothrow) MonitorMsg(record->info, key);
    if (!msg) {
        // No message exists yet to carry the key, so it is deleted directly; after a failed Send
        // only the message is deleted, and after a successful one nothing is.
        delete key;
        return;
    }
    if (msg->Send(record->receiver) != OSL_OK) {
        delete msg;
        return;
    }
    cfg_debugPrint(2, "c>SendMonitorMsg ok\n");
}
