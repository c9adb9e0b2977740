// The configuration store: cache, reads with fallback, validated writes, commit, rollback, listings, watchers.
//
// Locks, outermost first:
//   1. the store lock (s_lock, re-entrant oslMutex): the cache, the watch groups, the registry back end's
//      put list and every registry access;
//   2. s_deliveryMutex (plain): the reference and call counts of the watchers.
// Watcher callbacks run with NEITHER lock held. The notices of a change are collected under the store lock,
// the lock is released, and only then are the callbacks called on the changing thread. A callback may
// therefore read and write the store and may wait for any thread that uses the store. cfg_unsubscribe waits
// until calls of that watcher running on other threads have returned (never for a call on its own thread),
// so once it returns the watcher's user word is never used again.
#include "foundation/config/cfgStore.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "foundation/config/cfgFlash.h"
#include "foundation/config/cfgSecret.h"
#include "foundation/util/SecureWipe.h"
#include "foundation/util/Trace.h"
#include "foundation/osl/oslLockOrder.h"
#include "foundation/osl/oslMutex.h"
#include "foundation/util/ByteBuffer.h"

namespace {

struct cfgCacheElement {
    cfgKey* key;
    cfgType type;
    uint8_t* data;
    uint32_t size;
    const cfgProperty* property;
    cfgCacheElement* next;
    cfgCacheElement* self;
};

struct cfgWatcher {
    cfgWatchCallback callback;
    void* userWord;
    cfgKey key;
    int exact;
    int deferred;
    cfgWatcher* next;
    // Guarded by s_deliveryMutex: one reference for the link in its group plus one per collected notice;
    // calls counts the callbacks running now; removed is set by cfg_unsubscribe.
    int refs;
    int calls;
    bool removed;
};

struct cfgWatchGroup {
    cfgKey* key;
    cfgWatcher* first;
    cfgWatchGroup* next;
};

struct Notice {
    cfgWatcher* watcher;
    cfgKey key;
};

cfgCacheElement s_head = {nullptr, 0, nullptr, 0, nullptr, nullptr, &s_head};
cfgWatchGroup* s_groups = nullptr;
oslMutex* s_lock = nullptr;
oslStatus s_lockStatus = OSL_OK;
std::once_flag s_initOnce;

std::mutex s_deliveryMutex;
std::condition_variable s_deliveryDone;
std::atomic<uint32_t> s_unsubscribeWaitMs{CFG_UNSUBSCRIBE_WAIT_MS};
// Watchers whose callbacks this thread is running now: a chain of frames on this thread's stack, innermost
// first. The thread-local itself is a plain pointer: a thread-local with a destructor (a vector) is destroyed
// at thread exit after the platform's thread runtime has already freed its storage, which frees a stale
// pointer and breaks the process heap.
struct CallingFrame {
    cfgWatcher* watcher;
    CallingFrame* outer;
};
thread_local CallingFrame* t_calling = nullptr;

// Puts a watcher on this thread's chain for the length of its callback.
class CallingScope {
public:
    explicit CallingScope(cfgWatcher* w) : m_frame{w, t_calling} { t_calling = &m_frame; }
    ~CallingScope() { t_calling = m_frame.outer; }
    CallingScope(const CallingScope&) = delete;
    CallingScope& operator=(const CallingScope&) = delete;

private:
    CallingFrame m_frame;
};

// How many of this thread's running callbacks belong to `w`.
int callingDepthOf(const cfgWatcher* w)
{
    int n = 0;
    for (const CallingFrame* f = t_calling; f; f = f->outer)
        n += f->watcher == w;
    return n;
}

void initOnce()
{
    std::call_once(s_initOnce, [] {
        cfgF_Init();
        s_lock = oslMutex::Create(&s_lockStatus, OSL_LOCK_CONFIG_STORE, "configuration store");
        if (!s_lock && s_lockStatus == OSL_OK) s_lockStatus = OSL_OUT_OF_MEMORY;
    });
}

class StoreLock {
public:
    StoreLock() { cfg_lock(); }
    ~StoreLock() { cfg_unlock(); }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
};

// Values are wiped before their memory goes back: any of them may be a password.
void wipeFree(void* data, uint32_t size)
{
    SecureWipe(data, size);
    std::free(data);
}

void freeElement(cfgCacheElement* e)
{
    if (cfg_isSecretKey(e->key)) SecureWipe(e->data, e->size);
    cfg_freeKey(e->key);
    std::free(e->data);
    std::free(e);
}

// The element of key, or null; *prev receives the element after which key belongs.
cfgCacheElement* findElement(const cfgKey* key, cfgCacheElement** prev)
{
    cfgCacheElement* p = &s_head;
    for (cfgCacheElement* e = s_head.next; e; p = e, e = e->next) {
        const int c = cfg_compareKeys(e->key, key);
        if (c == 0) {
            if (prev) *prev = p;
            return e;
        }
        if (c < 0) break; // descending order: the key would stand before e
    }
    if (prev) *prev = p;
    return nullptr;
}

bool holdsDefault(const cfgCacheElement* e)
{
    const cfgProperty* p = e->property;
    if (!p || p->defaultSize != e->size) return false;
    return e->size == 0 || std::memcmp(e->data, cfg_propertyDefaultData(p), e->size) == 0;
}

// Collects, under the store lock, a notice for every watcher that covers key: the immediate ones
// (deferred == 0) or the deferred ones. Every group whose key is a prefix of key is visited.
void collectNotices(const cfgKey* key, int deferred, std::vector<Notice>& out)
{
    std::lock_guard<std::mutex> g(s_deliveryMutex);
    for (cfgWatchGroup* grp = s_groups; grp; grp = grp->next) {
        if (cfg_isKeyPrefix(grp->key, key) != 0) continue;
        for (cfgWatcher* w = grp->first; w; w = w->next) {
            if (w->deferred != deferred || w->removed) continue;
            const bool match = w->exact ? cfg_compareKeys(&w->key, key) == 0 : cfg_isKeyPrefix(&w->key, key) == 0;
            if (!match) continue;
            ++w->refs;
            out.push_back(Notice{w, *key});
        }
    }
}

void releaseWatcher(cfgWatcher* w) // with s_deliveryMutex held
{
    if (--w->refs == 0) delete w;
}

// Calls the collected notices; the store lock must not be held by this thread's caller chain here.
void deliver(std::vector<Notice>& notices)
{
    for (Notice& n : notices) {
        bool call;
        {
            std::lock_guard<std::mutex> g(s_deliveryMutex);
            call = !n.watcher->removed;
            if (call) ++n.watcher->calls;
        }
        if (call) {
            CallingScope scope(n.watcher);
            n.watcher->callback(&n.key, n.watcher->userWord);
        }
        std::lock_guard<std::mutex> g(s_deliveryMutex);
        if (call) {
            --n.watcher->calls;
            s_deliveryDone.notify_all();
        }
        releaseWatcher(n.watcher);
    }
    notices.clear();
}

// A secret value the store hands out or takes in becomes known to the trace sink, which masks it in every
// trace from then on.
void noteSecret(const cfgKey* key, const void* data, uint32_t size)
{
    if (!data || !cfg_isSecretKey(key)) return;
    const char* text = static_cast<const char*>(data);
    Trace_AddSecret(text, strnlen(text, size));
}

oslStatus readValueUnnoted(const cfgKey* key, cfgType type, uint8_t** data, uint32_t* size);

// Copies the value of key from cache, registry or default. *data is malloc'ed (at least one byte).
oslStatus readValue(const cfgKey* key, cfgType type, uint8_t** data, uint32_t* size)
{
    const oslStatus st = readValueUnnoted(key, type, data, size);
    if (st == OSL_OK) noteSecret(key, *data, *size);
    return st;
}

oslStatus readValueUnnoted(const cfgKey* key, cfgType type, uint8_t** data, uint32_t* size)
{
    if (oslStatus reason = cfg_errorReason(key)) return reason;
    StoreLock lock;
    if (cfgCacheElement* e = findElement(key, nullptr)) {
        cfg_debugPrint(2, "::: Got data from cache.\n");
        if (oslStatus st = cfg_checkTypes(type, e->type)) return st;
        uint8_t* copy = static_cast<uint8_t*>(std::malloc(e->size ? e->size : 1));
        if (!copy) return OSL_OUT_OF_MEMORY;
        if (e->size) std::memcpy(copy, e->data, e->size);
        *data = copy;
        *size = e->size;
        return OSL_OK;
    }
    const cfgProperty* p = cfg_findProperty(key);
    void* stored = nullptr;
    uint32_t storedSize = 0;
    if (cfgF_Get(key, &stored, &storedSize) == OSL_OK) {
        cfg_debugPrint(2, "::: Got data from flash.\n");
        // The registry keeps no type; the entry's type decides, as it does for the cache and the default.
        if (p) {
            if (oslStatus st = cfg_checkTypes(type, p->type)) {
                wipeFree(stored, storedSize);
                return st;
            }
        }
        *data = static_cast<uint8_t*>(stored);
        *size = storedSize;
        return OSL_OK;
    }
    if (!p) return OSL_NOT_FOUND;
    cfg_debugPrint(2, "::: Got data from properties table.\n");
    if (oslStatus st = cfg_checkTypes(type, p->type)) return st;
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(p->defaultSize ? p->defaultSize : 1));
    if (!copy) return OSL_OUT_OF_MEMORY;
    if (p->defaultSize) std::memcpy(copy, cfg_propertyDefaultData(p), p->defaultSize);
    *data = copy;
    *size = p->defaultSize;
    return OSL_OK;
}

