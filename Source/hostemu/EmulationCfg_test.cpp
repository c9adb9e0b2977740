// Settings by key text and the configuration values every emulation shares, against the real store.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/config/cfgStore.h"
#include "hostemu/EmulationCfg.h"
#include "hostemu/cfgByText.h"

namespace {

// Several tests spell this number out as "app.70" in their key texts, so changing it means
// changing those texts as well.
constexpr uint8_t kApp = 70;

cfgKey Key(const char* text)
{
    cfgKey key;
    cfg_parseKey(&key, text);
    return key;
}
std::string AppKey(const char* rest)
{
    return "app." + std::to_string(kApp) + "." + rest;
}

// Runs each test on an emptied app.70 subtree of the real store. A test first stores its keys with
// the Put helpers and then calls Read, which sees only what is in the store at that moment.
class EmulationCfgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(cfg_init(), OSL_OK);
        // Cleared before the test as well as after it, so that keys left by a run that was cut
        // short cannot change the results.
        cfg_deltree("app.%d", kApp);
    }
    void TearDown() override { cfg_deltree("app.%d", kApp); }
    // An ASSERT in a helper ends only the helper, not the calling test; the failure is still
    // recorded, with the key in its message.
    void Put(const std::string& key, const char* text)
    {
        cfgKey k = Key(key.c_str());
        ASSERT_EQ(cfg_putString(&k, text), OSL_OK) << key;
    }
    void Put(const std::string& key, uint32_t value)
    {
        cfgKey k = Key(key.c_str());
        ASSERT_EQ(cfg_putUint(&k, value), OSL_OK) << key;
    }
    // Has its own name because a bool given to Put would convert to uint32_t and be stored through
    // cfg_putUint.
    void PutBool(const std::string& key, bool value)
    {
        cfgKey k = Key(key.c_str());
        ASSERT_EQ(cfg_putBool(&k, value), OSL_OK) << key;
    }
    // Goes through the reading steps in their required order, as an IBM emulation with terminals 3
    // to 4. The keyword ibm5250 selects the hostport key, and "5250" is the name expected when
    // none is stored.
    EmulationCfgValues Read()
    {
        EmulationCfgValues v(kApp, 3, 4);
        v.ReadTcpipKeys(true);
        v.ReadApplicationKeys("ibm5250", "5250");
        return v;
    }
};

TEST_F(EmulationCfgTest, GettersByText)
{
    // An arbitrary start value that no read here returns, so finding it again proves that a failed
    // getter wrote nothing.
    uint32_t value = 77;
    EXPECT_EQ(cfg_getUintByText(nullptr, &value), OSL_BAD_PARAMETER);
    EXPECT_NE(cfg_getUintByText("app.70.host.nosuchword", &value), OSL_OK);
    EXPECT_EQ(value, 77u) << "nothing written on failure";
    EXPECT_EQ(cfg_getUintByText("app.70.host.port", &value), OSL_OK);
    EXPECT_EQ(value, 9999u) << "the properties default";

    // The address is stored in network order and read in host order.
    cfgKey bind = Key(AppKey("host.protocol.tcpip.LocalIpAddressToBind").c_str());
    // The bytes 10, 0, 0, 1 in network order must read back as 0x0A000001, with the first byte
    // highest, whatever the byte order of the machine.
    const uint8_t tenDotOne[4] = {10, 0, 0, 1};
    ASSERT_EQ(cfg_put(&bind, CFG_TYPE_IP, tenDotOne, 4), OSL_OK);
    IpAddress address;
    ASSERT_EQ(cfg_getIpByText(AppKey("host.protocol.tcpip.LocalIpAddressToBind").c_str(), &address), OSL_OK);
    EXPECT_STREQ(address.Text(), "10.0.0.1");
    EXPECT_EQ(address.Value(), 0x0A000001u);

    Put(AppKey("host.addr"), "host.example");
    // Five bytes hold just "host." with no terminator, which is why the check below builds its
    // string with an explicit length instead of using EXPECT_STREQ.
    char small[5] = "";
    EXPECT_EQ(cfg_getStringByText(AppKey("host.addr").c_str(), small, sizeof(small)), OSL_OUT_OF_SPACE);
    EXPECT_EQ(std::string(small, 5), "host.") << "the first size bytes";

    // Starts as the opposite of the expected default, so the check fails if the getter reports
    // success without writing.
    bool flag = false;
    EXPECT_EQ(cfg_getBoolByText(AppKey("host.port.default").c_str(), &flag), OSL_OK);
    EXPECT_TRUE(flag);
}

TEST_F(EmulationCfgTest, LoggingGettersReportAndKeepTheDefault)
{
    cfgKey key;
    cfg_initKey(&key);
    struct Case {
        const char* name;
        const char* text;
        const char* type;
    } cases[] = {
        {"no row in the properties", "app.70.host.protocol.tcpip.nosuchkey", "jx_uint"},
        {"not a keyword", "app.70.host.notakeyword", "jx_uint"},
    };
    for (const Case& c : cases) {
        uint32_t value = 1234;
        // Capturing has to end before the next row begins, so the output is fetched inside the
        // loop. It is compared as a whole, which also rules out additional messages.
        testing::internal::CaptureStdout();
        EXPECT_NE(cfg_getUintLogged(&key, c.text, &value), OSL_OK) << c.name;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, std::string("Failed to get ") + c.type + " key \"" + c.text + "\".\n") << c.name;
        EXPECT_EQ(value, 1234u) << c.name;
    }
    // 5 is neither of the values a bool read gives, so it shows both that the failed read left the
    // variable alone and that the later good read set it to 1.
    int32_t flag = 5;
    testing::internal::CaptureStdout();
    EXPECT_NE(cfg_getBoolLogged(&key, "app.70.nosuch", &flag), OSL_OK);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to get bool key \"app.70.nosuch\".\n");
    EXPECT_EQ(flag, 5);
    EXPECT_EQ(cfg_getBoolLogged(&key, "app.70.host.port.default", &flag), OSL_OK);
    EXPECT_EQ(flag, 1);
    char text[8] = "keep";
    EXPECT_EQ(cfg_getStringLogged(nullptr, "app.70.host.addr", text, sizeof(text)), OSL_ERROR);
    EXPECT_STREQ(text, "keep");
}

