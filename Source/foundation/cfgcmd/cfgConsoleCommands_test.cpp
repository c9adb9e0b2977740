/*
 * Tests the text side of the configuration store twice over: first through direct calls that put
 * and get values as display text, then through the console, where typed cfg and cfgf lines are
 * answered over a serial pair. Both fixtures roll back the cache before and after each test, and
 * most tests then set the security level that changes depend on. The console fixture starts the
 * console task first and the configuration task on top of it, and takes them down in reverse. Only
 * the commit test compares the store with the registry itself.
 */
#include "foundation/cfgcmd/cfgConsoleCommands.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "foundation/cfgcmd/oslConfigTask.h"
#include "foundation/charmap/WStr.h"
#include "foundation/config/cfgStore.h"
#include "foundation/console/ConsoleTestSupport.h"
#include "foundation/console/oslConsoleTask.h"
#include "foundation/serial/oslSerialTestPeer.h"
#include "foundation/util/ByteBuffer.h"

namespace {

cfgKey Key(const char* text) {
    cfgKey key;
    cfg_initKey(&key);
    cfg_parseKey(&key, text);
    return key;
}

// The level is an ordinary value in the store, so it has to be set after a cache rollback, not
// before it.
void SetSecurityLevel(uint32_t level) {
    cfgKey key = Key("system.security.current");
    ASSERT_EQ(cfg_putUint(&key, level), OSL_OK);
}

oslStatus Put(const char* key, const char* display) {
    ByteBuffer* text = WStr_FromEscapedAscii(nullptr, display);
    oslStatus st = cfg_putUIString(key, text, 0);
    ByteBuffer_Free(text);
    return st;
}

// A failed read comes back as text such as "error 4", so one string comparison covers both the
// value and the status. The strict escaping returns characters such as a double quote as &#034.
std::string Get(const char* key, int radix = 10, int width = 1) {
    ByteBuffer* value = nullptr;
    oslStatus st = cfg_getUIString(key, &value, 0, radix, width);
    if (st != OSL_OK) return "error " + std::to_string(st);
    char text[256];
    WStr_ToEscapedAsciiStrict(text, value, sizeof text);
    ByteBuffer_Free(value);
    return text;
}

class DisplayText : public ::testing::Test {
protected:
    // Starts each test with nothing pending in the cache and with level 35, the lowest at which
    // these tests see a text put accepted.
    void SetUp() override {
        cfg_rollbackCache(0);
        SetSecurityLevel(35);
    }
    void TearDown() override { cfg_rollbackCache(0); }
};

}  // namespace

