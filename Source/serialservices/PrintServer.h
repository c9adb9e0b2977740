// The print server: a serial printer as a network printer. It listens on TCP port serial.<p>.printer.port
// (default 9100) and writes every byte a connected client sends to the printer on serial port p. Two threads:
// the server task "PrintServer", which alone owns and writes the port, and its listener "PrintServerListener",
// which accepts one client at a time and hands the received blocks to the task as messages.
//
// The listener never blocks without a bound: it waits for a connection or for data at most a fifth of a
// second at a time and looks at its stop flag in between, so End completes while a client is connected and
// idle, and no other thread ever closes a socket the listener is using.
#pragma once

#include <atomic>
#include <cstdint>

#include "serialservices/SerialService.h"
#include "serialservices/SerialServicePort.h"

class WinCESocket;

class PrintServer : public SerialService {
public:
    // How long the listener waits for a connection or data before it looks at its stop flag again.
    static constexpr uint32_t kPollMs = 200;
    // Blocks received but not yet printed, at most: beyond them the listener stops reading, so a client
    // faster than the printer waits in TCP instead of filling memory.
    static constexpr uint32_t kMaxQueuedBlocks = 32;

    class PrintServerListener : public oslThread {
    public:
        PrintServerListener(PrintServer* owner, uint16_t port, uint32_t bufferSize);
        ~PrintServerListener() override;
        // Makes the listening socket and starts the thread; 17 while it runs.
        oslStatus Start() override;
        // Sets the stop flag and waits for the thread; 17 when it does not run.
        oslStatus End() override;
        uint32_t Main() override;
        bool Listening() const { return m_listening.load(); }
        bool ClientConnected() const { return m_clientConnected.load(); }

    private:
        PrintServer* m_owner;
        WinCESocket* m_socket = nullptr;  // the listening socket, used by the thread alone once it runs
        uint16_t m_port;
        uint32_t m_bufferSize;
        std::atomic<bool> m_stop{true};
        std::atomic<bool> m_listening{false};
        std::atomic<bool> m_clientConnected{false};
    };

    // A new server for serial port p (1 to 9), or null with *error set (2 without memory, else the failure of
    // the mutex or of the configuration path serial.<p>.printer).
    static PrintServer* Create(uint32_t* error, int port) { return CreateService<PrintServer>(error, port); }
    ~PrintServer() override;

    uint32_t Main() override;

    using SerialService::Handle;
    // Command 2 writes the data to the printer; 0 and 1 are accepted and do nothing; others give 13.
    oslStatus Handle(SerialMsg* msg) override;

    // Writes to the printer with the retries and the write-error question; *written the bytes that went out.
    oslStatus WriteToPrinter(const uint8_t* data, uint32_t length, uint32_t* written);

    uint16_t GetTcpPort() const { return m_tcpPort; }
    // For the console and the tests: whether the listener accepts connections, and what the printer got.
    bool Listening() const { return m_listener != nullptr && m_listener->Listening(); }
    bool ClientConnected() const { return m_listener != nullptr && m_listener->ClientConnected(); }
    uint64_t BytesPrinted() const { return m_bytesPrinted.load(); }
    uint32_t BlocksPrinted() const { return m_blocksPrinted.load(); }
    uint32_t LargestBlock() const { return m_largestBlock.load(); }
    uint32_t FailedBlocks() const { return m_failedBlocks.load(); }

private:
    friend class PrintServerListener;
    friend class SerialService;
    PrintServer(oslStatus* status, int port);

    uint16_t m_tcpPort = 0;
    SerialServicePort m_printer;
    uint32_t m_bufferSize = 2048;
    PrintServerListener* m_listener = nullptr;

    std::atomic<uint32_t> m_queuedBlocks{0};
    std::atomic<uint64_t> m_bytesPrinted{0};
    std::atomic<uint32_t> m_blocksPrinted{0};
    std::atomic<uint32_t> m_largestBlock{0};
    std::atomic<uint32_t> m_failedBlocks{0};
};
