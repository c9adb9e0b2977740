/*
 * Reads and writes one setting by joining a branch's path with a leaf id and passing the full key
 * to the store. Nearly every operation runs Validate first, because the branch belongs to the
 * caller and may have moved since the last call; Validate rebuilds m_fullKey, which the store call
 * then uses. Defaults and ranges come from the properties table through DefaultEntry instead of
 * the store's values. Creating a key also creates the repository, which initialises the store.
 */
#include "foundation/config/oslKey.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/config/cfgStore.h"
#include "foundation/config/oslRepository.h"
#include "foundation/util/ByteBuffer.h"
#include "foundation/util/IpAddress.h"

namespace {

oslStatus repositoryStatus()
{
    oslStatus st = OSL_OK;
    oslRepository::GetInstance(&st);
    return st;
}

} // namespace

oslKey::oslKey(oslStatus* status) : m_leaf(CFG_NO_COMPONENT), m_branch(nullptr), m_ownedBranch(nullptr)
{
    cfg_initKey(&m_fullKey);
    const oslStatus rs = repositoryStatus();
    if (status) *status = rs != OSL_OK ? rs : OSL_NOT_FOUND;
}

// Validation runs even when the repository failed, so m_fullKey is filled where possible, but the
// repository's error is the one reported.
oslKey::oslKey(oslStatus* status, oslBranch* branch, int32_t id)
    : m_leaf(id), m_branch(branch), m_ownedBranch(nullptr)
{
    cfg_initKey(&m_fullKey);
    const oslStatus rs = repositoryStatus();
    const oslStatus vs = Validate();
    if (status) *status = rs != OSL_OK ? rs : vs;
}

oslKey::oslKey(oslStatus* status, oslBranch* branch) : oslKey(status, branch, CFG_NO_COMPONENT) {}

oslKey::~oslKey() { delete m_ownedBranch; }

// Splits the key into a branch and a leaf: app.3.host.port gives the branch app.3.host and the
// leaf port. The status of either part is not checked, so a returned key may still fail
// validation; null also answers a key with no components or too many.
oslKey* oslKey::NewOwningKey(const cfgKey& changedKey)
{
    if (changedKey.count < 1 || changedKey.count > CFG_KEY_MAX_COMPONENTS) return nullptr;
    oslStatus st;
    oslBranch* branch = new (std::nothrow) oslBranch(&st);
    if (!branch) return nullptr;
    cfgKey path = changedKey;
    path.count -= 1;
    branch->SetPathRecord(path);
    oslKey* key = new (std::nothrow) oslKey(&st, branch, changedKey.components[changedKey.count - 1]);
    // Until m_ownedBranch is set the key does not free the branch, so it has to be deleted here.
    if (!key) {
        delete branch;
        return nullptr;
    }
    key->m_ownedBranch = branch;
    return key;
}

// The full key is built in a local copy and stored only when the leaf fits, so a failure before
// that leaves m_fullKey at its earlier value. A failure of the final check does not: m_fullKey
// then holds the refused key.
oslStatus oslKey::Validate()
{
    if (!m_branch || m_leaf == CFG_NO_COMPONENT) return OSL_NOT_FOUND;
    if (m_branch->GetStatus() != OSL_OK) return OSL_NOT_FOUND;
    cfgKey full;
    m_branch->GetPath(&full);
    if (!cfg_appendComponent(&full, m_leaf)) return OSL_NOT_FOUND;
    full.text = nullptr;
    m_fullKey = full;
    return cfg_checkKey(&m_fullKey);
}

oslStatus oslKey::GetBranch(oslBranch** out) const
{
    if (!out) return OSL_BAD_PARAMETER;
    *out = m_branch;
    return OSL_OK;
}

// Hands out the leaf even when the key is invalid; the return value tells whether it currently
// names a setting.
oslStatus oslKey::GetID(int32_t* out)
{
    if (out) *out = m_leaf;
    return Validate();
}

oslStatus oslKey::SetID(int32_t id)
{
    // CFG_NO_COMPONENT marks a key without a leaf, so it cannot be set as one. Any other id is
    // kept even if validation then fails.
    if (id == CFG_NO_COMPONENT) return OSL_BAD_PARAMETER;
    m_leaf = id;
    return Validate();
}

oslStatus oslKey::SetBranch(oslBranch* branch)
{
    m_branch = branch;
    return Validate();
}

