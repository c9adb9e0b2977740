/*
 * Keeps configuration values in registry subkeys and collects writes in memory until they are
 * committed. cfgF_Put copies each value into a static put list; cfgF_Commit writes the entries in
 * list order and empties the list through cfgF_RollBack, while a failed commit leaves the list as
 * it was. Reads, deletions and listings go straight to the registry, so they do not see pending
 * entries. Values of secret keys wait in clear in the put list, are protected on their way into
 * the registry and are unprotected again in cfgF_Get.
 */
#include "foundation/config/cfgFlash.h"

#include <windows.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/config/cfgProperties.h"
#include "foundation/config/cfgSecret.h"
#include "foundation/config/cfgStore.h"
#include "foundation/util/SecureWipe.h"

namespace {

// data is a calloc'ed copy that the entry owns until clearPutList frees it; it is non-null even
// for a size of 0.
struct PutEntry {
    cfgKey key;
    cfgType type;
    uint32_t size;
    uint8_t* data;
};

// Guarded by the store lock (every caller holds it).
PutEntry s_putList[CFG_PUT_LIST_SIZE];
// Entries below this index are live. The slot at the index is scratch space for the next put.
int32_t s_putCount = 0;
std::atomic<int> s_level{0};

// cfg_vprint tests for a sink but not for the store's own debug level, so the two levels work
// independently. The messages carry key text, types, sizes and error codes, not values.
void trace(const char* format, ...)
{
    if (s_level.load() < 6) return;
    va_list args;
    va_start(args, format);
    cfg_vprint(format, args);
    va_end(args);
}

// The key's text, or false when it is empty or too long for the tree (a cut text would name another key).
bool keyText(const cfgKey* key, char (&text)[CFG_REGISTRY_KEY_TEXT_MAX + 1])
{
    // Has room for every component at full length plus its dot, so that the length test below
    // measures the whole text and not one already cut to 79 characters.
    char full[CFG_KEY_MAX_COMPONENTS * (CFG_KEY_MAX_COMPONENT_CHARS + 1) + 16];
    if (!key || cfg_errorReason(key) != 0) return false;
    cfg_keyToString(key, full, sizeof full);
    const size_t n = std::strlen(full);
    if (n == 0 || n > size_t(CFG_REGISTRY_KEY_TEXT_MAX)) return false;
    std::memcpy(text, full, n + 1);
    return true;
}

// Each byte becomes one UTF-16 unit. The cast through unsigned char prevents sign extension: byte
// 0xE9 gives 0x00E9, not 0xFFE9.
std::wstring widen(const char* s)
{
    std::wstring w;
    for (; *s; ++s) w.push_back(wchar_t(static_cast<unsigned char>(*s)));
    return w;
}

// Keeps the low byte of each unit, so text made by widen comes back unchanged.
std::string narrow(const wchar_t* s)
{
    std::string n;
    for (; *s; ++s) n.push_back(char(*s & 0xFF));
    return n;
}

// Path of the key's subkey relative to HKLM.
std::wstring subkeyPath(const char* text)
{
    std::wstring path = widen(CFG_REGISTRY_ROOT);
    for (const char* p = text; *p; ++p) path.push_back(*p == '.' ? L'\\' : wchar_t(static_cast<unsigned char>(*p)));
    return path;
}

const char* typeNameOf(const cfgKey* key)
{
    const cfgProperty* p = cfg_findProperty(key);
    return p ? cfg_typeName(p->type) : "unknown";
}

// Whether a stored size can be a value of the key's type; a value that cannot is damage, never handed out.
bool sizeFitsType(const cfgKey* key, uint32_t size)
{
    const cfgProperty* p = cfg_findProperty(key);
    // Without a table entry there is no type to check against, so the size is accepted as it is.
    if (!p) return true;
    switch (p->type) {
    case CFG_TYPE_BOOL:
    case CFG_TYPE_INT:
    case CFG_TYPE_JX_UINT:
    case CFG_TYPE_VLIST:
    case CFG_TYPE_IP:
        return size == 4;
    case CFG_TYPE_MAC:
        return size == 6;
    default:
        return true;
    }
}

void clearPutList()
{
    for (int32_t i = 0; i < s_putCount; ++i) {
        if (s_putList[i].data) {
            // Entries can hold passwords in clear, so the bytes are wiped while the size is still
            // known and before the heap gets them back.
            SecureWipe(s_putList[i].data, s_putList[i].size);
            std::free(s_putList[i].data);
        }
        s_putList[i].data = nullptr;
        cfg_initKey(&s_putList[i].key);
        s_putList[i].key.components[0] = 0;
    }
    s_putCount = 0;
}

// Reads "DataSize" and "Data" of an open subkey; false when either is missing or they disagree.
bool readValue(HKEY hk, const char* text, uint8_t** data, uint32_t* size)
{
    DWORD dataSize = 0, len = sizeof dataSize, type = 0;
    LONG rc = RegQueryValueExW(hk, L"DataSize", nullptr, &type, reinterpret_cast<BYTE*>(&dataSize), &len);
    // The query sets len to the stored length, which catches a value shorter than four bytes; a
    // longer one already fails with ERROR_MORE_DATA.
    if (rc != ERROR_SUCCESS || len != sizeof dataSize) {
        trace("cfgF_Get(): failed key %s datasize, error %ld\n", text, long(rc));
        return false;
    }
    // Checked before the allocation, so a damaged size cannot ask for a huge buffer. Exactly 1 MiB
    // still passes.
    if (dataSize > CFG_REGISTRY_VALUE_MAX) {
        trace("cfgF_Get(): failed key %s datasize, error %ld\n", text, long(ERROR_INVALID_DATA));
        return false;
    }
    // An empty value still gets one byte, so that a successful read hands back a non-null pointer.
    uint8_t* bytes = static_cast<uint8_t*>(std::calloc(dataSize ? dataSize : 1, 1));
    if (!bytes) return false;
    len = dataSize;
    rc = RegQueryValueExW(hk, L"Data", nullptr, &type, bytes, &len);
    // Data longer than DataSize fails with ERROR_MORE_DATA, and shorter data leaves len below
    // dataSize. Both count as damage.
    if (rc != ERROR_SUCCESS || len != dataSize) {
        trace("cfgF_Get(): failed key %s value, error %ld\n", text, long(rc == ERROR_SUCCESS ? ERROR_INVALID_DATA : rc));
        SecureWipe(bytes, dataSize);  // a password stored in clear may have arrived in part
        std::free(bytes);
        return false;
    }
    *data = bytes;
    *size = dataSize;
    return true;
}

// Walks the tree below path (UTF-16, ending in '\'), adding the key of every subkey holding "DataSize".
bool walk(const std::wstring& path, std::vector<cfgKey>& out)
{
    HKEY hk;
    LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &hk);
    if (rc != ERROR_SUCCESS) {
        trace("cfgF_DumpRegistryTree(): Failed open %s\n", narrow(path.c_str()).c_str());
        return false;
    }
    trace("cfgF_DumpRegistryTree(): Processing %s\n", narrow(path.c_str()).c_str());
    // DataSize marks a subkey as a stored value; one without it is just a step on the way to
    // deeper keys. The length test leaves out the root itself, which has no key text.
    if (RegQueryValueExW(hk, L"DataSize", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
        path.size() > size_t(CFG_REGISTRY_ROOT_LENGTH)) {
        // Below the root, "app\1\host\type\" becomes "app.1.host.type." and then loses its last
        // dot, which gives back the text that subkeyPath started from.
        std::string text = narrow(path.c_str() + CFG_REGISTRY_ROOT_LENGTH);
        for (char& c : text) {
            if (c == '\\') c = '.';
        }
        if (!text.empty() && text.back() == '.') text.pop_back();
        cfgKey key;
        cfg_parseKey(&key, text.c_str());
        trace(">>> #%u %s = %u %u.%u.%u.%u\n", unsigned(out.size()), text.c_str(), unsigned(key.count),
              key.count > 0 ? unsigned(key.components[0]) & 0x7FFFFFFFu : 0u,
              key.count > 1 ? unsigned(key.components[1]) & 0x7FFFFFFFu : 0u,
              key.count > 2 ? unsigned(key.components[2]) & 0x7FFFFFFFu : 0u,
              key.count > 3 ? unsigned(key.components[3]) & 0x7FFFFFFFu : 0u);
        // Text that names no valid key is added as well, as an error record, so callers must be
        // ready to meet one.
        out.push_back(key);
    }
    bool ok = true;
    for (DWORD index = 0;; ++index) {
        trace("cfgF_DumpReg(): enum subkey %d\n", int(index));
        wchar_t name[261];
        DWORD nameLen = 261;
        rc = RegEnumKeyExW(hk, index, name, &nameLen, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS) {
            ok = false;
            break;
        }
        // The backslash at the end lets the next level append its names directly.
        std::wstring child = path + name + L"\\";
        if (child.size() > 260) continue; // no configuration key has a path that long
        // A failure further down ends the whole walk. Keys found up to then stay in out, but both
        // callers return an empty list in that case.
        if (!walk(child, out)) {
            ok = false;
            break;
        }
    }
    RegCloseKey(hk);
    return ok;
}

} // namespace

