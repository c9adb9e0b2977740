/*
 * Makes the mutex and settings path the serial services share, and starts, ends and logs for their
 * task. A failed construction travels out through *status, which CreateService reads to delete the
 * half-built object, so the destructor must cope with a mutex that was never made.
 */
#include "serialservices/SerialService.h"

#include <cstdarg>
#include <cstdio>

#include "foundation/config/cfgKeywords.h"
#include "foundation/config/oslBranch.h"
#include "foundation/console/oslConsoleTask.h"
#include "foundation/osl/oslMutex.h"

SerialService::SerialService(oslStatus* status, const char* threadName, int port)
    : oslThread(oslThread::PriorityNormal, 0, threadName), oslReceiver(status), m_portIndex(port), m_name(threadName)
{
    if (*status != OSL_OK)
        return;
    m_mutex = oslMutex::Create(status);
    // A null mutex with a good status would pass CreateService's check, so it is reported as
    // OSL_OUT_OF_MEMORY.
    if (m_mutex == nullptr || *status != OSL_OK) {
        if (*status == OSL_OK)
            *status = OSL_OUT_OF_MEMORY;
        return;
    }
}

oslStatus SerialService::SettingsBranch(oslBranch* branch, int32_t leaf) const
{
    return branch->SetRoot(cfgID_serial, m_portIndex, leaf, CFG_NO_COMPONENT);
}

SerialService::~SerialService()
{
    delete m_mutex;
}

oslStatus SerialService::Start() { return StartTask(&m_stop); }

oslStatus SerialService::End() { return EndTask(static_cast<ShutdownMsg::Receiver*>(this)); }

oslStatus SerialService::Handle(ShutdownMsg* msg)
{
    m_stop = true;
    delete msg;
    return OSL_OK;
}

void SerialService::Log(const char* format, ...)
{
    oslStatus status = OSL_OK;
    oslConsoleTask* console = oslConsoleTask::GetInstance(&status);
    if (console == nullptr || status != OSL_OK)
        return;
    // vsnprintf cuts a longer text to 255 characters and its terminator.
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    console->Print("%s %d: %s\n", m_name, m_portIndex, text);
}
