// Host bytes in, screen and answers out: the control functions, character sets, replies, pages and fields
// on the screen model, as tables of cases.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ansi/ANSITestHarness.h"
#include "ansi/ANSIWindowTarget.h"
#include "foundation/charmap/charmapTestSupport.h"
#include "sessionwindow/KeyCodes.h"

namespace {

// Feeds byte strings to fresh terminals and compares row text, cursor, cell attributes, recorded
// answers and page state with values written out by hand. Parameterised suites run the tables, and
// the screen table runs a second time on a session window's cells. The field tests first lay out a
// form with host bytes, then press keys through the controls directly, since the keyboard side
// does not pass through the parser. The last test has no hand-written result: it takes its
// expectation from the same bytes fed singly. All of it needs the charmap library started first,
// which the global environment does.
class CharmapEnvironment : public ::testing::Environment {
public:
    // A fatal failure here makes GoogleTest skip the tests, so a charmap that will not start shows
    // as one failure instead of hundreds of wrong rows.
    void SetUp() override { ASSERT_EQ(charmap_test::Restart(), OSL_OK); }
    void TearDown() override { fin_chs(); }
};
// Registration happens during static initialisation, before the tests are run. GoogleTest takes
// ownership of the environment, so nothing here deletes it.
const auto* const g_charmap = ::testing::AddGlobalTestEnvironment(new CharmapEnvironment);

// Replaces byte for byte, so the length stays the same: "~[5n" becomes 1B 5B 35 6E. Every '~' is
// taken, so a string passed through here cannot carry a tilde of its own.
std::string Esc(const std::string& s)
{
    std::string out;
    for (char c : s)
        out += c == '~' ? '\033' : c;
    return out;
}

// An ANSI screen on a session window's screen model of its own (no window thread), 24 x 80.
struct WindowScreen {
    // The order of these members matters: each is initialised from those above it. The window
    // writes to status, the cells are allocated before a target exists to use them, and the screen
    // is set up last on that target. Destruction runs the other way, so the screen goes while its
    // target and window still live.
    oslStatus status = OSL_OK;
    OlvarenWindow window{&status, 1, "ansi"};
    // Held as a flag because an initialiser cannot assert; each test must check it together with
    // status before it reads the screen.
    bool allocated = window.AllocateCells(24, 80) == OSL_OK;
    ANSIWindowTarget target{window};
    ANSITestScreen screen{ANSIDefaultTemplate(), &target};
};

// One row of the table. The expected cursor is where the next character would go, so text ending
// at column 10 gives 11; after a character in the last column it stays at that column, here 80.
struct ScreenCase {
    const char* name;
    const char* setup;     // '~' stands for ESC
    const char* input;
    uint32_t row;          // the row to look at
    std::string text;      // its text, trailing blanks removed
    uint32_t cursorRow, cursorColumn;
};

// The instantiation puts "Table/" before this suite's name, so the plain tests that also use the
// name ControlFunctionTest form a suite of their own and do not clash with it.
class ControlFunctionTest : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ControlFunctionTest, HostBytesGiveTheScreen)
{
    const ScreenCase& c = GetParam();
    ANSITestScreen screen;
    // Setup and input go into the same screen, so modes, margins, tab stops and text from the
    // setup are in force when the input starts.
    screen.Feed(Esc(c.setup));
    screen.Feed(Esc(c.input));
    // These are expectations, not assertions, so a failing case reports text and cursor together.
    EXPECT_EQ(screen.Row(c.row), c.text) << c.name;
    EXPECT_EQ(screen.CursorRow(), c.cursorRow) << c.name;
    EXPECT_EQ(screen.CursorColumn(), c.cursorColumn) << c.name;
}

