/*
 * Checks the property lookups, the range tests and the run-table walk. The suite builds the shared
 * property trie once, and the tests then only read it. Chosen characters and range edges come
 * first, then a comparison of the whole Basic Multilingual Plane with a reference file. The walk
 * is tested last on small tables of its own, with a callback that writes down what it receives.
 */
#include "foundation/charmap/UnicodeProperties.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/charmap/charmapTestSupport.h"

using namespace charmap_test;

namespace {

class UnicodePropertiesTest : public ::testing::Test {
protected:
    // Without the build, every lookup would return the zero record and the record-based tests
    // would fail for that one reason.
    static void SetUpTestSuite() { ASSERT_EQ(UnicodeProperties_Build(), 0); }
};

TEST_F(UnicodePropertiesTest, CaseDigitsAndCategoriesOfNamedCharacters)
{
    EXPECT_EQ(UnicodeProperties_ToUpper('a'), 'A');
    // The upper-case form lies above the lower-case one here, so the stored distance is positive,
    // +0x79.
    EXPECT_EQ(UnicodeProperties_ToUpper(0x00FF), 0x0178);
    EXPECT_EQ(UnicodeProperties_ToUpper(0x01C5), 0x01C4);   // title-case digraph
    EXPECT_EQ(UnicodeProperties_ToUpper('A'), 'A');
    EXPECT_EQ(UnicodeProperties_ToUpper(0x0434), 0x0414);
    EXPECT_EQ(UnicodeProperties_ToUpper(0xFF41), 0xFF21);
    EXPECT_TRUE(UnicodeProperties_IsLetter(0x00E9));
    EXPECT_EQ(UnicodeProperties_Category(0x00E9), UCAT_LL);
    // An Arabic-Indic digit, which shows that digit values are not tied to ASCII.
    EXPECT_EQ(UnicodeProperties_DigitValue(0x0661), 1);
    EXPECT_TRUE(UnicodeProperties_IsDigit(0x0661));
    EXPECT_EQ(UnicodeProperties_DigitValue('7'), 7);
    // 0 is the answer for non-digits, the same as for the digit zero.
    EXPECT_EQ(UnicodeProperties_DigitValue('a'), 0);
    EXPECT_TRUE(UnicodeProperties_IsControl(0x07));
    EXPECT_TRUE(UnicodeProperties_IsMark(0x0301));
    EXPECT_TRUE(UnicodeProperties_IsSeparator(0x3000));
    EXPECT_TRUE(UnicodeProperties_IsSeparator(0x2028));
    EXPECT_TRUE(UnicodeProperties_IsRightToLeft(0x05D0));
    EXPECT_TRUE(UnicodeProperties_IsRightToLeft(0x0627));
    EXPECT_TRUE(UnicodeProperties_IsBidiNumeric('5'));
    EXPECT_TRUE(UnicodeProperties_IsBidiNeutral(' '));
    EXPECT_FALSE(UnicodeProperties_IsBidiNeutral('a'));
}

// Ideographs, Hangul syllables, surrogates and private-use units have no record, so their category
// is UCAT_NONE. Width, script and surrogate tests must still answer for them, since those go by
// range.
TEST_F(UnicodePropertiesTest, IdeographsHaveNoRecordButWidthAndScript)
{
    EXPECT_EQ(UnicodeProperties_Category(0x4E00), UCAT_NONE);
    EXPECT_FALSE(UnicodeProperties_IsLetter(0x4E00));
    EXPECT_EQ(UnicodeProperties_CharWidth(0x4E00), 2);
    EXPECT_TRUE(UnicodeProperties_IsChineseSimplified(0x4E00));
    EXPECT_TRUE(UnicodeProperties_IsChineseTraditional(0x4E00));
    EXPECT_TRUE(UnicodeProperties_IsJapanese(0x4E00));
    EXPECT_TRUE(UnicodeProperties_IsKorean(0x4E00));
    EXPECT_TRUE(UnicodeProperties_IsKorean(0x1100));
    // 0x1100 is Hangul Jamo, a block that only the Korean ranges contain.
    EXPECT_FALSE(UnicodeProperties_IsJapanese(0x1100));
    EXPECT_EQ(UnicodeProperties_CharWidth(0xFEFF), 0);
    EXPECT_EQ(UnicodeProperties_CharWidth('a'), 1);
    EXPECT_EQ(UnicodeProperties_CharWidth(0xFF61), 1);   // half-width katakana
    EXPECT_EQ(UnicodeProperties_CharWidth(0xAC00), 2);
    EXPECT_EQ(UnicodeProperties_Category(0xAC00), UCAT_NONE);
    EXPECT_EQ(UnicodeProperties_Category(0xE000), UCAT_NONE);
    EXPECT_EQ(UnicodeProperties_Category(0xD800), UCAT_NONE);
    EXPECT_TRUE(UnicodeProperties_IsHighSurrogate(0xD800));
    EXPECT_TRUE(UnicodeProperties_IsLowSurrogate(0xDFFF));
    // 0xDBFF is the last high surrogate, directly below the low ones.
    EXPECT_FALSE(UnicodeProperties_IsLowSurrogate(0xDBFF));
}

// Each row pairs the last or first unit of a range with one that must be refused. Some outsiders
// lie in a gap, such as 0x2FD9 between 0x2FD8 and 0x2FF0. The two Chinese rows also pin down where
// the lists differ: 0xFE30 is traditional only, 0xA000 simplified only.
TEST_F(UnicodePropertiesTest, ScriptRangesAtTheirEdges)
{
    struct Case {
        bool (*test)(uint16_t);
        uint16_t inside, outside;
    } cases[] = {
        {UnicodeProperties_IsHebrew, 0xFB1D, 0xFB1C},  {UnicodeProperties_IsArabic, 0xFEFF, 0x0700},
        {UnicodeProperties_IsGreek, 0x1FFF, 0x0400},   {UnicodeProperties_IsThai, 0x0E7F, 0x0E80},
        {UnicodeProperties_IsChineseSimplified, 0xA4CF, 0xFE30},
        {UnicodeProperties_IsChineseTraditional, 0xFE4F, 0xA000},
        {UnicodeProperties_IsJapanese, 0xFFEF, 0x2FD9}, {UnicodeProperties_IsKorean, 0xD7A3, 0xD7A4},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.test(c.inside)) << std::hex << c.inside;
        EXPECT_FALSE(c.test(c.outside)) << std::hex << c.outside;
    }
}

