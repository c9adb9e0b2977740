/*
 * Checks Cfg3274_QAV and its base against a configuration store that each test fills for itself.
 * The settings are put first and the object is constructed afterwards, because nearly all values
 * are read once in the constructors. The tests cover the defaults, the funcToAid settings, the
 * other emulation settings and the device name table.
 */
#include "hostemu/3270/Cfg3274.h"

#include <gtest/gtest.h>

#include <string>

#include "hostemu/3270/Emulation3274TestKit.h"

namespace {

// The fixture; the class under test is spelled Cfg_3274, with an underscore.
class Cfg3274 : public cfgtest::CleanStore {};

using emu3274test::PutBool;
using emu3274test::PutString;
using emu3274test::PutUint;

// An empty store still answers the funcToAid settings with defaults: key 1 is F1, which takes the
// value 2, whereas a failed read would have made it ENTER.
TEST_F(Cfg3274, AnEmptyStoreGivesTheDefaultKeyTableAndValues)
{
    Cfg3274_QAV cfg(1, 1, 1);
    // The rows sample each source of the table: 0 to 39 come from the settings, 40 to 70 from the
    // built-in names, and 200 and 255 stand for the ENTER entries above. Keys 39 and 70 are the
    // last of their ranges.
    const struct {
        uint32_t key;
        const char* name;
        uint32_t aid;
    } keys[] = {
        {0, "ENTER", 0x7D}, {1, "F1", 0xF1}, {10, "F10", 0x7A}, {12, "F12", 0x7C}, {13, "PA1", 0x6C},
        {14, "PA2", 0x6E}, {15, "PA3", 0x6B}, {16, "CLEAR", 0x6D}, {17, "F17", 0xC5}, {24, "F24", 0x4C},
        {25, "SYSREQ", 0xF0}, {26, "ATTN", 0x02}, {27, "F13", 0xC1}, {30, "SESS", 0x01}, {31, "F16", 0xC4},
        {39, "ENTER", 0x7D}, {49, "SESS", 0x01}, {50, "SYSREQ", 0xF0}, {51, "CLEAR", 0x6D}, {54, "PA1", 0x6C},
        {63, "ATTN", 0x02}, {64, "RESET", 0x06}, {70, "ENTER", 0x7D}, {200, "ENTER", 0x7D}, {255, "ENTER", 0x7D},
    };
    for (const auto& k : keys) {
        // The key number is added to the message because the rows share the same two checks.
        EXPECT_STREQ(cfg.GetKeyName(k.key), k.name) << "key " << k.key;
        EXPECT_EQ(cfg.GetAid(k.key), k.aid) << "key " << k.key;
    }
    EXPECT_STREQ(cfg.GetTerminalType(), "IBM-3278-2");
    EXPECT_EQ(cfg.GetHostPort(), 23u);
    EXPECT_EQ(cfg.GetSessionsPerTerminal(), 1u);
    EXPECT_EQ(cfg.GetFirstLocalTermPort(), 10000u);
    EXPECT_FALSE(cfg.IsHostAddressConfigured());
    // Null rather than an empty table: without virtualDeviceEnabled the table is never made.
    EXPECT_EQ(cfg.GetDeviceNames(), nullptr);
    EXPECT_TRUE(cfg.IgnoreNop());
    EXPECT_FALSE(cfg.IsFujitsu());
    EXPECT_FALSE(cfg.IsInternationalEbcdic());
    EXPECT_FALSE(cfg.UseIpForSysReq());
    EXPECT_FALSE(cfg.UseBrkForAttn());
    EXPECT_TRUE(cfg.UsesTelnet());
    EXPECT_TRUE(cfg.AutoConnect());
    EXPECT_STREQ(cfg.GetApplicationName(), "3274");
    EXPECT_STREQ(cfg.GetProtocolLibraryName(), "VORN");
    EXPECT_STREQ(cfg.GetProtocolLibraryVariant(), "ZDK");
    EXPECT_STREQ(cfg.GetText1(), "");
    EXPECT_EQ(cfg.GetFixedNumber(), 31u);
    EXPECT_EQ(cfg.GetColumns(), 80);
    EXPECT_EQ(cfg.GetRows(), 24);
    // Names are found exactly; a name no entry holds answers 0, as ENTER does.
    EXPECT_EQ(cfg.FindKey("PA1"), 13u);
    EXPECT_EQ(cfg.FindKey("pa1"), 0u);
    EXPECT_EQ(cfg.FindKey("NOPE"), 0u);
    // Unlike FindKey, AidOfName ignores case, so "pa2" is found here while "pa1" is not found
    // above.
    EXPECT_EQ(Cfg_3274::AidOfName("pa2"), 0x6Eu);
    EXPECT_EQ(Cfg_3274::AidOfName("WHATEVER"), 0x7Du);
}

// The values index the list of names, so 29 picks PA4 and 33 picks SELECTOR; the AID then follows
// from the name.
TEST_F(Cfg3274, FunctionKeySettingsPickNamesAndTheirAids)
{
    PutUint("app.1.host.ibm3274.funcToAid.5", 37);  // beyond the list: ENTER
    PutUint("app.1.host.ibm3274.funcToAid.6", 29);  // PA4 sends the AID of CLEAR
    PutUint("app.1.host.ibm3274.funcToAid.7", 36);  // DISABLED: no AID
    PutUint("app.1.host.ibm3274.funcToAid.8", 33);  // SELECTOR
    Cfg3274_QAV cfg(1, 1, 1);
    EXPECT_STREQ(cfg.GetKeyName(5), "ENTER");
    EXPECT_EQ(cfg.GetAid(5), 0x7Du);
    EXPECT_STREQ(cfg.GetKeyName(6), "PA4");
    EXPECT_EQ(cfg.GetAid(6), 0x6Du);
    EXPECT_EQ(cfg.GetAid(7), 0x00u);
    EXPECT_EQ(cfg.GetAid(8), 0x7Eu);
    // Key 9 was not set and keeps its default, F9, so the changed neighbours did not affect it.
    EXPECT_EQ(cfg.GetAid(9), 0xF9u);
}

TEST_F(Cfg3274, SettingsOfTheEmulation)
{
    PutUint("app.2.host.protocol.tcpip.ibm3274.hostport", 1);
    PutBool("app.2.host.ibm3274.isFujitsu", true);
    PutBool("app.2.host.ibm3274.isInternationalEbcdic", true);
    PutBool("app.2.host.protocol.tcpip.useIPForSysReq", true);
    PutBool("app.2.host.protocol.tcpip.useBRKForAttn", true);
    PutBool("app.2.host.protocol.tcpip.activeNegotiations", true);
    PutUint("app.2.host.protocol.tcpip.sessionTerminal", 4);
    PutBool("app.2.host.port.default", false);
    PutUint("app.2.host.port", 3270);
    PutString("app.2.host.addr", "127.0.0.1");
    PutString("app.2.name", "my host 2");
    Cfg3274_QAV cfg(2, 1, 1);
    // Expected only when the terminal type selector reads 1; the defaults test gets the plain
    // type.
    EXPECT_STREQ(cfg.GetTerminalType(), "IBM-3278-2-E");
    EXPECT_TRUE(cfg.IsFujitsu());
    EXPECT_TRUE(cfg.IsInternationalEbcdic());
    // The toggle changes the object's own copy, not the setting in the store.
    cfg.ToggleInternationalEbcdic();
    EXPECT_FALSE(cfg.IsInternationalEbcdic());
    EXPECT_TRUE(cfg.UseIpForSysReq());
    EXPECT_TRUE(cfg.UseBrkForAttn());
    EXPECT_TRUE(cfg.UsesActiveNegotiations());
    EXPECT_EQ(cfg.GetSessionsPerTerminal(), 4u);
    EXPECT_EQ(cfg.GetHostPort(), 3270u);
    EXPECT_TRUE(cfg.IsHostAddressConfigured());
    EXPECT_STREQ(cfg.GetHostAddress(), "127.0.0.1");
    // The blanks of "my host 2" come back as underscores.
    EXPECT_STREQ(cfg.GetApplicationName(), "my_host_2");
    EXPECT_EQ(cfg.GetAppNumber(), 2u);
    // The null-in-fields setting is read at every call.
    EXPECT_FALSE(cfg.AllowNullInFields());
    PutBool("app.2.host.ibm3274.field.allowNull", true);
    EXPECT_TRUE(cfg.AllowNullInFields());
}

// The limits are tried from both sides: 10 characters are kept and 11 refused, a blank is refused,
// and so is a missing name.
TEST_F(Cfg3274, DeviceNamesOfTheTerminals)
{
    struct {
        const char* name;
        bool kept;
    } cases[] = {{"LU3270A", true}, {"ABCDEFGHIJ", true}, {"ABCDEFGHIJK", false}, {"LU 1", false}, {"", false}};
    for (const auto& c : cases) {
        cfg_rollbackCache(0);
        PutBool("app.1.host.protocol.tcpip.virtualDeviceEnabled", true);
        // For the empty case the setting is left out altogether. The entry is null whether the
        // read fails or yields an empty text.
        if (*c.name) {
            PutString("app.1.host.ibm3274.terminal.1.name", c.name);
        }
        Cfg3274_QAV cfg(1, 1, 1);
        // Must hold before the entries are indexed. A failing ASSERT leaves the whole test, so the
        // remaining cases would not run.
        ASSERT_NE(cfg.GetDeviceNames(), nullptr);
        // One entry for the prefix and one for terminal 1.
        EXPECT_EQ(cfg.GetDeviceNameCount(), 2u);
        EXPECT_EQ(cfg.GetDeviceNames()[0], nullptr);  // the prefix setting has no row: never readable
        if (c.kept) {
            ASSERT_NE(cfg.GetDeviceNames()[1], nullptr) << c.name;
            EXPECT_STREQ(cfg.GetDeviceNames()[1], c.name);
        } else {
            EXPECT_EQ(cfg.GetDeviceNames()[1], nullptr) << c.name;
        }
    }
    // Terminals 5 to 7: the prefix and three names (none of which can be read).
    cfg_rollbackCache(0);
    PutBool("app.1.host.protocol.tcpip.virtualDeviceEnabled", true);
    Cfg3274_QAV range(1, 5, 7);
    ASSERT_NE(range.GetDeviceNames(), nullptr);
    // The range 5 to 7 needs 7 - 5 + 1 = 3 names plus the prefix. The table depends on the size of
    // the range, not on the terminal numbers.
    EXPECT_EQ(range.GetDeviceNameCount(), 4u);
    // Names that cannot be read leave their entries null without shrinking the table.
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(range.GetDeviceNames()[i], nullptr);
    }
}

}  // namespace
