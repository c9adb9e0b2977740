// One setting on a branch, named by its last id, with typed reads and writes through the store. Writes land
// in the store's cache; oslRepository::Commit makes them persistent. A key must not outlive its branch.
#pragma once

#include <cstdint>

#include "foundation/config/cfgKey.h"
#include "foundation/config/oslBranch.h"

struct ByteBuffer;
class IpAddress;

class oslKey {
public:
    // No branch, no leaf: *status is the repository's failure, else 4.
    explicit oslKey(oslStatus* status);
    // On a branch, with a leaf id or without one (CFG_NO_COMPONENT): *status is the repository's failure,
    // else the validation result.
    oslKey(oslStatus* status, oslBranch* branch, int32_t id);
    oslKey(oslStatus* status, oslBranch* branch);
    virtual ~oslKey();
    oslKey(const oslKey&) = delete;
    oslKey& operator=(const oslKey&) = delete;

    oslStatus GetBranch(oslBranch** out) const;
    oslStatus GetID(int32_t* out);
    oslStatus SetID(int32_t id);
    oslStatus SetBranch(oslBranch* branch);
    // Dotted text: every component but the last becomes the branch's relative path (its root emptied), the
    // last the leaf. 4 for an empty text, a text that is no key, or a key without a branch.
    oslStatus SetPathString(const char* text);
    // The full key as last validated.
    const cfgKey& GetFullKey() const { return m_fullKey; }

    oslStatus GetValue(int32_t* value);
    oslStatus GetValue(uint32_t* value);
    oslStatus GetValue(bool* value);
    oslStatus GetValue(IpAddress* value);
    oslStatus GetValue(ByteBuffer** value); // a new buffer for the caller
    // *size 0 with *buffer null: the store allocates (the caller frees); *size is not written back.
    oslStatus GetValue(char** buffer, uint32_t* size);
    // Into the caller's buffer of *size bytes; 7 when the text was cut.
    oslStatus GetValue(char* buffer, uint32_t* size);
    // The same with the leaf set to id first (without validation).
    oslStatus GetValue(int32_t id, int32_t* value);
    oslStatus GetValue(int32_t id, uint32_t* value);
    oslStatus GetValue(int32_t id, bool* value);
    oslStatus GetValue(int32_t id, IpAddress* value);
    oslStatus GetValue(int32_t id, ByteBuffer** value);
    oslStatus GetValue(int32_t id, char** buffer, uint32_t* size);
    oslStatus GetValue(int32_t id, char* buffer, uint32_t* size);

    // kind: 0 to 2 for the signed form, 3 to 5 for the unsigned form (callers pass 2 and 5); else 10.
    oslStatus SetValue(int32_t value, int32_t kind);
    oslStatus SetValue(uint32_t value, int32_t kind);
    oslStatus SetValue(bool value);
    oslStatus SetValue(const ByteBuffer* value);
    oslStatus SetValue(const char* text);

    // The properties-table default: 10 when the key has another type, 4 when it is unknown.
    oslStatus GetDefault(int32_t* value);
    oslStatus GetDefault(uint32_t* value);
    oslStatus GetDefault(bool* value);
    oslStatus GetDefault(ByteBuffer** value);
    oslStatus GetDefault(char* buffer, uint32_t size); // 7 when the text does not fit with its terminator
    // The properties-table bounds.
    oslStatus GetRange(int32_t* min, int32_t* max);
    oslStatus GetRange(uint32_t* min, uint32_t* max);
    // Puts the default into the cache as the key's value (the next commit removes a stored value).
    oslStatus Reset();

    // A key that owns its branch: what a MonitorMsg carries. Null when memory runs out.
    static oslKey* NewOwningKey(const cfgKey& changedKey);

private:
    oslStatus Validate();
    const struct cfgProperty* DefaultEntry(uint32_t type, oslStatus* status);

    int32_t m_leaf;
    cfgKey m_fullKey;
    oslBranch* m_branch;      // not owned
    oslBranch* m_ownedBranch; // only for the keys of change notices
};
