// The screen editor through the library's console, against the Vorn terminal core: screens and screen sets
// sent from the editor and back through a set file, the watch modes on a terminal's real host screens, and
// damaged transfers that change nothing they should not.
#include <gtest/gtest.h>

#include <filesystem>

#include "hostemu/emvorn/VornLibTestKit.h"

namespace {

// A screen as the editor on the PC sends it.
struct EditorScreen {
    struct Attribute {
        uint16_t position;
        uint32_t word;
        uint8_t colour = HSR_NO_COLOUR;
        std::string name;
    };
    int number = 1;
    std::string name;
    int cursor = -1;
    int status = -1;
    std::vector<Attribute> attributes;
    std::vector<std::pair<uint16_t, std::string>> texts;

    // Its lines, ended by '!' when more follow or '*' for the last.
    std::vector<std::string> Lines(bool last) const
    {
        std::vector<std::string> lines{"^TT" + std::to_string(number)};
        if (!name.empty())
            lines.push_back("^TN" + name);
        if (cursor >= 0)
            lines.push_back("^TC" + std::to_string(cursor));
        if (status >= 0)
            lines.push_back("^TH" + std::to_string(status));
        for (const Attribute& a : attributes) {
            std::string line = "^TA" + std::to_string(a.position) + " " + std::to_string(a.word) + " ";
            if (a.colour != HSR_NO_COLOUR)
                line += static_cast<char>(a.colour + 32);
            lines.push_back(line + a.name);
        }
        for (const auto& [position, text] : texts) {
            std::string hex;
            for (unsigned char c : text) {
                char pair[3];
                std::snprintf(pair, sizeof pair, "%02x", c);
                hex += pair;
            }
            lines.push_back("^TD" + std::to_string(position) + " " + hex);
        }
        lines.push_back(last ? "^T*" : "^T!");
        return lines;
    }
};

std::vector<std::string> SetLines(const std::vector<EditorScreen>& screens)
{
    std::vector<std::string> lines;
    for (size_t i = 0; i < screens.size(); ++i)
        for (const std::string& l : screens[i].Lines(i + 1 == screens.size()))
            lines.push_back(l);
    return lines;
}

constexpr uint32_t kCell = HSA_SS_CELL;

// The local screen, the host screen "ORDER" told by its title, its terminal screen, and a second host screen.
std::vector<EditorScreen> OrderSet()
{
    EditorScreen local;
    local.number = 0;
    local.name = "local";
    local.attributes = {{0, kCell | HSA_SS_TERMINAL, HSR_NO_COLOUR, "ITEM"}, {40, kCell, HSR_NO_COLOUR, ""}};
    EditorScreen order;
    order.name = "ORDER";
    order.status = 0x21;
    order.attributes = {{0, kCell | HSA_MTXT, HSR_NO_COLOUR, ""},
                        {12, kCell, '3', ""},
                        {328, kCell | HSA_UNPROTECTED, HSR_NO_COLOUR, "ITEM"}};
    order.texts = {{1, "ORDER ENTRY"}};
    EditorScreen item;
    item.number = -1;
    item.name = "ITEM";
    item.cursor = 81;
    item.attributes = {{80, kCell | HSA_UNPROTECTED, HSR_NO_COLOUR, "ITEM"}, {93, kCell, HSR_NO_COLOUR, ""}};
    item.texts = {{0, "Order item"}};
    EditorScreen stock;
    stock.name = "STOCK";
    stock.attributes = {{0, kCell | HSA_MTXT, HSR_NO_COLOUR, ""}, {12, kCell, HSR_NO_COLOUR, ""}};
    stock.texts = {{1, "STOCK QUERY"}};
    return {local, order, item, stock};
}

FixtureScreen OrderHostScreen()
{
    FixtureScreen s;
    s.Attr(0, 0, 0x0).At(0, 1, "ORDER ENTRY").Attr(0, 12, 0x0);
    s.Prompt(4, 2, "Item:", 12, "");
    s.cursor = 4 * 80 + 9;
    return s;
}

VornLibSettings SetMode()
{
    VornLibSettings s;
    s.qwdo = true;
    return s;
}

class Editor : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = FreshTestDirectory("olv_editor", ::testing::UnitTest::GetInstance()->current_test_info()->name());
        pair = std::make_unique<VornPair>(SetMode(), 24, 80, 1, dir.string().c_str());
        pair->lib.SetConsole(&console);
    }
    void TearDown() override
    {
        pair.reset();
        std::filesystem::remove_all(dir);
    }

    // A command, and the terminal run on what the library sent it.
    std::string Do(const std::string& command)
    {
        const std::string answer = Command(*pair, console, command);
        pair->Pump();
        return answer;
    }

    // A transfer: its command, the lines one by one (each acknowledged), then the command again with '^'.
    std::string Send(const std::string& command, const std::vector<std::string>& lines)
    {
        EXPECT_EQ("^B!\n", Do(command));
        for (const std::string& line : lines)
            EXPECT_EQ("^B!\n", Do("TD" + line)) << line;
        return Do(command + " ^");
    }

    void Type(const std::string& keys)
    {
        for (char c : keys)
            pair->terminal.KeyHandler(static_cast<uint16_t>(c));
        pair->terminal.KeyHandler(0xE000);  // Enter: function key 0
        pair->Pump();
    }

    std::string Tree() { return Do("Td"); }

    std::filesystem::path dir;
    std::unique_ptr<VornPair> pair;
    CapturedConsole console;
};

