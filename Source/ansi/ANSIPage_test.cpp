/*
 * Checks with GoogleTest that new pages take their tab stops, margins, wrap flags and echo mode
 * from the template, and that appended screens are linked correctly into the ring. Each test fills
 * in a template, makes pages from it, reads their state directly and frees them at the end.
 */
#include "ansi/ANSIPage.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

ANSITemplate Sized(uint16_t rows, uint16_t columns)
{
    ANSITemplate t;
    t.rows = rows;
    t.columns = columns;
    return t;
}

// Looks each cell up through ANSICellIndex, which numbers the bits as ANSIAddScreen does, and
// returns 1-based columns.
std::vector<uint32_t> TabStopsOfRow(const ANSIScreen* screen, uint32_t row)
{
    std::vector<uint32_t> stops;
    for (uint32_t column = 1; column <= screen->columns; ++column) {
        size_t bit = 0;
        if (ANSICellIndex(screen, row, column, &bit) && (screen->charTabs[bit / 8] & (1u << (bit % 8))) != 0)
            stops.push_back(column);
    }
    return stops;
}

TEST(ANSIPage, NewScreenHasStopsEveryEighthColumnInEveryRow)
{
    struct Case { uint16_t rows, columns; uint32_t last; };
    // The last stop is the highest 9 + 8k within the width: 129 for 132 columns, 17 for 20.
    for (const Case c : {Case{24, 80, 73}, Case{24, 132, 129}, Case{4, 20, 17}}) {
        ANSIPage* page = ANSIMakePage(Sized(c.rows, c.columns));
        ASSERT_NE(page, nullptr);
        for (uint32_t row = 1; row <= c.rows; ++row) {
            std::vector<uint32_t> stops = TabStopsOfRow(page->current, row);
            ASSERT_FALSE(stops.empty());
            EXPECT_EQ(stops.front(), 9u);
            EXPECT_EQ(stops.back(), c.last) << c.columns << " columns, row " << row;
            // For 80 columns this is (73 - 9) / 8 + 1 = 9 stops; together with both ends, the
            // count shows up a missing or extra one.
            EXPECT_EQ(stops.size(), (c.last - 9) / 8 + 1);
        }
        EXPECT_EQ(page->current->topMargin, 1);
        EXPECT_EQ(page->current->bottomMargin, c.rows);
        ANSIFreePage(page);
    }
}

TEST(ANSIPage, WrapFlagsEchoAndScreenRingFollowTheTemplate)
{
    ANSITemplate t = Sized(24, 80);
    t.echoMode = 0;
    ANSIPage* plain = ANSIMakePage(t);
    t.modeA |= ANSI_MODE_DECAWM;
    t.editMode = 1;
    ANSIPage* wrapping = ANSIMakePage(t);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(wrapping, nullptr);
    EXPECT_EQ(plain->wrapFlags, 2);
    EXPECT_EQ(plain->config.echoMode, 0);
    EXPECT_EQ(wrapping->wrapFlags, 3);
    EXPECT_EQ(wrapping->config.echoMode, 2);  // edit mode 1 always matches the host's echo

    ASSERT_EQ(ANSIAddScreen(plain), 1);
    // Appending must leave the first screen current.
    EXPECT_EQ(plain->current, plain->ring->next);
    EXPECT_EQ(plain->ring->next->next, plain->ring->prev);
    EXPECT_EQ(plain->ring->prev->next, plain->ring);
    ANSIFreePage(plain);
    ANSIFreePage(wrapping);
}

}  // namespace
