// Fuzz target: any image as the data file KovData.bin. The reader walks its records and the mapping library
// builds every map it finds; text is then converted through each charset that loaded. The harness can repair
// the checksums, so damaged map contents reach the map builders and are not all stopped at the sums.
#include "foundation/charmap/DataFile.h"
#include "foundation/charmap/UnicodeProperties.h"
#include "foundation/charmap/chmap.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"

namespace {

uint32_t Be32(const uint8_t* p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

void PutBe32(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

// Sets the data sum and the header check of each record the reader would walk to, as a writer of the file
// would have.
void RepairSums(std::vector<uint8_t>& image)
{
    size_t cursor = 0;
    while (cursor + DATAFILE_HEADER_SIZE <= image.size()) {
        uint8_t* header = image.data() + cursor;
        const uint32_t headerLength = header[1];
        if (headerLength < 16 || headerLength % 4 != 0 || cursor + headerLength > image.size())
            return;
        const uint64_t padded = ((uint64_t)Be32(header + 32) + 3) & ~(uint64_t)3;
        const size_t dataAt = cursor + DATAFILE_HEADER_SIZE;
        if (dataAt + padded > image.size())
            return;
        PutBe32(header + 40, DataFile_Sum((uint32_t)padded, image.data() + dataAt));
        PutBe32(header + 12, 0);
        PutBe32(header + 12, 0u - DataFile_Sum(headerLength, header));
        cursor = dataAt + (size_t)padded;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/olv-fuzz-kovdata." + std::to_string(getpid());
    static const bool built = UnicodeProperties_Build() == 0;
    FUZZ_CHECK(built);
    if (size < 1)
        return 0;
    std::vector<uint8_t> image(data + 1, data + size);
    if (data[0] & 1)
        RepairSums(image);
    FILE* f = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(f != nullptr);
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);

    DataFile_SetPath(path.c_str());
    if (ini_chs() == 0) {
        static const char kText[] = "Olvaren \x80\xA4\xFF\x0E\x41\x0F \xC3\xA9";
        for (uint16_t id = 0; id < 256; ++id) {
            if (id == CHMAP_UTF16 || id == CHMAP_FREE_SLOT)
                continue;
            uint8_t wide[128];
            CharsetBuffer source{id, (uint16_t)(sizeof kText - 1), (uint16_t)(sizeof kText - 1), 0,
                                 (uint8_t*)kText};
            CharsetBuffer unicode{CHMAP_UTF16, sizeof wide, 0, 0, wide};
            CharConvert(&source, &unicode, CHMAP_MODE_KEEP);
            FUZZ_CHECK(unicode.length <= unicode.capacity);
            uint8_t back[128];
            CharsetBuffer host{id, sizeof back, 0, 0, back};
            CharConvert(&unicode, &host, CHMAP_MODE_KEEP);
            FUZZ_CHECK(host.length <= host.capacity);
        }
    }
    fin_chs();
    DataFile_Release();
    unlink(path.c_str());
    return 0;
}
