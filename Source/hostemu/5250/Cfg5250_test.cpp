/*
 * Each test stores settings, builds a Cfg5250_QAV and compares its answers with literal expected
 * values. The order matters: the constructor reads the settings, so a value stored later reaches a
 * new object but not an existing one, except for AllowNullInFields, which asks the store at every
 * call. The application number in a key, as in app.2, has to equal the first constructor argument.
 * Tests that run several cases in one body roll the store back between them, so that no case
 * inherits the settings of the one before.
 */
#include "hostemu/5250/Cfg5250.h"

#include <gtest/gtest.h>

#include <string>

#include "hostemu/5250/Emulation5250TestKit.h"

namespace {

// The first test stores nothing and expects defaults throughout, so it depends on this fixture
// starting each test without leftover settings.
class Cfg5250 : public cfgtest::CleanStore {};

using emu5250test::PutBool;
using emu5250test::PutString;
using emu5250test::PutUint;

// The number is a key of the table when passed to ExpectKeys, but an index into the list of
// choices in the last test. The two numberings differ: F1 is key 1 and list index 2.
struct KeyCase {
    uint32_t key;
    const char* name;
    uint32_t aid;
};

// Checks both ways to an AID, through the entry and through GetAid. Keys must stay at or below
// 255, because GetAid takes a byte: 256 would wrap to 0 and compare the wrong entry.
void ExpectKeys(Cfg_5250& cfg, const KeyCase* cases, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const KeyEntry5250* entry = cfg.GetKeyEntry(cases[i].key);
        // A fatal failure returns from this helper alone. The remaining cases are skipped, but the
        // calling test carries on.
        ASSERT_NE(entry, nullptr) << "key " << cases[i].key;
        EXPECT_STREQ(entry->name, cases[i].name) << "key " << cases[i].key;
        EXPECT_EQ(entry->aid, cases[i].aid) << "key " << cases[i].key;
        EXPECT_EQ(cfg.GetAid(static_cast<uint8_t>(cases[i].key)), cases[i].aid) << "key " << cases[i].key;
    }
}

