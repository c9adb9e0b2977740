// Fuzz target: the protocol-1 session after the session key. A scripted server (native/FuzzSshServer.h) sends
// its server and host keys, takes the session key the client encrypts to both, switches to the cipher the input
// lets it offer, asks for the password (or not) and grants the pseudo-terminal (or refuses it); then the input
// decides what the server sends: standard output and error, messages of the transport, forwarding opens, the
// exit status and raw packets; and what the user types. Checked throughout:
//   - every packet of the client decrypts to correct check bytes and lengths; the password goes once, padded;
//   - the terminal shows exactly the standard output and error sent, in order;
//   - what the user types arrives whole and in order in standard-input packets of at most 32,768 bytes;
//   - forwarding opens are refused with their channel; the exit status is confirmed and ends the session.
//
// Input: the ciphers the server supports, options, the receive cut seed, then operations.
#include "OpenApps/OpenSsh/OpenSsh.h"

#include "OpenApps/OpenSsh/SshFakeOwner.h"
#include "OpenApps/OpenSsh/SshKnownHosts.h"

#include <unistd.h>

#include <string>

#include "FuzzSshServer.h"
#include "FuzzSupport.h"

using namespace fuzzssh;

namespace {

class Owner : public sshtest::SshFakeOwner {
public:
    bool compression = false;
    bool GetCompressionEnabled() override { return compression; }
};

struct Link {
    Owner& client;
    Ssh1Server& server;
    FuzzReceives& cuts;
    std::string pending;

    void Pump() { fuzzssh::Pump(client, server, cuts, pending); }
};

// The packets of one type the client sent since `from`.
std::vector<Bytes> Sent(const Ssh1Server& s, size_t from, uint8_t type)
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
    static const std::string knownHosts = "/tmp/olv-fuzz-ssh1-known-hosts." + std::to_string(getpid());
    SshKnownHosts::SetPath(knownHosts);
    unlink(knownHosts.c_str());

    FuzzBytes in(data, size);
    const uint8_t choice = in.Byte();
    Ssh1Server::Options options;
    // 3DES, Blowfish or both.
    options.ciphers = (choice & 3) == 0 ? (1u << 3) : (choice & 3) == 1 ? (1u << 6) : ((1u << 3) | (1u << 6));
    options.userNeedsPassword = !(choice & 4);
    options.refusePty = choice & 8;
    Owner client;
    client.compression = choice & 0x10;
    FuzzReceives cuts(in.U32(), 300);
    Ssh1Server server(options);
    Link link{client, server, cuts, {}};
    link.Pump();
    FUZZ_CHECK(client.disconnects == 0 && server.Keyed() && client.IsAuthenticated());
    FUZZ_CHECK(!client.IsSsh2());
    FUZZ_CHECK(server.passwordRequests == (options.userNeedsPassword ? 1 : 0));
    FUZZ_CHECK(server.ShellStarted());

    std::string expectedTerminal = client.terminal;
    std::string typed;
    for (int steps = 0; in.Left() > 0 && client.disconnects == 0 && steps < 400; ++steps) {
        const uint8_t op = in.Byte();
        const size_t before = server.received.size();
        Bytes d;
        switch (op % 8) {
        case 0:
        case 1: {
            const Bytes text = in.Take(in.U16() % 40000);
            PutString(d, text);
            server.Send(op % 8 == 0 ? S1_STDOUT_DATA : S1_STDERR_DATA, d);
            expectedTerminal.append(text.begin(), text.end());
            break;
        }
        case 2: {
            const std::string keys = in.TakeString(in.U16() % 40000);
            if (!keys.empty() && client.SendToHost(keys.data(), static_cast<int>(keys.size())) > 0) {
                typed += keys;
            }
            break;
        }
        case 3:
            PutString(d, in.TakeString(in.Byte()));
            server.Send((op & 0x10) ? S1_DEBUG : S1_IGNORE, d);
            break;
        case 4:
        case 5: {
            // Forwarding opens: refused with their channel.
            const uint32_t channel = in.U32();
            PutU32(d, channel);
            uint8_t type = (op & 0x10) ? S1_X11_OPEN : S1_AGENT_OPEN;
            if (op % 8 == 5) {
                type = S1_PORT_OPEN;
                PutString(d, "localhost");
                PutU32(d, 80);
            }
            if (type == S1_X11_OPEN && (op & 0x20)) {
                PutString(d, "originator");
            }
            server.Send(type, d);
            link.Pump();
            if (client.disconnects == 0) {
                const std::vector<Bytes> failures = Sent(server, before, S1_CHANNEL_OPEN_FAILURE);
                FUZZ_CHECK(failures.size() == 1);
                Reader r(failures[0], 1);
                FUZZ_CHECK(r.U32() == channel && r.ok && r.at == failures[0].size());
            }
            continue;
        }
        case 6: {
            if ((in.Byte() % 8) != 0) {
                break;
            }
            PutU32(d, in.U32());
            server.Send(S1_EXITSTATUS, d);
            link.Pump();
            FUZZ_CHECK(Sent(server, before, C1_EXIT_CONFIRMATION).size() == 1);
            continue;
        }
        default: {
            // Any packet the session may get, checked only for what it may not do.
            const uint8_t type = in.Byte();
            const Bytes rest = in.Take(in.Byte() % 64);
            if (type == S1_STDOUT_DATA || type == S1_STDERR_DATA || type == S1_EXITSTATUS || type == 0) {
                break;
            }
            server.Send(type, rest);
            link.Pump();
            continue;
        }
        }
        link.Pump();
        if (client.disconnects == 0) {
            FUZZ_CHECK(client.terminal == expectedTerminal);
            FUZZ_CHECK(server.keystrokes == typed);
        }
    }
    unlink(knownHosts.c_str());
    return 0;
}
