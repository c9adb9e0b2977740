/*
 * Opens a client session on the shared 802.ZV stack, hands it the host's data and closes it again
 * on destruction. The constructor keeps the slot it gets in m_sessionId and enters the receiver
 * under the same slot; 0 there means no session. Poll drives the shared stack, so the destructor
 * calls it to bring its own close to an end. Work on the client and the receiver table runs under
 * the stack's lock.
 */
#include "connections/zv/Cell802Protocol.h"

#include <chrono>
#include <new>
#include <thread>

#include "connections/RmanDebug.h"
#include "connections/RmanSshFactory.h"
#include "connections/zv/C802Stack.h"
#include "connections/zv/CellularClient.h"
#include "connections/zv/Retransmission.h"

#define ZLOG(level, ...) RmanLog(RMAN_MOD_CELLULAR802, level, __VA_ARGS__)

namespace {
RmanProtocol* Create(uint16_t terminal, uint8_t group, int appType, uint8_t openFlags, RmanAPI_Receiver* receiver)
{
    // Null means out of memory. A session that could not be opened still comes back as an object,
    // with m_sessionId 0, and its Send then returns OSL_ERROR.
    return new (std::nothrow) Cell802Protocol(terminal, group, appType, openFlags, receiver);
}
}  // namespace

void Cell802Protocol::Register() { RmanRegister802Factory(&Create); }

Cell802Protocol::Cell802Protocol(uint16_t terminal, uint8_t group, int appType, uint8_t openFlags,
                                 RmanAPI_Receiver* receiver)
    : m_terminal(terminal), m_appType(appType), m_openFlags(openFlags), m_receiver(receiver)
{
    InitCellularStack();
    C802Stack& st = Cell802State();
    std::lock_guard<oslOrderedRecursiveMutex> lock(st.lock);
    if (!st.client)
        return;
    uint8_t options = 0;
    if (openFlags & 0x02)
        options |= zv::OPT_BROADCAST;
    if (openFlags & 0x01)
        options |= zv::OPT_CONFIRM;
    int slot = 0;
    // Slot 0 counts as a failure even when the call reports success, because m_sessionId uses 0
    // for no session.
    if (st.client->OpenSession(terminal, group, static_cast<uint8_t>(appType), options, &slot) != 0 || slot == 0) {
        ZLOG(1, "r>Error in Cell802Protocol: Could not open session, tnum %d type %d\n", terminal, appType);
        return;
    }
    m_sessionId = slot;
    st.receivers[slot] = receiver;
    if (appType == 1 || appType == 2)
        st.client->SetScreenSession(slot);
}

Cell802Protocol::~Cell802Protocol()
{
    if (!m_sessionId)
        return;
    C802Stack& st = Cell802State();
    int r;
    {
        std::lock_guard<oslOrderedRecursiveMutex> lock(st.lock);
        // No message of the base reaches this receiver any more, whatever happens to the close.
        if (st.receivers[m_sessionId] == m_receiver)
            st.receivers[m_sessionId] = nullptr;
        // Without a client the result is 15, which takes the error path below and skips the wait.
        r = st.client ? st.client->CloseSession(m_sessionId) : 15;
    }
    if (r != 0) {
        ZLOG(1, "r>Error %d in ~Cell802Protocol: Could not close session, tnum %d type %d\n", r, m_terminal,
             m_appType);
        return;
    }
    // Poll finds the closing session through m_closingSlot, since m_sessionId is cleared here and
    // Send refuses from then on.
    m_closingSlot = m_sessionId;
    m_sessionId = 0;
    m_closePending = true;
    // Poll leaves m_closePending as it is when there is no retransmission layer, so the loop then
    // runs its full 50 rounds of 100 ms, about 5 seconds.
    for (int round = 1; round <= CLOSE_ROUNDS; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(CLOSE_ROUND_MS));
        Poll();
        if (!m_closePending)
            return;
        ZLOG(2, "r>Waiting for ack in ~Cell802Protocol ... %d\n", round);
    }
    ZLOG(1, "r>Error in ~Cell802Protocol: Never received ack for close\n");
}

oslStatus Cell802Protocol::Poll()
{
    C802Stack& st = Cell802State();
    std::lock_guard<oslOrderedRecursiveMutex> lock(st.lock);
    if (!st.retransmission)
        return OSL_ERROR;
    bool closePending = false;
    st.retransmission->Receive(m_buffer, sizeof(m_buffer), &closePending);
    // A close still queued behind another frame is pending too, until the base has taken it.
    m_closePending = closePending ||
                     (m_closingSlot && st.client && st.client->SessionState(m_closingSlot) == zv::CLOSING);
    st.retransmission->Retry();
    return OSL_OK;
}

oslStatus Cell802Protocol::Send(const char* data, int length, int type)
{
    if (!m_sessionId || type != RMAN_MSG_SESSION || length < 0)
        return OSL_ERROR;
    oslStatus r;
    {
        C802Stack& st = Cell802State();
        std::lock_guard<oslOrderedRecursiveMutex> lock(st.lock);
        r = st.client ? static_cast<oslStatus>(st.client->Send(m_sessionId, reinterpret_cast<const uint8_t*>(data),
                                                               static_cast<uint32_t>(length)))
                      : OSL_SERVICE_UNAVAILABLE;
    }
    // The stack lock taken above is released by now, so this method does not hold it while the
    // receiver runs.
    if (m_openFlags & RMAN_OPEN_CONFIRM)
        m_receiver->ToSession(RMAN_MSG_SESSION, nullptr, 0);
    return r;
}

oslStatus Cell802Protocol::GetStatistics(char* buffer, int size, int zero)
{
    const oslStatus r = Cell802StatisticsText(buffer, size);
    // Counters are cleared after their text was written, so a failed call leaves them to be read
    // again.
    if (r == OSL_OK && zero)
        Cell802ResetStatistics();
    return r;
}

oslStatus Cell802Protocol::GetStatusText(char* buffer, int size)
{
    return Cell802SessionStatus(m_sessionId, buffer, size);
}
