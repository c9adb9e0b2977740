/*
 * Pins the built-in property table and the functions that query it. Keys are written as dotted
 * text, turned into a cfgKey by parse, and passed to the lookup, default, type and value checks,
 * whose results are compared with literals, so a changed row or limit shows up here. Printed
 * diagnostics reach the shared s_lines through capture, so a test that reads them has to clear the
 * list and install the sink first. The last test compares the lookup with a linear scan of the
 * same table.
 */
#include "foundation/config/cfgProperties.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/config/cfgStore.h"

namespace {

cfgKey parse(const char* text)
{
    cfgKey k;
    cfg_parseKey(&k, text);
    return k;
}

// capture is handed only the text, so the lines it collects have to live at namespace scope. Each
// is copied into a std::string and stays valid whatever happens to the printer's buffer.
std::vector<std::string> s_lines;
void capture(const char* text) { s_lines.push_back(text); }

struct DefaultCase {
    const char* key;
    cfgType type;
    // Compared as four raw bytes, so a signed default would be written here as its 32-bit pattern.
    uint32_t value; // for the inline types
};

TEST(CfgProperties, TableHasEveryEntryOnce)
{
    // The exact count makes adding or removing a row a deliberate act: this number has to change
    // with the table.
    EXPECT_EQ(cfg_propertyCount, 599);
    // Order carries no meaning only because no two entries are the same pattern.
    for (int i = 0; i < cfg_propertyCount; ++i) {
        // Starting at i + 1 compares each unordered pair once and never an entry with itself; 599
        // entries give 179101 comparisons.
        for (int j = i + 1; j < cfg_propertyCount; ++j) {
            ASSERT_NE(cfg_compareKeys(&cfg_properties[i].key, &cfg_properties[j].key), 0) << i << " " << j;
        }
        ASSERT_GE(cfg_properties[i].key.count, 1);
        ASSERT_LE(cfg_properties[i].key.count, CFG_KEY_MAX_COMPONENTS);
    }
}

TEST(CfgProperties, DefaultsOfInlineTypes)
{
    const DefaultCase cases[] = {
        {"app.3.host.type", CFG_TYPE_JX_UINT, 2},
        {"app.1.host.port", CFG_TYPE_JX_UINT, 9999},
        {"serial.2.charset.path.48", CFG_TYPE_JX_UINT, 2},
        {"serial.2.charset.path.50", CFG_TYPE_JX_UINT, 0},
        {"hidden.security.supervisor.level", CFG_TYPE_JX_UINT, 35},
        {"hidden.security.user.level", CFG_TYPE_JX_UINT, 0},
        {"hidden.security.operator.level", CFG_TYPE_NONE, 0}, // "operator" is no keyword: checked below
        {"app.1.host.ibm5250.functoaid.5", CFG_TYPE_JX_UINT, 6},
        {"app.1.host.ibm5250.functoaid.17", CFG_TYPE_JX_UINT, 31},
        {"app.1.host.ibm5250.functoaid.38", CFG_TYPE_JX_UINT, 34},
        {"app.1.host.ibm5250.functoaid.40", CFG_TYPE_JX_UINT, 0},
        {"app.2.host.ibm3274.functoaid.13", CFG_TYPE_JX_UINT, 26},
        {"app.2.ansi.softkeys.fkeyvalue.24", CFG_TYPE_JX_UINT, 0xE018},
        {"app.2.vorn.softkeys.fkeyvalue.1", CFG_TYPE_JX_UINT, 0xE001},
        {"app.2.vorn.screen.appparameter", CFG_TYPE_INT, 0},
        {"app.4.ansi.screen.colour.host.red", CFG_TYPE_JX_UINT, 0x0000FF},
        {"viewmgr.fontsize.3.out.colnum", CFG_TYPE_JX_UINT, 48},
        {"viewmgr.fontchg.4.rownum", CFG_TYPE_JX_UINT, 9},
        {"viewmgr.fontsize.2.in", CFG_TYPE_JX_UINT, 2},
        {"system.security.default", CFG_TYPE_JX_UINT, 35},
        {"system.windowproperties.indicators", CFG_TYPE_BOOL, 1},
        {"cfgdbtest.1.integerlist", CFG_TYPE_VLIST, 2},
        {"cfgdbtest.1.integer", CFG_TYPE_INT, 10},
        {"udpzv.port", CFG_TYPE_JX_UINT, 8888},
        {"cellular802.protocoltype", CFG_TYPE_JX_UINT, 2457},
        {"protocols.tcpip.hosttable.timeout.length", CFG_TYPE_JX_UINT, 600},
        {"app.7.host.protocol.tcpip.hostport", CFG_TYPE_JX_UINT, 23},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        cfgKey k = parse(c.key);
        const void* data = nullptr;
        uint32_t size = 0;
        cfgType type = 99;
        // CFG_TYPE_NONE marks a key that must have no default. The call has to fail, the row's
        // value is ignored, and the outputs are not looked at.
        if (c.type == CFG_TYPE_NONE) {
            EXPECT_NE(cfg_getDefault(&k, &data, &size, &type), 0);
            continue;
        }
        ASSERT_EQ(cfg_getDefault(&k, &data, &size, &type), OSL_OK);
        EXPECT_EQ(type, c.type);
        // Has to hold before the memcpy below, which reads four bytes whatever the reported size.
        // Being an ASSERT, it ends the whole test, so later cases do not run after a failure.
        ASSERT_EQ(size, 4u);
        uint32_t v;
        std::memcpy(&v, data, 4);
        EXPECT_EQ(v, c.value);
    }
}

TEST(CfgProperties, DefaultsOfByteTypes)
{
    // bytes is the exact stored content, with terminator and zero padding. The explicit lengths
    // matter because a std::string built from a bare literal stops at the first zero: "Host" with
    // length 5 includes its terminator, and the fkremapstrings rows come to 29 bytes each, as 3 +
    // 26 or 5 + 24.
    struct B { const char* key; cfgType type; std::string bytes; };
    const B cases[] = {
        {"app.1.host.fkremapstrings.1", CFG_TYPE_ASCIISTRING, std::string("\x1bOP", 3) + std::string(26, '\0')},
        {"app.1.host.fkremapstrings.5", CFG_TYPE_ASCIISTRING, std::string("\x1b[16~", 5) + std::string(24, '\0')},
        {"app.1.host.fkremapstrings.30", CFG_TYPE_ASCIISTRING, std::string("\x1b[44~", 5) + std::string(24, '\0')},
        {"app.1.host.akremapstrings.arrowup", CFG_TYPE_ASCIISTRING, std::string("\x1b[A", 3) + std::string(18, '\0')},
        {"app.1.host.name", CFG_TYPE_ASCIISTRING, std::string("Host", 5)},
        {"app.1.host.addr", CFG_TYPE_ASCIISTRING, std::string("", 1)},
        {"app.1.host.protocol", CFG_TYPE_ENUM, std::string("Telnet", 7)},
        {"app.1.host.vorn.passthru.altprint.start", CFG_TYPE_ASCIISTRING, std::string("\xD7\xD9\xD5\x7A", 4) + std::string(29, '\0')},
        {"app.1.ansi.xmitmode.devattr", CFG_TYPE_ASCIISTRING, std::string("\x1b[?62;1;2;6c", 13)},
        {"app.1.vorn.serial.so.prefix", CFG_TYPE_ASCIISTRING, std::string("\n", 1) + std::string(32, '\0')},
        {"viewmgr.splitscreen.viewids", CFG_TYPE_ASCIISTRING, std::string(8, '\0') + "\xEF"},
        {"system.sound.wavefile.scanreject", CFG_TYPE_ASCIISTRING, std::string("/windows/default.wav", 21)},
        {"cfgdbtest.1.binary", CFG_TYPE_BINARY, std::string("\x1b\x04", 2)},
        {"cfgdbtest.1.macaddress", CFG_TYPE_MAC, std::string("\0\0\0\xA8\0\0", 6)},
        {"cfgdbtest.1.ipaddress", CFG_TYPE_IP, std::string("\x0A\x80\x00\x86", 4)},
        {"udpzv.addr", CFG_TYPE_IP, std::string("\xEF\xFF\x0A\x0A", 4)},
        {"app.1.vorn.softkeys.label.3", CFG_TYPE_UNISTRING, std::string()},
        {"protocols.tcpip.hosttable.timeout.type", CFG_TYPE_ENUM, std::string("Are Not Cached", 15)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        cfgKey k = parse(c.key);
        const void* data = nullptr;
        uint32_t size = 0;
        cfgType type = 99;
        ASSERT_EQ(cfg_getDefault(&k, &data, &size, &type), OSL_OK);
        EXPECT_EQ(type, c.type);
        ASSERT_EQ(size, c.bytes.size());
        // The softkeys label row expects zero bytes, so the size check is the whole comparison and
        // data is not touched.
        if (size) {
            EXPECT_EQ(std::string(static_cast<const char*>(data), size), c.bytes);
        }
    }
}

TEST(CfgProperties, SupervisorPasswordDefaultComesFromTheBuild)
{
    cfgKey k = parse("hidden.security.supervisor.password");
    const void* data = nullptr;
    uint32_t size = 0;
    cfgType type = 0;
    ASSERT_EQ(cfg_getDefault(&k, &data, &size, &type), OSL_OK);
    EXPECT_EQ(type, CFG_TYPE_ASCIISTRING);
    // The expected text is a macro supplied at build time, without which this file does not
    // compile. The appended zero shows that the stored size counts the terminator.
    EXPECT_EQ(std::string(static_cast<const char*>(data), size), std::string(OLVAREN_TEST_SUPERVISOR_PASSWORD) + '\0');
}

TEST(CfgProperties, ChecksOfKeysAndTypes)
{
    // Separates two kinds of failure: this key is made of accepted words but has no entry, which
    // gives OSL_NOT_FOUND, while the unknown word in the next key gives OSL_BAD_PARAMETER.
    cfgKey bold = parse("app.3.host.bold");
    EXPECT_EQ(cfg_findProperty(&bold), nullptr);
    EXPECT_EQ(cfg_checkKey(&bold), OSL_NOT_FOUND);
    cfgKey bad = parse("app.1.nosuchword.type");
    EXPECT_EQ(cfg_checkKey(&bad), OSL_BAD_PARAMETER);
    EXPECT_EQ(cfg_checkKeyPrefix(&bad), OSL_BAD_PARAMETER);
    // A branch of the tree is acceptable as a prefix although no property sits at that point, so
    // the two checks must disagree here.
    cfgKey branch = parse("app.1.host");
    EXPECT_EQ(cfg_checkKeyPrefix(&branch), OSL_OK);
    EXPECT_EQ(cfg_checkKey(&branch), OSL_NOT_FOUND);

    EXPECT_STREQ(cfg_typeName(5), "unknown");
    EXPECT_STREQ(cfg_typeName(CFG_TYPE_JX_UINT), "jx_uint");
    EXPECT_STREQ(cfg_typeName(CFG_TYPE_MAC), "MAC");

    s_lines.clear();
    cfg_setPrintSink(capture);
    // Compatibility is not transitive. INT goes with BOOL and VLIST goes with INT, yet BOOL
    // against VLIST is refused below. Accepted pairs must also print nothing.
    EXPECT_EQ(cfg_checkTypes(CFG_TYPE_INT, CFG_TYPE_BOOL), OSL_OK);
    EXPECT_EQ(cfg_checkTypes(CFG_TYPE_ENUM, CFG_TYPE_ASCIISTRING), OSL_OK);
    EXPECT_EQ(cfg_checkTypes(CFG_TYPE_VLIST, CFG_TYPE_INT), OSL_OK);
    EXPECT_TRUE(s_lines.empty());
    EXPECT_EQ(cfg_checkTypes(CFG_TYPE_JX_UINT, CFG_TYPE_INT), OSL_BAD_DATA_TYPE);
    EXPECT_EQ(cfg_checkTypes(CFG_TYPE_BOOL, CFG_TYPE_VLIST), OSL_BAD_DATA_TYPE);
    // One line for each of the two refused pairs; the ASSERT also guards the indexing that
    // follows.
    ASSERT_EQ(s_lines.size(), 2u);
    EXPECT_EQ(s_lines[0], "### Incompatible data types detected. (jx_uint and int)\n");

    s_lines.clear();
    cfgType t = 0;
    // Reuses the key without an entry from above. The message must spell it back in dotted form.
    EXPECT_EQ(cfg_getType(&bold, &t), OSL_NOT_FOUND);
    ASSERT_EQ(s_lines.size(), 1u);
    EXPECT_EQ(s_lines[0], "### Failed to find a type for app.3.host.bold\n");
    // Detaches capture so that output from later tests does not pile up in s_lines.
    cfg_setPrintSink(nullptr);
}

TEST(CfgProperties, ValueChecksByType)
{
    struct V { const char* key; std::string bytes; oslStatus expected; };
    // Gives the four bytes of the number in host order. The explicit length keeps zero bytes, and
    // uint32_t(-1) yields the pattern that a signed property reads as -1.
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    // Most rows sit on either side of a limit. serial.1.buffer takes 1 and 32767 but not 0 or
    // 32768; hostprompt takes 30 characters plus terminator but not 31. The enumerated rows show
    // that the terminator and the letter case both count: "like" passes with 5 bytes and fails
    // with 4.
    const V cases[] = {
        {"serial.1.buffer", u32(0), OSL_BAD_DATA},
        {"serial.1.buffer", u32(1), OSL_OK},
        {"serial.1.buffer", u32(32767), OSL_OK},
        {"serial.1.buffer", u32(32768), OSL_BAD_DATA},
        {"cfgdbtest.1.rangedinteger", u32(uint32_t(-1)), OSL_BAD_DATA},
        {"cfgdbtest.1.rangedinteger", u32(9), OSL_OK},
        {"app.1.vorn.screen.appparameter", u32(uint32_t(-1)), OSL_OK},
        {"app.1.vorn.screen.appparameter", u32(uint32_t(-2)), OSL_BAD_DATA},
        {"cfgdbtest.1.integerlist", u32(99), OSL_OK},
        {"cfgdbtest.1.integerlist", u32(3), OSL_BAD_DATA},
        {"cfgdbtest.1.enumerated", std::string("like", 5), OSL_OK},
        {"cfgdbtest.1.enumerated", std::string("like", 4), OSL_BAD_DATA},
        {"cfgdbtest.1.enumerated", std::string("Like", 5), OSL_BAD_DATA},
        {"cfgdbtest.1.macaddress", std::string(6, '\1'), OSL_OK},
        {"cfgdbtest.1.macaddress", std::string(5, '\1'), OSL_BAD_DATA},
        {"cfgdbtest.1.ipaddress", std::string(4, '\1'), OSL_OK},
        {"cfgdbtest.1.ipaddress", std::string(6, '\1'), OSL_BAD_DATA},
        {"app.1.host.hostprompt", std::string(30, 'a') + '\0', OSL_OK},
        {"app.1.host.hostprompt", std::string(31, 'a') + '\0', OSL_BAD_DATA},
        {"app.1.host.fkremapstrings.2", std::string("1234567", 8), OSL_OK},
        {"app.1.host.fkremapstrings.2", std::string("12345678", 9), OSL_BAD_DATA},
        {"system.sound.beeper.beeptone", u32(799), OSL_BAD_DATA},
        {"system.sound.beeper.beeptone", u32(3500), OSL_OK},
    };
    for (const auto& c : cases) {
        // The size is added because the same key appears in several rows.
        SCOPED_TRACE(std::string(c.key) + " size " + std::to_string(c.bytes.size()));
        cfgKey k = parse(c.key);
        const cfgProperty* p = cfg_findProperty(&k);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(cfg_checkValue(p, c.bytes.data(), uint32_t(c.bytes.size())), c.expected);
    }
}

} // namespace

namespace {

// The lookup by first component must find what a plain walk of the whole table finds.
TEST(CfgProperties, LookupAgreesWithAWalkOfTheWholeTable)
{
    // Reference version of the lookup. A result of 0 is an exact match and ends the scan, a
    // negative one is no match, and among positive ones the smallest wins. The strict comparison
    // keeps the earlier entry on a tie: results 2, 1, 1 select the second.
    auto walk = [](const cfgKey* key) -> const cfgProperty* {
        const cfgProperty* best = nullptr;
        int bestWild = 0;
        for (int i = 0; i < cfg_propertyCount; ++i) {
            const int m = cfg_matchKey(key, &cfg_properties[i].key);
            if (m == 0) return &cfg_properties[i];
            if (m > 0 && (!best || m < bestWild)) {
                best = &cfg_properties[i];
                bestWild = m;
            }
        }
        return best;
    };
    // Mixes keys with entries, keys that contain # or $ themselves, a very short key, an unknown
    // word, and app.1.host.bold, where both sides should come back empty-handed.
    const char* keys[] = {"app.1.host.ibm5250.functoaid.5", "app.1.host.ibm5250.functoaid.40", "$.1.host.type",
                          "app.#.host.type", "hidden.security.operator", "hidden.security.user.level", "#.1",
                          "system.voice.session", "nosuch", "app.1.host.bold", "udpzv.port"};
    for (const char* text : keys) {
        cfgKey k = parse(text);
        // Compares pointers, so the lookup must return the very same row, not merely one with an
        // equal default.
        EXPECT_EQ(cfg_findProperty(&k), walk(&k)) << text;
    }
    for (int i = 0; i < cfg_propertyCount; ++i) {
        // Feeds each pattern of the table back in as a key, so no row is left out of the
        // comparison.
        EXPECT_EQ(cfg_findProperty(&cfg_properties[i].key), walk(&cfg_properties[i].key)) << i;
    }
}

} // namespace
