/*
 * Lends out the key a message owns, or hands it over for good.
 */
#include "foundation/config/MonitorMsg.h"

#include "foundation/config/oslKey.h"

MonitorMsg::MonitorMsg(uint32_t info, oslKey* key) : m_info(info), m_key(key) {}

MonitorMsg::~MonitorMsg() { delete m_key; }

oslStatus MonitorMsg::GetKey(oslKey** out, bool release)
{
    if (!out) return OSL_BAD_PARAMETER;
    if (!m_key) return OSL_ACCESS_DENIED;
    *out = m_key;
    // Keeps the destructor from deleting the caller's key.
    if (release) m_key = nullptr;
    return OSL_OK;
}
