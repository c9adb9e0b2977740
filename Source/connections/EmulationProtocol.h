// The connection protocol of a Vorn session served by an in-process host emulation (connection types 100 IBM
// 3270, 101 IBM 5250, 102 HP 2392). The emulation sits behind it as if the host were on the network: the
// session's sends go to the emulation's terminal transport (the inner protocol), and the emulation answers
// through the session's receiver from its own threads.
//
// No emulation work runs on the radio manager's threads: the emulation takes its host lock, and behind it the
// telnet engine may find its host's socket full. The protocol therefore has a thread of its own, the
// emulation's terminal thread: the first poll starts it and returns. The thread runs the emulation's start
// (HostBase::Run, seconds with the host lock held), hands the transport the terminal initialisation ('I'),
// and then passes on the session's sends one by one, oldest first. A send only queues for that thread (at
// most SEND_QUEUE_LIMIT bytes wait; a send that does not fit is refused whole with 7) and returns at once;
// it is confirmed ('R', when the session asked for confirmations) by the transport on the terminal thread
// once it was passed on and the library took it, never before. A start that fails answers every waiting send
// as failed (no confirmation), tells the session that its connection is lost ('I') and refuses later sends
// with 17.
//
// Ending: the terminal thread is asked to stop and joined with a bound (END_WAIT_MS). A thread that does not
// end is reported and left running; the session is cut off from the emulation first, and the derived protocol
// then leaves the emulation in memory instead of freeing it under that thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <thread>

#include "connections/RmanAPI_Receiver.h"
#include "connections/RmanProtocol.h"
#include "foundation/osl/oslLockOrder.h"

class EmulationProtocol : public RmanProtocol {
public:
    // receiver and openFlags are the Vorn session's.
    EmulationProtocol(RmanAPI_Receiver* receiver, uint8_t openFlags);
    // A derived protocol calls EndStart() in its own destructor, before it deletes its emulation.
    ~EmulationProtocol() override;

    // 16 without an inner protocol. The first poll starts the terminal thread; 17 once the start has failed.
    oslStatus Poll() override;
    // Queues the send for the terminal thread: 0 queued, 7 no room, 17 the emulation failed or is ending, 16
    // without an inner protocol, 3 for bad arguments.
    oslStatus Send(const char* data, int length, int type) override;
    void SendNullPollResponse() override;
    void OnInitMessage() override;
    void Reserved5() override;
    void OnHostMessage() override;
    void OnResetMessage() override;
    void OnBMessage() override;
    oslStatus GetStatistics(char* buffer, int size, int zero) override;
    oslStatus GetStatusText(char* buffer, int size) override;

    // Starts the emulation (HostBase::Run with no arguments); returns when the start has ended: 0 when the
    // emulation runs.
    virtual oslStatus Start() = 0;

    // The emulation's name for a Vorn parameter set: the base name with its last digit raised by the set's
    // offset (application index - 116), counted round within 0 .. 9.
    static void EmulationName(const char* baseName, int appIndex, char* out, int size);
    // True once the start has succeeded, the initialisation was passed on and no send is waiting or being
    // passed on.
    bool HasStarted();
    // The start ran and failed.
    bool StartFailed();

    static constexpr uint32_t SEND_QUEUE_LIMIT = 64 * 1024;
    // How long ending waits for the terminal thread: longer than an emulation's start takes (its terminal
    // side's ten connect attempts, the host connection's set-up).
    static constexpr uint32_t END_WAIT_MS = 30000;
    // For tests: a shorter bound than END_WAIT_MS.
    void SetEndWait(uint32_t ms) { m_endWaitMs = ms; }

protected:
    // Stops the terminal thread and waits for it (bounded). False when it did not end: it was reported, the
    // session is cut off, and the caller must not free what the thread uses (the emulation).
    bool EndStart();
    // Cuts the emulation's ways to the session off (the transport's receiver): nothing of the emulation reaches
    // the session once it returns. Called by EndStart from the derived destructor.
    virtual void CutOffSession() {}
    RmanProtocol* m_inner = nullptr;  // the emulation's transport; not owned
    bool m_started = false;           // the terminal thread was started (first poll)

private:
    struct Kept {
        int type;
        std::string data;
    };
    enum class State { Starting, Running, Failed, Ending };
    // What the terminal thread shares with the protocol; a thread that outlives the protocol keeps it.
    struct Terminal {
        oslOrderedMutex lock{OSL_LOCK_EMULATION_QUEUE, "emulation terminal queue"};
        std::condition_variable_any wake;   // a send queued, or the end asked for
        std::condition_variable_any ended;  // the thread has ended
        std::deque<Kept> queue;
        uint32_t queuedBytes = 0;
        State state = State::Starting;
        bool initialised = false;  // the terminal initialisation went to the transport
        bool busy = false;         // a send is being passed on
        bool done = false;         // the thread has returned
        RmanProtocol* inner = nullptr;
        RmanAPI_Receiver* receiver = nullptr;  // the session's; null once the session is cut off
        uint8_t openFlags = 0;
    };
    static void TerminalMain(std::shared_ptr<Terminal> terminal, EmulationProtocol* self);
    static void Serve(Terminal& t);

    std::shared_ptr<Terminal> m_terminal;
    std::thread m_thread;
    uint32_t m_endWaitMs = END_WAIT_MS;
    bool m_ended = false;
    bool m_endedCleanly = true;
};

// Hook through which the emulation libraries provide the protocols of connection types 100 to 102: until a
// creation function is registered for a type, opening such a session answers 12 "Not Supported".
typedef RmanProtocol* (*RmanEmulationCreateFn)(int appIndex, RmanAPI_Receiver* receiver, uint8_t openFlags);
// Registers (or, with null, removes) the function for the connection type; returns the one registered before
// (null for a type that is no emulation type).
RmanEmulationCreateFn RmanRegisterEmulationFactory(int32_t connType, RmanEmulationCreateFn fn);
RmanEmulationCreateFn RmanGetEmulationFactory(int32_t connType);
