// The connection layer: the channel table, flow control, the end-of-file and close state machine, the
// interactive session (pseudo-terminal and shell) and every message that may arrive once authenticated.
#include "OpenApps/OpenSsh/OpenSsh.h"

#include "OpenApps/OpenSsh/SshSupport.h"

#include <cstdlib>
#include <cstring>

namespace {
// Values of Channel::type. ssh_session2_open creates a channel as opening, and the open
// confirmation makes it open.
enum { SSH_CHANNEL_OPENING = 3, SSH_CHANNEL_OPEN = 4, SSH_CHANNEL_CLOSED = 5, SSH_CHANNEL_OUTPUT_DRAINING = 9,
       SSH_CHANNEL_ZOMBIE = 10 };
// The input half covers what the client sends to the server, the output half what the server sends
// to the client. The two close independently, so one may be drained while the other is still in
// use.
enum { CHAN_INPUT_OPEN = 0, CHAN_INPUT_WAIT_DRAIN = 1, CHAN_INPUT_WAIT_OCLOSE = 2, CHAN_INPUT_CLOSED = 3 };
enum { CHAN_OUTPUT_OPEN = 0, CHAN_OUTPUT_WAIT_DRAIN = 1, CHAN_OUTPUT_WAIT_IEOF = 2, CHAN_OUTPUT_CLOSED = 3 };
// Bits combined in Channel::flags. They record which EOF and CLOSE messages have passed,
// separately from the state of the two halves.
enum { CHAN_CLOSE_SENT = 1, CHAN_CLOSE_RCVD = 2, CHAN_EOF_SENT = 4, CHAN_EOF_RCVD = 8 };
// Indexed by the state values above, so the order and number of names must follow the enums.
const char* const kIstates[] = {"open", "drain", "wait_oclose", "closed"};
const char* const kOstates[] = {"open", "drain", "wait_ieof", "closed"};
const uint32_t SSH_BUG_X11FWD = 0x00000008;
// Room towards the host left for the packets around session data (header, padding, MAC, window adjustments,
// replies), which are never held back.
const uint32_t kHostReserve = 1024;
const uint32_t SSH_BUG_OPENFAILURE = 0x00020000;
const uint32_t SSH_BUG_EXTEOF = 0x00200000;
const unsigned kMaxChannels = 10000;
// Bytes the server may send before it needs a window adjustment. channel_check_window gives credit
// back once less than half, 32768, is left.
const uint32_t kSessionWindow = 0x10000;
const uint32_t kSessionMaxPacket = 0x4000;

// Turns the reason code of an open failure into log text. Codes outside 1 to 4 come from the peer
// and must still give a string.
const char* ReasonText(uint32_t reason)
{
    switch (reason) {
    case 1: return "administratively prohibited";
    case 2: return "connect failed";
    case 3: return "unknown channel type";
    case 4: return "resource shortage";
    default: return "unknown reason";
    }
}
} // namespace