// For system.security.current the branch becomes system.security and the leaf current. The
// caller's own branch is changed, so other keys on that branch move with it.
oslStatus oslKey::SetPathString(const char* text)
{
    if (!text || !*text || !m_branch) return OSL_NOT_FOUND;
    cfgKey parsed;
    cfg_parseKey(&parsed, text);
    if (parsed.count < 1) return OSL_NOT_FOUND;
    const bool error = cfg_errorReason(&parsed) != 0;
    // The text is a whole path; with the old root left in place it would be appended below that
    // root.
    m_branch->SetRoot(CFG_NO_COMPONENT);
    cfgKey path = parsed;
    // After a parse error the last parsed component is not taken as a leaf: all of them go to the
    // branch and m_leaf stays unchanged.
    path.count = error ? parsed.count : parsed.count - 1;
    const oslStatus bs = m_branch->SetPathRecord(path);
    if (error) return OSL_NOT_FOUND;
    if (bs != OSL_OK) return bs;
    return SetID(parsed.components[parsed.count - 1]);
}

oslStatus oslKey::GetValue(int32_t* value)
{
    if (oslStatus st = Validate()) return st;
    return cfg_getInt(&m_fullKey, value);
}

oslStatus oslKey::GetValue(uint32_t* value)
{
    if (oslStatus st = Validate()) return st;
    return cfg_getUint(&m_fullKey, value);
}

oslStatus oslKey::GetValue(bool* value)
{
    if (oslStatus st = Validate()) return st;
    int32_t v = 0;
    const oslStatus st = cfg_getBool(&m_fullKey, &v);
    // The caller's variable is written only on success and may be null, which leaves just the
    // status.
    if (st == OSL_OK && value) *value = v == 1;
    return st;
}

oslStatus oslKey::GetValue(IpAddress* value)
{
    if (oslStatus st = Validate()) return st;
    if (!value) return OSL_BAD_PARAMETER;
    uint8_t bytes[4];
    void* p = bytes;
    const oslStatus st = cfg_get(&m_fullKey, CFG_TYPE_IP, &p, 4);
    if (st == OSL_OK) {
        // The first stored byte becomes the highest: 239, 255, 10, 10 gives 0xEFFF0A0A.
        value->SetValue((uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3]);
    }
    return st;
}

oslStatus oslKey::GetValue(ByteBuffer** value)
{
    if (oslStatus st = Validate()) return st;
    return cfg_getUniString(&m_fullKey, value);
}

oslStatus oslKey::GetValue(char** buffer, uint32_t* size)
{
    if (oslStatus st = Validate()) return st;
    if (!buffer || !size) return OSL_BAD_PARAMETER;
    return cfg_getString(&m_fullKey, buffer, *size);
}

oslStatus oslKey::GetValue(char* buffer, uint32_t* size)
{
    if (oslStatus st = Validate()) return st;
    // Size 0 belongs to the allocating form above; here the text must land in the caller's own
    // buffer, since the pointer passed on is a local copy.
    if (!buffer || !size || *size == 0) return OSL_BAD_PARAMETER;
    return cfg_getString(&m_fullKey, &buffer, *size);
}

// The id forms set m_leaf directly because the plain form validates anyway. The new leaf stays
// after the call, so later reads and writes on this key use it too.
oslStatus oslKey::GetValue(int32_t id, int32_t* value)
{
    m_leaf = id;
    return GetValue(value);
}

oslStatus oslKey::GetValue(int32_t id, uint32_t* value)
{
    m_leaf = id;
    return GetValue(value);
}

oslStatus oslKey::GetValue(int32_t id, bool* value)
{
    m_leaf = id;
    return GetValue(value);
}

oslStatus oslKey::GetValue(int32_t id, IpAddress* value)
{
    m_leaf = id;
    return GetValue(value);
}

oslStatus oslKey::GetValue(int32_t id, ByteBuffer** value)
{
    m_leaf = id;
    return GetValue(value);
}

oslStatus oslKey::GetValue(int32_t id, char** buffer, uint32_t* size)
{
    m_leaf = id;
    return GetValue(buffer, size);
}

oslStatus oslKey::GetValue(int32_t id, char* buffer, uint32_t* size)
{
    m_leaf = id;
    return GetValue(buffer, size);
}

oslStatus oslKey::SetValue(int32_t value, int32_t kind)
{
    if (oslStatus st = Validate()) return st;
    // The kind only has to match the signedness of the overload; it is not passed to the store.
    if (kind < 0 || kind > 2) return OSL_BAD_DATA_TYPE;
    return cfg_putInt(&m_fullKey, value);
}

oslStatus oslKey::SetValue(uint32_t value, int32_t kind)
{
    if (oslStatus st = Validate()) return st;
    if (kind < 3 || kind > 5) return OSL_BAD_DATA_TYPE;
    return cfg_putUint(&m_fullKey, value);
}

