// Throughput of the formatter into byte buffers, SHA-1 and CRC-16 (not run by ctest).
#include "foundation/util/ByteBuffer.h"
#include "foundation/util/Crc16.h"
#include "foundation/util/Sha1.h"

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// Runs work once and returns its elapsed seconds. steady_clock never goes backwards, so a change
// of the system time cannot distort the result.
template <typename Work>
double Seconds(Work work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main()
{
    ByteBuffer* buffer = ByteBuffer_New(nullptr, 0);
    const int lines = 200000;
    long long characters = 0;
    const double formatTime = Seconds([&] {
        for (int i = 0; i < lines; ++i)
            characters += ByteBuffer_Printf(buffer, "%c>%s: %08X %-12s %5d|%#x\n", 'a', "Send", i, "host data", -i, i);
    });
    std::printf("ByteBuffer_Printf: %.0f lines/s, %.1f M characters/s\n", lines / formatTime,
                characters / formatTime / 1e6);

    // Empties the buffer so that the append run does not start behind the formatted lines.
    ByteBuffer_SetLength(buffer, 0);
    const int appends = 1000000;
    const double appendTime = Seconds([&] {
        for (int i = 0; i < appends; ++i) {
            // The counter is cut to 16 bits, so the appended values repeat after 65536 rounds.
            const uint16_t unit = static_cast<uint16_t>(i);
            ByteBuffer_Insert(buffer, 0xFFFFFFFFu, &unit, 2);
        }
    });
    std::printf("ByteBuffer_Insert (append 2 bytes): %.1f M appends/s\n", appends / appendTime / 1e6);
    ByteBuffer_Free(buffer);

    std::vector<uint8_t> data(16 * 1024 * 1024);
    // Since 7 is odd, the bytes run through all 256 values (0, 7, 14 and so on) before repeating.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7);
    uint8_t digest[SHA1_DIGEST_LENGTH];
    const double shaTime = Seconds([&] {
        Sha1Context context;
        Sha1_Init(&context);
        Sha1_Update(&context, data.data(), static_cast<uint32_t>(data.size()));
        Sha1_Final(&context, digest);
    });
    // Printing a digest byte keeps the result in use, so the compiler cannot drop the hashing. MB
    // here means 10^6 bytes, while the input is 16777216 bytes.
    std::printf("SHA-1: %.0f MB/s (digest starts %02x)\n", data.size() / shaTime / 1e6, digest[0]);

    uint16_t crc = 0;
    const double crcTime = Seconds([&] { Crc16_Compute(&crc, data.data(), static_cast<uint32_t>(data.size())); });
    std::printf("CRC-16: %.0f MB/s (crc %04x)\n", data.size() / crcTime / 1e6, crc);
    return 0;
}
