// TCP direct: a session's radio-manager messages over one TCP connection to a host controller. Each message is
// a frame: terminal number in ASCII decimal, the type character, the payload with 0xFF doubled, then 0xFF 0xEF.
// The end marker alone is the controller's null poll, answered with the same two bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "connections/RmanAPI_Receiver.h"
#include "connections/RmanProtocol.h"

class Socket;

class TCPDirectProtocol : public RmanProtocol {
public:
    static constexpr uint32_t FRAME_CAPACITY = 1024;
    static constexpr uint32_t IO_BUFFER_SIZE = 512;
    static constexpr int POLLS_PER_ATTEMPT = 7;

    TCPDirectProtocol(int appIndex, uint16_t terminal, int appType, uint8_t openFlags, RmanAPI_Receiver* receiver);
    ~TCPDirectProtocol() override;

    oslStatus Poll() override;
    oslStatus Send(const char* data, int length, int type) override;
    void SendNullPollResponse() override;
    void OnInitMessage() override {}
    void Reserved5() override {}
    void OnHostMessage() override;
    void OnResetMessage() override {}
    void OnBMessage() override {}
    oslStatus GetStatistics(char* buffer, int size, int zero) override { return OSL_NOT_SUPPORTED; }
    oslStatus GetStatusText(char* buffer, int size) override;
    Socket* ReceiveSocket() override;

    // The frame receiver: host bytes in any split.
    void ReceiveBytes(const uint8_t* data, uint32_t length);

private:
    struct FrameRecord {
        uint8_t type = 0;
        uint16_t length = 0;
        uint8_t payload[FRAME_CAPACITY];
    };

    oslStatus ConnectProcedure();
    bool ReadHostSettings(char* host, size_t size, int* port);
    oslStatus SendFrame(int type, const uint8_t* data, uint32_t length);
    oslStatus SendRaw(const uint8_t* data, uint32_t length);
    void HandleFrame(bool endOfFrame);
    void Trace(const char* format, ...) __attribute__((format(printf, 2, 3)));

    Socket* m_socket = nullptr;
    bool m_escape = false;
    bool m_closing = false;
    FrameRecord* m_frame = nullptr;
    uint16_t m_terminal;
    int m_appType;
    uint8_t m_openFlags;
    RmanAPI_Receiver* m_receiver;
    uint8_t m_appIndex;
    char m_host[51];
    int m_port = 0;
    bool m_resolved = false;  // the socket holds the addresses of m_host (the last look-up succeeded)
    uint8_t m_recvBuffer[IO_BUFFER_SIZE];
    uint8_t m_sendBuffer[IO_BUFFER_SIZE];
    int m_pollCount = 0;
    // A frame longer than the record goes on being delivered as the same message; its header is not read again
    // from the middle of its payload.
    bool m_continuation = false;
    bool m_continuationDropped = false;
    uint8_t m_continuationType = 0;
    int m_continuationTerminal = 0;
};
