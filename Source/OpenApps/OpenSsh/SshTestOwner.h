// A stand-in owner for the engine in tests and benchmarks: it carries the engine's packets over a real
// Winsock connection to a loopback server, with the owner's fixed buffers (1,024 bytes in, 8,192-byte staging
// towards host and terminal), and asks for a missing password the way a session does ("Password:", "*"
// per typed character).
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include "OpenApps/OpenSsh/OpenSsh.h"
#include "OpenApps/OpenSsh/SshSupport.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace sshtest {

// Ports and the test account written by ssh_peers.sh.
inline std::map<std::string, std::string> ReadPeers()
{
    // Lines are split at the first '=', so "A=b=c" gives the value "b=c". Lines without '=' are
    // skipped, and a file that cannot be opened gives an empty map.
    std::map<std::string, std::string> env;
    const char* build = std::getenv("OLVAREN_BUILD_DIR");
    std::string path = std::string("Z:") + (build ? build : "") + "/ssh-peers/ssh_peers.env";
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        size_t eq = line.find('=');
        if (eq != std::string::npos) env[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return env;
}

// Every log line of the engine, for the tests to look at.
struct LogCapture {
    // Being a static inside an inline function, the mutex is one object for every source file that
    // includes this header, and it is built on first use.
    static std::mutex& Lock()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> v;
        return v;
    }
    // Has the signature of SshLogSink, so it can be handed to ssh_log_set_sink. It may run on
    // several threads at once, hence the lock around both the list and the trace.
    static void Sink(int, const char* line)
    {
        std::lock_guard<std::mutex> hold(Lock());
        Lines().push_back(line);
        if (std::getenv("OLV_SSH_TRACE")) fprintf(stderr, "ssh> %s\n", line);
    }
    static void Clear()
    {
        std::lock_guard<std::mutex> hold(Lock());
        Lines().clear();
    }
    // Counts lines, not occurrences: a line that holds the text twice adds one.
    static int Count(const std::string& text)
    {
        std::lock_guard<std::mutex> hold(Lock());
        int n = 0;
        for (const std::string& l : Lines())
            if (l.find(text) != std::string::npos) n++;
        return n;
    }
    static bool Has(const std::string& text) { return Count(text) > 0; }
};

class SshTestOwner : public OpenSsh {
public:
    SshTestOwner(const std::string& host, int port, const std::string& user, const std::string& password)
        : m_host(host), m_port(port), m_user(user), m_password(password)
    {
        // Winsock counts its startups, so each owner pairs this call with the WSACleanup in its
        // destructor, and several owners can exist side by side.
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
    }
    ~SshTestOwner() override
    {
        // The order matters: the engine closes while the overrides and the socket still exist, and
        // the socket goes before Winsock does.
        Close();
        CloseSocket();
        WSACleanup();
    }

    // Settings a test may change before Connect.
    std::string cipherOverride;
    bool compression = false;
    // A value smaller than a packet makes BufferToHost take only a part, which sends HostWrite
    // through its flush-and-offer-again loop.
    size_t hostStaging = 8192;
    size_t terminalStaging = 8192;
    // Makes FlushToTerminal refuse with its bytes still staged, so the engine has to keep further
    // output itself.
    bool terminalGivesNoBuffer = false;
    size_t inputBufferSize = 1024;  // the radio manager's receive buffer

    bool Connect()
    {
        // An earlier connection is dropped first, so Connect can be called again. The peer is
        // reached on the loopback address; m_host only answers GetHostAddress.
        CloseSocket();
        m_sock = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (m_sock == INVALID_SOCKET) return false;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons((u_short)m_port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(m_sock, (sockaddr*)&a, sizeof a) != 0) {
            CloseSocket();
            return false;
        }
        BOOL nodelay = TRUE;
        setsockopt(m_sock, IPPROTO_TCP, TCP_NODELAY, (const char*)&nodelay, sizeof nodelay);
        m_disconnected = false;
        m_peerClosed = false;
        // Bytes left over from an earlier connection must not reach the engine as the start of the
        // new one.
        m_inLen = 0;
        Initialize();
        return true;
    }

