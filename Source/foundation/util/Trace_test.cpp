#include "foundation/util/Trace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Line {
    std::string module;
    int level;
    std::string text;
};
std::vector<Line> g_lines;
void Record(const char* module, int level, const char* text) { g_lines.push_back({module, level, text}); }

class TraceSink : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_lines.clear();
        Trace_ForgetSecrets();
        Trace_SetOutput(Record);
    }
    void TearDown() override
    {
        Trace_SetOutput(nullptr);
        Trace_ForgetSecrets();
    }
};

}  // namespace

TEST_F(TraceSink, EverySecretIsMaskedWhereverItStands)
{
    ASSERT_TRUE(Trace_AddSecret("hunter2", 7));
    ASSERT_TRUE(Trace_AddSecret("PIN42", 5));
    const struct {
        const char* format;
        const char* argument;
        const char* expected;
    } cases[] = {
        {"Send: %s\n", "hunter2", "Send: *******\n"},
        {"%s", "hunter2hunter2", "**************"},                          // back to back
        {"user=%s", "bob pass=hunter2 pin=PIN42!", "user=bob pass=******* pin=*****!"},
        {"%s", "hunter", "hunter"},                                          // a part of a secret is no secret
        {"%s", "Hunter2", "Hunter2"},                                        // bytes, not case-folded text
        {"[%s]", "xhunter2x", "[x*******x]"},
        {"%s", "", ""},
    };
    for (const auto& c : cases) {
        g_lines.clear();
        Trace("Telnet", 3, c.format, c.argument);
        ASSERT_EQ(1u, g_lines.size()) << c.argument;
        EXPECT_EQ(c.expected, g_lines[0].text) << c.argument;
        EXPECT_EQ("Telnet", g_lines[0].module);
        EXPECT_EQ(3, g_lines[0].level);
    }
    // Text given as text is masked the same way and never used as a format.
    g_lines.clear();
    Trace_Write("cfg", 0, "%s%n hunter2");
    ASSERT_EQ(1u, g_lines.size());
    EXPECT_EQ("%s%n *******", g_lines[0].text);
}

TEST_F(TraceSink, ForgottenSecretsAreNoLongerMaskedAndAFullTableSaysSo)
{
    ASSERT_TRUE(Trace_AddSecret("s3cret", 6));
    ASSERT_TRUE(Trace_AddSecret("s3cret", 6));   // known already: no second slot
    Trace_ForgetSecrets();
    Trace("osl", 0, "%s", "s3cret");
    ASSERT_EQ(1u, g_lines.size());
    EXPECT_EQ("s3cret", g_lines[0].text);

    char value[16];
    for (size_t i = 0; i < kTraceSecretSlots; ++i) {
        snprintf(value, sizeof value, "secret%03u", static_cast<unsigned>(i));
        ASSERT_TRUE(Trace_AddSecret(value, strlen(value))) << i;
    }
    EXPECT_FALSE(Trace_AddSecret("one-too-many", 12));
    char line[] = "secret000 secret063";
    Trace_MaskSecrets(line);
    EXPECT_STREQ("********* *********", line);
}

TEST_F(TraceSink, LongLinesAreCutAndNoOutputDropsThem)
{
    const std::string longText(3 * kTraceLineMax, 'x');
    Trace("rman", 1, "%s", longText.c_str());
    ASSERT_EQ(1u, g_lines.size());
    EXPECT_EQ(kTraceLineMax - 1, g_lines[0].text.size());

    Trace_SetOutput(nullptr);
    Trace("rman", 1, "dropped");
    EXPECT_EQ(1u, g_lines.size());
}

// Every byte of every secret found in the line as it came is masked: masking one secret first leaves no part
// of an overlapping one, or of a second occurrence overlapping the first, in clear.
TEST_F(TraceSink, OverlappingSecretsAreMaskedWhole)
{
    ASSERT_TRUE(Trace_AddSecret("abcd", 4));
    ASSERT_TRUE(Trace_AddSecret("cdef", 4));
    ASSERT_TRUE(Trace_AddSecret("zzz", 3));
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"abcdef", "******"},
        {"xcdefabcdx", "x********x"},
        {"zzzz", "****"},
        {"zz z", "zz z"},
    };
    for (const auto& c : cases) {
        g_lines.clear();
        Trace_Write("cfg", 1, c.text);
        ASSERT_EQ(1u, g_lines.size());
        EXPECT_EQ(c.expected, g_lines[0].text) << c.text;
    }
}

// A secret that the cut of a long line runs through keeps none of its bytes in clear.
TEST_F(TraceSink, ASecretAcrossTheCutIsMaskedInThePartKept)
{
    const std::string secret = "s3cr3tpassw0rd";
    ASSERT_TRUE(Trace_AddSecret(secret.data(), secret.size()));
    const size_t kept = kTraceLineMax - 1;
    for (size_t before : {kept - 1, kept - 3, kept - secret.size() + 1, kept - secret.size()}) {
        g_lines.clear();
        const std::string text = std::string(before, 'x') + secret + "tail";
        Trace("ssh", 2, "%s", text.c_str());
        ASSERT_EQ(1u, g_lines.size());
        const std::string expected = (std::string(before, 'x') + std::string(secret.size(), '*') + "tail").substr(0, kept);
        EXPECT_EQ(expected, g_lines[0].text) << "secret at " << before;
    }
}