// Creates a channel in the lowest free slot of the table, which is made on first use and grows by
// ten when full. The slot index becomes the channel's number on the wire. Each failure sets
// m_exitStatus to 1 and returns null, so callers must test the result.
OpenSsh::Channel* OpenSsh::channel_new(const char* ctype, int type, uint32_t window, uint32_t maxpack, int extusage,
                                       const char* remote_name)
{
    if (!m_channels) {
        m_channelsAlloc = 10;
        m_channels = (Channel**)calloc(m_channelsAlloc, sizeof(Channel*));
        if (!m_channels) {
            ssh_log0("channel_new: internal error: channel array alloc failed");
            m_channelsAlloc = 0;
            m_exitStatus = 1;
            return nullptr;
        }
    }
    unsigned found = m_channelsAlloc;
    // A null slot is a free one, so the number of a freed channel is given out again.
    for (unsigned i = 0; i < m_channelsAlloc; i++) {
        if (!m_channels[i]) {
            found = i;
            break;
        }
    }
    if (found == m_channelsAlloc) {
        // The table grows 10, 20, 30 and so on up to exactly 10000 slots; at 10000 the next step
        // would be 10010 and is refused.
        if (m_channelsAlloc + 10 > kMaxChannels) {
            ssh_log0("channel_new: internal error: channels_alloc %d too big.", (int)m_channelsAlloc);
            m_exitStatus = 1;
            return nullptr;
        }
        ssh_log2("channel: expanding %d", (int)m_channelsAlloc + 10);
        // The result goes to its own pointer because a failed realloc leaves the old table valid,
        // and m_channels must go on owning it.
        Channel** grown = (Channel**)realloc(m_channels, (m_channelsAlloc + 10) * sizeof(Channel*));
        if (!grown) {
            ssh_log0("channel_new: internal error: channel array realloc failed");
            m_exitStatus = 1;
            return nullptr;
        }
        m_channels = grown;
        // realloc does not clear the added part, and the search above and the loops over the table
        // take any non-null slot for a live channel.
        for (unsigned i = m_channelsAlloc; i < m_channelsAlloc + 10; i++) m_channels[i] = nullptr;
        m_channelsAlloc += 10;
    }
    Channel* c = new (std::nothrow) Channel();
    if (!c) {
        ssh_log0("channel_new: internal error: channel %d alloc failed", (int)found);
        m_exitStatus = 1;
        return nullptr;
    }
    c->type = type;
    c->self = (int)found;
    // The server's number, window and packet size stay at placeholders until
    // channel_input_open_confirmation fills them in.
    c->remote_id = -1;
    c->istate = CHAN_INPUT_OPEN;
    c->ostate = CHAN_OUTPUT_OPEN;
    c->flags = 0;
    c->remote_window = 0;
    c->remote_maxpacket = 0;
    c->local_window = window;
    c->local_window_max = window;
    c->local_consumed = 0;
    c->local_maxpacket = maxpack;
    c->extended_usage = extusage;
    ssh_strlcpy(c->ctype, ctype, sizeof c->ctype);
    // The channel owns this copy; channel_free releases it.
    c->remote_name = xstrdup(remote_name);
    c->open_confirm = nullptr;
    // Stored only after every field is set, so the table never holds a half-built channel.
    m_channels[found] = c;
    ssh_log1("channel %d: new [%s]", c->self, remote_name);
    return c;
}

// Returns the channel for a local number, or null with a log line when there is no table, the
// number is out of range or the slot is free. The message handlers do their own check instead,
// since most of them answer a bad number with a disconnect.
OpenSsh::Channel* OpenSsh::channel_lookup(int id)
{
    if (!m_channels) {
        ssh_log0("channel_lookup: no channel array");
        return nullptr;
    }
    if (id < 0 || (unsigned)id >= m_channelsAlloc) {
        ssh_log0("channel_lookup: %d: bad id", id);
        return nullptr;
    }
    if (!m_channels[id]) {
        ssh_log0("channel_lookup: %d: bad id: channel free", id);
        return nullptr;
    }
    return m_channels[id];
}

// Empties the slot and destroys the channel; the caller's pointer is dead afterwards. The logged
// count is taken first and so still includes this channel.
void OpenSsh::channel_free(Channel* c)
{
    unsigned n = 0;
    for (unsigned i = 0; i < m_channelsAlloc; i++)
        if (m_channels[i]) n++;
    ssh_log1("channel %d: free: %s, nchannels %u", c->self, c->remote_name ? c->remote_name : "???", n);
    m_channels[c->self] = nullptr;
    free(c->remote_name);
    delete c;
}

void OpenSsh::channel_free_all()
{
    for (unsigned i = 0; i < m_channelsAlloc; i++)
        if (m_channels[i]) channel_free(m_channels[i]);
    // Pointer and size are reset together, so a later channel_new starts again with a fresh table
    // of ten.
    free(m_channels);
    m_channels = nullptr;
    m_channelsAlloc = 0;
}

// Sends the open message with the client's own channel number, window and largest packet. The
// server addresses its answer to that number, which is how the confirmation and failure handlers
// find the channel.
void OpenSsh::channel_send_open(int id)
{
    Channel* c = channel_lookup(id);
    if (!c) {
        ssh_log0("channel_send_open: %d: bad id", id);
        return;
    }
    ssh_log2("channel %d: send open", id);
    packet_start(90);
    packet_put_cstring(c->ctype);
    packet_put_int(c->self);
    packet_put_int(c->local_window);
    packet_put_int(c->local_maxpacket);
    packet_send();
}

