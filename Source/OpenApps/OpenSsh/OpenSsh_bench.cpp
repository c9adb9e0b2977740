// Bulk throughput from host to terminal through the client: the shell writes a large run of bytes and the
// engine decrypts, checks and delivers it to the owner's terminal buffer. Run by ssh_bench.sh, which starts
// the servers and measures OpenSSH's own client over the same loopback in the same run.
//   olv_openssh_bench.exe PEERS_ENV_FILE MEGABYTES [INPUT_BUFFER_BYTES]
#include "OpenApps/OpenSsh/SshTestOwner.h"

#include "OpenApps/OpenSsh/SshKnownHosts.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: olv_openssh_bench PEERS_ENV MEGABYTES\n");
        return 2;
    }
    std::map<std::string, std::string> env;
    {
        std::ifstream in(argv[1]);
        std::string line;
        while (std::getline(in, line)) {
            size_t eq = line.find('=');
            if (eq != std::string::npos) env[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    if (env["SSHD_PORT"].empty()) {
        fprintf(stderr, "no servers in %s\n", argv[1]);
        return 2;
    }
    long megabytes = std::atol(argv[2]);
    size_t inputBuffer = argc > 3 ? (size_t)std::atol(argv[3]) : 1024;
    SshKnownHosts::SetPath(std::string(argv[1]) + ".known_hosts");
    sshtest::SshTestOwner o("127.0.0.1", std::stoi(env["SSHD_PORT"]), env["SSH_USER"], env["SSH_PASSWORD"]);
    o.cipherOverride = "aes128-ctr";
    o.DiscardTerminal();
    o.inputBufferSize = inputBuffer;
    if (!o.Connect() || !o.RunUntil([&] { return o.IsAuthenticated() || o.Disconnected(); }, 30000) || !o.IsAuthenticated()) {
        fprintf(stderr, "login failed\n");
        return 1;
    }
    o.RunUntil([&] { return o.BytesToTerminal() > 0; }, 5000);
    size_t before = o.BytesToTerminal();
    char cmd[160];
    snprintf(cmd, sizeof cmd, "head -c %ld /dev/zero | tr '\\000' x; exit\r", megabytes * 1024 * 1024);
    auto start = std::chrono::steady_clock::now();
    o.Type(cmd);
    o.RunUntil([&] { return o.Disconnected(); }, 600000);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double mb = (double)(o.BytesToTerminal() - before) / (1024.0 * 1024.0);
    printf("olvaren client (aes128-ctr, hmac-md5, %u-byte input buffer): %.1f MB in %.2f s = %.1f MB/s\n",
           (unsigned)inputBuffer, mb, secs, mb / secs);
    return 0;
}
