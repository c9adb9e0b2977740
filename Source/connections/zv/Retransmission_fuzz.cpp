// Fuzz target: the 802.ZV link below the session layer (the frame layer, the retransmission layer and its
// round-trip estimator, with the cellular client above them) against a scripted base. The base beacons, answers
// the terminal's link initialisations and session opens, acknowledges its frames and sends it data, with the
// input choosing timing, order and damage (repeated, out-of-sequence, misnumbered, foreign and raw frames).
// Checked on every step:
//   - every unicast frame the terminal takes is acknowledged once, at once, with the link acknowledgement that
//     matches it; nothing else is acknowledged;
//   - one frame in flight: a new frame goes out only after the last one was acknowledged or the link was reset
//     (or it is a link initialisation, which resets it); a repeat carries the same bytes to the current base;
//   - every frame the terminal sends is well formed and fits;
//   - what the sessions receive is what the base sent them, in order, none twice, nothing changed;
//   - the acknowledgement timeout stays within its bounds and grows with the repeats.
//
// Input: a flags byte (link kind, start RTT), then operations, each a byte and its fields (see Step).
#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "FuzzSupport.h"
#include "NativeZvLink.h"
#include "connections/zv/C802Stack.h"
#include "connections/zv/Cell802Frame.h"
#include "connections/zv/Cell802ReTx.h"
#include "connections/zv/Cell802Socket.h"
#include "connections/zv/CellClientInterface.h"
#include "connections/zv/CellularClient.h"
#include "connections/zv/Retransmission.h"

using namespace zv;