void cfgF_SetDebugLevel(int level)
{
    if (level >= 0 && level <= 9) s_level.store(level);
}

int cfgF_GetDebugLevel() { return s_level.load(); }

void cfgF_Init() { clearPutList(); }

int32_t cfgF_PutListCount() { return s_putCount; }

// On success the caller owns *data and releases it with free. Every failure, from a missing subkey
// to a value that does not unprotect, is reported as OSL_NOT_FOUND with the outputs untouched, so
// damage looks to the store like a setting that was never stored. The trace tells the cases apart.
oslStatus cfgF_Get(const cfgKey* key, void** data, uint32_t* size)
{
    char text[CFG_REGISTRY_KEY_TEXT_MAX + 1];
    if (!data || !size || !keyText(key, text)) return OSL_NOT_FOUND;
    // One open from the hive: a read the cache does not answer costs a single round trip to the registry
    // when nothing is stored, which is the common case for settings at their defaults.
    HKEY hk;
    LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkeyPath(text).c_str(), 0, KEY_READ, &hk);
    if (rc != ERROR_SUCCESS) {
        if (rc != ERROR_FILE_NOT_FOUND) trace("cfgF_Get(): failed key %s open, error %ld\n", text, long(rc));
        return OSL_NOT_FOUND;
    }
    uint8_t* bytes = nullptr;
    uint32_t n = 0;
    const bool ok = readValue(hk, text, &bytes, &n);
    RegCloseKey(hk);
    if (!ok) return OSL_NOT_FOUND;
    trace("cfgF_Get(): %s (%s), size %d/%d\n", text, typeNameOf(key), int(n), int(n));

    if (cfg_isSecretKey(key)) {
        uint8_t* plain = nullptr;
        uint32_t plainSize = 0;
        const oslStatus st = cfg_unprotectValue(bytes, n, &plain, &plainSize);
        // A secret may have been stored in clear, so the raw bytes are wiped whether or not
        // unprotecting worked.
        SecureWipe(bytes, n);
        std::free(bytes);
        if (st != OSL_OK) {
            trace("cfgF_Get(): failed key %s value, error %ld\n", text, long(st));
            return OSL_NOT_FOUND;
        }
        bytes = plain;
        n = plainSize;
    }
    // Must come after unprotecting, because the protected form has a size of its own. A
    // CFG_TYPE_INT value of 3 bytes, for example, is refused here.
    if (!sizeFitsType(key, n)) {
        trace("cfgF_Get(): key %s size %d does not fit type %s\n", text, int(n), typeNameOf(key));
        SecureWipe(bytes, n);
        std::free(bytes);
        return OSL_NOT_FOUND;
    }
    *data = bytes;
    *size = n;
    return OSL_OK;
}

