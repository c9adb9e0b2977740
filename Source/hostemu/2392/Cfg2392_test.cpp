/*
 * Checks the HP 2392 configuration from the outside: a test puts keys into the store, constructs a
 * Cfg2392_QAV and compares what its getters answer. Keys have to be put before the construction,
 * because the constructors do the reading. The cases cover the built-in values, values taken from
 * the store, values the store cannot change, and the one setter tried on a finished object.
 */
#include "hostemu/2392/Cfg2392.h"

#include <gtest/gtest.h>

#include "foundation/config/cfgTestSupport.h"

namespace {

class Cfg2392 : public cfgtest::CleanStore {};

void PutUint(const char* text, uint32_t value)
{
    cfgKey k = cfgtest::key(text);
    // A failed ASSERT leaves only this helper: the test is marked as failed but carries on, and
    // the key's text in the message tells which put went wrong.
    ASSERT_EQ(cfg_putUint(&k, value), OSL_OK) << text;
}

void PutBool(const char* text, bool value)
{
    cfgKey k = cfgtest::key(text);
    ASSERT_EQ(cfg_putBool(&k, value ? 1 : 0), OSL_OK) << text;
}

void PutString(const char* text, const char* value)
{
    cfgKey k = cfgtest::key(text);
    ASSERT_EQ(cfg_putString(&k, value), OSL_OK) << text;
}

TEST_F(Cfg2392, AnEmptyStoreGivesTheBuiltInValues)
{
    // Application 1 with the terminal range 1 to 1; no key is put beforehand, so each value below
    // is a default.
    Cfg2392_QAV cfg(1, 1, 1);
    EXPECT_EQ(cfg.GetHostPort(), 23u);
    EXPECT_EQ(cfg.GetSessionsPerTerminal(), 1u);
    EXPECT_EQ(cfg.GetDisplayTimeout(), 300u);
    EXPECT_FALSE(cfg.IsHostAddressConfigured());
    EXPECT_STREQ(cfg.GetHostAddress(), "");
    EXPECT_TRUE(cfg.AutoConnect());
    EXPECT_FALSE(cfg.UsesActiveNegotiations());
    EXPECT_STREQ(cfg.GetApplicationName(), "2392");
    EXPECT_STREQ(cfg.GetTerminalType(), "HP2392");
    EXPECT_STREQ(cfg.GetProtocolLibraryName(), "VORN");
    EXPECT_STREQ(cfg.GetProtocolLibraryVariant(), "ZDK");
    EXPECT_EQ(cfg.GetFirstTermListenPort(), 0u);
    EXPECT_EQ(cfg.GetFirstLocalTermPort(), 10000u);
    EXPECT_EQ(cfg.GetLocalIpAddressToBind(), 0u);
    EXPECT_FALSE(cfg.SendCrWithFunctionKey());
    EXPECT_FALSE(cfg.AllowNullInFields());
    // Every interface answers the telnet flag the same way.
    EXPECT_TRUE(static_cast<HpScreenConverterCfg2392&>(cfg).UsesTelnet());
    EXPECT_TRUE(static_cast<TermRespConverterCfg2392&>(cfg).UsesTelnet());
    EXPECT_TRUE(static_cast<SessionCfg2392&>(cfg).UsesTelnet());
}

TEST_F(Cfg2392, SettingsOfTheEmulation)
{
    PutBool("app.3.host.hp2392.sendCRwithFKEY", true);
    PutUint("app.3.host.protocol.tcpip.sessionTerminal", 5);
    PutUint("app.3.host.protocol.tcpip.firstTermListenPort", 4000);
    PutUint("app.3.host.protocol.tcpip.firstLocalTermPort", 12000);
    PutBool("app.3.host.port.default", false);
    PutUint("app.3.host.port", 2323);
    PutString("app.3.host.addr", "127.0.0.1");
    PutString("app.3.name", "block host");
    // The first argument selects the keys: 3 matches the app.3 prefix used above. The other two
    // are the terminal range, 4 to 6.
    Cfg2392_QAV cfg(3, 4, 6);
    EXPECT_TRUE(cfg.SendCrWithFunctionKey());
    EXPECT_EQ(cfg.GetSessionsPerTerminal(), 5u);
    EXPECT_EQ(cfg.GetFirstTermListenPort(), 4000u);
    EXPECT_EQ(cfg.GetFirstLocalTermPort(), 12000u);
    EXPECT_EQ(cfg.GetHostPort(), 2323u);
    EXPECT_TRUE(cfg.IsHostAddressConfigured());
    EXPECT_STREQ(cfg.GetHostAddress(), "127.0.0.1");
    // The blank in the stored name comes back as an underscore.
    EXPECT_STREQ(cfg.GetApplicationName(), "block_host");
    EXPECT_EQ(cfg.GetAppNumber(), 3u);
    EXPECT_EQ(cfg.GetFirstTerminal(), 4u);
    EXPECT_EQ(cfg.GetLastTerminal(), 6u);
    EXPECT_EQ(static_cast<SessionCfg2392&>(cfg).GetFirstTerminal(), 4u);
}

TEST_F(Cfg2392, FixedValuesWhateverTheStoreHolds)
{
    // Neither key has a row in the properties table: the store refuses them, so neither can change the
    // emulation.
    for (const char* text : {"app.1.host.hp2392.displayTimeout", "app.1.host.protocol.tcpip.hp2392.hostport"}) {
        cfgKey k = cfgtest::key(text);
        EXPECT_NE(cfg_putUint(&k, 5000), OSL_OK) << text;
    }
    // Unlike the two keys above, this one is accepted by the store, yet the getter is still
    // expected to answer false.
    PutBool("app.1.host.protocol.tcpip.activeNegotiations", true);
    Cfg2392_QAV cfg(1, 1, 1);
    EXPECT_EQ(cfg.GetDisplayTimeout(), 300u);
    EXPECT_STREQ(cfg.GetTerminalType(), "HP2392");
    EXPECT_FALSE(cfg.UsesActiveNegotiations());
    EXPECT_EQ(cfg.GetColumns(), 80);
    EXPECT_EQ(cfg.GetRows(), 25);
}

TEST_F(Cfg2392, SessionsPerTerminalAreSetOnlyToAPositiveCount)
{
    Cfg2392_QAV cfg(1, 1, 1);
    const struct {
        uint8_t value;
        uint8_t expect;
    } cases[] = {{4, 4}, {0, 4}, {0x80, 4}, {0xFF, 4}, {127, 127}, {1, 1}};
    for (const auto& c : cases) {
        cfg.SetSessionsPerTerminal(c.value);
        // The cast makes a failure print the value as a number, since a uint8_t would be streamed
        // as a character.
        EXPECT_EQ(cfg.GetSessionsPerTerminal(), c.expect) << int(c.value);
    }
}

}  // namespace
