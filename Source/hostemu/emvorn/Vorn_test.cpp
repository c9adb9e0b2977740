// The Vorn library against the Vorn terminal's portable core: the waiting screens, host screens to pages,
// the page cache and the command stream, replies to response screens, and the records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#ifdef _WIN32
#include "foundation/charmap/charmapTestSupport.h"
#else
#include "foundation/charmap/DataFile.h"
#include "foundation/charmap/UnicodeProperties.h"
#include "foundation/charmap/chmap.h"
#endif

#include "hostemu/emvorn/VornLibTestKit.h"

namespace {

// The terminal converts host bytes through the shipped character maps.
class CharacterMaps : public ::testing::Environment {
public:
    void SetUp() override
    {
#ifdef _WIN32
        ASSERT_EQ(OSL_OK, charmap_test::Restart());
#else
        DataFile_SetPath(std::getenv("OLVAREN_DATA_FILE"));
        UnicodeProperties_Build();
        ASSERT_EQ(0, ini_chs());
#endif
    }
};
const ::testing::Environment* const s_maps = ::testing::AddGlobalTestEnvironment(new CharacterMaps);

VornLibSettings PagesSetting(uint32_t pages)
{
    VornLibSettings s;
    s.pages = pages;
    return s;
}

FixtureScreen LoginScreen(const std::string& user = "", const std::string& message = "")
{
    FixtureScreen s;
    s.Attr(0, 0, 0x0).At(0, 30, "Sign On");
    s.Prompt(5, 10, "User  . . . :", 10, user);
    s.Prompt(6, 10, "Password  . :", 10, "", 0x8A);
    s.Attr(22, 0, 0x0).At(22, 1, message);
    s.cursor = 5 * 80 + 25;
    return s;
}

FixtureScreen MenuScreen(int highlighted)
{
    FixtureScreen s;
    s.Attr(0, 0, 0x0).At(0, 33, "Main Menu");
    for (int i = 0; i < 6; ++i)
        s.Attr(3 + i, 5, i == highlighted ? 0x400u : 0x0u).At(3 + i, 6, std::to_string(i + 1) + ". Option " + std::to_string(i));
    s.Prompt(20, 2, "Selection ===>", 3, "");
    s.cursor = 20 * 80 + 18;
    return s;
}

FixtureScreen OrderScreen(const std::string& item, const std::string& quantity, const std::string& note)
{
    FixtureScreen s;
    s.Attr(0, 0, 0x0).At(0, 2, "ORDER ENTRY").At(0, 60, "WAREHOUSE 07");
    s.Prompt(4, 2, "Item:", 12, item);
    s.Prompt(5, 2, "Qty:", 5, quantity, 0xA2);
    s.Attr(8, 0, 0x0).At(8, 2, note);
    s.cursor = 4 * 80 + 9;
    return s;
}

// A from-scratch rendering of one screen: a fresh library and terminal shown only that screen.
std::string FromScratch(const FixtureScreen& s, const VornLibSettings& settings, uint16_t rows, uint16_t columns)
{
    VornPair fresh(settings, rows, columns);
    fresh.Show(s);
    return TerminalPicture(fresh.terminal);
}

FixtureScreen RandomScreen(std::mt19937& rng)
{
    FixtureScreen s;
    std::uniform_int_distribution<int> rowD(0, 23), colD(0, 60), lenD(1, 15), kind(0, 9), ch('A', 'Z');
    const int count = 1 + static_cast<int>(rng() % 12);
    for (int i = 0; i < count; ++i) {
        const int row = rowD(rng), column = colD(rng), length = lenD(rng);
        std::string text;
        for (int k = 0; k < length; ++k)
            text += (rng() % 5 == 0) ? ' ' : static_cast<char>(ch(rng));
        const int k = kind(rng);
        uint32_t word = k < 5 ? 0x0 : (k < 8 ? 0x82 : (k == 8 ? 0xA2 : 0x400));
        s.Attr(row, column, word).At(row, column + 1, text);
    }
    // Attributes at equal positions: keep the last one only.
    std::vector<FixtureAttribute> unique;
    for (const FixtureAttribute& a : s.attributes) {
        if (!unique.empty() && unique.back().position == a.position)
            unique.back() = a;
        else
            unique.push_back(a);
    }
    s.attributes = unique;
    s.cursor = static_cast<uint16_t>(rng() % 1920);
    if (rng() % 4 == 0)
        s.statusLine = "STATUS " + std::to_string(rng() % 100);
    return s;
}

// Random edits of a screen: a changed entry value, a changed label, an attribute added or removed.
FixtureScreen Mutate(const FixtureScreen& base, std::mt19937& rng)
{
    FixtureScreen s = base;
    switch (rng() % 4) {
    case 0: {
        const size_t at = rng() % s.text.size();
        if (s.text[at])
            s.text[at] = static_cast<char>('a' + rng() % 26);
        break;
    }
    case 1:
        if (!s.attributes.empty())
            s.attributes.erase(s.attributes.begin() + static_cast<long>(rng() % s.attributes.size()));
        break;
    case 2:
        s.Attr(static_cast<int>(rng() % 24), static_cast<int>(rng() % 70), rng() % 2 ? 0x82 : 0x0)
            .At(static_cast<int>(rng() % 24), static_cast<int>(rng() % 70), "NEW");
        break;
    default:
        s.cursor = static_cast<uint16_t>(rng() % 1920);
        break;
    }
    return s;
}

}  // namespace