// Appends without looking for an earlier entry of the same key. Since the commit writes in list
// order, the last put for a key wins. The data is copied, so the caller keeps its own buffer.
oslStatus cfgF_Put(const cfgKey* key, const void* data, uint32_t size)
{
    char text[CFG_REGISTRY_KEY_TEXT_MAX + 1];
    if (!keyText(key, text)) return OSL_NOT_FOUND;
    if (s_putCount >= CFG_PUT_LIST_SIZE) {
        trace("cfgF_Put(): putlist is full\n");
        return OSL_OUT_OF_SPACE;
    }
    if (size && !data) return OSL_BAD_PARAMETER;
    const cfgProperty* p = cfg_findProperty(key);
    // A key without a table entry can still be put as CFG_TYPE_NONE; cfgF_Commit is where it gets
    // refused.
    const cfgType type = p ? p->type : CFG_TYPE_NONE;
    PutEntry& e = s_putList[s_putCount];
    trace(type == CFG_TYPE_ASCIISTRING ? "cfgF_Put(): putlist %d alloc string\n" : "cfgF_Put(): putlist %d alloc data\n",
          int(s_putCount));
    // The zero fill matters for strings: the bytes 'a', 'b', 0, 'x' with size 4 are kept as 'a',
    // 'b', 0, 0, so nothing behind the terminator reaches the registry.
    e.data = static_cast<uint8_t*>(std::calloc(size ? size : 1, 1));
    if (!e.data) return OSL_OUT_OF_MEMORY;
    if (type == CFG_TYPE_ASCIISTRING) {
        // Up to and including the terminator; the rest of the value's size stays zero.
        const uint8_t* src = static_cast<const uint8_t*>(data);
        for (uint32_t i = 0; i < size; ++i) {
            e.data[i] = src[i];
            if (src[i] == 0) break;
        }
    } else if (size) {
        std::memcpy(e.data, data, size);
    }
    e.key = *key;
    // The entry outlives this call, so it must not hold on to a text pointer taken from the
    // caller's key. The components are enough to rebuild the text.
    e.key.text = nullptr;
    e.type = type;
    e.size = size;
    trace("cfgF_Put(): putlist %d, %s (%s), size %d\n", int(s_putCount), text, cfg_typeName(type), int(size));
    // Counted last, so a put that returned early leaves no half-filled entry in the list.
    ++s_putCount;
    return OSL_OK;
}

