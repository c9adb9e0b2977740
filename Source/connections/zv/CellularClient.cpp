/*
 * Keeps a terminal's numbered message link to its base and the sessions that run over it. Open,
 * close and send calls queue messages; a LinkEvent handles the received message, hands at most one
 * segment to the link and then delivers to the application. Queued segments stay with their
 * message until acknowledged, so lost data can be cut again from the same bytes. m_tqh marks the
 * first message not yet wholly handed over, and code that changes m_queue has to keep it right.
 * The automatic client at the end gets its radio address from the base.
 */
#include "connections/zv/CellularClient.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "connections/RmanDebug.h"
#include "connections/zv/Cell802Frame.h"
#include "connections/zv/Cellular802Timer.h"

// Client traces sit one level above the code's own: errors 2, state and session events 3, freed segments 4.
#define CLOG(level, ...) ClientLog((level) + 1, __VA_ARGS__)

namespace zv {

namespace {
// The client's traces are lines of their own.
void ClientLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The newline is added to the format, not to the finished text, so the arguments pass through
// untouched. A format of more than 158 characters is cut and loses its newline.
void ClientLog(int level, const char* format, ...)
{
    char lineFormat[160];
    std::snprintf(lineFormat, sizeof(lineFormat), "%s\n", format);
    va_list args;
    va_start(args, format);
    RmanLogV(RMAN_MOD_CELLULAR802, level, lineFormat, args);
    va_end(args);
}

// Keeps DeliverPending from running inside itself (a receiver that sends from its delivery).
int g_delivering = 0;

MSEG* NewSegment()
{
    MSEG* s = new (std::nothrow) MSEG();
    if (!s)
        CLOG(1, "alloc for MSEG failed");
    return s;
}
}  // namespace

CellularClient::CellularClient() : m_tqh(m_queue.end()) {}

CellularClient::~CellularClient()
{
    FreeQueue();
}

void CellularClient::FreeMessage(CMSG* m)
{
    for (MSEG* s : m->segs)
        delete s;
    delete m;
}

// Clearing the list invalidates m_tqh, so it is set to the end again, which means that nothing
// waits to be sent.
void CellularClient::FreeQueue()
{
    for (CMSG* m : m_queue)
        FreeMessage(m);
    m_queue.clear();
    m_tqh = m_queue.end();
}

// List iterators have no order, so this walks from m_tqh to the end. False means the message has
// been handed over completely, and it is false for each message once m_tqh is at the end.
bool CellularClient::AtOrAfterTqh(std::list<CMSG*>::iterator it)
{
    for (auto i = m_tqh; i != m_queue.end(); ++i)
        if (i == it)
            return true;
    return false;
}

void CellularClient::StartLinkInitTimer()
{
    if (m_timer)
        m_timer->Start(LINKINIT_SLOT, m_linkInitMs);
}

void CellularClient::StopLinkInitTimer()
{
    if (m_timer)
        m_timer->Stop(LINKINIT_SLOT);
}

// A session's address is its slot number in the top four bits over the low twelve bits of the
// radio address: radio 0x0123 gives slot 2 the address 0x2123. Receivers get the slot back with
// address >> 12. Slot 0 uses the radio address unchanged.
void CellularClient::SetAddresses()
{
    m_sessions[0].address = m_radio;
    for (int i = 1; i < SLOTS; ++i)
        m_sessions[i].address = static_cast<uint16_t>((m_radio & 0x0FFF) | (i << 12));
}

int CellularClient::Attach(const ClientConfig& config, CellRmsgReceiver* link)
{
    if (!link)
        return 3;
    m_linkInitMs = config.linkInitTimeoutMs;
    m_ackWindow = config.ackWindow;
    // Kept in the units of m_fr and m_ar, whose frame number sits in the high four bits: a window
    // of 2 becomes 0x20. A setting of 16 would wrap to 0 and stop all queued traffic.
    m_sendWindow = static_cast<uint8_t>(config.sendWindow * 16);
    m_radio = config.radioAddress;
    m_link = link;
    m_attached = true;
    ResetLink();
    return 0;
}

// Queued messages are lost, so open and opening sessions are reported to the application as reset
// and wait in ABORTED for CloseSession. A closing session is freed at once, because the
// acknowledgement that would have freed it can no longer come.
void CellularClient::ResetLink()
{
    FreeQueue();
    m_sessions[0].address = m_radio;
    m_sessions[0].type = 0;
    m_sessions[0].state = FREE;
    SetAddresses();
    bool any = false;
    for (int i = 1; i < SLOTS; ++i) {
        Session& s = m_sessions[i];
        if (s.state == OPENING) {
            s.pending |= PEND_RESET;
            any = true;
        } else if (s.state == OPEN) {
            s.received.clear();
            s.pending |= PEND_RESET;
            any = true;
        } else if (s.state == CLOSING) {
            s.state = FREE;
        }
    }
    if (any)
        DeliverPending();
    m_state = UNLINKED;
}

int CellularClient::SetDeliverCallback(DeliverFn fn)
{
    m_deliver = fn;
    return 0;
}

int CellularClient::SetLinkAddress(uint8_t type, const uint8_t* bytes, uint8_t length)
{
    if (!bytes || length > sizeof(m_linkAddress))
        return 9;
    CLOG(2, "Setting CClient Link Address");
    m_linkAddressType = type;
    std::memcpy(m_linkAddress, bytes, length);
    m_linkAddressLength = length;
    m_linkAddressPresent = true;
    return 0;
}

// m_busy means that an opportunity has been asked for or is being used. It is set before the call,
// so that a link that answers from inside LinkRequest has the last word on it. LinkEvent clears it
// when there is nothing more to do.
void CellularClient::RequestOpportunity()
{
    m_busy = true;
    LinkRecord r;
    r.code = REQ_OPPORTUNITY;
    if (m_link)
        m_link->LinkRequest(&r);
}

int CellularClient::QueueControl(int slot, const uint8_t* data, int length)
{
    CMSG* m = new (std::nothrow) CMSG();
    if (!m) {
        CLOG(1, "alloc CMSG failed");
        return 2;
    }
    m->adr = m_sessions[slot].address;
    m->type = m_sessions[slot].type;
    m->sts = MSG_CONTROL | MSG_NUMBERED;
    m->data.assign(data, data + length);
    // An end iterator stays at the end after push_back, so if everything was already handed over
    // m_tqh must be moved to the new message, or it would never be sent. The test has to come
    // before the push.
    const bool tqhAtEnd = m_tqh == m_queue.end();
    m_queue.push_back(m);
    if (tqhAtEnd)
        m_tqh = std::prev(m_queue.end());
    return 0;
}

// A terminal number of 0 asks for no particular terminal: it skips the duplicate check, goes out
// as 0xFFFF and is replaced by the number in the open reply. The slot only leaves FREE once the
// open message is queued, so a failed call takes no slot.
int CellularClient::OpenSession(uint16_t terminal, uint8_t group, uint8_t appType, uint8_t options, int* slot)
{
    if (!m_attached || !m_deliver)
        return 15;
    if (terminal != 0) {
        for (int i = 1; i < SLOTS; ++i) {
            const Session& s = m_sessions[i];
            // A session that is still closing does not block a new one to the same terminal; the
            // new one gets another slot.
            if (s.state == FREE || s.state == CLOSING || s.terminal != terminal || s.type != appType)
                continue;
            if (s.state == OPENING || s.state == OPEN) {
                CLOG(1, "app->sess open failure, tn:%d already open", terminal);
                return 3;
            }
            if (s.state == ABORTED) {
                CLOG(1, "app->sess open failed, tn:%d needs to be closed first.", terminal);
                return 3;
            }
            CLOG(1, "app->sess open failure, tn:%d Unknown State", terminal);
            return 1;
        }
    }
    int free = 0;
    // Slot 0 is the control session and is never given out, which lets 0 stand for no free slot.
    for (int i = 1; i < SLOTS && !free; ++i)
        if (m_sessions[i].state == FREE)
            free = i;
    if (!free) {
        CLOG(1, "app->sess open failure, tn:%d max session reached", terminal);
        return 6;
    }
    Session& s = m_sessions[free];
    s.received.clear();
    s.type = appType;
    s.options = options;
    s.terminal = terminal ? terminal : 0xFFFF;
    s.group = group;
    s.pending = 0;
    s.screen = false;
    uint8_t open[6] = {8, 0, appType, static_cast<uint8_t>(group & 7), 0, 0};
    Put16(open + 4, s.terminal);
    if (QueueControl(free, open, sizeof(open)) != 0) {
        CLOG(1, "app->sess open failure, no memory for fm_open");
        return 2;
    }
    s.confirmed = 0;
    s.state = OPENING;
    if (slot)
        *slot = free;
    CLOG(2, "app->sess(%d,%04x) open type:%x mask:%x", free, s.address, appType, options);
    // Without a link the open message just waits in the queue; a warm link start sends it, while a
    // cold one discards it and reports the session as reset.
    if (m_state == LINKED && !m_busy)
        RequestOpportunity();
    return 0;
}

// Closing an open session takes a round trip: the slot stays CLOSING until ProcessAck sees the
// close message acknowledged, or an abort or a link reset frees it. An aborted session has nothing
// to tell the base and is freed here. Closing a free or closing slot succeeds without effect.
int CellularClient::CloseSession(int slot)
{
    if (slot < 1 || slot >= SLOTS) {
        CLOG(1, "app->sess close failure, invalid handle:%d", slot);
        return 3;
    }
    Session& s = m_sessions[slot];
    if (s.state == FREE || s.state == CLOSING) {
        CLOG(1, "app->sess close, handle not open:%d", slot);
        return 0;
    }
    s.received.clear();
    if (s.state == ABORTED) {
        s.state = FREE;
        return 0;
    }
    const uint8_t close[4] = {9, 0, 0, 0};
    if (QueueControl(slot, close, sizeof(close)) != 0) {
        CLOG(1, "app->sess close failure, no memory for fm_close");
        return 2;
    }
    s.state = CLOSING;
    CLOG(2, "app->sess(%d,%04x) closing", slot, s.address);
    if (!m_busy)
        RequestOpportunity();
    return 0;
}

// Sending is allowed before the open reply has come. The message is then queued without asking for
// an opportunity, and NextSegment holds it until the session is confirmed. A length of 0 is valid
// and goes out as one empty last segment.
int CellularClient::Send(int slot, const uint8_t* data, uint32_t length)
{
    if (slot < 1 || slot >= SLOTS || m_sessions[slot].state == FREE || m_sessions[slot].state == CLOSING) {
        CLOG(1, "app->sess send failure, invalid handle:%d", slot);
        return 3;
    }
    Session& s = m_sessions[slot];
    // The length segment carries the rest of the message in 16 bits.
    if (length > 0xFFFF || (length && !data)) {
        CLOG(1, "app->sess send failure, invalid handle:%d", slot);
        return 3;
    }
    CMSG* m = new (std::nothrow) CMSG();
    if (!m) {
        CLOG(1, "app->sess(%d,%04x) send failure, no memory for CMSG", slot, s.address);
        return 2;
    }
    m->adr = s.address;
    m->type = s.type;
    m->sts = static_cast<uint8_t>(MSG_NUMBERED | ((s.options & OPT_CONFIRM) ? MSG_LINK_ACK : 0));
    if (length)
        m->data.assign(data, data + length);
    const bool tqhAtEnd = m_tqh == m_queue.end();
    m_queue.push_back(m);
    if (tqhAtEnd)
        m_tqh = std::prev(m_queue.end());
    CLOG(2, "app->sess(%d,%04x) send size:%d", slot, s.address, static_cast<int>(length));
    if (!m_busy && s.state == OPEN)
        RequestOpportunity();
    return 0;
}

// From now on AppendReceived marks each piece as complete, so it is delivered without waiting for
// the rest. The setting lasts until OpenSession uses the slot again.
int CellularClient::SetScreenSession(int slot)
{
    if (slot < 1 || slot >= SLOTS)
        return 3;
    m_sessions[slot].screen = true;
    return 0;
}

MSEG* CellularClient::MakeLinkInit(uint8_t fmid)
{
    MSEG* s = NewSegment();
    if (!s)
        return nullptr;
    // Each warm request gets a new serial, so that ReceiveMessage can tell a late answer to an
    // earlier request from the current one. The segment belongs to no message, and LinkEvent
    // deletes it after sending.
    if (fmid == 4)
        ++m_warmSerial;
    const uint8_t data[6] = {fmid, 0, static_cast<uint8_t>(fmid == 3 ? 1 : m_warmSerial), m_model, 0, 0};
    std::memcpy(s->own, data, sizeof(data));
    s->buf = s->own;
    s->size = sizeof(data);
    s->mode = fmid == 3 ? 0xE6 : 0xA6;
    s->adr = m_radio;
    return s;
}

// Cuts the next segment from a message and leaves it in the message's list. With 1000 bytes and a
// room of 400 the calls give a length segment (0x29) announcing 1000, two pieces (0x2B) of 400 and
// a last piece (0x2A) of 200. Data segments point into m->data, so that must not change while
// segments exist.
MSEG* CellularClient::NextSegment(CMSG* m, uint16_t room)
{
    MSEG* s = nullptr;
    if (!(m->sts & MSG_CONTROL)) {
        const int slot = m->adr >> 12;
        // Data waits for the open reply. NextTransmission only looks at the message at m_tqh, so
        // whatever is queued behind this one waits too, whichever session it belongs to.
        if (!m_sessions[slot].confirmed)
            return nullptr;
        const uint16_t rest = static_cast<uint16_t>(m->data.size() - m->off);
        if (!(s = NewSegment()))
            return nullptr;
        if (rest <= room) {
            s->mode = 0x2A;
            s->size = rest;
            s->buf = m->data.data() + m->off;
            // Only the last piece asks for the link's acknowledgement, which is why LinkAck looks
            // at the last segment of a message.
            s->lck = m->sts & MSG_LINK_ACK;
        } else if (!(m->sts & MSG_LENGTH_SENT)) {
            s->mode = 0x29;
            Put16(s->own, rest);
            s->buf = s->own;
            s->size = 2;
            m->sts |= MSG_LENGTH_SENT;
        } else {
            s->mode = 0x2B;
            s->size = room;
            s->buf = m->data.data() + m->off;
        }
    } else {
        if (!(s = NewSegment()))
            return nullptr;
        s->mode = 0x2E;
        s->size = static_cast<uint16_t>(m->data.size());
        s->buf = m->data.data();
        s->lck = m->sts & MSG_LINK_ACK;
    }
    s->adr = m->adr;
    s->off = m->off;
    m->segs.push_back(s);
    // The length segment carries none of the message's bytes, so the offset stays where it is.
    if (s->mode != 0x29)
        m->off = static_cast<uint16_t>(m->off + s->size);
    return s;
}

// Picks one segment in order of urgency: a link initialisation that is due, then queued data
// within the send window, then a bare acknowledgement. Null means that there is nothing to send,
// no room or no memory.
MSEG* CellularClient::NextTransmission(uint16_t room)
{
    if (room == 0)
        return nullptr;
    MSEG* s = nullptr;
    if (m_state == COLD_DUE || m_state == WARM_DUE) {
        const bool cold = m_state == COLD_DUE;
        s = MakeLinkInit(cold ? 3 : 4);
        if (!s)
            return nullptr;
        m_state = cold ? COLD_SENT : WARM_SENT;
    } else if (m_state == LINKED) {
        // The unsigned 8-bit difference counts the frames in flight across the wrap: m_fr 0x10 and
        // m_ar 0xF0 give 0x20, two frames, so a window of 2 is full.
        if (m_tqh != m_queue.end() && (*m_tqh)->ready && static_cast<uint8_t>(m_fr - m_ar) < m_sendWindow) {
            CMSG* m = *m_tqh;
            // The message stays at m_tqh until its last piece or its single control segment is
            // cut, so the next call goes on with the same message.
            s = NextSegment(m, room);
            if (s && (s->mode == 0x2A || s->mode == 0x2E))
                ++m_tqh;
        }
        // Other segments carry the receive number along, so a bare acknowledgement is made only
        // when nothing else goes out and m_ackWindow messages are unacknowledged. m_fh 1 and m_ah
        // 14 count as 3.
        if (!s && ((m_fh - m_ah) & 0x0F) >= m_ackWindow) {
            if (!(s = NewSegment()))
                return nullptr;
            s->mode = 0x20;
            s->adr = m_radio;
        }
        if (!s)
            return nullptr;
    } else {
        return nullptr;
    }
    // The timer also guards ordinary data: if the acknowledgement does not come in time,
    // LinkInitTimeout starts the link again.
    if (s->mode != 0x20)
        StartLinkInitTimer();
    // The number is raised before use, so the first numbered segment after a cold start is 0x10.
    if (s->mode & MM_NUMBERED)
        m_fr = static_cast<uint8_t>(m_fr + 0x10);
    if (s->mode == 0xE6)
        m_fh = m_ah = m_fr = m_ar = 0;
    // The high half numbers this segment and the low half acknowledges the last message received,
    // so after this line nothing is left to acknowledge. The reset for a cold request has to come
    // before it.
    s->num = static_cast<uint8_t>((m_fr & 0xF0) | (m_fh & 0x0F));
    m_ah = m_fh;
    return s;
}

// The order matters: the received message may change the link state, acknowledge segments or open
// a session, and the segment chosen afterwards already follows from that. Delivery comes last,
// when m_busy is settled, so that a Send from the callback can ask for a new opportunity.
int CellularClient::LinkEvent(const LinkRecord& event)
{
    if (!m_attached)
        return 15;
    m_busy = true;
    int r = 0;
    if (event.message && event.messageLength >= 4) {
        const uint8_t* h = event.message;
        CLOG(3, "prot->cell %04x.%02x.%02x size:%d", Get16(h), h[3], h[2], event.messageLength);
        r = ReceiveMessage(event.message, event.messageLength);
    }
    switch (event.code) {
    case EV_LINK_ACK:
        LinkAck(event.address);
        break;
    case EV_RECEIVED:
        break;
    case EV_RESET:
        // The comparison depends on the order of the state values: a link that has got as far as
        // WARM_DUE is restarted warm, an earlier state starts cold.
        m_state = m_state >= WARM_DUE ? WARM_DUE : COLD_DUE;
        break;
    default:
        return 3;
    }
    MSEG* s = NextTransmission(event.room);
    if (s) {
        LinkRecord req;
        // The result of ReceiveMessage, 3 for an accepted numbered message and 4 for one out of
        // sequence, travels to the link in place of REQ_SEND.
        req.code = r ? static_cast<uint32_t>(r) : REQ_SEND;
        req.segment = s;
        CLOG(3, "cell->prot %04x.%02x.%02x size:%d", s->adr, s->num, s->mode, s->size);
        // Copied before the call, because a numbered segment may be acknowledged and freed while
        // the link handles it.
        const uint8_t mode = s->mode;
        if (m_link)
            m_link->LinkRequest(&req);
        // A segment deleted here is gone as soon as LinkRequest returns, so the link must not keep
        // the pointer. A numbered one stays with its message until ProcessAck or a restart frees
        // it.
        if (!(mode & (MM_NUMBERED | MM_NO_ACK)))
            delete s;
    } else if (((m_tqh == m_queue.end() && m_state != COLD_DUE && m_state != WARM_DUE) || r != 0) &&
               ((m_fh - m_ah) & 0x0F) < m_ackWindow) {
        // Reached only when no segment was sent and no acknowledgement is due. If a message waits
        // behind a full window or an unconfirmed session, and the received message gave no result
        // code, m_busy stays set.
        m_busy = false;
    }
    DeliverPending();
    return 0;
}

// Puts the link back to the request that is due, cold or warm. If an opportunity is already under
// way, the next LinkEvent sends the request.
void CellularClient::LinkInitTimeout()
{
    m_state = m_state <= COLD_SENT ? COLD_DUE : WARM_DUE;
    if (!m_busy)
        RequestOpportunity();
}

// Compares the base's status with the last one seen. Another identity calls for a cold start, the
// same identity with another serial for a warm one. The first status restarts an established link
// warm, and starts an earlier state cold only if a link address is set. The request itself goes
// out in the same LinkEvent.
void CellularClient::BaseStatus(uint8_t serial, uint8_t identity)
{
    if (!m_statusSeen) {
        if (m_state >= WARM_DUE)
            m_state = WARM_DUE;
        else if (m_linkAddressPresent)
            m_state = COLD_DUE;
    } else if (identity != m_lastIdentity) {
        m_state = COLD_DUE;
    } else if (serial != m_lastSerial) {
        m_state = WARM_DUE;
    }
    m_statusSeen = true;
    m_lastSerial = serial;
    m_lastIdentity = identity;
}

// Expects at least the four header bytes, which LinkEvent checks: address, mode and number.
// Returns 3 for an accepted numbered message, 4 for one out of sequence and 0 for anything else,
// including messages that are dropped.
int CellularClient::ReceiveMessage(const uint8_t* message, int length)
{
    const uint16_t adr = Get16(message);
    const uint8_t mm = message[2];
    const uint8_t num = message[3];
    const uint8_t* data = message + 4;
    const int size = length - 4;
    // One of the client's own segments has come back, so it must be handled before the checks
    // meant for the base's messages.
    if (mm & MM_OWN) {
        HandleReturned(message, length);
        return 0;
    }
    if ((mm & MM_CONTROL) && size >= 4 && data[0] == 10 && !(mm & MM_INIT)) {
        BaseStatus(data[2], data[3]);
        return 0;
    }
    // While an initialisation is pending only a matching reply passes, and once linked a late
    // reply is refused, so an old answer cannot reset the numbers of a running link.
    switch (m_state) {
    case COLD_SENT:
        if ((mm & 0xC4) != 0xC4) {
            CLOG(1, "cellmsg rejected, cinit reply pending");
            return 0;
        }
        break;
    case WARM_SENT:
        if ((mm & 0x84) != 0x84) {
            CLOG(1, "cellmsg rejected, init reply pending");
            return 0;
        }
        if (!(mm & MM_COLD) && (size < 3 || data[2] != m_warmSerial)) {
            CLOG(1, "winit rejected, old snum");
            return 0;
        }
        break;
    case LINKED:
        if (mm & MM_INIT) {
            CLOG(1, "init rejected, not pending");
            return 0;
        }
        break;
    default:
        CLOG(1, "msg rejected, unlinked");
        return 0;
    }
    const uint8_t savedFh = m_fh;
    if (mm & MM_NUMBERED) {
        // Numbers run modulo 16: after 15 the next one expected is 0. A repeated or skipped
        // message changes nothing.
        if ((num & 0x0F) != ((m_fh + 1) & 0x0F)) {
            CLOG(1, "bad msg num fr:%02x ar:%02x fh:%02x ah:%02x", m_fr, m_ar, m_fh, m_ah);
            return 4;
        }
        m_fh = num & 0x0F;
    }
    if (!(mm & (MM_COLD | MM_NO_ACK)) && ProcessAck(num & 0xF0) != 0) {
        // The message is dropped because of its bad acknowledgement, so its number is given back;
        // otherwise it would be acknowledged without having been handled.
        m_fh = savedFh;
        return 0;
    }
    const int slot = adr >> 12;
    // A base answers a link initialisation on the control session at address 0, where the request came from,
    // or at the radio address the terminal held before it; peers differ, so both are heard.
    const bool known =
        m_sessions[slot].address == adr || (slot == 0 && (mm & MM_INIT) && (adr == 0 || adr == m_radio));
    if (size > 0 && known) {
        if (!(mm & MM_CONTROL)) {
            // Data for a session that is not open is dropped, but its number stays taken, so the
            // base sees it acknowledged.
            if (m_sessions[slot].state == OPEN) {
                if (AppendReceived(slot, message, length) != 0 && (mm & MM_NUMBERED))
                    m_fh = static_cast<uint8_t>((m_fh - 1) & 0x0F);
            } else {
                CLOG(1, "sess:%04x sts:%d", adr, m_sessions[slot].state);
            }
        } else {
            HandleControl(slot, message, length);
        }
    }
    return (mm & MM_NUMBERED) ? 3 : 0;
}

// Frees the segments covered by an acknowledgement and the messages that are thereby finished.
// With m_ar 0xE0, m_fr 0x20 and ackno 0x10, d is 0x30: segments 0xF0, 0x00 and 0x10 are freed and
// 0x20 stays. An ackno beyond what was sent is refused before anything changes.
int CellularClient::ProcessAck(uint8_t ackno)
{
    const uint8_t d = static_cast<uint8_t>((ackno - m_ar) & 0xF0);
    if (static_cast<uint8_t>(m_fr - m_ar) < d) {
        CLOG(1, "cell ack invalid ackno:%02x frno:%02x", ackno, m_fr);
        return 3;
    }
    // The timer runs on while other segments are still unacknowledged.
    if (ackno == m_fr)
        StopLinkInitTimer();
    const uint8_t oldAr = m_ar;
    m_ar = ackno;
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        CMSG* m = *it;
        // The message at m_tqh may lose acknowledged segments but must stay, since part of it is
        // still unsent. Nothing behind it has been sent, so the walk ends there.
        const bool last = AtOrAfterTqh(it);
        if (m->sts & MSG_NUMBERED) {
            while (!m->segs.empty()) {
                MSEG* s = m->segs.front();
                if (static_cast<uint8_t>((s->num & 0xF0) - oldAr) > d || (s->num & 0xF0) == oldAr)
                    break;
                CLOG(3, "cell ack %04x.%02x free'd", s->adr, s->num);
                m->segs.pop_front();
                delete s;
            }
        }
        if (last)
            break;
        if ((m->sts & MSG_NUMBERED) && m->segs.empty()) {
            const int slot = m->adr >> 12;
            Session& s = m_sessions[slot];
            const bool sessionExists = s.address == m->adr && s.state != FREE;
            // LinkAck clears MSG_LINK_ACK when it has reported the message, so the application
            // hears of it once, from whichever acknowledgement comes first.
            if ((m->sts & MSG_LINK_ACK) && sessionExists && !(m->sts & MSG_CONTROL) && (s.options & OPT_CONFIRM))
                s.pending |= PEND_LINK_ACK;
            if ((m->sts & MSG_CONTROL) && !m->data.empty() && m->data[0] == 9 && s.state == CLOSING &&
                s.address == m->adr) {
                s.state = FREE;
                CLOG(2, "sess(%d,%04x) closed", slot, s.address);
            }
            it = m_queue.erase(it);
            FreeMessage(m);
            continue;
        }
        ++it;
    }
    return 0;
}