bool isTextType(cfgType t) { return t == CFG_TYPE_ASCIISTRING || t == CFG_TYPE_ENUM; }

// Writes an already validated value into the cache and collects the immediate notices.
oslStatus cacheWrite(const cfgKey* key, cfgType type, const void* data, uint32_t size, const cfgProperty* p,
                     std::vector<Notice>& notices)
{
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (!copy) {
        cfg_debugPrint(0, "::: Cache out of memory.\n");
        return OSL_OUT_OF_MEMORY;
    }
    if (size) std::memcpy(copy, data, size);
    noteSecret(key, data, size);

    StoreLock lock;
    cfgCacheElement* prev = nullptr;
    if (cfgCacheElement* e = findElement(key, &prev)) {
        cfg_debugPrint(2, "::: Element found in cache; updating.\n");
        wipeFree(e->data, e->size);
        e->type = type;
        e->data = copy;
        e->size = size;
        e->property = p;
    } else {
        cfg_debugPrint(2, "::: Element not found in cache; creating new element.\n");
        cfgCacheElement* n = static_cast<cfgCacheElement*>(std::malloc(sizeof(cfgCacheElement)));
        cfgKey* k = cfg_dupKey(key);
        if (!n || !k) {
            std::free(n);
            cfg_freeKey(k);
            std::free(copy);
            cfg_debugPrint(0, "::: Cache out of memory.\n");
            return OSL_OUT_OF_MEMORY;
        }
        k->text = nullptr;
        *n = cfgCacheElement{k, type, copy, size, p, prev->next, nullptr};
        n->self = n;
        prev->next = n;
    }
    collectNotices(key, 0, notices);
    return OSL_OK;
}

