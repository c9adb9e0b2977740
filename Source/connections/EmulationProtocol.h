// The connection protocol of a Vorn session served by an in-process host emulation (connection types 100 IBM
// 3270, 101 IBM 5250, 102 HP 2392). The emulation sits behind it as if the host were on the network: the
// session's sends go to the emulation's terminal transport (the inner protocol), and the emulation answers
// through the session's receiver from its own threads.
//
// The emulation's start (HostBase::Run) holds the emulation's host lock for seconds while it sets up its host
// connection. It must not run under the radio manager's session-list lock, which every other session waits
// for, so the first poll only starts a thread of the protocol's own for it and returns. That thread runs the
// start, then hands the transport the terminal initialisation ('I'), then the sends that arrived meanwhile.
// Sends made while the start runs are kept in order (at most START_QUEUE_LIMIT bytes; more is refused with 7)
// and confirmed at once when the session asked for confirmations; a send made after the start has ended goes
// straight to the transport. The start thread never takes the session-list lock, so the lock order
// (session-list lock before the host lock) holds.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "connections/RmanAPI_Receiver.h"
#include "connections/RmanProtocol.h"

// Added to the type of a send that the start thread passes on: it was confirmed when it was kept, so the
// transport must not confirm it again.
constexpr int RMAN_SEND_NO_CONFIRM = 0x10000;

class EmulationProtocol : public RmanProtocol {
public:
    // receiver and openFlags are the Vorn session's; they are used for the confirmations of kept sends.
    EmulationProtocol(RmanAPI_Receiver* receiver, uint8_t openFlags);
    // A derived protocol calls EndStart() in its own destructor, before it deletes its emulation.
    ~EmulationProtocol() override;

    // 16 without an inner protocol. The first poll starts the emulation on the start thread.
    oslStatus Poll() override;
    oslStatus Send(const char* data, int length, int type) override;
    void SendNullPollResponse() override;
    void OnInitMessage() override;
    void Reserved5() override;
    void OnHostMessage() override;
    void OnResetMessage() override;
    void OnBMessage() override;
    oslStatus GetStatistics(char* buffer, int size, int zero) override;
    oslStatus GetStatusText(char* buffer, int size) override;

    // Starts the emulation (HostBase::Run with no arguments); returns when it has started.
    virtual oslStatus Start() = 0;

    // The emulation's name for a Vorn parameter set: the base name with its last digit raised by the set's
    // offset (application index - 116), counted round within 0 .. 9.
    static void EmulationName(const char* baseName, int appIndex, char* out, int size);
    // True once the start thread has handed over the initialisation and every kept send.
    bool HasStarted();

    static constexpr uint32_t START_QUEUE_LIMIT = 64 * 1024;

protected:
    // Waits for the start thread to end (the start is bounded by its own steps).
    void EndStart();

    RmanProtocol* m_inner = nullptr;  // the emulation's transport; not owned
    bool m_started = false;

private:
    struct Kept {
        int type;
        std::string data;
    };
    void StartThreadMain();

    RmanAPI_Receiver* m_receiver;
    uint8_t m_openFlags;
    std::mutex m_keptLock;  // guards m_kept, m_keptBytes, m_delivering; taken after the session-list lock
    std::deque<Kept> m_kept;
    uint32_t m_keptBytes = 0;
    bool m_delivering = true;  // sends are kept until the start thread has passed them on
    std::thread m_startThread;
};

// Hook through which the emulation libraries provide the protocols of connection types 100 to 102: until a
// creation function is registered for a type, opening such a session answers 12 "Not Supported".
typedef RmanProtocol* (*RmanEmulationCreateFn)(int appIndex, RmanAPI_Receiver* receiver, uint8_t openFlags);
// Registers (or, with null, removes) the function for the connection type; returns the one registered before
// (null for a type that is no emulation type).
RmanEmulationCreateFn RmanRegisterEmulationFactory(int32_t connType, RmanEmulationCreateFn fn);
RmanEmulationCreateFn RmanGetEmulationFactory(int32_t connType);
