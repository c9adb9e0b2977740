// One 802.ZV session (connection types 2 and 10): a client session on the program's one 802.ZV stack. The
// stack delivers the host's messages to the session's receiver itself; every 802.ZV session's poll drives the
// shared stack one receive step and one retransmission step on.
#pragma once

#include <cstdint>

#include "connections/RmanAPI_Receiver.h"
#include "connections/RmanProtocol.h"

class Cell802Protocol : public RmanProtocol {
public:
    // A close waits this many rounds of CLOSE_ROUND_MS for the base to acknowledge it.
    static constexpr int CLOSE_ROUNDS = 50;
    static constexpr uint32_t CLOSE_ROUND_MS = 100;

    Cell802Protocol(uint16_t terminal, uint8_t group, int appType, uint8_t openFlags, RmanAPI_Receiver* receiver);
    // Closes the client session and waits (bounded) for the close to be acknowledged, polling the stack. It runs
    // outside the radio manager's session-list lock and sleeps without the stack lock, so the other sessions
    // keep being polled meanwhile.
    ~Cell802Protocol() override;

    oslStatus Poll() override;
    oslStatus Send(const char* data, int length, int type) override;
    void SendNullPollResponse() override {}
    void OnInitMessage() override {}
    void OnHostMessage() override {}
    void OnResetMessage() override {}
    void OnBMessage() override {}
    oslStatus GetStatistics(char* buffer, int size, int zero) override;
    oslStatus GetStatusText(char* buffer, int size) override;

    int SessionId() const { return m_sessionId; }
    bool ClosePending() const { return m_closePending; }

    // Registers the creation of 802.ZV sessions with the radio manager.
    static void Register();

private:
    uint16_t m_terminal;
    int m_appType;
    uint8_t m_openFlags;
    int m_sessionId = 0;
    RmanAPI_Receiver* m_receiver;
    uint8_t m_buffer[1500];
    bool m_closePending = false;
    int m_closingSlot = 0;
};
