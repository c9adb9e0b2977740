// Local screens against the Vorn terminal core: defined once as a local procedure with its menu title,
// answered at once with function key 9 or the input the terminal gathered, redefined when they change.
#include <gtest/gtest.h>

#include "hostemu/emvorn/VornLibTestKit.h"

namespace {

VornLibSettings LocalSettings(bool on = true)
{
    VornLibSettings s;
    s.localScreenEntry = on;
    return s;
}

// Local screen 3: its title on row 0, "LOCAL" at column 70, the number at 76, the more-local field at 78.
FixtureScreen CountScreen(const std::string& label = "Bin:")
{
    FixtureScreen s;
    s.Attr(0, 0, 0x0).At(0, 1, "Count items").At(0, 70, "LOCAL 3");
    s.Attr(0, 77, 0xA2).At(0, 78, "0");
    s.Attr(0, 79, 0x0);
    s.Prompt(2, 0, label, 4, "");
    s.cursor = 2 * 80 + 6;
    s.status = HSR_LOCAL;
    return s;
}

void Reply(VornPair& pair, const std::string& r)
{
    pair.lib.TerminalData(1, reinterpret_cast<const uint8_t*>(r.data()), static_cast<uint32_t>(r.size()));
}

}  // namespace

TEST(VornLocalScreens, ALocalScreenIsDefinedOnceAndAnsweredWithKeyNine)
{
    VornPair pair(LocalSettings());
    const FixtureScreen s = CountScreen();
    pair.Show(s);
    // The procedure 'p' (procedure number 0): the page's fields (the more-local field is not shown), the
    // cursor, then the local menu title.
    EXPECT_EQ("PpEf001;Count itemsf10v7LOCAL 3f2214Bin:i326CH4u34    o3BLp3;Count items", pair.LastStream());
    ASSERT_EQ(1u, pair.emulation.responses.size());
    EXPECT_EQ("9|166|0021|[77:0]", pair.emulation.responses[0]);
    // Shown again unchanged: nothing is sent, the answer is key 9 again.
    pair.Show(s);
    EXPECT_EQ("", pair.LastStream());
    ASSERT_EQ(2u, pair.emulation.responses.size());
    EXPECT_EQ('9', pair.emulation.responses[1][0]);
    // The terminal took the procedure: its local menu slot 3 holds the title.
    EXPECT_EQ('p', pair.terminal.m_localSlots[2].procedure);
}

TEST(VornLocalScreens, GatheredInputIsAnsweredOnePerShowingOldestFirst)
{
    VornPair pair(LocalSettings());
    const FixtureScreen s = CountScreen();
    pair.Show(s);
    Reply(pair, "LpF0/=34A1B");
    Reply(pair, "LpF5/=34C7B");
    pair.emulation.responses.clear();
    pair.Show(s);
    pair.Show(s);
    pair.Show(s);
    ASSERT_EQ(3u, pair.emulation.responses.size());
    // While more input waits, the marker at column 78 names local screen 3; then 0.
    EXPECT_EQ("0|166|0021|[77:3][165:A1__]", pair.emulation.responses[0]);
    EXPECT_EQ("5|166|0021|[77:0][165:C7__]", pair.emulation.responses[1]);
    EXPECT_EQ("9|166|0021|[77:0]", pair.emulation.responses[2]);
}

TEST(VornLocalScreens, AChangedLocalScreenIsDefinedAgainWithANewProcedure)
{
    VornPair pair(LocalSettings());
    pair.Show(CountScreen());
    pair.Show(CountScreen("Loc:"));
    EXPECT_EQ("PpBPqE", pair.LastStream().substr(0, 6)) << pair.LastStream();
    EXPECT_NE(std::string::npos, pair.LastStream().find("Lq3;Count items"));
    EXPECT_EQ('q', pair.terminal.m_localSlots[2].procedure);
}

TEST(VornLocalScreens, WithLocalScreensOffItIsAnOrdinaryScreen)
{
    VornPair pair(LocalSettings(false));
    pair.Show(CountScreen());
    EXPECT_EQ('E', pair.LastStream()[0]) << pair.LastStream();
    EXPECT_TRUE(pair.emulation.responses.empty());
    EXPECT_NE(std::string::npos, pair.terminal.Row(0).find("LOCAL 3"));
}