// Starts a channel request and leaves the packet open: the caller appends the fields of that
// request type, if it has any, and must then call packet_send. It is addressed by remote_id, so
// the server's confirmation must have been read before.
void OpenSsh::channel_request_start(int id, const char* service, int wantconfirm)
{
    Channel* c = channel_lookup(id);
    if (!c) {
        ssh_log0("channel_request_start: %d: unknown channel id", id);
        return;
    }
    ssh_log2("channel %d: request %s confirm %d", id, service, wantconfirm);
    packet_start(98);
    packet_put_int(c->remote_id);
    packet_put_cstring(service);
    packet_put_char(wantconfirm);
}

// Opens the session channel and returns its local number, or -1 if it could not be created. The
// terminal and shell requests wait in open_confirm, because they need the server's channel number.
int OpenSsh::ssh_session2_open()
{
    Channel* c = channel_new("session", SSH_CHANNEL_OPENING, kSessionWindow, kSessionMaxPacket, 2, "client-session");
    if (!c) return -1;
    ssh_log3("ssh_session2_open: channel_new: %d", c->self);
    channel_send_open(c->self);
    c->open_confirm = &OpenSsh::client_session2_setup;
    return c->self;
}

// Runs as the open_confirm callback. It asks for the pseudo-terminal before the shell, so that the
// shell starts on it; neither request asks for a reply.
void OpenSsh::client_session2_setup(int id)
{
    ssh_log2("client_session2_setup: id %d", id);
    channel_request_start(id, "pty-req", 0);
    // A null text counts as a failed put in SshBuffer, so a missing terminal type goes out as an
    // empty string.
    packet_put_cstring(GetTerminalType() ? GetTerminalType() : "");
    packet_put_int((uint32_t)GetColumns());
    packet_put_int((uint32_t)GetRows());
    // Width and height in pixels; zero leaves the character columns and rows above to count.
    packet_put_int(0);
    packet_put_int(0);
    unsigned char modes = 0;  // TTY_OP_END
    packet_put_string(&modes, 1);
    packet_send();
    channel_request_start(id, "shell", 0);
    packet_send();
}

// Tells whether new input may still be queued. Once the input half starts to drain the answer is
// no, though channel_output_poll goes on sending what was queued before.
bool OpenSsh::channel_takes_input(const Channel* c) const
{
    // Opening channels take input too: it goes out after the open confirmation.
    return (c->type == SSH_CHANNEL_OPEN || c->type == SSH_CHANNEL_OPENING) && c->istate == CHAN_INPUT_OPEN &&
           !(c->flags & (CHAN_CLOSE_SENT | CHAN_CLOSE_RCVD | CHAN_EOF_SENT));
}

// Sends queued input of every open channel as data packets until the queue, the server's window or
// the room towards the host runs out. With window and room to spare and a limit of 16384 bytes,
// 40000 queued bytes leave as 16384, 16384 and 7232. A later call picks up whatever remains.
void OpenSsh::channel_output_poll()
{
    for (unsigned i = 0; i < m_channelsAlloc; i++) {
        Channel* c = m_channels[i];
        if (!c || c->type != SSH_CHANNEL_OPEN) continue;
        if (c->flags & (CHAN_CLOSE_SENT | CHAN_CLOSE_RCVD)) {
            ssh_log3("channel %d: will not send data after close", c->self);
            continue;
        }
        // A draining half is served as well: its queued bytes must go out before the EOF.
        if ((c->istate == CHAN_INPUT_OPEN || c->istate == CHAN_INPUT_WAIT_DRAIN)) {
            while (c->input.Length() > 0 && c->remote_window > 0 && !m_quit) {
                // Only what the owner can take: the rest stays queued, in order, for SendPending.
                uint32_t room = HostRoom();
                // Must come before the subtraction below, which is unsigned and would wrap to a
                // huge length for a room under 1024. A room of 5000 allows 3976 bytes.
                if (room <= kHostReserve) break;
                uint32_t len = c->input.Length();
                if (len > room - kHostReserve) len = room - kHostReserve;
                if (len > c->remote_window) len = c->remote_window;
                if (len > c->remote_maxpacket) len = c->remote_maxpacket;
                // A packet of channel data never outgrows the packet size the client allows itself.
                if (len > m_maxPacketSize - 64) len = m_maxPacketSize - 64;
                // A server that announced a maximum packet of 0 brings the length to 0; without
                // this exit the loop would send empty packets and never end.
                if (len == 0) break;
                packet_start(94);
                packet_put_int(c->remote_id);
                packet_put_string(c->input.Ptr(), len);
                packet_send();
                // The queue and the window shrink by the same amount the packet carried. As the
                // length was capped by remote_window, the subtraction cannot wrap.
                c->input.Consume(len);
                c->remote_window -= len;
            }
            // Sent keystrokes may have been typed in password mode: none stays in the storage.
            if (c->input.Length() == 0) c->input.Wipe();
            // The last queued byte has been sent, so the EOF that was waiting for it can follow.
            if (c->istate == CHAN_INPUT_WAIT_DRAIN && c->input.Length() == 0) chan_ibuf_empty(c);
        }
    }
}

