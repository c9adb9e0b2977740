#include "connections/RmanTask.h"

#include <algorithm>
#include <mutex>
#include <new>

#include "connections/RmanDebug.h"
#include "connections/RmanParameterThread.h"
#include "connections/RmanSessionConfig.h"
#include "foundation/osl/oslPlatform.h"

namespace {
std::mutex g_instanceLock;  // guards creation and deletion of the instance
RmanTask* g_instance = nullptr;
oslStatus g_status = OSL_ERROR;

void DeleteEntries(RmanSessionEntry* e)
{
    while (e) {
        RmanSessionEntry* next = e->next;
        delete e->protocol;
        delete e;
        e = next;
    }
}
}  // namespace

RmanTask* RmanTask::GetInstance(oslStatus* status)
{
    RmanDebug::GetInstance();
    std::lock_guard<std::mutex> lock(g_instanceLock);
    if (!g_instance) {
        oslStatus s = OSL_ERROR;
        // Creating the task starts no thread: whoever runs the radio manager (start-up) calls Start.
        g_instance = new (std::nothrow) RmanTask(&s);
        if (g_instance) {
            g_status = s;
        } else {
            g_status = OSL_ERROR;
        }
    }
    if (status)
        *status = g_status;
    return g_instance;
}

void RmanTask::DeleteInstance()
{
    RmanTask* task;
    {
        std::lock_guard<std::mutex> lock(g_instanceLock);
        task = g_instance;
        g_instance = nullptr;
        g_status = OSL_ERROR;
    }
    delete task;
}

RmanTask::RmanTask(oslStatus* status) : oslThread(PriorityNormal, 0, "RmanTask")
{
    oslStatus s = OSL_OK;
    m_lock = oslMutex::Create(&s);
    *status = m_lock ? OSL_OK : OSL_OUT_OF_MEMORY;
}

RmanTask::~RmanTask()
{
    End();
    // A task whose thread never ran still owns its sessions.
    RmanSessionEntry* left = m_head;
    m_head = nullptr;
    DeleteEntries(left);
    delete m_lock;
    RmanDebug::DeleteInstance();
}

oslStatus RmanTask::Start()
{
    ThreadControl* control = GetControl();
    if (!control)
        return OSL_OUT_OF_MEMORY;
    // The debug task takes the "rman" command from the console while the radio manager runs.
    RmanDebug* debug = RmanDebug::GetInstance();
    if (debug && !debug->IsRunning())
        debug->Start();
    return control->Start(this);
}

oslStatus RmanTask::End()
{
    m_stop.store(true);
    ThreadControl* control = GetControl();
    if (!control || !control->IsRunning())
        return OSL_SERVICE_UNAVAILABLE;
    return control->Join();
}

uint32_t RmanTask::Main()
{
    oslStatus status = OSL_OK;
    RmanParameterThread* watch = new (std::nothrow) RmanParameterThread(&status);
    if (watch && status == OSL_OK)
        watch->Start();
    // Between the passes over every session (one each POLL_INTERVAL_MS), passes over the sessions whose host was
    // sending at the last look follow after a shorter pause (RmanProtocol.h); a quiet session is looked at at the
    // interval and costs nothing more while another is busy.
    RmanHandle busy[RMAN_MAX_BUSY];
    uint32_t busyCount = 0;
    uint32_t lastFull = osl_ClockToMs(osl_Clock()) - POLL_INTERVAL_MS;
    while (!m_stop.load()) {
        const uint32_t now = osl_ClockToMs(osl_Clock());
        const bool full = busyCount == 0 || now - lastFull >= POLL_INTERVAL_MS;
        if (full)
            lastFull = now;
        uint32_t pause = POLL_INTERVAL_MS;
        RmanHandle stillBusy[RMAN_MAX_BUSY];
        uint32_t stillBusyCount = 0;
        {
            oslMutexLock lock(m_lock);
            for (RmanSessionEntry* e = m_head; e; e = e->next) {
                if (!e->protocol || (!full && std::find(busy, busy + busyCount, e->handle) == busy + busyCount))
                    continue;
                const oslStatus polled = e->protocol->Poll();
                if (polled != OSL_REACHED_LIMIT && polled != OSL_OK)
                    continue;
                pause = std::min(pause, polled == OSL_REACHED_LIMIT ? 0u : RMAN_BUSY_PAUSE_MS);
                if (stillBusyCount < RMAN_MAX_BUSY)
                    stillBusy[stillBusyCount++] = e->handle;
            }
        }
        std::copy(stillBusy, stillBusy + stillBusyCount, busy);
        busyCount = stillBusyCount;
        if (busyCount > 0) {
            // The next full pass is not put off by the busy ones.
            const uint32_t since = osl_ClockToMs(osl_Clock()) - lastFull;
            pause = std::min(pause, POLL_INTERVAL_MS - std::min(POLL_INTERVAL_MS, since));
        }
        if (watch && watch->Changed() && !m_stop.load()) {
            RmanLog(RMAN_MOD_RMANTASK, 2, "r>Radio parameters have changed\n");
            m_stop.store(true);
        }
        // Even without a pause the yield lets sends waiting for the lock in first.
        osl_Sleep(pause);
    }
    delete watch;  // stops its thread
    CloseAll();
    RmanLog(RMAN_MOD_RMANTASK, 2, "r>Rman sessions closed! Exiting...\n");
    m_threadDone.store(true);
    return 0;
}

