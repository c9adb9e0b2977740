// Fuzz target: any text as the known-hosts file. Checking a server's key must answer without a fault; after
// the key is stored, the check must find it, and every line of the other servers must still be there.
#include "OpenApps/OpenSsh/SshKnownHosts.h"

#include "OpenApps/OpenSsh/SshKey.h"

#include <openssl/bn.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzSupport.h"

namespace {

std::vector<std::string> Lines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && line.back() == '\r')  // line ends may change from CR LF to LF
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string FirstField(const std::string& line)
{
    std::istringstream fields(line);
    std::string first;
    fields >> first;
    return first;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/olv-fuzz-known-hosts." + std::to_string(getpid());
    SshKnownHosts::SetPath(path);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::vector<std::string> before = Lines(path);

    // A small RSA public key of the server at [127.0.0.1]:2222.
    SshKey* key = key_new(KEY_RSA);
    FUZZ_CHECK(key != nullptr);
    BN_set_word(key->e, 65537);
    BN_set_word(key->n, 0xC0FFEE11u);
    BN_lshift(key->n, key->n, 1000);
    BN_add_word(key->n, 1);

    const SshKnownHosts::Result first = SshKnownHosts::Check("127.0.0.1", 2222, key);
    FUZZ_CHECK(first == SshKnownHosts::HOST_OK || first == SshKnownHosts::HOST_NEW ||
               first == SshKnownHosts::HOST_CHANGED);
    FUZZ_CHECK(SshKnownHosts::Store("127.0.0.1", 2222, key));
    FUZZ_CHECK(SshKnownHosts::Check("127.0.0.1", 2222, key) == SshKnownHosts::HOST_OK);

    std::vector<std::string> others;
    for (const std::string& line : before)
        if (FirstField(line) != "[127.0.0.1]:2222")
            others.push_back(line);
    std::vector<std::string> after = Lines(path);
    FUZZ_CHECK(!after.empty());
    after.pop_back();  // the stored entry comes last
    FUZZ_CHECK(after == others);

    key_free(key);
    unlink(path.c_str());
    return 0;
}
