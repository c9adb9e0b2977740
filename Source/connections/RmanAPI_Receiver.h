// Callback interface through which a connection hands host data and events to its session.
//   'H', 'B': two calls. ToSession(type, null, n) returns a buffer of n bytes (or null: the data is dropped);
//             ToSession(type, buffer, n) hands it over filled; the buffer now belongs to the session.
//   'R', 'A', 'I': one call ToSession(type, null, n); the receiver returns null.
// Calls come from the radio manager's thread (during its poll), from the sending thread or from a protocol's own
// thread (the host emulations), with locks of the connection held: a receiver only queues what it gets and never
// calls back into the radio manager.
#pragma once

#include <cstdint>

class RmanAPI_Receiver {
public:
    virtual ~RmanAPI_Receiver() = default;
    virtual void* ToSession(int type, void* buffer, uint32_t length) = 0;
    // How many bytes of host data ('H', 'B') the receiver takes now without growing past its bound. A polled
    // connection reads no more from its host than this leaves room for: the rest waits in the socket, where the
    // kernel's flow control slows the host, and no host byte is lost. A receiver without a bound takes all.
    virtual uint32_t HostDataRoom() { return UINT32_MAX; }
};

enum : int {
    RMAN_MSG_SESSION = 'R',  // session data for the host, or the confirmation of one send
    RMAN_MSG_HOST = 'H',
    RMAN_MSG_B = 'B',
    RMAN_MSG_RESET = 'A',
    RMAN_MSG_INIT = 'I',
    RMAN_MSG_T = 'T',
};

enum : int {
    RMAN_APP_VORN = 1,
    RMAN_APP_ANSI = 2,
    RMAN_APP_RFMODEM = 7,
};

enum : uint8_t {
    RMAN_OPEN_CONFIRM = 0x01,
    RMAN_OPEN_B_FRAMES = 0x42,
};

// Delivers host data with the two calls; false when the receiver gave no buffer.
bool RmanDeliver(RmanAPI_Receiver* receiver, int type, const void* data, uint32_t length);