oslStatus cfgF_RollBack()
{
    clearPutList();
    trace("cfgF_RollBack(): succeeded\n");
    return OSL_OK;
}

// Stops at the first entry that fails. Entries before it are already in the registry and the list
// stays complete, so another commit writes them again with the same values; cfgF_RollBack drops
// the list but does not undo those writes.
oslStatus cfgF_Commit()
{
    HKEY root;
    LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, widen(CFG_REGISTRY_ROOT).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &root, nullptr);
    if (rc != ERROR_SUCCESS) {
        trace("cfgF_Commit(): failed, error %ld\n", long(rc));
        return OSL_SERVICE_UNAVAILABLE;
    }
    for (int32_t i = 0; i < s_putCount; ++i) {
        const PutEntry& e = s_putList[i];
        char text[CFG_REGISTRY_KEY_TEXT_MAX + 1];
        if (!keyText(&e.key, text)) {
            RegCloseKey(root);
            return OSL_SERVICE_UNAVAILABLE;
        }
        trace("cfgF_Commit(): putlist %d, %s, type %d, size %d\n", int(i), text, int(e.type), int(e.size));
        // These ranges depend on the numeric order of cfgType. A type inserted or moved in the
        // enum can change how its values are stored, or whether they can be committed at all.
        const bool dword = e.type >= CFG_TYPE_BOOL && e.type <= CFG_TYPE_JX_UINT;
        const bool binary = e.type == CFG_TYPE_BINARY || (e.type >= CFG_TYPE_ENUM && e.type <= 23);
        if (!dword && !binary) {
            trace("cfgF_Commit(): %s type %d not supported\n", text, int(e.type));
            RegCloseKey(root);
            return OSL_NOT_SUPPORTED;
        }
        // REG_DWORD data is exactly four bytes, and sizeFitsType expects the same when the value
        // is read back.
        if (dword && e.size != 4) {
            trace("cfgF_Commit(): failed REG_DWORD, error %ld\n", long(ERROR_INVALID_DATA));
            RegCloseKey(root);
            return OSL_SERVICE_UNAVAILABLE;
        }
        // Secrets are written only in protected form; a failure of the service fails the commit.
        const uint8_t* bytes = e.data;
        uint32_t size = e.size;
        uint8_t* protectedBytes = nullptr;
        if (cfg_isSecretKey(&e.key)) {
            // size is replaced along with the bytes, so that DataSize describes what is really in
            // Data and not the length of the plain value.
            const oslStatus st = cfg_protectValue(e.data, e.size, &protectedBytes, &size);
            if (st != OSL_OK) {
                trace("cfgF_Commit(): failed REG_BINARY, error %ld\n", long(st));
                RegCloseKey(root);
                return OSL_SERVICE_UNAVAILABLE;
            }
            bytes = protectedBytes;
        }
        HKEY hk;
        // The path is opened relative to root, so the 37 characters of the root text are cut off
        // again. Missing levels in between are created by the same call.
        rc = RegCreateKeyExW(root, subkeyPath(text).substr(CFG_REGISTRY_ROOT_LENGTH).c_str(), 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &hk, nullptr);
        if (rc != ERROR_SUCCESS) {
            trace("cfgF_Commit(): failed on %s, error %ld\n", text, long(rc));
            std::free(protectedBytes);
            RegCloseKey(root);
            return OSL_SERVICE_UNAVAILABLE;
        }
        // Data goes in before DataSize, so a new subkey does not count as a stored value until its
        // data is there.
        rc = RegSetValueExW(hk, L"Data", 0, dword ? REG_DWORD : REG_BINARY, bytes, size);
        std::free(protectedBytes);
        if (rc != ERROR_SUCCESS) {
            trace(dword ? "cfgF_Commit(): failed REG_DWORD, error %ld\n" : "cfgF_Commit(): failed REG_BINARY, error %ld\n",
                  long(rc));
            RegCloseKey(hk);
            RegCloseKey(root);
            return OSL_SERVICE_UNAVAILABLE;
        }
        const DWORD dataSize = size;
        rc = RegSetValueExW(hk, L"DataSize", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dataSize), sizeof dataSize);
        RegCloseKey(hk);
        if (rc != ERROR_SUCCESS) {
            trace("cfgF_Commit(): failed datasize, error %ld\n", long(rc));
            RegCloseKey(root);
            return OSL_SERVICE_UNAVAILABLE;
        }
    }
    RegCloseKey(root);
    // Everything is written by now, so this just wipes and empties the list. The trace therefore
    // shows a rollback message after a good commit too.
    return cfgF_RollBack();
}