// ---- start ----------------------------------------------------------------------------------------------------

TEST(VornLibrary, InitialisationAsksForParametersThenWaitsForTheHost)
{
    VornPair pair;
    ASSERT_GE(pair.loop.records.size(), 2u);
    EXPECT_EQ(std::vector<char>{'I'}, pair.loop.controls);
    EXPECT_EQ("!Ef000>5250 Emulationf110<Initializing", pair.loop.records[0]);
    EXPECT_EQ("Ef000>5250 Emulationf110?Initializing...f220@Waiting for Host", pair.loop.records[1]);
    VornTerm* term = pair.lib.Terminal(1);
    ASSERT_NE(nullptr, term);
    EXPECT_EQ(VT_ONLINE | VT_LOCKED, term->flags & (VT_ONLINE | VT_PARAM | VT_LOCKED));
    EXPECT_EQ(24, term->rows);
    EXPECT_EQ(80, term->columns);
    EXPECT_EQ(208, term->maxFields);
    EXPECT_EQ(69, term->version);
    EXPECT_EQ(16, term->maxPages);
    EXPECT_EQ("5250 Emulation", pair.terminal.Row(0).substr(0, 14));
    EXPECT_EQ("Waiting for Host", pair.terminal.Row(2).substr(0, 16));
    EXPECT_EQ(1, pair.emulation.initialized);
}

TEST(VornLibrary, ParametersOfTypeZeroForceVersionTwoPointOneAndThePrinter)
{
    VornPair pair;
    const std::string init = "0u?A(\xBC\x30\x2F";  // type 0, 80 x 24 with 208 fields, 0 pages
    pair.lib.TerminalInit(1, reinterpret_cast<const uint8_t*>(init.data()), 8);
    VornTerm* term = pair.lib.Terminal(1);
    EXPECT_EQ(21, term->version);
    EXPECT_TRUE(term->active & VF_PRINTER);
    EXPECT_EQ(255, term->displayed);
    EXPECT_EQ(24, term->rows);
    EXPECT_TRUE(term->freePages.Test(0));
    EXPECT_FALSE(term->freePages.Test(1));
}

TEST(VornLibrary, ATerminalOutsideTheRangeIsRefused)
{
    VornPair pair(VornLibSettings(), 24, 80, 5);
    const uint8_t reply[] = "F0/";
    EXPECT_EQ(4, pair.lib.TerminalData(1, reply, 3));
    EXPECT_EQ(4, pair.lib.TerminalData(6, reply, 3));
    EXPECT_EQ(3, pair.lib.HostScreenChanged(2, "", 1));
    // The transport's own terminal, the first of the range, reaches library terminal 1.
    ASSERT_NE(nullptr, pair.lib.Terminal(1));
    EXPECT_FALSE(pair.lib.Terminal(1)->flags & VT_PARAM);
    FixtureScreen s = LoginScreen();
    EXPECT_EQ(0, pair.Show(s));
}

