/*
 * Passes a session's calls to the shared RmanTask under the handle Open obtained. Init must come
 * first: until then m_task is null and each call is refused.
 */
#include "connections/RmanSession.h"

void RmanSession::Init()
{
    m_openFlags = 4;
    m_task = RmanTask::GetInstance(&m_error);
    m_handle = 0;
}

oslStatus RmanSession::Open(int appIndex, int appType, uint8_t openFlags, RmanAPI_Receiver* receiver)
{
    if (m_error != OSL_OK || !m_task)
        return OSL_NOT_FOUND;
    if (!receiver)
        return OSL_BAD_PARAMETER;
    // Kept even when OpenSession fails, so GetOpenFlags tells what was last asked for.
    m_openFlags = openFlags;
    return m_task->OpenSession(appIndex, appType, openFlags, receiver, &m_handle);
}

oslStatus RmanSession::Close()
{
    if (!m_task)
        return OSL_ERROR;
    return m_task->CloseSession(&m_handle);
}

oslStatus RmanSession::Send(int type, const char* data, int length)
{
    if (!m_task)
        return OSL_ACCESS_DENIED;
    return m_task->SendToHost(m_handle, type, data, length);
}