// Rewinds the queue to a segment the link could not deliver. That segment and all later ones are
// dropped, and the offsets go back to where they began, so that NextTransmission cuts them again
// in the same order. Returned unnumbered segments just become due again.
void CellularClient::HandleReturned(const uint8_t* message, int length)
{
    const uint8_t mm = message[2];
    const uint8_t num = message[3];
    if (mm & MM_NUMBERED) {
        for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
            CMSG* m = *it;
            auto seg = m->segs.begin();
            for (; seg != m->segs.end() && (*seg)->num != num; ++seg) {
            }
            if (seg == m->segs.end())
                continue;
            m_tqh = it;
            // One below the returned number, so the next segment gets that number again: 0x35
            // gives 0x20, and 0x05 wraps to 0xF0.
            m_fr = static_cast<uint8_t>((num - 0x10) & 0xF0);
            m->off = (*seg)->off;
            while (seg != m->segs.end()) {
                // If the length announcement is among the dropped segments it has to be sent again
                // before the data.
                if ((*seg)->mode == 0x29)
                    m->sts &= static_cast<uint8_t>(~MSG_LENGTH_SENT);
                delete *seg;
                seg = m->segs.erase(seg);
            }
            // The first later message without segments has not been started, and neither has
            // anything behind it.
            for (auto later = std::next(it); later != m_queue.end() && !(*later)->segs.empty(); ++later) {
                CMSG* l = *later;
                l->off = l->segs.front()->off;
                for (MSEG* s : l->segs) {
                    if (s->mode == 0x29)
                        l->sts &= static_cast<uint8_t>(~MSG_LENGTH_SENT);
                    delete s;
                }
                l->segs.clear();
            }
            return;
        }
        CLOG(1, "discard ret, not in que");
    } else if (mm == 0xE6) {
        if (m_state == COLD_SENT)
            m_state = COLD_DUE;
        else
            CLOG(1, "discard ret cinit, wrong state");
    } else if (mm == 0xA6) {
        if (m_state == WARM_SENT)
            m_state = WARM_DUE;
        else
            CLOG(1, "discard ret winit, wrong state");
    } else if (mm == 0x20) {
        // Sets the count of unacknowledged messages back to exactly m_ackWindow, which makes the
        // acknowledgement due again: m_fh 2 with a window of 3 gives 15, and 2 - 15 modulo 16 is
        // 3.
        m_ah = static_cast<uint8_t>((m_fh - m_ackWindow) & 0x0F);
    } else {
        CLOG(1, "discard ret, not handled");
    }
    (void)length;
}

