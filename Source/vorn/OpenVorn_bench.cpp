// Vorn session figures: how many full 24 x 80 pages per second the session builds and draws from a recorded
// command stream, and the reply round trip on loopback.
// - core: the parser, queues, execution and page model drawing into memory (no window, no connection);
// - session: the same stream from a scripted TCP-direct host on loopback through the radio manager to the
//   session's host thread and its window's screen model, timed until the session's reply to a closing '!';
// - round trip: the host's '!' to the session's identification reply, on loopback.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "connections/ConnectionsTestKit.h"
#include "foundation/console/oslConsoleTask.h"
#include "sessionwindow/WindowTestSupport.h"
#include "vorn/OpenVorn.h"
#include "vorn/VornMemoryTerminal.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kTerminal = 25;
constexpr uint8_t kPid = '5';

std::string Length(uint32_t n)
{
    if (n < 208)
        return std::string(1, static_cast<char>(48 + n));
    return std::string("!") + static_cast<char>(48 + n / 208) + static_cast<char>(48 + n % 208);
}

// One full 24 x 80 page: the work page erased, 23 rows of 80-character fixed fields, one entry field on
// the last row, and the page displayed.
std::string Page(int n)
{
    std::string s = "Es0";  // no leading lock: every page is built and drawn, none superseded
    for (int row = 0; row < 23; ++row) {
        char text[81];
        std::snprintf(text, sizeof text, "%03d row %02d %-67.67s", n % 1000, row, "the quick brown fox jumps over the lazy dog 0123456789");
        s += "f";
        s += static_cast<char>(48 + row);
        s += static_cast<char>(48 + row);
        s += '0';
        s += Length(80);
        s.append(text, 80);
    }
    s += "i";
    s += static_cast<char>(48 + 23);
    s += static_cast<char>(48 + 23);
    s += static_cast<char>(48 + 10);
    s += '\x33';
    s += '\x00';
    s += Length(40);
    s += "d0@/";
    return s;
}

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

void CoreFigure(const std::string& stream, int pages)
{
    VornMemoryTerminal t;
    t.keepLog = false;
    t.StartLikeTheSession();
    t.RunHost();
    const auto start = Clock::now();
    for (size_t at = 0; at < stream.size(); at += 900) {
        t.Host(stream.substr(at, 900));
        t.RunHost();
    }
    const double s = Seconds(start);
    std::printf("core (parser, queues, pages, drawing into memory): %d pages in %.3f s = %.0f pages/s\n", pages, s,
                pages / s);
}

}  // namespace

int main()
{
    conntest::WinsockUser ws;
    if (cfg_init() != OSL_OK) {
        std::printf("no configuration store\n");
        return 1;
    }
    window_test::StartCharacterTables();

    const int pages = 500;
    std::string stream;
    for (int i = 0; i < pages; ++i)
        stream += Page(i);
    CoreFigure(stream, pages);

    window_test::ParentWindow parent(800, 600);
    conntest::LoopbackPeer peer;
    conntest::StartRadioManager();
    conntest::PutInt(1, "app.%d.host.type", kPid);
    conntest::PutString("127.0.0.1", "app.%d.host.addr", kPid);
    conntest::PutInt(peer.port, "app.%d.host.port", kPid);
    conntest::PutBool(false, "app.%d.host.port.default", kPid);
    conntest::PutInt(kTerminal, "app.%d.vorn.termno", kPid);
    oslStatus status = OSL_OK;
    auto session = std::make_unique<OpenVorn>(&status, SessionParams{kPid, "Bench", 5});
    conntest::Bytes frame;
    if (status != OSL_OK || session->Start() != OSL_OK || !peer.Accept(15000) || !peer.TakeFrame(&frame, 15000)) {
        std::printf("the session did not connect\n");
        return 1;
    }
    const std::string head = std::to_string(kTerminal);
    // The next session reply frame, skipping the acknowledgements of the host's frames.
    auto nextReply = [&](int ms) {
        for (;;) {
            if (!peer.TakeFrame(&frame, ms))
                return false;
            if (frame.size() > head.size() && frame[head.size()] == 'R')
                return true;
        }
    };

    // Pages from the host thread to the window's screen model: the stream handed to the session as injected
    // host data (the console's 'i'), timed until the reply to its closing 'R' reaches the host ('R' runs in
    // its turn, after every page before it; '!' would be answered as soon as it is parsed).
    std::string text = "i";
    for (unsigned char c : stream + "R") {
        char hex[8];
        if (c < 0x20 || c > 0x7E || c == '\\') {
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            text += hex;
        } else {
            text += static_cast<char>(c);
        }
    }
    oslConsoleTask* console = oslConsoleTask::GetInstance(&status);
    auto start = Clock::now();
    if (console == nullptr || console->SendToApplication(session->GetConsoleName(), text.c_str()) != OSL_OK ||
        !nextReply(120000)) {
        std::printf("no reply after the injected pages\n");
        return 1;
    }
    double s = Seconds(start);
    std::printf("session (host thread, pages and fields, window model): %d pages in %.3f s = %.0f pages/s\n", pages,
                s, pages / s);

    // The same pages over the wire: the radio manager's 100 ms poll and its reads bound the link.
    const int wirePages = 10;
    std::string wire;
    for (int i = 0; i < wirePages; ++i)
        wire += Page(i);
    start = Clock::now();
    for (size_t at = 0; at < wire.size(); at += 900)
        peer.Write(conntest::Frame(head + "H", conntest::ToBytes(wire.substr(at, 900))));
    peer.Write(conntest::Frame(head + "H", conntest::ToBytes("R")));
    if (!nextReply(120000)) {
        std::printf("no reply after the pages\n");
        return 1;
    }
    s = Seconds(start);
    std::printf("over loopback TCP direct: %d pages (%zu bytes) in %.3f s = %.1f pages/s, %.0f bytes/s\n", wirePages,
                wire.size(), s, wirePages / s, wire.size() / s);

    // Reply round trips.
    std::vector<double> trips;
    for (int i = 0; i < 200; ++i) {
        const auto t0 = Clock::now();
        peer.Write(conntest::Frame(head + "H", conntest::ToBytes("!")));
        if (!nextReply(15000))
            break;
        trips.push_back(Seconds(t0) * 1000.0);
    }
    std::sort(trips.begin(), trips.end());
    if (!trips.empty())
        std::printf("reply round trip ('!' to identification, loopback TCP direct): %zu trips, median %.2f ms, "
                    "90%% %.2f ms, max %.2f ms\n",
                    trips.size(), trips[trips.size() / 2], trips[trips.size() * 9 / 10], trips.back());
    session->End();
    session.reset();
    RmanTask::DeleteInstance();
    return 0;
}