// Rows are for the default page of 24 x 80. With autowrap off, "abc" from column 79 puts a in 79,
// b in 80 and c over b, so the row ends in "ac" with the cursor at 80. With autowrap on, the
// cursor also waits at 80 after b, and only c moves to row 2. ECH of 3 from (1,80) clears (1,80),
// (2,1) and (2,2), which leaves "  d" in row 2.
const ScreenCase kScreenCases[] = {
    ScreenCase{"CUP", "", "~[5;10HX", 5, "         X", 5, 11},
    ScreenCase{"CUP with empty trailing parameters", "", "~[5;10;;;;HX", 5, "         X", 5, 11},
    ScreenCase{"CUP clamps to the page", "", "~[99;200HX", 24, std::string(79, ' ').append("X"), 24, 80},
    ScreenCase{"33rd parameter never read: the ';' is pushed back and shown",
               "", "~[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22;23;24;25;26;27;28;29;30;31;32;33;34H",
               1, ";33;34H", 1, 8},
    ScreenCase{"unknown final is pushed back and printed", "", "~[1qA", 1, "qA", 1, 3},
    ScreenCase{"ESC ! x shows both", "", "~!x", 1, "!x", 1, 3},
    ScreenCase{"ESC CR performs the CR", "", "abc~\rZ", 1, "Zbc", 1, 2},
    ScreenCase{"CR inside a control sequence is its final, then performed", "", "abc~[2\rZ", 1, "Zbc", 1, 2},
    ScreenCase{"autowrap off: 81st character overwrites column 80", "",
               "~[1;79Habc", 1, std::string(78, ' ').append("ac"), 1, 80},
    ScreenCase{"autowrap on: 81st character goes to the next line", "~[?7h", "~[1;79Habc", 2, "c", 2, 2},
    ScreenCase{"pending wrap survives CUF", "~[?7h", "~[1;80HA~[CB", 2, "B", 2, 2},
    ScreenCase{"pending wrap cleared by CUB", "~[?7h", "~[1;80HA~[DB", 1, std::string(78, ' ').append("BA"), 1, 80},
    ScreenCase{"HT to the next stop", "", "\tX", 1, "        X", 1, 10},
    ScreenCase{"HT without a stop to the right stays", "", "~[1;75H\tX", 1, std::string(74, ' ').append("X"), 1, 76},
    ScreenCase{"CBT without a stop to the left stays", "", "~[1;5H~[ZX", 1, "    X", 1, 6},
    ScreenCase{"CBT back to a stop", "", "~[1;20H~[2ZX", 1, "        X", 1, 10},
    ScreenCase{"HTS then TBC 3 leaves only the new stop", "~[3g~[1;5H~H~[1;1H", "\tX", 1, "    X", 1, 6},
    ScreenCase{"CUU stops at the top margin", "~[5;10r", "~[12;1H~[20AX", 5, "X", 5, 2},
    ScreenCase{"CUU from above the margin stops at row 1", "~[5;10r", "~[3;1H~[20AX", 1, "X", 1, 2},
    ScreenCase{"CUD stops at the bottom margin", "~[5;10r", "~[6;1H~[20BX", 10, "X", 10, 2},
    ScreenCase{"DECSTBM with top only is ignored", "~[5;1HX", "~[5r", 5, "X", 5, 2},
    ScreenCase{"DECSTBM homes the cursor", "", "~[3;10rX", 1, "X", 1, 2},
    // Homing the cursor ends a pending wrap: the next character lands at the home position, not on row 2.
    ScreenCase{"DECSTBM clears a pending wrap", "~[?7h~[1;80HA", "~[rB", 1, std::string("B").append(78, ' ').append("A"),
               1, 2},
    ScreenCase{"DECSTBM with margins clears a pending wrap", "~[?7h~[5;80HA", "~[3;10rB", 1, "B", 1, 2},
    ScreenCase{"DECSTBM clears a pending wrap on the last row", "~[?7h~[24;80HA", "~[1;24rB", 1, "B", 1, 2},
    ScreenCase{"DECSTBM that is ignored keeps a pending wrap", "~[?7h~[1;80HA", "~[5rB", 2, "B", 2, 2},
    ScreenCase{"LF at the bottom margin scrolls inside the margins", "~[2;3r~[2;1Ha~[3;1Hb~[4;1Hc", "~[3;1H\nX",
               2, "b", 3, 2},
    ScreenCase{"RI at the top margin scrolls down", "~[2;3r~[2;1Ha", "~[2;1H~MX", 3, "a", 2, 2},
    ScreenCase{"NEL", "", "ab~EX", 2, "X", 2, 2},
    ScreenCase{"BS at column 1 stays", "", "\b\bX", 1, "X", 1, 2},
    ScreenCase{"EL 0", "abcdef", "~[1;3H~[K", 1, "ab", 1, 3},
    ScreenCase{"EL 1", "abcdef", "~[1;3H~[1K", 1, "   def", 1, 3},
    ScreenCase{"EL 2", "abcdef", "~[1;3H~[2K", 1, "", 1, 3},
    ScreenCase{"ED 1", "abc~[2;1Hdef", "~[2;2H~[1J", 2, "  f", 2, 2},
    ScreenCase{"ICH", "abcdef", "~[1;2H~[2@", 1, "a  bcdef", 1, 2},
    ScreenCase{"ICH in line extent beyond the line erases to its end", "abcdef~[1Q", "~[1;2H~[200@", 1, "a", 1, 2},
    ScreenCase{"DCH", "abcdef", "~[1;2H~[2P", 1, "adef", 1, 2},
    ScreenCase{"ECH", "abcdef", "~[1;2H~[2X", 1, "a  def", 1, 2},
    ScreenCase{"IL", "~[1;1Ha~[2;1Hb", "~[1;1H~[L", 2, "a", 1, 1},
    ScreenCase{"IL above the top margin does nothing", "~[3;5r~[1;1Ha~[2;1Hb", "~[1;1H~[L", 2, "b", 1, 1},
    ScreenCase{"DL", "~[1;1Ha~[2;1Hb", "~[1;1H~[M", 1, "b", 1, 1},
    ScreenCase{"ICH of more cells than it moves blanks them all", "~[1Q~[1;72Hxyz", "~[1;72H~[6@", 1,
               std::string(77, ' ').append("xyz"), 1, 72},
    ScreenCase{"DL of more lines than it moves blanks them all", "~[21;1Ha~[22;1Hb~[23;1Hc~[24;1Hd", "~[21;1H~[3M",
               22, "", 21, 1},
    ScreenCase{"ECH runs on along the rows", "~[1;80Ha~[2;1Hbcd", "~[1;80H~[3X", 2, "  d", 1, 80},
    ScreenCase{"IRM makes room line by line for a run that wraps", "~[?7h~[1Q~[1;1Hab~[2;1Hcd~[4h",
               "~[1;79HXYZ", 2, "Zcd", 2, 2},
    ScreenCase{"IRM inserts a whole run", "abcdef~[4h", "~[1;2HXY", 1, "aXYbcdef", 1, 4},
    ScreenCase{"HPR and VPA", "", "~[3d~[4aX", 3, "    X", 3, 6},
    ScreenCase{"DECSC and DECRC", "~[3;4H~7~[10;10H", "~8X", 3, "   X", 3, 5},
    ScreenCase{"DECSED keeps DECSCA cells", "~[1\"qab~[0\"qcd", "~[?2J", 1, "ab", 1, 5},
    ScreenCase{"DECSEL keeps DECSCA cells", "~[1\"qab~[0\"qcd", "~[?2K", 1, "ab", 1, 5},
    // Selective erasure over several rows reaches every row of its range, not only the first.
    ScreenCase{"DECSED 2 erases every row", "~[1\"q~[5;3Hab~[0\"q~[3;1Hxy~[20;1Hzz~[1;1Hqq", "~[?2J", 20, "", 1, 3},
    ScreenCase{"DECSED 0 erases to the end of the page", "~[1\"q~[5;3Hab~[0\"q~[20;1Hzz~[5;1Hcd", "~[5;2H~[?0J", 20,
               "", 5, 2},
    ScreenCase{"DECSED 1 erases from the start of the page", "~[1\"q~[5;3Hab~[0\"q~[3;1Hxy", "~[5;5H~[?1J", 3, "", 5,
               5},
    ScreenCase{"DECSED leaves the protected cells of later rows", "~[1\"q~[5;3Hab~[0\"q~[3;1Hxy", "~[?2J", 5, "  ab", 3,
               3},
    ScreenCase{"ED keeps DECSCA cells (only areas guard)", "~[1\"qab~[0\"qcd", "~[2J", 1, "", 1, 5},
    ScreenCase{"ED keeps a guarded area (its end is the cell of EPA)", "ab~Vcd~Wef", "~[2J", 1, "  cde", 1, 7},
    ScreenCase{"ED with ERM erases a guarded area", "ab~Vcd~Wef~[6h", "~[2J", 1, "", 1, 7},
    ScreenCase{"EPA before SPA completes the area", "ab~[1;4H~W~[1;1H~V", "~[1;1H~[2K", 1, "ab", 1, 1},
    ScreenCase{"CSI > 2 J removes areas, keeps text", "ab~Vcd~Wef", "~[>2J~[2J", 1, "", 1, 7},
    ScreenCase{"DECSTR is a full reset", "abc~[5;5H", "~[!pX", 1, "X", 1, 2},
    ScreenCase{"RIS", "abc~[5;5H", "~cX", 1, "X", 1, 2},
    ScreenCase{"NP shows a new blank screen", "abc", "~[U", 1, "", 1, 4},
    ScreenCase{"NP then PP brings the first screen back", "abc~[U~[1;1Hxyz", "~[V", 1, "abc", 1, 4},
    ScreenCase{"CSI > c shows a saved screen", "abc~[U~[1;1Hxyz", "~[>1c", 1, "abc", 1, 4},
    ScreenCase{"DECCOLM 132 clears and homes", "abc~[5;5H", "~[?3h~[1;132HX", 1, std::string(131, ' ').append("X"), 1, 132},
    ScreenCase{"HTJ right-aligns the field text", "~[1;9Hab", "~[1;11H~IX", 1, "              abX", 1, 18},
    ScreenCase{"VTS and VT", "~[4;1H~J~[1;3H", "\vX", 4, "  X", 4, 4}};