void RmanTask::CloseAll()
{
    RmanSessionEntry* list;
    {
        oslMutexLock lock(m_lock);
        list = m_head;
        m_head = nullptr;
    }
    // Closing a connection may wait for the peer: done outside the list lock.
    DeleteEntries(list);
}

RmanSessionEntry* RmanTask::Find(RmanHandle handle)
{
    if (handle == 0)
        return nullptr;
    for (RmanSessionEntry* e = m_head; e; e = e->next)
        if (e->handle == handle)
            return e;
    return nullptr;
}

oslStatus RmanTask::OpenSession(int appIndex, int appType, uint8_t openFlags, RmanAPI_Receiver* receiver,
                                RmanHandle* handle)
{
    if (!handle)
        return OSL_BAD_PARAMETER;
    RmanSessionEntry* e = new (std::nothrow) RmanSessionEntry();
    if (!e)
        return OSL_OUT_OF_MEMORY;
    oslStatus r = ReadSessionConfig(appIndex, appType, &e->terminal, &e->connType, &e->group, &e->rows, &e->columns);
    if (r != OSL_OK) {
        delete e;
        return r;
    }
    e->appType = appType;
    e->openFlags = openFlags;
    e->receiver = receiver;
    e->appIndex = appIndex;
    e->active = true;
    // The protocol resolves its host and starts connecting in its constructor; the other sessions keep being
    // polled meanwhile, since the entry is not listed yet.
    e->protocol = CreateProtocol(*e, &r);
    if (!e->protocol) {
        delete e;
        return r == OSL_OK ? OSL_OUT_OF_MEMORY : r;
    }
    {
        oslMutexLock lock(m_lock);
        if (!lock.Locked()) {
            delete e->protocol;
            delete e;
            return OSL_ERROR;
        }
        do {
            ++m_lastHandle;
        } while (m_lastHandle == 0 || Find(m_lastHandle));
        e->handle = m_lastHandle;
        e->next = m_head;
        m_head = e;
    }
    *handle = e->handle;
    return OSL_OK;
}

oslStatus RmanTask::CloseSession(RmanHandle* handle)
{
    if (!handle)
        return OSL_ERROR;
    RmanSessionEntry* found = nullptr;
    {
        oslMutexLock lock(m_lock);
        if (!lock.Locked())
            return OSL_ERROR;
        for (RmanSessionEntry** link = &m_head; *link; link = &(*link)->next) {
            if ((*link)->handle == *handle && *handle != 0) {
                found = *link;
                *link = found->next;
                found->active = false;
                break;
            }
        }
    }
    if (!found)
        return OSL_ERROR;
    *handle = 0;
    delete found->protocol;
    delete found;
    return OSL_OK;
}

oslStatus RmanTask::SendToHost(RmanHandle handle, int type, const char* data, int length)
{
    oslMutexLock lock(m_lock);
    if (!lock.Locked())
        return OSL_ACCESS_DENIED;
    RmanSessionEntry* e = Find(handle);
    if (!e || !e->active || !e->protocol)
        return OSL_ACCESS_DENIED;
    return e->protocol->Send(data, length, type);
}

oslStatus RmanTask::GetSessionStatistics(uint16_t terminal, int appType, char* buffer, int size, int zero)
{
    oslMutexLock lock(m_lock);
    if (!lock.Locked())
        return OSL_NOT_FOUND;
    for (RmanSessionEntry* e = m_head; e; e = e->next) {
        if (e->terminal == terminal && e->appType == appType) {
            if (!e->active)
                return OSL_ACCESS_DENIED;
            return e->protocol->GetStatistics(buffer, size, zero);
        }
    }
    return OSL_NOT_FOUND;
}

oslStatus RmanTask::GetStatistics(RmanHandle handle, char* buffer, int size, int zero)
{
    oslMutexLock lock(m_lock);
    if (!lock.Locked())
        return OSL_NOT_FOUND;
    RmanSessionEntry* e = Find(handle);
    if (!e)
        return OSL_NOT_FOUND;
    if (!e->active)
        return OSL_ACCESS_DENIED;
    return e->protocol->GetStatistics(buffer, size, zero);
}

oslStatus RmanTask::GetStatusText(RmanHandle handle, char* buffer, int size)
{
    oslMutexLock lock(m_lock);
    if (!lock.Locked())
        return OSL_NOT_FOUND;
    RmanSessionEntry* e = Find(handle);
    if (!e)
        return OSL_NOT_FOUND;
    if (!e->active)
        return OSL_ACCESS_DENIED;
    return e->protocol->GetStatusText(buffer, size);
}

oslStatus RmanTask::ListSessions(RmanSessionList* list)
{
    if (!list)
        return OSL_BAD_PARAMETER;
    oslMutexLock lock(m_lock);
    if (!lock.Locked()) {
        list->count = 0;
        return OSL_ERROR;
    }
    uint32_t count = 0;
    bool more = false;
    for (RmanSessionEntry* e = m_head; e; e = e->next) {
        if (count == 8) {
            more = true;
            break;
        }
        list->terminals[count] = e->terminal;
        list->appTypes[count] = e->appType;
        list->connTypes[count] = e->connType;
        list->handles[count] = e->handle;
        ++count;
    }
    list->count = count;
    return more ? OSL_OUT_OF_SPACE : OSL_OK;
}
