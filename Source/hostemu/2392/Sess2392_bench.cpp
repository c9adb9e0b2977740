// HP 2392 host data through the session: megabytes per second of a full-screen program's output (cursor
// addresses, enhancements, text, clears) in character mode, and block page transmissions per second of a
// filled form (not run by ctest; tools/wine-run.sh build/bin/bench/olv_hostemu_2392_bench.exe).
#include <chrono>
#include <cstdio>
#include <string>

#include "hostemu/2392/Sess2392TestKit.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// One repaint of a 24 x 80 screen as a curses program sends it to this terminal.
std::string Repaint(int frame)
{
    std::string s = "\x1bH\x1bJ";
    for (int row = 0; row < 24; ++row) {
        char cup[24];
        std::snprintf(cup, sizeof cup, "\x1b&a%dy0C", row);
        s += cup;
        s += (row + frame) % 3 ? "\x1b&dB" : "\x1b&d@";
        for (int col = 0; col < 78; ++col) {
            s += static_cast<char>('!' + (row * 7 + col + frame) % 90);
        }
        s += "\x1b&d@\x1bK";
    }
    return s;
}

}  // namespace

int main()
{
    {
        Rig2392 rig;
        rig.link.keep = false;
        std::string frames;
        for (int f = 0; f < 16; ++f) {
            frames += Repaint(f);
        }
        const auto start = std::chrono::steady_clock::now();
        uint64_t bytes = 0;
        while (Seconds(start) < 2.0) {
            rig.Feed(frames);
            rig.sess.OnDisplayTimer();
            bytes += frames.size();
        }
        std::printf("character mode repaints: %.1f MB/s (%.0f screens/s)\n", bytes / Seconds(start) / 1e6,
                    bytes / Seconds(start) / (frames.size() / 16.0));
    }
    {
        // A form of 96 lines, four fields a line, filled; block page mode without straps: ESC d, then DC1.
        Rig2392 rig;
        rig.link.keep = false;
        std::string form = "\x1b&k1B\x1b&s1D\x1bH\x1bJ";
        for (int line = 0; line < 95; ++line) {
            form += "Name\x1b[0123456789\x1b]Code\x1b[abcde\x1b]Qty\x1b[12345\x1b]Note\x1b[zzzzzzzzzz\x1b]\r\n";
        }
        form += "\x1bW";
        rig.Feed(form);
        const std::string request = "\x1b" "H" "\x1b" "d" "\x11";
        const auto start = std::chrono::steady_clock::now();
        uint64_t count = 0;
        while (Seconds(start) < 2.0) {
            rig.Feed(request);
            ++count;
        }
        std::printf("block page form transmissions: %.0f/s (%.1f MB/s of replies)\n", count / Seconds(start),
                    rig.link.bytes / Seconds(start) / 1e6);
    }
    return 0;
}