// The instances are numbered, not named, so the case name streamed into each expectation is what
// identifies a failing row.
INSTANTIATE_TEST_SUITE_P(Table, ControlFunctionTest, ::testing::ValuesIn(kScreenCases));

// The same bytes on a real session window's model (no window thread: the cells alone) give the same screen.
TEST(ControlFunctionTest, TheSessionWindowShowsWhatTheModelShows)
{
    // A new window for every case keeps modes, margins and extra pages of one case out of the
    // next.
    for (const ScreenCase& c : kScreenCases) {
        WindowScreen on;
        // Without a window and its cells the comparisons below would mean nothing, so the whole
        // test stops here.
        ASSERT_EQ(on.status, OSL_OK);
        ASSERT_TRUE(on.allocated);
        ANSITestScreen& screen = on.screen;
        screen.Feed(Esc(c.setup));
        screen.Feed(Esc(c.input));
        EXPECT_EQ(screen.Row(c.row), c.text) << c.name;
        EXPECT_EQ(screen.CursorRow(), c.cursorRow) << c.name;
        EXPECT_EQ(screen.CursorColumn(), c.cursorColumn) << c.name;
    }
}

TEST(ControlFunctionTest, AttributesAndColours)
{
    struct Case { const char* name; const char* input; uint16_t attributes; uint32_t foreground; };
    // The expected bits are bold 1, reverse 32, blink 64 and underline 128. In the last case 38 is
    // skipped alone, so 5 and 1 are still read as blink and bold: 64 | 1 = 65. Colours hold red in
    // the low byte, which makes red 0x0000AA.
    const Case cases[] = {
        {"bold", "~[1mA", 1, 0x000000},
        {"bold then normal intensity", "~[1;22mA", 0, 0x000000},
        {"underline blink reverse", "~[4;5;7mA", 128 | 64 | 32, 0x000000},
        {"reverse off", "~[7;27mA", 0, 0x000000},
        {"red foreground", "~[31mA", 0, 0x0000AA},
        {"default foreground", "~[31;39mA", 0, 0x000000},
        {"reset", "~[1;31;0mA", 0, 0x000000},
        {"38 is ignored, what follows it is not", "~[38;5;1mA", 64 | 1, 0x000000},
    };
    for (const Case& c : cases) {
        ANSITestScreen screen;
        screen.Feed(Esc(c.input));
        EXPECT_EQ(screen.model.GetCellAttributes(1, 1), c.attributes) << c.name;
        EXPECT_EQ(screen.model.GetForeground(1, 1), c.foreground) << c.name;
    }
    ANSITemplate locked = ANSIDefaultTemplate();
    // With the colours locked, 31 and 42 must leave the cell black on white.
    locked.lockColours = 1;
    ANSITestScreen screen(locked);
    screen.Feed(Esc("~[31;42mA"));
    EXPECT_EQ(screen.model.GetForeground(1, 1), 0x000000u);
    EXPECT_EQ(screen.model.GetBackground(1, 1), 0xFFFFFFu);
    // Here the first parameter is a number of cells and the rest are renditions: 2 cells from the
    // cursor get bold and reverse, 1 | 32 = 33. Column 2 was never written, so blank cells take
    // attributes too, while column 3 stays at 0 and the cursor does not move.
    screen.Feed(Esc("~[1;1H~[>2;1;7m"));
    EXPECT_EQ(screen.model.GetCellAttributes(1, 1), 1 | 32);
    EXPECT_EQ(screen.model.GetCellAttributes(2, 1), 1 | 32);
    EXPECT_EQ(screen.model.GetCellAttributes(3, 1), 0);
    EXPECT_EQ(screen.CursorColumn(), 1u);
}

