#include "connections/RmanTask.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <new>
#include <vector>

#include "connections/RmanDebug.h"
#include "connections/RmanParameterThread.h"
#include "connections/RmanSessionConfig.h"
#include "connections/WinCESocket.h"
#include "foundation/osl/oslPlatform.h"

namespace {
std::mutex g_instanceLock;  // guards creation and deletion of the instance
RmanTask* g_instance = nullptr;
oslStatus g_status = OSL_ERROR;

// Frees an entry nobody uses any more: its session is cut off first, then its protocol (closing the
// connection, which may wait for the peer) is deleted; no lock is held.
void DeleteEntry(RmanSessionEntry* e)
{
    if (e->gate)
        e->gate->Detach();
    delete e->protocol;
    delete e->gate;
    delete e;
}

// A protocol's work for one caller, under the protocol's own lock.
template <typename Work>
oslStatus WithProtocol(RmanSessionEntry* e, Work work)
{
    std::lock_guard<oslOrderedMutex> lock(e->protocolLock);
    return work(e->protocol);
}
}  // namespace

void* RmanReceiverGate::ToSession(int type, void* buffer, uint32_t length)
{
    std::lock_guard<oslOrderedMutex> hold(m_lock);
    if (m_session)
        return m_session->ToSession(type, buffer, length);
    // Closed: a buffer handed over is the session's no longer, and a first call gets none (the data drops).
    if (buffer && (type == RMAN_MSG_HOST || type == RMAN_MSG_B))
        delete[] static_cast<uint8_t*>(buffer);
    return nullptr;
}

uint32_t RmanReceiverGate::HostDataRoom()
{
    std::lock_guard<oslOrderedMutex> hold(m_lock);
    // Closed: whatever the host still sends is dropped on arrival, so it need not be held back.
    return m_session ? m_session->HostDataRoom() : UINT32_MAX;
}

bool RmanReceiverGate::Serves(const RmanAPI_Receiver* session)
{
    std::lock_guard<oslOrderedMutex> hold(m_lock);
    return session && m_session == session;
}

void RmanReceiverGate::Detach()
{
    std::lock_guard<oslOrderedMutex> hold(m_lock);
    m_session = nullptr;
}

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

RmanTask::RmanTask(oslStatus* status) : oslThread(PriorityNormal, 0, "RmanTask") { *status = OSL_OK; }

