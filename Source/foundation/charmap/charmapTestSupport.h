// Helpers of the character-map tests: where the generated files are, and a fresh library over a given file.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/charmap/DataFile.h"
#include "foundation/charmap/UnicodeProperties.h"
#include "foundation/charmap/chmap.h"

namespace charmap_test {

// The directory of the test program (bin/tests/), with a trailing separator.
inline std::string ExeDir()
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string p(path, n);
    size_t slash = p.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

// The generated data file lies beside the program (bin/), one level above the tests.
inline std::string ShippedFile() { return ExeDir() + "..\\KovData.bin"; }
inline std::string ReferenceFile(const char* name) { return ExeDir() + name; }

inline std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        bytes.insert(bytes.end(), buf, buf + n);
    fclose(f);
    return bytes;
}

inline bool WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

// Starts the library afresh over the given file (the shipped one by default).
inline oslStatus Restart(const std::string& path = ShippedFile())
{
    fin_chs();
    DataFile_SetPath(path.c_str());
    UnicodeProperties_Build();
    return ini_chs();
}

// One conversion with buffers of the given capacity; returns the result and fills out.
inline int Convert(uint16_t from, const std::vector<uint8_t>& in, uint16_t to, uint16_t capacity,
                   std::vector<uint8_t>& out, int mode = CHMAP_MODE_KEEP, uint16_t* left = nullptr)
{
    std::vector<uint8_t> src(in);
    src.resize(in.size() + 1);
    out.assign(capacity + 1, 0xCC);
    CharsetBuffer s{from, (uint16_t)in.size(), (uint16_t)in.size(), 0, src.data()};
    CharsetBuffer d{to, capacity, 0, 0, out.data()};
    int r = CharConvert(&s, &d, mode);
    out.resize(d.length);
    if (left)
        *left = s.length;
    return r;
}

inline std::vector<uint8_t> Units(std::initializer_list<uint16_t> units)
{
    std::vector<uint8_t> b;
    for (uint16_t u : units) {
        b.push_back((uint8_t)u);
        b.push_back((uint8_t)(u >> 8));
    }
    return b;
}

} // namespace charmap_test
