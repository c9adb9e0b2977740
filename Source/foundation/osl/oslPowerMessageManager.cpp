#include "foundation/osl/oslPowerMessageManager.h"

#include <mutex>
#include <new>

namespace {
// Guards the manager pointer and the registration. It is held around a Resume call too, so a receiver cannot be
// deleted on another thread while it is being told; it is re-entrant, so Resume itself may unregister. Lock
// order: this lock first, then whatever Resume takes; a receiver is never deleted while its owner holds a lock
// that its Resume takes (the radio stack registers, resumes and is deleted on the main window's thread).
std::recursive_mutex g_lock;
oslPowerMessageManager* g_manager = nullptr;
}  // namespace

oslStatus oslPowerMessageManager::Create()
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (g_manager != nullptr)
        return OSL_REACHED_LIMIT;
    g_manager = new (std::nothrow) oslPowerMessageManager();
    return g_manager ? OSL_OK : OSL_OUT_OF_MEMORY;
}

void oslPowerMessageManager::Destroy()
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (g_manager == nullptr)
        return;
    if (g_manager->m_receiver != nullptr)
        g_manager->m_receiver->Unregister();
    delete g_manager;
    g_manager = nullptr;
}

oslStatus oslPowerMessageManager::NotifyResume()
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (g_manager == nullptr)
        return OSL_SERVICE_UNAVAILABLE;
    if (g_manager->m_receiver != nullptr)
        g_manager->m_receiver->Resume();
    return OSL_OK;
}

oslPowerMessageManager::Receiver::~Receiver()
{
    if (m_manager != nullptr)
        Unregister();
}

oslStatus oslPowerMessageManager::Receiver::Register()
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (m_manager != nullptr)
        return OSL_REACHED_LIMIT;
    if (g_manager == nullptr)
        return OSL_SERVICE_UNAVAILABLE;
    if (g_manager->m_receiver != nullptr)
        return OSL_REACHED_LIMIT;
    g_manager->m_receiver = this;
    m_manager = g_manager;
    return OSL_OK;
}

oslStatus oslPowerMessageManager::Receiver::Unregister()
{
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (m_manager == nullptr)
        return OSL_SERVICE_UNAVAILABLE;
    oslPowerMessageManager* manager = m_manager;
    m_manager = nullptr;
    if (manager->m_receiver != this)
        return OSL_NOT_FOUND;
    manager->m_receiver = nullptr;
    return OSL_OK;
}
