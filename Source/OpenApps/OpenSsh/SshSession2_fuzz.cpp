// Fuzz target: the SSH-2 session after the key exchange. A scripted server (native/FuzzSshServer.h) does the key
// exchange with the cipher and MAC the input picks, accepts the password and opens the session channel; then
// the input decides what the server sends, encrypted: channel data, extended data, window adjustments, global
// requests, channel opens, channel requests, messages of the transport, unknown types, a new key exchange,
// EOF and close, and raw payloads; and what the user types. Checked throughout:
//   - the terminal shows exactly the channel data the client's window took, in order;
//   - every packet of the client is well formed with a correct MAC; nothing of the session leaves it during a
//     key exchange, and what it held back follows after;
//   - the client never sends more than the server's window or its largest packet, and what the user typed
//     arrives whole and in order once the window allows;
//   - the client's window adjustments come when its window fell below half and restore it exactly;
//   - global requests that want a reply are refused, channel opens are refused with reason 1, unknown types
//     are answered UNIMPLEMENTED with their sequence number, channel requests that want a reply are answered.
//
// Input: cipher and MAC choice, the receive cut seed, then operations (see the switch below).
#include "OpenApps/OpenSsh/OpenSsh.h"

#include "OpenApps/OpenSsh/SshFakeOwner.h"
#include "OpenApps/OpenSsh/SshKnownHosts.h"

#include <unistd.h>

#include <string>

#include "FuzzSshServer.h"
#include "FuzzSupport.h"

using namespace fuzzssh;