// Returns consumed bytes to the server's send window. With a window of 65536, two packets of 16384
// leave 32768, which is not below half, and nothing is sent; a third leaves 16384, and an
// adjustment of 49152 restores 65536. The test for a positive count avoids an adjustment of zero.
void OpenSsh::channel_check_window(Channel* c)
{
    if (c->type == SSH_CHANNEL_OPEN && !(c->flags & (CHAN_CLOSE_SENT | CHAN_CLOSE_RCVD)) &&
        c->local_window < c->local_window_max / 2 && c->local_consumed > 0) {
        packet_start(93);
        packet_put_int(c->remote_id);
        packet_put_int(c->local_consumed);
        packet_send();
        ssh_log2("channel %d: window %d sent adjust %d", c->self, (int)c->local_window, (int)c->local_consumed);
        c->local_window += c->local_consumed;
        c->local_consumed = 0;
    }
}

// ---------------------------------------------------------------------------------------------------------
// State machine

void OpenSsh::chan_set_istate(Channel* c, int next)
{
    // Both values index kIstates in the log line below, so an unknown state has to be turned away
    // first. The channel keeps its old state and m_exitStatus records the failure.
    if (c->istate > CHAN_INPUT_CLOSED || next > CHAN_INPUT_CLOSED || next < 0) {
        ssh_log0("chan_set_istate: bad state %d -> %d", c->istate, next);
        m_exitStatus = 1;
        return;
    }
    ssh_log2("channel %d: input %s -> %s", c->self, kIstates[c->istate], kIstates[next]);
    c->istate = next;
}

// Same rules as chan_set_istate, for the output half and its own table of names.
void OpenSsh::chan_set_ostate(Channel* c, int next)
{
    if (c->ostate > CHAN_OUTPUT_CLOSED || next > CHAN_OUTPUT_CLOSED || next < 0) {
        ssh_log0("chan_set_ostate: bad state %d -> %d", c->ostate, next);
        m_exitStatus = 1;
        return;
    }
    ssh_log2("channel %d: output %s -> %s", c->self, kOstates[c->ostate], kOstates[next]);
    c->ostate = next;
}

// Sends EOF and records it in the flags, which stops channel_takes_input. It works only in the
// drain state, so callers must call it before they move the input half to closed.
void OpenSsh::chan_send_ieof(Channel* c)
{
    if (c->istate != CHAN_INPUT_WAIT_DRAIN) {
        ssh_log1("channel %d: cannot send eof for istate %d", c->self, c->istate);
        return;
    }
    ssh_log2("channel %d: send eof", c->self);
    packet_start(96);
    packet_put_int(c->remote_id);
    packet_send();
    c->flags |= CHAN_EOF_SENT;
}

// Finishes the input half after its last byte is sent: EOF first, then closed. Called with bytes
// still queued or in another state, it logs and changes nothing.
void OpenSsh::chan_ibuf_empty(Channel* c)
{
    ssh_log2("channel %d: ibuf empty", c->self);
    if (c->input.Length() > 0) {
        ssh_log1("channel %d: chan_ibuf_empty for non empty buffer", c->self);
        return;
    }
    if (c->istate != CHAN_INPUT_WAIT_DRAIN) {
        ssh_log1("channel %d: chan_ibuf_empty for istate %d", c->self, c->istate);
        return;
    }
    // After a CLOSE nothing more may be sent on the channel, so the EOF is left out.
    if (!(c->flags & CHAN_CLOSE_SENT)) chan_send_ieof(c);
    chan_set_istate(c, CHAN_INPUT_CLOSED);
}