// ---- fields -------------------------------------------------------------------------------------------------

TEST(VornLibrary, FixedTextSplitsAtGapsLongerThanTheOverhead)
{
    struct Case {
        std::string text;
        std::string stream;
    } cases[] = {
        {"ONE     TWO", "f000;ONE     TWO"},   // five blanks: one field
        {"ONE      TWO", "f0003ONEf1093TWO"},  // six: two fields
    };
    for (const Case& c : cases) {
        VornPair pair;
        FixtureScreen s;
        s.Attr(0, 0, 0x0, 0).At(0, 0, c.text);
        pair.Show(s);
        EXPECT_NE(std::string::npos, pair.LastStream().find(c.stream)) << pair.LastStream();
    }
}

TEST(VornLibrary, AnEntryAreaOverTwoRowsIsTwoFieldsAndTrailingNulsAreNotData)
{
    VornPair pair;
    FixtureScreen s;
    s.Attr(0, 70, 0x82).At(0, 71, "ABCDEFGHI").At(1, 0, "XY");
    s.Attr(1, 5, 0x0);
    pair.Show(s);
    // Row 0: nine characters; row 1: five cells of which three are NUL.
    EXPECT_NE(std::string::npos, pair.LastStream().find("Ei00wCH9i110CH5u09ABCDEFGHIu12XY")) << pair.LastStream();
}

TEST(VornLibrary, AttributeWordsGiveTheFieldBytes)
{
    struct Case {
        uint32_t word;
        std::string definition;  // erase, then the 'i' command of field 0 at row 2, column 1, size 4
    } cases[] = {
        {0x82, "Ei021CH4"},       // entry, automatic tab
        {0x86, "Ei021GH4"},       // entry, transmit
        {0xA2, "Ei021cH4"},       // numeric
        {0x8A, "Ei021KH4"},       // no echo
        {0x92, "Ei021SH4"},       // right-justified
        {0x2082, "Ei021CI4"},     // modified
        {0x4002, "Ei021CD4"},     // barcode only
    };
    for (const Case& c : cases) {
        VornPair pair;
        FixtureScreen s;
        s.Attr(2, 0, c.word).At(2, 1, "    ").Attr(2, 5, 0x0);
        pair.Show(s);
        EXPECT_NE(std::string::npos, pair.LastStream().find(c.definition)) << std::hex << c.word << " "
                                                                          << pair.LastStream();
    }
}

TEST(VornLibrary, ASmallTerminalShowsTheHostScreenFromTheEntryLine)
{
    VornLibSettings settings;
    settings.entryLineNumber = 10;
    VornPair pair(settings, 16, 20);
    FixtureScreen s;
    s.Attr(9, 2, 0x82).At(9, 3, "VALUE").Attr(9, 10, 0x0).At(9, 11, "AB");
    s.Attr(23, 0, 0x0).At(23, 1, "BOTTOM");
    s.Attr(2, 0, 0x0).At(2, 1, "TOP");
    std::sort(s.attributes.begin(), s.attributes.end(),
              [](const FixtureAttribute& x, const FixtureAttribute& y) { return x.position < y.position; });
    pair.Show(s);
    // Top row 8: host row 9 is terminal row 1, host row 23 terminal row 15, host row 2 not shown.
    EXPECT_EQ("VALUE", pair.terminal.Row(1).substr(3, 5));
    EXPECT_EQ("BOTTOM", pair.terminal.Row(15).substr(1, 6));
    EXPECT_EQ(std::string::npos, pair.LastStream().find("TOP"));
}