RmanTask::~RmanTask()
{
    End();
    // A task whose thread never ran still owns its sessions.
    CloseAll();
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
    // sending within the last interval follow after a shorter pause (RmanProtocol.h); a quiet session is looked
    // at at the interval and costs nothing more while another is busy. A host that pauses a moment within its
    // output (a shell between two commands, a server waiting for its window) stays busy, so its next bytes are
    // not left for the next full pass. The entries are pinned under the list lock and polled without it, each
    // under its own protocol lock, from the head of the list to its end.
    std::vector<RmanSessionEntry*> pinned;
    RmanHandle busy[RMAN_MAX_BUSY];
    uint32_t busySince[RMAN_MAX_BUSY];  // the pass in which each busy session's poll last brought data
    uint32_t busyCount = 0;
    uint32_t lastFull = osl_ClockToMs(osl_Clock()) - POLL_INTERVAL_MS;
    while (!m_stop.load()) {
        const uint32_t now = osl_ClockToMs(osl_Clock());
        const bool full = busyCount == 0 || now - lastFull >= POLL_INTERVAL_MS;
        if (full)
            lastFull = now;
        pinned.clear();
        {
            std::lock_guard<oslOrderedMutex> list(m_lock);
            for (RmanSessionEntry* e = m_head; e; e = e->next) {
                if (!e->protocol || !e->active)
                    continue;
                if (!full && std::find(busy, busy + busyCount, e->handle) == busy + busyCount)
                    continue;
                try {
                    pinned.push_back(e);
                } catch (...) {
                    break;  // no memory: the rest wait for the next pass
                }
                ++e->pins;
            }
        }
        // Before a full pass one platform call looks at every session's socket; a poll of a quiet one then costs
        // no call of its own.
        uintptr_t quiet[RMAN_MAX_BUSY];
        const size_t looked = full ? LookForHostData(pinned, quiet) : 0;
        uint32_t pause = POLL_INTERVAL_MS;
        RmanHandle stillBusy[RMAN_MAX_BUSY];
        uint32_t stillBusySince[RMAN_MAX_BUSY];
        uintptr_t stillBusySocket[RMAN_MAX_BUSY];  // what the pause can wait on, 0 when it cannot
        uint32_t stillBusyCount = 0;
        for (size_t i = 0; i < pinned.size(); ++i) {
            RmanSessionEntry* e = pinned[i];
            // A protocol busy with its session's send is not waited for: it is polled on the next pass (soon,
            // when its host was sending).
            oslStatus polled = OSL_ERROR;
            const uint32_t at = static_cast<uint32_t>(std::find(busy, busy + busyCount, e->handle) - busy);
            const bool wasBusy = at < busyCount;
            uintptr_t watch = 0;
            if (e->protocolLock.try_lock()) {
                // The look's answer holds for this poll only: a socket made anew since has another handle.
                Socket* hinted = i < looked && quiet[i] != 0 ? e->protocol->ReceiveSocket() : nullptr;
                if (hinted)
                    hinted->NothingToRead(quiet[i]);
                polled = e->protocol->Poll();
                Socket* after = e->protocol->ReceiveSocket();
                if (after && hinted)
                    after->NothingToRead(0);
                if (after)
                    watch = after->HandleToWatch();
                e->protocolLock.unlock();
            } else if (wasBusy) {
                polled = OSL_OK;
            }
            const bool brought = polled == OSL_REACHED_LIMIT || polled == OSL_OK;
            if (brought || (wasBusy && now - busySince[at] < POLL_INTERVAL_MS)) {
                pause = std::min(pause, polled == OSL_REACHED_LIMIT ? 0u : RMAN_BUSY_PAUSE_MS);
                if (stillBusyCount < RMAN_MAX_BUSY) {
                    stillBusySince[stillBusyCount] = brought ? now : busySince[at];
                    // Only a socket that just gave data is waited on: one whose session had no room keeps
                    // its data, and a wait on it would end at once, again and again.
                    stillBusySocket[stillBusyCount] = brought ? watch : 0;
                    stillBusy[stillBusyCount++] = e->handle;
                }
            }
            Unpin(e);
        }
        std::copy(stillBusy, stillBusy + stillBusyCount, busy);
        std::copy(stillBusySince, stillBusySince + stillBusyCount, busySince);
        busyCount = stillBusyCount;
        if (busyCount > 0) {
            // The next full pass is not put off by the busy ones.
            const uint32_t since = osl_ClockToMs(osl_Clock()) - lastFull;
            pause = std::min(pause, POLL_INTERVAL_MS - std::min(POLL_INTERVAL_MS, since));
        }
        m_passes.fetch_add(1);
        if (watch && watch->Changed() && !m_stop.load()) {
            RmanLog(RMAN_MOD_RMANTASK, 2, "r>Radio parameters have changed\n");
            m_stop.store(true);
        }
        // A pause for busy sessions ends as soon as one of their hosts has sent more, so a host that writes as
        // fast as its flow control lets it (an SSH server within its window) is read at once, not a pause
        // later; when one of them cannot be watched (a read-ahead holds data, a poll was skipped or brought
        // nothing) it is slept.
        if (pause > 0 && busyCount > 0 && !m_stop.load() && WinCESocket::WaitForData(stillBusySocket, busyCount, pause))
            continue;
        osl_Sleep(pause);
    }
    delete watch;  // stops its thread
    CloseAll();
    RmanLog(RMAN_MOD_RMANTASK, 2, "r>Rman sessions closed! Exiting...\n");
    m_threadDone.store(true);
    return 0;
}

size_t RmanTask::LookForHostData(const std::vector<RmanSessionEntry*>& pinned, uintptr_t* quiet)
{
    bool readable[RMAN_MAX_BUSY];
    const size_t n = std::min<size_t>(pinned.size(), RMAN_MAX_BUSY);
    for (size_t i = 0; i < n; ++i) {
        quiet[i] = 0;
        if (pinned[i]->protocolLock.try_lock()) {
            if (Socket* s = pinned[i]->protocol->ReceiveSocket())
                quiet[i] = s->HandleToWatch();
            pinned[i]->protocolLock.unlock();
        }
    }
    if (!WinCESocket::LookForData(quiet, n, readable))
        return 0;
    for (size_t i = 0; i < n; ++i)
        if (readable[i])
            quiet[i] = 0;
    return n;
}

void RmanTask::CloseAll()
{
    std::unique_lock<oslOrderedMutex> list(m_lock);
    while (RmanSessionEntry* e = m_head) {
        m_head = e->next;
        e->active = false;
        Retire(e, list);
        list.lock();
    }
}

void RmanTask::Retire(RmanSessionEntry* e, std::unique_lock<oslOrderedMutex>& list)
{
    const uint32_t waitMs = m_closeWaitMs.load();
    const bool idle = m_unpinned.wait_for(list, std::chrono::milliseconds(waitMs), [e] { return e->pins == 0; });
    if (!idle) {
        // A poll or a send of this protocol has not ended: the session is cut off now, and the entry is freed
        // by whoever unpins it last.
        e->orphaned = true;
        const unsigned pins = e->pins;
        ++e->pins;  // this closer's own, until the gate is shut
        list.unlock();
        e->gate->Detach();
        RmanLog(RMAN_MOD_RMANTASK, 0, "r>Session %u closed while %u calls of its protocol still run (%u ms)\n",
                static_cast<unsigned>(e->handle), pins, static_cast<unsigned>(waitMs));
        Unpin(e);
        return;
    }
    list.unlock();
    // Closing a connection may wait for the peer: done outside the list lock.
    DeleteEntry(e);
}

