// Parse rate of the ANSI parser (not run by ctest): fixed host streams of plain text, scrolling lines,
// SGR-heavy text and cursor-addressed full screens, parsed into a sink that only counts, in MB/s.
#include "ansi/ANSIParser.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// With debug flags 0, unknown input reaches no Trace call, so the rate covers parsing alone.
class CountingSink : public ANSIControlFunctions {
public:
    void PrintRun(const uint8_t*, size_t count) override { printed += count; }
    void PrintUnit(uint16_t) override { ++printed; }
    void Execute(int) override { ++calls; }
    void EscDispatch(int, int) override { ++calls; }
    void Designate(const ANSIDesignation&) override { ++calls; }
    // Adds the number of parameters, not 1, so ESC [ 1;31 m raises the total by 2 and the sequence
    // handed over is actually read.
    void CsiDispatch(const ANSIControlSequence& s) override { calls += s.count; }
    void DeviceControl(ANSIDeviceControl, const uint16_t*, size_t) override { ++calls; }
    void SetScanner(bool) override { ++calls; }
    bool C1ControlsRecognised() const override { return true; }
    unsigned DebugFlags() const override { return 0; }
    void Trace(const char*, const char*) override { ++calls; }

    size_t printed = 0, calls = 0;
};

// The stream in receives of 100 bytes, as the session's batches arrive.
std::vector<std::vector<uint16_t>> Receives(const std::string& stream)
{
    std::vector<std::vector<uint16_t>> receives;
    // The last receive takes what is left: 250 bytes give 100, 100 and 50, and an empty stream
    // gives no receive at all. The cuts fall wherever they fall, inside control sequences too.
    for (size_t at = 0; at < stream.size(); at += 100) {
        const size_t end = at + 100 < stream.size() ? at + 100 : stream.size();
        receives.emplace_back(stream.begin() + at, stream.begin() + end);
    }
    return receives;
}

double MegabytesPerSecond(const std::string& stream, size_t& calls)
{
    // Cut up before the clock starts, so the splitting is not timed.
    const auto receives = Receives(stream);
    const int rounds = 20;
    CountingSink sink;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        // A new source and parser each round read the stream from its start again; the sink
        // outlives them and adds up all 20 rounds.
        ANSIBufferSource source(receives);
        ANSIParser(source, sink).process();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    calls = sink.calls + sink.printed;
    // A megabyte here is 10^6 bytes: 4194304 bytes times 20 rounds in 0.5 s give about 167.8 MB/s.
    return stream.size() * rounds / seconds / 1e6;
}

// Adds whole pieces only, so the result may pass size by less than one piece but never ends inside
// a sequence. The piece must not be empty, or the loop would not end.
std::string Repeat(const std::string& piece, size_t size)
{
    std::string s;
    while (s.size() < size)
        s += piece;
    return s;
}

}  // namespace

int main()
{
    const size_t size = 4 << 20;
    std::string screens;
    while (screens.size() < size)
        for (int row = 1; row <= 24; ++row)
            screens += "\x1b[" + std::to_string(row) + ";1H" + std::string(80, 'a' + row % 26);
    const struct {
        const char* name;
        std::string stream;
    } streams[] = {
        {"plain text", Repeat(std::string(79, 'x') + "\r\n", size)},
        {"scrolling", Repeat("total 48\r\n-rw-r--r-- 1 user user  1234 Dec 19 07:00 file.txt\r\n", size)},
        {"SGR-heavy", Repeat("\x1b[1;31mred\x1b[0m \x1b[32;44mgreen\x1b[0m \x1b[7mrev\x1b[27m ", size)},
        {"cursor-addressed", screens},
    };
    for (const auto& s : streams) {
        size_t calls = 0;
        const double rate = MegabytesPerSecond(s.stream, calls);
        std::printf("%-18s %8.1f MB/s (%zu calls)\n", s.name, rate, calls);
    }
    return 0;
}
