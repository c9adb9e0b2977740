// The Vorn session's receiver for its connection: every message the connection hands over is queued here for
// the session's host thread, under the receiver's own lock. The connection calls from the radio manager's
// poll, from inside a send or from an emulation's threads, with the connection's locks held: it only queues and
// signals, never waits for the session.
#pragma once

#include <atomic>
#include <cstdint>

#include "connections/RmanAPI_Receiver.h"
#include "foundation/osl/oslCountingSemaphore.h"
#include "foundation/osl/oslMutex.h"

class TermRmanReceiver : public RmanAPI_Receiver {
public:
    struct Msg {
        Msg* next = nullptr;
        int type = 'H';
        uint8_t* buffer = nullptr;   // owned (new[])
        uint32_t length = 0;
    };
    typedef void (*LogSink)(void* owner, const char* function, const char* text);

    // *status: 0, or 2 when the lock or the semaphore cannot be made.
    TermRmanReceiver(oslStatus* status, uint8_t pid, LogSink log, void* owner);
    // Frees every queued message with its buffer.
    ~TermRmanReceiver() override;
    TermRmanReceiver(const TermRmanReceiver&) = delete;
    TermRmanReceiver& operator=(const TermRmanReceiver&) = delete;

    void* ToSession(int type, void* buffer, uint32_t length) override;
    // Room below kMaxQueuedBytes of host data waiting for the host thread: the connections ask before each
    // receive and leave the rest of a burst in the socket. Nothing handed over is ever refused for room.
    uint32_t HostDataRoom() override;
    static constexpr uint32_t kMaxQueuedBytes = 1u << 20;
    // Waits for the next message and takes it; null when the wait or the lock fails.
    Msg* GetNextMsg();
    // Appends a message (the session's empty 'H' wakes the host thread); false when it could not be queued
    // (the message is then the caller's).
    bool InjectMsg(Msg* msg);
    bool InjectWake();

    // The 'R' confirmations handed over so far (any thread).
    uint32_t Confirmations() const { return m_confirmations.load(); }

private:
    bool Append(Msg* msg, const char* function);

    oslMutex* m_mutex = nullptr;              // guards the list and its byte count
    oslCountingSemaphore* m_semaphore = nullptr;
    class oslBackLight* m_backLight = nullptr;
    Msg* m_head = nullptr;
    Msg* m_tail = nullptr;
    uint32_t m_queuedBytes = 0;               // bytes of the queued messages
    std::atomic<uint32_t> m_confirmations{0};
    char m_prefix[4];
    LogSink m_log;
    void* m_owner;
};
