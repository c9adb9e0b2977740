/*
 * Sits between the 802.ZV client and the retransmission layer: it turns the client's segments into
 * link frames and checked incoming frames into client events. m_outstanding marks a frame in
 * flight: LinkRequest sets it, and Acked clears it, moves the send sequence on and offers the
 * client room for the next segment. Beacons reveal the base's MAC and keep the link up by
 * restarting a timer. The timer callbacks take the stack lock themselves, while the methods use
 * the shared state without locking it.
 */
#include "connections/zv/CellClientInterface.h"

#include <cstring>

#include "connections/RmanDebug.h"
#include "connections/zv/C802Stack.h"
#include "connections/zv/Cell802Frame.h"
#include "connections/zv/Cellular802Timer.h"
#include "connections/zv/Retransmission.h"

#define ZLOG(level, ...) RmanLog(RMAN_MOD_CELLULAR802, level, __VA_ARGS__)

namespace zv {

namespace {
// The timer calls a plain function, so the interface is looked up in the shared state, under the
// lock, and an expiry with no interface there does nothing.
void BeaconCallback(int)
{
    C802Stack& st = Cell802State();
    std::lock_guard<oslOrderedRecursiveMutex> lock(st.lock);
    if (st.cci)
        st.cci->BeaconTimeout();
}

void LinkInitCallback(int)
{
    C802Stack& st = Cell802State();
    std::lock_guard<oslOrderedRecursiveMutex> lock(st.lock);
    if (st.cci)
        st.cci->LinkInitTimeout();
}
}  // namespace

CellClientInterface::CellClientInterface() = default;

int CellClientInterface::Init(uint16_t radioAddress)
{
    C802Stack& st = Cell802State();
    if (st.timer) {
        st.timer->SetCallback(BEACON_SLOT, &BeaconCallback);
        st.timer->SetCallback(LINKINIT_SLOT, &LinkInitCallback);
    }
    m_radioAddress = radioAddress;
    if (!st.client)
        return 15;
    ClientConfig config;
    config.linkInitTimeoutMs = 10000;
    config.ackWindow = 4;
    config.sendWindow = 8;
    config.radioAddress = radioAddress;
    return st.client->Attach(config, this);
}

void CellClientInterface::SetOwnMac(const uint8_t* mac)
{
    std::memcpy(m_ownMac, mac, 6);
    if (Cell802State().client)
        Cell802State().client->SetLinkAddress(0, mac, 6);
}

// Returns 2 when a segment gets no buffer or exceeds m_room. A request that is ignored returns 0,
// just like one that was handed on.
int CellClientInterface::LinkRequest(LinkRecord* request)
{
    C802Stack& st = Cell802State();
    if (request->code == REQ_OPPORTUNITY) {
        // The client is offered room while the link is up and no frame is in flight. Otherwise the
        // request lapses here, and Acked makes the next offer.
        if (!m_outstanding && st.linkUp && st.client) {
            ZLOG(4, "CCI: lssreq ssize->cell\n");
            LinkRecord ev;
            ev.code = EV_RECEIVED;
            ev.room = m_room;
            st.client->LinkEvent(ev);
        }
        return 0;
    }
    if (request->code < REQ_SEND || request->code > REQ_SEND_OUT_OF_ORDER || !request->segment)
        return 0;
    const MSEG* s = request->segment;
    const int n = s->size;
    uint8_t* f = st.retransmission ? st.retransmission->GetBuffer(n + FRAME_HEADER) : nullptr;
    if (!f || n > m_room) {
        ZLOG(1, "C> CCI: pkt alloc(%d) failed\n", n + FRAME_HEADER);
        return 2;
    }
    std::memcpy(f, m_baseMac, 6);
    std::memcpy(f + 6, m_ownMac, 6);
    Put16(f + 12, st.protocolType);
    // The length field counts the four bytes at 18 to 21 as well as the data, so 10 bytes of data
    // give 14.
    Put16(f + 14, static_cast<uint16_t>(n + 4));
    f[16] = FLAG_MESSAGE;
    f[17] = m_txSequence;
    Put16(f + 18, s->adr);
    f[20] = s->mode;
    f[21] = s->num;
    if (n)
        std::memcpy(f + FRAME_HEADER, s->buf, static_cast<size_t>(n));
    if (s->mode & MM_INIT) {
        st.retransmission->Reset();
        m_outstanding = false;
        if (st.stats)
            ++st.stats->xi;
        // The reset handed the buffer back; take it again with the frame built in it.
        f = st.retransmission->GetBuffer(n + FRAME_HEADER);
        // m_outstanding is still clear on this way out, so a failed initialisation does not block
        // later offers of room.
        if (!f)
            return 2;
    } else if (st.stats) {
        ++st.stats->xm;
    }
    m_outstanding = true;
    ZLOG(4, "C> CCI: Tx(%d) seq %02x %s\n", n + FRAME_HEADER, m_txSequence, s->lck ? "ackreq" : "");
    // A control segment whose first data byte is 9 is passed on as a close. Testing n first keeps
    // buf from being read for an empty segment.
    const bool close = n > 0 && s->buf[0] == 9 && (s->mode & MM_CONTROL);
    st.retransmission->Send(f, n + FRAME_HEADER, s->lck != 0, close);
    return 0;
}

void CellClientInterface::Rx(const uint8_t* frame, int length)
{
    C802Stack& st = Cell802State();
    ZLOG(5, "C> CCI: rx pkt(%d)\n", length);
    const FrameView v = CheckFrame(frame, length, 0);
    const uint8_t* message = nullptr;
    int messageLength = 0;
    if (v.kind == FRAME_BEACON) {
        if (st.stats)
            ++st.stats->rb;
        // An ignored beacon is counted, but it changes neither the base's MAC nor the link state,
        // and it does not restart the timer.
        if (v.beaconFlags & BEACON_IGNORE)
            return;
        if (v.beaconCarriesStatus && st.stats) {
            st.stats->bootnum[0] = v.linkSerial;
            st.stats->bootnum[1] = v.startupIdentity;
        }
        std::memcpy(m_baseMac, frame + 6, 6);
        if (st.retransmission)
            st.retransmission->SetBaseMac(m_baseMac);
        if (st.stats) {
            std::memcpy(st.stats->baseMac, m_baseMac, 6);
            std::memcpy(st.stats->terminalMac, m_ownMac, 6);
        }
        // Each accepted beacon sets the time allowed until the next one; if that runs out,
        // BeaconTimeout takes the link down.
        if (st.timer)
            st.timer->Start(BEACON_SLOT, v.beaconIntervalMs);
        st.linkUp = true;
        if (!v.beaconCarriesStatus)
            return;
        message = v.message;
        messageLength = v.messageLength;
    } else if (v.kind == FRAME_DATA) {
        // Data is taken from the base named by the last accepted beacon, so frames of a former
        // base are dropped.
        if (!SameMac(frame + 6, m_baseMac)) {
            ZLOG(4, "C> CCI: rx stale MAC\n");
            return;
        }
        // A link initialisation restarts the base's numbering, whether or not one of ours is waiting for it.
        if (v.message[2] & MM_INIT) {
            ZLOG(4, "C> CCI: rx init\n");
        } else if (v.sequence != static_cast<uint8_t>(m_rxSequence + 1)) {
            // The expected number wraps at 8 bits: after ff comes 00. The cast is needed, since
            // the sum is an int and would be 256 there. A repeated frame fails this test too and
            // does not reach the client twice.
            ZLOG(4, "C> CCI: Filter seqnum %02x last %02x\n", v.sequence, m_rxSequence);
            return;
        }
        if (st.stats)
            ++st.stats->rm;
        m_rxSequence = v.sequence;
        message = v.message;
        messageLength = v.messageLength;
    } else {
        if (v.kind == FRAME_BAD && st.stats)
            ++st.stats->bad;
        return;
    }
    if (!st.client)
        return;
    LinkRecord ev;
    ev.code = EV_RECEIVED;
    // Room 0 tells the client not to send now: the message is delivered, but a frame of ours still
    // awaits its acknowledgement.
    ev.room = m_outstanding ? 0 : m_room;
    ev.message = message;
    ev.messageLength = messageLength;
    ZLOG(4, "C> CCI: msg(%d)->cell %s\n", messageLength, ev.room ? "poll" : "");
    st.client->LinkEvent(ev);
}

void CellClientInterface::Acked(uint16_t address)
{
    C802Stack& st = Cell802State();
    m_outstanding = false;
    // The number moves on at the acknowledgement and not at the send, so the next new frame is the
    // first to carry it.
    ++m_txSequence;
    if (!st.client)
        return;
    LinkRecord ev;
    // With an address the client learns which session's segment was acknowledged; with address 0
    // the event just offers room.
    ev.code = address ? EV_LINK_ACK : EV_RECEIVED;
    ev.address = address;
    ev.room = m_room;
    st.client->LinkEvent(ev);
}

void CellClientInterface::Reset()
{
    C802Stack& st = Cell802State();
    if (st.timer)
        st.timer->Stop(BEACON_SLOT);
    // The link is marked down before the client hears of the reset, so a request for room made in
    // response gets no offer.
    st.linkUp = false;
    if (st.retransmission)
        st.retransmission->Reset();
    m_outstanding = false;
    if (st.client) {
        LinkRecord ev;
        ev.code = EV_RESET;
        st.client->LinkEvent(ev);
    }
}

void CellClientInterface::BeaconTimeout()
{
    C802Stack& st = Cell802State();
    // Expiry has two stages. The first marks the link down and starts the out-of-coverage wait;
    // the second, with no accepted beacon in between, asks for a link reset. A beacon during the
    // wait sets linkUp again, and the next expiry starts over at the first stage.
    if (st.linkUp) {
        ZLOG(4, "C> CCI: beacon timeout\n");
        if (st.stats)
            ++st.stats->bt;
        st.linkUp = false;
        if (st.timer)
            st.timer->Start(BEACON_SLOT, OUT_OF_COVERAGE_MS);
    } else {
        ZLOG(4, "C> CCI: out of coverage timeout\n");
        if (st.retransmission)
            st.retransmission->RequestReset();
    }
}

void CellClientInterface::LinkInitTimeout()
{
    ZLOG(4, "C> LinkInit timeout\n");
    if (Cell802State().client)
        Cell802State().client->LinkInitTimeout();
}

}  // namespace zv
