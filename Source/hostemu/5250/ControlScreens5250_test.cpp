// The 5250 control screens as the telnet engine builds them (the template's pieces with its input, status and
// text lines behind pieces 3 to 15) and as a 5250 session draws them; and the command the emulation reads back
// from the manual screen's field.
#include "hostemu/5250/ControlScreens5250.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/util/Ebcdic.h"
#include "hostemu/5250/Emulation5250.h"
#include "hostemu/5250/Sess5250TestKit.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The engine's screen: each piece, then the text of its line in the program's EBCDIC layout (input after the third piece, status after
// the fourth); the record length is what was built, as the telnet host sets it.
Bytes Build(const telControlScreenTemplate& t, const std::string& input, const std::string& status)
{
    Bytes out;
    for (int i = 0; i < 16; ++i) {
        out.insert(out.end(), t.pieces[i], t.pieces[i] + t.lengths[i]);
        const std::string* text = i == 2 ? &input : i == 3 ? &status : nullptr;
        if (text)
            for (unsigned char c : *text)
                out.push_back(Ebcdic_FromAscii(c));
    }
    out[0] = static_cast<uint8_t>(out.size() >> 8);
    out[1] = static_cast<uint8_t>(out.size());
    return out;
}

std::string Text(IBM5250_Screen& screen, uint32_t offset, uint32_t length)
{
    std::string s;
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t b = screen.CharAt(offset + i);
        s += b == 0 ? ' ' : static_cast<char>(Ebcdic_ToAscii(b));
    }
    return s;
}

class ControlScreen : public ::testing::Test {
protected:
    FixedSessionCfg5250 cfg;
    RecordingLink5250 link;
    Sess5250 sess{1, 0, &cfg, &link, nullptr};
};

TEST_F(ControlScreen, PiecesHaveTheirLengths)
{
    const struct {
        const telControlScreenTemplate& t;
        uint8_t lengths[16];
    } cases[] = {
        {ControlScreen5250Manual(), {56, 14, 9, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 6}},
        {ControlScreen5250Automatic(), {60, 21, 17, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}},
    };
    for (const auto& c : cases)
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(c.t.lengths[i], c.lengths[i]) << "piece " << i;
}

TEST_F(ControlScreen, ManualScreenHasTheCommandFieldAndTheCursorBehindTcp)
{
    ASSERT_EQ(Deliver5250(sess, Build(ControlScreen5250Manual(), "list", "[Starting Session]")), OSL_OK);
    IBM5250_Screen& screen = sess.m_screen;
    EXPECT_EQ(Text(screen, 1, 36), "Vandelor 5250 Telnet Control Session");
    EXPECT_EQ(Text(screen, 81, 4), "TCP>");
    EXPECT_EQ(Text(screen, 161, 9), "TCP> list");
    EXPECT_EQ(Text(screen, 240, 18), "[Starting Session]");
    IBM5250_Attr* field = screen.FindFieldAt(CONTROL_COMMAND_ATTRIBUTE_5250);
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->IsInputField());
    EXPECT_EQ(field->length, 32u);
    EXPECT_EQ(field->attribute, 0x20);
    EXPECT_EQ(screen.InsertCursor(), 86u);  // row 2, column 7
    EXPECT_FALSE(sess.m_status & Sess5250::ST_LOCKED);
    EXPECT_TRUE(link.sent.empty());
}

TEST_F(ControlScreen, AutomaticScreenAsksForEnter)
{
    ASSERT_EQ(Deliver5250(sess, Build(ControlScreen5250Automatic(), "", "")), OSL_OK);
    IBM5250_Screen& screen = sess.m_screen;
    EXPECT_EQ(Text(screen, 1, 41), "Vandelor 5250 Auto Telnet Control Session");
    EXPECT_EQ(Text(screen, 82, 16), "To start session");
    EXPECT_EQ(Text(screen, 162, 12), "press ENTER.");
    EXPECT_TRUE(screen.IsAttributeCell(81));
    EXPECT_EQ(screen.FindFieldAt(CONTROL_COMMAND_ATTRIBUTE_5250), nullptr);
}

TEST_F(ControlScreen, CommandIsTheFieldTextUpToItsLengthOrAZero)
{
    const struct {
        std::string typed;
        std::string command;
    } cases[] = {
        {"tel 127.0.0.1", "tel 127.0.0.1"},
        {std::string(40, 'x'), std::string(32, 'x')},  // never beyond the field
        {"", ""},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Deliver5250(sess, Build(ControlScreen5250Manual(), "", "")), OSL_OK);
        IBM5250_Screen& screen = sess.m_screen;
        screen.SetBufferAddress(86);
        for (unsigned char ch : c.typed)
            screen.PutData(Ebcdic_FromAscii(ch), false);
        char command[81];
        Emulation5250::ControlCommand(screen, command, sizeof command);
        EXPECT_EQ(std::string(command), c.command) << c.typed;
    }
    // A screen without the field gives no command.
    ASSERT_EQ(Deliver5250(sess, Build(ControlScreen5250Automatic(), "", "")), OSL_OK);
    char command[81] = "stale";
    Emulation5250::ControlCommand(sess.m_screen, command, sizeof command);
    EXPECT_STREQ(command, "");
}

}  // namespace
