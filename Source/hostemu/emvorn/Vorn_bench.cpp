// Host screens per second through the Vorn library (screen record to command stream), and the command bytes
// per screen of a recorded sequence of screens against the bytes of sending every screen whole (not run by
// ctest; tools/wine-run.sh build/bin/bench/olv_emvorn_bench.exe).
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "hostemu/emvorn/VornLibTestKit.h"

namespace {

// A working session: sign on, a menu, orders typed one after another with their confirmations, an inquiry
// list paged through, back to the menu.
std::vector<FixtureScreen> RecordedSequence()
{
    // Holds 33 screens: sign on, menu, 12 orders with a confirmation each, 6 list pages and the
    // menu again.
    std::vector<FixtureScreen> screens;
    FixtureScreen signOn;
    signOn.Attr(0, 0, 0x0).At(0, 30, "Sign On").At(1, 60, "System . . : PRD01");
    signOn.Prompt(5, 10, "User  . . . . . . :", 10, "");
    signOn.Prompt(6, 10, "Password  . . . . :", 10, "", 0x8A);
    signOn.cursor = 5 * 80 + 31;
    screens.push_back(signOn);
    FixtureScreen menu;
    menu.Attr(0, 0, 0x0).At(0, 33, "Main Menu");
    for (int i = 0; i < 10; ++i)
        menu.Attr(3 + i, 5, 0x0).At(3 + i, 6, std::to_string(i + 1) + ". Application " + std::to_string(i));
    menu.Prompt(20, 2, "Selection ===>", 3, "");
    menu.cursor = 20 * 80 + 18;
    screens.push_back(menu);
    for (int order = 0; order < 12; ++order) {
        FixtureScreen s;
        s.Attr(0, 0, 0x0).At(0, 2, "ORDER ENTRY").At(0, 60, "WAREHOUSE 07");
        s.Prompt(4, 2, "Customer:", 8, "C" + std::to_string(1000 + order));
        s.Prompt(5, 2, "Item:    ", 12, "ITEM" + std::to_string(order * 7));
        s.Prompt(6, 2, "Qty:     ", 5, std::to_string(order + 1), 0xA2);
        s.Attr(8, 0, 0x0).At(8, 2, "Price " + std::to_string(order * 3 + 10) + ".00   Stock " + std::to_string(90 - order));
        s.Attr(23, 0, 0x0).At(23, 1, "F3=Exit  F12=Cancel  Enter=Confirm");
        s.cursor = 5 * 80 + 13;
        screens.push_back(s);
        // A copy of the order screen, so only the text in row 8 and the status line differ: the
        // small change a kept page can profit from.
        FixtureScreen confirm = s;
        confirm.At(8, 40, "Order " + std::to_string(5000 + order) + " accepted");
        confirm.statusLine = "Order accepted";
        screens.push_back(confirm);
    }
    for (int page = 0; page < 6; ++page) {
        FixtureScreen list;
        list.Attr(0, 0, 0x0).At(0, 2, "INQUIRY").At(0, 70, "Page " + std::to_string(page + 1));
        for (int row = 0; row < 16; ++row) {
            // Items are numbered on across the pages: page 2, row 3 is item 35, whose last figure
            // is 35 * 13 % 97 = 67.
            const int n = page * 16 + row;
            list.Attr(3 + row, 0, 0x82).At(3 + row, 1, " ");
            list.Attr(3 + row, 2, 0x0).At(3 + row, 4, "ITEM" + std::to_string(n) + "   Description of item " +
                                                       std::to_string(n) + "   " + std::to_string(n * 13 % 97));
        }
        list.cursor = 3 * 80 + 1;
        screens.push_back(list);
    }
    // The same menu as the second screen, so a page saved from it could serve again if it is still
    // held.
    screens.push_back(menu);
    return screens;
}

// Totals over all rounds; the averages divide by screens, so runs of different length can be
// compared.
struct Run {
    double seconds = 0;
    size_t screens = 0;
    size_t bytes = 0;
};

// Replays the sequence through one library, which keeps its pages from screen to screen and from
// round to round. With whole set, the library is rebuilt before each screen, so nothing shown
// earlier can be reused.
Run Through(const std::vector<FixtureScreen>& sequence, uint32_t pages, int rounds, bool whole)
{
    VornLibSettings settings;
    settings.pages = pages;
    FixtureEmulation emulation;
    TerminalLoop loop(nullptr);
    VornPair::FixedSettings source(settings);
    Run run;
    const auto start = std::chrono::steady_clock::now();
    // Created here only so that fresh() can delete the old library without a special case for its
    // first call.
    Vorn* lib = new Vorn(&emulation, &source);
    const uint8_t params[8] = {'1', 'u', 'o', '?', 'X', 0xEC, '@', '/'};
    // The emulation and transport are attached before Initialize and TerminalInit, whose start-up
    // records go out through them. The byte count is zeroed last, so that traffic is not charged
    // to a screen.
    auto fresh = [&]() {
        delete lib;
        lib = new Vorn(&emulation, &source);
        emulation.lib = lib;
        lib->RegisterCallback(&emulation);
        lib->SetTransport(&loop);
        lib->Initialize("5250 Emulation", "Initializing...");
        lib->TerminalInit(1, params, 8);
        loop.bytes = 0;
    };
    fresh();
    for (int round = 0; round < rounds; ++round) {
        for (const FixtureScreen& s : sequence) {
            if (whole)
                fresh();
            // The emulation is given a pointer, not a copy, so it must be set before the library
            // is told that the host screen changed.
            emulation.screen = &s;
            lib->HostScreenChanged(1, s.statusLine.c_str(), 1);
            run.bytes += loop.bytes;
            loop.bytes = 0;
            // Dropping the kept records stops them piling up over thousands of screens.
            loop.records.clear();
            ++run.screens;
        }
    }
    // The time includes set-up: once in a normal run, but before every screen when whole is set,
    // so only the normal runs' times are turned into a rate.
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    delete lib;
    return run;
}

}  // namespace

int main()
{
    const std::vector<FixtureScreen> sequence = RecordedSequence();
    const int rounds = 200;
    // Ten rounds make 330 screens, enough for a baseline of which only the bytes per screen are
    // used.
    const Run whole = Through(sequence, 1, 10, true);
    std::printf("recorded sequence: %zu host screens\n", sequence.size());
    std::printf("sent whole (a fresh page each screen): %.1f command bytes per screen\n",
                static_cast<double>(whole.bytes) / whole.screens);
    // With one page a changed screen starts a new page; the larger counts show what keeping saved
    // pages gains.
    for (uint32_t pages : {1u, 4u, 16u}) {
        const Run r = Through(sequence, pages, rounds, false);
        // The last figure compares averages, not totals: 100 bytes per screen against 400 sent
        // whole prints 25%.
        std::printf("pages %2u: %9.0f host screens/s, %7.1f command bytes per screen (%.0f%% of whole)\n", pages,
                    r.screens / r.seconds, static_cast<double>(r.bytes) / r.screens,
                    100.0 * (static_cast<double>(r.bytes) / r.screens) / (static_cast<double>(whole.bytes) / whole.screens));
    }
    return 0;
}
