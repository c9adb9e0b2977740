/*
 * Checks the year range, the single year, the missing holder, the cut to a small buffer and the
 * parsing of the build year.
 */
#include "foundation/util/Copyright.h"

#include <gtest/gtest.h>

TEST(Copyright, LineCarriesTheYearRange)
{
    char line[64];
    // 14 characters up to the first year, 9 for the range, a space and 8 for the holder make 32.
    EXPECT_EQ(32, Copyright_FormatLine(line, sizeof line, 2001, "Vandelor", "Mar  7 2011"));
    EXPECT_STREQ("Copyright (C) 2001-2011 Vandelor", line);
    Copyright_FormatLine(line, sizeof line, 2011, "Vandelor", "Dec 31 2011");
    EXPECT_STREQ("Copyright (C) 2011 Vandelor", line);
    Copyright_FormatLine(line, sizeof line, 2001, nullptr, "Jan 01 2011");
    EXPECT_STREQ("Copyright (C) 2001-2011", line);

    char small[10];
    EXPECT_EQ(32, Copyright_FormatLine(small, sizeof small, 2001, "Vandelor", "Mar  7 2011"));
    EXPECT_STREQ("Copyright", small);  // cut, still terminated

    EXPECT_EQ(2011u, Copyright_BuildYear("Mar  7 2011"));
    EXPECT_EQ(0u, Copyright_BuildYear("2011"));
    EXPECT_EQ(0u, Copyright_BuildYear(nullptr));
    EXPECT_GE(Copyright_BuildYear(Copyright_BuildDate()), 2024u);
}
