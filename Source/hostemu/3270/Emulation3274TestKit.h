// What the 3270 emulation's tests under Wine share: the settings they write before a test, and the files of
// the hercules fixture (its hosts' ports and what s3270 read from them).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/config/cfgTestSupport.h"

namespace emu3274test {

inline void PutUint(const char* text, uint32_t value)
{
    cfgKey k = cfgtest::key(text);
    ASSERT_EQ(cfg_putUint(&k, value), OSL_OK) << text;
}

inline void PutBool(const char* text, bool value)
{
    cfgKey k = cfgtest::key(text);
    ASSERT_EQ(cfg_putBool(&k, value ? 1 : 0), OSL_OK) << text;
}

inline void PutString(const char* text, const char* value)
{
    cfgKey k = cfgtest::key(text);
    ASSERT_EQ(cfg_putString(&k, value), OSL_OK) << text;
}

// A file of hercules host `host` of the fixture (a Unix path, read as Wine shows it); empty outside ctest.
inline std::string HerculesFile(int host, const char* name)
{
    const char* dir = std::getenv("OLV_HERCULES_DIR");
    if (!dir || !*dir) {
        return std::string();
    }
    std::ifstream in(std::string("Z:") + dir + "/" + std::to_string(host) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace emu3274test
