// The configuration store: typed reads (cache, then registry, then the properties-table default), validated
// writes into a RAM cache, commit to and rollback of the cache, listings, and watchers of keys.
// Every function may be called from any thread.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "foundation/config/cfgKey.h"
#include "foundation/config/cfgProperties.h"

struct ByteBuffer;

// Result of the listings; element type 22 for text items. Released with cfg_freeDir.
struct cfgDirList {
    int32_t count;
    int32_t reserved; // always 0
    int32_t elementType;
    char** items;
};

// Watcher callback: the changed key and the user word given at subscription.
typedef void (*cfgWatchCallback)(const cfgKey* changedKey, void* userWord);

// Starts the store: clears the registry back end's lists and creates the store lock. Safe to call again.
oslStatus cfg_init();

// Reads
oslStatus cfg_get(const cfgKey* key, cfgType type, void** buffer, uint32_t size);
oslStatus cfg_getBool(const cfgKey* key, int32_t* value);
oslStatus cfg_getInt(const cfgKey* key, int32_t* value);
oslStatus cfg_getUint(const cfgKey* key, uint32_t* value);
oslStatus cfg_getString(const cfgKey* key, char** buffer, uint32_t size);
oslStatus cfg_getUniString(const cfgKey* key, ByteBuffer** out);
int32_t cfg_getLength(const cfgKey* key);

// Writes (validated against the properties table, into the cache)
oslStatus cfg_put(const cfgKey* key, cfgType type, const void* data, uint32_t size);
oslStatus cfg_putBool(const cfgKey* key, int32_t value);
oslStatus cfg_putInt(const cfgKey* key, int32_t value);
oslStatus cfg_putUint(const cfgKey* key, uint32_t value);
oslStatus cfg_putString(const cfgKey* key, const char* text);
oslStatus cfg_putUniString(const cfgKey* key, const ByteBuffer* text);
oslStatus cfg_resetKey(const cfgKey* key);
// Resets the key given by the formatted text and every key below it, cached or stored.
oslStatus cfg_deltree(const char* format, ...);

// Commit and rollback; any selector other than 0 answers 12.
oslStatus cfg_commitCache(int32_t selector);
oslStatus cfg_commitInternal(int32_t selector);
oslStatus cfg_rollbackCache(int32_t selector);
// The applet's name for dropping the cache: cfg_rollbackCache(0).
oslStatus cfg_flushCache();

// Listings
oslStatus cfg_getDir(const cfgKey* key, cfgDirList** out);
oslStatus cfg_getDirFull(cfgDirList** out);
void cfg_freeDir(cfgDirList* list);

// Watchers. exact: only that key; else every key it is a prefix of. deferred: told after the commit that
// writes the change; else at every cache write and rollback. Callbacks run on the thread that made the
// change, after the store lock has been released (see cfgStore.cpp).
oslStatus cfg_subscribe(const cfgKey* key, cfgWatchCallback callback, int exact, int deferred, void* userWord);
// Removes the first watcher with that callback and user word, then waits until calls of it running on other
// threads have returned (never for one on this thread), at most CFG_UNSUBSCRIBE_WAIT_MS: 0, 4 when there is no
// such watcher, 5 when a call has not returned in time (reported; the user word must then not be freed).
oslStatus cfg_unsubscribe(cfgWatchCallback callback, void* userWord);
constexpr uint32_t CFG_UNSUBSCRIBE_WAIT_MS = 10000;
// For tests of that bound: a shorter wait (0 restores CFG_UNSUBSCRIBE_WAIT_MS).
void cfg_setUnsubscribeWait(uint32_t ms);

// The store lock (re-entrant).
void cfg_lock();
void cfg_unlock();

// Diagnostics: levels 0 (errors, "### "), 2 (traces, ":::"), 3 (watch registrations, "c>").
void cfg_setDebugLevel(int level);
int cfg_getDebugLevel();
void cfg_debugPrint(int level, const char* format, ...);
// Where the store's diagnostics go (the console task installs its print operation); null: nowhere.
typedef void (*cfgPrintSink)(const char* text);
void cfg_setPrintSink(cfgPrintSink sink);
// Formats into the sink regardless of the store's level (used by the registry back end's own levels).
void cfg_vprint(const char* format, va_list args);