TEST(ControlFunctionTest, ModesReachThePageAndTheTemplate)
{
    ANSITestScreen screen;
    // IRM and LNM come from one sequence and are then looked up in different places, one in the
    // current page and one in the template that new pages are copied from.
    screen.Feed(Esc("~[4;20h~[?1h~[?25l"));
    EXPECT_TRUE(screen.pages.current->config.modeA & ANSI_MODE_IRM);
    EXPECT_TRUE(screen.pages.tmpl.modeA & ANSI_MODE_LNM);
    EXPECT_TRUE(screen.pages.current->config.modeB & ANSI_MODEB_DECCKM);
    EXPECT_FALSE(screen.model.CursorShown());
    screen.Feed(Esc("~`"));
    EXPECT_TRUE(screen.pages.current->config.modeA & ANSI_MODE_KAM);
    // ESC b undoes the KAM that ESC ` set above, and mode 12 shows up as echo mode 2 and not as a
    // mode bit.
    screen.Feed(Esc("~b~[12h"));
    EXPECT_FALSE(screen.pages.current->config.modeA & ANSI_MODE_KAM);
    EXPECT_EQ(screen.pages.current->config.echoMode, 2);
    screen.Feed(Esc("~[?7h"));
    // Bit 0 of the model's wrap flags is autowrap; the check proves that the mode reaches the
    // screen target and not only the page's configuration.
    EXPECT_EQ(screen.model.WrapFlags() & 1, 1u);
    screen.Feed("\x07\x07");
    EXPECT_EQ(screen.link.bells, 2);
    // LNM: LF also returns the carriage.
    screen.Feed(Esc("~[1;1Habc\nX"));
    // LNM is still on from the first feed. Without it the X would stand below the end of "abc",
    // and the row would read "   X", since only trailing blanks are removed.
    EXPECT_EQ(screen.Row(2), "X");
}

TEST(ControlFunctionTest, EraseInPageWithoutFieldOverlapResetsThePage)
{
    ANSITemplate t = ANSIDefaultTemplate();
    t.fieldOverlap = 0;
    ANSITestScreen screen(t);
    // Leaves three things for the erase to undo: text, an empty tab table and a field at (1,3).
    screen.Feed(Esc("ab~[4h~[3g~[1;3H~[0o"));
    // The field must exist before the erase, or its absence afterwards would prove nothing.
    ASSERT_NE(ANSIFindField(screen.controls.Screen(), 1, 3), nullptr);
    screen.Feed(Esc("~[2J"));
    EXPECT_EQ(ANSIFindField(screen.controls.Screen(), 1, 3), nullptr);
    // CSI 3 g removed all stops, so a stop at column 9 can only come from the reset putting the
    // default ones back.
    EXPECT_TRUE(ANSITestCharTab(screen.controls.Screen(), 1, 9));
    EXPECT_EQ(screen.Row(1), "");
}

TEST(ControlFunctionTest, ScreensPerPageBoundNP)
{
    ANSITemplate t = ANSIDefaultTemplate();
    t.screensPerPage = 1;
    ANSITestScreen screen(t);
    // With one screen per page there is no next screen to show, whatever the count: no screen is
    // added and the text stays in view.
    screen.Feed(Esc("abc~[5U"));
    EXPECT_EQ(screen.pages.current->screenCount, 1);
    EXPECT_EQ(screen.Row(1), "abc");
}

TEST(ControlFunctionTest, PagesSwitchAndComeBack)
{
    ANSITestScreen screen;
    // CSI > 1 s on the last page makes a new one after it and shows it blank.
    screen.Feed(Esc("page one~[>1s"));
    EXPECT_EQ(screen.pages.count, 2);
    EXPECT_EQ(screen.Row(1), "");
    screen.Feed(Esc("two~[>2s"));
    EXPECT_EQ(screen.Row(1), "page one");
    // A page keeps its own cursor: "page one" is 8 characters long, so column 9 is back when the
    // page is.
    EXPECT_EQ(screen.CursorColumn(), 9u);
    // This time a following page exists, so it is shown again with its text and no third page is
    // made.
    screen.Feed(Esc("~[>1s"));
    EXPECT_EQ(screen.Row(1), "two");
    // CSI > 0 s drops the page on show and brings back the first one.
    screen.Feed(Esc("~[>0s"));
    EXPECT_EQ(screen.pages.count, 1);
    EXPECT_EQ(screen.Row(1), "page one");
    // Six requests from a single page would make seven, but the list stops at ANSI_MAX_PAGES,
    // which is 4.
    for (int i = 0; i < 6; ++i)
        screen.Feed(Esc("~[>1s"));
    EXPECT_EQ(screen.pages.count, 4);
}

TEST(ControlFunctionTest, TimingMarksTraceTheElapsedTime)
{
    ANSITestScreen screen;
    screen.Feed(Esc("~[>1tabc~[>0t"));
    // Asserted because the three traces are read by index below.
    ASSERT_EQ(screen.link.traces.size(), 3u);
    unsigned long start = 0, end = 0, elapsed = 0;
    int perSecond = 0;
    // sscanf returns how many numbers it converted, so the result checks the fixed wording before
    // the number as well as the number itself.
    EXPECT_EQ(std::sscanf(screen.link.traces[0].c_str(), "kov_private: start time: %lu", &start), 1);
    EXPECT_EQ(std::sscanf(screen.link.traces[1].c_str(), "kov_private: end time: %lu", &end), 1);
    EXPECT_EQ(std::sscanf(screen.link.traces[2].c_str(), "kov_private: elapsed time: %lu, CLOCKS_PER_SEC=%d", &elapsed,
                          &perSecond), 2);
    // Both marks may fall in the same millisecond, so equal times are allowed.
    EXPECT_LE(start, end);
    EXPECT_EQ(elapsed, end - start);
    // The marks count milliseconds, so the rate in the trace is 1000 whatever the platform's own
    // CLOCKS_PER_SEC is.
    EXPECT_EQ(perSecond, 1000);
    EXPECT_EQ(screen.Row(1), "abc");
    screen.Feed(Esc("~[>2t"));  // other values do nothing
    EXPECT_EQ(screen.link.traces.size(), 3u);
}

TEST(ControlFunctionTest, BoundedCountsFromTheHost)
{
    // Counts far beyond the page end at its edge and take no longer than the page allows.
    ANSITestScreen screen;
    screen.Feed(Esc("~[?7habc~[65535@~[65535P~[65535L~[65535M~[65535X~[65535E~[65535F~[65535I~[65535Z~[65535U~[65535V"));
    // After so many moves the cursor could be anywhere, so it is sent home first. Exactly "ok"
    // also means that no "c" of "abc" is left in column 3.
    screen.Feed(Esc("~[1;1Hok"));
    EXPECT_EQ(screen.Row(1), "ok");
    EXPECT_EQ(screen.link.fatals, 0);
}

