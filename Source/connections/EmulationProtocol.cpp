/*
 * Puts a terminal thread between the radio manager and a host emulation, so that the emulation's
 * start and the session's sends run outside the caller's thread. The first Poll starts
 * TerminalMain, which runs Start, hands over the terminal initialisation and then stays in Serve,
 * taking queued sends one at a time; Send only adds to that queue. Both sides share one Terminal
 * object, whose state and queue change under its lock and which the thread co-owns, so it can
 * outlive the protocol. EndStart has to run before a derived class frees its emulation.
 */
#include "connections/EmulationProtocol.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "connections/RmanDebug.h"
#include "connections/RmanSessionConfig.h"
#include "foundation/osl/oslPlatform.h"

namespace {
std::atomic<RmanEmulationCreateFn> g_emulationFactories[3] = {nullptr, nullptr, nullptr};

std::atomic<RmanEmulationCreateFn>* FactorySlot(int32_t connType)
{
    // The range test and the subtraction rely on the emulation types having consecutive numbers:
    // 100 gives slot 0, 102 gives slot 2. Both callers turn the null for other types into a null
    // result.
    if (connType < RMAN_CONN_EMU_3270 || connType > RMAN_CONN_EMU_2392)
        return nullptr;
    return &g_emulationFactories[connType - RMAN_CONN_EMU_3270];
}
}  // namespace

RmanEmulationCreateFn RmanRegisterEmulationFactory(int32_t connType, RmanEmulationCreateFn fn)
{
    std::atomic<RmanEmulationCreateFn>* slot = FactorySlot(connType);
    // The exchange stores the new function and fetches the old one in a single step, so a
    // registration made at the same time cannot get lost between a read and a write.
    return slot ? slot->exchange(fn) : nullptr;
}

RmanEmulationCreateFn RmanGetEmulationFactory(int32_t connType)
{
    std::atomic<RmanEmulationCreateFn>* slot = FactorySlot(connType);
    return slot ? slot->load() : nullptr;
}

EmulationProtocol::EmulationProtocol(RmanAPI_Receiver* receiver, uint8_t openFlags)
    : m_terminal(std::make_shared<Terminal>())
{
    m_terminal->receiver = receiver;
    m_terminal->openFlags = openFlags;
}

EmulationProtocol::~EmulationProtocol() { EndStart(); }

bool EmulationProtocol::EndStart()
{
    // A second call, such as the base destructor's after the derived one, waits for nothing and
    // repeats the first result.
    if (m_ended)
        return m_endedCleanly;
    m_ended = true;
    Terminal& t = *m_terminal;
    {
        std::lock_guard<oslOrderedMutex> hold(t.lock);
        // This wakes Serve out of its wait. A thread still inside Start notices the state only
        // after Start has returned, which is why the wait below is long.
        t.state = State::Ending;
        t.wake.notify_all();
    }
    if (!m_thread.joinable()) {
        CutOffSession();
        return true;
    }
    bool done;
    {
        std::unique_lock<oslOrderedMutex> hold(t.lock);
        // The predicate tests done, so a thread that finished before this wait began is noticed at
        // once and its notification cannot be missed.
        done = t.ended.wait_for(hold, std::chrono::milliseconds(m_endWaitMs), [&] { return t.done; });
        if (!done)
            t.receiver = nullptr;  // the thread that is left never reaches the session
    }
    CutOffSession();
    if (done) {
        m_thread.join();
        return true;
    }
    osl_ReportThreadLeft("EmulationTerminal", m_endWaitMs);
    // Destroying a std::thread that is still joinable would terminate the process. The detached
    // thread keeps the Terminal alive through its own shared_ptr.
    m_thread.detach();
    m_endedCleanly = false;
    return false;
}