TEST_F(Cfg5250, AnEmptyStoreGivesTheDefaultKeyTableAndValues)
{
    Cfg5250_QAV cfg(1, 1, 1);
    // Keys 0 to 39 from the properties defaults of the funcToAid settings, the rest from the built-in table.
    const KeyCase keys[] = {
        {0, "ENTER", 0xF1},  {1, "F1", 0x31},     {6, "F6", 0x36},     {7, "F7", 0x37},      {12, "F12", 0x3C},
        {13, "F13", 0xB1},   {16, "F16", 0xB4},   {17, "PRINT", 0xF6}, {18, "HELP", 0xF3},   {19, "F19", 0xB7},
        {24, "F24", 0xBC},   {25, "DOWN", 0xF4},  {26, "F16", 0xB4},   {27, "F17", 0xB5},    {28, "F18", 0xB6},
        {29, "UP", 0xF5},    {30, "SESS", 0x01},  {31, "ENTER", 0xF1}, {37, "ENTER", 0xF1},  {38, "SELECTOR", 0xF1},
        {39, "ENTER", 0xF1}, {40, "ENTER", 0xF1}, {48, "HSTRST", 0x05}, {49, "SESS", 0x01},  {50, "TSTREQ", 0x04},
        {51, "CLEAR", 0xBD}, {55, "ENTER", 0xF1}, {56, "RBS", 0xF8},   {57, "PRINT", 0xF6},  {58, "HELP", 0xF3},
        {59, "DOWN", 0xF4},  {60, "UP", 0xF5},    {61, "SYSREQ", 0x03}, {62, "ATTN", 0x02},  {63, "RESET", 0x06},
        {64, "ENTER", 0xF1}, {69, "ENTER", 0xF1}, {70, "ENTER", 0xF1}, {255, "ENTER", 0xF1},
    };
    // Key numbers and F numbers do not run in step: 17 and 18 hold PRINT and HELP, so F17 and F18
    // sit at 27 and 28, and F16 is at both 16 and 26.
    ExpectKeys(cfg, keys, sizeof keys / sizeof keys[0]);
    // 256 is the first number past the table, where a caller gets null and has to check for it.
    EXPECT_EQ(cfg.GetKeyEntry(256), nullptr);
    EXPECT_EQ(cfg.GetKeyTableSize(), 256u);
    EXPECT_STREQ(cfg.GetTerminalType(), "IBM-5251-11");
    EXPECT_EQ(cfg.GetHostPort(), 23u);
    EXPECT_EQ(cfg.GetSessionsPerTerminal(), 1u);  // the properties default
    EXPECT_FALSE(cfg.HasHostAddress());
    EXPECT_FALSE(cfg.IsVirtualDeviceEnabled());
    // Without a table the answer is a null pointer, not an array of empty texts, whereas the
    // single name below is an empty text and not null.
    EXPECT_EQ(cfg.GetVirtualDeviceNames(), nullptr);
    EXPECT_STREQ(cfg.GetVirtualDeviceName(), "");
    EXPECT_FALSE(cfg.IsInternationalEbcdic());
    EXPECT_FALSE(cfg.IsEnhancedWec());
    EXPECT_FALSE(cfg.IsPassthroughEnabled());
    EXPECT_FALSE(cfg.IsAltPrintEnabled());
    EXPECT_EQ(cfg.GetUnderlineRemap(), 0u);
    EXPECT_TRUE(cfg.IsTelnet());
    EXPECT_TRUE(cfg.IsAutoConnect());
    EXPECT_TRUE(cfg.IsDefaultColourGreen());
    EXPECT_STREQ(cfg.GetApplicationName(), "5250");
    EXPECT_STREQ(cfg.GetLibraryName(), "VORN");
    EXPECT_STREQ(cfg.GetLibraryVariant(), "ZDK");
    EXPECT_STREQ(cfg.GetText6(), "");
    EXPECT_EQ(cfg.GetFixedNumber(), 31u);
    EXPECT_EQ(cfg.GetColumns(), 80);
    EXPECT_EQ(cfg.GetRows(), 24);
    // The alternate-print markers keep PRN: and :PRN in EBCDIC, at row 2, column 0.
    uint32_t length = 0;
    // The marker is a byte run with a separate length, so the comparison builds its string from
    // both and does not look for a terminator.
    const uint8_t* start = cfg.GetAltPrintStart(&length);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(start), length), "\xD7\xD9\xD5\x7A");
    const uint8_t* end = cfg.GetAltPrintEnd(&length);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(end), length), "\x7A\xD7\xD9\xD5");
    EXPECT_EQ(cfg.GetAltPrintRow(), 2);
    EXPECT_EQ(cfg.GetAltPrintColumn(), 0);
    // Names are found exactly; a name no entry holds answers 0, as ENTER does.
    EXPECT_EQ(cfg.FindKey("PRINT"), 17u);
    EXPECT_EQ(cfg.FindKey("print"), 0u);
    // Key 56 lies beyond the 40 configurable keys, so the search has to cover the built-in part of
    // the table as well.
    EXPECT_EQ(cfg.FindKey("RBS"), 56u);
    EXPECT_EQ(cfg.FindKey("NOPE"), 0u);
}

TEST_F(Cfg5250, FunctionKeySettingsPickNamesAndTheirAids)
{
    // The number in the key name is the table key, and the stored value is an index into the list
    // of choices, not an AID. Storing 26 for key 7 therefore gives ATTN with AID 0x02. The list
    // has 40 entries, so 40 is the first index outside it.
    PutUint("app.1.host.ibm5250.funcToAid.5", 40);  // beyond the list: ENTER
    PutUint("app.1.host.ibm5250.funcToAid.6", 39);  // DISABLED: no AID
    PutUint("app.1.host.ibm5250.funcToAid.7", 26);  // ATTN
    PutUint("app.1.host.ibm5250.funcToAid.8", 36);  // SYSREQ
    PutUint("app.1.host.ibm5250.funcToAid.9", 1);   // NONE
    PutUint("app.1.host.ibm5250.funcToAid.10", 30); // HSTRST reaches the host as it is
    PutUint("app.1.host.ibm5250.funcToAid.39", 0xFFFFFFFFu);
    Cfg5250_QAV cfg(1, 1, 1);
    // Key 11 has no setting here and keeps F11, which shows that the settings of its neighbours do
    // not shift it.
    const KeyCase keys[] = {
        {5, "ENTER", 0xF1}, {6, "DISABLED", 0x00}, {7, "ATTN", 0x02},  {8, "SYSREQ", 0x03},
        {9, "NONE", 0x60},  {10, "HSTRST", 0x05},  {11, "F11", 0x3B}, {39, "ENTER", 0xF1},
    };
    ExpectKeys(cfg, keys, sizeof keys / sizeof keys[0]);
    // The built-in table also has ATTN at key 62, so the answer 7 depends on searching upwards
    // from key 0.
    EXPECT_EQ(cfg.FindKey("ATTN"), 7u);  // the first entry of that name
}

