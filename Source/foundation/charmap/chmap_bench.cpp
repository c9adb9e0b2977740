// Throughput of EBCDIC-to-UTF-16 and UTF-8-to-UTF-16 conversion; the native iconvbench tool of this folder gives
// glibc iconv's figure on the same input.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/charmap/DataFile.h"
#include "foundation/charmap/UnicodeProperties.h"
#include "foundation/charmap/chmap.h"
#include "foundation/charmap/native/BenchInput.h"

using namespace charmap_bench;

// Converts the whole input the given number of times, in pieces of at most kChunk bytes, and
// returns millions of source bytes per second, or 0 after a failed conversion. The unit count
// covers all rounds together.
static double Run(uint16_t charset, std::vector<uint8_t> input, int rounds, size_t* units)
{
    // Neither source set yields more than one two-byte unit per source byte, so twice kChunk holds
    // a full piece.
    std::vector<uint8_t> out(2 * kChunk + 4);
    std::vector<uint8_t> work(input);
    *units = 0;
    auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r) {
        size_t at = 0;
        while (at < work.size()) {
            size_t n = work.size() - at < kChunk ? work.size() - at : kChunk;
            CharsetBuffer s{charset, (uint16_t)n, (uint16_t)n, 0, work.data() + at};
            CharsetBuffer d{CHMAP_UTF16, (uint16_t)(out.size() - 4), 0, 0, out.data()};
            int result = CharConvert(&s, &d, CHMAP_MODE_ADVANCE);
            // CHMAP_INCOMPLETE is normal here: a piece may end inside a UTF-8 sequence, whose
            // bytes then open the next piece.
            if (result != CHMAP_OK && result != CHMAP_INCOMPLETE) {
                printf("conversion failed: %d\n", result);
                return 0;
            }
            // Nothing was consumed, as with a cut sequence at the very end; going on would repeat
            // the same call forever.
            if (s.length == n)
                break;
            // After CHMAP_MODE_ADVANCE, length holds the unread bytes: 2 left of 1000 moves on by
            // 998.
            at += n - s.length;
            *units += d.length / 2;
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return (double)input.size() * rounds / seconds / 1e6;
}

int main()
{
    UnicodeProperties_Build();
    // The benchmark lies in bin/bench/, the data file in bin/ beside the program.
    char path[1024];
    if (DataFile_DefaultPath(path, sizeof path - 4)) {
        std::string p(path);
        size_t slash = p.find_last_of("\\/");
        // bench\x.bin becomes bench\..\x.bin; a path without a separator gets the step up at its
        // front.
        p.insert(slash == std::string::npos ? 0 : slash + 1, "..\\");
        DataFile_SetPath(p.c_str());
    }
    if (ini_chs() != 0) {
        printf("KovData.bin not found beside the program\n");
        return 1;
    }
    const int rounds = 10;
    size_t units = 0;
    double e = Run(9, EbcdicInput(), rounds, &units);
    printf("chmap EBCDIC (9) -> UTF-16: %.1f MB/s (%zu units)\n", e, units);
    double u = Run(CHMAP_UTF8, Utf8Input(), rounds, &units);
    printf("chmap UTF-8 (99) -> UTF-16: %.1f MB/s (%zu units)\n", u, units);
    fin_chs();
    return 0;
}
