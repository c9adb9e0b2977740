// For the emulations' tests under Wine: a host computer on loopback written by the test (one connection; what
// it sends, and waiting with a bound for what it expects), and the bytes of a test as a vector.
#pragma once

#include <winsock2.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace hostemutest {

using Bytes = std::vector<uint8_t>;

inline Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

class ScriptedHost {
public:
    ScriptedHost()
    {
        m_listen = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(m_listen, 1);
        int length = sizeof a;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &length);
        port = ntohs(a.sin_port);
    }
    ~ScriptedHost()
    {
        Close();
        closesocket(m_listen);
    }
    ScriptedHost(const ScriptedHost&) = delete;
    ScriptedHost& operator=(const ScriptedHost&) = delete;

    bool Accept(std::chrono::seconds bound)
    {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(m_listen, &set);
        timeval wait = {static_cast<long>(bound.count()), 0};
        if (select(0, &set, nullptr, nullptr, &wait) <= 0) {
            return false;
        }
        m_peer = accept(m_listen, nullptr, nullptr);
        m_received.clear();
        return m_peer != INVALID_SOCKET;
    }
    void Close()
    {
        if (m_peer != INVALID_SOCKET) {
            closesocket(m_peer);
            m_peer = INVALID_SOCKET;
        }
    }
    void Send(const Bytes& bytes)
    {
        send(m_peer, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), 0);
    }
    // Reads until the received bytes hold `expected`; everything up to its end is consumed.
    bool Expect(const Bytes& expected, std::chrono::seconds bound = std::chrono::seconds(20))
    {
        const auto end = std::chrono::steady_clock::now() + bound;
        for (;;) {
            auto at = std::search(m_received.begin(), m_received.end(), expected.begin(), expected.end());
            if (at != m_received.end()) {
                m_received.erase(m_received.begin(), at + static_cast<std::ptrdiff_t>(expected.size()));
                return true;
            }
            if (std::chrono::steady_clock::now() >= end || !ReadSome(1)) {
                return false;
            }
        }
    }
    // Whatever arrives within `ms` milliseconds is added to what was received (nothing is consumed).
    void Drain(int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            ReadSome(0);
        }
    }
    const Bytes& Received() const { return m_received; }
    void Forget() { m_received.clear(); }

    uint16_t port = 0;

private:
    // False when the peer closed.
    bool ReadSome(long seconds)
    {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(m_peer, &set);
        timeval wait = {seconds, seconds ? 0 : 50000};
        if (select(0, &set, nullptr, nullptr, &wait) > 0) {
            char buffer[8192];
            const int n = recv(m_peer, buffer, sizeof buffer, 0);
            if (n <= 0) {
                return false;
            }
            m_received.insert(m_received.end(), buffer, buffer + n);
        }
        return true;
    }

    SOCKET m_listen = INVALID_SOCKET;
    SOCKET m_peer = INVALID_SOCKET;
    Bytes m_received;
};

}  // namespace hostemutest
