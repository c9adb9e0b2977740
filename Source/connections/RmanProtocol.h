// The interface of every connection protocol of a radio-manager session. The radio manager creates one object
// per session, polls it about every 100 ms and hands it the session's sends, always under the session's own
// protocol lock (one call at a time for one protocol), never under the session-list lock: a protocol that
// waits holds up its own session only.
//
// The rule of the protocol lock: nothing a protocol does in Poll, Send, GetStatistics or GetStatusText waits
// for the network for long, since its own session's other calls wait meanwhile.
//  - A send that finds the socket's buffer full keeps the rest in the socket's bounded pending queue (Socket.h)
//    and returns; the next Poll flushes the queue first, in order. A send that does not fit the queue is refused
//    and reported to the session as failed, never as sent; a host that takes none of its pending bytes for a long
//    time has stopped reading, and its connection ends in the protocol's lost-connection road.
//  - A pending connect is checked by Socket::Connect, which looks and never waits.
//  - The waits left are the name look-up of a host address typed at a prompt, inside that send, and an SSH
//    key exchange inside a poll; both hold up that session alone.
//  - Building and deleting a protocol (settings, look-up, connect, close handshake) happens outside every lock.
//  - The receiver a protocol is given passes its calls on to the session until the session is closed.
//
// Reads: each poll takes what the host has sent, one receive after another, until the socket is empty, the
// session's receiver has no room for another receive's worth (RmanAPI_Receiver::HostDataRoom: the rest stays in
// the socket, whose flow control slows the host) or RMAN_POLL_READ_BOUND bytes were read, so that one busy
// session cannot starve the others. The radio manager polls every session once each poll interval; a session
// whose poll brought host data (0), or whose host sent within the last interval, is polled again after
// RMAN_BUSY_PAUSE_MS, and one whose poll stopped at the bound (6 "Reached Limit") at once after the others had
// their turn, so a host is read at its own pace, not at what its socket holds per interval.
#pragma once

#include <cstdint>

#include "foundation/util/oslStatus.h"

constexpr uint32_t RMAN_POLL_READ_BOUND = 16 * 1024;
constexpr uint32_t RMAN_BUSY_PAUSE_MS = 10;

class Socket;

class RmanProtocol {
public:
    virtual ~RmanProtocol() = default;
    // Receives and delivers; also retries or completes connections. 0 handled data, 1 nothing or no connection,
    // 6 read RMAN_POLL_READ_BOUND bytes and more may wait, 17 closing or without a socket.
    virtual oslStatus Poll() = 0;
    virtual oslStatus Send(const char* data, int length, int type) = 0;
    virtual void SendNullPollResponse() = 0;
    virtual void OnInitMessage() = 0;
    virtual void OnHostMessage() = 0;
    virtual void OnResetMessage() = 0;
    virtual void OnBMessage() = 0;
    virtual oslStatus GetStatistics(char* buffer, int size, int zero) = 0;
    virtual oslStatus GetStatusText(char* buffer, int size) = 0;
    // The socket the next Poll reads host data from, or none: the radio manager looks at all of them in one
    // platform call before a pass and tells the quiet ones so (Socket::NothingToRead). Called under the
    // protocol's lock.
    virtual Socket* ReceiveSocket() { return nullptr; }
};

class RmanAPI_Receiver;
// Whether the receiver has room for one more receive that can deliver up to `worst` bytes of host data.
bool RmanReceiverHasRoom(RmanAPI_Receiver* receiver, uint32_t worst);

// Status text of the socket protocols: "Host: <addr>\n\rPort: <port>\n\r" and the connection state.
oslStatus RmanFormatSocketStatus(char* buffer, int size, const char* host, int port, bool connected);
