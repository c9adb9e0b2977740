/*
 * Polls until the host runs, then delivers the expiry unless destruction has begun.
 */
#include "hostemu/HostMarkTime.h"

#include "hostemu/HostBase.h"

HostMarkTime::HostMarkTime(HostBase* host) : MarkTime(0), m_host(host) {}

HostMarkTime::~HostMarkTime()
{
    // Set before StopService so a waiting Expired can return.
    m_stopping.store(true);
    StopService();
}

void HostMarkTime::Expired(int32_t userValue, int32_t id)
{
    if (!m_host)
        return;
    while (!m_host->IsRunning()) {
        if (m_stopping.load())
            return;
        osl_Sleep(1000);
    }
    // Destruction may have begun during the last sleep.
    if (!m_stopping.load())
        m_host->OnMarkTime(userValue, id);
}
