// A place in the configuration key tree (for example app.3.ansi): a root path and a relative path of keyword
// ids and numbers, joined into the full path. Not shared between threads; copied field by field.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "foundation/config/cfgKey.h"

class oslBranch {
public:
    // An empty branch; *status (when given) becomes 4 until a path is set.
    explicit oslBranch(oslStatus* status);
    virtual ~oslBranch() = default;
    oslBranch(const oslBranch&) = default;
    oslBranch& operator=(const oslBranch&) = default;

    // Ids (keyword ids or numbers) ended by CFG_NO_COMPONENT (0x80000000); at most 10 are read before the
    // terminator. Both return GetStatus.
    oslStatus SetRoot(int32_t first, ...);
    oslStatus SetPath(int32_t first, ...);
    oslStatus SetPathRecord(const cfgKey& path);
    // The relative path from dotted text ("app.97.ansi.screen"): 3 for no text, 4 when it is no key path.
    oslStatus SetPathString(const char* text);

    // Resolves the status when the path changed: 0 for a usable path, else its error.
    oslStatus GetStatus();
    int32_t GetCount() const;
    int32_t GetID(int32_t position) const;
    oslStatus GetPath(cfgKey* out) const;

private:
    oslStatus SetIds(cfgKey* target, int32_t first, va_list args);
    void Join();

    oslStatus m_status;
    int32_t m_dirty;
    cfgKey m_relative;
    cfgKey m_root;
    cfgKey m_full;
};
