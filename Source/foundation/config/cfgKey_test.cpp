/*
 * Checks key parsing, printing, keyword lookup, ordering and wildcard matching against tables of
 * expected results. The helpers parse text into a key by value and turn a key back into a
 * component list or text, so most cases read as text in, value out. The expectations fix edge
 * cases such as empty components, the length and count limits, ERROR keys and short output
 * buffers.
 */
#include "foundation/config/cfgKey.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The key may start uninitialised because cfg_parseKey initialises it before reading the text.
cfgKey parse(const char* text)
{
    cfgKey k;
    cfg_parseKey(&k, text);
    return k;
}

// Copies only the counted components, so the zeros or marker behind them do not take part in the
// comparison.
std::vector<int32_t> comps(const cfgKey& k)
{
    return std::vector<int32_t>(k.components, k.components + (k.count > 0 ? k.count : 0));
}

// Allocates one byte more than it reports and fills the buffer with 'x', so text left without a
// terminator would show up as stray characters. size must be above 0, because a size of 0 leaves
// the buffer without a terminator.
std::string str(const cfgKey& k, int size = 100)
{
    std::vector<char> buf(size + 1, 'x');
    cfg_keyToString(&k, buf.data(), size);
    return std::string(buf.data());
}

// One row of the parse table; error decides which checks run, and expected is not looked at when
// error is set.
struct ParseCase {
    const char* text;
    std::vector<int32_t> expected; // empty with error != 0 for an ERROR key
    oslStatus error;
};

TEST(CfgKeyParse, TableOfTexts)
{
    // The rows come in pairs around each limit: 2147483647 and 2147483648, ten and eleven
    // components, 31 and 32 characters. "ERROR" must give the ordinary keyword id, not the marker
    // of an ERROR key.
    const std::vector<ParseCase> cases = {
        {"app.1.host.type", {cfgID_app, 1, cfgID_host, cfgID_type}, 0},
        {"APP/1/HOST/TYPE", {cfgID_app, 1, cfgID_host, cfgID_type}, 0},
        {"app..1", {cfgID_app, 0, 1}, 0},
        {".app", {0, cfgID_app}, 0},
        {"app.", {cfgID_app}, 0},
        {"error.1", {cfgID_error, 1}, 0},
        {"0042", {42}, 0},
        {"app.#.$", {cfgID_app, CFG_WILDCARD_NUMBER, CFG_WILDCARD_NAME}, 0},
        {"xmitmode._7bit", {cfgID_xmitmode, cfgID__7bit}, 0},
        {"", {}, 0},
        {"app.1.nosuchword.type", {}, OSL_BAD_PARAMETER},
        {"4a", {}, OSL_BAD_PARAMETER},
        {"ERROR", {cfgID_error}, 0},
        {"2147483647", {2147483647}, 0},
        {"2147483648", {}, OSL_BAD_PARAMETER},                 // would read as a keyword id
        {"1.2.3.4.5.6.7.8.9.10", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0},
        {"1.2.3.4.5.6.7.8.9.10.11", {}, OSL_REACHED_LIMIT},    // an 11th component is refused
        {"1.2.3.4.5.6.7.8.9.10.", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0},
        {"app.0000000000000000000000000000001", {cfgID_app, 1}, 0},  // 31 characters
        {"app.00000000000000000000000000000001", {}, OSL_REACHED_LIMIT}, // 32 characters
    };
    for (const auto& c : cases) {
        // Adds the input text to a failure message, since every row fails at the same lines.
        SCOPED_TRACE(c.text);
        cfgKey k = parse(c.text);
        EXPECT_EQ(k.text, nullptr);
        if (c.error) {
            // An ERROR key holds exactly the marker and the reason, with nothing left of the
            // components parsed before the failure.
            ASSERT_EQ(k.count, 2);
            EXPECT_EQ(k.components[0], CFG_ERROR_MARKER);
            EXPECT_EQ(k.components[1], c.error);
            EXPECT_EQ(cfg_errorReason(&k), c.error);
        } else {
            EXPECT_EQ(comps(k), c.expected);
            EXPECT_EQ(cfg_errorReason(&k), 0);
        }
    }
}

// Also covers the life of a heap key: the duplicate is an allocation of its own, so emptying the
// first key leaves it valid and both are freed.
TEST(CfgKeyParse, EmptyKeyHasNoComponentMarker)
{
    cfgKey* k = cfg_newKey();
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->count, 0);
    EXPECT_EQ(k->components[0], CFG_NO_COMPONENT);
    cfg_parseKey(k, "app.3");
    cfgKey* d = cfg_dupKey(k);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(cfg_compareKeys(k, d), 0);
    cfg_initKey(k);
    EXPECT_EQ(k->count, 0);
    cfg_freeKey(k);
    cfg_freeKey(d);
}