// The index-range check: a number component at position i must lie within the bounds that the table gives
// for the first i + 1 components followed by the ids 23 (lowest) and 24 (highest), where such entries exist.
oslStatus checkIndexRange(const cfgKey* key)
{
    for (int i = 0; i < key->count && i + 2 <= CFG_KEY_MAX_COMPONENTS; ++i) {
        const int32_t v = key->components[i];
        if (v < 0) continue;
        cfgKey check = *key;
        check.count = i + 1;
        for (int32_t id : {(int32_t)0x80000017u, (int32_t)0x80000018u}) {
            check.count = i + 1;
            cfg_appendComponent(&check, id);
            const void* d;
            uint32_t sz;
            cfgType t;
            if (cfg_getDefault(&check, &d, &sz, &t) != OSL_OK || sz != 4) continue;
            uint32_t bound;
            std::memcpy(&bound, d, 4);
            if (id == (int32_t)0x80000017u ? uint32_t(v) < bound : uint32_t(v) > bound) return OSL_REACHED_LIMIT;
        }
    }
    return OSL_OK;
}

// Child components of key (at its depth) from the registry and the cache, without repeats; see cfg_getDir.
oslStatus childComponents(const cfgKey* key, std::vector<int32_t>& out)
{
    const int depth = key->count;
    std::vector<int32_t> fromCache, fromFlash;
    cfgKey** stored = nullptr;
    int32_t storedCount = 0;
    StoreLock lock;
    oslStatus st = cfgF_GetDir(key, &stored, &storedCount);
    if (st != OSL_OK) return st;
    if (storedCount > 0 && !stored) {
        cfg_debugPrint(0, "### flash getDir results corrupted.\n");
        return OSL_CORRUPT_DATA;
    }
    for (int32_t i = 0; i < storedCount; ++i) {
        const cfgKey* k = stored[i];
        if (k->count > depth && cfg_isKeyPrefix(key, k) == 0) {
            const cfgCacheElement* e = findElement(k, nullptr);
            if (!e || !holdsDefault(e)) fromFlash.push_back(k->components[depth]);
        }
        cfg_freeKey(stored[i]);
    }
    std::free(stored);
    for (const cfgCacheElement* e = s_head.next; e; e = e->next) {
        if (e->key->count > depth && cfg_isKeyPrefix(key, e->key) == 0 && !holdsDefault(e)) {
            fromCache.push_back(e->key->components[depth]);
        }
    }
    std::string line = "::: Got " + std::to_string(fromCache.size()) + " from cache:";
    for (int32_t v : fromCache) line += " " + std::to_string(v);
    cfg_debugPrint(2, "%s\n", line.c_str());
    line = "::: Got " + std::to_string(fromFlash.size()) + " from flash:";
    for (int32_t v : fromFlash) line += " " + std::to_string(v);
    cfg_debugPrint(2, "%s\n", line.c_str());
    for (int32_t v : fromCache) {
        if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
    }
    for (int32_t v : fromFlash) {
        if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
    }
    return OSL_OK;
}

