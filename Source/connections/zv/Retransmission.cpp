/*
 * Keeps one frame at a time in flight and repeats it until its acknowledgement arrives, while
 * acknowledging and passing on the frames that come in. Send stores the frame and starts the
 * timer; Timeout only marks it due, Retry sends it again, and Receive matches the acknowledgement
 * by sequence number, frees the slot and tells the client interface. Reset drops the frame and
 * closes the socket, which Receive reopens after a pause. Timer, statistics, round-trip estimator
 * and client interface come from the shared stack state.
 */
#include "connections/zv/Retransmission.h"

#include <cstring>

#include "connections/RmanDebug.h"
#include "connections/zv/C802Stack.h"
#include "connections/zv/Cell802Frame.h"
#include "connections/zv/Cell802ReTx.h"
#include "connections/zv/Cell802Socket.h"
#include "connections/zv/CellClientInterface.h"

#define ZLOG(level, ...) RmanLog(RMAN_MOD_CELLULAR802, level, __VA_ARGS__)

using namespace zv;

Retransmission::Retransmission()
{
    m_socket = Cell802ChooseSocket();
    Cell802State().linkSocket = m_socket;
    if (m_socket)
        m_socket->Open();
}

Retransmission::~Retransmission()
{
    if (m_socket) {
        m_socket->Close();
        delete m_socket;
    }
}

int Retransmission::Init()
{
    C802Stack& st = Cell802State();
    if (st.timer)
        st.timer->SetReceiver(ACK_SLOT, this);
    uint8_t mac[6];
    wchar_t name[260];
    int r = 4;
    // Six tries with 500 ms between them, so up to 2.5 s of sleep; whatever code the last failure
    // gave, the caller sees 4.
    for (int attempt = 0; attempt < 6; ++attempt) {
        if ((r = GetAdapterMac(mac, name, 260)) == 0)
            break;
        if (attempt < 5 && st.timer)
            st.timer->Sleep(500);
    }
    if (r != 0)
        return 4;
    std::memcpy(m_ownMac, mac, 6);
    if (st.cci)
        st.cci->SetOwnMac(mac);
    return 0;
}

uint8_t* Retransmission::GetBuffer(int size)
{
    // The frame in flight may lie in this buffer and is repeated from there, so lending it now
    // could let a caller overwrite it.
    if (m_inFlight) {
        ZLOG(3, "C> RXM: pkt get buffer denied\n");
        return nullptr;
    }
    if (size > FRAME_MAX)
        return nullptr;
    return m_buffer;
}

int Retransmission::Send(uint8_t* frame, int length, bool ackRequest, bool close)
{
    if (m_inFlight || !frame || length < FRAME_HEADER || length > FRAME_MAX) {
        ZLOG(3, "C> RXM: pkt send denied\n");
        return 0;
    }
    // Only the pointer is kept, so the frame must stay intact until its acknowledgement or a
    // Reset.
    m_frame = frame;
    m_length = static_cast<uint16_t>(length);
    m_sequence = frame[17];
    m_retries = 0;
    m_retryDue = false;
    m_ackAddress = ackRequest ? Get16(frame + 18) : 0;
    m_closePending = close;
    m_inFlight = true;
    // A link initialisation resets the link first: its frame waits until the socket is open again, so that its
    // first transmission reaches the base and its acknowledgement measures the round trip.
    m_held = m_reopenDue;
    if (!m_held)
        Transmit();
    return length;
}

void Retransmission::Transmit()
{
    C802Stack& st = Cell802State();
    // The round trip counts from here, not from Send, so time spent held for the reopening is left
    // out.
    m_sendTime = Cell802Tick();
    const uint32_t timeout = st.retx ? st.retx->Timeout(0) : 1000;
    ZLOG(4, "C> RXM: Tx(%d) pkt seq %02x tmo %d\n", m_length, m_sequence, static_cast<int>(timeout));
    if (!m_socket || m_socket->Send(m_frame, m_length) != 0)
        ZLOG(1, "C> RXM: pkt send fail\n");
    if (st.timer)
        st.timer->Start(ACK_SLOT, timeout);
}

void Retransmission::Timeout(int)
{
    C802Stack& st = Cell802State();
    std::lock_guard<oslOrderedRecursiveMutex> lock(st.lock);
    if (!m_inFlight) {
        ZLOG(2, "C> RXM: ack timeout no pkt\n");
        return;
    }
    // With the link down the frame is not marked due, so no repeat is sent or counted; the timer
    // just looks again in 500 ms.
    if (!st.linkUp) {
        ZLOG(4, "C> RXM: ack timeout no link\n");
        if (st.timer)
            st.timer->Start(ACK_SLOT, 500);
        return;
    }
    ZLOG(9, "C> RXM: Tx retry pending\n");
    m_retryDue = true;
}

void Retransmission::Retry()
{
    C802Stack& st = Cell802State();
    if (!m_retryDue)
        return;
    if (!m_inFlight) {
        ZLOG(2, "C> RXM: ack timeout no pkt\n");
        m_retryDue = false;
        return;
    }
    // Every repeat is counted; there is no limit on them, so the statistics are where a dead base shows.
    if (st.stats)
        ++st.stats->xr;
    // Stops at 255, since a wrap to 0 would make Receive take the acknowledgement for that of a
    // first transmission and measure a round trip from it.
    if (m_retries < 0xFF)
        ++m_retries;
    const uint32_t timeout = st.retx ? st.retx->Timeout(m_retries) : 1000;
    ZLOG(4, "C> RXM: Tx retry seq %02x tmo %d\n", m_sequence, static_cast<int>(timeout));
    // The destination is rewritten, so a repeat follows a SetBaseMac made after the frame was
    // built.
    std::memcpy(m_frame, m_baseMac, 6);
    if (!m_socket || m_socket->Send(m_frame, m_length) != 0)
        ZLOG(1, "C> RXM: pkt send fail\n");
    m_retryDue = false;
    if (st.timer)
        st.timer->Start(ACK_SLOT, timeout);
}

