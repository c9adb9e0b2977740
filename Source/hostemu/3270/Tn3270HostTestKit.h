// For the 3270 tests under Wine: a scripted TN3270 host on a loopback port, written from the telnet and TN3270E
// RFCs (1576, 1646, 2355), for what hercules does not send: it accepts one connection, sends what the test
// scripts, and waits (with a bound) for the bytes the test expects. Include winsock2.h before windows.h.
#pragma once

#include <winsock2.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace tn3270test {

using Bytes = std::vector<uint8_t>;

enum : uint8_t { IAC = 255, SB = 250, SE = 240, DO = 253, WILL = 251, EOR = 239, TN3270E = 40 };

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

// A record as it travels on the wire: 255 doubled, IAC EOR behind it.
inline Bytes Wire(const Bytes& record)
{
    Bytes out;
    for (uint8_t b : record) {
        out.push_back(b);
        if (b == IAC) {
            out.push_back(IAC);
        }
    }
    out.insert(out.end(), {IAC, EOR});
    return out;
}

// The host side of one connection: what it sends, and waiting (with a bound) for what it expects.
class ScriptedHost {
public:
    // receiveBuffer: when not 0, the socket receive buffer of the host's end (a host that never reads fills
    // sooner).
    explicit ScriptedHost(int receiveBuffer = 0)
    {
        m_listen = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (receiveBuffer > 0) {
            setsockopt(m_listen, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&receiveBuffer),
                       sizeof receiveBuffer);
        }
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
        if (m_peer != INVALID_SOCKET) {
            closesocket(m_peer);
        }
        closesocket(m_listen);
    }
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
        return m_peer != INVALID_SOCKET;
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
                m_skipped = static_cast<size_t>(at - m_received.begin());
                m_received.erase(m_received.begin(), at + static_cast<std::ptrdiff_t>(expected.size()));
                return true;
            }
            if (std::chrono::steady_clock::now() >= end) {
                return false;
            }
            fd_set set;
            FD_ZERO(&set);
            FD_SET(m_peer, &set);
            timeval wait = {1, 0};
            if (select(0, &set, nullptr, nullptr, &wait) > 0) {
                char buffer[8192];
                const int n = recv(m_peer, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    return false;
                }
                m_received.insert(m_received.end(), buffer, buffer + n);
            }
        }
    }
    const Bytes& Received() const { return m_received; }
    // How many bytes the last Expect that matched passed over before its match.
    size_t Skipped() const { return m_skipped; }

    uint16_t port = 0;

private:
    SOCKET m_listen = INVALID_SOCKET;
    SOCKET m_peer = INVALID_SOCKET;
    Bytes m_received;
    size_t m_skipped = 0;
};

// Bytes as hex, for failure messages.
inline std::string Hex(const Bytes& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
        s += ' ';
    }
    return s;
}

// The TN3270E binding as a host leads it: DO TN3270E, SEND DEVICE-TYPE, DEVICE-TYPE IS with the device name,
// FUNCTIONS IS RESPONSES, each after the terminal's answer; false at the first answer that does not come.
inline bool BindTn3270e(ScriptedHost& host, const std::string& type, const std::string& device)
{
    host.Send({IAC, DO, TN3270E});
    if (!host.Expect({IAC, WILL, TN3270E})) {
        return false;
    }
    host.Send({IAC, SB, TN3270E, 8, 2, IAC, SE});  // SEND DEVICE-TYPE
    if (!host.Expect(Cat({{IAC, SB, TN3270E, 2, 7}, Text(type), {IAC, SE}}))) {
        return false;
    }
    host.Send(Cat({{IAC, SB, TN3270E, 2, 4}, Text(type), {1}, Text(device), {IAC, SE}}));
    if (!host.Expect({IAC, SB, TN3270E, 3, 7, 2, IAC, SE})) {  // FUNCTIONS REQUEST RESPONSES
        return false;
    }
    host.Send({IAC, SB, TN3270E, 3, 4, 2, IAC, SE});  // FUNCTIONS IS RESPONSES
    return true;
}

// A sign-on screen: a protected title "SIGN ON" at 0, an input field at 80 (its data from 81 to 99), a
// protected field at 100, the cursor at 81.
inline const Bytes kSignOn = {0xF5, 0xC3, 0x11, 0x40, 0x40, 0x1D, 0x60, 0xE2, 0xC9, 0xC7, 0xD5, 0x40, 0xD6, 0xD5,
                       0x11, 0xC1, 0x50, 0x1D, 0x40, 0x11, 0xC1, 0xE4, 0x1D, 0x60, 0x11, 0xC1, 0x51, 0x13};

}  // namespace tn3270test
