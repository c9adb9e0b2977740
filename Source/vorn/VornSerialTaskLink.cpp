/*
 * Passes port calls straight to the serial task and returns its status unchanged; without a task
 * they answer OSL_SERVICE_UNAVAILABLE, while Sleep goes to the platform and needs no task.
 */
#include "vorn/VornSerialTaskLink.h"

#include "foundation/osl/oslPlatform.h"
#include "foundation/serial/oslSerialTask.h"

oslStatus VornSerialTaskLink::GetPortCount(uint32_t list, uint32_t* count)
{
    return m_task ? m_task->GetPortCount(list, count) : OSL_SERVICE_UNAVAILABLE;
}

oslStatus VornSerialTaskLink::GetPortCharset(uint32_t list, uint32_t port, uint16_t* charset)
{
    return m_task ? m_task->GetPortCharset(list, port, charset) : OSL_SERVICE_UNAVAILABLE;
}

oslStatus VornSerialTaskLink::OpenPort(uint32_t list, uint32_t port, uint32_t access, uint32_t* handle)
{
    if (!m_task) {
        return OSL_SERVICE_UNAVAILABLE;
    }
    // Bit 0 of access asks for input, so access 1 or 3 hands over the receiver, while access 2
    // passes null.
    return m_task->OpenPort(list, port, access, handle, (access & 1) ? m_receiver : nullptr);
}

oslStatus VornSerialTaskLink::Write(uint32_t handle, const uint8_t* bytes, uint32_t count)
{
    return m_task ? m_task->Write(handle, bytes, count) : OSL_SERVICE_UNAVAILABLE;
}

oslStatus VornSerialTaskLink::ClosePort(uint32_t handle)
{
    return m_task ? m_task->ClosePort(handle) : OSL_SERVICE_UNAVAILABLE;
}

void VornSerialTaskLink::Sleep(uint32_t ms) { osl_Sleep(ms); }