    // One poll: wait up to waitMs for bytes, then hand the engine what the socket holds, one input buffer
    // (inputBufferSize bytes) at a time, keeping what it did not take.
    void PollOnce(int waitMs)
    {
        if (m_sock == INVALID_SOCKET) return;
        fd_set rd;
        FD_ZERO(&rd);
        FD_SET(m_sock, &rd);
        // Split into seconds and microseconds: 1500 ms becomes 1 s and 500000 us.
        timeval tv{waitMs / 1000, (waitMs % 1000) * 1000};
        int r = select(0, &rd, nullptr, nullptr, &tv);
        // The bound lets a poll return even while the server keeps sending: with 1,024-byte reads
        // it takes in at most 64 KiB.
        for (int reads = 0; reads < 64; reads++) {
            // After a timeout r is 0 and nothing is read, since recv would block, but bytes kept
            // from an earlier poll are still offered to the engine.
            if (r > 0) {
                size_t cap = inputBufferSize < sizeof m_in ? inputBufferSize : sizeof m_in;
                int n = recv(m_sock, m_in + m_inLen, (int)(cap - m_inLen), 0);
                if (n <= 0) {
                    m_peerClosed = true;
                    CloseSocket();
                    return;
                }
                m_inLen += (size_t)n;
            }
            if (m_inLen == 0) return;
            int used = ReceiveFromHost(m_in, (int)m_inLen);
            // A negative or too large answer counts as everything taken, so the subtraction below
            // cannot wrap.
            if (used < 0 || (size_t)used > m_inLen) used = (int)m_inLen;
            // The untaken tail moves to the front and the next read appends to it: of 1,024 bytes
            // with 1,000 used, 24 stay.
            memmove(m_in, m_in + used, m_inLen - used);
            m_inLen -= (size_t)used;
            FlushToTerminal();
            // CredentialsMissing sets m_engineWaits while the engine runs above, so the prompt
            // appears only after the engine has asked, and m_prompted keeps it from appearing
            // twice.
            if (!m_prompted && m_sock != INVALID_SOCKET && m_engineWaits && (m_user.empty() || m_password.empty())) {
                m_prompted = true;
                Show("\r\nPassword:");
            }
            // The engine may have called Disconnect during ReceiveFromHost, which closes the
            // socket under this loop.
            if (m_sock == INVALID_SOCKET) return;
            u_long avail = 0;
            // Another round is made only when bytes are already waiting, because the socket is a
            // blocking one.
            if (ioctlsocket(m_sock, FIONREAD, &avail) != 0 || avail == 0) return;
            r = 1;
        }
    }

