// Fuzz target: a hostile SSH server. Its identification line and packets reach the engine in random
// receives. In the first mode they travel in the clear, so the identification, the packet layer, the
// key-exchange messages, host-key blobs and signatures all see the fuzzer's bytes. In the other two a scripted
// server (native/FuzzSshServer.h) first agrees the keys (SSH-2 with the cipher and MAC the input picks, or the
// protocol-1 session key) and then sends the input's packets encrypted, so authentication, channels, the
// session and new key exchanges see them; whatever the client sends back is checked there (lengths, padding,
// MACs or check bytes, and nothing of the session during a key exchange).
#include "OpenApps/OpenSsh/OpenSsh.h"

#include "OpenApps/OpenSsh/SshFakeOwner.h"
#include "OpenApps/OpenSsh/SshKnownHosts.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <string>

#include "FuzzSshServer.h"
#include "FuzzSupport.h"

namespace {

class FuzzOwner : public sshtest::SshFakeOwner {
public:
    bool preferSsh1 = false;
    bool compression = false;
    bool GetPreferSsh1() override { return preferSsh1; }
    bool GetCompressionEnabled() override { return compression; }
};

// After the scripted key exchange: each packet is a 16-bit length and that much payload (its first byte the
// message type), sent under the keys in force; now and then the user types.
void EncryptedSsh2(FuzzedDataProvider& in, FuzzOwner& owner, FuzzReceives& cuts)
{
    const uint8_t choice = in.ConsumeIntegral<uint8_t>();
    fuzzssh::Ssh2Server::Options options;
    options.cipher = fuzzssh::CipherName(choice & 0x0F);
    options.mac = fuzzssh::MacName(choice >> 4);
    const uint8_t script = in.ConsumeIntegral<uint8_t>();
    options.group14 = (script & 0x0F) == 0x0F;
    options.answerAuth = script & 0x10;
    options.acceptNone = script & 0x20;
    fuzzssh::Ssh2Server server(options);
    std::string pending;
    fuzzssh::Pump(owner, server, cuts, pending);
    FUZZ_CHECK(owner.disconnects > 0 || server.KexDone());
    while (in.remaining_bytes() > 0 && owner.disconnects == 0) {
        const size_t length = in.ConsumeIntegralInRange<size_t>(1, 2048);
        std::vector<uint8_t> payload = in.ConsumeBytes<uint8_t>(length);
        if (payload.empty()) {
            break;
        }
        if (payload[0] == fuzzssh::KEXINIT) {
            server.Rekey();  // a key exchange the server can finish
        } else {
            server.Send(payload);
        }
        if (payload.size() > 1 && (payload[1] & 0x0F) == 0) {
            owner.SendToHost(reinterpret_cast<const char*>(payload.data()), static_cast<int>(payload.size()));
        }
        fuzzssh::Pump(owner, server, cuts, pending);
    }
}

// After the protocol-1 session key: each packet is a type, a 16-bit length and the data.
void EncryptedSsh1(FuzzedDataProvider& in, FuzzOwner& owner, FuzzReceives& cuts)
{
    fuzzssh::Ssh1Server::Options options;
    const uint8_t choice = in.ConsumeIntegral<uint8_t>();
    options.ciphers = (choice & 1) ? (1u << 6) : (1u << 3);
    options.userNeedsPassword = choice & 2;
    options.refusePty = choice & 4;
    fuzzssh::Ssh1Server server(options);
    std::string pending;
    fuzzssh::Pump(owner, server, cuts, pending);
    FUZZ_CHECK(owner.disconnects > 0 || server.Keyed());
    while (in.remaining_bytes() > 0 && owner.disconnects == 0) {
        const uint8_t type = in.ConsumeIntegral<uint8_t>();
        const std::vector<uint8_t> packet = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 2048));
        server.Send(type, packet);
        if (type & 0x80) {
            owner.SendToHost(reinterpret_cast<const char*>(packet.data()), static_cast<int>(packet.size()));
        }
        fuzzssh::Pump(owner, server, cuts, pending);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string knownHosts = "/tmp/olv-fuzz-ssh-known-hosts." + std::to_string(getpid());
    SshKnownHosts::SetPath(knownHosts);
    unlink(knownHosts.c_str());

    FuzzedDataProvider in(data, size);
    FuzzOwner owner;
    const uint8_t mode = in.ConsumeIntegral<uint8_t>() % 3;
    if (mode != 0) {
        FuzzReceives receives(in.ConsumeIntegral<uint32_t>(), 600);
        if (mode == 1) {
            EncryptedSsh2(in, owner, receives);
        } else {
            EncryptedSsh1(in, owner, receives);
        }
        unlink(knownHosts.c_str());
        return 0;
    }
    owner.preferSsh1 = in.ConsumeBool();
    owner.compression = in.ConsumeBool();
    const int version = in.ConsumeIntegralInRange<int>(0, 3);
    FuzzReceives receives(in.ConsumeIntegral<uint32_t>(), 600);
    std::string stream = in.ConsumeRemainingBytesAsString();
    // Most inputs start with a well-formed identification, so the packets behind it are reached.
    static const char* const kIdents[] = {"SSH-2.0-OpenSSH_9.2\r\n", "SSH-1.99-OpenSSH_3.9\r\n",
                                          "SSH-1.5-1.2.27\n", ""};
    stream = kIdents[version] + stream;

    size_t at = 0;
    while (at < stream.size()) {
        const size_t length = receives.Next(stream.size() - at);
        const int used = owner.ReceiveFromHost(stream.data() + at, static_cast<int>(length));
        FUZZ_CHECK(used >= 0 && static_cast<size_t>(used) <= length);
        if (used == 0 && owner.disconnects > 0)
            break;
        at += used > 0 ? static_cast<size_t>(used) : length;
    }
    owner.SendToHost("ls\r", 3);
    unlink(knownHosts.c_str());
    return 0;
}