TEST_F(EmulationCfgTest, AnEmptyStoreGivesTheDefaults)
{
    EmulationCfgValues v = Read();
    // host.port itself has the default 9999, but as port.default reads true that key is never
    // consulted and the built-in 23 remains.
    EXPECT_EQ(v.GetHostPort(), 23u) << "port.default is true by default";
    EXPECT_EQ(v.GetSessionsPerTerminal(), 1) << "the properties default, not the built-in 3";
    EXPECT_EQ(v.GetFirstLocalTermPort(), 10000u);
    EXPECT_EQ(v.GetFirstTermListenPort(), 0u);
    EXPECT_EQ(v.GetLocalIpAddressToBind().Value(), 0u);
    EXPECT_FALSE(v.IsHostAddressConfigured());
    EXPECT_STREQ(v.GetHostAddress(), "");
    EXPECT_STREQ(v.GetApplicationName(), "5250");
    EXPECT_STREQ(v.GetLibraryName().Text(), "VORN");
    EXPECT_STREQ(v.GetLibraryVariant().Text(), "ZDK");
    EXPECT_TRUE(v.IsTelnet());
    EXPECT_FALSE(v.GetActiveNegotiations());
    EXPECT_EQ(v.GetFirstTerminal(), 3);
    EXPECT_EQ(v.GetLastTerminal(), 4);
}

TEST_F(EmulationCfgTest, ApplicationValues)
{
    // Each row lists what to store, then what to expect. A null text, a port of 0 or a false
    // setPortDefault leaves that key unwritten, so the store's own default applies.
    struct Case {
        const char* name;
        bool portDefault;  // written only when setPort
        bool setPortDefault;
        uint32_t port;     // 0: not written
        const char* address;
        const char* appName;
        uint32_t wantPort;
        const char* wantAddress;
        bool configured;
        const char* wantName;
    } cases[] = {
        {"port.default false, no port", false, true, 0, nullptr, nullptr, 9999, "", false, "5250"},
        {"a port of the upper half", false, true, 40000, "10.1.2.3", nullptr, 40000, "10.1.2.3", true, "5250"},
        {"port.default true wins", true, true, 40000, nullptr, nullptr, 23, "", false, "5250"},
        {"blanks only", true, true, 0, "    ", "my host 1", 23, "    ", false, "my_host_1"},
        {"address cut to 50", true, true, 0, "a123456789b123456789c123456789d123456789e123456789f1234", nullptr, 23,
         "a123456789b123456789c123456789d123456789e123456789", true, "5250"},
    };
    for (const Case& c : cases) {
        // The rows share one store, so each starts from an emptied subtree; otherwise the port
        // 40000 of one row would still be there in the next.
        cfg_deltree("app.%d", kApp);
        if (c.setPortDefault)
            PutBool(AppKey("host.port.default"), c.portDefault);
        if (c.port)
            Put(AppKey("host.port"), c.port);
        if (c.address)
            Put(AppKey("host.addr"), c.address);
        if (c.appName)
            Put(AppKey("name"), c.appName);
        EmulationCfgValues v = Read();
        EXPECT_EQ(v.GetHostPort(), c.wantPort) << c.name;
        EXPECT_STREQ(v.GetHostAddress(), c.wantAddress) << c.name;
        EXPECT_EQ(v.IsHostAddressConfigured(), c.configured) << c.name;
        EXPECT_STREQ(v.GetApplicationName(), c.wantName) << c.name;
    }
}

TEST_F(EmulationCfgTest, SharedKeysUnderThePrefixAndTheSessionsSetter)
{
    Put(AppKey("host.protocol.tcpip.sessionTerminal"), 4u);
    Put(AppKey("host.protocol.tcpip.firstLocalTermPort"), 20000u);
    Put(AppKey("host.protocol.tcpip.ibm5250.hostport"), 2u);
    // Stored as true so that the two objects below can differ: Read picks it up, while
    // ReadTcpipKeys(false) returns before reaching the key and keeps the built-in false.
    PutBool(AppKey("host.protocol.tcpip.activeNegotiations"), true);
    EmulationCfgValues v = Read();
    EXPECT_EQ(v.GetSessionsPerTerminal(), 4);
    EXPECT_EQ(v.GetFirstLocalTermPort(), 20000u);
    EXPECT_EQ(v.GetTerminalTypeSelector(), 2u);
    EXPECT_TRUE(v.GetActiveNegotiations());
    EmulationCfgValues noNegotiation(kApp, 1, 1);
    noNegotiation.ReadTcpipKeys(false);
    EXPECT_FALSE(noNegotiation.GetActiveNegotiations()) << "HP 2392 does not read it";

    // 0 and the values from 128 up, which are negative as signed 8-bit numbers, must leave the 4
    // read from the store in place.
    for (uint32_t ignored : {0u, 128u, 200u, 255u}) {
        v.SetSessionsPerTerminal(static_cast<uint8_t>(ignored));
        EXPECT_EQ(v.GetSessionsPerTerminal(), 4) << ignored;
    }
    // The largest value the setter accepts.
    v.SetSessionsPerTerminal(127);
    EXPECT_EQ(v.GetSessionsPerTerminal(), 127);
}

}  // namespace