    // The deadline is looked at between polls, so the wait can run over by one poll. Once the
    // socket is gone no more input can come, and the condition is judged a last time.
    bool RunUntil(const std::function<bool()>& done, int timeoutMs)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            if (m_sock == INVALID_SOCKET) return done();
            PollOnce(20);
        }
        return true;
    }

    // Keys typed by the user: at the password prompt they are collected and echoed as "*".
    void Type(const std::string& keys)
    {
        if (!m_prompted || !(m_user.empty() || m_password.empty())) {
            SendToHost(keys.data(), (int)keys.size());
            return;
        }
        for (char ch : keys) {
            if (ch == '\r') {
                m_password = m_typed;
                m_typed.clear();
                Show("\r\n");
                // An entry without data lets the engine run again now that GetPassword has an
                // answer. Keys behind the carriage return in the same call are dropped.
                ReceiveFromHost(nullptr, 0);
                FlushToTerminal();
                return;
            }
            if (ch >= ' ' && ch <= '~' && m_typed.size() < 40) {
                m_typed += ch;
                Show("*");
            }
        }
    }

    const std::string& Terminal() const { return m_terminal; }
    bool Disconnected() const { return m_disconnected; }
    bool PeerClosed() const { return m_peerClosed; }
    size_t BytesToTerminal() const { return m_terminalBytes; }
    void DiscardTerminal() { m_keepTerminal = false; }

    // --- what the engine asks of its owner
    int BufferToHost(const char* data, int length) override
    {
        // With 8,000 of 8,192 bytes staged, an offer of 500 takes 192 and reports that number. The
        // limit must not be lowered below what is already staged, or the room wraps.
        size_t room = hostStaging - m_toHost.size();
        size_t n = (size_t)length < room ? (size_t)length : room;
        m_toHost.append(data, n);
        return (int)n;
    }
    int FlushToHost() override
    {
        if (m_toHost.empty()) return 0;
        if (m_sock == INVALID_SOCKET) return 1;
        size_t sent = 0;
        // send may accept only part of the data, so it is repeated until the whole staging buffer
        // is out.
        while (sent < m_toHost.size()) {
            int n = send(m_sock, m_toHost.data() + sent, (int)(m_toHost.size() - sent), 0);
            // A failure must not be reported as 0, which the engine reads as success, so 1 stands
            // in when Winsock gives no code.
            if (n <= 0) return WSAGetLastError() ? WSAGetLastError() : 1;
            sent += (size_t)n;
        }
        m_toHost.clear();
        return 0;
    }
    int BufferToTerminal(const char* data, int length) override
    {
        size_t room = terminalStaging - m_toTerm.size();
        size_t n = (size_t)length < room ? (size_t)length : room;
        m_toTerm.append(data, n);
        return (int)n;
    }
    int FlushToTerminal() override
    {
        if (m_toTerm.empty()) return 0;
        if (terminalGivesNoBuffer) return 1;
        // Counted even when the text is discarded, so a long transfer can be measured without
        // storing it.
        m_terminalBytes += m_toTerm.size();
        if (m_keepTerminal) m_terminal += m_toTerm;
        m_toTerm.clear();
        return 0;
    }
    int GetPort() override { return m_port; }
    const char* GetHostAddress() override { return m_host.c_str(); }
    const char* GetUserName() override { return m_user.c_str(); }
    const char* GetPassword() override { return m_password.c_str(); }
    bool GetPreferSsh1() override { return false; }
    const char* GetCipherOverride() override { return cipherOverride.c_str(); }
    int GetDefaultCipher() override { return 3; }
    bool GetCompressionEnabled() override { return compression; }
    int GetCompressionLevel() override { return 6; }
    const char* GetTerminalType() override { return "vt220"; }
    int GetRows() override { return 24; }
    int GetColumns() override { return 80; }
    void Disconnect() override
    {
        // The flag is set and the socket closed before Reset, so a test can still see the
        // disconnect after the engine has been cleared.
        m_disconnected = true;
        CloseSocket();
        Reset();
    }
    bool CredentialsMissing() override
    {
        bool missing = m_user.empty() || m_password.empty();
        if (missing) m_engineWaits = true;
        return missing;
    }

private:
    void Show(const char* text)
    {
        // Goes straight to the kept text, past the staging buffer, so prompts and echoes are not
        // part of BytesToTerminal.
        m_terminal += text;
    }
    void CloseSocket()
    {
        if (m_sock != INVALID_SOCKET) closesocket(m_sock);
        m_sock = INVALID_SOCKET;
    }

    std::string m_host;
    int m_port;
    std::string m_user;
    std::string m_password;
    std::string m_typed;
    SOCKET m_sock = INVALID_SOCKET;
    char m_in[65536];
    size_t m_inLen = 0;
    std::string m_toHost;
    std::string m_toTerm;
    std::string m_terminal;
    size_t m_terminalBytes = 0;
    bool m_keepTerminal = true;
    bool m_disconnected = false;
    bool m_peerClosed = false;
    bool m_prompted = false;
    bool m_engineWaits = false;
};

} // namespace sshtest