cfgDirList* newDir(const std::vector<std::string>& texts, size_t itemSize)
{
    cfgDirList* list = static_cast<cfgDirList*>(std::calloc(1, sizeof(cfgDirList)));
    if (!list) return nullptr;
    list->elementType = CFG_TYPE_ASCIISTRING;
    if (texts.empty()) return list;
    list->items = static_cast<char**>(std::calloc(texts.size(), sizeof(char*)));
    if (!list->items) {
        std::free(list);
        return nullptr;
    }
    for (const std::string& t : texts) {
        char* item = static_cast<char*>(std::calloc(std::max(itemSize, t.size() + 1), 1));
        if (!item) {
            cfg_freeDir(list);
            return nullptr;
        }
        std::memcpy(item, t.data(), t.size());
        list->items[list->count++] = item;
    }
    return list;
}

oslStatus commitCommon(const cfgKey* prefix)
{
    std::vector<Notice> notices;
    {
        StoreLock lock;
        const bool internal = prefix != nullptr;
        auto selected = [&](const cfgCacheElement* e) { return !internal || cfg_isKeyPrefix(prefix, e->key) == 0; };
        std::vector<cfgCacheElement*> written; // put into the current put list
        for (cfgCacheElement* e = s_head.next; e; e = e->next) {
            if (!selected(e)) continue;
            if (holdsDefault(e)) {
                cfgF_Delete(e->key); // a key with no stored value is no error
                continue;
            }
            oslStatus st = cfgF_Put(e->key, e->data, e->size);
            if (st == OSL_OUT_OF_SPACE) {
                if (!internal) {
                    cfg_debugPrint(0, "### Error : flash cache full.\n");
                    cfgF_RollBack();
                    return st;
                }
                st = cfgF_Commit();
                if (st != OSL_OK) {
                    cfg_debugPrint(0, "### Error encountered while commiting 'internal.' subtree changes to flash.\n");
                    cfgF_RollBack();
                    return st;
                }
                st = cfgF_Put(e->key, e->data, e->size);
                if (st != OSL_OK) {
                    cfg_debugPrint(0, "### Error. 'internal.' subtree partially saved.\n");
                    cfgF_RollBack();
                    return st;
                }
            } else if (st != OSL_OK) {
                cfg_debugPrint(0, "### Error encountered while putting element into flash.\n");
                cfgF_RollBack();
                return st;
            }
        }
        const oslStatus st = cfgF_Commit();
        if (st != OSL_OK) {
            cfg_debugPrint(0, "### Error encountered while commiting changes to flash.\n");
            cfgF_RollBack();
            return st;
        }
        cfgCacheElement* prev = &s_head;
        for (cfgCacheElement* e = s_head.next; e;) {
            cfgCacheElement* next = e->next;
            if (selected(e)) {
                prev->next = next;
                collectNotices(e->key, 1, notices);
                freeElement(e);
            } else {
                prev = e;
            }
            e = next;
        }
    }
    // Each deferred watcher hears of its keys in ascending order (the cache is walked descending).
    std::stable_sort(notices.begin(), notices.end(), [](const Notice& a, const Notice& b) { return a.watcher < b.watcher; });
    std::vector<Notice> ordered;
    ordered.reserve(notices.size());
    for (size_t i = 0; i < notices.size();) {
        size_t j = i;
        while (j < notices.size() && notices[j].watcher == notices[i].watcher) ++j;
        for (size_t k = j; k > i; --k) ordered.push_back(notices[k - 1]);
        i = j;
    }
    deliver(ordered);
    return OSL_OK;
}

} // namespace