// A cold start keeps nothing: numbers return to 0, the queue is emptied and sessions in use are
// marked for a reset report, which DeliverPending makes at the end of the LinkEvent. Then the
// control session is opened. An automatic reply without a radio address is ignored, and the link
// stays as it was.
int CellularClient::ColdReply(uint16_t newRadio, bool automatic)
{
    if (automatic) {
        if (newRadio == 0) {
            CLOG(1, "cell AINIT - no radio addr");
            return 0;
        }
        m_radio = newRadio;
        CLOG(2, "cell->FM_AINIT(tnum:%d)", newRadio);
    }
    StopLinkInitTimer();
    m_fh = m_ah = m_fr = m_ar = 0;
    CLOG(2, "%s", m_state == WARM_SENT ? "cell linked warm -> cold" : "cell linked cold -> cold");
    FreeQueue();
    // Has to come before QueueControl, which copies the session's address into the message.
    if (automatic)
        SetAddresses();
    for (int i = 1; i < SLOTS; ++i) {
        Session& s = m_sessions[i];
        if (s.state == OPENING || s.state == OPEN) {
            if (s.state == OPEN)
                s.received.clear();
            s.pending |= PEND_RESET;
        } else if (s.state == CLOSING) {
            s.state = FREE;
        }
    }
    m_state = LINKED;
    m_sessions[0].type = 0;
    uint8_t open[6] = {8, 0, 0, 0, 0xFF, 0xFF};
    if (QueueControl(0, open, sizeof(open)) != 0) {
        CLOG(1, "bad alloc for ctrl sess open");
        m_sessions[0].state = FREE;
        return 2;
    }
    m_sessions[0].state = OPENING;
    return 0;
}