TEST_F(Cfg5250, TerminalTypeSelector)
{
    const struct {
        uint32_t selector;
        const char* type;
    } cases[] = {{0, "IBM-5251-11"}, {1, "IBM-5555-B01"}, {2, "IBM-3179-2"}, {3, "IBM-5251-11"}, {7, "IBM-5251-11"}};
    // Selectors 3 and 7 have no type of their own and fall back to the same type as 0.
    for (const auto& c : cases) {
        cfg_rollbackCache(0);
        // In spite of its name, this key holds the terminal type selector. The port number is
        // stored under host.port, as the next test does.
        PutUint("app.1.host.protocol.tcpip.ibm5250.hostport", c.selector);
        Cfg5250_QAV cfg(1, 1, 1);
        EXPECT_STREQ(cfg.GetTerminalType(), c.type) << c.selector;
    }
}

TEST_F(Cfg5250, SettingsOfTheEmulation)
{
    PutBool("app.2.host.ibm5250.isInternationalEbcdic", true);
    // The setting is a number but is answered as a bool, and 5 counts as on.
    PutUint("app.2.host.ibm5250.wec", 5);
    PutUint("app.2.host.ibm5250.remapUnderlineTo", 3);
    PutBool("app.2.host.vorn.passthru", true);
    PutBool("app.2.host.protocol.tcpip.activeNegotiations", true);
    PutUint("app.2.host.protocol.tcpip.sessionTerminal", 3);
    PutBool("app.2.host.port.default", false);
    PutUint("app.2.host.port", 2323);
    PutString("app.2.host.addr", "127.0.0.1");
    PutString("app.2.name", "as 400");
    Cfg5250_QAV cfg(2, 3, 4);
    EXPECT_TRUE(cfg.IsInternationalEbcdic());
    // The toggle and SetEnhancedWec change the object's own member. The stored setting stays as it
    // was.
    cfg.ToggleInternationalEbcdic();
    EXPECT_FALSE(cfg.IsInternationalEbcdic());
    EXPECT_TRUE(cfg.IsEnhancedWec());
    cfg.SetEnhancedWec(0);
    EXPECT_FALSE(cfg.IsEnhancedWec());
    EXPECT_EQ(cfg.GetUnderlineRemap(), 3u);
    EXPECT_TRUE(cfg.IsPassthroughEnabled());
    // Passthrough is on here, yet alternate print stays off because it has its own switch below
    // the passthru key.
    EXPECT_FALSE(cfg.IsAltPrintEnabled());
    EXPECT_TRUE(cfg.IsActiveNegotiations());
    EXPECT_EQ(cfg.GetSessionsPerTerminal(), 3u);
    cfg.SetSessionsPerTerminal(0x80);  // negative as a signed byte: kept as it was
    EXPECT_EQ(cfg.GetSessionsPerTerminal(), 3u);
    cfg.SetSessionsPerTerminal(6);
    EXPECT_EQ(cfg.GetSessionsPerTerminal(), 6u);
    EXPECT_EQ(cfg.GetHostPort(), 2323u);
    EXPECT_TRUE(cfg.HasHostAddress());
    EXPECT_STREQ(cfg.GetHostAddress(), "127.0.0.1");
    // The space in the stored name "as 400" comes back as an underscore.
    EXPECT_STREQ(cfg.GetApplicationName(), "as_400");
    EXPECT_EQ(cfg.GetAppNumber(), 2u);
    EXPECT_EQ(cfg.GetFirstTerminal(), 3u);
    EXPECT_EQ(cfg.GetLastTerminal(), 4u);
    // The null-in-fields setting is read at every call.
    EXPECT_TRUE(cfg.AllowNullInFields());  // its properties default
    PutBool("app.2.host.ibm5250.field.allowNull", false);
    EXPECT_FALSE(cfg.AllowNullInFields());
}

TEST_F(Cfg5250, AlternatePrintIsReadOnlyWhenOn)
{
    PutUint("app.1.host.vorn.passthru.altprint.start.rownum", 5);
    PutUint("app.1.host.vorn.passthru.altprint.start.colnum", 7);
    PutString("app.1.host.vorn.passthru.altprint.start", "ABCDEF");
    {
        // With the switch off, the stored row 5, column 7 and six-character marker are ignored.
        // The length of 4 below belongs to the built-in marker.
        Cfg5250_QAV off(1, 1, 1);
        EXPECT_EQ(off.GetAltPrintRow(), 2);
        EXPECT_EQ(off.GetAltPrintColumn(), 0);
        uint32_t length = 0;
        off.GetAltPrintStart(&length);
        EXPECT_EQ(length, 4u);
    }
    // The switch is read during construction, so a second object is needed to see it.
    PutBool("app.1.host.vorn.passthru.altprint", true);
    Cfg5250_QAV on(1, 1, 1);
    EXPECT_TRUE(on.IsAltPrintEnabled());
    EXPECT_EQ(on.GetAltPrintRow(), 5);
    EXPECT_EQ(on.GetAltPrintColumn(), 7);
    uint32_t length = 0;
    const uint8_t* start = on.GetAltPrintStart(&length);
    // A stored marker is handed out byte for byte, without conversion to EBCDIC, unlike the
    // built-in markers, which are already EBCDIC.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(start), length), "ABCDEF");
    // No end marker is stored, so the built-in one remains: each marker falls back separately.
    const uint8_t* end = on.GetAltPrintEnd(&length);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(end), length), "\x7A\xD7\xD9\xD5");
}