// ---- replies ----

struct ReplyCase {
    const char* name;
    const char* input;
    const char* reply;  // '~' stands for ESC
};

class ReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyTest, Answers)
{
    const ReplyCase& c = GetParam();
    ANSITestScreen screen;
    const char* answer = "hello";
    // The answerback is held as 16-bit units, and these ASCII letters widen one for one. It is set
    // on the current page before the feed because ENQ is answered from there.
    for (int i = 0; answer[i]; ++i)
        screen.pages.current->config.answerback[i] = answer[i];
    screen.Feed(Esc(c.input));
    // The link joins all answers into one string, so a request with two parameters is checked for
    // both answers and their order, as in "~[0n~[1;1R".
    EXPECT_EQ(screen.link.replies, Esc(c.reply)) << c.name;
}

// After S8C1T the introducers shrink to one byte: CSI becomes 0x9B, DCS 0x90 and ST 0x9C. Literals
// such as "\x9b" "3;7R" are split on purpose, because a hex escape takes every hex digit that
// follows and would swallow the 3.
INSTANTIATE_TEST_SUITE_P(Table, ReplyTest, ::testing::Values(
    ReplyCase{"DA gives the stored device attributes", "~[c", "~[?62;1;2;6c"},
    ReplyCase{"DA with parameters", "~[0c", "~[?62;1;2;6c"},
    ReplyCase{"DECID", "~Z", "~[?62;1;2;6c"},
    ReplyCase{"DSR 5", "~[5n", "~[0n"},
    ReplyCase{"CPR", "~[3;7H~[6n", "~[3;7R"},
    ReplyCase{"CPR after S8C1T", "~ G~[3;7H~[6n", "\x9b" "3;7R"},
    ReplyCase{"DSR 5 after S8C1T", "~ G~[5n", "\x9b" "0n"},
    ReplyCase{"two DSR parameters, two answers", "~[5;6n", "~[0n~[1;1R"},
    ReplyCase{"other DSR parameters", "~[7n", ""},
    ReplyCase{"ENQ sends the answerback", "\x05", "hello"},
    ReplyCase{"printer status: not ready", "~[?15n", "~[?11n"},
    ReplyCase{"status items asked for", "~P?row;col~\\", "~P?row=24;col=80~\\"},
    ReplyCase{"one status item", "~P?model~\\", "~P?model=Unknown~\\"},
    ReplyCase{"unknown items give all twelve", "~P?xyz~\\",
              "~P?mode=400000;tnum=1;nscr=4;row=24;col=80;del=127;mode2=0;ais=0;aie=0;model=Unknown;ver=15;sess=4~\\"},
    ReplyCase{"identification", "~P!~\\", "~P!m206;v15;S4;s4;cb~\\"},
    ReplyCase{"identification after S8C1T with echo 2", "~ G~[12h~P!~\\", "\x90!m206;v15;S4;s4;cf\x9c"},
    ReplyCase{"the supplemental-set string answers nothing", "~P0!u%5~\\", ""},
    ReplyCase{"DECSCL 62;1 keeps 7-bit answers", "~ G~[62;1\"p~[5n", "~[0n"}));

TEST(ReplyTest, EmptySettingsSendNothing)
{
    ANSITemplate t = ANSIDefaultTemplate();
    // A zero in the first place makes the device attributes empty. DA must then send nothing at
    // all, not an introducer without contents, and ENQ likewise with no answerback set.
    t.devAttr[0] = 0;
    ANSITestScreen screen(t);
    screen.Feed(Esc("~[c\x05"));
    EXPECT_EQ(screen.link.replies, "");
    screen.Feed(Esc("~P0!u%5~\\"));
    // The device control string must be used up whole; any part of it treated as text would show
    // in row 1.
    EXPECT_EQ(screen.Row(1), "");
    screen.Feed(Esc("~PF12~\\"));
    EXPECT_EQ(screen.model.FontSize(), 12u);
    screen.Feed(Esc("~P1!uA~\\"));
    EXPECT_EQ(screen.controls.PreferredSupplemental(), 3);
}

// ---- character sets ----

struct CharsetCase {
    // The expected row is UTF-8, the form in which the harness returns a row's text, so
    // line-drawing characters and umlauts compare directly.
    const char* name;
    const char* input;
    const char* row;  // UTF-8
};

class CharsetTest : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(CharsetTest, ShowsTheSet)
{
    const CharsetCase& c = GetParam();
    ANSITestScreen screen;
    screen.Feed(Esc(c.input));
    EXPECT_EQ(screen.Row(1), c.row) << c.name;
}

// SO (0x0E) brings G1 into the left half and SI (0x0F) brings G0 back. With graphics in G0 and
// ASCII in G1, SO q SI q therefore shows a plain q and then a horizontal line. A single shift
// covers one character: after SS2 the first q is a line and the second a letter.
INSTANTIATE_TEST_SUITE_P(Table, CharsetTest, ::testing::Values(
    CharsetCase{"ASCII", "q#", "q#"},
    CharsetCase{"special graphics in G0", "~(0qx~(Bq", "\u2500\u2502q"},
    CharsetCase{"SI keeps graphics while G1 is ASCII", "~(0\x0eq\x0fq", "q\u2500"},
    CharsetCase{"SO to graphics in G1", "~)0\x0eq\x0fq", "\u2500q"},
    CharsetCase{"British is only remembered without DECNRCM", "~)A\x0e#", "#"},
    CharsetCase{"British into G1 with DECNRCM", "~[?42h~)A\x0e#", "\u00a3"},
    CharsetCase{"remembered British arrives with DECNRCM", "~)A~[?42h\x0e#", "\u00a3"},
    CharsetCase{"German national set", "~[?42h~(K[\\]", "\u00c4\u00d6\u00dc"},
    CharsetCase{"DECNRCM off returns to the configured sets", "~[?42h~(K~[?42l[", "["},
    CharsetCase{"96-set Latin-1 into G1, invoked into GR", "~-A~~\xe9", "\u00e9"},
    CharsetCase{"SS2 shifts one character only", "~*0~Nqq", "\u2500q"},
    CharsetCase{"SS3 shifts one character only", "~+0~Oxx", "\u2502x"},
    CharsetCase{"upper half is the supplemental set by default", "\xe9", "\u00e9"},
    CharsetCase{"unknown designator changes nothing", "~(!q", "q"}));