// A warm start keeps sessions and queue. Unacknowledged segments are dropped and each message goes
// back to its first unacknowledged byte; with m_ar 0x30 and m_fr 0x50 the first one sent again is
// 0x40. The length flag is cleared so that the remaining length is announced anew.
void CellularClient::WarmReply()
{
    StopLinkInitTimer();
    CLOG(2, "cell linked warm -> warm");
    m_fr = m_ar;
    m_ah = m_fh;
    for (CMSG* m : m_queue) {
        if (!m->segs.empty())
            m->off = m->segs.front()->off;
        for (MSEG* s : m->segs)
            delete s;
        m->segs.clear();
        m->sts &= static_cast<uint8_t>(~MSG_LENGTH_SENT);
    }
    m_tqh = m_queue.begin();
    m_state = LINKED;
}

void CellularClient::HandleControl(int slot, const uint8_t* message, int length)
{
    const uint8_t* data = message + 4;
    const int size = length - 4;
    Session& s = m_sessions[slot];
    switch (data[0]) {
    case 3:
        ColdReply(0, false);
        break;
    case 4:
        WarmReply();
        break;
    case 5:
        if (s.state == OPENING || s.state == OPEN) {
            s.received.clear();
            s.pending |= PEND_RESET;
            CLOG(2, "sess(%d,%04x) aborted", slot, s.address);
        } else if (s.state == CLOSING) {
            s.state = FREE;
        } else {
            CLOG(1, "sess(%d,%04x) abort rejected", slot, s.address);
        }
        break;
    case 8:
        // The reply carries the terminal number, which replaces the 0xFFFF of a session opened
        // without one. Setting confirmed releases the data queued in the meantime.
        if (s.state == OPENING && size >= 6) {
            s.state = OPEN;
            s.confirmed = 1;
            s.terminal = Get16(data + 4);
            // The session was closed before its open reply came. It still has to be confirmed, or
            // data queued ahead of the close message would block the queue in NextSegment.
            CLOG(2, "sess(%d,%04x) opened", slot, s.address);
        } else if (s.state == CLOSING && !s.confirmed) {
            s.confirmed = 1;
            CLOG(2, "sess(%d,%04x) close before open reply", slot, s.address);
        } else {
            CLOG(1, "sess(%d,%04x) sts:%02x bad open reply", slot, s.address, s.state);
        }
        break;
    case 15:
        if (size >= 4) {
            Broadcast b;
            b.type = data[2];
            b.data.assign(data + 4, data + size);
            m_broadcasts.push_back(std::move(b));
        }
        break;
    default:
        CLOG(1, "unexpected fmid = %x", data[0]);
        break;
    }
}