oslStatus cfg_init()
{
    initOnce();
    return s_lockStatus;
}

void cfg_lock()
{
    initOnce();
    if (s_lock) s_lock->Lock();
}

void cfg_unlock()
{
    if (s_lock) s_lock->Unlock();
}

oslStatus cfg_get(const cfgKey* key, cfgType type, void** buffer, uint32_t size)
{
    if (!key || !buffer || (size == 0) != (*buffer == nullptr)) return OSL_BAD_PARAMETER;
    uint8_t* data = nullptr;
    uint32_t n = 0;
    oslStatus st = readValue(key, type, &data, &n);
    if (st != OSL_OK) return st;
    const bool text = isTextType(type);
    if (size == 0) {
        // A text always comes back terminated, also when the stored bytes lack the terminator.
        uint8_t* out = static_cast<uint8_t*>(std::malloc(n + (text ? 1 : 0) ? n + (text ? 1 : 0) : 1));
        if (!out) {
            wipeFree(data, n);
            return OSL_OUT_OF_MEMORY;
        }
        if (n) std::memcpy(out, data, n);
        if (text) out[n] = 0;
        *buffer = out;
    } else {
        uint8_t* out = static_cast<uint8_t*>(*buffer);
        const uint32_t copy = std::min(n, size);
        if (copy) std::memcpy(out, data, copy);
        if (text) {
            // Success only with the terminator inside the caller's buffer.
            if (!std::memchr(out, 0, copy)) {
                if (n < size) {
                    out[n] = 0;
                } else {
                    st = OSL_OUT_OF_SPACE;
                }
            }
        } else if (n > size) {
            st = OSL_OUT_OF_SPACE;
        }
    }
    wipeFree(data, n);
    return st;
}

oslStatus cfg_getBool(const cfgKey* key, int32_t* value)
{
    if (!value) return OSL_BAD_PARAMETER;
    int32_t v = 0;
    void* p = &v;
    const oslStatus st = cfg_get(key, CFG_TYPE_BOOL, &p, 4);
    if (st == OSL_OK) *value = v != 0 ? 1 : 0;
    return st;
}

oslStatus cfg_getInt(const cfgKey* key, int32_t* value)
{
    if (!value) return OSL_BAD_PARAMETER;
    int32_t v = 0;
    void* p = &v;
    const oslStatus st = cfg_get(key, CFG_TYPE_INT, &p, 4);
    if (st == OSL_OK) *value = v;
    return st;
}

oslStatus cfg_getUint(const cfgKey* key, uint32_t* value)
{
    if (!value) return OSL_BAD_PARAMETER;
    uint32_t v = 0;
    void* p = &v;
    const oslStatus st = cfg_get(key, CFG_TYPE_JX_UINT, &p, 4);
    if (st == OSL_OK) *value = v;
    return st;
}

oslStatus cfg_getString(const cfgKey* key, char** buffer, uint32_t size)
{
    return cfg_get(key, CFG_TYPE_ASCIISTRING, reinterpret_cast<void**>(buffer), size);
}

oslStatus cfg_getUniString(const cfgKey* key, ByteBuffer** out)
{
    if (!key || !out) return OSL_BAD_PARAMETER;
    uint8_t* data = nullptr;
    uint32_t n = 0;
    const oslStatus st = readValue(key, CFG_TYPE_UNISTRING, &data, &n);
    if (st != OSL_OK) return st;
    const uint32_t read = n;
    n &= ~1u;
    ByteBuffer* b = ByteBuffer_New(&ByteBuffer_Utf16Policy, 2 * n);
    if (!b || (n && !ByteBuffer_Insert(b, 0, data, n))) {
        ByteBuffer_Free(b);
        wipeFree(data, read);
        return OSL_OUT_OF_MEMORY;
    }
    wipeFree(data, read);
    *out = b;
    return OSL_OK;
}