// Ends the output half when the server sends EOF, passing from open through drain to closed in one
// call. A repeated EOF finds it closed and only sets the flag again. The input half is untouched,
// so the client may go on sending.
void OpenSsh::chan_rcvd_ieof(Channel* c)
{
    ssh_log2("channel %d: rcvd eof", c->self);
    c->flags |= CHAN_EOF_RCVD;
    if (c->ostate == CHAN_OUTPUT_OPEN) chan_set_ostate(c, CHAN_OUTPUT_WAIT_DRAIN);
    if (c->ostate == CHAN_OUTPUT_WAIT_DRAIN) {
        // Received data went straight to the terminal: the output buffer is always empty here.
        ssh_log2("channel %d: obuf empty", c->self);
        ssh_log2("channel %d: close_write", c->self);
        chan_set_ostate(c, CHAN_OUTPUT_CLOSED);
    }
}

// Handles the server's CLOSE. The flag stops channel_output_poll and the window adjustments, the
// input half goes to closed, and an open output half moves to drain, after which arriving data are
// dropped. A second CLOSE is logged and then handled like the first.
void OpenSsh::chan_rcvd_oclose(Channel* c)
{
    if (c->flags & CHAN_CLOSE_RCVD) {
        ssh_log0("channel %d: protocol error: close rcvd twice", c->self);
    }
    if (c->type == SSH_CHANNEL_ZOMBIE) {
        c->flags |= CHAN_CLOSE_RCVD;
        chan_set_ostate(c, CHAN_OUTPUT_CLOSED);
        chan_set_istate(c, CHAN_INPUT_CLOSED);
        return;
    }
    ssh_log2("channel %d: rcvd close", c->self);
    c->flags |= CHAN_CLOSE_RCVD;
    if (c->ostate == CHAN_OUTPUT_OPEN) chan_set_ostate(c, CHAN_OUTPUT_WAIT_DRAIN);
    switch (c->istate) {
    case CHAN_INPUT_OPEN:
        chan_set_istate(c, CHAN_INPUT_CLOSED);
        break;
    case CHAN_INPUT_WAIT_DRAIN:
        // Has to precede the state change, because chan_send_ieof refuses any state but drain.
        chan_send_ieof(c);
        chan_set_istate(c, CHAN_INPUT_CLOSED);
        break;
    default:
        break;
    }
}

void OpenSsh::chan_send_oclose(Channel*) {}

// ---------------------------------------------------------------------------------------------------------
// Session dispatch

void OpenSsh::InstallSessionDispatch()
{
    // The default handler goes in first, and the entries below then name the messages a session
    // accepts.
    dispatch_init(&OpenSsh::dispatch_protocol_error);
    // Kept during the session because either side may start a new key exchange at any time.
    dispatch_set(20, &OpenSsh::kex_input_kexinit);
    dispatch_set(80, &OpenSsh::client_input_global_request);
    dispatch_set(81, &OpenSsh::client_input_request_reply);
    dispatch_set(82, &OpenSsh::client_input_request_reply);
    dispatch_set(90, &OpenSsh::client_input_channel_open);
    dispatch_set(91, &OpenSsh::channel_input_open_confirmation);
    dispatch_set(92, &OpenSsh::channel_input_open_failure);
    dispatch_set(93, &OpenSsh::channel_input_window_adjust);
    dispatch_set(94, &OpenSsh::channel_input_data);
    dispatch_set(95, &OpenSsh::channel_input_extended_data);
    dispatch_set(96, &OpenSsh::channel_input_ieof);
    dispatch_set(97, &OpenSsh::channel_input_oclose);
    dispatch_set(98, &OpenSsh::client_input_channel_req);
    m_kexDispatchActive = false;
}

