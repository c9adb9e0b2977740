// The 802.ZV link's stop-and-wait sender and receive path: one frame in flight, repeated after an adaptive
// timeout until the base acknowledges it; every data frame for the terminal is acknowledged and handed to the
// frame layer.
#pragma once

#include <cstdint>

#include "connections/zv/Cellular802Timer.h"

class Cell802Socket;

class Retransmission : public TimerReceiver {
public:
    static constexpr int ACK_SLOT = 0;
    // A link reset gives the link this long before its socket opens again. The wait does not block: the poll
    // that finds it over opens the socket, and only then does a frame given meanwhile go out.
    static constexpr uint32_t RESET_PAUSE_MS = 800;

    Retransmission();
    ~Retransmission() override;
    int Init();
    uint8_t* GetBuffer(int size);
    int Send(uint8_t* frame, int length, bool ackRequest, bool close);
    void Retry();
    void Receive(uint8_t* buffer, int size, bool* closePending);
    void Reset();
    void SetBaseMac(const uint8_t* mac);
    void RequestReset() { m_resetRequested = true; }
    void Timeout(int slot) override;

    bool InFlight() const { return m_inFlight; }
    uint8_t RetryCount() const { return m_retries; }
    const uint8_t* OwnMac() const { return m_ownMac; }

private:
    void OpenSocketWhenDue();
    void Transmit();

    uint8_t m_baseMac[6] = {};
    uint8_t m_ownMac[6] = {};
    bool m_inFlight = false;
    bool m_retryDue = false;
    uint8_t* m_frame = nullptr;
    uint16_t m_length = 0;
    uint32_t m_sendTime = 0;
    uint8_t m_retries = 0;
    uint8_t m_sequence = 0;
    uint16_t m_ackAddress = 0;
    bool m_closePending = false;
    bool m_receiving = false;
    bool m_resetRequested = false;
    bool m_reopenDue = false;
    uint32_t m_reopenAt = 0;
    // The frame in flight waits for the socket to open again after a link reset; it has not been sent yet.
    bool m_held = false;
    Cell802Socket* m_socket = nullptr;
    uint8_t m_buffer[1500];
};