oslStatus cfgF_Delete(const cfgKey* key)
{
    char text[CFG_REGISTRY_KEY_TEXT_MAX + 1];
    if (!keyText(key, text)) return OSL_NOT_FOUND;
    HKEY root, hk;
    LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, widen(CFG_REGISTRY_ROOT).c_str(), 0, KEY_ALL_ACCESS, &root);
    if (rc != ERROR_SUCCESS) {
        if (rc != ERROR_FILE_NOT_FOUND) trace("cfgF_Delete(): failed root key open, error %ld\n", long(rc));
        return OSL_NOT_FOUND;
    }
    rc = RegOpenKeyExW(root, subkeyPath(text).substr(CFG_REGISTRY_ROOT_LENGTH).c_str(), 0, KEY_ALL_ACCESS, &hk);
    if (rc != ERROR_SUCCESS) {
        if (rc != ERROR_FILE_NOT_FOUND) trace("cfgF_Delete(): failed key %s open, error %ld\n", text, long(rc));
        RegCloseKey(root);
        return OSL_NOT_FOUND;
    }
    oslStatus result = OSL_OK;
    // DataSize goes first, because without it the subkey no longer counts as a stored value. The
    // loop goes on after a failure, so one missing value does not keep the other. The subkey
    // itself stays, since other keys may lie below it.
    for (const wchar_t* name : {L"DataSize", L"Data"}) {
        rc = RegDeleteValueW(hk, name);
        if (rc != ERROR_SUCCESS) {
            if (rc != ERROR_FILE_NOT_FOUND) trace("cfgF_Delete(): failed key %s delete, error %ld\n", text, long(rc));
            result = OSL_NOT_FOUND;
        }
    }
    RegCloseKey(hk);
    RegCloseKey(root);
    return result;
}