void EmulationProtocol::EmulationName(const char* baseName, int appIndex, char* out, int size)
{
    if (!out || size <= 0)
        return;
    std::snprintf(out, size, "%s", baseName ? baseName : "");
    size_t n = std::strlen(out);
    if (n == 0 || out[n - 1] < '0' || out[n - 1] > '9')
        return;
    // Index 118 turns a last digit 9 into (9 + 2) % 10 = 1. Index 115 turns 0 into -1, because %
    // keeps the sign in C++, and the correction below makes that 9.
    int digit = (out[n - 1] - '0' + (appIndex - 116)) % 10;
    if (digit < 0)
        digit += 10;
    out[n - 1] = static_cast<char>('0' + digit);
}

bool EmulationProtocol::HasStarted()
{
    Terminal& t = *m_terminal;
    std::lock_guard<oslOrderedMutex> hold(t.lock);
    // An empty queue is not enough: busy covers the time when the last send has left the queue but
    // is still with the transport.
    return t.state == State::Running && t.initialised && t.queue.empty() && !t.busy;
}

bool EmulationProtocol::StartFailed()
{
    Terminal& t = *m_terminal;
    std::lock_guard<oslOrderedMutex> hold(t.lock);
    return t.state == State::Failed;
}

oslStatus EmulationProtocol::Poll()
{
    if (!m_inner)
        return OSL_INITIALIZING;
    if (!m_started) {
        // Set before the attempt, so a thread that could not be created is not tried again; later
        // polls find the Failed state instead.
        m_started = true;
        // Has to be stored before the thread is created: the thread reads inner without the lock.
        m_terminal->inner = m_inner;
        try {
            m_thread = std::thread(&EmulationProtocol::TerminalMain, m_terminal, this);
        } catch (...) {
            // No thread: the emulation cannot be served without blocking the radio manager.
            std::lock_guard<oslOrderedMutex> hold(m_terminal->lock);
            m_terminal->state = State::Failed;
            RmanLog(RMAN_MOD_RMANTASK, 0, "r>Emulation's terminal thread could not be started\n");
            return OSL_SERVICE_UNAVAILABLE;
        }
        return OSL_OK;
    }
    {
        Terminal& t = *m_terminal;
        std::lock_guard<oslOrderedMutex> hold(t.lock);
        if (t.state == State::Failed)
            return OSL_SERVICE_UNAVAILABLE;
        // While the emulation is starting or ending, the poll reports success and leaves the
        // transport alone.
        if (t.state != State::Running)
            return OSL_OK;
    }
    return m_inner->Poll();
}

void EmulationProtocol::TerminalMain(std::shared_ptr<Terminal> terminal, EmulationProtocol* self)
{
    osl_ThreadStarted("EmulationProtocol terminal");
    Terminal& t = *terminal;
    bool ending;
    {
        std::lock_guard<oslOrderedMutex> hold(t.lock);
        ending = t.state == State::Ending;
    }
    // The protocol exists until this thread has ended or been given up on; after the start it is no longer
    // used (only the shared state is).
    const oslStatus started = ending ? OSL_OPERATION_CANCELLED : self->Start();
    if (started == OSL_OK) {
        {
            std::lock_guard<oslOrderedMutex> hold(t.lock);
            // Start may have taken seconds, and EndStart may have set Ending meanwhile. That state
            // must not be overwritten: the initialisation is then skipped and Serve returns at
            // once.
            if (t.state == State::Starting) {
                t.state = State::Running;
                t.busy = true;
            }
        }
        if (t.busy) {
            // Called without the lock, so the session can go on queueing sends during the
            // initialisation; they wait until Serve runs.
            t.inner->Send(nullptr, 0, RMAN_MSG_INIT);
            std::lock_guard<oslOrderedMutex> hold(t.lock);
            t.initialised = true;
            t.busy = false;
        }
        Serve(t);
    } else {
        std::lock_guard<oslOrderedMutex> hold(t.lock);
        if (t.state != State::Ending) {
            t.state = State::Failed;
            RmanLog(RMAN_MOD_RMANTASK, 0, "r>Emulation did not start (%s): %u sends answered as failed\n",
                    oslStatusName(started), static_cast<unsigned>(t.queue.size()));
            // The waiting sends were never confirmed, so they stand as failed; the session learns that its
            // connection is lost.
            t.queue.clear();
            t.queuedBytes = 0;
            if (t.receiver)
                t.receiver->ToSession(RMAN_MSG_INIT, nullptr, 0);
        }
    }
    std::lock_guard<oslOrderedMutex> hold(t.lock);
    // Set on every path out of the thread, since EndStart joins only after seeing it.
    t.done = true;
    t.ended.notify_all();
}