int32_t cfg_getLength(const cfgKey* key)
{
    if (!key || cfg_errorReason(key)) return -1;
    StoreLock lock;
    if (const cfgCacheElement* e = findElement(key, nullptr)) return int32_t(e->size);
    void* stored = nullptr;
    uint32_t n = 0;
    if (cfgF_Get(key, &stored, &n) == OSL_OK) {
        wipeFree(static_cast<uint8_t*>(stored), n);
        return int32_t(n);
    }
    const cfgProperty* p = cfg_findProperty(key);
    return p ? int32_t(p->defaultSize) : -1;
}

oslStatus cfg_put(const cfgKey* key, cfgType type, const void* data, uint32_t size)
{
    if (!key || cfg_errorReason(key)) {
        cfg_debugPrint(0, "### Cannot put data with bad key.\n");
        return OSL_BAD_PARAMETER;
    }
    if (!data) {
        cfg_debugPrint(0, "### Cannot put data referenced by a NULL pointer.\n");
        return OSL_BAD_PARAMETER;
    }
    const cfgProperty* p = cfg_findProperty(key);
    if (!p) {
        cfg_debugPrint(0, "### Cannot put data that has no match in properties table.\n");
        return OSL_NOT_FOUND;
    }
    if (oslStatus st = cfg_checkTypes(p->type, type)) return st;
    if (cfg_checkValue(p, data, size) != OSL_OK) {
        cfg_debugPrint(0, "### Value out of range for its properties entry.\n");
        return OSL_BAD_DATA;
    }
    if (checkIndexRange(key) != OSL_OK) {
        cfg_debugPrint(0, "### Index out of range.\n");
        return OSL_REACHED_LIMIT;
    }
    std::vector<Notice> notices;
    const oslStatus st = cacheWrite(key, type, data, size, p, notices);
    deliver(notices);
    return st;
}

oslStatus cfg_putBool(const cfgKey* key, int32_t value)
{
    const int32_t v = value ? 1 : 0;
    return cfg_put(key, CFG_TYPE_BOOL, &v, 4);
}

oslStatus cfg_putInt(const cfgKey* key, int32_t value) { return cfg_put(key, CFG_TYPE_INT, &value, 4); }

oslStatus cfg_putUint(const cfgKey* key, uint32_t value) { return cfg_put(key, CFG_TYPE_JX_UINT, &value, 4); }

oslStatus cfg_putString(const cfgKey* key, const char* text)
{
    return cfg_put(key, CFG_TYPE_ASCIISTRING, text, text ? uint32_t(std::strlen(text) + 1) : 0);
}

oslStatus cfg_putUniString(const cfgKey* key, const ByteBuffer* text)
{
    if (!text || !ByteBuffer_Data(text)) return OSL_BAD_DATA;
    return cfg_put(key, CFG_TYPE_UNISTRING, ByteBuffer_Data(text), ByteBuffer_Length(text) & ~1u);
}

oslStatus cfg_resetKey(const cfgKey* key)
{
    const cfgProperty* p = cfg_findProperty(key);
    if (!p || cfg_errorReason(key)) return OSL_NOT_FOUND;
    static const uint8_t none = 0;
    const void* data = p->defaultSize ? cfg_propertyDefaultData(p) : &none;
    std::vector<Notice> notices;
    const oslStatus st = cacheWrite(key, p->type, data, p->defaultSize, p, notices);
    deliver(notices);
    return st;
}

