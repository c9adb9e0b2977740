// Host-defined forms over the whole road: the host lays numeric, alphabetic and guarded fields and a selected
// area over the screen, keys typed into the session are checked against each field's input class, and Enter
// sends exactly the selected cells, under the transfer modes the settings choose, to the host.
#include <gtest/gtest.h>

#include <string>

#include "ansi/ANSITermTestSupport.h"

namespace {

using namespace ansitest;

const std::string ESC = "\x1b";

// The form: "Qty:" guarded, a numeric field at (1,6)-(1,10); "Name:" guarded, an alphabetic field at
// (2,7)-(2,16); the rest guarded; a selected area over (4,1)-(4,4) holding "free". No tab stops, so no HT
// stands between the cells sent. The cursor ends in the numeric field.
const std::string kForm = ESC + "[3g" + ESC + "[1;1H" + ESC + "[1o" + "Qty:" + ESC + "[1;6H" + ESC + "[3o" +
                          ESC + "[1;11H" + ESC + "[1o" + ESC + "[2;1HName:" + ESC + "[2;7H" + ESC + "[4o" + ESC +
                          "[2;17H" + ESC + "[1o" + ESC + "[4;1H" + ESC + "Ffree" + ESC + "[4;4H" + ESC + "G" + ESC +
                          "[1;6H";

void TypeTheForm(HostedSession& s)
{
    s.host.Write(kForm);
    ASSERT_TRUE(s.WaitForRow(4, "free"));
    s.Keys(u"4A2");  // A is refused by the numeric field (a beep), the digits are taken
    ASSERT_TRUE(s.WaitForRow(1, "Qty: 42")) << s.Row(1);
    s.Key(0xE078);   // Shift+Right: the next field
    s.Keys(u"A7b");  // 7 is refused by the alphabetic field
    ASSERT_TRUE(s.WaitForRow(2, "Name: Ab")) << s.Row(2);
}

TEST(ANSITermFields, EnterSendsTheSelectedFieldUpToTheCursor)
{
    HostedSession s;
    ASSERT_TRUE(s.Open('p', [] {
        PutBool(Key('p', "ansi.kbdmode.xmitenter").c_str(), true);
        PutBool(Key('p', "ansi.xmitmode.blockmode.satm").c_str(), false);  // on, and TTM too, by default
        PutBool(Key('p', "ansi.xmitmode.blockmode.ttm").c_str(), false);
    }));
    TypeTheForm(s);
    s.Key(13);
    // Neither MATM nor SATM: the selected field under the cursor, from its start to the cell before the cursor;
    // nothing typed went to the host before.
    EXPECT_EQ(s.host.Take(2), "Ab");
    s.host.Write("#");
    s.Key(0xE001);  // a function key ends the input too: the same field once more
    EXPECT_EQ(s.host.Take(2), "Ab");
}

TEST(ANSITermFields, MultipleAreasSendEverySelectedFieldWithLineSeparators)
{
    HostedSession s;
    ASSERT_TRUE(s.Open('q', [] {
        PutBool(Key('q', "ansi.kbdmode.xmitenter").c_str(), true);
        PutBool(Key('q', "ansi.xmitmode.blockmode.satm").c_str(), false);
        PutBool(Key('q', "ansi.xmitmode.blockmode.matm").c_str(), true);
        PutBool(Key('q', "ansi.xmitmode.blockmode.ttm").c_str(), true);
    }));
    TypeTheForm(s);
    s.Key(13);
    // Each selected node in list order: the numeric field, LF, the alphabetic field, LF, the area. Blank cells
    // and the guarded labels are never sent.
    EXPECT_EQ(s.host.Take(10), "42\nAb\nfree");
}

TEST(ANSITermFields, TheWholePageWithTheKeyAndTheEndOfBlockCharacters)
{
    HostedSession s;
    ASSERT_TRUE(s.Open('r', [] {
        PutBool(Key('r', "ansi.kbdmode.xmitenter").c_str(), true);
        PutBool(Key('r', "ansi.xmitmode.blockmode.xmitkey").c_str(), true);
        PutUnicode(Key('r', "ansi.xmitmode.blockmode.eobchars").c_str(), u"\r");
    }));
    TypeTheForm(s);
    s.Key(13);
    // SATM and TTM, as the defaults have them: every selected cell of the page (the guarded labels are not selected) with an LF at every change of
    // row, then the key (CR) and the end-of-block CR.
    std::string sent;
    ASSERT_TRUE(s.host.TakeUntil("\r\r", &sent)) << sent;
    EXPECT_EQ(sent, "42\nAb\n\nfree" + std::string(20, '\n'));
}

}  // namespace
