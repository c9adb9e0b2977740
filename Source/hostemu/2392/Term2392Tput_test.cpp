// The sequences a host really sends to an HP 2392: what tput writes for TERM=hp2392 (captured by the test
// fixture from the terminal description, never copied into the test), each applied to the model.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "hostemu/2392/Sess2392.h"
#include "hostemu/2392/Sess2392TestKit.h"

namespace {

// The captured output of one capability ("cup 5 10" is the file cup_5_10); the test fails without it.
std::string Cap(const std::string& name)
{
    const char* dir = std::getenv("OLV_HP2392_TPUT_DIR");
    EXPECT_TRUE(dir && *dir) << "OLV_HP2392_TPUT_DIR is not set (the tput fixture did not run)";
    // EXPECT_TRUE records the failure and lets the function run on, so this return is what keeps a
    // null or empty directory out of the path built below.
    if (!dir || !*dir) {
        return std::string();
    }
    // The directory must be an absolute path with forward slashes, as it is joined straight onto
    // the drive letter. Binary mode keeps CR, LF and control bytes as they were captured.
    std::ifstream in(std::string("Z:") + dir + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << "no capture of " << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is a function and not a string, so Cap runs inside the loop and a missing capture is
// reported under the name of its case. The row is a screen row, counted from the top of the
// window.
struct TputCase {
    const char* name;
    std::function<std::string()> stream;
    int row, column;
    std::function<void(const Term2392&)> check;
};

TEST(Term2392Tput, CapabilitiesOfTheTerminalDescription)
{
    // Each case starts at row 0, column 0. In the first, cup_5_10 goes to row 5, column 10, and
    // the A written there moves the cursor on to column 11.
    const TputCase cases[] = {
        {"cup puts the cursor at row and column", [] { return Cap("cup_5_10") + "A"; }, 5, 11,
         [](const Term2392& t) { EXPECT_EQ(t.MemoryLine(5).text[10], 'A'); }},
        {"clear empties memory and homes", [] { return "abc\r\ndef" + Cap("clear"); }, 0, 0,
         [](const Term2392& t) {
             EXPECT_EQ(MemoryText(t, 0), "");
             EXPECT_EQ(MemoryText(t, 1), "");
         }},
        {"el clears to the end of the line", [] { return "abcdef\r\nxyz" + Cap("cup_0_2") + Cap("el"); }, 0, 2,
         [](const Term2392& t) {
             // The cursor stands on the c at column 2, which is cleared too: el takes c to f and
             // leaves the next line alone, while ed in the next case empties that line as well.
             EXPECT_EQ(MemoryText(t, 0), "ab");
             EXPECT_EQ(MemoryText(t, 1), "xyz");
         }},
        {"ed clears to the end of memory", [] { return "abcdef\r\nxyz" + Cap("cup_0_2") + Cap("ed"); }, 0, 2,
         [](const Term2392& t) {
             EXPECT_EQ(MemoryText(t, 0), "ab");
             EXPECT_EQ(MemoryText(t, 1), "");
         }},
        {"standout and underline with their ends", [] { return Cap("smso") + "ab" + Cap("rmso") + Cap("smul") + "c" + Cap("sgr0"); },
         0, 3,
         [](const Term2392& t) {
             // 0x22 is MK_ATTRIBUTE (0x20) with enhancement 2, and 0x24 the same with enhancement
             // 4. The 0x20 at column 3 is a mark with enhancement 0, which ends the underline
             // after the c.
             EXPECT_EQ(MarkFlags(t, 0, 0), 0x22);
             EXPECT_EQ(MarkFlags(t, 0, 2), 0x24);  // rmso then smul at the same column: the last one holds
             EXPECT_EQ(MarkFlags(t, 0, 3), 0x20);
         }},
        {"cursor up, down, right, left", [] { return Cap("cup_5_10") + Cap("cuu1") + Cap("cuu1") + Cap("cud1") + Cap("cuf1") + Cap("cub1") + Cap("cub1"); },
         4, 9, nullptr},
        {"insert and delete lines", [] { return "a\r\nb\r\nc" + Cap("cup_1_0") + Cap("il1") + "x" + Cap("cup_0_0") + Cap("dl1"); },
         0, 0,
         [](const Term2392& t) {
             EXPECT_EQ(MemoryText(t, 0), "x");
             EXPECT_EQ(MemoryText(t, 1), "b");
         }},
        {"delete and insert characters", [] { return "abcd" + Cap("cup_0_1") + Cap("dch1") + Cap("smir") + "XY" + Cap("rmir") + "Z"; },
         0, 4, [](const Term2392& t) { EXPECT_EQ(MemoryText(t, 0), "aXYZd"); }},
        {"tab and back tab over the stops", [] { return "\x1b" "3" + Cap("hpa_20") + "\x1b" "1" + Cap("hpa_0") + Cap("ht") + "t" + Cap("cbt"); },
         0, 20, [](const Term2392& t) { EXPECT_EQ(t.MemoryLine(0).text[20], 't'); }},
        {"column and row addresses", [] { return Cap("hpa_20") + Cap("vpa_7"); }, 7, 20, nullptr},
        {"keypad transmit sets and clears strap A", [] { return Cap("smkx"); }, 0, 0,
         [](const Term2392& t) { EXPECT_EQ(t.Straps(), Term2392::SF_A); }},
        {"keypad local", [] { return Cap("smkx") + Cap("rmkx"); }, 0, 0,
         [](const Term2392& t) { EXPECT_EQ(t.Straps(), 0); }},
        {"the init string", [] { return Cap("is2") + "ok"; }, 0, 2,
         [](const Term2392& t) {
             EXPECT_EQ(t.Straps(), Term2392::SF_A);
             EXPECT_EQ(t.ModeFlags(), Term2392::KF_DEFAULT);
             EXPECT_EQ(MemoryText(t, 0), "ok");
         }},
        {"bell", [] { return Cap("bel"); }, 0, 0, [](const Term2392& t) { EXPECT_TRUE(t.bellPending); }},
        {"index at the bottom moves the window", [] { return Cap("cup_23_0") + Cap("ind"); }, 23, 0,
         [](const Term2392& t) { EXPECT_EQ(t.Top(), 1); }},
    };
    for (const TputCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case, so no straps, marks or tab stops carry over from the one
        // before.
        Rig2392 rig;
        rig.Feed(c.stream());
        EXPECT_EQ(rig.t.Row(), c.row);
        EXPECT_EQ(rig.t.Column(), c.column);
        // A case with nullptr has an empty function, and calling that would throw
        // std::bad_function_call.
        if (c.check) {
            c.check(rig.t);
        }
        EXPECT_TRUE(rig.link.sent.empty());
    }
}

}  // namespace