// Refuses every global request. The refusal goes out only when the server asked for an answer;
// such replies carry no identifier and are matched by order, so one left out would shift those
// after it.
void OpenSsh::client_input_global_request(int, uint32_t, void*)
{
    char* rtype = (char*)packet_get_string(nullptr);
    int want_reply = (int)packet_get_char();
    ssh_log1("client_input_global_request: rtype %s want_reply %d", rtype ? rtype : "", want_reply);
    if (want_reply) {
        packet_start(82);
        packet_send();
        FlushToHost();
    }
    free(rtype);
}

void OpenSsh::client_input_request_reply(int, uint32_t, void*)
{
    // No remote forwarding is ever requested: the reply changes nothing.
}

// Refuses channels the server tries to open. For the two known forwarding types the extra fields
// are read just to check and log them; a message of wrong length ends the handler before any
// refusal is sent.
void OpenSsh::client_input_channel_open(int, uint32_t, void*)
{
    char* ctype = (char*)packet_get_string(nullptr);
    uint32_t rchan = packet_get_int();
    uint32_t rwindow = packet_get_int();
    uint32_t rmaxpack = packet_get_int();
    ssh_log1("client_input_channel_open: ctype %s rchan %d win %d max %d", ctype ? ctype : "", (int)rchan, (int)rwindow,
             (int)rmaxpack);
    if (ctype && strcmp(ctype, "forwarded-tcpip") == 0) {
        char* listen = (char*)packet_get_string(nullptr);
        uint32_t lport = packet_get_int();
        char* orig = (char*)packet_get_string(nullptr);
        uint32_t oport = packet_get_int();
        if (!packet_check_eom()) {
            free(listen), free(orig), free(ctype);
            return;
        }
        ssh_log1("client_request_forwarded_tcpip: listen %s port %d, originator %s port %d", listen ? listen : "",
                 (int)lport, orig ? orig : "", (int)oport);
        free(listen);
        free(orig);
    } else if (ctype && strcmp(ctype, "x11") == 0) {
        char* orig = (char*)packet_get_string(nullptr);
        uint32_t oport = 0;
        // Servers with this flag leave out the port, and reading it anyway would make their
        // message count as too short.
        if (m_compat & SSH_BUG_X11FWD) ssh_log2("buggy server: x11 request w/o originator_port");
        else oport = packet_get_int();
        if (!packet_check_eom()) {
            free(orig), free(ctype);
            return;
        }
        ssh_log1("client_request_x11: request from %s %d", orig ? orig : "", (int)oport);
        free(orig);
    }
    ssh_log1("failure %s", ctype ? ctype : "");
    packet_start(92);
    // The refusal carries the server's own channel number, as no local channel was created. Reason
    // 1 is "administratively prohibited".
    packet_put_int(rchan);
    packet_put_int(1);
    // Servers with this flag expect the reason code alone, without the message and language
    // strings.
    if (!(m_compat & SSH_BUG_OPENFAILURE)) {
        packet_put_cstring("open failed");
        packet_put_cstring("");
    }
    packet_send();
    free(ctype);
}

// Completes an open the client started. Only a channel still in the opening state may be
// confirmed, so a second confirmation for the same number leads to a disconnect.
void OpenSsh::channel_input_open_confirmation(int, uint32_t, void*)
{
    int id = (int)packet_get_int();
    Channel* c = (id >= 0 && (unsigned)id < m_channelsAlloc) ? m_channels[id] : nullptr;
    if (!c || c->type != SSH_CHANNEL_OPENING) {
        packet_disconnect("Received open confirmation for non-opening channel %d.", id);
        return;
    }
    // The reads follow the wire order: the server's channel number, its window, its largest
    // packet. Swapping two of them would mix up the values without any error.
    c->remote_id = (int)packet_get_int();
    c->type = SSH_CHANNEL_OPEN;
    c->remote_window = packet_get_int();
    c->remote_maxpacket = packet_get_int();
    if (!packet_check_eom()) return;
    // Called only after the length check, and after remote_id is set, since the requests it sends
    // are addressed with it.
    if (c->open_confirm) {
        ssh_log2("callback start");
        (this->*c->open_confirm)(c->self);
        ssh_log2("callback done");
    }
    ssh_log2("channel %d: open confirm rwindow %u rmax %u", c->self, c->remote_window, c->remote_maxpacket);
}