void EmulationProtocol::Serve(Terminal& t)
{
    for (;;) {
        Kept next;
        {
            std::unique_lock<oslOrderedMutex> hold(t.lock);
            t.wake.wait(hold, [&] { return !t.queue.empty() || t.state == State::Ending; });
            if (t.state == State::Ending)
                return;  // sends still waiting are dropped unconfirmed: the session is closing
            next = std::move(t.queue.front());
            t.queue.pop_front();
            // The room is given back when the send is taken, not when the transport has finished
            // with it, so the limit counts only waiting bytes.
            t.queuedBytes -= static_cast<uint32_t>(next.data.size());
            t.busy = true;
        }
        // The transport confirms the send once the library took it.
        const oslStatus r = t.inner->Send(next.data.data(), static_cast<int>(next.data.size()), next.type);
        if (r != OSL_OK)
            RmanLog(RMAN_MOD_RMANTASK, 1, "r>Emulation refused a send ('%c', %u bytes): %s\n", next.type,
                    static_cast<unsigned>(next.data.size()), oslStatusName(r));
        std::lock_guard<oslOrderedMutex> hold(t.lock);
        t.busy = false;
    }
}

oslStatus EmulationProtocol::Send(const char* data, int length, int type)
{
    if (!m_inner)
        return OSL_INITIALIZING;
    // The type must fit in one byte, so negative values are refused too. A null pointer is
    // accepted only with length 0.
    if (length < 0 || (length > 0 && !data) || (type & ~0xFF))
        return OSL_BAD_PARAMETER;
    Terminal& t = *m_terminal;
    std::lock_guard<oslOrderedMutex> hold(t.lock);
    if (t.state == State::Failed || t.state == State::Ending)
        return OSL_SERVICE_UNAVAILABLE;
    // With 65000 bytes waiting, a send of 536 just fits the 65536 and one of 537 is refused.
    if (t.queuedBytes + static_cast<uint32_t>(length) > SEND_QUEUE_LIMIT)
        return OSL_OUT_OF_SPACE;
    try {
        t.queue.push_back(Kept{type, std::string(data ? data : "", static_cast<size_t>(length))});
    } catch (...) {
        return OSL_OUT_OF_MEMORY;
    }
    // Raised only after the push succeeded, so running out of memory leaves the count in step with
    // the queue.
    t.queuedBytes += static_cast<uint32_t>(length);
    t.wake.notify_all();
    return OSL_OK;
}

// This call and the ones below go straight to the transport on the caller's thread, bypassing the
// queue.
void EmulationProtocol::SendNullPollResponse()
{
    if (m_inner)
        m_inner->SendNullPollResponse();
}
void EmulationProtocol::OnInitMessage()
{
    if (m_inner)
        m_inner->OnInitMessage();
}
void EmulationProtocol::Reserved5()
{
    if (m_inner)
        m_inner->Reserved5();
}
void EmulationProtocol::OnHostMessage()
{
    if (m_inner)
        m_inner->OnHostMessage();
}
void EmulationProtocol::OnResetMessage()
{
    if (m_inner)
        m_inner->OnResetMessage();
}
void EmulationProtocol::OnBMessage()
{
    if (m_inner)
        m_inner->OnBMessage();
}

oslStatus EmulationProtocol::GetStatistics(char* buffer, int size, int zero)
{
    return m_inner ? m_inner->GetStatistics(buffer, size, zero) : OSL_INITIALIZING;
}

oslStatus EmulationProtocol::GetStatusText(char* buffer, int size)
{
    return m_inner ? m_inner->GetStatusText(buffer, size) : OSL_INITIALIZING;
}
