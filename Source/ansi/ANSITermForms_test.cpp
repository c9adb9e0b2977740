// Host-defined forms in a running session against the loopback recorder host: the download, the form on a
// cleared screen with the host stream held back, the keys that fill it, the reply the host receives, the
// error reports, and a view-only form that the next host data closes.
#include "ansi/ANSITermTestSupport.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "foundation/console/oslConsoleTask.h"

using namespace ansitest;

namespace {

const std::string ESC = "\x1b";
const std::string CSI8 = "\x9b";  // the replies' control sequence introducer, as the transmit charset sends it

// CSI > Pn f and the definition.
std::string Download(const std::string& definition)
{
    return ESC + "[>" + std::to_string(definition.size()) + "f" + definition;
}

std::string Reply(const std::string& text, int function = 0)
{
    return CSI8 + ">" + std::to_string(text.size()) + (function != 0 ? ";" + std::to_string(function) : "") + "f" +
           text;
}

const std::string kOrder = "ORDER::{title:0:0:0::Order}:{qty:2:5:4:EM}:{item:3:5:10:E}:{code:4:5:3:EX}";

TEST(ANSITermForms, TheFormHoldsTheHostBackUntilTheUserSubmitsIt)
{
    HostedSession s;
    ASSERT_TRUE(s.Open('F'));
    s.host.Write("before" + Download(kOrder) + "AFTER");
    ASSERT_TRUE(s.WaitForRow(4, "     ..........")) << s.Row(4);
    EXPECT_EQ(s.Row(1), "Order");
    EXPECT_EQ(s.Row(3), "     ....");
    EXPECT_EQ(s.Row(5), "     ...");
    s.Keys(u"4x2");  // the digits-only field refuses the letter
    ASSERT_TRUE(s.WaitForRow(3, "     42..")) << s.Row(3);
    s.Key(0xE076);   // Down: the next input field
    s.Keys(u"BOLTS");
    ASSERT_TRUE(s.WaitForRow(4, "     BOLTS.....")) << s.Row(4);
    EXPECT_EQ(s.Row(1), "Order") << "the host's text waits while the form is shown";
    s.Key(13);
    // The cursor stood after BOLTS: row 3, column 10 (0-based); the changed fields, the current one with its
    // cursor index.
    const std::string expected = Reply("ORDER:3:10::{qty:42}:{item:BOLTS:5}");
    EXPECT_EQ(s.host.Take(expected.size()), expected);
    // The screen under the form comes back and the held host data follows.
    ASSERT_TRUE(s.WaitForRow(1, "beforeAFTER")) << s.Row(1);
    EXPECT_EQ(s.Row(3), "");

    // Recalled, the form shows its input fields empty; the X field submits when its last cell is typed, with a
    // function key's code once one was used.
    s.host.Write(Download("ORDER:R"));
    ASSERT_TRUE(s.WaitForRow(3, "     ....")) << s.Row(3);
    EXPECT_EQ(s.Row(4), "     ..........");
    s.Keys(u"7");
    s.Key(0xE07A);  // Shift+Down: the last input field
    s.Keys(u"AB");
    ASSERT_TRUE(s.WaitForRow(5, "     AB.")) << s.Row(5);
    s.Key(0xE005);  // F5
    const std::string f5 = Reply("ORDER:4:7::{qty:7}:{code:AB:2}", 5);
    EXPECT_EQ(s.host.Take(f5.size()), f5);
    s.host.Write(Download("ORDER:R"));
    ASSERT_TRUE(s.WaitForRow(5, "     ...")) << s.Row(5);
    s.Key(0xE07A);
    s.Keys(u"XYZ");
    const std::string auto_ = Reply("ORDER:4:7::{code:XYZ:2}", 5);
    EXPECT_EQ(s.host.Take(auto_.size()), auto_);
}

TEST(ANSITermForms, BadDefinitionsGetTheErrorReportAndOtherParametersAreNoDownload)
{
    HostedSession s;
    ASSERT_TRUE(s.Open('G'));
    const struct {
        std::string definition;
        int error;
    } cases[] = {{"ORDER", 4}, {"ORDER::{a:1:2}", 12}, {"ORDER::{a:1:1:0}", 13}, {"NOPE:R", 14}, {":E", 3}};
    for (const auto& c : cases) {
        s.host.Write(Download(c.definition));
        const std::string report = CSI8 + ">0;" + std::to_string(c.error) + "f";
        EXPECT_EQ(s.host.Take(report.size()), report) << c.definition;
    }
    // Not a download: the characters after the sequence are host text.
    s.host.Write(ESC + "[>0f" + "zero " + ESC + "[>8192f" + "big " + ESC + "[>1;2f" + "two");
    ASSERT_TRUE(s.WaitForRow(1, "zero big two")) << s.Row(1);
    s.Key('k');
    EXPECT_EQ(s.host.Take(1), "k");
}

TEST(ANSITermForms, AViewOnlyFormClosesOnTheNextHostData)
{
    HostedSession s;
    ASSERT_TRUE(s.Open('H'));
    s.host.Write("under");
    ASSERT_TRUE(s.WaitForRow(1, "under"));
    s.host.Write(Download("INFO:V:{msg:5:5:0::Please wait}:{in:7:5:3:E}"));
    ASSERT_TRUE(s.WaitForRow(6, "     Please wait")) << s.Row(6);
    EXPECT_EQ(s.Row(8), "") << "a view-only form has no input fields";
    s.Keys(u"abc");  // ignored
    s.Key(13);
    s.host.Write("!");
    ASSERT_TRUE(s.WaitForRow(1, "under!")) << s.Row(1);
    EXPECT_EQ(s.Row(6), "");
    s.Key('k');
    EXPECT_EQ(s.host.Take(1), "k") << "no reply was sent for the view-only form";
}

TEST(ANSITermForms, ASessionEndsWhileItsFormHoldsTheHostBack)
{
    HostedSession s;
    ASSERT_TRUE(s.Open('I'));
    s.host.Write(Download(kOrder) + "held");
    ASSERT_TRUE(s.WaitForRow(4, "     ..........")) << s.Row(4);
    ASSERT_TRUE(WaitFor([&] {
        oslMutexLock lock(s.term->SessionMutex());
        return s.term->FormShown();
    }));
    EXPECT_EQ(s.term->End(), OSL_OK) << "the host thread waiting on the form did not end";
    EXPECT_FALSE(s.term->IsRunning());
}

}  // namespace