// The link's acknowledgement names only an address, so it is credited to the oldest completely
// handed over message of that session that still waits for one. Clearing both marks lets the next
// acknowledgement go to the next message.
int CellularClient::LinkAck(uint16_t address)
{
    const int slot = address >> 12;
    if (m_sessions[slot].address != address)
        return 3;
    for (auto it = m_queue.begin(); it != m_queue.end() && !AtOrAfterTqh(it); ++it) {
        CMSG* m = *it;
        if (m->adr != address || !(m->sts & MSG_LINK_ACK))
            continue;
        if (m->segs.empty()) {
            CLOG(1, "LinkAck CMSG with no MSEG sts:%x", m->sts);
            return 4;
        }
        if (!m->segs.back()->lck)
            continue;
        Session& s = m_sessions[slot];
        if (!(m->sts & MSG_CONTROL) && s.state == OPEN && (s.options & OPT_CONFIRM))
            s.pending |= PEND_LINK_ACK;
        m->sts &= static_cast<uint8_t>(~MSG_LINK_ACK);
        m->segs.back()->lck = 0;
        return 0;
    }
    return 4;
}

int CellularClient::AppendReceived(int slot, const uint8_t* message, int length)
{
    const uint8_t mm = message[2];
    // Pieces are joined by the MM_MORE flag and not by an announced length, so a message without
    // data can be dropped here.
    if (!(mm & MM_DATA))
        return 0;
    Session& s = m_sessions[slot];
    Received r;
    r.data.assign(message + 4, message + length);
    r.complete = s.screen || !(mm & MM_MORE);
    s.received.push_back(std::move(r));
    return 0;
}

