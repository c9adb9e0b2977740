/*
 * Checks both control screens twice: first as raw pieces, by length and selected bytes, then as a
 * session shows them after parsing. For the second check the pieces are joined into one record,
 * run through Command_Parse and read back row by row from the screen buffer, together with field
 * attributes and the cursor.
 */
#include "hostemu/3270/ControlScreens3274.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/util/Ebcdic.h"
#include "hostemu/3270/Sess3274TestKit.h"

namespace {

// Joins the pieces in index order, taking only the used length of each, so unused slot bytes never
// reach the parser.
std::vector<uint8_t> Whole(const telControlScreenTemplate& t)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < 16; ++i) {
        out.insert(out.end(), t.pieces[i], t.pieces[i] + t.lengths[i]);
    }
    return out;
}

std::string Row(Sess3274& sess, int row)
{
    std::string text;
    for (int c = 0; c < 80; ++c) {
        const uint32_t p = static_cast<uint32_t>(row * 80 + c);
        const uint8_t b = sess.m_screen.Plane(0)[p];
        // Attribute cells and nulls become blanks, so each still counts as one column in the
        // expected text.
        text += sess.m_screen.IsAttribute(p) || b == 0 ? ' ' : static_cast<char>(Ebcdic_ToAscii(b));
    }
    // For a blank row the search gives npos, and npos + 1 wraps to 0, which yields an empty
    // string.
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(ControlScreens3274, PieceLengthsAndTheirBytes)
{
    const telControlScreenTemplate& manual = ControlScreen3274Manual();
    // Piece 0 is 2 command bytes, 3 for the address, 2 for the field start and 36 of title, 43 in
    // all.
    const uint8_t manualLengths[16] = {43, 11, 11, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4};
    const telControlScreenTemplate& automatic = ControlScreen3274Automatic();
    const uint8_t automaticLengths[16] = {46, 23, 19, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(manual.lengths[i], manualLengths[i]) << i;
        EXPECT_EQ(automatic.lengths[i], automaticLengths[i]) << i;
    }
    EXPECT_EQ(std::vector<uint8_t>(manual.pieces[1], manual.pieces[1] + 11),
              (std::vector<uint8_t>{0x11, 0x00, 0x50, 0x1D, 0x20, 0xE3, 0xC3, 0xD7, 0x6E, 0x1D, 0x00}));
    // Piece 14 addresses 14 * 80 = 1120, which is 0x0460.
    EXPECT_EQ(std::vector<uint8_t>(manual.pieces[14], manual.pieces[14] + 3), (std::vector<uint8_t>{0x11, 0x04, 0x60}));
    EXPECT_EQ(std::vector<uint8_t>(manual.pieces[15], manual.pieces[15] + 4), (std::vector<uint8_t>{0x11, 0x00, 0x56, 0x13}));
    EXPECT_EQ(std::vector<uint8_t>(automatic.pieces[15], automatic.pieces[15] + 3), (std::vector<uint8_t>{0x11, 0x00, 0x50}));
}

TEST(ControlScreens3274, TheScreensAsTheSessionShowsThem)
{
    FixedSessionCfg3274 cfg;
    RecordingLink3274 link;
    Sess3274 manual(1, 0, &cfg, &link);
    const std::vector<uint8_t> m = Whole(ControlScreen3274Manual());
    ASSERT_EQ(manual.Command_Parse(m.data(), static_cast<uint32_t>(m.size())), 0);
    EXPECT_EQ(Row(manual, 0), " Vandelor 3270 Telnet Control Session");
    EXPECT_EQ(Row(manual, 1), " TCP>");
    EXPECT_EQ(Row(manual, 2), " TCP>");
    EXPECT_EQ(manual.m_screen.CursorOffset(), CONTROL_COMMAND_POSITION_3274);
    // The command field is the unprotected field right before the cursor.
    EXPECT_TRUE(manual.m_screen.IsAttribute(85));
    EXPECT_FALSE(manual.m_screen.IsProtected(85));
    // Cell 164 holds the ">" of the third row and belongs to the protected field that starts at
    // 160.
    EXPECT_TRUE(manual.m_screen.IsProtected(164));

    Sess3274 automatic(1, 0, &cfg, &link);
    const std::vector<uint8_t> a = Whole(ControlScreen3274Automatic());
    ASSERT_EQ(automatic.Command_Parse(a.data(), static_cast<uint32_t>(a.size())), 0);
    EXPECT_EQ(Row(automatic, 0), " Vandelor 3270 Auto Telnet Control Session");
    // Two blanks lead here: cell 80 is never written and cell 81 holds the attribute.
    EXPECT_EQ(Row(automatic, 1), "  To start session");
    EXPECT_EQ(Row(automatic, 2), "  press ENTER.");
    EXPECT_TRUE(automatic.m_screen.IsIntensified(81));
    // The stream ends with address 80 but has no IC, so the cursor stays at 0.
    EXPECT_EQ(automatic.m_screen.CursorOffset(), 0u);
}

}  // namespace