TEST(CharsetTest, DesignationsAndInvocations)
{
    ANSITestScreen screen;
    // The ')' selects G1, and the '$' before it marks a multi-byte set.
    screen.Feed(Esc("~$)C"));
    EXPECT_EQ(screen.controls.Designated(1), 83);
    screen.Feed(Esc("~%G"));
    EXPECT_EQ(screen.controls.DisplayCharset(), 99);
    screen.Feed(Esc("~%@"));
    // Only leaving UTF-8, id 99, is checked here, not which charset is displayed instead.
    EXPECT_NE(screen.controls.DisplayCharset(), 99);
    screen.Feed(Esc("~(G"));  // an id the data file has no map for: designated, not displayed
    EXPECT_EQ(screen.controls.Designated(0), 109);
    // ESC n locks G2 into the left half and ESC | locks G3 into the right half; GL() and GR()
    // return the number of the G set.
    screen.Feed(Esc("~n"));
    EXPECT_EQ(screen.controls.GL(), 2);
    screen.Feed(Esc("~|"));
    EXPECT_EQ(screen.controls.GR(), 3);
}

// Sessions come and go: each gives back the mixed charsets it built, so the library's few entries never run out.
TEST(CharsetTest, EndedSessionsGiveTheirMixedCharsetsBack)
{
    class OwnedModel : public ANSIScreenModel {
    public:
        explicit OwnedModel(uintptr_t owner) : ANSIScreenModel(24, 80), m_owner(owner) {}
        // The owner is only an identity that differs from session to session. It is a loop counter
        // cast to a pointer and must not be dereferenced.
        const void* GetTaskID() override { return reinterpret_cast<const void*>(m_owner); }
    private:
        uintptr_t m_owner;
    };
    // Runs three times as many sessions as the library has mixed entries, so sessions that kept
    // theirs would use them up well before the loop ends.
    for (uintptr_t owner = 0x1000; owner < 0x1000 + 3 * CHMAP_MIXED_COUNT; ++owner) {
        OwnedModel model(owner);
        // Declared after the model, so it is destroyed first and can still reach its target while
        // it cleans up.
        ANSITestScreen screen(ANSIDefaultTemplate(), &model);
        screen.Feed(Esc("~)0\x0eq~c"));
        ASSERT_EQ(screen.Row(1), "") << "session " << owner - 0x1000;
        // The row was cleared by RIS just before, so this line character shows that graphics can
        // be designated again after a reset within the same session.
        screen.Feed(Esc("~(0q"));
        ASSERT_EQ(screen.Row(1), "\u2500") << "session " << owner - 0x1000;
    }
}

TEST(CharsetTest, LockedCharsetIgnoresDesignations)
{
    ANSITemplate t = ANSIDefaultTemplate();
    t.lockCharset = 1;
    ANSITestScreen screen(t);
    // Set before the feed, because the trace message looked for below is produced while the
    // designation is handled.
    screen.controls.SetDebugFlags(4);
    screen.Feed(Esc("~(0q"));
    EXPECT_EQ(screen.Row(1), "q");
    // G0 keeps id 2, which the screen's set-up gave it; a newly built ANSIControls starts with 1.
    EXPECT_EQ(screen.controls.Designated(0), 2);
    bool traced = false;
    // Other traces may be recorded as well, so the message is searched for and not expected at a
    // fixed place.
    for (const std::string& s : screen.link.traces)
        traced = traced || s == "char_set: Ignore, charset is locked.";
    EXPECT_TRUE(traced);
}

// ---- fields ----

TEST(FieldTest, DefinitionsTileThePage)
{
    ANSITestScreen screen;
    // Only starts are given. A field runs up to the cell before the next start, so the first
    // covers (5,10) to (5,19), and the second, having no successor, runs to (24,80).
    screen.Feed(Esc("~[5;10H~[1o~[5;20H~[0o"));
    ANSIScreen* s = screen.controls.Screen();
    const ANSIField* first = ANSIFindField(s, 5, 10);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->endRow, 5u);
    EXPECT_EQ(first->endColumn, 19u);
    EXPECT_EQ(first->attributes, 0x100019u);
    const ANSIField* second = ANSIFindField(s, 24, 80);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->startColumn, 20u);
    EXPECT_EQ(second->attributes, 0x10001Au);
    screen.Feed(Esc("~[5;20H~[3o"));
    // Defining a field where one already starts changes it in place: the pointer is the same and
    // only the attributes differ.
    EXPECT_EQ(ANSIFindField(s, 5, 20), second);
    EXPECT_EQ(second->attributes, 0xAu);
    screen.Feed(Esc("~[6;1H~[12o~[22o~[>30o"));
    EXPECT_EQ(ANSIFindField(s, 6, 1), second);  // codes 12 and 30, and 22 for DAQ, define nothing
    screen.Feed(Esc("~[6;1H~[>3;26o"));
    ASSERT_NE(ANSIFindField(s, 6, 1), second);
    // The extended form adds bits to those of plain code 3: 0x000A | 0x4002 = 0x400A, as bit 2 is
    // already set.
    EXPECT_EQ(ANSIFindField(s, 6, 1)->attributes, 0xAu | 0x4002u);
}