namespace {

// Resets key and everything below it; the first failure is kept, the walk goes on.
oslStatus deltreeKey(const cfgKey* key, oslStatus* firstFailure)
{
    if (cfg_findProperty(key)) {
        const oslStatus st = cfg_resetKey(key);
        if (st != OSL_OK && *firstFailure == OSL_OK) *firstFailure = st;
    } else {
        // A stored value that no entry describes cannot be reset; say so rather than leave it silently.
        void* stored = nullptr;
        uint32_t n = 0;
        cfg_lock();
        const bool present = cfgF_Get(key, &stored, &n) == OSL_OK;
        cfg_unlock();
        if (present) {
            wipeFree(static_cast<uint8_t*>(stored), n);
            if (*firstFailure == OSL_OK) *firstFailure = OSL_NOT_FOUND;
        }
    }
    std::vector<int32_t> children;
    const oslStatus listed = childComponents(key, children);
    if (listed != OSL_OK) return listed;
    for (int32_t c : children) {
        cfgKey child = *key;
        if (!cfg_appendComponent(&child, c)) continue;
        const oslStatus st = deltreeKey(&child, firstFailure);
        if (st != OSL_OK && *firstFailure == OSL_OK) *firstFailure = st;
    }
    return OSL_OK;
}

} // namespace

oslStatus cfg_deltree(const char* format, ...)
{
    if (!format) return OSL_BAD_PARAMETER;
    char text[104];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (!text[0]) return OSL_BAD_PARAMETER;
    cfgKey key;
    cfg_parseKey(&key, text);
    if (oslStatus reason = cfg_errorReason(&key)) return reason;
    oslStatus firstFailure = OSL_OK;
    const oslStatus listed = deltreeKey(&key, &firstFailure);
    return listed != OSL_OK ? listed : firstFailure;
}

oslStatus cfg_commitCache(int32_t selector)
{
    if (selector != 0) return OSL_NOT_SUPPORTED;
    return commitCommon(nullptr);
}

oslStatus cfg_commitInternal(int32_t selector)
{
    if (selector != 0) return OSL_NOT_SUPPORTED;
    cfgKey prefix;
    cfg_parseKey(&prefix, "internal.");
    return commitCommon(&prefix);
}

oslStatus cfg_rollbackCache(int32_t selector)
{
    if (selector != 0) return OSL_NOT_SUPPORTED;
    std::vector<Notice> notices;
    {
        StoreLock lock;
        while (cfgCacheElement* e = s_head.next) {
            collectNotices(e->key, 0, notices);
            s_head.next = e->next;
            freeElement(e);
        }
    }
    deliver(notices);
    return OSL_OK;
}

oslStatus cfg_flushCache() { return cfg_rollbackCache(0); }

oslStatus cfg_getDir(const cfgKey* key, cfgDirList** out)
{
    if (!key || !out) return OSL_BAD_PARAMETER;
    *out = nullptr;
    if (oslStatus reason = cfg_errorReason(key)) return reason;
    char text[100];
    cfg_keyToString(key, text, sizeof text);
    cfg_debugPrint(2, "::: Getting dir for \"%s\".\n", text);
    std::vector<int32_t> children;
    const oslStatus st = childComponents(key, children);
    if (st != OSL_OK) return st;
    std::vector<std::string> texts;
    for (int32_t c : children) {
        if (c < 0) {
            const char* name = cfg_keywordName(c);
            if (!name) {
                cfg_debugPrint(0, "### cfg_getDir: Corrupt data.\n");
                return OSL_CORRUPT_DATA;
            }
            texts.emplace_back(name);
        } else {
            texts.push_back(std::to_string(c));
        }
    }
    std::sort(texts.begin(), texts.end());
    cfgDirList* list = newDir(texts, 32);
    if (!list) {
        cfg_debugPrint(0, "### cfg_getDir: Out of memory.\n");
        return OSL_OUT_OF_MEMORY;
    }
    *out = list;
    return OSL_OK;
}

oslStatus cfg_getDirFull(cfgDirList** out)
{
    if (!out) return OSL_BAD_PARAMETER;
    *out = nullptr;
    std::vector<cfgKey> keys;
    {
        StoreLock lock;
        cfgKey* stored = nullptr;
        int32_t storedCount = 0;
        oslStatus st = cfgF_GetDirFull(&stored, &storedCount);
        if (st != OSL_OK) return st;
        if (storedCount > 0 && !stored) {
            cfg_debugPrint(0, "### flash getDirFull results corrupted.\n");
            return OSL_CORRUPT_DATA;
        }
        cfg_debugPrint(2, "::: Got %d elements from flash.\n", int(storedCount));
        int cached = 0;
        for (const cfgCacheElement* e = s_head.next; e; e = e->next) {
            if (!holdsDefault(e)) {
                keys.push_back(*e->key);
                ++cached;
            }
        }
        cfg_debugPrint(2, "::: Got %d elements from cache.\n", cached);
        const size_t cachedCount = keys.size();
        for (int32_t i = 0; i < storedCount; ++i) {
            bool dup = false;
            for (size_t j = 0; j < cachedCount && !dup; ++j) dup = cfg_compareKeys(&keys[j], &stored[i]) == 0;
            if (!dup) keys.push_back(stored[i]);
        }
        std::free(stored);
    }
    std::vector<std::string> texts;
    for (const cfgKey& k : keys) {
        char text[100];
        cfg_keyToString(&k, text, sizeof text);
        texts.emplace_back(text);
    }
    cfgDirList* list = newDir(texts, 100);
    if (!list) return OSL_OUT_OF_MEMORY;
    *out = list;
    return OSL_OK;
}