void CellularClient::Deliver(int slot, const uint8_t* data, uint16_t size)
{
    Session& s = m_sessions[slot];
    if (!data && !s.pending)
        return;
    DeliveryRecord r;
    r.slot = static_cast<uint8_t>(slot);
    r.pending = s.pending;
    if (s.pending & PEND_RESET) {
        r.type = 'A';
        // The state changes before the callback, so the application may call CloseSession from
        // inside it and get the slot back at once.
        s.state = ABORTED;
    } else if (s.pending) {
        r.type = 0;
    } else {
        r.type = 'H';
    }
    r.data = data;
    r.size = size;
    // Cleared before the callback, so that an event raised during it is kept for the next
    // delivery.
    s.pending = 0;
    CLOG(2, "sess(%d,%04x)->app mm:%02x size:%d", slot, s.address, r.pending, size);
    if (m_deliver)
        m_deliver(r);
}

void CellularClient::DeliverPending()
{
    // What is left by a nested call stays marked or queued. The counter is shared by all clients,
    // so a delivery in one also holds back the others.
    if (g_delivering)
        return;
    ++g_delivering;
    for (int i = 1; i < SLOTS; ++i) {
        Session& s = m_sessions[i];
        // Events go out before data, so the application hears of a reset or an acknowledgement
        // first.
        if (s.pending)
            Deliver(i, nullptr, 0);
        size_t pendingSize = 0;
        size_t incomplete = 0;
        for (auto it = s.received.begin(); it != s.received.end();) {
            if (!it->complete) {
                pendingSize += it->data.size();
                ++incomplete;
                ++it;
                continue;
            }
            std::vector<uint8_t> joined;
            if (incomplete) {
                joined.reserve(pendingSize + it->data.size());
                auto first = it;
                // Steps back over the incomplete pieces just in front of this one: pieces of 400,
                // 400 and 200 bytes, the last one complete, are delivered as one message of 1000.
                std::advance(first, -static_cast<long>(incomplete));
                for (auto j = first; j != it; ++j)
                    joined.insert(joined.end(), j->data.begin(), j->data.end());
                joined.insert(joined.end(), it->data.begin(), it->data.end());
                s.received.erase(first, it);
            } else {
                joined.swap(it->data);
            }
            it = s.received.erase(it);
            pendingSize = 0;
            incomplete = 0;
            // A joined message longer than a session takes in one piece is cut at 16 bits: the length
            // segment announces at most that much.
            Deliver(i, joined.data(), static_cast<uint16_t>(joined.size() > 0xFFFF ? 0xFFFF : joined.size()));
            // The callback may have closed the session, which empties the list and makes the
            // iterator invalid.
            if (s.state != OPEN)
                break;
        }
    }
    while (!m_broadcasts.empty()) {
        // Taken off the queue before any callback runs. Type 3 goes to each open session that
        // asked for broadcasts, other types only to sessions of the same type.
        Broadcast b = std::move(m_broadcasts.front());
        m_broadcasts.pop_front();
        for (int i = 1; i < SLOTS; ++i) {
            Session& s = m_sessions[i];
            if (s.state == OPEN && (s.options & OPT_BROADCAST) && (b.type == 3 || b.type == s.type)) {
                s.pending |= PEND_BROADCAST;
                Deliver(i, b.data.data(), static_cast<uint16_t>(b.data.size()));
            }
        }
    }
    --g_delivering;
}