namespace {

using Owner = sshtest::SshFakeOwner;

struct Link {
    Owner& client;
    Ssh2Server& server;
    FuzzReceives& cuts;
    std::string pending;
    void Pump() { fuzzssh::Pump(client, server, cuts, pending); }
};

bool Ended(const Owner& o) { return o.disconnects > 0; }

// The replies the client sent since `from` with this type.
std::vector<Bytes> RepliesOf(const Ssh2Server& s, size_t from, uint8_t type)
{
    std::vector<Bytes> out;
    for (size_t i = from; i < s.received.size(); ++i) {
        if (s.received[i][0] == type) {
            out.push_back(s.received[i]);
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string knownHosts = "/tmp/olv-fuzz-ssh2-known-hosts." + std::to_string(getpid());
    SshKnownHosts::SetPath(knownHosts);
    unlink(knownHosts.c_str());

    FuzzBytes in(data, size);
    const uint8_t choice = in.Byte();
    Ssh2Server::Options options;
    options.cipher = CipherName(choice & 0x0F);
    options.mac = MacName(choice >> 4);
    options.group14 = false;
    options.acceptNone = in.Byte() & 1;
    options.window = 1 + in.U16() * 16;
    options.maxPacket = 16 + in.U16() % 0x8000;
    FuzzReceives cuts(in.U32(), 300);
    Owner client;
    Ssh2Server server(options);
    Link link{client, server, cuts, {}};
    link.Pump();
    FUZZ_CHECK(!Ended(client) && server.KexDone() && server.Authenticated() && server.ChannelOpen());
    FUZZ_CHECK(client.IsAuthenticated());
    // The pseudo-terminal and the shell are asked for.
    bool pty = false, shell = false;
    for (const Bytes& p : server.received) {
        if (p[0] == CHANNEL_REQUEST) {
            Reader r(p, 1);
            r.U32();
            const std::string name = r.Text();
            pty = pty || name == "pty-req";
            shell = shell || name == "shell";
        }
    }
    FUZZ_CHECK(pty && shell);

    std::string expectedTerminal = client.terminal;
    std::string typed;
    const uint32_t channel = server.ClientChannel();
    for (int steps = 0; in.Left() > 0 && !Ended(client) && steps < 400; ++steps) {
        const uint8_t op = in.Byte();
        const size_t before = server.received.size();
        Bytes p;
        switch (op % 12) {
        case 0: {
            // Channel data: shown when the client's window takes it.
            const Bytes text = in.Take(in.U16() % 40000);
            p = {CHANNEL_DATA};
            PutU32(p, channel);
            PutString(p, text);
            server.Send(p);
            if (text.size() <= server.clientWindow) {
                server.clientWindow -= static_cast<uint32_t>(text.size());
                expectedTerminal.append(text.begin(), text.end());
            }
            break;
        }
        case 1: {
            // Standard error: never shown.
            p = {CHANNEL_EXTENDED_DATA};
            PutU32(p, channel);
            PutU32(p, 1);
            PutString(p, in.Take(in.Byte()));
            server.Send(p);
            break;
        }
        case 2: {
            const uint32_t n = in.U32();
            p = {CHANNEL_WINDOW_ADJUST};
            PutU32(p, channel);
            PutU32(p, n);
            server.Send(p);
            server.serverWindow = n > 0xFFFFFFFFu - server.serverWindow ? 0xFFFFFFFFu : server.serverWindow + n;
            break;
        }
        case 3: {
            const std::string keys = in.TakeString(in.U16() % 5000);
            if (!keys.empty() && client.SendToHost(keys.data(), static_cast<int>(keys.size())) > 0) {
                typed += keys;
            }
            break;
        }
        case 4: {
            p = {GLOBAL_REQUEST};
            PutString(p, in.TakeString(in.Byte() % 32));
            p.push_back(1);
            server.Send(p);
            link.Pump();
            if (!Ended(client)) {
                FUZZ_CHECK(RepliesOf(server, before, REQUEST_FAILURE).size() == 1);
            }
            continue;
        }
        case 5: {
            static const char* const types[] = {"x11", "forwarded-tcpip", "session", "direct-tcpip"};
            const uint32_t sender = in.U32();
            p = {CHANNEL_OPEN};
            PutString(p, types[in.Byte() % 4]);
            PutU32(p, sender);
            PutU32(p, 0x10000);
            PutU32(p, 0x4000);
            const uint8_t extra = in.Byte();
            if (extra & 1) {
                PutString(p, "127.0.0.1");
                PutU32(p, 6000);
            }
            server.Send(p);
            link.Pump();
            if (!Ended(client)) {
                const std::vector<Bytes> failures = RepliesOf(server, before, CHANNEL_OPEN_FAILURE);
                FUZZ_CHECK(failures.size() == 1);
                Reader r(failures[0], 1);
                FUZZ_CHECK(r.U32() == sender && r.U32() == 1 && r.ok);
            }
            continue;
        }
        case 6: {
            // The transport's own messages: logged only.
            const uint8_t kind = in.Byte() % 3;
            if (kind == 0) {
                p = {IGNORE};
                PutString(p, in.Take(in.Byte()));
            } else if (kind == 1) {
                p = {DEBUG, 1};
                PutString(p, in.TakeString(in.Byte()));
                PutString(p, "");
            } else {
                p = {UNIMPLEMENTED};
                PutU32(p, in.U32());
            }
            server.Send(p);
            break;
        }
        case 7:
            server.Rekey();
            break;
        case 8: {
            // A channel request that wants a reply (an exit status is kept until the channel closes).
            const bool exit = (in.Byte() % 8) == 0;
            p = {CHANNEL_REQUEST};
            PutU32(p, channel);
            PutString(p, exit ? "exit-status" : "keepalive@openssh.com");
            p.push_back(1);
            if (exit) {
                PutU32(p, 3);
            }
            server.Send(p);
            link.Pump();
            const std::vector<Bytes> ok = RepliesOf(server, before, CHANNEL_SUCCESS);
            const std::vector<Bytes> no = RepliesOf(server, before, CHANNEL_FAILURE);
            FUZZ_CHECK(ok.size() + no.size() == 1 && (exit ? ok.size() : no.size()) == 1);
            Reader r(exit ? ok[0] : no[0], 1);
            FUZZ_CHECK(r.U32() == Ssh2Server::kServerChannel && r.ok);
            continue;
        }
        case 9: {
            // End of file or close: the session ends.
            if ((in.Byte() % 8) != 0) {
                break;
            }
            p = {static_cast<uint8_t>((op & 0x10) ? CHANNEL_EOF : CHANNEL_CLOSE)};
            PutU32(p, channel);
            server.Send(p);
            link.Pump();
            FUZZ_CHECK(Ended(client));
            continue;
        }
        case 10: {
            // An unknown message type: answered UNIMPLEMENTED with its sequence number.
            const uint8_t type = static_cast<uint8_t>(192 + in.Byte() % 63);
            p = {type};
            const Bytes rest = in.Take(in.Byte() % 16);
            p.insert(p.end(), rest.begin(), rest.end());
            const uint32_t seq = server.ServerSeq();
            server.Send(p);
            link.Pump();
            if (!Ended(client)) {
                const std::vector<Bytes> u = RepliesOf(server, before, UNIMPLEMENTED);
                FUZZ_CHECK(u.size() == 1);
                Reader r(u[0], 1);
                FUZZ_CHECK(r.U32() == seq && r.ok && r.at == u[0].size());
            }
            continue;
        }
        default: {
            // Any payload of a connection-layer type for the client's channel, checked only for what it may not do.
            p = in.Take(1 + in.Byte() % 64);
            if (p.empty()) {
                break;
            }
            p[0] = static_cast<uint8_t>(80 + p[0] % 21);
            if (p[0] == CHANNEL_DATA || p[0] == CHANNEL_EOF || p[0] == CHANNEL_CLOSE || p[0] == CHANNEL_REQUEST ||
                p[0] == CHANNEL_EXTENDED_DATA) {
                p[0] = IGNORE;  // their effects are checked above
            }
            server.Send(p);
            link.Pump();
            continue;
        }
        }
        link.Pump();
        if (!Ended(client)) {
            FUZZ_CHECK(client.terminal == expectedTerminal);
        }
    }
    if (!Ended(client)) {
        FUZZ_CHECK(client.terminal == expectedTerminal);
        // All that was typed arrives once the server gives the window for it.
        Bytes adjust{CHANNEL_WINDOW_ADJUST};
        PutU32(adjust, channel);
        PutU32(adjust, 0x1000000);
        server.Send(adjust);
        server.serverWindow = 0xFFFFFFFFu - server.serverWindow < 0x1000000u ? 0xFFFFFFFFu : server.serverWindow + 0x1000000u;
        for (int i = 0; i < 8 && server.keystrokes.size() < typed.size(); ++i) {
            link.Pump();
            client.SendPending();
            link.Pump();
        }
        if (!Ended(client)) {
            FUZZ_CHECK(server.keystrokes == typed);
        }
    }
    unlink(knownHosts.c_str());
    return 0;
}
