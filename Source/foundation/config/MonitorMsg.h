// Configuration change notice: the watcher's info word and an owned key naming the changed setting, which
// can be read at once. The key owns its own branch, so deleting the message (or the released key) frees all.
#pragma once

#include <cstdint>

#include "foundation/osl/oslMessage.h"

class oslKey;

class MonitorMsg : public oslMessageOf<MonitorMsg> {
public:
    // Takes ownership of key (null allowed).
    MonitorMsg(uint32_t info, oslKey* key);
    ~MonitorMsg() override;

    uint32_t GetInfo() const { return m_info; }
    void SetInfo(uint32_t info) { m_info = info; }
    // 3 for a null out-parameter, 15 when the message holds no key; with release the caller owns the key.
    oslStatus GetKey(oslKey** out, bool release);

private:
    uint32_t m_info;
    oslKey* m_key;
};
