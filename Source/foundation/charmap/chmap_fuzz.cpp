// Fuzz target: host text of every kind through the conversions of the shipped data file and the built-in
// encodings, between any two charsets, in every mode, into destinations of any size. No conversion may read
// or write past its buffers (each lies in an allocation of exactly its size), report more than it produced,
// or leave the source outside what it was given.
#include "foundation/charmap/DataFile.h"
#include "foundation/charmap/UnicodeProperties.h"
#include "foundation/charmap/chmap.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzSupport.h"

namespace {

std::vector<uint16_t> g_charsets;  // every id that converts, found once at start

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    DataFile_SetPath(OLVAREN_DATA_FILE);
    FUZZ_CHECK(UnicodeProperties_Build() == 0);
    FUZZ_CHECK(ini_chs() == 0);
    g_charsets.push_back(CHMAP_UTF16);
    for (uint16_t id = 0; id < 256 && g_charsets.size() < 30; ++id) {
        if (id == CHMAP_UTF16 || id == CHMAP_FREE_SLOT)
            continue;
        uint8_t out[16];
        CharsetBuffer source{id, 1, 1, 0, (uint8_t*)"A"};
        CharsetBuffer destination{CHMAP_UTF16, sizeof out, 0, 0, out};
        if (CharConvert(&source, &destination, CHMAP_MODE_KEEP) != CHMAP_UNKNOWN)
            g_charsets.push_back(id);
    }
    FUZZ_CHECK(g_charsets.size() > 3);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const uint16_t from = g_charsets[in.ConsumeIntegralInRange<size_t>(0, g_charsets.size() - 1)];
    const uint16_t to = g_charsets[in.ConsumeIntegralInRange<size_t>(0, g_charsets.size() - 1)];
    const int mode = in.ConsumeIntegralInRange<int>(CHMAP_MODE_KEEP, CHMAP_MODE_COMPACT);
    const uint16_t capacity = in.ConsumeIntegralInRange<uint16_t>(0, 1024);
    const bool nullSource = in.ConsumeIntegralInRange<int>(0, 15) == 0;
    std::vector<uint8_t> text = in.ConsumeRemainingBytes<uint8_t>();
    if (text.size() > 4096)
        text.resize(4096);

    // Exact-size allocations, so a step past either end is caught.
    std::unique_ptr<uint8_t[]> source(text.empty() ? nullptr : new uint8_t[text.size()]);
    if (!text.empty())
        std::memcpy(source.get(), text.data(), text.size());
    std::unique_ptr<uint8_t[]> destination(capacity ? new uint8_t[capacity] : nullptr);

    const uint16_t length = nullSource ? 0 : (uint16_t)text.size();
    CharsetBuffer src{from, length, length, 0, nullSource ? nullptr : source.get()};
    CharsetBuffer dst{to, capacity, 0, 0, destination.get()};
    const uint8_t* const start = src.data;
    const int result = CharConvert(&src, &dst, mode);
    FUZZ_CHECK(result == CHMAP_OK || result == CHMAP_INCOMPLETE || result == CHMAP_UNCONVERTIBLE ||
               result == CHMAP_UNKNOWN);
    FUZZ_CHECK(dst.length <= capacity);
    if (to == CHMAP_UTF16)
        FUZZ_CHECK(dst.length % 2 == 0);
    FUZZ_CHECK(src.length <= length);
    if (mode == CHMAP_MODE_ADVANCE && start)
        FUZZ_CHECK(src.data >= start && src.data + src.length == start + length);
    if (mode == CHMAP_MODE_KEEP)
        FUZZ_CHECK(src.data == start && src.length == length);
    if (result == CHMAP_OK && mode != CHMAP_MODE_KEEP)
        FUZZ_CHECK(src.length == 0);
    return 0;
}
