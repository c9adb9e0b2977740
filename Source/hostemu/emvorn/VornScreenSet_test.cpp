// Screen-set reformatting against the Vorn terminal core: one 24 x 80 host screen becomes two 16 x 20
// terminal screens, and the operator's input on both goes back into the host screen as one response.
#include <gtest/gtest.h>

#include <filesystem>

#include "hostemu/emvorn/VornLibTestKit.h"

namespace {

FixtureScreen OrderHostScreen()
{
    FixtureScreen s;
    s.Attr(0, 0, 0x0).At(0, 1, "ORDER ENTRY").Attr(0, 12, 0x0);
    s.Prompt(4, 2, "Item:", 12, "");
    s.Prompt(5, 2, "Qty: ", 5, "", 0xA2);
    s.Attr(10, 0, 0x0).At(10, 1, "Price 12.50");
    s.cursor = 4 * 80 + 9;
    return s;
}

class ScreenSets : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = FreshTestDirectory("olv_qwd", ::testing::UnitTest::GetInstance()->current_test_info()->name());
        WriteSet(false);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // The set: the local screen, the host screen "ORDER" told by its title, and two terminal screens.
    void WriteSet(bool withExpression)
    {
        FixtureEmulation emulation;
        Vorn writer(&emulation);
        writer.SetDataDirectory(dir.string().c_str());
        writer.Initialize("", "");
        auto screen = [&](int16_t number, const char* name) {
            VornSetScreen* s = new VornSetScreen();
            writer.ClearRecord(&s->record);
            s->number = number;
            std::snprintf(s->name, sizeof s->name, "%s", name);
            return s;
        };
        auto attr = [&](VornSetScreen* s, int row, int column, uint32_t word, const char* name, int8_t cell = 1) {
            AttributeNode* a = writer.AllocAttributeNode();
            a->position = static_cast<uint16_t>(row * 80 + column);
            a->attr = word;
            a->occupiesCell = cell;
            a->fg = a->bg = '/';
            std::strncpy(a->name, name, sizeof a->name);
            AttributeNode** tail = &s->record.attributes;
            while (*tail)
                tail = &(*tail)->next;
            *tail = a;
        };
        auto text = [](VornSetScreen* s, int row, int column, const char* t) {
            std::memcpy(s->record.text + row * 80 + column, t, std::strlen(t));
        };
        VornSetScreen* set = screen(0, "local");
        if (withExpression) {
            // The item typed on the terminal: digits only leave the quantity alone, letters put its first letter in.
            attr(set, 0, 0, HSA_MTXT, "ITEM");
            text(set, 0, 1, "#;{QTYH9}|;{QTYH%1.1S}");
            attr(set, 0, 40, 0x0, "");
        }
        VornSetScreen* host = screen(1, "ORDER");
        set->next = host;
        attr(host, 0, 0, HSA_MTXT, "");
        text(host, 0, 1, "ORDER ENTRY");
        attr(host, 0, 12, 0x0, "");
        attr(host, 4, 8, 0x82, "ITEM");
        attr(host, 5, 8, 0xA2, "QTY");
        attr(host, 10, 0, 0x0, "PRICE");
        VornSetScreen* first = screen(-1, "ITEM");
        text(first, 0, 0, "Order item");
        attr(first, 1, 0, 0x82, "ITEM");
        attr(first, 1, 13, 0x0, "");
        VornSetScreen* second = screen(-2, "QTY");
        text(second, 0, 0, "Quantity");
        attr(second, 1, 0, 0xA2, "QTY");
        attr(second, 1, 6, 0x0, "");
        attr(second, 3, 0, 0x0, "PRICE");
        attr(second, 3, 19, 0x0, "");
        host->terminals = first;
        first->next = second;
        ASSERT_EQ(0, writer.WriteScreenSet(writer.SetFilePath("52501").c_str(), set));
        writer.FreeScreenSet(&set);
    }
    void Type(VornPair& pair, const std::string& keys)
    {
        for (char c : keys)
            pair.terminal.KeyHandler(static_cast<uint16_t>(c));
        pair.terminal.KeyHandler(0xE000);  // Enter: function key 0
        pair.Pump();
    }

    std::filesystem::path dir;
};

VornLibSettings SetMode()
{
    VornLibSettings s;
    s.qwdo = true;
    return s;
}

}  // namespace

TEST_F(ScreenSets, OneHostScreenBecomesTwoTerminalScreens)
{
    VornPair pair(SetMode(), 16, 20, 1, dir.string().c_str());
    ASSERT_NE(nullptr, pair.lib.LoadedSet());
    const FixtureScreen host = OrderHostScreen();
    pair.Show(host);
    EXPECT_EQ("Order item          ", pair.terminal.Row(0));
    Type(pair, "BOLT");
    EXPECT_TRUE(pair.emulation.responses.empty());
    EXPECT_EQ("Quantity            ", pair.terminal.Row(0));
    EXPECT_EQ(" Price 12.50        ", pair.terminal.Row(3));  // after the field's own cell
    Type(pair, "7");
    // Both answers in the host screen's entry fields, as one response with the key of the last and the cursor
    // in the host field of the terminal field that held it.
    ASSERT_EQ(1u, pair.emulation.responses.size());
    EXPECT_EQ("0|409|0021|[328:BOLT________][408:7____]", pair.emulation.responses[0]);
}

TEST_F(ScreenSets, AScreenTheSetDoesNotKnowIsShownAsItIs)
{
    VornPair pair(SetMode(), 24, 80, 1, dir.string().c_str());
    FixtureScreen other = OrderHostScreen();
    other.At(0, 1, "STOCK QUERY");
    pair.Show(other);
    EXPECT_NE(std::string::npos, pair.terminal.Row(0).find("STOCK QUERY"));
    Type(pair, "NUT");
    ASSERT_EQ(1u, pair.emulation.responses.size());
    EXPECT_EQ("0|329|0020|[328:NUT_________]", pair.emulation.responses[0]);
}

TEST_F(ScreenSets, WithoutAFileEveryScreenIsShownUnchanged)
{
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    VornPair pair(SetMode(), 24, 80, 1, dir.string().c_str());
    ASSERT_NE(nullptr, pair.lib.LoadedSet());
    EXPECT_EQ(nullptr, pair.lib.LoadedSet()->next);
    pair.Show(OrderHostScreen());
    EXPECT_NE(std::string::npos, pair.terminal.Row(0).find("ORDER ENTRY"));
}

TEST_F(ScreenSets, ACopyExpressionFillsAHostFieldFromTheTypedText)
{
    WriteSet(true);
    VornPair pair(SetMode(), 16, 20, 1, dir.string().c_str());
    pair.Show(OrderHostScreen());
    Type(pair, "BOLT");
    Type(pair, "");  // the quantity screen answered without typing
    ASSERT_EQ(1u, pair.emulation.responses.size());
    EXPECT_EQ("0|409|0021|[328:BOLT________][408:B____]", pair.emulation.responses[0]);
}
