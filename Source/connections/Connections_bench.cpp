// Throughput of the two host-data parsers: the telnet parser on host output and the TCP-direct frame receiver.
// Both run on the radio manager's thread for every session, so their cost per byte bounds the poll. Then what a
// send and a poll's flush cost while the host has stopped reading: the time they hold their session's protocol
// lock.
#include <chrono>
#include <cstdio>
#include <vector>

#include "connections/TCPDirectProtocol.h"
#include "connections/TelnetParser.h"
#include "connections/WinCESocket.h"
#include "foundation/osl/oslPlatform.h"
#include "foundation/config/cfgKey.h"
#include "foundation/config/cfgStore.h"

namespace {

class CountingParser : public TelnetParser {
public:
    oslStatus SendOutBuffer() override { return OSL_OK; }
    oslStatus SendNegBuffer() override { negotiated += m_negLength; return OSL_OK; }
    oslStatus DeliverData() override { delivered += m_termLength; return OSL_OK; }
    size_t delivered = 0, negotiated = 0;
};

class CountingReceiver : public RmanAPI_Receiver {
public:
    void* ToSession(int type, void* buffer, uint32_t length) override
    {
        if (type != 'H')
            return nullptr;
        if (!buffer)
            return scratch;
        bytes += length;
        return nullptr;
    }
    uint8_t scratch[2048];
    size_t bytes = 0;
};

template <class F>
double MegabytesPerSecond(size_t bytesPerRun, int runs, F run)
{
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i)
        run();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return bytesPerRun * static_cast<double>(runs) / s / 1e6;
}

}  // namespace

int main()
{
    // Host output as a shell produces it, with a negotiation and an escaped 0xFF now and then, in 512-byte reads.
    std::vector<uint8_t> block;
    while (block.size() < 512) {
        const char line[] = "drwxr-xr-x  2 user group 4096 Dec 18 20:01 directory-name\r\n";
        block.insert(block.end(), line, line + sizeof(line) - 1);
        const uint8_t extra[] = {255, 255, 255, 253, 24};
        block.insert(block.end(), extra, extra + sizeof(extra));
    }
    block.resize(512);
    CountingParser parser;
    TelnetNegOpt opt;
    double telnet = MegabytesPerSecond(block.size(), 200000, [&] { parser.Parse(&opt, block.data(), 512); });
    std::printf("telnet parser: %.1f MB/s (512-byte receives)\n", telnet);

    // TCP-direct host frames of 200 payload bytes, read 512 bytes at a time.
    cfg_init();
    cfgKey key;
    cfg_initKey(&key);
    cfg_parseKey(&key, "app.190.host.addr");
    cfg_putString(&key, "");  // no host: the protocol never connects
    CountingReceiver receiver;
    TCPDirectProtocol tcp(190, 25, 1, 3, &receiver);
    std::vector<uint8_t> frames;
    while (frames.size() < 64 * 1024) {
        const char head[] = "25H";
        frames.insert(frames.end(), head, head + 3);
        for (int i = 0; i < 200; ++i) {
            if (i == 50)
                frames.push_back(0xFF);  // a payload 0xFF travels doubled
            frames.push_back(static_cast<uint8_t>(i == 50 ? 0xFF : 'a' + i % 26));
        }
        frames.push_back(0xFF);
        frames.push_back(0xEF);
    }
    double tcpd = MegabytesPerSecond(frames.size(), 300, [&] {
        for (size_t off = 0; off < frames.size(); off += 512)
            tcp.ReceiveBytes(frames.data() + off, static_cast<uint32_t>(std::min<size_t>(512, frames.size() - off)));
    });
    std::printf("TCP-direct frame receiver: %.1f MB/s (%zu payload bytes delivered)\n", tcpd, receiver.bytes);

    // A loopback host that accepts and never reads.
    WinCESocket* server = nullptr;
    WinCESocket* client = nullptr;
    WinCESocket::Create(&server, WinCESocket::TCP_SERVER);
    WinCESocket::Create(&client, WinCESocket::TCP_CLIENT);
    uint16_t port = 0;
    for (uint16_t p = 47310; p < 47410 && !port; ++p)
        if (server->Bind(p) == OSL_OK && server->Listen() == OSL_OK)
            port = p;
    if (!port || client->ConnectTo("127.0.0.1", port) != OSL_OK) {
        std::printf("send queue: no loopback port\n");
        return 1;
    }
    WinCESocket* host = server->Accept();
    for (int i = 0; i < 200 && !client->IsConnected(); ++i) {
        client->Connect();
        osl_Sleep(10);
    }
    std::vector<uint8_t> keys(512, 'k');
    uint32_t sent = 0;
    size_t accepted = 0;
    while (client->Send(keys.data(), 512, &sent) == OSL_OK)
        accepted += 512;
    const unsigned pending = client->PendingLength();
    const int calls = 20000;
    auto timed = [&](auto call) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < calls; ++i)
            call();
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / calls;
    };
    double refused = timed([&] { client->Send(keys.data(), 512, &sent); });
    double flushed = timed([&] { client->Flush(); });
    std::printf("send queue, host not reading (%zu bytes taken before the first refusal, %u pending): refused send "
                "%.2f us, poll flush %.2f us\n",
                accepted, pending, refused, flushed);
    delete client;
    delete host;
    delete server;
    return 0;
}