TEST(VornLibrary, TheCommandRegionSetsTheFontOrRefusesIt)
{
    struct Case {
        std::string word;
        std::string font;  // the 'F' command expected, empty for none
    } cases[] = {{"FONT7", "F7"}, {"FONT99", ""}, {"FONT 3", ""}, {"FONT12", "F<"}};
    for (const Case& c : cases) {
        VornLibSettings settings;
        settings.regionUp = 24;
        settings.regionDown = 24;
        settings.regionLeft = 1;
        settings.regionRight = 10;
        VornPair pair(settings);
        FixtureScreen s;
        s.Attr(0, 0, 0x0).At(0, 1, "TEXT").At(23, 0, c.word);
        pair.Show(s);
        const size_t at = pair.LastStream().find("#F");
        if (c.font.empty())
            EXPECT_EQ(std::string::npos, pair.LastStream().find("F7")) << pair.LastStream();
        else
            EXPECT_NE(std::string::npos, pair.LastStream().find(c.font)) << c.word << " " << pair.LastStream();
        (void)at;
    }
}

// ---- page cache ---------------------------------------------------------------------------------------------

TEST(VornLibrary, AnExactRepeatSendsOnlyTheCursorAndStatusLine)
{
    VornPair pair;
    FixtureScreen s = LoginScreen();
    pair.Show(s);
    // The terminal is unlocked: an exact repeat has nothing to send.
    pair.Show(s);
    EXPECT_EQ("", pair.LastStream());
    // After a reply (the terminal is locked) the repeat unlocks it with the cursor only.
    const std::string reply = "F0/";
    pair.lib.TerminalData(1, reinterpret_cast<const uint8_t*>(reply.data()), 3);
    pair.Show(s);
    EXPECT_EQ("o2", pair.LastStream());
    s.statusLine = "Enter your user";
    pair.Show(s);
    EXPECT_EQ("A?Enter your userO1A", pair.LastStream());
}

TEST(VornLibrary, TheCursorGoesWhereTheHostPutsItAndStaysOnTheScreen)
{
    struct Case {
        uint16_t cursor;
        std::string command;  // row and column as the terminal gets them, value + '0'
    } cases[] = {
        {3 * 80 + 7, "G37"},   // inside the screen, not at a field
        {23 * 80 + 79, "GG\x7f"},
        {5000, "GGX"},         // past the last row (a damaged record): the last row, its own column
    };
    for (const Case& c : cases) {
        VornPair pair;
        FixtureScreen s = LoginScreen();
        s.cursor = c.cursor;
        pair.Show(s);
        EXPECT_NE(std::string::npos, pair.LastStream().find(c.command)) << c.cursor << ": " << pair.LastStream();
    }
}

TEST(VornLibrary, WithOnePageEveryChangedScreenIsANewPage)
{
    VornPair pair;
    pair.Show(LoginScreen());
    pair.Show(LoginScreen("SMITH"));
    EXPECT_EQ(0u, pair.LastStream().find("E")) << pair.LastStream();
    EXPECT_EQ(0u, pair.lib.Terminal(1)->saved ? 1u : 0u);
}

TEST(VornLibrary, TheCostModelReusesTheCheapestPage)
{
    VornPair pair(PagesSetting(4));
    const FixtureScreen a = OrderScreen("WIDGET", "1", "Note one");
    pair.Show(a);
    const std::string whole = pair.LastStream();
    // One entry value changed: the previous page is kept with one data update.
    pair.Show(OrderScreen("GADGET", "1", "Note one"));
    EXPECT_EQ("u3<GADGET      @3O1A", pair.LastStream());
    // Another layout: a new page.
    pair.Show(MenuScreen(2));
    EXPECT_EQ("s1E", pair.LastStream().substr(0, 3)) << pair.LastStream();
    // Back to the order screen with one more change: the saved page 0 is updated and displayed again.
    pair.Show(OrderScreen("GADGET", "2", "Note one"));
    EXPECT_EQ("s0u552    d0@3O1C", pair.LastStream());
    EXPECT_LT(pair.LastStream().size(), whole.size());
}

TEST(VornLibrary, TiesFavourThePreviousPageThenTheNewerSavedPage)
{
    VornPair pair(PagesSetting(4));
    pair.Show(OrderScreen("A", "1", "x"));       // page 0
    pair.Show(MenuScreen(0));                    // page 1
    pair.Show(OrderScreen("A", "1", "y"));       // page 0 again: label changed
    pair.Show(MenuScreen(0));                    // exact content of page 1: it is taken, not a new page
    VornTerm* term = pair.lib.Terminal(1);
    EXPECT_EQ(1, term->buffer->page->number);
    EXPECT_EQ(2, term->pagesInUse);
}

