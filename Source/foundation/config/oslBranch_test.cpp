/*
 * Checks how a branch joins ids, reports them by position and refuses paths that are too long or
 * unknown. Each test builds its own branches and compares the returned status with what the
 * getters show afterwards.
 */
#include "foundation/config/oslBranch.h"

#include <gtest/gtest.h>

namespace {

TEST(OslBranch, NewBranchIsNotFound)
{
    oslStatus st = 0;
    oslBranch b(&st);
    EXPECT_EQ(st, OSL_NOT_FOUND);
    EXPECT_EQ(b.GetCount(), 0);
    EXPECT_EQ(b.GetID(0), CFG_NO_COMPONENT);
}

TEST(OslBranch, RootAndPathJoin)
{
    oslStatus st;
    oslBranch b(&st);
    ASSERT_EQ(b.SetRoot(cfgID_app, 3, cfgID_ansi, CFG_NO_COMPONENT), OSL_OK);
    EXPECT_EQ(b.GetCount(), 3);
    EXPECT_EQ(b.GetID(1), 3);
    // Position 3 is one past the last of three ids.
    EXPECT_EQ(b.GetID(3), CFG_NO_COMPONENT);
    ASSERT_EQ(b.SetPath(cfgID_screen, cfgID_colour, CFG_NO_COMPONENT), OSL_OK);
    EXPECT_EQ(b.GetCount(), 5);
    EXPECT_EQ(b.GetID(4), cfgID_colour);
    cfgKey full;
    EXPECT_EQ(b.GetPath(&full), OSL_OK);
    char text[64];
    cfg_keyToString(&full, text, sizeof text);
    EXPECT_STREQ(text, "app.3.ansi.screen.colour");

    oslBranch copy = b; // copied field by field
    EXPECT_EQ(copy.GetCount(), 5);
}

TEST(OslBranch, MoreThanTenIdsIsNotFound)
{
    oslStatus st;
    oslBranch b(&st);
    // Six ids here and five in SetPath make eleven, one above the limit, though either call alone
    // is short enough.
    ASSERT_EQ(b.SetRoot(cfgID_app, 1, cfgID_host, cfgID_vorn, cfgID_passthru, cfgID_altprint, CFG_NO_COMPONENT), OSL_OK);
    EXPECT_EQ(b.SetPath(cfgID_start, cfgID_rownum, 1, 2, 3, CFG_NO_COMPONENT), OSL_NOT_FOUND);
    EXPECT_EQ(b.GetCount(), 0);
    EXPECT_EQ(b.GetStatus(), OSL_NOT_FOUND);
    // Eleven ids in one call are refused without reading past them.
    oslBranch c(&st);
    EXPECT_EQ(c.SetPath(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, CFG_NO_COMPONENT), OSL_NOT_FOUND);
}

TEST(OslBranch, PathFromDottedText)
{
    oslStatus st;
    oslBranch b(&st);
    EXPECT_EQ(b.SetPathString("app.97.ansi.screen"), OSL_OK);
    EXPECT_EQ(b.GetCount(), 4);
    EXPECT_EQ(b.GetID(1), 97);
    // Missing text is refused before the branch changes; the unknown word below marks it not
    // found, so its count drops from 4 to 0.
    EXPECT_EQ(b.SetPathString(nullptr), OSL_BAD_PARAMETER);
    EXPECT_EQ(b.SetPathString(""), OSL_BAD_PARAMETER);
    EXPECT_EQ(b.SetPathString("app.97.nosuchword"), OSL_NOT_FOUND);
    EXPECT_EQ(b.GetCount(), 0);
}

} // namespace