TEST_F(Cfg5250, DeviceNames)
{
    // Names are put in upper case and cut to 10 characters, or to 9 with the session letter: 12
    // stored characters become ABCDEFGHIJ, and 11 with the letter become ABCDEFGHI.
    const struct {
        bool letter;
        const char* stored;  // null: nothing stored
        const char* name;
    } cases[] = {
        {false, "vdev01", "VDEV01"},
        {false, "abcdefghijkl", "ABCDEFGHIJ"},
        {true, "abcdefghijk", "ABCDEFGHI"},  // one place stays for the session letter
        {false, nullptr, ""},
    };
    for (const auto& c : cases) {
        // The last case expects an empty name, which holds only if the name stored by the case
        // before is gone.
        cfg_rollbackCache(0);
        PutBool("app.1.host.protocol.tcpip.virtualDeviceEnabled", true);
        PutBool("app.1.host.protocol.tcpip.virtualDeviceSessionLetter", c.letter);
        if (c.stored) {
            PutString("app.1.host.protocol.tcpip.virtualDeviceName", c.stored);
        }
        Cfg5250_QAV cfg(1, 1, 2);
        EXPECT_TRUE(cfg.IsVirtualDeviceEnabled());
        EXPECT_EQ(cfg.IsVirtualDeviceSessionLetter(), c.letter);
        EXPECT_STREQ(cfg.GetVirtualDeviceName(), c.name) << (c.stored ? c.stored : "(none)");
        // The device-name setting can always be read, so neither a prefix nor a table is built.
        EXPECT_STREQ(cfg.GetVirtualDevicePrefix(), "");
        EXPECT_EQ(cfg.GetVirtualDeviceNames(), nullptr);
    }
    // This also drops the enabling flag left by the loop. The name stored next then has no effect,
    // because virtual devices are off.
    cfg_rollbackCache(0);
    PutString("app.1.host.protocol.tcpip.virtualDeviceName", "vdev01");
    Cfg5250_QAV off(1, 1, 1);
    EXPECT_FALSE(off.IsVirtualDeviceEnabled());
    EXPECT_STREQ(off.GetVirtualDeviceName(), "");
}

TEST_F(Cfg5250, TheKeyListNamesEveryAid)
{
    // In this list Fn sits at index n + 1, so F13 is at 14. The AIDs run in two blocks, 0x30 + n
    // up to F12 and 0xB0 + n - 12 from F13, which makes F18 0xB6. Index 40 is past the end and
    // answers ENTER.
    const KeyCase list[] = {
        {0, "ENTER", 0xF1}, {1, "NONE", 0x60},    {2, "F1", 0x31},      {13, "F12", 0x3C},   {14, "F13", 0xB1},
        {19, "F18", 0xB6},  {20, "F19", 0xB7},    {25, "F24", 0xBC},    {26, "ATTN", 0x02},  {27, "CLEAR", 0xBD},
        {28, "DOWN", 0xF4}, {29, "HELP", 0xF3},   {30, "HSTRST", 0x05}, {31, "PRINT", 0xF6}, {32, "RBS", 0xF8},
        {33, "RESET", 0x06}, {34, "SELECTOR", 0xF1}, {35, "SESS", 0x01}, {36, "SYSREQ", 0x03}, {37, "TSTREQ", 0x04},
        {38, "UP", 0xF5},   {39, "DISABLED", 0x00}, {40, "ENTER", 0xF1},
    };
    for (const auto& k : list) {
        // Both lookups are static, so the list is checked without a configuration object or stored
        // settings.
        EXPECT_STREQ(Cfg_5250::KeyListName(k.key), k.name) << k.key;
        EXPECT_EQ(Cfg_5250::KeyListAid(k.key), k.aid) << k.key;
    }
}

}  // namespace