TEST(VornLibrary, ANewPageWhenAllNumbersAreTakenDeletesTheOldestSavedPage)
{
    VornPair pair(PagesSetting(2));
    pair.Show(OrderScreen("A", "1", "x"));  // page 0
    pair.Show(MenuScreen(1));               // page 1
    pair.Show(LoginScreen());               // incompatible with both: page 0 (the oldest) goes
    VornTerm* term = pair.lib.Terminal(1);
    EXPECT_EQ(0, term->buffer->page->number);
    ASSERT_NE(nullptr, term->saved);
    EXPECT_EQ(1, term->saved->number);
    EXPECT_EQ(nullptr, term->saved->next);
}

// The incremental stream and a from-scratch rendering leave the terminal showing the same page.
TEST(VornLibrary, IncrementalStreamAndFromScratchGiveTheSamePage)
{
    struct Road {
        const char* name;
        uint32_t pages;
        uint16_t rows, columns;
        bool procedures;
    } roads[] = {{"one page", 1, 24, 80, false}, {"eight pages", 8, 24, 80, false},
                 {"small terminal", 8, 16, 20, false}, {"pages as procedures", 8, 24, 80, true}};
    for (const Road& road : roads) {
        VornLibSettings settings = PagesSetting(road.pages);
        settings.proceduresForTerminal = road.procedures;
        VornPair pair(settings, road.rows, road.columns);
        std::vector<FixtureScreen> screens = {
            LoginScreen(), LoginScreen("SMITH"), LoginScreen("SMITH", "Password not valid"), MenuScreen(0),
            MenuScreen(3), OrderScreen("WIDGET", "", ""), OrderScreen("WIDGET", "12", "Stock low"),
            MenuScreen(3), OrderScreen("BOLT", "12", "Stock low"), LoginScreen(),
        };
        std::mt19937 rng(7);
        FixtureScreen r = RandomScreen(rng);
        for (int i = 0; i < 40; ++i) {
            screens.push_back(r);
            r = (i % 5 == 4) ? RandomScreen(rng) : Mutate(r, rng);
        }
        for (size_t i = 0; i < screens.size(); ++i) {
            pair.Show(screens[i]);
            ASSERT_EQ(FromScratch(screens[i], settings, road.rows, road.columns), TerminalPicture(pair.terminal))
                << road.name << ", screen " << i << ", stream " << pair.LastStream();
        }
    }
}

// ---- replies ------------------------------------------------------------------------------------------------

TEST(VornLibrary, ATypedReplyComesBackAsAResponseScreen)
{
    VornPair pair;
    pair.Show(LoginScreen());
    for (char c : std::string("JONES"))
        pair.terminal.KeyHandler(static_cast<uint16_t>(c));
    pair.terminal.KeyHandler(0xE000 + 5);  // F5
    pair.Pump();
    ASSERT_EQ(1u, pair.emulation.responses.size());
    // Key 5, the cursor at the user field, LOCK and MDT, the typed field with NULs after the text.
    EXPECT_EQ("5|425|0021|[424:JONES_____]", pair.emulation.responses[0]);
    EXPECT_TRUE(pair.lib.Terminal(1)->flags & VT_LOCKED);
}

