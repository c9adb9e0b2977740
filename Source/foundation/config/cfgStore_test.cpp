/*
 * Drives the configuration store through its public functions and compares the answers with the
 * raw registry values, which the tests read and write behind the store's back. The usual path is a
 * put into the cache, a commit that carries it to the registry, and reads that show which layer
 * answered. Watcher tests pass their own state as the user word, so a callback records into the
 * object of the test that subscribed it. Several tests add threads of their own to check that
 * callbacks run without the store lock and that unsubscribing ends the use of the user word.
 */
#include "foundation/config/cfgStore.h"

#include <windows.h>

#include <gtest/gtest.h>
#include <mutex>
#include <condition_variable>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "foundation/config/cfgTestSupport.h"
#include "foundation/osl/HeapCheckTestSupport.h"
#include "foundation/util/ByteBuffer.h"
#include "foundation/util/Trace.h"

using cfgtest::key;
using cfgtest::readRaw;

namespace {

class CfgStore : public cfgtest::CleanStore {};

TEST_F(CfgStore, ReadFallsBackFromCacheToRegistryToDefault)
{
    cfgKey k = key("app.1.host.type");
    uint32_t v = 0;
    ASSERT_EQ(cfg_getUint(&k, &v), OSL_OK);
    EXPECT_EQ(v, 2u); // properties table
    ASSERT_EQ(cfg_putUint(&k, 1), OSL_OK);
    ASSERT_EQ(cfg_getUint(&k, &v), OSL_OK);
    EXPECT_EQ(v, 1u); // cache
    // A put touches the cache alone: not even the subkey exists until the commit.
    EXPECT_FALSE(readRaw(L"app\\1\\host\\type").subkeyExists);
    ASSERT_EQ(cfg_commitCache(0), OSL_OK);
    ASSERT_TRUE(readRaw(L"app\\1\\host\\type").hasData);
    ASSERT_EQ(cfg_getUint(&k, &v), OSL_OK);
    EXPECT_EQ(v, 1u); // registry

    // Back to the default: the commit deletes the stored values, the subkey stays.
    ASSERT_EQ(cfg_putUint(&k, 2), OSL_OK);
    // 2 equals the table default, so this commit removes the stored 1 instead of writing a 2.
    ASSERT_EQ(cfg_commitCache(0), OSL_OK);
    auto raw = readRaw(L"app\\1\\host\\type");
    EXPECT_TRUE(raw.subkeyExists);
    EXPECT_FALSE(raw.hasData);
    EXPECT_FALSE(raw.hasDataSize);
    ASSERT_EQ(cfg_getUint(&k, &v), OSL_OK);
    EXPECT_EQ(v, 2u);
}

TEST_F(CfgStore, PortCommitsAsDwordAndResetRemovesIt)
{
    cfgKey k = key("app.1.host.port");
    ASSERT_EQ(cfg_putUint(&k, 23), OSL_OK);
    ASSERT_EQ(cfg_commitCache(0), OSL_OK);
    auto raw = readRaw(L"app\\1\\host\\port");
    ASSERT_TRUE(raw.hasDataSize);
    EXPECT_EQ(raw.dataSize, 4u);
    ASSERT_TRUE(raw.hasData);
    EXPECT_EQ(raw.dataType, DWORD(REG_DWORD));
    ASSERT_EQ(raw.data.size(), 4u);
    uint32_t stored;
    // The raw data is a plain byte vector, so the four bytes are copied into an integer rather
    // than read through a cast pointer. 0x17 is the 23 put above.
    std::memcpy(&stored, raw.data.data(), 4);
    EXPECT_EQ(stored, 0x17u);

    // Like a put, a reset works on the cache first; the registry values go with the commit that
    // follows, and reads then answer the default 9999.
    ASSERT_EQ(cfg_resetKey(&k), OSL_OK);
    ASSERT_EQ(cfg_commitCache(0), OSL_OK);
    raw = readRaw(L"app\\1\\host\\port");
    EXPECT_FALSE(raw.hasData);
    EXPECT_FALSE(raw.hasDataSize);
    uint32_t v = 0;
    ASSERT_EQ(cfg_getUint(&k, &v), OSL_OK);
    EXPECT_EQ(v, 9999u);
}

TEST_F(CfgStore, WritesAreValidated)
{
    // One row for each write. The value is 64 bits wide so that one column serves signed and
    // unsigned puts, and it is narrowed by kind below. The rows share one store and run in order,
    // so accepted values are still there for the reads after the loop. The 31-character hostprompt
    // needs 32 bytes with its terminator and is refused as bad data, not as a wrong type.
    struct W { const char* key; int kind; int64_t value; const char* text; oslStatus expected; };
    // kind: 0 uint, 1 int, 2 bool, 3 string
    const W cases[] = {
        {"serial.1.buffer", 0, 0, nullptr, OSL_BAD_DATA},
        {"serial.1.buffer", 0, 32767, nullptr, OSL_OK},
        {"app.1.host.type", 3, 0, "x", OSL_BAD_DATA_TYPE},   // jx_uint key
        {"app.1.host.enabled", 1, 7, nullptr, OSL_OK},       // {bool, int} compatible
        {"app.1.host.port", 1, 23, nullptr, OSL_BAD_DATA_TYPE},
        {"app.1.host.bold", 0, 1, nullptr, OSL_NOT_FOUND},
        {"app.1.nosuchword", 0, 1, nullptr, OSL_BAD_PARAMETER},
        {"app.1.host.protocol", 3, 0, "Telnet", OSL_OK},     // enum written as text
        {"app.1.host.protocol", 3, 0, "SSH", OSL_BAD_DATA},
        {"app.1.host.hostprompt", 3, 0, "0123456789012345678901234567890", OSL_BAD_DATA},
        {"app.1.host.addr", 3, 0, nullptr, OSL_BAD_PARAMETER},
        {"cfgdbtest.1.integerlist", 1, 100, nullptr, OSL_OK}, // {int, vlist} compatible
        {"cfgdbtest.1.integerlist", 1, 101, nullptr, OSL_BAD_DATA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        cfgKey k = key(c.key);
        oslStatus st;
        switch (c.kind) {
        case 0: st = cfg_putUint(&k, uint32_t(c.value)); break;
        case 1: st = cfg_putInt(&k, int32_t(c.value)); break;
        case 2: st = cfg_putBool(&k, int32_t(c.value)); break;
        default: st = cfg_putString(&k, c.text); break;
        }
        EXPECT_EQ(st, c.expected);
    }
    // A refused write left the earlier value.
    cfgKey b = key("serial.1.buffer");
    uint32_t v = 0;
    ASSERT_EQ(cfg_getUint(&b, &v), OSL_OK);
    EXPECT_EQ(v, 32767u);
    // This key takes both int and bool. The 7 is kept as written and becomes 1 only when read as a
    // bool, so the conversion belongs to the read and not to the put.
    cfgKey e = key("app.1.host.enabled");
    int32_t iv = 0;
    ASSERT_EQ(cfg_getInt(&e, &iv), OSL_OK);
    EXPECT_EQ(iv, 7); // stored unchanged
    int32_t bv = 0;
    ASSERT_EQ(cfg_getBool(&e, &bv), OSL_OK);
    EXPECT_EQ(bv, 1);
}

// The secret values the store takes in or hands out (also read back from the registry) are masked in every
// trace from then on; values of other keys are not.
TEST_F(CfgStore, SecretValuesAreMaskedInTraces)
{
    // The last row is the control: an ordinary user name has to stay readable in the trace.
    const struct {
        const char* key;
        const char* value;
        bool masked;
    } rows[] = {
        {"app.2.host.autologinpword", "pw-autologin", true},
        {"app.2.host.login.password", "pw-sshlogin", true},
        {"app.2.host.autologinextrareply.1", "pw-extra", true},
        {"app.2.host.autologinuser", "plain-user", false},
    };
    char line[128];
    for (const auto& r : rows) {
        SCOPED_TRACE(r.key);
        // Forgetting first means that any masking seen below was caused by this row's put.
        Trace_ForgetSecrets();
        cfgKey k = key(r.key);
        ASSERT_EQ(cfg_putString(&k, r.value), OSL_OK);
        snprintf(line, sizeof line, "sent %s.", r.value);
        Trace_MaskSecrets(line);
        // The search finds nothing when the value was masked, so the comparison reads "gone if and
        // only if masked". For plain-user the text is found, and false equals false.
        EXPECT_EQ(std::string(line).find(r.value) == std::string::npos, r.masked) << line;

        // Read back from the registry by a program that never saw the put.
        ASSERT_EQ(cfg_commitCache(0), OSL_OK);
        // Drops whatever the cache may still hold, so the read below has to come from the registry
        // and the masking has to be learnt from that read.
        ASSERT_EQ(cfg_rollbackCache(0), OSL_OK);
        Trace_ForgetSecrets();
        char* read = nullptr;
        // A null pointer with size 0 asks the store to allocate the text, which the caller then
        // releases with free.
        ASSERT_EQ(cfg_getString(&k, &read, 0), OSL_OK);
        EXPECT_STREQ(read, r.value);
        std::free(read);
        snprintf(line, sizeof line, "sent %s.", r.value);
        Trace_MaskSecrets(line);
        EXPECT_EQ(std::string(line).find(r.value) == std::string::npos, r.masked) << line;
    }
    // The remembered secrets are held by the trace module, not by this test, so they are cleared
    // before other tests write traces.
    Trace_ForgetSecrets();
}

TEST_F(CfgStore, TextReadsNeverSucceedUnterminated)
{
    cfgKey k = key("app.1.host.addr");
    ASSERT_EQ(cfg_putString(&k, "123456789"), OSL_OK); // 10 bytes with the terminator
    struct R { uint32_t size; oslStatus expected; };
    // Sizes on both sides of the 10 bytes needed: 10 just fits, while 9 has room for the
    // characters but not for the terminator.
    for (R r : {R{20, OSL_OK}, R{10, OSL_OK}, R{9, OSL_OUT_OF_SPACE}, R{8, OSL_OUT_OF_SPACE}}) {
        SCOPED_TRACE(r.size);
        std::vector<char> buf(r.size, 'x');
        char* p = buf.data();
        ASSERT_EQ(cfg_getString(&k, &p, r.size), r.expected);
        if (r.expected == OSL_OK) {
            EXPECT_STREQ(buf.data(), "123456789");
        } else {
            // On failure the buffer still receives as much as fits, for size 8 the text 12345678.
            // It has no terminator then, so it is compared by length and not as a C string.
            EXPECT_EQ(std::string(buf.data(), r.size), std::string("123456789", r.size));
        }
    }
    char* alloc = nullptr;
    ASSERT_EQ(cfg_getString(&k, &alloc, 0), OSL_OK);
    EXPECT_STREQ(alloc, "123456789");
    std::free(alloc);

    // A 29-byte default whose text is short fits a small buffer.
    cfgKey f = key("app.1.host.fkremapstrings.1");
    // The length comes from the 29-byte default, not from its text. The read needs just the 4
    // bytes of the escape character, O, P and the terminator, so 8 bytes are enough.
    EXPECT_EQ(cfg_getLength(&f), 29);
    char small[8];
    char* sp = small;
    ASSERT_EQ(cfg_getString(&f, &sp, sizeof small), OSL_OK);
    EXPECT_STREQ(small, "\x1bOP");

    // Argument checks.
    char* none = nullptr;
    // Pointer and size have to agree: a null pointer goes with size 0, a buffer with a size above
    // 0. Either mix is refused.
    EXPECT_EQ(cfg_getString(&k, &none, 5), OSL_BAD_PARAMETER);
    char* some = small;
    EXPECT_EQ(cfg_getString(&k, &some, 0), OSL_BAD_PARAMETER);
    EXPECT_EQ(cfg_getString(nullptr, &none, 0), OSL_BAD_PARAMETER);
    cfgKey u = key("app.1.host.port");
    uint32_t v;
    EXPECT_EQ(cfg_getString(&u, &none, 0), OSL_BAD_DATA_TYPE);
    // Two different failures: a word the key parser does not know gives a bad parameter, while a
    // key made of known words but without a table entry is not found, and its length is -1.
    cfgKey bad = key("app.1.nosuchword");
    EXPECT_EQ(cfg_getUint(&bad, &v), OSL_BAD_PARAMETER);
    cfgKey unknown = key("app.1.host.bold");
    EXPECT_EQ(cfg_getUint(&unknown, &v), OSL_NOT_FOUND);
    EXPECT_EQ(cfg_getLength(&unknown), -1);
}

TEST_F(CfgStore, RegistryValuesOfTheWrongSizeAreTheDefault)
{
    // A 2-byte value for a 4-byte type, a DataSize that disagrees with Data, a huge DataSize.
    const uint16_t shortValue = 5;
    // The last argument is the DataSize value, written separately from the data. Here both say 2
    // and agree, yet 2 bytes cannot fill a 4-byte type.
    ASSERT_TRUE(cfgtest::writeRaw(L"app\\1\\host\\port", &shortValue, 2, REG_BINARY, 2));
    const uint32_t v23 = 23;
    ASSERT_TRUE(cfgtest::writeRaw(L"app\\2\\host\\port", &v23, 4, REG_DWORD, 8));
    // The claimed size lies 16 below 2^32, so arithmetic on it could wrap around; the store has to
    // turn it down by comparing it with the 4 bytes present.
    ASSERT_TRUE(cfgtest::writeRaw(L"app\\3\\host\\port", &v23, 4, REG_DWORD, 0xFFFFFFF0u));
    ASSERT_TRUE(cfgtest::writeRaw(L"app\\4\\host\\port", &v23, 4, REG_DWORD, 4)); // a sound one
    for (const char* text : {"app.1.host.port", "app.2.host.port", "app.3.host.port"}) {
        SCOPED_TRACE(text);
        cfgKey k = key(text);
        uint32_t v = 0;
        ASSERT_EQ(cfg_getUint(&k, &v), OSL_OK);
        EXPECT_EQ(v, 9999u);
        // The length follows the default as well: 4, not the stored 2 or 8.
        EXPECT_EQ(cfg_getLength(&k), 4);
    }
    // The control: the same raw write with a matching DataSize is accepted, so the refusals above
    // are due to the sizes alone.
    cfgKey k4 = key("app.4.host.port");
    uint32_t v = 0;
    ASSERT_EQ(cfg_getUint(&k4, &v), OSL_OK);
    EXPECT_EQ(v, 23u);

    // An unterminated stored text still reads back terminated.
    ASSERT_TRUE(cfgtest::writeRaw(L"app\\1\\host\\addr", "10.0.0.1", 8, REG_BINARY, 8));
    cfgKey a = key("app.1.host.addr");
    char buf[16];
    char* p = buf;
    ASSERT_EQ(cfg_getString(&a, &p, sizeof buf), OSL_OK);
    EXPECT_STREQ(buf, "10.0.0.1");
    // Eight bytes hold every character of the stored text but not the terminator that the read
    // adds, so the call has to fail.
    char exact[8];
    p = exact;
    EXPECT_EQ(cfg_getString(&a, &p, sizeof exact), OSL_OUT_OF_SPACE);
}

TEST_F(CfgStore, UniStringsRoundTrip)
{
    cfgKey k = key("app.1.vorn.softkeys.label.3");
    ByteBuffer* in = ByteBuffer_New(&ByteBuffer_Utf16Policy, 0);
    const uint16_t units[] = {'a', 0x263A, 'z'};
    ASSERT_EQ(ByteBuffer_Insert(in, 0, units, 6), 1);
    ByteBuffer_Insert(in, 6, "!", 1); // odd byte: cut
    ASSERT_EQ(cfg_putUniString(&k, in), OSL_OK);
    ASSERT_EQ(cfg_commitCache(0), OSL_OK);
    auto raw = readRaw(L"app\\1\\vorn\\softkeys\\label\\3");
    // Three UTF-16 units of 2 bytes each: neither the odd byte nor a terminator reaches the
    // registry.
    EXPECT_EQ(raw.dataSize, 6u);
    EXPECT_EQ(raw.dataType, DWORD(REG_BINARY));
    ByteBuffer* out = nullptr;
    ASSERT_EQ(cfg_getUniString(&k, &out), OSL_OK);
    ASSERT_EQ(ByteBuffer_Length(out), 6u);
    EXPECT_EQ(std::memcmp(ByteBuffer_Data(out), units, 6), 0);
    ByteBuffer_Free(out);
    ByteBuffer_Free(in);
    // Null is bad data here, whereas cfg_putString answers a bad parameter for a null text.
    EXPECT_EQ(cfg_putUniString(&k, nullptr), OSL_BAD_DATA);

    cfgKey empty = key("app.2.vorn.softkeys.label.1");
    // A key that was never written gives an empty buffer and not a null one, and the caller still
    // has to free it.
    ASSERT_EQ(cfg_getUniString(&empty, &out), OSL_OK);
    EXPECT_EQ(ByteBuffer_Length(out), 0u);
    ByteBuffer_Free(out);
}

TEST_F(CfgStore, CommitWritesTextsAsBinaryOfTheirSize)
{
    cfgKey a = key("app.1.host.addr");
    ASSERT_EQ(cfg_putString(&a, "10.0.0.1"), OSL_OK);
    cfgKey ip = key("udpzv.addr");
    const uint8_t addr[4] = {127, 0, 0, 1};
    ASSERT_EQ(cfg_put(&ip, CFG_TYPE_IP, addr, 4), OSL_OK);
    ASSERT_EQ(cfg_commitCache(0), OSL_OK);
    auto raw = readRaw(L"app\\1\\host\\addr");
    // Eight characters plus the terminator, which is stored too. The comparison below names the
    // length 9, because a string built from the literal alone would stop before the terminator.
    EXPECT_EQ(raw.dataSize, 9u);
    EXPECT_EQ(raw.dataType, DWORD(REG_BINARY));
    EXPECT_EQ(std::string(raw.data.begin(), raw.data.end()), std::string("10.0.0.1", 9));
    raw = readRaw(L"udpzv\\addr");
    EXPECT_EQ(raw.dataSize, 4u);
    EXPECT_EQ(raw.data, std::vector<uint8_t>(addr, addr + 4));
}

TEST_F(CfgStore, SelectorsAndInternalCommit)
{
    cfgKey k = key("app.1.host.port");
    ASSERT_EQ(cfg_putUint(&k, 23), OSL_OK);
    EXPECT_EQ(cfg_commitCache(1), OSL_NOT_SUPPORTED);
    EXPECT_EQ(cfg_rollbackCache(2), OSL_NOT_SUPPORTED);
    EXPECT_EQ(cfg_commitInternal(3), OSL_NOT_SUPPORTED);
    // Selector 0 is accepted, but this commit leaves the registry alone and keeps the value
    // cached, unlike cfg_commitCache(0).
    EXPECT_EQ(cfg_commitInternal(0), OSL_OK);
    EXPECT_FALSE(readRaw(L"app\\1\\host\\port").subkeyExists); // nothing written
    uint32_t v = 0;
    ASSERT_EQ(cfg_getUint(&k, &v), OSL_OK);
    EXPECT_EQ(v, 23u); // still cached
    // Flushing discards the uncommitted 23, and with nothing in the registry the read falls
    // through to 9999.
    EXPECT_EQ(cfg_flushCache(), OSL_OK);
    ASSERT_EQ(cfg_getUint(&k, &v), OSL_OK);
    EXPECT_EQ(v, 9999u);
}

TEST_F(CfgStore, CommitOfMoreThanThePutListFailsAndKeepsTheCache)
{
    // 30 sessions x (24 + 24 soft keys + 30 key strings) = 2340 non-default values.
    int written = 0;
    for (int app = 1; app <= 30; ++app) {
        for (int n = 1; n <= 30; ++n) {
            for (const char* fam : {"ansi.softkeys.fkeyvalue", "vorn.softkeys.fkeyvalue"}) {
                // The soft key families end at 24, while the key strings below run on to 30.
                if (n > 24) continue;
                char text[80];
                std::snprintf(text, sizeof text, "app.%d.%s.%d", app, fam, n);
                cfgKey k = key(text);
                ASSERT_EQ(cfg_putUint(&k, 1), OSL_OK);
                ++written;
            }
            char text[80];
            std::snprintf(text, sizeof text, "app.%d.host.fkremapstrings.%d", app, n);
            cfgKey k = key(text);
            ASSERT_EQ(cfg_putString(&k, "x"), OSL_OK);
            ++written;
        }
    }
    // Guards the test itself: if the put list grew to 2340 entries or more, the commit would fit
    // and the checks below would prove nothing.
    ASSERT_GT(written, CFG_PUT_LIST_SIZE);
    EXPECT_EQ(cfg_commitCache(0), OSL_OUT_OF_SPACE);
    // A failed commit also has to empty the put list, or its leftovers would mix with the entries
    // of the next commit.
    EXPECT_EQ(cfgF_PutListCount(), 0);
    cfgKey k = key("app.20.ansi.softkeys.fkeyvalue.24");
    uint32_t v = 0;
    ASSERT_EQ(cfg_getUint(&k, &v), OSL_OK);
    EXPECT_EQ(v, 1u);
}

TEST_F(CfgStore, DirectoryListsCachedAndStoredChildren)
{
    cfgKey port = key("app.1.host.port"), addr = key("app.1.host.addr"), type = key("app.1.type");
    ASSERT_EQ(cfg_putUint(&port, 23), OSL_OK);
    // Committing between the puts splits the keys over both layers: port is in the registry, addr
    // and type are in the cache alone. The listings have to merge the two.
    ASSERT_EQ(cfg_commitCache(0), OSL_OK);
    ASSERT_EQ(cfg_putString(&addr, "10.0.0.1"), OSL_OK);
    ASSERT_EQ(cfg_putUint(&type, 1), OSL_OK);
    cfgKey host = key("app.1.host");
    cfgDirList* dir = nullptr;
    ASSERT_EQ(cfg_getDir(&host, &dir), OSL_OK);
    ASSERT_EQ(dir->count, 2);
    EXPECT_STREQ(dir->items[0], "addr");
    EXPECT_STREQ(dir->items[1], "port");
    cfg_freeDir(dir);
    cfgKey app = key("app");
    ASSERT_EQ(cfg_getDir(&app, &dir), OSL_OK);
    // Three keys lie below app, but they share the child 1, which is listed once.
    ASSERT_EQ(dir->count, 1);
    EXPECT_STREQ(dir->items[0], "1");
    cfg_freeDir(dir);

    ASSERT_EQ(cfg_getDirFull(&dir), OSL_OK);
    std::vector<std::string> all(dir->items, dir->items + dir->count);
    // The full listing gives the cached keys first and the stored ones after them, so port comes
    // last although it shares its branch with addr.
    EXPECT_EQ(all, (std::vector<std::string>{"app.1.host.addr", "app.1.type", "app.1.host.port"}));
    cfg_freeDir(dir);
    cfg_freeDir(nullptr);
}

TEST_F(CfgStore, DeltreeRemovesStoredValuesBelowToo)
{
    cfgKey port = key("app.1.host.port"), addr = key("app.1.host.addr"), other = key("app.2.host.port");
    ASSERT_EQ(cfg_putUint(&port, 23), OSL_OK);
    ASSERT_EQ(cfg_putUint(&other, 24), OSL_OK);
    ASSERT_EQ(cfg_commitCache(0), OSL_OK); // stored, no longer cached
    ASSERT_EQ(cfg_putString(&addr, "10.0.0.1"), OSL_OK); // cached only
    // The format yields app.1. Of the keys below it, port is found only in the registry and addr
    // only in the cache, so both layers have to be searched.
    EXPECT_EQ(cfg_deltree("app.%d", 1), OSL_OK);
    ASSERT_EQ(cfg_commitCache(0), OSL_OK);
    EXPECT_FALSE(readRaw(L"app\\1\\host\\port").hasData);
    EXPECT_FALSE(readRaw(L"app\\1\\host\\addr").hasData);
    EXPECT_TRUE(readRaw(L"app\\2\\host\\port").hasData);
    uint32_t v = 0;
    ASSERT_EQ(cfg_getUint(&port, &v), OSL_OK);
    EXPECT_EQ(v, 9999u);

    // A stored value that no entry describes cannot be reset: reported, not hidden.
    const uint32_t one = 1;
    // The words of this key parse, but the properties table has no entry for it, as the reads of
    // app.1.host.bold show elsewhere.
    ASSERT_TRUE(cfgtest::writeRaw(L"app\\3\\host\\bold", &one, 4, REG_DWORD, 4));
    EXPECT_EQ(cfg_deltree("app.3"), OSL_NOT_FOUND);
    EXPECT_EQ(cfg_deltree(""), OSL_BAD_PARAMETER);
}

// Collects the keys a watcher was told of, in order of arrival. Each is turned into text during
// the call, so nothing depends on the key pointer after the callback returns.
struct Seen {
    std::vector<std::string> keys;
    void add(const cfgKey* k)
    {
        char text[100];
        cfg_keyToString(k, text, sizeof text);
        keys.emplace_back(text);
    }
};

// One callback serves many watchers: the user word picks the list to fill, and it is also what
// lets cfg_unsubscribe tell these watchers apart.
void record(const cfgKey* k, void* user) { static_cast<Seen*>(user)->add(k); }

TEST_F(CfgStore, ImmediateNoticesReachEveryCoveringWatcher)
{
    Seen exact, branch, deep, other, top, deferred;
    cfgKey port = key("app.1.host.port"), app1 = key("app.1"), host = key("app.1.host"), app2 = key("app.2"),
           app = key("app");
    // "app.1.host" and "app.2" start two groups; "app" then joins the newer one, which now stands at "app",
    // so two groups cover app.1.host.port and both must be told.
    ASSERT_EQ(cfg_subscribe(&host, record, 0, 0, &deep), OSL_OK);
    ASSERT_EQ(cfg_subscribe(&app2, record, 0, 0, &other), OSL_OK);
    ASSERT_EQ(cfg_subscribe(&app, record, 0, 0, &top), OSL_OK);
    ASSERT_EQ(cfg_subscribe(&port, record, 1, 0, &exact), OSL_OK);
    ASSERT_EQ(cfg_subscribe(&app1, record, 0, 0, &branch), OSL_OK);
    ASSERT_EQ(cfg_subscribe(&app1, record, 0, 1, &deferred), OSL_OK);
    ASSERT_EQ(cfg_putUint(&port, 23), OSL_OK);
    EXPECT_EQ(exact.keys, std::vector<std::string>{"app.1.host.port"});
    EXPECT_EQ(branch.keys, std::vector<std::string>{"app.1.host.port"});
    EXPECT_EQ(deep.keys, std::vector<std::string>{"app.1.host.port"});
    EXPECT_EQ(top.keys, std::vector<std::string>{"app.1.host.port"});
    EXPECT_TRUE(other.keys.empty());
    EXPECT_TRUE(deferred.keys.empty());
    cfgKey type2 = key("app.2.type");
    ASSERT_EQ(cfg_putUint(&type2, 1), OSL_OK);
    EXPECT_EQ(other.keys, std::vector<std::string>{"app.2.type"});
    // The watcher on app has now seen both writes, while the one on app.1.host still has its first
    // notice only.
    EXPECT_EQ(top.keys.size(), 2u);
    EXPECT_EQ(deep.keys.size(), 1u);

    // Unchanged values still notify; a rollback notifies too.
    ASSERT_EQ(cfg_putUint(&port, 23), OSL_OK);
    EXPECT_EQ(exact.keys.size(), 2u);
    ASSERT_EQ(cfg_rollbackCache(0), OSL_OK);
    // The third notice: two puts and the rollback. The deferred watcher stays silent, since
    // nothing was committed.
    EXPECT_EQ(exact.keys.size(), 3u);
    EXPECT_TRUE(deferred.keys.empty());
    EXPECT_FALSE(readRaw(L"app\\1\\host\\port").subkeyExists);

    for (Seen* s : {&exact, &branch, &deep, &other, &top, &deferred}) EXPECT_EQ(cfg_unsubscribe(record, s), OSL_OK);
    EXPECT_EQ(cfg_unsubscribe(record, &exact), OSL_NOT_FOUND);
    ASSERT_EQ(cfg_putUint(&port, 23), OSL_OK);
    EXPECT_EQ(exact.keys.size(), 3u);
}

TEST_F(CfgStore, DeferredNoticesComeAfterTheCommitInKeyOrder)
{
    Seen deferred, immediate;
    cfgKey app1 = key("app.1"), port = key("app.1.host.port"), addr = key("app.1.host.addr");
    ASSERT_EQ(cfg_subscribe(&app1, record, 0, 1, &deferred), OSL_OK);
    ASSERT_EQ(cfg_subscribe(&app1, record, 0, 0, &immediate), OSL_OK);
    ASSERT_EQ(cfg_putUint(&port, 23), OSL_OK);
    ASSERT_EQ(cfg_putString(&addr, "10.0.0.1"), OSL_OK);
    EXPECT_TRUE(deferred.keys.empty());
    EXPECT_EQ(immediate.keys.size(), 2u);
    ASSERT_EQ(cfg_commitCache(0), OSL_OK);
    // port was put first, yet addr is reported first: deferred notices follow the order of the
    // keys, not the order of the writes.
    EXPECT_EQ(deferred.keys, (std::vector<std::string>{"app.1.host.addr", "app.1.host.port"}));
    // The commit tells immediate watchers nothing new; they heard of both changes at the puts.
    EXPECT_EQ(immediate.keys.size(), 2u);
    cfg_unsubscribe(record, &deferred);
    cfg_unsubscribe(record, &immediate);
}

// A callback that waits for another thread which itself uses the store must not hang the store.
struct WaitsForReader {
    std::atomic<int> done{0};
};

// The store lock is re-entrant only for the thread that holds it. Were it held during this
// callback, the reader thread would block on it and the join would never return. The reader's own
// put goes to app.1.type, which the exact watcher on port does not cover, so the callback does not
// start itself again.
void waitForReader(const cfgKey*, void* user)
{
    auto* w = static_cast<WaitsForReader*>(user);
    std::thread reader([w] {
        cfgKey k = key("app.1.host.port");
        uint32_t v;
        cfg_getUint(&k, &v);
        cfgKey t = key("app.1.type");
        cfg_putUint(&t, 3);
        w->done = 1;
    });
    reader.join();
}

TEST_F(CfgStore, CallbackMayWaitForAThreadThatUsesTheStore)
{
    WaitsForReader w;
    cfgKey port = key("app.1.host.port");
    ASSERT_EQ(cfg_subscribe(&port, waitForReader, 1, 0, &w), OSL_OK);
    ASSERT_EQ(cfg_putUint(&port, 23), OSL_OK);
    // Already 1 when the put returns, because the callback runs on the writing thread before the
    // put comes back.
    EXPECT_EQ(w.done.load(), 1);
    EXPECT_EQ(cfg_unsubscribe(waitForReader, &w), OSL_OK);
}

// Unsubscribing from inside the callback itself must not wait for itself.
void unsubscribeSelf(const cfgKey*, void* user)
{
    *static_cast<oslStatus*>(user) = cfg_unsubscribe(unsubscribeSelf, user);
}

TEST_F(CfgStore, CallbackMayUnsubscribeItself)
{
    // 99 marks "callback not run". The variable is the user word as well as the place for the
    // answer, so setting it to 99 again shows whether the second put still reaches the callback.
    oslStatus result = 99;
    cfgKey port = key("app.1.host.port");
    ASSERT_EQ(cfg_subscribe(&port, unsubscribeSelf, 1, 0, &result), OSL_OK);
    ASSERT_EQ(cfg_putUint(&port, 23), OSL_OK);
    EXPECT_EQ(result, OSL_OK);
    result = 99;
    ASSERT_EQ(cfg_putUint(&port, 24), OSL_OK);
    EXPECT_EQ(result, 99); // gone
}

// The counter is atomic because eight threads may run this callback at the same time.
void countCall(const cfgKey*, void* user) { ++*static_cast<std::atomic<int>*>(user); }

// A handshake between the callback and the test: running says that the callback has been entered,
// release lets it leave. The flags and the count are guarded by the lock, and each change of a
// flag is announced through the condition variable.
struct HeldCall {
    std::mutex lock;
    std::condition_variable changed;
    bool running = false;
    bool release = false;
    int calls = 0;
};

void holdCall(const cfgKey*, void* user)
{
    auto* h = static_cast<HeldCall*>(user);
    std::unique_lock<std::mutex> hold(h->lock);
    ++h->calls;
    h->running = true;
    h->changed.notify_all();
    // Waiting gives up the mutex, so the test thread can take it to set release; the flag is
    // tested again after each wake-up.
    h->changed.wait(hold, [h] { return h->release; });
    h->running = false;
    h->changed.notify_all();
}

// Unsubscribing waits for a call running on another thread only within its bound: a callback that does not
// return is reported, the watcher is gone all the same, and the caller is told its user word is still in use.
TEST_F(CfgStore, UnsubscribeWaitsForACallOnAnotherThreadWithABound)
{
    HeldCall held;
    cfgKey port = key("app.1.host.port");
    ASSERT_EQ(cfg_subscribe(&port, holdCall, 1, 0, &held), OSL_OK);
    // The put needs a thread of its own: the callback runs inside it and would otherwise hold up
    // the test that has to release it.
    std::thread writer([&] { EXPECT_EQ(cfg_putUint(&port, 23), OSL_OK); });
    {
        std::unique_lock<std::mutex> hold(held.lock);
        // The flag is checked before any waiting, so a callback that was entered earlier is not
        // missed.
        ASSERT_TRUE(held.changed.wait_for(hold, std::chrono::seconds(20), [&] { return held.running; }));
    }
    // Shortens the wait from 10000 ms to 200 ms, since this call is certain to run into the bound;
    // the 0 further down restores the normal wait.
    cfg_setUnsubscribeWait(200);
    EXPECT_EQ(cfg_unsubscribe(holdCall, &held), OSL_TIMED_OUT);
    cfg_setUnsubscribeWait(0);
    {
        std::lock_guard<std::mutex> hold(held.lock);
        held.release = true;
        held.changed.notify_all();
    }
    // The callback still uses held after the timeout, so the writer has to finish before held goes
    // out of scope.
    writer.join();
    ASSERT_EQ(cfg_putUint(&port, 24), OSL_OK);
    EXPECT_EQ(held.calls, 1) << "the watcher is gone";
    EXPECT_EQ(cfg_unsubscribe(holdCall, &held), OSL_NOT_FOUND);
}

// Input and answer of one thread. The test reads the result only after the thread has ended, so no
// lock is needed.
struct Put {
    cfgKey* key;
    uint32_t value;
    oslStatus result;
};

DWORD WINAPI PutOnItsOwnThread(void* p)
{
    Put* put = static_cast<Put*>(p);
    put->result = cfg_putUint(put->key, put->value);
    return 0;
}

// A thread that ran a callback ends cleanly: what the store keeps per thread for its callbacks must not be
// freed twice when the thread ends (that broke the process heap, and locks in other objects with it).
TEST_F(CfgStore, ThreadsThatRanCallbacksEndWithTheHeapIntact)
{
    std::atomic<int> calls{0};
    cfgKey port = key("app.1.host.port");
    ASSERT_EQ(cfg_subscribe(&port, countCall, 1, 0, &calls), OSL_OK);
    // A check beforehand, so that damage found later can be put down to the rounds below.
    ASSERT_TRUE(osltest::HeapsAreWhole());
    // Threads of the platform's own kind, as the program's tasks and windows are.
    for (int round = 0; round < 10; ++round) {
        Put puts[8];
        HANDLE threads[8];
        for (int t = 0; t < 8; ++t) {
            // The threads receive pointers into this array, so it has to outlive them; the wait
            // below ensures that. The 99 is overwritten by the status of the put.
            puts[t] = Put{&port, static_cast<uint32_t>(100 + t), 99};
            threads[t] = CreateThread(nullptr, 0, PutOnItsOwnThread, &puts[t], 0, nullptr);
            ASSERT_NE(threads[t], nullptr);
        }
        WaitForMultipleObjects(8, threads, TRUE, INFINITE);
        for (int t = 0; t < 8; ++t) {
            CloseHandle(threads[t]);
            EXPECT_EQ(puts[t].result, OSL_OK);
        }
        // Checked only once all eight threads have ended, because the per-thread data is released
        // at thread end.
        ASSERT_TRUE(osltest::HeapsAreWhole()) << "after round " << round;
    }
    // 10 rounds of 8 puts, each of which notifies even when the value is the same as before.
    EXPECT_EQ(calls.load(), 80);
    EXPECT_EQ(cfg_unsubscribe(countCall, &calls), OSL_OK);
}

TEST_F(CfgStore, ConcurrentWritersAndReadersSeeConsistentValues)
{
    std::atomic<bool> bad{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The index is captured by value, since the loop goes on changing it while the threads
        // run.
        threads.emplace_back([t, &bad] {
            char text[40];
            std::snprintf(text, sizeof text, "app.%d.host.port", t + 1);
            cfgKey k = key(text);
            for (uint32_t i = 1; i <= 300; ++i) {
                if (cfg_putUint(&k, i) != OSL_OK) bad = true;
                uint32_t v = 0;
                // Each thread writes a key of its own, so it has to read back exactly what it put.
                // Another thread's commit may fall between the two calls and move the value to the
                // registry, and the answer must not change.
                if (cfg_getUint(&k, &v) != OSL_OK || v != i) bad = true;
                if (i % 100 == 0 && cfg_commitCache(0) != OSL_OK) bad = true;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_FALSE(bad.load());
}

TEST_F(CfgStore, DebugLevelAndMessages)
{
    // Static because the sink is a plain function pointer: only a lambda without captures converts
    // to one, and such a lambda cannot reach a local vector.
    static std::vector<std::string> lines;
    lines.clear();
    cfg_setPrintSink([](const char* t) { lines.push_back(t); });
    cfg_setDebugLevel(7);
    // The invalid level is reported and not taken over; the level stays at 0.
    EXPECT_EQ(cfg_getDebugLevel(), 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "cfg_setDebugLevel: Debug level 7 is invalid.\n");
    cfg_setDebugLevel(2);
    cfgKey k = key("app.1.host.port");
    uint32_t v;
    lines.clear();
    cfg_getUint(&k, &v);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "::: Got data from properties table.\n");
    lines.clear();
    cfg_putUint(&k, 5);
    cfg_getUint(&k, &v);
    EXPECT_EQ(lines, (std::vector<std::string>{"::: Element not found in cache; creating new element.\n",
                                               "::: Got data from cache.\n"}));
    cfg_setDebugLevel(0);
    lines.clear();
    cfgKey bad = key("app.1.nosuch");
    cfg_putUint(&bad, 1);
    // Errors are printed even at level 0, where the traces of level 2 stay silent.
    EXPECT_EQ(lines, std::vector<std::string>{"### Cannot put data with bad key.\n"});
}

} // namespace

namespace {

// The test sets magic to kDead once cfg_unsubscribe has returned, so a notice that finds anything
// but kAlive counts as late.
struct Alive {
    static constexpr uint32_t kAlive = 0xA11CE, kDead = 0xDEAD;
    std::atomic<uint32_t> magic{kAlive};
};
// The counters stand outside the user word, because the lifetime of the user word is the very
// thing under test.
std::atomic<int> s_lateCalls{0};
std::atomic<int> s_calls{0};

void checkAlive(const cfgKey*, void* user)
{
    ++s_calls;
    if (static_cast<Alive*>(user)->magic.load() != Alive::kAlive) ++s_lateCalls;
}

// Once cfg_unsubscribe returns, the watcher's user word is never touched again, even while another thread
// is writing and delivering notices.
TEST_F(CfgStore, NoCallbackAfterUnsubscribeReturns)
{
    std::atomic<bool> stop{false}, started{false};
    std::thread writer([&] {
        cfgKey k = key("app.5.host.port");
        // Keeps writing the values 1 to 1000 in turn until told to stop, so that subscribing and
        // unsubscribing always meet notices in flight.
        for (uint32_t i = 1; !stop.load(); ++i) {
            cfg_putUint(&k, 1 + i % 1000);
            started = true;
        }
    });
    while (!started.load()) std::this_thread::yield();
    cfgKey watched = key("app.5");
    for (int i = 0; i < 3000; ++i) {
        // A fresh object for each round, marked dead and freed as soon as the unsubscribe returns,
        // which leaves a late callback no grace period.
        Alive* a = new Alive;
        ASSERT_EQ(cfg_subscribe(&watched, checkAlive, 0, 0, a), OSL_OK);
        std::this_thread::yield();
        ASSERT_EQ(cfg_unsubscribe(checkAlive, a), OSL_OK);
        a->magic = Alive::kDead;
        delete a;
    }
    stop = true;
    writer.join();
    // Without a single notice the zero late calls below would prove nothing.
    EXPECT_GT(s_calls.load(), 0); // notices did arrive while watchers came and went
    EXPECT_EQ(s_lateCalls.load(), 0);
}

// Calls back into the store from within a notice. It writes app.6.type while the watcher covers
// exactly app.6.host.port, so the inner put does not call it again.
void writeAnother(const cfgKey* changed, void* user)
{
    cfgKey type = key("app.6.type");
    *static_cast<oslStatus*>(user) = cfg_putUint(&type, 1); // same thread, inside the notice
}

TEST_F(CfgStore, CallbackMayWriteTheStore)
{
    oslStatus result = 99;
    cfgKey port = key("app.6.host.port");
    ASSERT_EQ(cfg_subscribe(&port, writeAnother, 1, 0, &result), OSL_OK);
    ASSERT_EQ(cfg_putUint(&port, 23), OSL_OK);
    EXPECT_EQ(result, OSL_OK);
    cfgKey type = key("app.6.type");
    uint32_t v = 0;
    // The inner write has to be complete and readable, not merely accepted.
    ASSERT_EQ(cfg_getUint(&type, &v), OSL_OK);
    EXPECT_EQ(v, 1u);
    cfg_unsubscribe(writeAnother, &result);
}

} // namespace
