// Bulk throughput from host to terminal through the client: the shell writes a large run of bytes and the
// engine decrypts, checks and delivers it to the owner's terminal buffer. With "up", the other way: lines
// typed as fast as the session channel takes them (each packet built, encrypted and its clear copy wiped),
// read by cat on the server. Run by ssh_bench.sh, which starts the servers and measures OpenSSH's own client
// over the same loopback in the same run.
//   olv_openssh_bench.exe PEERS_ENV_FILE MEGABYTES [INPUT_BUFFER_BYTES [up]]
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
    bool upload = argc > 4 && std::string(argv[4]) == "up";
    SshKnownHosts::SetPath(std::string(argv[1]) + ".known_hosts");
    sshtest::SshTestOwner o("127.0.0.1", std::stoi(env["SSHD_PORT"]), env["SSH_USER"], env["SSH_PASSWORD"]);
    o.cipherOverride = "aes128-ctr";
    if (!upload) o.DiscardTerminal();
    o.inputBufferSize = inputBuffer;
    if (!o.Connect() || !o.RunUntil([&] { return o.IsAuthenticated() || o.Disconnected(); }, 30000) || !o.IsAuthenticated()) {
        fprintf(stderr, "login failed\n");
        return 1;
    }
    o.RunUntil([&] { return o.BytesToTerminal() > 0; }, 5000);
    if (upload) {
        o.Type("stty -echo; cat > /dev/null; echo UPLOAD_DONE_$((40+2))\r");
        const std::string line = std::string(1023, 'x') + "\r";
        const size_t total = (size_t)megabytes * 1024 * 1024;
        size_t sent = 0, refused = 0;
        auto start = std::chrono::steady_clock::now();
        while (sent < total && !o.Disconnected()) {
            // A send the channel cannot queue yet is refused; the next poll brings the server's window.
            if (o.SendToHost(line.data(), (int)line.size()) == (int)line.size()) {
                sent += line.size();
                if ((sent / line.size()) % 16 == 0) o.PollOnce(0);
            } else {
                refused++;
                o.PollOnce(1);
            }
        }
        o.SendToHost("\x04", 1);
        bool done = o.RunUntil([&] { return o.Terminal().find("UPLOAD_DONE_42") != std::string::npos; }, 600000);
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        double mb = (double)sent / (1024.0 * 1024.0);
        printf("olvaren client upload (aes128-ctr, hmac-md5, 1 KiB lines): %.1f MB in %.2f s = %.1f MB/s%s, %zu sends "
               "refused while the window was full\n",
               mb, secs, mb / secs, done ? "" : " (not finished)", refused);
        return done ? 0 : 1;
    }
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