namespace {

using Bytes = std::vector<uint8_t>;

const uint8_t kOwnMac[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
const uint8_t kBaseMac[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0xB0};
const uint8_t kOtherMac[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0xC0};
constexpr uint16_t kType = 2457;
constexpr uint16_t kRadio = 0x0123;

// The link socket: what the terminal sends is kept; what the base sends waits in a queue.
class FakeLink : public Cell802Socket {
public:
    bool Open() override { return false; }
    int Recv(uint8_t* buffer, int size) override
    {
        if (inbox.empty()) {
            return 0;
        }
        Bytes f = inbox.front();
        inbox.pop_front();
        const int n = static_cast<int>(f.size()) < size ? static_cast<int>(f.size()) : size;
        if (n > 0) {
            std::memcpy(buffer, f.data(), static_cast<size_t>(n));
        }
        taken.push_back(Bytes(f.begin(), f.begin() + n));
        sentBeforeRead = sent.size();
        return n;
    }
    int Send(const uint8_t* frame, int length) override
    {
        FUZZ_CHECK(frame != nullptr && length >= LINK_HEADER && length <= FRAME_MAX);
        sent.emplace_back(frame, frame + length);
        return failSends ? 1 : 0;
    }
    int Close() override { return 0; }

    std::deque<Bytes> inbox;
    std::vector<Bytes> sent;
    std::vector<Bytes> taken;  // what the terminal read, in order
    size_t sentBeforeRead = 0; // what had been sent when the last frame was read
    bool failSends = false;
};

FakeLink* g_link = nullptr;
Cell802Socket* MakeLink(bool)
{
    g_link = new FakeLink();
    return g_link;
}

// What the sessions were given.
std::map<int, std::vector<Bytes>>& Delivered()
{
    static std::map<int, std::vector<Bytes>> d;
    return d;
}
int Deliver(const DeliveryRecord& r)
{
    if (r.type == 'H') {
        Delivered()[r.slot].emplace_back(r.data, r.data + r.size);
    }
    return 0;
}

Bytes Frame(const uint8_t* dest, const uint8_t* src, uint8_t flags, uint8_t seq, uint16_t adr, uint8_t mode,
            uint8_t numbers, const Bytes& data)
{
    Bytes f(FRAME_HEADER + data.size());
    std::memcpy(f.data(), dest, 6);
    std::memcpy(f.data() + 6, src, 6);
    Put16(f.data() + 12, kType);
    Put16(f.data() + 14, static_cast<uint16_t>(4 + data.size()));
    f[16] = flags;
    f[17] = seq;
    Put16(f.data() + 18, adr);
    f[20] = mode;
    f[21] = numbers;
    std::copy(data.begin(), data.end(), f.begin() + FRAME_HEADER);
    return f;
}

struct Base {
    uint8_t linkSeq = 0;      // the last link sequence number it sent
    uint8_t frameNo = 0;      // its message numbers (low nibble)
    uint8_t serial = 7, identity = 1;
    uint8_t sessionNumber = 0x40;
    Bytes lastSent;           // its last data frame, for a repeat
    // Per session address, every data segment it sent (damaged ones too, a repeat not again): its payload and
    // whether it ends a message.
    std::map<uint16_t, std::vector<std::pair<Bytes, bool>>> segments;
    std::map<uint16_t, bool> open;
};

struct Rig {
    Base base;
    Bytes inFlight;           // the terminal's last data frame
    bool inFlightDone = true; // acknowledged (or the link reset)
    size_t sentSeen = 0;
    size_t takenSeen = 0;
    std::vector<int> slots;
};

bool IsLinkAck(const Bytes& f) { return f.size() == LINK_HEADER && f[16] == FLAG_LINK_ACK; }

// The terminal's frames since the last look (up to `until`): well formed, from the terminal; data frames one at a
// time.
void CheckSent(Rig& rig, size_t until = SIZE_MAX)
{
    for (; rig.sentSeen < g_link->sent.size() && rig.sentSeen < until; ++rig.sentSeen) {
        const Bytes& f = g_link->sent[rig.sentSeen];
        FUZZ_CHECK(SameMac(f.data() + 6, kOwnMac) || IsLinkAck(f));
        FUZZ_CHECK(Get16(f.data() + 12) == kType);
        if (IsLinkAck(f)) {
            continue;
        }
        FUZZ_CHECK(f.size() >= static_cast<size_t>(FRAME_HEADER) && f[16] == FLAG_MESSAGE);
        FUZZ_CHECK(Get16(f.data() + 14) == f.size() - LINK_HEADER);
        FUZZ_CHECK(f[20] & MM_OWN);
        const bool repeat = !rig.inFlight.empty() && f.size() == rig.inFlight.size() &&
                            std::equal(f.begin() + 6, f.end(), rig.inFlight.begin() + 6);
        if (repeat && !rig.inFlightDone) {
            // A repeat goes to the base the terminal follows now.
            continue;
        }
        FUZZ_CHECK(rig.inFlightDone || (f[20] & MM_INIT));
        rig.inFlight = f;
        rig.inFlightDone = false;
    }
}

// One receive step: the frame the terminal read is acknowledged once when it is a unicast frame it takes.
void Poll(Rig& rig)
{
    C802Stack& st = Cell802State();
    const size_t before = g_link->sent.size();
    CheckSent(rig);
    bool closePending = false;
    uint8_t buffer[FRAME_MAX];
    const size_t readsBefore = g_link->taken.size();
    st.retransmission->Receive(buffer, sizeof buffer, &closePending);
    // A frame the step sent before it read (one that waited for the socket to open again) came first.
    if (g_link->taken.size() > readsBefore) {
        CheckSent(rig, g_link->sentBeforeRead);
    }
    size_t acks = 0;
    Bytes ack;
    for (size_t i = std::max(before, g_link->sentBeforeRead); i < g_link->sent.size(); ++i) {
        if (IsLinkAck(g_link->sent[i])) {
            ++acks;
            ack = g_link->sent[i];
        }
    }
    if (g_link->taken.size() > rig.takenSeen) {
        const Bytes& f = g_link->taken.back();
        rig.takenSeen = g_link->taken.size();
        const FrameView v = CheckFrame(f.data(), static_cast<int>(f.size()), kType);
        const bool unicast = v.kind != FRAME_BAD && SameMac(f.data(), kOwnMac) && v.kind != FRAME_LINK_ACK;
        FUZZ_CHECK(acks == (unicast ? 1u : 0u));
        if (unicast) {
            uint8_t expected[LINK_HEADER];
            BuildLinkAck(expected, f.data(), kType);
            FUZZ_CHECK(std::memcmp(ack.data(), expected, LINK_HEADER) == 0);
            FUZZ_CHECK(SameMac(ack.data(), f.data() + 6) && ack[17] == f[17]);
        }
        // An acknowledgement of the frame in flight ends it (the next frame may go out in the same step).
        if (v.kind == FRAME_LINK_ACK && SameMac(f.data(), kOwnMac) && !rig.inFlight.empty() && !rig.inFlightDone &&
            f[17] == rig.inFlight[17]) {
            rig.inFlightDone = true;
        }
    } else {
        FUZZ_CHECK(acks == 0);
    }
    if (!st.retransmission->InFlight()) {
        rig.inFlightDone = true;  // a link reset cleared it
    }
    st.retransmission->Retry();
    CheckSent(rig);
}

// The base's answer to what the terminal sent last: the link initialisation's reply, the open reply, or an
// acknowledgement of its frame numbers.
void Answer(Rig& rig, uint8_t variant)
{
    Base& b = rig.base;
    if (rig.inFlight.empty()) {
        return;
    }
    const Bytes& t = rig.inFlight;
    const uint16_t adr = Get16(t.data() + 18);
    const uint8_t mode = t[20];
    const uint8_t theirs = t[21] & 0xF0;
    const uint8_t fmid = t.size() > static_cast<size_t>(FRAME_HEADER) ? t[FRAME_HEADER] : 0;
    Bytes data;
    uint8_t replyMode = 0;
    uint8_t numbers = theirs;
    if (mode & MM_INIT) {
        const bool cold = mode & MM_COLD;
        replyMode = cold ? 0xC4 : 0x84;
        data = {static_cast<uint8_t>(cold ? 3 : 4), 0, t.size() > 24u ? t[24] : uint8_t(0), 0, 0, 0};
        b.frameNo = 0;
        numbers = 0;
        b.open.clear();
    } else if ((mode & MM_CONTROL) && fmid == 8) {
        replyMode = MM_NUMBERED | MM_CONTROL;
        b.frameNo = static_cast<uint8_t>((b.frameNo + 1) & 0x0F);
        numbers = static_cast<uint8_t>(theirs | b.frameNo);
        data = {8, 0, 0, 0, 0, ++b.sessionNumber};
        b.open[adr] = true;
    } else if ((mode & MM_CONTROL) && fmid == 9) {
        numbers = static_cast<uint8_t>(theirs | b.frameNo);
        b.open.erase(adr);
    } else {
        numbers = static_cast<uint8_t>(theirs | b.frameNo);
    }
    if (variant & 1) {
        numbers = static_cast<uint8_t>(numbers ^ 0x30);  // a wrong acknowledgement number
    }
    const uint8_t seq = static_cast<uint8_t>(b.linkSeq + 1);
    Bytes f = Frame(kOwnMac, kBaseMac, FLAG_MESSAGE, seq, adr, replyMode, numbers, data);
    b.linkSeq = seq;
    b.lastSent = f;
    g_link->inbox.push_back(f);
}

// A data segment for an open session, numbered in order; it counts once the message it ends is complete.
void SendData(Rig& rig, FuzzBytes& in)
{
    Base& b = rig.base;
    if (b.open.empty()) {
        return;
    }
    auto it = b.open.begin();
    std::advance(it, in.Byte() % b.open.size());
    const uint16_t adr = it->first;
    const uint8_t kind = in.Byte();
    Bytes payload = in.Take(in.Byte() % 200);
    const bool more = kind & 1;
    b.frameNo = static_cast<uint8_t>((b.frameNo + 1) & 0x0F);
    const uint8_t theirs = rig.inFlight.empty() ? 0 : static_cast<uint8_t>(rig.inFlight[21] & 0xF0);
    const uint8_t mode = static_cast<uint8_t>(MM_NUMBERED | MM_DATA | (more ? MM_MORE : 0));
    const uint8_t seq = static_cast<uint8_t>(b.linkSeq + 1);
    Bytes f = Frame(kOwnMac, kBaseMac, FLAG_MESSAGE, seq, adr, mode, static_cast<uint8_t>(theirs | b.frameNo), payload);
    b.linkSeq = seq;
    b.lastSent = f;
    g_link->inbox.push_back(f);
    b.segments[adr].emplace_back(payload, !more);
}

// Damaged or foreign frames, which must change nothing the sessions see.
void SendDamage(Rig& rig, FuzzBytes& in)
{
    Base& b = rig.base;
    const uint8_t kind = in.Byte() % 5;
    switch (kind) {
    case 0:
        if (!b.lastSent.empty()) {
            g_link->inbox.push_back(b.lastSent);  // a repeat: acknowledged again, not delivered again
        }
        break;
    case 1: {
        // Out of sequence: dropped by the frame layer.
        uint8_t seq = static_cast<uint8_t>(b.linkSeq + 2 + in.Byte() % 200);
        const uint16_t adr = b.open.empty() ? kRadio : b.open.begin()->first;
        const Bytes payload = in.Take(8);
        g_link->inbox.push_back(Frame(kOwnMac, kBaseMac, FLAG_MESSAGE, seq, adr, MM_NUMBERED | MM_DATA, 0, payload));
        b.segments[adr].emplace_back(payload, true);
        break;
    }
    case 2: {
        // Misnumbered: taken by the frame layer, dropped by the client.
        const uint8_t seq = static_cast<uint8_t>(b.linkSeq + 1);
        const uint16_t adr = b.open.empty() ? kRadio : b.open.begin()->first;
        const uint8_t wrong = static_cast<uint8_t>((b.frameNo + 2 + in.Byte() % 14) & 0x0F);
        if (((wrong - b.frameNo) & 0x0F) == 1) {
            break;
        }
        const Bytes payload = in.Take(8);
        g_link->inbox.push_back(Frame(kOwnMac, kBaseMac, FLAG_MESSAGE, seq, adr, MM_NUMBERED | MM_DATA, wrong, payload));
        b.segments[adr].emplace_back(payload, true);
        b.linkSeq = seq;
        break;
    }
    case 3: {
        // From another MAC: stale.
        const Bytes payload = in.Take(8);
        g_link->inbox.push_back(Frame(kOwnMac, kOtherMac, FLAG_MESSAGE, static_cast<uint8_t>(b.linkSeq + 1), kRadio,
                                      MM_NUMBERED | MM_DATA, 0, payload));
        b.segments[kRadio].emplace_back(payload, true);
        break;
    }
    default: {
        // Any bytes, addressed to the terminal (but never a message the sessions could take).
        Bytes raw = in.Take(in.Byte());
        if (raw.size() >= 6) {
            std::memcpy(raw.data(), (raw[0] & 1) ? BROADCAST_MAC : kOwnMac, 6);
        }
        if (raw.size() >= static_cast<size_t>(FRAME_HEADER)) {
            raw[20] &= static_cast<uint8_t>(~MM_DATA);
        }
        g_link->inbox.push_back(raw);
        break;
    }
    }
}

void Beacon(Rig& rig, FuzzBytes& in)
{
    Base& b = rig.base;
    const uint8_t v = in.Byte();
    if (v & 0x10) {
        ++b.identity;  // the base restarted: a cold link initialisation follows
    } else if (v & 0x20) {
        ++b.serial;
    }
    Bytes data = {10, 0, b.serial, b.identity, static_cast<uint8_t>(v & 0x0F), static_cast<uint8_t>((v & 0x40) ? 0x80 : 0)};
    g_link->inbox.push_back(Frame(BROADCAST_MAC, kBaseMac, FLAG_BEACON | FLAG_MESSAGE, 0, kRadio, MM_CONTROL, 0, data));
}

// The acknowledgement timeout: within its bounds, growing with the repeats.
void CheckEstimator()
{
    Cell802ReTx* r = Cell802State().retx;
    FUZZ_CHECK(r->Srtt() >= Cell802ReTx::MINIMUM_MS);
    uint32_t previous = 0;
    for (uint8_t retry = 0; retry < 12; ++retry) {
        const uint32_t t = r->Timeout(retry);
        FUZZ_CHECK(t <= Cell802ReTx::MAXIMUM_MS && t >= previous);
        previous = t;
    }
}

// Where a delivered message can end among the segments sent from `from` on: it is the payloads of some of
// them in order (the ones the terminal took), the last one ending a message; the earliest end, past it, is
// returned (none: the size of the list plus one).
size_t MatchMessage(const Bytes& m, const std::vector<std::pair<Bytes, bool>>& segments, size_t from)
{
    const size_t none = segments.size() + 1;
    // next[i]: the first segment index still free once m[0, i) is formed (none: it cannot be formed).
    std::vector<size_t> next(m.size() + 1, none);
    next[0] = from;
    size_t best = none;
    for (size_t i = 0; i <= m.size(); ++i) {
        if (next[i] == none) {
            continue;
        }
        for (size_t k = next[i]; k < segments.size(); ++k) {
            const Bytes& p = segments[k].first;
            if (p.size() > m.size() - i || !std::equal(p.begin(), p.end(), m.begin() + static_cast<long>(i))) {
                continue;
            }
            if (i + p.size() == m.size() && segments[k].second) {
                best = std::min(best, k + 1);
            }
            if (!p.empty()) {
                next[i + p.size()] = std::min(next[i + p.size()], k + 1);
            }
        }
    }
    return best;
}

// What each session got is what the base sent it: each message made of its segments in order, none used
// twice, the messages in the order they were sent.
void CheckDeliveries(Rig& rig)
{
    for (const auto& [slot, got] : Delivered()) {
        const uint16_t adr = static_cast<uint16_t>((kRadio & 0x0FFF) | (slot << 12));
        const std::vector<std::pair<Bytes, bool>>& segments = rig.base.segments[adr];
        size_t at = 0;
        for (const Bytes& m : got) {
            at = MatchMessage(m, segments, at);
            FUZZ_CHECK(at <= segments.size());
        }
    }
}

void Build(uint8_t flags)
{
    C802Stack& st = Cell802State();
    st.protocolType = kType;
    st.config.ndisLink = flags & 1;
    st.stats = new Cell802Statistics();
    st.client = new CellularClient();
    st.client->SetModel(1);
    st.client->SetDeliverCallback(&Deliver);
    st.cci = new CellClientInterface();
    FUZZ_CHECK(st.cci->Init(kRadio) == 0);
    NativeZv_SetAdapterMac(kOwnMac);
    Cell802SetSocketFactory(&MakeLink);
    st.retransmission = new Retransmission();
    FUZZ_CHECK(g_link != nullptr);
    FUZZ_CHECK(st.retransmission->Init() == 0);
    st.retx = (flags & 1) ? static_cast<Cell802ReTx*>(new Cell802ReTx_802ZV()) : new Cell802ReTx_UDPZV();
    st.retx->Reset((flags & 2) ? 100 : 1000);
    st.initialised = true;
}

void TearDown()
{
    C802Stack& st = Cell802State();
    delete st.retx;
    delete st.retransmission;
    delete st.cci;
    delete st.client;
    delete st.stats;
    st.retx = nullptr;
    st.retransmission = nullptr;
    st.cci = nullptr;
    st.client = nullptr;
    st.stats = nullptr;
    st.linkSocket = nullptr;
    st.linkUp = false;
    st.initialised = false;
    g_link = nullptr;
    Delivered().clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzBytes in(data, size);
    const uint8_t flags = in.Byte();
    uint32_t now = 1000;
    NativeZv_SetTick(now);
    Build(flags);
    C802Stack& st = Cell802State();
    Rig rig;
    for (int steps = 0; in.Left() > 0 && steps < 2000; ++steps) {
        const uint8_t op = in.Byte();
        switch (op % 10) {
        case 0:
            Beacon(rig, in);
            break;
        case 1: {
            // The base acknowledges the frame in flight (bit 4: with a wrong sequence number).
            if (!rig.inFlight.empty()) {
                Bytes ack(LINK_HEADER);
                BuildLinkAck(ack.data(), rig.inFlight.data(), kType);
                if (op & 0x10) {
                    ack[17] = static_cast<uint8_t>(ack[17] + 1 + in.Byte() % 255);
                }
                g_link->inbox.push_back(ack);
            }
            break;
        }
        case 2:
            Answer(rig, op >> 4);
            break;
        case 3:
            SendData(rig, in);
            break;
        case 4:
            SendDamage(rig, in);
            break;
        case 5:
            now += in.Byte();
            NativeZv_SetTick(now);
            Poll(rig);
            break;
        case 6:
            // The timers: the acknowledgement timeout, the beacon timeout, the LinkInit timeout.
            switch ((op >> 4) % 3) {
            case 0: st.retransmission->Timeout(Retransmission::ACK_SLOT); break;
            case 1: st.cci->BeaconTimeout(); break;
            default: st.cci->LinkInitTimeout(); break;
            }
            CheckSent(rig);
            break;
        case 7: {
            // The application: open, send, close.
            const uint8_t what = in.Byte();
            if (what % 3 == 0 || rig.slots.empty()) {
                int slot = 0;
                if (st.client->OpenSession(static_cast<uint16_t>(in.Byte()), 0, static_cast<uint8_t>(1 + what % 7),
                                           (what & 0x80) ? OPT_CONFIRM : 0, &slot) == 0) {
                    rig.slots.push_back(slot);
                }
            } else if (what % 3 == 1) {
                const Bytes message = in.Take(in.U16() % 3100);
                st.client->Send(rig.slots[in.Byte() % rig.slots.size()], message.data(), static_cast<uint32_t>(message.size()));
            } else {
                const size_t i = in.Byte() % rig.slots.size();
                st.client->CloseSession(rig.slots[i]);
                rig.slots.erase(rig.slots.begin() + static_cast<long>(i));
            }
            CheckSent(rig);
            break;
        }
        case 8:
            st.retransmission->RequestReset();
            break;
        default:
            g_link->failSends = (op >> 4) & 1;
            now += static_cast<uint32_t>(in.U16()) * 4;
            NativeZv_SetTick(now);
            break;
        }
        CheckEstimator();
        CheckDeliveries(rig);
    }
    // The rest of what waits is read.
    for (int i = 0; i < 64 && !g_link->inbox.empty(); ++i) {
        Poll(rig);
    }
    CheckDeliveries(rig);
    TearDown();
    return 0;
}