// Drops a channel the server would not open. Its number is free for reuse afterwards.
void OpenSsh::channel_input_open_failure(int, uint32_t, void*)
{
    int id = (int)packet_get_int();
    Channel* c = (id >= 0 && (unsigned)id < m_channelsAlloc) ? m_channels[id] : nullptr;
    if (!c || c->type != SSH_CHANNEL_OPENING) {
        packet_disconnect("Received open failure for non-opening channel %d.", id);
        return;
    }
    uint32_t reason = packet_get_int();
    char* msg = nullptr;
    // Both strings are absent from servers with this flag. The second, the language tag, is read
    // only to move past it and freed at once.
    if (!(m_compat & SSH_BUG_OPENFAILURE)) {
        msg = (char*)packet_get_string(nullptr);
        free(packet_get_string(nullptr));
    }
    if (!packet_check_eom()) {
        free(msg);
        return;
    }
    ssh_log0("channel %d: open failed: %s%s%s", id, ReasonText(reason), msg ? ": " : "", msg ? msg : "");
    free(msg);
    // Comes last, because the channel no longer exists after it.
    channel_free(c);
}

// Adds to what channel_output_poll may send. A window of 0xFFFFFFF0 with an adjustment of 0x20
// stops at 0xFFFFFFFF, where a plain sum would give 0x10. An adjustment for a channel that is not
// open is logged and ignored, not treated as a reason to disconnect.
void OpenSsh::channel_input_window_adjust(int, uint32_t, void*)
{
    int id = (int)packet_get_int();
    Channel* c = (id >= 0 && (unsigned)id < m_channelsAlloc) ? m_channels[id] : nullptr;
    if (!c || c->type != SSH_CHANNEL_OPEN) {
        ssh_log1("Received window adjust for non-open channel %d.", id);
        return;
    }
    uint32_t adjust = packet_get_int();
    if (!packet_check_eom()) return;
    ssh_log2("channel %d: rcvd adjust %u", id, adjust);
    // A window never exceeds 2^32 - 1: an adjustment past that must not wrap it round to a tiny window.
    c->remote_window = adjust > 0xFFFFFFFFu - c->remote_window ? 0xFFFFFFFFu : c->remote_window + adjust;
}

// Passes session data to the terminal and books them against the local window, which
// channel_check_window later refills. Data that arrive once the output half has left the open
// state are dropped.
void OpenSsh::channel_input_data(int, uint32_t, void*)
{
    int id = (int)packet_get_int();
    Channel* c = (id >= 0 && (unsigned)id < m_channelsAlloc) ? m_channels[id] : nullptr;
    if (!c) {
        packet_disconnect("Received data for nonexistent channel %d.", id);
        return;
    }
    if (c->type != SSH_CHANNEL_OPEN) return;
    // The data are read in place: they go to the terminal without another copy.
    uint32_t len = packet_get_int();
    // The announced length comes from the server and must be checked before the bytes behind the
    // pointer are used.
    if (len > packet_remaining()) {
        packet_disconnect("Packet integrity error.");
        return;
    }
    const unsigned char* data = m_incoming.Ptr();
    if (c->ostate != CHAN_OUTPUT_OPEN) {
        m_incoming.Consume(len);
        c->local_consumed += len;
        packet_check_eom();
        return;
    }
    if (len > c->local_maxpacket) ssh_log1("channel %d: rcvd big packet %d, maxpack %d", c->self, (int)len, (int)c->local_maxpacket);
    // The server sent more than it was granted: the data are skipped and the window is left as it
    // was.
    if (len > c->local_window) {
        ssh_log1("channel %d: rcvd too much data %d, win %d", c->self, (int)len, (int)c->local_window);
        m_incoming.Consume(len);
        return;
    }
    // The window falls by the same amount the consumed count rises; that count is what the next
    // adjustment gives back.
    c->local_window -= len;
    c->local_consumed += len;
    // Bytes left over after the string make the message malformed, so none of it reaches the
    // terminal.
    if (packet_remaining() != len) {
        m_incoming.Consume(len);
        packet_check_eom();
        return;
    }
    if (c->self == m_sessionChannel) TerminalWrite(data, len);
    // Consumed only after TerminalWrite, because the data pointer refers to the packet buffer
    // itself.
    m_incoming.Consume(len);
}