// A form: a numeric field at row 2, an alphabetic field at row 3, an SSA area at row 5, the rest guarded.
class FormTest : public ::testing::Test {
protected:
    // Each definition ends the field before it, so the guards after the inputs fix their sizes:
    // the numeric field is (2,6) to (2,10), the alphabetic one (3,7) to (3,16). The last move
    // leaves the cursor on the first cell of the numeric field, where the tests start typing.
    void SetUp() override
    {
        screen.Feed(Esc("~[1;1H~[1o"
                        "~[2;1HQty:~[2;6H~[3o~[2;11H~[1o"
                        "~[3;1HName:~[3;7H~[4o~[3;17H~[1o"
                        "~[5;1H~[0o~Ffree~G"
                        "~[2;6H"));
    }
    // Sends each unit as one key press. The result of FieldKey is dropped, so keys pressed where
    // no field or area covers the cursor go unnoticed here.
    void Type(const std::u16string& keys)
    {
        for (char16_t k : keys)
            screen.controls.FieldKey(k);
    }
    ANSITestScreen screen;
};

TEST_F(FormTest, NumericAndAlphabeticFieldsRefuseWithABeep)
{
    // Digits, '-' and '$' are accepted; the letter beeps, writes nothing and leaves the cursor
    // where it was.
    Type(u"7-$A");
    EXPECT_EQ(screen.Row(2), "Qty: 7-$");
    EXPECT_EQ(screen.model.Beeps(), 1u);
    // Leaves the field, which moves the cursor over the guarded label to the first cell of the
    // alphabetic field.
    screen.controls.FieldKey(IKEY_SHIFT_RIGHT);
    EXPECT_EQ(screen.CursorRow(), 3u);
    EXPECT_EQ(screen.CursorColumn(), 7u);
    Type(u"A7b");
    EXPECT_EQ(screen.Row(3), "Name: Ab");
    EXPECT_EQ(screen.model.Beeps(), 2u);
    // Column 2 of "free" is the r, so x and 9 overwrite the r and the first e, giving "fx9e".
    screen.Feed(Esc("~[5;2H"));
    Type(u"x9");
    EXPECT_EQ(screen.Row(5), "fx9e");
    EXPECT_TRUE(screen.link.transmits.empty());  // nothing typed into a field is sent at once
}

TEST_F(FormTest, EnterMovesOnOrTransmits)
{
    Type(u"42\r");
    EXPECT_EQ(screen.CursorRow(), 3u);  // xmitenter off: Enter is the next field
    EXPECT_TRUE(screen.link.transmits.empty());
    // Set on the page's configuration between two key presses, so the next Enter must already obey
    // it.
    screen.pages.current->config.modeB |= ANSI_MODEB_XMITENTER;
    Type(u"\r");
    ASSERT_EQ(screen.link.transmits.size(), 1u);
    EXPECT_EQ(screen.link.transmits[0], 0x0D);
    // A function key is sent as a block under its own key code, while Enter is sent as 0x0D.
    screen.controls.FieldKey(IKEY_F1);
    ASSERT_EQ(screen.link.transmits.size(), 2u);
    EXPECT_EQ(screen.link.transmits[1], IKEY_F1);
}

TEST_F(FormTest, ArrowsSkipGuardedCellsAndStayAtThePageEnd)
{
    screen.controls.FieldKey(IKEY_LEFT);  // the label before the field is guarded up to row 1
    EXPECT_EQ(screen.CursorRow(), 2u);
    EXPECT_EQ(screen.CursorColumn(), 6u);
    screen.controls.FieldKey(IKEY_DOWN);  // (3,6) and (4,6) are guarded: the walk goes on to row 5
    EXPECT_EQ(screen.CursorRow(), 5u);
    EXPECT_EQ(screen.CursorColumn(), 6u);
    screen.Feed(Esc("~[2;8H"));
    // The cell straight below, (3,8), lies in the alphabetic field, so the walk ends after one row
    // and keeps the column.
    screen.controls.FieldKey(IKEY_DOWN);
    EXPECT_EQ(screen.CursorRow(), 3u);
    EXPECT_EQ(screen.CursorColumn(), 8u);
    screen.controls.FieldKey(IKEY_RIGHT);
    EXPECT_EQ(screen.CursorColumn(), 9u);
}

TEST(FieldExitTest, AlignAndFill)
{
    ANSITestScreen screen;
    // Right-aligned zero-filled numeric field of 6 cells at (1,1)-(1,6), guard after it.
    screen.Feed(Esc("~[1;1H~[3;5;6o~[1;7H~[1o~[1;1H"));
    screen.controls.FieldKey(u'4');
    screen.controls.FieldKey(u'2');
    // Leaving the field aligns it: the 2 digits in a field of 6 move 4 cells to the right, and the
    // 4 cells freed are filled with zeros.
    screen.controls.FieldKey(IKEY_SHIFT_RIGHT);
    EXPECT_EQ(screen.Row(1), "000042");
    // Left-aligned, space-filled field whose text starts after two blanks.
    ANSITestScreen left;
    left.Feed(Esc("~[1;1H~[0;9o~[1;7H~[1o~[1;3Hab~[1;1H"));
    // Nothing is typed first, so alignment works on the cells as the host wrote them: "ab" moves
    // from columns 3 and 4 to 1 and 2.
    left.controls.FieldKey(IKEY_SHIFT_RIGHT);
    EXPECT_EQ(left.model.ReadChar(1, 1), u'a');
    EXPECT_EQ(left.model.ReadChar(2, 1), u'b');
    EXPECT_EQ(left.Row(1), "ab");
}

TEST(FieldExitTest, AutoTabAndAutoTransmitAtTheLastCell)
{
    ANSITestScreen screen;
    // The guard at (1,3) leaves the first field two cells, and the second field begins at (2,1).
    // The second key therefore reaches the last cell, which both transmits and moves on.
    screen.Feed(Esc("~[1;1H~[>0;20;26o~[1;3H~[1o~[2;1H~[0o~[2;5H~[1o~[1;1H"));
    screen.controls.FieldKey(u'a');
    screen.controls.FieldKey(u'b');
    ASSERT_EQ(screen.link.transmits.size(), 1u);
    EXPECT_EQ(screen.link.transmits[0], 0x0D);
    EXPECT_EQ(screen.CursorRow(), 2u);
    EXPECT_EQ(screen.CursorColumn(), 1u);
    // A scan that fills the field transmits only at its end marker.
    screen.Feed(Esc("~[1;1H"));
    // 0xE041 opens a scan and 0xE042 closes it. In between, x and y fill both cells but the count
    // of transmissions stays at 1; the closing unit raises it to 2.
    screen.controls.FieldKey(0xE041);
    screen.controls.FieldKey(u'x');
    screen.controls.FieldKey(u'y');
    EXPECT_EQ(screen.link.transmits.size(), 1u);
    screen.controls.FieldKey(0xE042);
    EXPECT_EQ(screen.link.transmits.size(), 2u);
}

