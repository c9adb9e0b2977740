// An owner with fixed answers for tests that drive the engine without a connection: what the engine writes
// towards the host is staged and collected on each flush, what it shows on the terminal is collected, and
// its calls to disconnect are counted. Test programs only.
#pragma once

#include "OpenApps/OpenSsh/OpenSsh.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sshtest {

class SshFakeOwner : public OpenSsh {
public:
    std::string sent;      // flushed towards the host
    std::string staged;    // buffered towards the host, not yet flushed
    std::string terminal;  // everything shown
    int disconnects = 0;

    SshFakeOwner() { Initialize(); }
    ~SshFakeOwner() override { Close(); }
    int BufferToHost(const char* d, int n) override { staged.append(d, n); return n; }
    int FlushToHost() override { sent += staged; staged.clear(); return 0; }
    int BufferToTerminal(const char* d, int n) override { terminal.append(d, n); return n; }
    int FlushToTerminal() override { return 0; }
    int GetPort() override { return 22; }
    const char* GetHostAddress() override { return "127.0.0.1"; }
    const char* GetUserName() override { return "u"; }
    const char* GetPassword() override { return "p"; }
    bool GetPreferSsh1() override { return false; }
    const char* GetCipherOverride() override { return ""; }
    int GetDefaultCipher() override { return 3; }
    bool GetCompressionEnabled() override { return false; }
    int GetCompressionLevel() override { return 6; }
    const char* GetTerminalType() override { return "vt220"; }
    int GetRows() override { return 24; }
    int GetColumns() override { return 80; }
    void Disconnect() override { disconnects++; }
    bool CredentialsMissing() override { return false; }
};

// The payloads of the unencrypted SSH-2 packets in bytes the client sent, in order; a packet cut short shows as
// "<torn packet>".
inline std::vector<std::string> SentPayloads(const std::string& wire)
{
    std::vector<std::string> out;
    for (size_t at = 0; at + 5 <= wire.size();) {
        const unsigned char* p = (const unsigned char*)wire.data() + at;
        uint32_t len = (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
        unsigned pad = p[4];
        if (len < 1u + pad || at + 4 + len > wire.size()) {
            out.push_back("<torn packet>");
            break;
        }
        out.push_back(wire.substr(at + 5, len - 1 - pad));
        at += 4 + len;
    }
    return out;
}

}  // namespace sshtest