TEST_F(DisplayText, EachTypeConvertsBothWays) {
    // Numbers follow C notation: 0x17 and 027 both give 23. A well-formed number outside the key's
    // range, such as 70000 for a port, gives OSL_BAD_DATA, while text that is no number, or too
    // large a number such as 99999999999, gives OSL_BAD_DATA_TYPE. After a refused put the read
    // still shows the default, 9999 for the port. Trailing blanks are accepted, but a second
    // number after a blank is not.
    struct Case {
        const char* key;
        const char* put;
        oslStatus putResult;
        const char* shown;  // radix 10, width 1
    } cases[] = {
        {"app.1.host.port", "0x17", OSL_OK, "23"},
        {"app.1.host.port", "027", OSL_OK, "23"},
        {"app.1.host.port", "70000", OSL_BAD_DATA, "9999"},
        {"app.1.host.port", "-3", OSL_BAD_DATA_TYPE, "9999"},
        {"app.1.host.port", "12x", OSL_BAD_DATA_TYPE, "9999"},
        {"app.1.host.port", "", OSL_BAD_DATA_TYPE, "9999"},
        {"app.1.host.port", "99999999999", OSL_BAD_DATA_TYPE, "9999"},
        {"cfgdbtest.1.integer", "-0x10  ", OSL_OK, "-16"},
        {"cfgdbtest.1.integer", "1 2", OSL_BAD_DATA_TYPE, "10"},
        {"app.1.host.port.default", "OFF", OSL_OK, "0"},
        {"app.1.host.port.default", "maybe", OSL_BAD_DATA_TYPE, "1"},
        {"cfgdbtest.1.binary", "0a,FF,00", OSL_OK, "0a,ff,00"},
        {"cfgdbtest.1.binary", "0a,f", OSL_BAD_DATA_TYPE, nullptr},
        {"cfgdbtest.1.macaddress", "1:2:3:a:b:FF", OSL_OK, "01:02:03:0a:0b:ff"},
        {"cfgdbtest.1.macaddress", "1:2:3:a:b", OSL_BAD_DATA_TYPE, nullptr},
        {"cfgdbtest.1.ipaddress", "127.0.0.1", OSL_OK, "127.0.0.1"},
        {"cfgdbtest.1.ipaddress", "10.0.0.256", OSL_BAD_DATA_TYPE, nullptr},
        {"app.1.name", "a&#060b\"c", OSL_OK, "a&#060b&#034c"},
        {"cfgdbtest.1.unistring", "\\u00e9t\\u4e2d", OSL_OK, "\\u00e9t\\u4e2d"},
        {"app.1.bold", "1", OSL_NOT_FOUND, "error 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " <- " + c.put);
        // Without this rollback the 23 stored by the first row would still be there when the 70000
        // row expects to read 9999. The rollback is also why the level is set again for each row.
        cfg_rollbackCache(0);
        SetSecurityLevel(35);
        EXPECT_EQ(Put(c.key, c.put), c.putResult);
        // Rows with a null shown text check only the status of the put.
        if (c.shown) {
            EXPECT_EQ(Get(c.key), c.shown);
        }
    }
}

// Width counts digits only, without sign or prefix: -16 in radix 16 with width 4 is "-0x0010", and
// 9999 with width 6 is "0x00270f". Octal carries a leading 0, so -16 becomes "-020". A radix of 7
// is refused with an error, not rounded to a supported one.
TEST_F(DisplayText, RadixAndWidth) {
    ASSERT_EQ(Put("cfgdbtest.1.integer", "-16"), OSL_OK);
    EXPECT_EQ(Get("cfgdbtest.1.integer", 16, 4), "-0x0010");
    EXPECT_EQ(Get("cfgdbtest.1.integer", 8, 1), "-020");
    EXPECT_EQ(Get("app.1.host.port", 16, 6), "0x00270f");
    EXPECT_EQ(Get("app.1.host.port", 7), "error 3");
    ByteBuffer* out = nullptr;
    EXPECT_EQ(cfg_getUIString(nullptr, &out, 0, 10, 1), OSL_BAD_PARAMETER);
    EXPECT_EQ(cfg_putUIString("app.1.host.port", nullptr, 0), OSL_BAD_PARAMETER);
}

// Tries both sides of the limit: 34 is still refused and 35 is accepted. Reading works even at
// level 0, where the port shows its default because the put before it stored nothing.
TEST_F(DisplayText, ChangesNeedTheSupervisorLevel) {
    SetSecurityLevel(0);
    EXPECT_FALSE(cfg_consoleMayChange());
    EXPECT_EQ(Put("app.1.host.port", "23"), OSL_ACCESS_DENIED);
    EXPECT_EQ(Get("app.1.host.port"), "9999");  // reads are granted
    SetSecurityLevel(34);
    EXPECT_EQ(Put("app.1.host.port", "23"), OSL_ACCESS_DENIED);
    SetSecurityLevel(35);
    EXPECT_TRUE(cfg_consoleMayChange());
    EXPECT_EQ(Put("app.1.host.port", "23"), OSL_OK);
}

namespace {

// The console on COM1 with the configuration task registered, driven from COM5.
class PtyConfigCommands : public ::testing::Test {
protected:
    void SetUp() override {
        OLV_NEED_SERIAL_PAIRS(1);
        cfg_rollbackCache(0);
        ASSERT_NO_FATAL_FAILURE(consoletest::StartPtyConsole(&peer, &console));
        // Starts as an error, so the check below passes only if GetInstance really writes OSL_OK.
        oslStatus st = OSL_ERROR;
        // The console must already be running, because the constructor of the configuration task
        // registers its names with the console task.
        config = oslConfigTask::GetInstance(&st);
        ASSERT_EQ(st, OSL_OK);
        ASSERT_EQ(config->Start(), OSL_OK);
        std::string got;
        // Consumes the output up to the prompt, so that the first Command of a test does not find
        // it in front of its own answer.
        peer->ReadUntil("\r\n >", &got);
    }
    // The configuration task goes first, since its destructor calls the console task to
    // unregister. Both pointers stay null until SetUp has created the task, so a SetUp that
    // stopped halfway is cleaned up too. The debug level is reset by its own call because the
    // commands under test change it.
    void TearDown() override {
        if (config) {
            EXPECT_EQ(config->End(), OSL_OK);
            delete config;
        }
        if (console) {
            console->End();
            delete console;
        }
        cfg_setDebugLevel(0);
        cfg_rollbackCache(0);
    }
    std::string Command(const std::string& line) { return consoletest::TypeCommand(*peer, line); }

    std::unique_ptr<oslSerialTestPeer> peer;
    oslConsoleTask* console = nullptr;
    oslConfigTask* config = nullptr;
};

// Reads the registry directly, past the store's cache, to tell a pending value from a committed
// one. Each dot of the key becomes a subkey level, and the value itself is named Data. A value of
// another type than DWORD counts as not found.
DWORD RegistryPortValue(bool* found) {
    DWORD value = 0, size = sizeof value;
    *found = RegGetValueW(HKEY_LOCAL_MACHINE, L"Software\\Vandelor\\OpenOlvaren\\Params\\app\\1\\host\\port", L"Data",
                          RRF_RT_REG_DWORD, nullptr, &value, &size) == ERROR_SUCCESS;
    return value;
}

}  // namespace

TEST_F(PtyConfigCommands, PutGetAndCommitReachTheRegistry) {
    SetSecurityLevel(35);
    // Removes and commits first, so that a port left in the registry by an earlier run cannot
    // spoil the default or the not-found check below.
    cfg_deltree("%s", "app.1.host.port");
    cfg_commitCache(0);
    std::string out = Command("cfg get app.1.host.port");
    EXPECT_NE(out.find(">>> app.1.host.port = \"9999\"\r\n"), std::string::npos) << out;
    // The echo repeats the text as typed, 0x17, while the get that follows shows the stored number
    // in decimal, 23.
    out = Command("cfg put app.1.host.port 0x17");
    EXPECT_NE(out.find("::: Put \"app.1.host.port\" as \"0x17\".\r\n"), std::string::npos) << out;
    out = Command("cfg get app.1.host.port");
    EXPECT_NE(out.find(">>> app.1.host.port = \"23\"\r\n"), std::string::npos) << out;
    // Starts as true, so the check for false proves that the call has written it.
    bool found = true;
    RegistryPortValue(&found);
    EXPECT_FALSE(found);  // only in the cache until the commit
    out = Command("cfg commitCache");
    EXPECT_NE(out.find("=== Committing cache...\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("=== Cache committed successfully.\r\n"), std::string::npos) << out;
    EXPECT_EQ(RegistryPortValue(&found), 23u);
    EXPECT_TRUE(found);

    out = Command("cfg put app.1.host.port 70000");
    EXPECT_NE(out.find("### Error putting \"app.1.host.port\" as \"70000\".\r\n"), std::string::npos) << out;
    // Unlike put, set commits at once: 24 is in the registry without a separate commitCache.
    out = Command("cfg set app.1.host.port 24");
    EXPECT_NE(out.find("=== Cache committed successfully."), std::string::npos) << out;
    EXPECT_EQ(RegistryPortValue(&found), 24u);
    // The value was committed, so the rollback in TearDown cannot undo it; the removal needs a
    // commit of its own.
    cfg_deltree("%s", "app.1.host.port");
    cfg_commitCache(0);
}

// A refused put prints two lines, one from cfg_putUIString with the reason and one from the
// command with the value. Commands that delete are refused as well, while get still answers, and
// its 9999 shows that the put changed nothing.
TEST_F(PtyConfigCommands, ChangesBelowSupervisorLevelAreRefused) {
    SetSecurityLevel(0);
    std::string out = Command("cfg put app.1.host.port 23");
    EXPECT_NE(out.find("### cfg_putUIString: Change access denied to \"app.1.host.port\".\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("### Error putting \"app.1.host.port\" as \"23\".\r\n"), std::string::npos) << out;
    EXPECT_NE(Command("cfg deltree app.1").find("Change access denied"), std::string::npos);
    EXPECT_NE(Command("cfg erase").find("Change access denied"), std::string::npos);
    EXPECT_NE(Command("cfg get app.1.host.port").find(">>> app.1.host.port = \"9999\""), std::string::npos);
}

TEST_F(PtyConfigCommands, SecretsAndHiddenKeysAreNeverShown) {
    SetSecurityLevel(35);
    std::string out = Command("cfg put app.1.host.login.password hunter22");
    EXPECT_NE(out.find("::: Put \"app.1.host.login.password\" as \"********\"."), std::string::npos) << out;
    out = Command("cfg get app.1.host.login.password");
    EXPECT_NE(out.find(">>> app.1.host.login.password = \"********\""), std::string::npos) << out;
    // From here the output is appended to one string, so the searches at the end also cover what
    // the commands print at the highest debug level and the full directory listing.
    out += Command("cfg DEBUGLEVEL all");
    out += Command("cfg put app.1.host.login.password x&y");
    out += Command("cfg put app.1.host.autologinextrareply.2 opensesame");
    out += Command("cfg get app.1.host.autologinextrareply.2");
    EXPECT_NE(out.find(">>> app.1.host.autologinextrareply.2 = \"********\""), std::string::npos) << out;
    out += Command("cfg getDirFull");
    EXPECT_EQ(out.find("hunter22"), std::string::npos) << out;
    EXPECT_EQ(out.find("x&y"), std::string::npos) << out;
    EXPECT_EQ(out.find("opensesame"), std::string::npos) << out;
    // A hidden key gives no ">>>" line at all, whereas a secret key is listed with a masked value.
    EXPECT_EQ(Command("cfg get hidden.security.user.level").find(">>>"), std::string::npos);
    // These are refused on their form: a word too many after the key, a user name of three
    // letters, and a password containing a hyphen.
    EXPECT_NE(Command("cfg get app.1.host.port x").find("### Syntax error: invalid key."), std::string::npos);
    EXPECT_NE(Command("cfg put hidden.users.1.name abc").find("### Error: user name is too short."), std::string::npos);
    EXPECT_NE(Command("cfg put hidden.users.1.password a-b").find("### Error: illegal characters."), std::string::npos);
}

// Secrecy follows the key the store parses, not the text typed: each spelling the parser accepts stores the
// secret (the put succeeds) and neither the put's echo nor a get of any spelling shows it.
TEST_F(PtyConfigCommands, SecretsStayMaskedInEverySpellingOfTheirKey) {
    SetSecurityLevel(35);
    // Each row puts under one spelling and reads under the same or another one. The spellings vary
    // in trailing dot, letter case and leading zeros of the index, so 1, 01 and 0001 name the same
    // entry.
    const struct {
        const char* put;
        const char* get;
        const char* value;
    } rows[] = {
        {"app.1.host.autologinpword.", "app.1.host.autologinpword.", "trailingdot1"},
        {"APP.1.HOST.AUTOLOGINPWORD", "app.1.host.AutoLoginPword.", "uppercase22"},
        {"app.01.host.autologinpword", "App.0001.Host.AutoLoginPword", "leadzero333"},
        {"app.1.host.autologinextrareply.3.", "APP.1.HOST.AUTOLOGINEXTRAREPLY.3.", "extrareply44"},
        {"app.1.host.login.PASSWORD.", "app.1.host.login.password.", "loginpw555"},
    };
    for (const auto& row : rows) {
        std::string out = Command(std::string("cfg put ") + row.put + " " + row.value);
        // The echo keeps the key exactly as typed; only the value is replaced by the mask.
        EXPECT_NE(out.find(std::string("::: Put \"") + row.put + "\" as \"********\"."), std::string::npos)
            << row.put << ": " << out;
        out += Command(std::string("cfg get ") + row.get);
        EXPECT_NE(out.find(std::string(">>> ") + row.get + " = \"********\""), std::string::npos)
            << row.get << ": " << out;
        EXPECT_EQ(out.find(row.value), std::string::npos) << row.put << ": " << out;
    }
}

TEST_F(PtyConfigCommands, TextValuesAndTheCommandTable) {
    SetSecurityLevel(35);
    EXPECT_NE(Command("cfg put app.1.name a&#060b").find("::: Put"), std::string::npos);
    // The console prints the character itself, a<b, where the Get helper above would return it in
    // its escaped form.
    EXPECT_NE(Command("cfg get app.1.name").find(">>> app.1.name = \"a<b\""), std::string::npos);
    std::string out = Command("CFG help");
    EXPECT_NE(out.find("=== The ConfigDB command line interface ==========================\r\n"), std::string::npos);
    EXPECT_NE(out.find(" <deltree> <key>     Deletes all config keys with matching prefixes\r\n"), std::string::npos);
    EXPECT_NE(Command("cfg test").find("### Test harness not compiled in."), std::string::npos);
    EXPECT_NE(Command("cfg debugLevel all").find("=== Debug Level is HIGH ( 3 )."), std::string::npos);
    // The level stops at 3: "all" sets it to 3, ++ leaves it there and -- brings it to 2. A word
    // that names no level, such as "few", switches debugging off.
    EXPECT_NE(Command("cfg DEBUGLEVEL++").find("=== Debug Level is HIGH ( 3 )."), std::string::npos);
    EXPECT_NE(Command("cfg debugLevel--").find("=== Debug Level is MEDIUM ( 2 )."), std::string::npos);
    EXPECT_NE(Command("cfg debugLevel few").find("=== Debug is OFF ( 0 )."), std::string::npos);
    EXPECT_NE(Command("cfg frobnicate").find("### Unknown command. Type \"cfg help\" for a list of commands."), std::string::npos);
    EXPECT_NE(Command("cfg commitCacheInternal").find("=== Cache committed successfully."), std::string::npos);
    EXPECT_NE(Command("cfg rollbackCache").find("=== Cache erased successfully."), std::string::npos);
    EXPECT_NE(Command("cfg deltree app.1.name").find("::: Removed subtree \"app.1.name\""), std::string::npos);
    // Here cfgf uses a digit from 0 to 9 instead of the 0 to 3 of cfg. An unknown letter prints
    // the help, which carries the current level in brackets, hence the (7).
    Command("cfgf d7");
    EXPECT_NE(Command("cfgf x").find("d[0-9]: change debug message level, 0=least 9=most (7)"), std::string::npos);
    EXPECT_NE(Command("cfgf D").find("Current debug level: 7"), std::string::npos);
    Command("cfgf d0");
}

// Deleting the task unregisters its names while the console keeps running, so the line is still
// answered, but by the console itself. The pointer is cleared so that TearDown does not end and
// delete the task again.
TEST_F(PtyConfigCommands, WithoutTheTaskCfgIsUnknown) {
    EXPECT_EQ(config->End(), OSL_OK);
    delete config;
    config = nullptr;
    std::string out = Command("cfg help");
    EXPECT_NE(out.find("No Applications found."), std::string::npos) << out;
}