TEST(VornLibrary, RepliesAreParsedAsTheTerminalSendsThem)
{
    struct Case {
        std::string reply;
        std::string response;  // "" when the reply is not taken
    } cases[] = {
        {"%/", "0|425|0001|"},                               // no key, cursor unchanged, no data
        {"F3/=20", "3|425|0021|[424:__________]"},           // size 0 empties the user field (2)
        {"F14=23ABC", "1|505|0021|[424:ABC_______]"},        // cursor to field 4 (password)
        {"f1::", "1|810|0001|"},                             // row and column
        {"E2/", "2|425|0005|"},                              // the error key sets FLUSHQ
        {"F0/=2;ABCDEFGHIJKLM", "0|425|0021|[424:ABCDEFGHIJ]"},  // longer data is cut to the field
        {"F0/=9" "1X", "0|425|0001|"},                        // a field number not on the page
        {"!", ""},
        {"Zzz", ""},
    };
    for (const Case& c : cases) {
        VornPair pair;
        pair.Show(LoginScreen());
        pair.emulation.responses.clear();
        pair.lib.TerminalData(1, reinterpret_cast<const uint8_t*>(c.reply.data()), static_cast<uint32_t>(c.reply.size()));
        if (c.response.empty()) {
            EXPECT_TRUE(pair.emulation.responses.empty()) << c.reply;
        } else {
            ASSERT_EQ(1u, pair.emulation.responses.size()) << c.reply;
            EXPECT_EQ(c.response, pair.emulation.responses[0]) << c.reply;
        }
    }
}

TEST(VornLibrary, ARightJustifiedZeroFillFieldIsPaddedWithZeros)
{
    VornPair pair;
    FixtureScreen s;
    s.Attr(3, 0, 0x80B2).At(3, 1, "     ").Attr(3, 6, 0x0);
    pair.Show(s);
    const std::string reply = "F0/=0212";
    pair.lib.TerminalData(1, reinterpret_cast<const uint8_t*>(reply.data()), static_cast<uint32_t>(reply.size()));
    ASSERT_EQ(1u, pair.emulation.responses.size());
    EXPECT_EQ("0|0|0021|[240:00012]", pair.emulation.responses[0]);
}

TEST(VornLibrary, AStaleReplyWaitsForItsMilestone)
{
    VornPair pair;
    pair.Show(LoginScreen());       // the terminal is unlocked
    pair.Show(MenuScreen(1));       // unsolicited: a lock with milestone A
    ASSERT_EQ('A', pair.lib.Terminal(1)->milestone);
    pair.emulation.responses.clear();
    const std::string stale = "F1/";
    pair.lib.TerminalData(1, reinterpret_cast<const uint8_t*>(stale.data()), 3);
    EXPECT_TRUE(pair.emulation.responses.empty());
    const std::string answered = "N1AF1/";
    pair.lib.TerminalData(1, reinterpret_cast<const uint8_t*>(answered.data()), 6);
    ASSERT_EQ(1u, pair.emulation.responses.size());
    EXPECT_EQ('1', pair.emulation.responses[0][0]);
    EXPECT_EQ(0, pair.lib.Terminal(1)->milestone);
}

// ---- records ------------------------------------------------------------------------------------------------

TEST(VornLibrary, RecordsClearCopyAndGrowThePool)
{
    FixtureEmulation emulation;
    Vorn lib(&emulation);
    lib.Initialize("", "");
    HostScreenRecord a{}, b{};
    lib.ClearRecord(&a);
    lib.ClearRecord(&b);
    EXPECT_EQ(-1, a.key);
    EXPECT_EQ(nullptr, a.attributes);
    EXPECT_EQ(0, a.text[0]);
    lib.AddAttribute(&b, 10, 0x82, 1);
    const uint32_t freeBefore = lib.FreeNodeCount();
    lib.CopyRecord(&b, &a);  // a has no attributes: b's node goes back to the pool
    EXPECT_EQ(nullptr, b.attributes);
    EXPECT_EQ(freeBefore + 1, lib.FreeNodeCount());
    for (int i = 0; i < 150; ++i)
        lib.AddAttribute(&a, static_cast<uint16_t>(i), 0x0, 0);
    EXPECT_EQ(2u, lib.NodeBlocks());
    Vorn::ReverseAttributes(&a);
    lib.CopyRecord(&b, &a);
    int n = 0, last = -1;
    for (AttributeNode* x = b.attributes; x; x = x->next, ++n) {
        EXPECT_GT(x->position, last);
        last = x->position;
    }
    EXPECT_EQ(150, n);
    lib.ClearRecord(&a);
    lib.ClearRecord(&b);
}