RmanSessionEntry* RmanTask::Pin(RmanHandle handle, oslStatus notFound, oslStatus inactive, oslStatus* result)
{
    std::lock_guard<oslOrderedMutex> list(m_lock);
    RmanSessionEntry* e = Find(handle);
    if (!e || !e->protocol) {
        *result = notFound;
        return nullptr;
    }
    if (!e->active) {
        *result = inactive;
        return nullptr;
    }
    ++e->pins;
    return e;
}

void RmanTask::Unpin(RmanSessionEntry* e)
{
    bool free = false;
    {
        std::lock_guard<oslOrderedMutex> list(m_lock);
        if (--e->pins == 0) {
            free = e->orphaned;
            if (!free && !e->active)
                m_unpinned.notify_all();
        }
    }
    if (free)
        DeleteEntry(e);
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
    e->appIndex = appIndex;
    e->active = true;
    e->gate = new (std::nothrow) RmanReceiverGate(receiver);
    if (!e->gate) {
        DeleteEntry(e);
        return OSL_OUT_OF_MEMORY;
    }
    e->receiver = e->gate;
    // The protocol resolves its host and starts connecting in its constructor; the other sessions keep being
    // polled meanwhile, since the entry is not listed yet.
    e->protocol = CreateProtocol(*e, &r);
    if (!e->protocol) {
        DeleteEntry(e);
        return r == OSL_OK ? OSL_OUT_OF_MEMORY : r;
    }
    {
        std::lock_guard<oslOrderedMutex> list(m_lock);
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
    std::unique_lock<oslOrderedMutex> list(m_lock);
    RmanSessionEntry* found = nullptr;
    for (RmanSessionEntry** link = &m_head; *link; link = &(*link)->next) {
        if ((*link)->handle == *handle && *handle != 0) {
            found = *link;
            *link = found->next;
            found->active = false;
            break;
        }
    }
    if (!found)
        return OSL_ERROR;
    *handle = 0;
    Retire(found, list);
    return OSL_OK;
}

oslStatus RmanTask::SendToHost(RmanHandle handle, int type, const char* data, int length)
{
    oslStatus r = OSL_ACCESS_DENIED;
    RmanSessionEntry* e = Pin(handle, OSL_ACCESS_DENIED, OSL_ACCESS_DENIED, &r);
    if (!e)
        return r;
    r = WithProtocol(e, [&](RmanProtocol* p) { return p->Send(data, length, type); });
    Unpin(e);
    return r;
}

oslStatus RmanTask::GetSessionStatistics(uint16_t terminal, int appType, char* buffer, int size, int zero)
{
    RmanSessionEntry* e = nullptr;
    {
        std::lock_guard<oslOrderedMutex> list(m_lock);
        for (RmanSessionEntry* f = m_head; f && !e; f = f->next) {
            if (f->terminal == terminal && f->appType == appType) {
                if (!f->active || !f->protocol)
                    return OSL_ACCESS_DENIED;
                e = f;
                ++e->pins;
            }
        }
    }
    if (!e)
        return OSL_NOT_FOUND;
    const oslStatus r = WithProtocol(e, [&](RmanProtocol* p) { return p->GetStatistics(buffer, size, zero); });
    Unpin(e);
    return r;
}

oslStatus RmanTask::GetStatistics(RmanHandle handle, char* buffer, int size, int zero)
{
    oslStatus r = OSL_NOT_FOUND;
    RmanSessionEntry* e = Pin(handle, OSL_NOT_FOUND, OSL_ACCESS_DENIED, &r);
    if (!e)
        return r;
    r = WithProtocol(e, [&](RmanProtocol* p) { return p->GetStatistics(buffer, size, zero); });
    Unpin(e);
    return r;
}

oslStatus RmanTask::GetStatusText(RmanHandle handle, char* buffer, int size)
{
    oslStatus r = OSL_NOT_FOUND;
    RmanSessionEntry* e = Pin(handle, OSL_NOT_FOUND, OSL_ACCESS_DENIED, &r);
    if (!e)
        return r;
    r = WithProtocol(e, [&](RmanProtocol* p) { return p->GetStatusText(buffer, size); });
    Unpin(e);
    return r;
}

oslStatus RmanTask::ListSessions(RmanSessionList* list)
{
    if (!list)
        return OSL_BAD_PARAMETER;
    std::lock_guard<oslOrderedMutex> hold(m_lock);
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