TEST(CfgKeyFormat, TableOfKeys)
{
    EXPECT_EQ(str(parse("app.1.host.type")), "app.1.host.type");
    EXPECT_EQ(str(parse("app.1.host.type"), 9), "app.1");
    // "app" needs three characters and a terminator, so size 3 gives empty text and size 4 is the
    // smallest that shows it.
    EXPECT_EQ(str(parse("app.1.host.type"), 3), "");
    EXPECT_EQ(str(parse("app.1.host.type"), 4), "app");
    EXPECT_EQ(str(parse("app.1.nosuchword.type")), "Error. Cannot Translate.");
    EXPECT_EQ(str(parse("app.#.$")), "app.#.$");
    cfgKey e;
    cfg_makeErrorKey(&e, OSL_REACHED_LIMIT);
    EXPECT_EQ(str(e), "Error. Unknown Error Code.");
    EXPECT_EQ(str(parse("")), "");

    cfgKey odd = parse("app.1.host");
    // Appends an id that has no keyword name, which parsing could not produce, to reach the "?23?"
    // form: 0x17 is 23.
    cfg_appendComponent(&odd, (int32_t)0x80000017u);
    EXPECT_EQ(str(odd), "app.1.host.?23?");

    // A size of 0 must leave even the first byte alone, so the old contents have to survive.
    char untouched[4] = "abc";
    cfg_keyToString(&odd, untouched, 0);
    EXPECT_STREQ(untouched, "abc");
    cfg_keyToString(&odd, nullptr, 10); // no crash
}

TEST(CfgKeywords, LookupByNameAndId)
{
    // The ids are written as numbers, so a renumbered keyword fails here although code that uses
    // the cfgID_ names would still compile.
    EXPECT_EQ(cfg_keywordId("app"), (int32_t)0x80000064u);
    EXPECT_EQ(cfg_keywordId("VoRn"), (int32_t)0x800000C8u);
    EXPECT_EQ(cfg_keywordId("ansi"), (int32_t)0x8000012Cu);
    EXPECT_EQ(cfg_keywordId("altprint"), (int32_t)(0x80000000u | 885));
    EXPECT_EQ(cfg_keywordId("cfgdbtest"), (int32_t)(0x80000000u | 10));
    EXPECT_EQ(cfg_keywordId("error"), (int32_t)(0x80000000u | 613));
    EXPECT_EQ(cfg_keywordId("#"), CFG_WILDCARD_NUMBER);
    EXPECT_EQ(cfg_keywordId("$"), CFG_WILDCARD_NAME);
    EXPECT_EQ(cfg_keywordId("nosuchword"), CFG_NO_COMPONENT);
    EXPECT_STREQ(cfg_keywordName(cfgID_autologinextrareply), "autologinextrareply");
    // The marker has a name for printing, although parsing that name gives cfgID_error.
    EXPECT_STREQ(cfg_keywordName(CFG_ERROR_MARKER), "ERROR");
    EXPECT_EQ(cfg_keywordName(5), nullptr);
    EXPECT_EQ(cfg_keywordName((int32_t)0x80000017u), nullptr);
    EXPECT_EQ(cfg_keywordCount, 476);
}

TEST(CfgKeyOrder, CompareAndPrefix)
{
    // '#' is a negative value and 1 is positive, so app.#.x sorts before app.1.x.
    cfgKey a1 = parse("app.1"), a1h = parse("app.1.host"), wx = parse("app.#.x"), n1x = parse("app.1.x");
    EXPECT_EQ(cfg_compareKeys(&a1, &a1h), -1);
    EXPECT_EQ(cfg_compareKeys(&a1h, &a1), 1);
    EXPECT_EQ(cfg_compareKeys(&wx, &n1x), -1);
    EXPECT_EQ(cfg_compareKeys(&a1, &a1), 0);
    // Unlike cfg_matchKey, the prefix test takes '#' literally, so app.3 is no prefix of
    // app.#.host.
    cfgKey a3 = parse("app.3"), a3h = parse("app.#.host");
    EXPECT_EQ(cfg_isKeyPrefix(&a3, &a3h), 1);
    EXPECT_EQ(cfg_isKeyPrefix(&a1, &a1h), 0);
    EXPECT_EQ(cfg_isKeyPrefix(&a1, &a1), 0);
    EXPECT_EQ(cfg_isKeyPrefix(&a1h, &a1), 1);
}

TEST(CfgKeyMatch, TableOfPatterns)
{
    struct M { const char* key; const char* pattern; int expected; };
    // Expected values count the positions matched through a wildcard. A '#' facing a '#' is an
    // equal component and counts 0, and '$' refuses the number 3.
    const M cases[] = {
        {"app.3.host.type", "app.#.host.type", 1},
        {"app.3.host.type", "app.#.host.port", -1},
        {"app.3", "app.#.host", -1},
        {"app.#.host.type", "app.3.host.type", 1},        // symmetric
        {"hidden.security.user.level", "hidden.security.$.level", 1},
        {"hidden.security.3.level", "hidden.security.$.level", -1},
        {"app.3.host", "app.$.host", -1},
        {"app.3.host", "app.3.host", 0},
        {"app.#.host", "app.#.host", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " ~ " + c.pattern);
        cfgKey k = parse(c.key), p = parse(c.pattern);
        EXPECT_EQ(cfg_matchKey(&k, &p), c.expected);
    }
}

} // namespace