bool CellularClient::FirstSession(bool* open, uint16_t* terminal, uint8_t* type)
{
    m_iterator = 0;
    return NextSession(open, terminal, type);
}

// The step comes before the read, so a walk skips the control session in slot 0. Free slots are
// returned too, with what their last use left in them. The position is kept in the client, so two
// walks cannot overlap.
bool CellularClient::NextSession(bool* open, uint16_t* terminal, uint8_t* type)
{
    if (++m_iterator >= SLOTS)
        return false;
    const Session& s = m_sessions[m_iterator];
    *open = s.state == OPEN;
    *terminal = s.terminal;
    *type = s.type;
    return true;
}

// The numbers and queue counts belong to the whole link and are the same for each slot. Slot 0
// also writes every queued message and its segments to the trace.
int CellularClient::DumpSession(char* buffer, int size, int slot)
{
    if (!buffer || size <= 0 || slot < 0 || slot >= SLOTS)
        return 3;
    const Session& s = m_sessions[slot];
    int waiting = 0;
    for (auto it = m_tqh; it != m_queue.end(); ++it)
        ++waiting;
    std::snprintf(buffer, static_cast<size_t>(size),
                  "fr:%02x ar:%02x\n\rfh:%02x ah:%02x\n\rca:%x tn:%d sts:%x\n\rtyp:%x msk:%x Q:%x\n\rAcQ:%d TxQ:%d\n\r",
                  m_fr, m_ar, m_fh, m_ah, s.address, s.terminal, s.state, s.type, s.options,
                  static_cast<unsigned>(s.received.size()), static_cast<int>(m_queue.size()), waiting);
    if (slot == 0) {
        CLOG(0, "&AQ:%lx TQH:%lx TQT:%lx", 0ul, 0ul, 0ul);
        for (CMSG* m : m_queue) {
            CLOG(0, "rdy:%d adr:%x typ:%d", m->ready, m->adr, m->type);
            CLOG(0, "sts:%x siz:%d off:%d", m->sts, static_cast<int>(m->data.size()),
                    m->off);
            for (MSEG* g : m->segs)
                CLOG(0, "\tadr:%x sts:%x lck:%d siz:%d off:%d num:%x", g->adr, g->mode,
                        g->lck, g->size, g->off, g->num);
        }
    }
    return 0;
}