void Retransmission::OpenSocketWhenDue()
{
    // The signed difference copes with a wrapping tick: with m_reopenAt at 0x10 and the tick at
    // 0xFFFFFFF0 it is -32, so not yet due.
    if (m_reopenDue && static_cast<int32_t>(Cell802Tick() - m_reopenAt) >= 0) {
        m_reopenDue = false;
        if (m_socket)
            m_socket->Open();
        if (m_held) {
            m_held = false;
            Transmit();
        }
    }
}

void Retransmission::Receive(uint8_t* buffer, int size, bool* closePending)
{
    C802Stack& st = Cell802State();
    if (closePending)
        *closePending = m_closePending;
    // A nested call from one of the handlers below ends here. Each later exit must clear the flag,
    // or no frame would be read again.
    if (m_receiving)
        return;
    m_receiving = true;
    OpenSocketWhenDue();
    if (m_resetRequested) {
        m_resetRequested = false;
        if (st.cci)
            st.cci->Reset();
        m_receiving = false;
        return;
    }
    const int n = m_socket && !m_reopenDue ? m_socket->Recv(buffer, size) : 0;
    if (n <= 0) {
        m_receiving = false;
        return;
    }
    const FrameView v = CheckFrame(buffer, n, st.protocolType);
    if (v.kind == FRAME_BAD) {
        if (st.stats)
            ++st.stats->bad;
        ZLOG(2, "C> RXM: rx bad frame(%d)\n", n);
    } else if (SameMac(buffer, BROADCAST_MAC)) {
        ZLOG(4, "C> RXM: rx bropkt(%d) seq %02x\n", n, buffer[17]);
        if (st.cci)
            st.cci->Rx(buffer, n);
    } else if (SameMac(buffer, m_ownMac)) {
        if (v.kind == FRAME_LINK_ACK) {
            if (!m_inFlight) {
                ZLOG(3, "C> RXM: bad ack seq %02x inactive", v.sequence);
            } else if (v.sequence != m_sequence) {
                ZLOG(3, "C> RXM: bad ack seq %02x last %02x", v.sequence, m_sequence);
            } else {
                if (st.stats)
                    ++st.stats->ra;
                if (st.timer)
                    st.timer->Stop(ACK_SLOT);
                if (st.retx) {
                    // After a repeat it is unclear which transmission was acknowledged, so the
                    // estimator is told of the retry and given no time.
                    if (m_retries == 0) {
                        const uint32_t rtt = Cell802Tick() - m_sendTime;
                        // A round trip of 70000 is passed as 65535; the cast alone would turn it
                        // into 4464.
                        st.retx->Update(static_cast<uint16_t>(rtt > 0xFFFF ? 0xFFFF : rtt), false);
                        ZLOG(4, "C> RXM: rx ack seq %02x rtt %d, var %u, aveRTT %u\n", v.sequence,
                             static_cast<int>(rtt), st.retx->RttVar(), st.retx->Srtt());
                    } else {
                        st.retx->Update(0, true);
                        ZLOG(4, "RXM: rx ack seq %02x retry %d, var %u, aveRTT %u\n", v.sequence, m_retries,
                             st.retx->RttVar(), st.retx->Srtt());
                    }
                }
                m_closePending = false;
                if (closePending)
                    *closePending = false;
                // The address is saved and the slot freed before Acked runs, so a frame sent from
                // inside that call is accepted and its state is not wiped afterwards.
                const uint16_t address = m_ackAddress;
                m_inFlight = false;
                m_retryDue = false;
                m_frame = nullptr;
                m_length = 0;
                m_retries = 0;
                m_ackAddress = 0;
                if (st.cci)
                    st.cci->Acked(address);
            }
        } else {
            ZLOG(4, "C> RXM: rx unipkt(%d) seq %02x txack\n", n, v.sequence);
            // The acknowledgement goes out before Rx handles the frame, so handling time does not
            // lengthen the sender's wait.
            uint8_t ack[LINK_HEADER];
            BuildLinkAck(ack, buffer, st.protocolType);
            if (m_socket)
                m_socket->Send(ack, LINK_HEADER);
            if (st.stats)
                ++st.stats->xa;
            if (st.cci)
                st.cci->Rx(buffer, n);
        }
    } else {
        ZLOG(2, "C> RXM: rx bad addr\n");
    }
    m_receiving = false;
}

void Retransmission::Reset()
{
    C802Stack& st = Cell802State();
    if (m_socket)
        m_socket->Close();
    // While this is set, Receive reads nothing and Send holds its frame for OpenSocketWhenDue.
    m_reopenDue = true;
    m_reopenAt = Cell802Tick() + RESET_PAUSE_MS;
    if (st.timer)
        st.timer->Stop(ACK_SLOT);
    m_frame = nullptr;
    m_length = 0;
    m_retries = 0;
    m_ackAddress = 0;
    m_retryDue = false;
    m_inFlight = false;
    m_held = false;
    m_closePending = false;
}

void Retransmission::SetBaseMac(const uint8_t* mac) { std::memcpy(m_baseMac, mac, 6); }
