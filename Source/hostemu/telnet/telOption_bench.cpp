// Throughput of the telnet host engine's receive parser over 3270-like host records (not run by ctest): plain
// records with IAC EOR, records with doubled 255 bytes, and records cut into 1,460-byte reads with the
// remainder carried as the engine carries it.
#include "hostemu/telnet/telOption.h"

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// The callbacks answer at once with fixed values, so the time Run measures contains no trace
// formatting or session lookup on the engine's side.
class QuietEngine : public telNegotiationCbIntf {
public:
    void Trace(uint8_t, const char*, ...) override {}
    uint16_t DeviceNumberBase() override { return 0; }
    bool MultipleSessionsAllowed() override { return false; }
    uint32_t LettersInUse(uint16_t, uint8_t) override { return 0; }
    void MessageToTerminal(uint16_t, const char*) override {}
};

// One 1,920-cell screen as an Erase/Write record, every cell a byte of `fill`, ended by IAC EOR.
std::vector<uint8_t> Record(uint8_t fill)
{
    std::vector<uint8_t> r = {0xF5, 0xC3, 0x11, 0x40, 0x40};
    for (int i = 0; i < 1920; ++i) {
        r.push_back(fill);
        // A data byte of 255 has to be sent twice, because telnet reads a single one as the start
        // of a command. A record is therefore 5 + 1920 + 2 = 1,927 bytes long, or 5 + 3840 + 2 =
        // 3,847 when the fill is 0xFF.
        if (fill == 0xFF)
            r.push_back(0xFF);
    }
    // These two bytes are the command itself, so the 255 here must stay single.
    r.push_back(0xFF);
    r.push_back(0xEF);
    return r;
}

double Run(const std::vector<uint8_t>& stream, size_t readSize, int rounds, size_t* records)
{
    QuietEngine engine;
    telOption options{};
    telDeviceNameState names{};
    uint8_t skipping = 0;
    uint8_t replies[4096];
    telReplyBuffer out{replies, 0, sizeof replies, 0};
    telNegotiationSession s{&options, &names, 1, 1, &engine, &skipping};
    std::vector<uint8_t> remainder;
    std::vector<uint8_t> user(readSize + 8192);
    *records = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round) {
        for (size_t at = 0; at < stream.size(); at += readSize) {
            size_t n = stream.size() - at < readSize ? stream.size() - at : readSize;
            remainder.insert(remainder.end(), stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(at + n));
            while (true) {
                telReceiveResult r{};
                // User data can be as long as the input when nothing is escaped, so the buffer has
                // to hold the whole remainder before the parser writes to it.
                if (user.size() < remainder.size())
                    user.resize(remainder.size());
                oslStatus st = rec_telnet(remainder.data(), static_cast<uint32_t>(remainder.size()), user.data(), &out, s, &r);
                // What is not consumed is either an incomplete command or the record behind an
                // EOR, and it must stay at the front for the next pass.
                remainder.erase(remainder.begin(), remainder.begin() + r.consumed);
                if (r.eorSeen)
                    ++*records;
                out.length = 0;
                // OSL_REACHED_LIMIT means a record ended with data still behind it. A first read
                // of 4,096 bytes over 1,927-byte records takes three passes: two that end at an
                // EOR and one for the last 242 bytes.
                if (st != OSL_REACHED_LIMIT)
                    break;
            }
        }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main()
{
    struct Case {
        const char* name;
        uint8_t fill;
        size_t readSize;
    } cases[] = {
        {"screens in 4,096-byte reads", 0x40, 4096},
        {"screens of 255 bytes (doubled)", 0xFF, 4096},
        {"screens in 1,460-byte reads", 0x40, 1460},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> stream;
        for (int i = 0; i < 64; ++i) {
            std::vector<uint8_t> r = Record(c.fill);
            stream.insert(stream.end(), r.begin(), r.end());
        }
        size_t records = 0;
        const int rounds = 200;
        double seconds = Run(stream, c.readSize, rounds, &records);
        // The byte rate counts the stream as sent, so both halves of a doubled 255 are included.
        std::printf("rec_telnet, %s: %.0f records/s, %.1f MB/s\n", c.name, records / seconds,
                    stream.size() * static_cast<double>(rounds) / seconds / 1e6);
    }
    return 0;
}
