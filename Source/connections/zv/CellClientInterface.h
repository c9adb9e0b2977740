// The 802.ZV frame layer: the client's segments become radio frames, received frames become client messages. It
// follows the base by its beacons (its MAC, the link-up flag, the beacon and out-of-coverage timers), drops
// duplicated and out-of-sequence frames by their link sequence number and keeps one frame in flight.
#pragma once

#include <cstdint>

#include "connections/zv/CellularClient.h"

namespace zv {

class CellClientInterface : public CellRmsgReceiver {
public:
    static constexpr int LINKINIT_SLOT = 1;
    static constexpr int BEACON_SLOT = 2;

    CellClientInterface();
    int Init(uint16_t radioAddress);
    void SetOwnMac(const uint8_t* mac);
    int LinkRequest(LinkRecord* request) override;
    // Every frame addressed to the terminal or broadcast, already checked.
    void Rx(const uint8_t* frame, int length);
    void Acked(uint16_t address);
    void Reset();
    void BeaconTimeout();
    void LinkInitTimeout();

    bool Outstanding() const { return m_outstanding; }
    uint8_t TxSequence() const { return m_txSequence; }

private:
    uint16_t m_room = ROOM_BYTES;
    uint8_t m_baseMac[6] = {};
    uint8_t m_ownMac[6] = {};
    bool m_outstanding = false;
    uint8_t m_txSequence = 0;
    uint8_t m_rxSequence = 0;
    uint16_t m_radioAddress = 0;
    static constexpr uint16_t ROOM_BYTES = 1478;
};

}  // namespace zv
