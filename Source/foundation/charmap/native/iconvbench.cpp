// The comparison figure for the character-map benchmark: glibc iconv on the same input, in the same chunks.
#include <iconv.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "BenchInput.h"

using namespace charmap_bench;

static double Run(const char* from, const std::vector<uint8_t>& input, int rounds)
{
    iconv_t cd = iconv_open("UTF-16LE", from);
    if (cd == (iconv_t)-1)
        return 0;
    std::vector<char> out(4 * kChunk);
    auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r) {
        size_t at = 0;
        while (at < input.size()) {
            size_t n = input.size() - at < kChunk ? input.size() - at : kChunk;
            char* ip = (char*)input.data() + at;
            size_t il = n;
            char* op = out.data();
            size_t ol = out.size();
            iconv(cd, &ip, &il, &op, &ol);   // a sequence cut at the chunk's end is carried to the next one
            at += n - il;
            if (il == n)
                break;
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    iconv_close(cd);
    return (double)input.size() * rounds / seconds / 1e6;
}

int main()
{
    const int rounds = 10;
    printf("glibc iconv IBM037 -> UTF-16: %.1f MB/s\n", Run("IBM037", EbcdicInput(), rounds));
    printf("glibc iconv UTF-8  -> UTF-16: %.1f MB/s\n", Run("UTF-8", Utf8Input(), rounds));
    return 0;
}