const char kOrderTree[] = "^Bd\n^BH'local' 0\n^BH'ORDER' 1\n^BH'ITEM' -1\n^BH'STOCK' 2\n^B*\n";

}  // namespace

TEST_F(Editor, ScreensSentFromTheEditorComeBackThroughTheSetFile)
{
    EXPECT_EQ("", Send("Tv", SetLines(OrderSet())));
    EXPECT_EQ(kOrderTree, Tree());
    // What the set holds, as the editor sent it.
    const VornSetScreen* order = pair->lib.EditorSet()->next;
    ASSERT_NE(nullptr, order);
    EXPECT_EQ(0, std::memcmp(order->record.text + 1, "ORDER ENTRY", 11));
    EXPECT_EQ(0x21u, order->record.status);
    const AttributeNode* a = order->record.attributes;
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(0, a->position);
    EXPECT_EQ(1, a->occupiesCell);
    ASSERT_NE(nullptr, a = a->next);
    EXPECT_EQ(12, a->position);
    EXPECT_EQ('3', a->fg);
    ASSERT_NE(nullptr, a = a->next);
    EXPECT_EQ(328, a->position);
    EXPECT_STREQ("ITEM", std::string(a->name, 8).c_str());
    EXPECT_EQ(1, pair->lib.EditorSet()->record.attributes->terminalSide);
    EXPECT_EQ(81, order->terminals->record.cursor);

    std::vector<std::string> before;
    for (int i = 0; i < 4; ++i)
        before.push_back(Do("Tc " + std::to_string(i)));
    EXPECT_EQ(0u, before[1].find("^BhORDER\n^BA0 8912896 1 0 /\n^BA12 524288 1 0 3\n^BB328 524418 1 0 4954454d00000000\n"
                                 "^BC0021\n^BD0\n^BE-1\n^BF00"))
        << before[1];
    // The name is taken from its last separator on: the file lies in the data directory whatever the path says.
    EXPECT_EQ("System saved as: " + (dir / "orders.qwx").string() + "\n^B?0\n", Do("Tw C:\\elsewhere\\orders.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir / "orders.qwx"));
    EXPECT_EQ("^B?0\n", Do("Ta orders"));
    EXPECT_EQ(kOrderTree, Tree());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(before[i], Do("Tc " + std::to_string(i))) << i;
    EXPECT_EQ("^Bh-ERROR-\n^BF30#00505A504944\n^B*\n", Do("Tc 4"));
}

TEST_F(Editor, ReplacingTakesTheScreenOfTheSameKindAndNameAppendingNumbersTheNext)
{
    Send("Tv", SetLines(OrderSet()));
    EditorScreen order = OrderSet()[1];
    order.texts = {{1, "ORDER AMEND"}};
    EditorScreen fresh = OrderSet()[3];
    fresh.name = "PRICE";
    EditorScreen confirm = OrderSet()[2];
    confirm.name = "CONFIRM";
    // ORDER replaced where it stands; PRICE appended as host screen 3, CONFIRM under it.
    Send("Tu", SetLines({order, fresh, confirm}));
    EXPECT_EQ("^Bd\n^BH'local' 0\n^BH'ORDER' 1\n^BH'ITEM' -1\n^BH'STOCK' 2\n^BH'PRICE' 3\n^BH'CONFIRM' -1\n^B*\n",
              Tree());
    EXPECT_EQ(0, std::memcmp(pair->lib.EditorSet()->next->record.text + 1, "ORDER AMEND", 11));
    // Appending never replaces: a second ORDER is host screen 4.
    Send("Tv", SetLines({order}));
    EXPECT_NE(std::string::npos, Tree().find("^BH'ORDER' 4\n"));
    // A terminal screen appended under the last host screen counts down from its last one.
    Send("Tv", SetLines({confirm, confirm}));
    EXPECT_NE(std::string::npos, Tree().find("^BH'ORDER' 4\n^BH'CONFIRM' -1\n^BH'CONFIRM' -2\n^B*\n"));
    // A local screen starts a new set.
    Send("Tv", SetLines({OrderSet()[0]}));
    EXPECT_EQ("^Bd\n^BH'local' 0\n^B*\n", Tree());
}

TEST_F(Editor, DamagedTransfersTakeOnlyWhatIsWhole)
{
    const std::string before = (Send("Tv", SetLines(OrderSet())), Tree());
    const struct {
        const char* what;
        std::vector<std::string> lines;
        const char* tree;       // the tree afterwards; null: unchanged
        uint32_t lastCells;     // of the appended screen: the last cells of its 2,000 that are set, from the end
    } cases[] = {
        {"a screen without its end line", {"^TT1", "^TNHALF", "^TD0 4142"}, nullptr, 0},
        {"five lines without the marker end the reading",
         {"x", "y", "z", "u", "v", "^TT1", "^TNLATE", "^T*"}, nullptr, 0},
        {"data past the last cell are cut", {"^TT1", "^TNEDGE", "^TD1998 41424344454647", "^T*"}, "EDGE", 2},
        {"a repeat of 65535 stops at the last cell", {"^TT1", "^TNFILL", "^TD0 41#ffff", "^T*"}, "FILL", 2000},
        {"broken hex ends the data", {"^TT1", "^TNHEX", "^TD1990 41zz4242", "^T*"}, "HEX", 1},
        {"attributes off the screen or without a word are left out",
         {"^TT1", "^TNATTR", "^TA1920 0", "^TA70000 0", "^TA5", "^TA-1 0", "^TC5000", "^T*"}, "ATTR", 0},
    };
    std::string expected = before;
    int next = 3;  // the number of the next host screen appended
    for (const auto& c : cases) {
        Send("Tv", c.lines);
        if (c.tree)
            expected.insert(expected.size() - 4, "^BH'" + std::string(c.tree) + "' " + std::to_string(next++) + "\n");
        const std::string tree = Tree();
        EXPECT_EQ(expected, tree) << c.what;
        if (!c.tree)
            continue;
        const VornSetScreen* last = pair->lib.EditorSet();
        while (last->next)
            last = last->next;
        EXPECT_EQ(nullptr, last->record.attributes) << c.what;
        EXPECT_EQ(0, last->record.cursor) << c.what;
        uint32_t set = 0;
        for (uint32_t i = 0; i < 2000; ++i)
            set += (i < HOST_SCREEN_SIZE ? last->record.text[i] : last->record.statusLine[i - HOST_SCREEN_SIZE]) != 0;
        EXPECT_EQ(c.lastCells, set) << c.what;
    }
    // A line with no transfer open gets no answer; a transfer past its bound is given up.
    EXPECT_EQ("", Do("TD^TT1"));
    EXPECT_EQ("^B!\n", Do("Tv"));
    const std::string line = "^TD0 " + std::string(4000, '4');
    std::string answer;
    for (int i = 0; i < 1100 && answer.find("?") == std::string::npos; ++i)
        answer = Do("TD" + line);
    EXPECT_EQ("^B?7\n", answer);
    EXPECT_EQ("", Do("TD^T*"));
}

TEST_F(Editor, InterceptedHostScreensGoToTheEditorWhichAnswersTheHost)
{
    EXPECT_EQ("No host screen for terminal 1\n", Do("Ti1"));
    FixtureScreen host;
    host.Attr(0, 0, 0x0).At(0, 1, "SIGN ON").Prompt(2, 0, "Name:", 6, "AB");
    pair->Show(host);
    const std::string first = Do("Ti1");
    EXPECT_EQ(0u, first.find("^Bh\n^BA0 0 1 0 /\n")) << first;
    EXPECT_NE(std::string::npos, first.find("5349474e204f4e")) << first;  // SIGN ON
    EXPECT_EQ("QWD/O Test" + std::string(70, ' '), pair->terminal.Row(0));
    for (const char* again : {"Ti1", "Tm1", "Tn1"})
        EXPECT_EQ("QWD is already active!\n", Do(again));
    // The operator's keys answer nothing: the editor answers for the terminal.
    Type("XY");
    const std::string reply = "F0/";
    pair->lib.TerminalData(1, reinterpret_cast<const uint8_t*>(reply.data()), static_cast<uint32_t>(reply.size()));
    EXPECT_TRUE(pair->emulation.responses.empty());
    FixtureScreen next = host;
    next.At(0, 1, "SIGN 2 ");
    console.out.clear();
    pair->Show(next);
    EXPECT_NE(std::string::npos, console.out.find("5349474e203220")) << console.out;
    EXPECT_EQ("QWD/O Test" + std::string(70, ' '), pair->terminal.Row(0));
    // The editor's answer: the text at a position, the cursor and the key.
    EXPECT_EQ("", Send("Tr1", {"^T167 SMITH", "^TD170", "^TF3"}));
    ASSERT_EQ(1u, pair->emulation.responses.size());
    EXPECT_EQ("3|170|0021|[166:SMITH ]", pair->emulation.responses[0]);
    EXPECT_EQ("Error: _tp->tk_hfnc == NULL\n", Send("Tr2", {"^T167 X"}));
    // The mode ends: the terminal shows its host screen again.
    Do("Te");
    EXPECT_EQ(" SIGN 2", pair->terminal.Row(0).substr(0, 7));
    EXPECT_EQ("", Do("Te"));
}

TEST_F(Editor, MonitorHoldsEachCompletedResponseUntilItIsPassed)
{
    Send("Tv", SetLines(OrderSet()));
    pair->Show(OrderHostScreen());
    // The loaded set is empty: the host screen as it is.
    EXPECT_EQ(" ORDER ENTRY", pair->terminal.Row(0).substr(0, 12));
    EXPECT_EQ(0u, Do("Tm1").find("^Bh\n"));
    // Matched in the editor's set: its terminal screen.
    EXPECT_EQ("Order item", pair->terminal.Row(0).substr(0, 10));
    console.out.clear();
    Type("BOLT");
    EXPECT_TRUE(pair->emulation.responses.empty());
    EXPECT_EQ(0u, console.out.find("^Bh\n")) << console.out;
    EXPECT_NE(std::string::npos, console.out.find("424f4c54")) << console.out;
    EXPECT_EQ("", Do("Tp"));
    ASSERT_EQ(1u, pair->emulation.responses.size());
    EXPECT_EQ("0|329|0021|[328:BOLT________]", pair->emulation.responses[0]);
    EXPECT_EQ("Radio terminal has not sent a screen yet.\n", Do("Tp"));
    // Back to the loaded set: the host screen unchanged again.
    Do("Te");
    EXPECT_EQ(" ORDER ENTRY", pair->terminal.Row(0).substr(0, 12));
}

TEST_F(Editor, NewDataTestShowsTheEditorsSetAndAnswersTheHost)
{
    Send("Tv", SetLines(OrderSet()));
    pair->Show(OrderHostScreen());
    EXPECT_EQ(0u, Do("Tn1").find("^Bh\n"));
    EXPECT_EQ("Order item", pair->terminal.Row(0).substr(0, 10));
    Type("NUT");
    ASSERT_EQ(1u, pair->emulation.responses.size());
    EXPECT_EQ("0|329|0021|[328:NUT_________]", pair->emulation.responses[0]);
    // Each new host screen goes to the editor as well; one the set does not know is shown as it is.
    FixtureScreen other = OrderHostScreen();
    other.At(0, 1, "OTHER SCRN ");
    console.out.clear();
    pair->Show(other);
    EXPECT_EQ(0u, console.out.find("^Bh\n")) << console.out;
    EXPECT_EQ(" OTHER SCRN", pair->terminal.Row(0).substr(0, 11));
    EXPECT_EQ("Radio terminal has not sent a screen yet.\n", Do("Tp"));
    // Reading a new editor set while the mode runs forgets the screens of the old one.
    pair->Show(OrderHostScreen());
    EXPECT_NE("^B?0\n", Do("Ta missing"));
    Type("PIN");
    EXPECT_EQ(2u, pair->emulation.responses.size());
}

TEST_F(Editor, HiddenInputReachesTheHostButNeverTheConsoleNorTheTraces)
{
    FixtureScreen host;
    host.Attr(0, 0, 0x0).At(0, 1, "SIGN ON").Prompt(2, 0, "Password:", 6, "", HSA_UNPROTECTED | HSA_NOECHO);
    pair->Show(host);
    Do("Tm1");
    Do("d7");  // the traces of the reply too
    console.out.clear();
    Type("QZQZ");
    // The held response went to the editor with the typed text masked.
    EXPECT_NE(std::string::npos, console.out.find("2a!#")) << console.out;
    std::string dumps = console.out;
    for (const char* command : {"S1", "s1", "f1", "p1 0", "Th1", "Tt1"})
        dumps += Do(command);
    for (const char* shown : {"QZQZ", "515a515a", "51!"})
        EXPECT_EQ(std::string::npos, dumps.find(shown)) << shown << " in " << dumps;
    EXPECT_NE(std::string::npos, dumps.find(" | Password: ****  ")) << dumps;
    Do("Tp");
    ASSERT_EQ(1u, pair->emulation.responses.size());
    EXPECT_EQ("0|171|0020|[170:QZQZ__]", pair->emulation.responses[0]);
}

// A host screen whose hidden field already holds text sends that text to the terminal; neither the trace of
// each command (level 6 and up) nor that of the whole record (levels 3 to 5) shows it.
TEST_F(Editor, TheTextOfAHiddenFieldSentToTheTerminalIsMaskedInTheTraces)
{
    // Another title each time: a screen like the last one sends the terminal nothing.
    for (const auto& [level, title] : {std::pair{"d4", "SIGN ON"}, std::pair{"d7", "LOG ON"}}) {
        FixtureScreen host;
        host.Attr(0, 0, 0x0).At(0, 1, title).Prompt(2, 0, "Password:", 6, "QZQZ", HSA_UNPROTECTED | HSA_NOECHO);
        Do(level);
        console.out.clear();
        pair->Show(host);
        EXPECT_NE(std::string::npos, console.out.find("zdk=>")) << level << ": no trace of the record";
        EXPECT_EQ(std::string::npos, console.out.find("QZQZ")) << level << ": " << console.out;
        EXPECT_NE(std::string::npos, console.out.find("****")) << level << ": " << console.out;
    }
}

// A screen the editor sends back whole holds the masked copy of the hidden fields it was shown: a mask
// character there stands for the real character, which reaches the host; what the editor writes there itself
// is taken as it is.
TEST_F(Editor, AScreenSentBackWholeKeepsTheRealTextOfHiddenFields)
{
    const struct {
        const char* name;
        bool typed;                      // the operator typed QZQZ into the password (monitor mode)
        std::vector<std::string> lines;  // the editor's answer
        const char* sent;                // the entry fields as the host gets them
    } cases[] = {
        {"MaskedCopyBack", true, {"^T171 ****"}, "[170:QZQZ__][246:      ]"},
        {"MaskedCopyAndAVisibleField", true, {"^T171 ****", "^T247 BOB"}, "[170:QZQZ__][246:BOB   ]"},
        {"SomeCellsMasked", true, {"^T171 **99"}, "[170:QZ99__][246:      ]"},
        {"NewTextFromTheEditor", true, {"^T171 AB12"}, "[170:AB12__][246:      ]"},
        {"EditorAnswersAnUntypedField", false, {"^T171 PASS", "^T247 BOB"}, "[170:PASS  ][246:BOB   ]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pair = std::make_unique<VornPair>(SetMode(), 24, 80, 1, dir.string().c_str());
        pair->lib.SetConsole(&console);
        FixtureScreen host;
        host.Attr(0, 0, 0x0).At(0, 1, "SIGN ON").Prompt(2, 0, "Password:", 6, "", HSA_UNPROTECTED | HSA_NOECHO);
        host.Prompt(3, 0, "User:", 6, "");
        pair->Show(host);
        Do("Tm1");
        console.out.clear();
        if (c.typed) {
            Type("QZQZ");
            // The editor was shown the typed text masked.
            EXPECT_NE(std::string::npos, console.out.find("2a!#")) << console.out;
            EXPECT_EQ(std::string::npos, console.out.find("515a515a")) << console.out;
        }
        EXPECT_TRUE(pair->emulation.responses.empty());
        EXPECT_EQ("", Send("Tr1", c.lines));
        ASSERT_EQ(1u, pair->emulation.responses.size());
        EXPECT_NE(std::string::npos, pair->emulation.responses[0].find(c.sent)) << pair->emulation.responses[0];
        EXPECT_EQ(std::string::npos, pair->emulation.responses[0].find('*')) << pair->emulation.responses[0];
    }
}
