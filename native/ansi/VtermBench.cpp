// Benchmark: fixed large host streams (plain text, scrolling, SGR-heavy, cursor-addressed full screens)
// through our parser and control functions into the screen model, and the same streams through the
// reference terminal (libvterm with its screen layer), in the same run. Prints MB/s of each, best of five. Given
// a file, the same for the file's bytes alone (tools/bench.sh gives it the host output it sends to a session).
#include <algorithm>
#include <chrono>
#include <memory>
#include <cstdio>
#include <string>
#include <vector>

#include "VtermReference.h"

namespace {

std::string PlainText(size_t bytes)
{
    std::string s;
    const char* words[] = {"lorem ", "ipsum ", "dolor ", "sit ", "amet, ", "consectetur ", "adipiscing ", "elit "};
    size_t col = 0;
    for (size_t i = 0; s.size() < bytes; ++i) {
        const std::string w = words[i % 8];
        if (col + w.size() > 78) {
            s += "\r\n";
            col = 0;
        }
        s += w;
        col += w.size();
    }
    return s;
}

std::string Scrolling(size_t bytes)
{
    std::string s = "\033[24;1H";
    for (size_t i = 0; s.size() < bytes; ++i)
        s += "line " + std::to_string(i) + " of a log that scrolls up the screen, row after row\r\n";
    return s;
}

std::string SgrHeavy(size_t bytes)
{
    std::string s;
    for (size_t i = 0; s.size() < bytes; ++i) {
        s += "\033[" + std::to_string(31 + i % 7) + ";" + std::to_string(40 + (i / 7) % 8) + (i % 3 ? ";1m" : ";4m");
        s += "word";
        s += "\033[0m ";
        if (i % 12 == 11)
            s += "\r\n";
    }
    return s;
}

std::string CursorScreens(size_t bytes)
{
    std::string s;
    for (size_t screen = 0; s.size() < bytes; ++screen) {
        s += "\033[H\033[2J";
        for (int r = 1; r <= 24; ++r)
            for (int c = 1; c <= 80; c += 10)
                s += "\033[" + std::to_string(r) + ";" + std::to_string(c) + "H" + std::to_string((screen + r * c) % 100000000);
    }
    return s;
}

// prepare() makes what one run needs outside the timing; run(prepared) is timed.
template <typename Prepare, typename Run>
double BestMBs(size_t bytes, Prepare prepare, Run run)
{
    double best = 0;
    for (int i = 0; i < 5; ++i) {
        auto prepared = prepare();
        const auto start = std::chrono::steady_clock::now();
        run(*prepared);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::max(best, bytes / seconds / 1e6);
    }
    return best;
}

std::string FileBytes(const char* path)
{
    std::string bytes;
    if (FILE* f = std::fopen(path, "rb")) {
        char buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            bytes.append(buffer, n);
        std::fclose(f);
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!StartCharacterMaps()) {
        std::printf("the character maps did not start\n");
        return 2;
    }
    struct Stream {
        std::string name;
        std::string bytes;
    };
    std::vector<Stream> streams;
    if (argc > 1) {
        streams.push_back({"the file's bytes", FileBytes(argv[1])});
        if (streams.back().bytes.empty()) {
            std::printf("no bytes in %s\n", argv[1]);
            return 2;
        }
    } else {
        constexpr size_t kBytes = 8 << 20;
        streams = {{"plain text", PlainText(kBytes)},
                   {"scrolling", Scrolling(kBytes)},
                   {"SGR-heavy", SgrHeavy(kBytes)},
                   {"cursor-addressed screens", CursorScreens(kBytes)}};
    }
    std::printf("%-26s %12s %12s %8s\n", argc > 1 ? "stream" : "stream (8 MB)", "ours MB/s", "libvterm", "ratio");
    for (const auto& stream : streams) {
        // Both read the stream as a host delivers it: in receives of 4 KiB.
        constexpr size_t kReceive = 4096;
        std::vector<std::vector<uint16_t>> receives;
        for (size_t at = 0; at < stream.bytes.size(); at += kReceive)
            receives.emplace_back(stream.bytes.begin() + at,
                                  stream.bytes.begin() + std::min(at + kReceive, stream.bytes.size()));
        struct Ours {
            explicit Ours(const std::vector<std::vector<uint16_t>>& r) : source(r) {}
            ANSITestScreen screen;
            ANSIBufferSource source;
        };
        const double ours = BestMBs(
            stream.bytes.size(), [&] { return std::make_unique<Ours>(receives); },
            [](Ours& o) {
                ANSIParser parser(o.source, o.screen.controls);
                parser.process();
            });
        const double theirs = BestMBs(
            stream.bytes.size(), [] { return std::make_unique<VtermReference>(24, 80); },
            [&](VtermReference& reference) {
                for (size_t at = 0; at < stream.bytes.size(); at += kReceive)
                    reference.Feed(stream.bytes.data() + at, std::min(kReceive, stream.bytes.size() - at));
            });
        std::printf("%-26s %12.1f %12.1f %8.2f\n", stream.name.c_str(), ours, theirs, ours / theirs);
    }
    fin_chs();
    return 0;
}