oslStatus oslKey::SetValue(bool value)
{
    if (oslStatus st = Validate()) return st;
    return cfg_putBool(&m_fullKey, value ? 1 : 0);
}

oslStatus oslKey::SetValue(const ByteBuffer* value)
{
    if (oslStatus st = Validate()) return st;
    return cfg_putUniString(&m_fullKey, value);
}

oslStatus oslKey::SetValue(const char* text)
{
    if (oslStatus st = Validate()) return st;
    return cfg_putString(&m_fullKey, text);
}

// Returns an entry only when the key is valid, known and of a matching type, so callers can take a
// non-null result as success and otherwise return the status.
const cfgProperty* oslKey::DefaultEntry(uint32_t type, oslStatus* status)
{
    *status = Validate();
    if (*status != OSL_OK) return nullptr;
    const cfgProperty* p = cfg_findProperty(&m_fullKey);
    if (!p) {
        *status = OSL_NOT_FOUND;
        return nullptr;
    }
    *status = cfg_checkTypes(type, p->type);
    return *status == OSL_OK ? p : nullptr;
}

oslStatus oslKey::GetDefault(int32_t* value)
{
    oslStatus st;
    const cfgProperty* p = DefaultEntry(CFG_TYPE_INT, &st);
    if (p && value) *value = int32_t(p->defaultValue.value);
    return st;
}

oslStatus oslKey::GetDefault(uint32_t* value)
{
    oslStatus st;
    const cfgProperty* p = DefaultEntry(CFG_TYPE_JX_UINT, &st);
    if (p && value) *value = p->defaultValue.value;
    return st;
}

oslStatus oslKey::GetDefault(bool* value)
{
    oslStatus st;
    const cfgProperty* p = DefaultEntry(CFG_TYPE_BOOL, &st);
    if (p && value) *value = p->defaultValue.value == 1;
    return st;
}

oslStatus oslKey::GetDefault(ByteBuffer** value)
{
    oslStatus st;
    const cfgProperty* p = DefaultEntry(CFG_TYPE_UNISTRING, &st);
    if (!p) return st;
    if (!value) return OSL_BAD_PARAMETER;
    // Rounded down to whole UTF-16 units: 7 bytes become 6. An empty default still yields a
    // buffer, which the caller frees.
    const uint32_t n = p->defaultSize & ~1u;
    ByteBuffer* b = ByteBuffer_New(&ByteBuffer_Utf16Policy, 2 * n);
    if (!b || (n && !ByteBuffer_Insert(b, 0, p->defaultValue.data, n))) {
        ByteBuffer_Free(b);
        return OSL_OUT_OF_MEMORY;
    }
    *value = b;
    return OSL_OK;
}

oslStatus oslKey::GetDefault(char* buffer, uint32_t size)
{
    oslStatus st;
    const cfgProperty* p = DefaultEntry(CFG_TYPE_ASCIISTRING, &st);
    if (!p) return st;
    if (!buffer || size == 0) return OSL_BAD_PARAMETER;
    const char* text = static_cast<const char*>(p->defaultValue.data);
    // The length is bounded by defaultSize, so the table text need not end in a terminator; null
    // data counts as empty.
    const uint32_t n = text ? uint32_t(strnlen(text, p->defaultSize)) : 0;
    // "Connecting..." has 13 characters and needs 14 bytes: a buffer of 8 gets "Connect" and a
    // terminator. An empty text fits even in size 1, so text is not null in this branch.
    if (n + 1 > size) {
        std::memcpy(buffer, text, size - 1);
        buffer[size - 1] = '\0';
        return OSL_OUT_OF_SPACE;
    }
    if (n) std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    return OSL_OK;
}

oslStatus oslKey::GetRange(int32_t* min, int32_t* max)
{
    oslStatus st;
    const cfgProperty* p = DefaultEntry(CFG_TYPE_INT, &st);
    if (!p) return st;
    // The cast reads the table value as signed, so 0xFFFFFFFF becomes -1.
    if (min) *min = int32_t(p->minValue.value);
    if (max) *max = int32_t(p->maxValue.value);
    return OSL_OK;
}

oslStatus oslKey::GetRange(uint32_t* min, uint32_t* max)
{
    oslStatus st;
    const cfgProperty* p = DefaultEntry(CFG_TYPE_JX_UINT, &st);
    if (!p) return st;
    if (min) *min = p->minValue.value;
    if (max) *max = p->maxValue.value;
    return OSL_OK;
}

oslStatus oslKey::Reset()
{
    if (oslStatus st = Validate()) return st;
    return cfg_resetKey(&m_fullKey);
}
