/*
 * Reaches a network adapter through a helper process on the local machine, over a TCP connection
 * to loopback. Both directions carry messages of a kind byte, a two-byte length with the high byte
 * first, and the payload. OpenFile connects and fetches the adapter list; GetDeviceName then picks
 * an entry, whose name OpenNdisDevice sends and whose MAC GetSrcMac copies. After that, frames
 * travel as 'F' messages. Received bytes gather in m_in, which Pull fills and TakeMessage empties,
 * for replies and frames alike.
 */
#include "connections/zv/SubstituteNdisDevice.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "connections/WinCESocket.h"

namespace {
constexpr int REPLY_WAIT_MS = 2000;
// Folds letters to lower case with 0x20, so 'B' and 'b' both give 11; a character that is no hex
// digit gives -1.
int Hex(char c) { return c >= '0' && c <= '9' ? c - '0' : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10 : -1; }
}  // namespace

SubstituteNdisDevice::SubstituteNdisDevice(uint16_t helperPort) : m_port(helperPort) {}

SubstituteNdisDevice::~SubstituteNdisDevice() { Close(); }

void SubstituteNdisDevice::Close()
{
    delete m_socket;
    m_socket = nullptr;
    // Bytes left from the old connection would be read as a message header on the next one.
    m_in.clear();
}

bool SubstituteNdisDevice::OpenFile()
{
    Close();
    WinCESocket* s = nullptr;
    if (WinCESocket::Create(&s, WinCESocket::TCP_CLIENT) != OSL_OK || !s)
        return false;
    m_socket = s;
    oslStatus r = m_socket->ConnectTo("127.0.0.1", m_port);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(REPLY_WAIT_MS);
    // The connection may still be pending after ConnectTo, so Connect is repeated every 5 ms until
    // it succeeds or the wait runs out; IsConnected below decides the outcome.
    while (r != OSL_OK && !m_socket->IsConnected() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        r = m_socket->Connect();
    }
    if (!m_socket->IsConnected()) {
        Close();
        return false;
    }
    // The bind wait: the helper's interfaces are the bindings.
    std::vector<uint8_t> list;
    if (!SendMessage('L', nullptr, 0) || !Await('L', &list)) {
        Close();
        return false;
    }
    m_bindings.clear();
    std::string text(list.begin(), list.end());
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        const size_t tab = line.find('\t');
        // A line is a name, a tab and exactly 12 hex digits; others are skipped. The last line
        // needs no newline.
        if (tab == std::string::npos || line.size() - tab - 1 != 12)
            continue;
        Binding b;
        b.name = line.substr(0, tab);
        bool good = true;
        for (int i = 0; i < 6; ++i) {
            // With "eth0", a tab and "0200000000B0", tab is 4: byte 0 comes from characters 5 and
            // 6, byte 5 from 15 and 16, giving 11 * 16 + 0 = 0xB0.
            const int hi = Hex(line[tab + 1 + 2 * i]), lo = Hex(line[tab + 2 + 2 * i]);
            good = good && hi >= 0 && lo >= 0;
            b.mac[i] = static_cast<uint8_t>(hi * 16 + lo);
        }
        if (good)
            m_bindings.push_back(b);
    }
    return true;
}

int SubstituteNdisDevice::GetDeviceName(int index)
{
    if (index < 0 || index >= static_cast<int>(m_bindings.size()))
        return 4;
    m_index = index;
    std::snprintf(m_binding, sizeof(m_binding), "%s", m_bindings[static_cast<size_t>(index)].name.c_str());
    return 0;
}

bool SubstituteNdisDevice::OpenNdisDevice()
{
    std::vector<uint8_t> reply;
    const size_t n = std::strlen(m_binding);
    // Opening succeeds only if the helper answers with the single character '1'.
    return SendMessage('O', reinterpret_cast<const uint8_t*>(m_binding), static_cast<int>(n)) &&
           Await('O', &reply) && reply.size() == 1 && reply[0] == '1';
}

bool SubstituteNdisDevice::GetSrcMac(uint8_t mac[6])
{
    if (m_index < 0 || m_index >= static_cast<int>(m_bindings.size()))
        return false;
    std::memcpy(mac, m_bindings[static_cast<size_t>(m_index)].mac, 6);
    return true;
}

bool SubstituteNdisDevice::SendMessage(char kind, const uint8_t* data, int length)
{
    // The length field has 16 bits, so a longer payload cannot be framed.
    if (!m_socket || length < 0 || length > 0xFFFF)
        return false;
    std::vector<uint8_t> m(3 + static_cast<size_t>(length));
    m[0] = static_cast<uint8_t>(kind);
    m[1] = static_cast<uint8_t>(length >> 8);
    m[2] = static_cast<uint8_t>(length);
    if (length)
        std::memcpy(m.data() + 3, data, static_cast<size_t>(length));
    uint32_t sent = 0;
    return m_socket->Send(m.data(), static_cast<uint32_t>(m.size()), &sent) == OSL_OK;
}

void SubstituteNdisDevice::Pull()
{
    if (!m_socket)
        return;
    m_socket->Flush();
    uint8_t buffer[4096];
    for (;;) {
        uint32_t n = 0;
        if (m_socket->Recv(buffer, sizeof(buffer), &n) != OSL_OK || n == 0)
            return;
        m_in.insert(m_in.end(), buffer, buffer + n);
    }
}

bool SubstituteNdisDevice::TakeMessage(char* kind, std::vector<uint8_t>* payload)
{
    if (m_in.size() < 3)
        return false;
    const size_t length = (static_cast<size_t>(m_in[1]) << 8) | m_in[2];
    // An incomplete message stays in m_in untouched until a later Pull brings the rest. A length
    // of 300 arrives as 01 2C and needs 303 bytes here.
    if (m_in.size() < 3 + length)
        return false;
    *kind = static_cast<char>(m_in[0]);
    payload->assign(m_in.begin() + 3, m_in.begin() + 3 + static_cast<long>(length));
    m_in.erase(m_in.begin(), m_in.begin() + 3 + static_cast<long>(length));
    return true;
}

bool SubstituteNdisDevice::Await(char kind, std::vector<uint8_t>* payload)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(REPLY_WAIT_MS);
    while (std::chrono::steady_clock::now() < until) {
        Pull();
        char k = 0;
        // Messages of another kind that come before the reply, frames included, are discarded.
        while (TakeMessage(&k, payload))
            if (k == kind)
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

int SubstituteNdisDevice::ReadFrame(uint8_t* buffer, int size, int* length)
{
    *length = 0;
    if (!m_socket || !m_socket->IsConnected())
        return 1;
    Pull();
    char kind = 0;
    std::vector<uint8_t> payload;
    // Hands out at most one frame per call; later ones stay in m_in for the next call. Returning 0
    // with a length of 0 means no frame, while 1 means the connection is gone.
    while (TakeMessage(&kind, &payload)) {
        if (kind != 'F')
            continue;
        if (static_cast<int>(payload.size()) > size)
            return 0;  // longer than any frame: dropped
        std::memcpy(buffer, payload.data(), payload.size());
        *length = static_cast<int>(payload.size());
        return 0;
    }
    return 0;
}

int SubstituteNdisDevice::WriteFrame(const uint8_t* frame, int length)
{
    return SendMessage('F', frame, length) ? 0 : 1;
}