TEST(FieldExitTest, BackspaceErasesWithoutPullingTheText)
{
    ANSITestScreen screen;
    screen.Feed(Esc("~[1;1H~[0o~[1;10H~[1o~[1;1Habcd~[1;3H"));
    // From column 3 the cursor goes back to 2 and blanks the b. The c and d keep columns 3 and 4,
    // where a deletion would have drawn them left.
    screen.controls.FieldKey(0x08);
    EXPECT_EQ(screen.Row(1), "a cd");
    EXPECT_EQ(screen.CursorColumn(), 2u);
}

}  // namespace

namespace {

// What a screen shows: every row's text and attributes, and the cursor.
std::string ScreenState(ANSIScreenTarget& target)
{
    std::string out;
    for (uint32_t row = 1; row <= target.GetScreenRows(); ++row) {
        out += ANSIRowText(target, row) + "|";
        // One character per cell, counted up from '@' by the low six attribute bits: no attributes
        // give '@', bold 'A', and bold with reverse 'a'. The bar before them keeps the trimmed
        // text apart from the attributes.
        for (uint32_t col = 1; col <= target.GetScreenColumns(); ++col)
            out += static_cast<char>('@' + (target.GetCellAttributes(col, row) & 0x3F));
        out += "\n";
    }
    return out + "cursor " + std::to_string(target.GetCursorRow()) + "," + std::to_string(target.GetCursorColumn());
}

// Takes the half-open range from, to; equal ends give an empty receive.
std::vector<uint16_t> Units(const std::string& bytes, size_t from, size_t to)
{
    std::vector<uint16_t> units;
    for (size_t i = from; i < to; ++i)
        units.push_back(static_cast<uint8_t>(bytes[i]));
    return units;
}

}  // namespace

// Text handed to the screen in runs shows as the same bytes read one at a time, however the host's bytes are
// cut into receives: on the screen model and on the session window, each split at every boundary.
TEST(ControlFunctionTest, RunsGiveTheScreenOfOneCharacterAtATime)
{
    std::string lines;
    for (int n = 1; n <= 30; ++n)
        lines += "line " + std::to_string(n) + " of the host's output\r\n";
    // Each case puts the edge of a run at a delicate place. The 80 x's fill a row, so the y
    // depends on the pending wrap; the repetition must find the c at the end of the run before it;
    // the scroll region gets 200 bytes, six whole lines of 29 and 26 bytes of the seventh.
    const struct {
        const char* name;
        std::string bytes;  // '~' stands for ESC
    } cases[] = {
        {"lines scrolling the screen", lines},
        {"long lines with autowrap", Esc("~[?7h") + std::string(170, 'w') + "\r\n" + std::string(80, 'x') + "y"},
        {"long lines without autowrap", Esc("~[?7l") + std::string(100, 'n') + "\r\nend"},
        {"renditions inside a line", Esc("ab~[1mcd~[7mef~[0mgh\r\n~[4mij~[24mkl")},
        {"insert mode", Esc("0123456789~[1;3H~[4hINSERT~[4lover")},
        {"protected text and a selective erase", Esc("~[1\"qkeep~[0\"qgone~[1;1H~[?2K")},
        {"repetition after a run", Esc("abc~[5bdef")},
        {"eight-bit graphic characters", "caf\xe9 \xa0\xff na\xefve\r\n\xc0\xc1"},
        {"tabs and backspaces", "a\tb\tc\bd\r\n\te"},
        {"a scroll region", Esc("~[5;10r~[10;1H") + lines.substr(0, 200) + Esc("~[r")},
        {"cursor moves between runs", Esc("hello~[2;10Hworld~[Aup~[Bdown")},
    };
    for (const auto& c : cases) {
        const std::string& bytes = c.bytes;
        std::vector<std::vector<uint16_t>> singles;
        // One byte per receive, so no two characters ever arrive together in the reference.
        for (size_t i = 0; i < bytes.size(); ++i)
            singles.push_back(Units(bytes, i, i + 1));
        ANSITestScreen reference;
        reference.FeedReceives(singles, false);
        const std::string expected = ScreenState(reference.target);

        // The window is measured against a reference of its own, so a difference between model and
        // window cannot pass for an error in the handling of runs.
        WindowScreen referenceOnWindow;
        ASSERT_TRUE(referenceOnWindow.status == OSL_OK && referenceOnWindow.allocated);
        referenceOnWindow.screen.FeedReceives(singles, false);
        const std::string expectedOnWindow = ScreenState(referenceOnWindow.target);

        // Both ends are included, so the first and last rounds have one empty receive and the
        // whole text in the other. Splits also fall inside escape sequences, whose state must last
        // from one receive to the next.
        for (size_t split = 0; split <= bytes.size(); ++split) {
            const std::vector<std::vector<uint16_t>> two{Units(bytes, 0, split), Units(bytes, split, bytes.size())};
            // A new screen for every split, since text, modes and margins left by the last one
            // would spoil the comparison.
            ANSITestScreen screen;
            screen.FeedReceives(two, true);
            EXPECT_EQ(ScreenState(screen.target), expected) << c.name << ", split at " << split;

            WindowScreen onWindow;
            ASSERT_TRUE(onWindow.status == OSL_OK && onWindow.allocated);
            onWindow.screen.FeedReceives(two, true);
            EXPECT_EQ(ScreenState(onWindow.target), expectedOnWindow)
                << c.name << ", split at " << split << ", on the window";
        }
    }
}
