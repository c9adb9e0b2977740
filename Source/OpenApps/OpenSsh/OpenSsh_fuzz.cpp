// Fuzz target: a hostile SSH server. Its identification line and packets reach the engine in random
// receives; before the keys are agreed they travel in the clear, so the identification, the packet layer,
// the key-exchange messages, host-key blobs and signatures all see the fuzzer's bytes.
#include "OpenApps/OpenSsh/OpenSsh.h"

#include "OpenApps/OpenSsh/SshFakeOwner.h"
#include "OpenApps/OpenSsh/SshKnownHosts.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <string>

#include "FuzzSupport.h"

namespace {

class FuzzOwner : public sshtest::SshFakeOwner {
public:
    bool preferSsh1 = false;
    bool compression = false;
    bool GetPreferSsh1() override { return preferSsh1; }
    bool GetCompressionEnabled() override { return compression; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string knownHosts = "/tmp/olv-fuzz-ssh-known-hosts." + std::to_string(getpid());
    SshKnownHosts::SetPath(knownHosts);
    unlink(knownHosts.c_str());

    FuzzedDataProvider in(data, size);
    FuzzOwner owner;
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
