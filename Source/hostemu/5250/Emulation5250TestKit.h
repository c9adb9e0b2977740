// What the 5250 emulation's tests under Wine share: the settings they write before a test.
#pragma once

#include <gtest/gtest.h>

#include "foundation/config/cfgTestSupport.h"

namespace emu5250test {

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

}  // namespace emu5250test
