/*
 * Joins a root and a relative path into one full key path and tells whether that path is a usable
 * key prefix. Setters replace one part, Join rebuilds the full path and marks it dirty, and
 * GetStatus then checks it once and caches the answer. GetCount and GetID read only that cached
 * status, so a refused path looks empty through them.
 */
#include "foundation/config/oslBranch.h"

#include "foundation/config/cfgProperties.h"

oslBranch::oslBranch(oslStatus* status) : m_status(OSL_NOT_FOUND), m_dirty(1)
{
    cfg_initKey(&m_relative);
    cfg_initKey(&m_root);
    cfg_initKey(&m_full);
    if (status) *status = OSL_NOT_FOUND;
}

// Ids are gathered in a local key and copied to the target only after the terminator is seen, so a
// refused call leaves the stored part as it was. The refusal also clears m_dirty; otherwise
// GetStatus would check the old full path and replace the error.
oslStatus oslBranch::SetIds(cfgKey* target, int32_t first, va_list args)
{
    cfgKey ids;
    cfg_initKey(&ids);
    int32_t id = first;
    // One more than a key can hold is read at most, so that a missing terminator cannot run far.
    for (int n = 0; id != CFG_NO_COMPONENT; ++n) {
        if (n >= CFG_KEY_MAX_COMPONENTS) {
            m_status = OSL_NOT_FOUND;
            m_dirty = 0;
            return m_status;
        }
        cfg_appendComponent(&ids, id);
        id = va_arg(args, int32_t);
    }
    *target = ids;
    Join();
    return GetStatus();
}

oslStatus oslBranch::SetRoot(int32_t first, ...)
{
    va_list args;
    va_start(args, first);
    const oslStatus st = SetIds(&m_root, first, args);
    va_end(args);
    return st;
}

oslStatus oslBranch::SetPath(int32_t first, ...)
{
    va_list args;
    va_start(args, first);
    const oslStatus st = SetIds(&m_relative, first, args);
    va_end(args);
    return st;
}

oslStatus oslBranch::SetPathRecord(const cfgKey& path)
{
    if (path.count < 0 || path.count > CFG_KEY_MAX_COMPONENTS) {
        m_status = OSL_NOT_FOUND;
        m_dirty = 0;
        return m_status;
    }
    m_relative = path;
    m_relative.text = nullptr;
    Join();
    return GetStatus();
}

oslStatus oslBranch::SetPathString(const char* text)
{
    if (!text || !*text) return OSL_BAD_PARAMETER;
    cfgKey path;
    cfg_parseKey(&path, text);
    if (cfg_errorReason(&path)) {
        m_status = OSL_NOT_FOUND;
        m_dirty = 0;
        return m_status;
    }
    return SetPathRecord(path);
}

void oslBranch::Join()
{
    // A root of 6 and a path of 5 make 11, above the limit of 10: m_full keeps its former
    // components and the error stands until a later join fits.
    if (m_root.count + m_relative.count > CFG_KEY_MAX_COMPONENTS) {
        m_status = OSL_NOT_FOUND;
        m_dirty = 0;
        return;
    }
    cfg_initKey(&m_full);
    for (int i = 0; i < m_root.count; ++i) cfg_appendComponent(&m_full, m_root.components[i]);
    for (int i = 0; i < m_relative.count; ++i) cfg_appendComponent(&m_full, m_relative.components[i]);
    m_full.text = nullptr;
    m_dirty = 1;
}

oslStatus oslBranch::GetStatus()
{
    if (m_dirty) {
        m_status = cfg_checkKeyPrefix(&m_full);
        m_dirty = 0;
    }
    return m_status;
}

int32_t oslBranch::GetCount() const { return m_status == OSL_OK ? m_full.count : 0; }

int32_t oslBranch::GetID(int32_t position) const
{
    if (m_status != OSL_OK || position < 0 || position >= m_full.count) return CFG_NO_COMPONENT;
    return m_full.components[position];
}

// Copies the joined path whatever the status is; a caller that needs a usable one asks GetStatus
// first.
oslStatus oslBranch::GetPath(cfgKey* out) const
{
    if (out) *out = m_full;
    return OSL_OK;
}