void OpenSsh::channel_input_extended_data(int, uint32_t, void*)
{
    int id = (int)packet_get_int();
    Channel* c = (id >= 0 && (unsigned)id < m_channelsAlloc) ? m_channels[id] : nullptr;
    if (!c) {
        packet_disconnect("Received extended_data for bad channel %d.", id);
        return;
    }
    if (c->type != SSH_CHANNEL_OPEN) {
        ssh_log1("channel %d: ext data for non open", id);
        return;
    }
    // After EOF the server may send no more data of any kind. A server flagged for doing so is
    // tolerated; any other is disconnected.
    if (c->flags & CHAN_EOF_RCVD) {
        if (m_compat & SSH_BUG_EXTEOF) {
            ssh_log1("channel %d: accepting ext data after eof", id);
        } else {
            packet_disconnect("Received extended_data after EOF on channel %d.", id);
            return;
        }
    }
    // The session keeps no descriptor for standard error: the data are logged and dropped.
    ssh_log1("channel %d: bad ext data", c->self);
}

void OpenSsh::channel_input_ieof(int, uint32_t, void*)
{
    int id = (int)packet_get_int();
    Channel* c = (id >= 0 && (unsigned)id < m_channelsAlloc) ? m_channels[id] : nullptr;
    if (!c) {
        packet_disconnect("Received ieof for nonexistent channel %d.", id);
        return;
    }
    // The length is checked before the state changes, so a malformed EOF does not close the output
    // half.
    if (!packet_check_eom()) return;
    chan_rcvd_ieof(c);
}

// Finds the channel and checks the message length, then leaves the state change to
// chan_rcvd_oclose.
void OpenSsh::channel_input_oclose(int, uint32_t, void*)
{
    int id = (int)packet_get_int();
    Channel* c = (id >= 0 && (unsigned)id < m_channelsAlloc) ? m_channels[id] : nullptr;
    if (!c) {
        packet_disconnect("Received oclose for nonexistent channel %d.", id);
        return;
    }
    if (!packet_check_eom()) return;
    chan_rcvd_oclose(c);
}

// Answers requests the server makes on a channel. An exit status for the session channel is the
// one request that succeeds; others are refused if a reply is wanted.
void OpenSsh::client_input_channel_req(int, uint32_t, void*)
{
    int id = (int)packet_get_int();
    char* rtype = (char*)packet_get_string(nullptr);
    int reply = (int)packet_get_char();
    ssh_log1("client_input_channel_req: channel %d rtype %s reply %d", id, rtype ? rtype : "", reply);
    bool success = false;
    Channel* c = nullptr;
    // The number is read as unsigned, so 0xFFFFFFFF arrives here as -1 and gets its own log line.
    if (id == -1) {
        ssh_log0("client_input_channel_req: request for channel -1");
    } else if (!(c = (id >= 0 && (unsigned)id < m_channelsAlloc) ? m_channels[id] : nullptr)) {
        ssh_log0("client_input_channel_req: channel %d: unknown channel", id);
    } else if (rtype && strcmp(rtype, "exit-status") == 0 && id == m_sessionChannel) {
        uint32_t status = packet_get_int();
        if (!packet_check_eom()) {
            free(rtype);
            return;
        }
        // The log shows the raw number, but 0xFFFFFFFF is stored as 255, since as an int it would
        // become -1. A status of 3 stays 3.
        ssh_log1("exit-status %u", status);
        // sshd reports the exit as soon as the shell is gone, while the pty's last output may still be on its
        // way: the session ends on the server's EOF or CLOSE that follows, so none of that output is lost.
        m_reportedExit = status == 0xFFFFFFFFu ? 255 : (int)status;
        success = true;
    }
    // Message 99 reports success and 100 failure. The reply is addressed with the server's number
    // for the channel; for an unknown channel the received number is sent back instead.
    if (reply) {
        packet_start(success ? 99 : 100);
        packet_put_int(c ? (uint32_t)c->remote_id : (uint32_t)id);
        packet_send();
    }
    free(rtype);
}