void cfg_freeDir(cfgDirList* list)
{
    if (!list) return;
    if (list->items) {
        if (list->elementType == CFG_TYPE_ENUM || list->elementType == CFG_TYPE_ASCIISTRING) {
            for (int32_t i = 0; i < list->count; ++i) std::free(list->items[i]);
        }
        std::free(list->items);
    }
    std::free(list);
}

oslStatus cfg_subscribe(const cfgKey* key, cfgWatchCallback callback, int exact, int deferred, void* userWord)
{
    if (!key || !callback) return OSL_BAD_PARAMETER;
    cfgWatcher* w = new (std::nothrow) cfgWatcher{callback, userWord, *key, exact ? 1 : 0, deferred ? 1 : 0, nullptr, 1, 0, false};
    if (!w) return OSL_OUT_OF_MEMORY;
    w->key.text = nullptr;
    StoreLock lock;
    cfgWatchGroup* grp = nullptr;
    for (cfgWatchGroup* g = s_groups; g; g = g->next) {
        if (cfg_isKeyPrefix(g->key, key) == 0) {
            grp = g;
            break;
        }
        if (cfg_isKeyPrefix(key, g->key) == 0) {
            *g->key = *key; // the group now stands at the shorter key
            g->key->text = nullptr;
            grp = g;
            break;
        }
    }
    if (!grp) {
        grp = new (std::nothrow) cfgWatchGroup{cfg_dupKey(key), nullptr, s_groups};
        if (!grp || !grp->key) {
            if (grp) cfg_freeKey(grp->key);
            delete grp;
            delete w;
            return OSL_OUT_OF_MEMORY;
        }
        grp->key->text = nullptr;
        s_groups = grp;
    }
    w->next = grp->first;
    grp->first = w;
    return OSL_OK;
}

oslStatus cfg_unsubscribe(cfgWatchCallback callback, void* userWord)
{
    cfgWatcher* found = nullptr;
    {
        StoreLock lock;
        cfgWatchGroup** gp = &s_groups;
        for (; *gp && !found; gp = &(*gp)->next) {
            for (cfgWatcher** wp = &(*gp)->first; *wp; wp = &(*wp)->next) {
                if ((*wp)->callback == callback && (*wp)->userWord == userWord) {
                    found = *wp;
                    *wp = found->next;
                    break;
                }
            }
            if (found) {
                cfgWatchGroup* g = *gp;
                if (!g->first) {
                    *gp = g->next;
                    cfg_freeKey(g->key);
                    delete g;
                }
                break;
            }
        }
    }
    if (!found) return OSL_NOT_FOUND;
    std::unique_lock<std::mutex> g(s_deliveryMutex);
    found->removed = true;
    const int own = callingDepthOf(found);
    // Bounded: a callback that does not return is reported, the watcher is gone from the store all the same
    // (its calls hold their own references), and the caller learns that the user word may still be in use.
    const uint32_t waitMs = s_unsubscribeWaitMs.load();
    const bool returned =
        s_deliveryDone.wait_for(g, std::chrono::milliseconds(waitMs), [&] { return found->calls <= own; });
    releaseWatcher(found);
    if (!returned) {
        g.unlock();
        cfg_debugPrint(0, "### cfg_unsubscribe: a call of the watcher has not returned within %u ms.\n",
                       static_cast<unsigned>(waitMs));
        return OSL_TIMED_OUT;
    }
    return OSL_OK;
}

void cfg_setUnsubscribeWait(uint32_t ms)
{
    s_unsubscribeWaitMs.store(ms ? ms : CFG_UNSUBSCRIBE_WAIT_MS);
}