TEST(VornLibrary, WakeSendsOnlyToAnUnlockedTerminal)
{
    VornPair pair;
    EXPECT_EQ(0, pair.lib.WakeTerminal(1));  // still locked after initialisation
    pair.Show(LoginScreen());
    const size_t before = pair.loop.records.size();
    EXPECT_EQ(1, pair.lib.WakeTerminal(1));
    ASSERT_EQ(before + 1, pair.loop.records.size());
    EXPECT_EQ("W<", pair.loop.records.back());
    EXPECT_EQ(4, pair.lib.WakeTerminal(2));
}

// ---- pass-through screens -----------------------------------------------------------------------------------

TEST(VornLibrary, PassThroughScreensSendTheirDataToThePort)
{
    struct Case {
        const char* name;
        std::string parameters;  // the terminal's identification (version second)
        std::string command;
    } cases[] = {
        {"version 6.9: long length", "1u?A(\xBC@/", ">10!04ABAC"},
        {"version 6.0: 80-byte commands", "1l?A(\xBC@/", ">104ABAC"},
    };
    for (const Case& c : cases) {
        VornLibSettings settings;
        settings.passthru = true;
        VornPair pair(settings);
        pair.lib.TerminalInit(1, reinterpret_cast<const uint8_t*>(c.parameters.data()), 8);
        FixtureScreen s;
        s.Attr(0, 0, 0x0).At(0, 1, "PASSTHRU1=%AB%41C");
        s.status = HSR_PASSTHRU;
        pair.emulation.responses.clear();
        pair.Show(s);
        EXPECT_EQ(c.command, pair.LastStream()) << c.name;
        ASSERT_EQ(1u, pair.emulation.responses.size()) << c.name;
        EXPECT_EQ("0|0|0000|", pair.emulation.responses[0]) << c.name;
    }
}

// ---- printing -----------------------------------------------------------------------------------------------

TEST(VornLibrary, APrintScreenIsPrintedAfterItsOwnCommands)
{
    VornLibSettings settings;
    settings.pages = 2;
    settings.hostPrint = true;
    settings.printFormLength = 30;
    VornPair pair(settings);
    FixtureScreen s;
    s.Attr(0, 0, 0x0).At(0, 1, "REPORT").At(12, 1, "PRINT");
    pair.Show(s);
    // The screen on page 0, then the print page 1: its fields, and 24 rows with 6 extra lines.
    EXPECT_EQ("Ef0016REPORTf1<15PRINTo/s1Ef0016REPORTf1<15PRINTpH6", pair.LastStream());
    // Without a printer form length nothing is printed.
    settings.printFormLength = 0;
    VornPair plain(settings);
    plain.Show(s);
    EXPECT_EQ(std::string::npos, plain.LastStream().find("pH"));
}

// ---- terminal states ----------------------------------------------------------------------------------------

TEST(VornLibrary, OfflineResetAndTheHostLockAroundEveryTransportEntry)
{
    VornPair pair;
    EXPECT_GT(pair.emulation.locks, 0);
    EXPECT_EQ(pair.emulation.locks, pair.emulation.unlocks);
    pair.Show(LoginScreen());
    // Offline: an 'A' record, replies are not taken and screens wait.
    EXPECT_EQ(0, pair.lib.TakeTerminalOffline(1));
    EXPECT_EQ('A', pair.loop.controls.back());
    const std::string reply = "F1/";
    pair.lib.TerminalData(1, reinterpret_cast<const uint8_t*>(reply.data()), 3);
    EXPECT_TRUE(pair.emulation.responses.empty());
    EXPECT_EQ(15, pair.lib.HostScreenChanged(1, "", 1));
    // A reset drops the pages and the screen and closes the terminal's host sessions.
    EXPECT_EQ(0, pair.lib.TerminalReset(1, nullptr, 0));
    EXPECT_EQ(1, pair.emulation.closed);
    EXPECT_EQ(nullptr, pair.lib.Terminal(1)->buffer->page);
    EXPECT_FALSE(pair.lib.Terminal(1)->buffer->present);
    EXPECT_EQ(pair.emulation.locks, pair.emulation.unlocks);
}