// Accepts the path with or without a backslash at the end. A key that is already gone counts as
// deleted, so repeating the call does no harm.
oslStatus cfgF_DeleteRegistryTree(void* hive, const char* path)
{
    if (!path) return OSL_ERROR;
    std::wstring wpath = widen(path);
    if (wpath.size() > 260) return OSL_ERROR;
    if (wpath.empty() || wpath.back() != L'\\') wpath.push_back(L'\\');
    HKEY h = static_cast<HKEY>(hive);
    const std::wstring bare = wpath.substr(0, wpath.size() - 1);

    // RegDeleteKeyW refuses a key that has subkeys, so success here means a leaf and the recursion
    // ends.
    if (RegDeleteKeyW(h, bare.c_str()) == ERROR_SUCCESS) {
        trace("cfgF_DeleteRegistryTree(): Deleted leaf %s\n", path);
        return OSL_OK;
    }
    trace("cfgF_DeleteRegistryTree(): %s not a leaf\n", path);
    HKEY hk;
    LONG rc = RegOpenKeyExW(h, bare.c_str(), 0, KEY_READ, &hk);
    if (rc == ERROR_FILE_NOT_FOUND) return OSL_OK;
    if (rc != ERROR_SUCCESS) {
        trace("cfgF_DeleteRegistryTree(): Failed open %s, error %d\n", path, int(rc));
        return OSL_ERROR;
    }
    for (;;) {
        wchar_t name[261];
        DWORD nameLen = 261;
        // Index 0 each time, because deleting a child moves the others up. For the same reason a
        // child that cannot be deleted must end the loop, or it would come up again forever. The
        // delete after the loop then fails and reports it.
        if (RegEnumKeyExW(hk, 0, name, &nameLen, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        const std::string child = narrow(wpath.c_str()) + narrow(name);
        if (cfgF_DeleteRegistryTree(hive, child.c_str()) != OSL_OK) break;
    }
    RegCloseKey(hk);
    rc = RegDeleteKeyW(h, bare.c_str());
    if (rc == ERROR_SUCCESS) {
        trace("cfgF_DeleteRegistryTree(): Deleted %s\n", path);
        return OSL_OK;
    }
    if (rc == ERROR_FILE_NOT_FOUND) return OSL_OK;
    trace("cfgF_DeleteRegistryTree(): Failed delete %s, error %d\n", path, int(rc));
    return OSL_ERROR;
}

// Drops pending puts as well, so that a later commit cannot bring back values from before the
// erase. That commit also creates the root again.
oslStatus cfgF_EraseBlock()
{
    clearPutList();
    if (cfgF_DeleteRegistryTree(HKEY_LOCAL_MACHINE, CFG_REGISTRY_ROOT) != OSL_OK) {
        trace("cfgF_EraseBlock(): failed, error %ld\n", long(1));
        return OSL_ERROR;
    }
    trace("cfgF_EraseBlock(): succeeded\n");
    return OSL_OK;
}

oslStatus cfgF_GetDirFull(cfgKey** keys, int32_t* count)
{
    if (!keys || !count) return OSL_BAD_PARAMETER;
    *keys = nullptr;
    *count = 0;
    std::vector<cfgKey> found;
    HKEY probe;
    // Tells an empty store from a failed walk, which would write failure messages to the trace.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, widen(CFG_REGISTRY_ROOT).c_str(), 0, KEY_READ, &probe) != ERROR_SUCCESS) {
        return OSL_OK; // nothing stored yet
    }
    RegCloseKey(probe);
    // A failed walk also returns OSL_OK with null and 0, so callers cannot tell it from an empty
    // tree by the status.
    if (!walk(widen(CFG_REGISTRY_ROOT), found)) {
        trace("cfgF_GetDirFull(): failed, error %ld\n", long(1));
        return OSL_OK;
    }
    if (found.empty()) return OSL_OK;
    cfgKey* array = static_cast<cfgKey*>(std::malloc(found.size() * sizeof(cfgKey)));
    if (!array) return OSL_OUT_OF_MEMORY;
    // Copies the records as raw bytes, so cfgKey has to stay trivially copyable.
    std::memcpy(array, found.data(), found.size() * sizeof(cfgKey));
    *keys = array;
    *count = int32_t(found.size());
    trace("cfgF_GetDirFull(): succeeded, %d keys\n", int(*count));
    return OSL_OK;
}

// A null key, or one without components, starts at the root. The outputs are set at the very end,
// so a failure leaves null and 0.
oslStatus cfgF_GetDir(const cfgKey* key, cfgKey*** keys, int32_t* count)
{
    if (!keys || !count) return OSL_BAD_PARAMETER;
    *keys = nullptr;
    *count = 0;
    std::wstring path = widen(CFG_REGISTRY_ROOT);
    if (key && key->count > 0) {
        char text[CFG_REGISTRY_KEY_TEXT_MAX + 1];
        if (!keyText(key, text)) return OSL_OK;
        path = subkeyPath(text) + L"\\";
    }
    HKEY probe;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &probe) != ERROR_SUCCESS) return OSL_OK;
    RegCloseKey(probe);
    std::vector<cfgKey> found;
    if (!walk(path, found)) return OSL_OK;
    std::vector<cfgKey*> below;
    for (const cfgKey& k : found) {
        // The walk also reports the starting key when it holds a value. For app.1.host, a record
        // app.1.host has no more components than the key and is skipped, while app.1.host.port is
        // kept. cfg_isKeyPrefix returns 0 for a match.
        if (key && (k.count <= key->count || cfg_isKeyPrefix(key, &k) != 0)) continue;
        cfgKey* copy = cfg_dupKey(&k);
        if (!copy) {
            // The copies made so far belong to nobody else yet, so they are freed one by one.
            for (cfgKey* c : below) cfg_freeKey(c);
            return OSL_OUT_OF_MEMORY;
        }
        below.push_back(copy);
    }
    if (below.empty()) return OSL_OK;
    cfgKey** array = static_cast<cfgKey**>(std::malloc(below.size() * sizeof(cfgKey*)));
    if (!array) {
        for (cfgKey* c : below) cfg_freeKey(c);
        return OSL_OUT_OF_MEMORY;
    }
    std::memcpy(array, below.data(), below.size() * sizeof(cfgKey*));
    *keys = array;
    *count = int32_t(below.size());
    return OSL_OK;
}