// Without a link address the first base status does not start a cold link, so SetLinkAddress
// should come before it.
AutoCellularClient::AutoCellularClient()
{
    m_linkAddressPresent = false;
}

int AutoCellularClient::Attach(const ClientConfig& config, CellRmsgReceiver* link)
{
    // The radio address comes from the base, not from the settings.
    ClientConfig own = config;
    own.radioAddress = m_radio;
    return CellularClient::Attach(own, link);
}

// Both requests carry the link address from byte 10 on, so the segment's own buffer must hold 10
// bytes plus the longest address; an address of 6 bytes makes a request of 16. The warm request
// also names the current radio address for the base to confirm.
MSEG* AutoCellularClient::MakeLinkInit(uint8_t fmid)
{
    MSEG* s = NewSegment();
    if (!s)
        return nullptr;
    uint8_t* d = s->own;
    const uint8_t n = m_linkAddressLength;
    if (fmid == 3) {
        // The request comes from address 0, and so does the base's answer: until it is given, the control
        // session has no address of its own (an address given before is void once the link starts cold).
        m_sessions[0].address = 0;
        const uint8_t head[10] = {0x11, 0, 1, m_model, 0, 0, 0, 0, m_linkAddressType, n};
        std::memcpy(d, head, sizeof(head));
        std::memcpy(d + 10, m_linkAddress, n);
        s->size = static_cast<uint16_t>(10 + n);
        s->mode = 0xE6;
    } else {
        ++m_warmSerial;
        const uint8_t head[6] = {0x12, 0, m_warmSerial, m_model, 0, 0};
        std::memcpy(d, head, sizeof(head));
        Put16(d + 6, m_radio);
        d[8] = m_linkAddressType;
        d[9] = n;
        std::memcpy(d + 10, m_linkAddress, n);
        s->size = static_cast<uint16_t>(10 + n);
        s->mode = 0xA6;
    }
    s->buf = s->own;
    s->adr = 0;
    return s;
}

void AutoCellularClient::HandleControl(int slot, const uint8_t* message, int length)
{
    const uint8_t* data = message + 4;
    const int size = length - 4;
    switch (data[0]) {
    case 0x11:
        if (size >= 8)
            ColdReply(Get16(data + 6), true);
        break;
    case 0x12: {
        if (size < 8)
            break;
        const uint16_t received = Get16(data + 6);
        CLOG(2, "cell->FM_SWITCH(tnum:%d, rcv:%d)", m_radio, received);
        // The base still knows the terminal by the same radio address, so sessions and queue can
        // go on. With any other address a cold request becomes due, and it can go out in the same
        // LinkEvent.
        if (received == m_radio) {
            m_sessions[0].address = m_radio;
            WarmReply();
        } else {
            m_state = COLD_DUE;
        }
        break;
    }
    // This client sends 0x11 and 0x12, so the plain replies are refused here before the base class
    // could act on them.
    case 3:
    case 4:
        CLOG(1, "unexpected fmid = %x", data[0]);
        break;
    default:
        CellularClient::HandleControl(slot, message, length);
        break;
    }
}

}  // namespace zv