// Every BMP code point against the database's own answers, written at build time beside the tests.
TEST_F(UnicodePropertiesTest, AgreesWithTheCharacterDatabase)
{
    FILE* f = fopen(ReferenceFile("UnicodeRef.txt").c_str(), "r");
    ASSERT_NE(f, nullptr);
    char line[128];
    int lines = 0, wrong = 0;
    // Stops after 20 mismatches, so one broken table does not flood the log.
    while (fgets(line, sizeof line, f) && wrong < 20) {
        unsigned cp, upper;
        int cat, bidi, digit;
        char eaw[8];
        // The fields are code point, category, bidi class, upper case, digit value and East Asian
        // width. Lines that do not hold six are passed over and not counted; %7s leaves room for
        // the terminator in eaw.
        if (sscanf(line, "%x %d %d %x %d %7s", &cp, &cat, &bidi, &upper, &digit, eaw) != 6)
            continue;
        ++lines;
        uint16_t u = (uint16_t)cp;
        bool ok = UnicodeProperties_Category(u) == cat && UnicodeProperties_BidiClass(u) == bidi &&
                  UnicodeProperties_ToUpper(u) == upper && UnicodeProperties_DigitValue(u) == digit;
        // Wide and full-width characters of the double-width blocks take two cells; narrow and half-width
        // ones anywhere take one.
        bool wideBlock = (cp >= 0x3000 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7FF) ||
                         (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE6F) ||
                         (cp >= 0xFF00 && cp <= 0xFF5F) || (cp >= 0xFFE0 && cp <= 0xFFE7);
        std::string w = eaw;
        if (wideBlock && (w == "W" || w == "F"))
            ok = ok && UnicodeProperties_CharWidth(u) == 2;
        // Width classes other than W, F, Na and H are not compared, nor are wide characters
        // outside the blocks above.
        if (w == "Na" || w == "H")
            ok = ok && UnicodeProperties_CharWidth(u) == 1;
        if (!ok) {
            ++wrong;
            ADD_FAILURE() << line;
        }
    }
    fclose(f);
    // 65536 lines, one for each BMP code point; a short or badly formed reference file fails here
    // even when no line disagreed.
    EXPECT_EQ(lines, 0x10000);
}

void Collect(uint32_t cp, uint32_t position, void* context)
{
    ((std::string*)context)->append(std::to_string(cp) + ":" + std::to_string(position) + " ");
}

TEST_F(UnicodePropertiesTest, RunTableItemsAndGroups)
{
    // Single record 1, a run of 3 with record 0, two skipped, 3 consecutive from record 2, end.
    const uint16_t run[] = {1, 0x8003, 0, 0xC002, 0xA003, 2, 0xF000};
    // Records 0 and 1 take 2 bytes each, later ones 4, so records 0 to 4 start at 0, 2, 4, 8 and
    // 12.
    const UnicodeRecordGroup groups[] = {{0, 2}, {2, 4}};
    std::string seen;
    EXPECT_TRUE(UnicodeProperties_WalkRunTable(run, 7, groups, 2, Collect, &seen));
    // Code points 4 and 5 are missing because 0xC002 skipped them, and 6 to 8 climb through
    // records 2 to 4.
    EXPECT_EQ(seen, "0:2 1:0 2:0 3:0 6:4 7:8 8:12 ");
    // Both items are valid, but the table stops without 0xF000.
    const uint16_t noEnd[] = {1, 2};
    EXPECT_FALSE(UnicodeProperties_WalkRunTable(noEnd, 2, groups, 2, Collect, &seen));
    // A run item whose record word is cut off.
    const uint16_t cut[] = {0x8003};
    EXPECT_FALSE(UnicodeProperties_WalkRunTable(cut, 1, groups, 2, Collect, &seen));
}

} // namespace
