// Fuzz target: frames from a hostile base. Each frame passes the frame checks, and what they let through goes to
// the cellular client as the frame layer hands it on. The checks must never let a client message run past its
// frame or the room; the client must never ask the link to send a segment larger than the room it was offered,
// never deliver more than it was given, and never crash whatever numbers, modes and addresses arrive.
#include "connections/zv/Cell802Frame.h"
#include "connections/zv/CellularClient.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <vector>

#include "FuzzSupport.h"

namespace {

size_t g_received = 0;
size_t g_delivered = 0;

int Deliver(const zv::DeliveryRecord& r)
{
    FUZZ_CHECK(r.slot >= 1 && r.slot < zv::CellularClient::SLOTS);
    FUZZ_CHECK(r.size == 0 || r.data);
    if (!(r.pending & zv::PEND_BROADCAST))  // a broadcast goes to every session that takes it
        g_delivered += r.size;
    return 0;
}

class Link : public zv::CellRmsgReceiver {
public:
    int LinkRequest(zv::LinkRecord* r) override
    {
        if (r->segment) {
            FUZZ_CHECK(r->segment->size <= room);
            FUZZ_CHECK(r->segment->size == 0 || r->segment->buf);
            // Touch every byte, as the frame layer's copy does.
            volatile uint8_t sum = 0;
            for (int i = 0; i < r->segment->size; ++i)
                sum = static_cast<uint8_t>(sum + r->segment->buf[i]);
            ++segments;
        }
        return 0;
    }
    uint16_t room = zv::ROOM;
    int segments = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const bool automatic = in.ConsumeBool();
    zv::CellularClient plain;
    zv::AutoCellularClient autoClient;
    zv::CellularClient& client = automatic ? static_cast<zv::CellularClient&>(autoClient) : plain;
    Link link;
    client.SetDeliverCallback(&Deliver);
    zv::ClientConfig config;
    config.radioAddress = in.ConsumeIntegralInRange<uint16_t>(0, 3840);
    client.Attach(config, &link);
    const uint8_t mac[6] = {2, 0x5a, 0x56, 0, 0, 2};
    client.SetLinkAddress(0, mac, 6);
    g_received = g_delivered = 0;
    int slots[4] = {};
    for (int i = 0; i < 4; ++i)
        client.OpenSession(static_cast<uint16_t>(i), 1, static_cast<uint8_t>(1 + i % 2),
                           in.ConsumeIntegral<uint8_t>(), &slots[i]);

    while (in.remaining_bytes() > 0) {
        const int action = in.ConsumeIntegralInRange(0, 9);
        if (action == 0) {
            std::vector<uint8_t> message = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange(0, 4000));
            client.Send(slots[in.ConsumeIntegralInRange(0, 3)], message.data(), static_cast<uint32_t>(message.size()));
            continue;
        }
        if (action == 1) {
            client.CloseSession(in.ConsumeIntegralInRange(-1, 16));
            continue;
        }
        if (action == 2) {
            client.LinkInitTimeout();
            continue;
        }
        const std::vector<uint8_t> frame = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange(0, 1600));
        const zv::FrameView v = zv::CheckFrame(frame.data(), static_cast<int>(frame.size()), 0);
        if (v.message) {
            FUZZ_CHECK(v.messageLength >= 4);
            FUZZ_CHECK(v.message >= frame.data() &&
                       v.message + v.messageLength <= frame.data() + frame.size());
            FUZZ_CHECK(v.messageLength - 4 <= zv::ROOM);
        }
        if (v.kind == zv::FRAME_BEACON)
            FUZZ_CHECK(frame.size() >= zv::BEACON_MIN && v.beaconIntervalMs > 0);
        zv::LinkRecord ev;
        ev.code = action == 3 ? zv::EV_RESET : (action == 4 ? zv::EV_LINK_ACK : zv::EV_RECEIVED);
        ev.address = static_cast<uint16_t>(frame.size() > 19 ? zv::Get16(frame.data() + 18) : 0);
        // The frame layer offers the whole room or none (a frame is in flight).
        link.room = in.ConsumeBool() ? zv::ROOM : 0;
        ev.room = link.room;
        if (v.message && (v.kind == zv::FRAME_DATA || v.kind == zv::FRAME_BEACON)) {
            ev.message = v.message;
            ev.messageLength = v.messageLength;
            g_received += static_cast<size_t>(v.messageLength - 4);
        }
        client.LinkEvent(ev);
        FUZZ_CHECK(g_delivered <= g_received);
    }
    return 0;
}
