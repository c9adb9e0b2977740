// The terminal model against host byte streams: where the cursor and window end up, what memory holds, which
// marks, modes, straps and user keys the sequences leave, and what is reported and ignored.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "hostemu/2392/Sess2392.h"
#include "hostemu/2392/Sess2392TestKit.h"

namespace {

// A std::string, so that + can join it to literals. Keeping ESC apart also stops a following hex
// digit from being read as part of the escape: "\x1bE" would be the single value 0x1BE.
const std::string E = "\x1b";

struct StateCase {
    const char* name;
    std::string stream;
    int top, row, column;
    std::function<void(const Term2392&)> check;  // may be empty
    const char* reported = nullptr;              // a text the stream must have reported
};

TEST(Term2392, HostStreamsGiveTheirState)
{
    const StateCase cases[] = {
        {"cursor address row and column", E + "&a5r10C", 0, 5, 10, nullptr},
        {"memory row below the window moves the window to end there", E + "&a40R", 17, 23, 0,
         [](const Term2392& t) { EXPECT_EQ(t.Bottom(), 40); }},
        {"relative memory row", E + "&a33R" + E + "&a5Y" + E + "&a+2R", 10, 7, 0, nullptr},
        {"memory row above the window puts it on the top row", E + "&a50R" + E + "&a5R", 5, 0, 0, nullptr},
        {"column clamps, relative column", E + "&a200C" + E + "&a-5C", 0, 0, 74, nullptr},
        {"relative screen row is refused", E + "&a3Y" + E + "&a+2Y", 0, 3, 0, nullptr,
         "Relative address invalid for 'y'"},
        {"bad cursor letter ends the sequence", E + "&a5r3q7C", 0, 5, 0, nullptr, "bad cursor subcode - 81"},
        {"text and CR LF", "ab\r\ncd", 0, 1, 2,
         [](const Term2392& t) {
             EXPECT_EQ(MemoryText(t, 0), "ab");
             EXPECT_EQ(MemoryText(t, 1), "cd");
             EXPECT_TRUE(t.lineEndSeen == false);
         }},
        {"LF on the last window row moves the window", E + "&a23Y" + "x\n", 1, 23, 1,
         [](const Term2392& t) { EXPECT_EQ(MemoryText(t, 23), "x"); }},
        {"a character at column 79 of line 95 rolls memory up", "X" + E + "&a95R" + E + "&a79CZ", 72, 23, 0,
         [](const Term2392& t) {
             EXPECT_EQ(MemoryText(t, 0), "");                       // the X went with the old line 0
             EXPECT_EQ(t.MemoryLine(94).text[79], 'Z');
             EXPECT_EQ(MemoryText(t, 95), "");
         }},
        {"ESC C at column 79 wraps on the same row", E + "&a4y79C" + E + "C", 0, 4, 0, nullptr},
        {"ESC C at column 79 of the last row goes to row 0", E + "&a23y79C" + E + "C", 0, 0, 0, nullptr},
        {"ESC D at column 0 of row 0 goes to the last row", E + "D", 0, 23, 79, nullptr},
        {"ESC A from row 0 and ESC B from the last row", E + "A" + E + "B" + E + "B", 0, 1, 0, nullptr},
        {"BS stops at the left margin", E + "&a10C" + E + "4" + "\b\b", 0, 0, 10, nullptr},
        {"tabs within the margins, else line feed", E + "&a8C" + E + "1" + E + "&a30C" + E + "1" + "\r\t\t\t",
         0, 1, 0, [](const Term2392& t) { EXPECT_TRUE(t.TabStop(8) && t.TabStop(30)); }},
        {"back tab from the margin to the previous row's last stop",
         E + "&a8C" + E + "1" + E + "&a30C" + E + "1" + E + "&a2y0C" + E + "i", 0, 1, 30, nullptr},
        {"home down", "x" + E + "F", 72, 23, 0, nullptr},
        {"home up", E + "&a60R" + E + "H", 0, 0, 0, nullptr},
        {"roll up and down", E + "S" + E + "S" + E + "T", 1, 0, 0, nullptr},
        {"next and previous page", E + "U" + E + "U" + E + "V", 24, 0, 0, nullptr},
        {"next page from the last page", E + "&a95R" + E + "U", 95, 0, 0,
         [](const Term2392& t) { EXPECT_EQ(t.Bottom(), 95); }},
        {"insert character mode shifts the line and its marks", "abc" + E + "&a1C" + E + "&dB" + E + "&a0C" +
                                                                    E + "QX" + E + "R" + "Y",
         0, 0, 2, [](const Term2392& t) {
             EXPECT_EQ(MemoryText(t, 0), "XYbc");  // X inserted, Y overwrote the shifted a
             // ESC &dB put the mark at column 1, on the b. Inserting X at column 0 moves the text
             // and the mark one column right, so the mark stays with the b, now at column 2.
             EXPECT_EQ(MarkFlags(t, 0, 2), 0x22);
             // MarkFlags gives 0xFFFF for a column without a mark. The shift must move the mark
             // and not leave a copy behind.
             EXPECT_EQ(MarkFlags(t, 0, 1), 0xFFFF);
         }},
        {"enhancements at the cursor", E + "&dBab" + E + "&d@", 0, 0, 2,
         [](const Term2392& t) {
             // 0x22 is MK_ATTRIBUTE with enhancement 2 from the letter B. The @ gives enhancement
             // 0 but still leaves a mark, 0x20, since that mark is what ends the enhancement at
             // column 2.
             EXPECT_EQ(MarkFlags(t, 0, 0), 0x22);
             EXPECT_EQ(MarkFlags(t, 0, 2), 0x20);
         }},
        {"security enhancements", E + "&dS" + E + "C" + E + "&dsB" + E + "C" + E + "&ds@", 0, 0, 2,
         [](const Term2392& t) {
             // MK_SECURITY (0x10) joins MK_ATTRIBUTE (0x20) in all three marks. An S alone has
             // enhancement 0, sB adds 2 to make 0x32, and s@ is back at 0x30. ESC C steps one
             // column between them, because a second mark at the same column would replace the
             // first.
             EXPECT_EQ(MarkFlags(t, 0, 0), 0x30);
             EXPECT_EQ(MarkFlags(t, 0, 1), 0x32);
             EXPECT_EQ(MarkFlags(t, 0, 2), 0x30);
         }},
        {"a field start with a constant type", E + "[" + E + "&e7E", 0, 0, 0,
         [](const Term2392& t) { EXPECT_EQ(MarkFlags(t, 0, 0), 0x2060); }},
        {"field types: numeric with justify, permanent modified", E + "[" + E + "&e10ejP", 0, 0, 0,
         [](const Term2392& t) { EXPECT_EQ(MarkFlags(t, 0, 0), 0x0040 | 0x1000 | 0x0100 | 0x0200 | 0x0020); }},
        {"field type 4 is reported and ignored", E + "&e4E", 0, 0, 0,
         [](const Term2392& t) { EXPECT_EQ(MarkFlags(t, 0, 0), 0xFFFF); }, "unknown &e command - ignored (34)"},
        {"a field end replaces a field start", E + "[" + E + "]", 0, 0, 0,
         [](const Term2392& t) { EXPECT_EQ(MarkFlags(t, 0, 0), 0x0080); }},
        {"modes and straps", E + "&k1b1a0L" + E + "&s1d1G", 0, 0, 0,
         [](const Term2392& t) {
             // The modes start at L and R, 0x0088. 1b and 1a add 0x0002 and 0x0001, and 0L takes
             // 0x0080 away, which leaves 0x000B. A lower-case letter continues the list and the
             // upper-case one ends it.
             EXPECT_EQ(t.ModeFlags(), 0x0008 | 0x0002 | 0x0001);
             // 1d sets SF_PAGE (0x0008) and 1G sets SF_INHIBIT_HANDSHAKE (0x0010).
             EXPECT_EQ(t.Straps(), 0x0018);
         }},
        {"block mode on and off", E + "&k1B" + E + "&k0B", 0, 0, 0,
         [](const Term2392& t) { EXPECT_FALSE(t.BlockMode()); }},
        {"send cursor", E + "&x1C", 0, 0, 0, [](const Term2392& t) { EXPECT_TRUE(t.sendCursor); }},
        {"a strap that is no letter is reported", E + "&s1[", 0, 0, 0, nullptr, "ESC &s, 91"},
        {"the init string of the terminal description", E + "&s1A" + E + "<" + E + "&k0\\", 0, 0, 0,
         [](const Term2392& t) {
             // Strap A is set by the first sequence. The two after it are only reported: 92 is the
             // code of the backslash, which names no mode, so L and R stay as they were.
             EXPECT_EQ(t.Straps(), 0x0001);
             EXPECT_EQ(t.ModeFlags(), Term2392::KF_DEFAULT);
         },
         "ESC &k, 92"},
        {"a user key", E + "&f2k0a5d3LCLEARxyz" + "!", 0, 0, 1,
         [](const Term2392& t) {
             // The host counts keys from 1 and the model from 0, so &f2k fills Key(1).
             const Term2392::UserKey& k = t.Key(1);
             // 5d and 3L announce five label bytes and three string bytes after the final letter:
             // CLEAR, padded with blanks to 16, then xyz. The ! is the ninth byte and the first to
             // be displayed.
             EXPECT_EQ(std::string(k.label, 16), "CLEAR           ");
             EXPECT_EQ(std::string(reinterpret_cast<const char*>(k.string), k.length), "xyz");
             EXPECT_EQ(k.attribute, 0);
             EXPECT_EQ(MemoryText(t, 0), "!");  // the data is not displayed
         }},
        {"a user key string of length 0 is kept, a missing one emptied", E + "&f3k0L" + E + "H" + E + "&f4k2dAbcd",
         0, 0, 1,
         [](const Term2392& t) {
             // A length of 0 keeps the string the key had, here the initial ESC r of the third
             // key. The second sequence gives no L at all, and that empties the string of key 4.
             EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.Key(2).string), t.Key(2).length), "\x1br");
             EXPECT_EQ(t.Key(3).length, 0);
             EXPECT_EQ(std::string(t.Key(3).label, 16), "bc              ");  // 'A' ended the list
             // 2d takes only b and c as the label, so the d is ordinary text.
             EXPECT_EQ(MemoryText(t, 0), "d");
         }},
        {"a user key other than 1 to 8 changes nothing", E + "&f9k1d1Labc", 0, 0, 1,
         [](const Term2392& t) {
             // Key 9 does not exist, yet its two announced bytes, a and b, are still consumed;
             // only the c reaches the screen, hence column 1. Length 2 is that of each key's
             // initial string.
             for (int k = 0; k < 8; ++k) {
                 EXPECT_EQ(t.Key(k).length, 2);
             }
         }},
        {"ESC ) and its terminator are consumed", E + ")A" + "b", 0, 0, 1,
         [](const Term2392& t) { EXPECT_EQ(MemoryText(t, 0), "b"); }},
        {"ESC &j announces data that is dropped", E + "&j3LabcZ", 0, 0, 1,
         [](const Term2392& t) { EXPECT_EQ(MemoryText(t, 0), "Z"); }},
        {"unknown escapes are reported", E + "<" + E + "&Z" + "q", 0, 0, 1,
         [](const Term2392& t) { EXPECT_EQ(MemoryText(t, 0), "q"); }, "Command 'ESC - <'"},
        {"ESC * s 0xFA is consumed without a request", E + "*s\xfa", 0, 0, 0,
         [](const Term2392& t) { EXPECT_EQ(t.Pending(), 0); }, "Sequence 'ESC * s 0xfa' ignored"},
        {"memory lock keeps the top lines on screen", "L0\r\nL1" + E + "&a1Y" + E + "l" + E + "&a23Y" + "\n", 1,
         23, 2,
         [](const Term2392& t) {
             // ESC l locks the lines above the cursor, and with the cursor on row 1 that is one
             // line.
             EXPECT_EQ(t.LockedLines(), 1);
             EXPECT_EQ(MemoryText(t, 1), "L0");  // the locked line travelled with the window top
             // The line feed on row 23 moves the top from 0 to 1. The locked L0 has to stay on the
             // top row, so it changes places with L1, which ends up above the window.
             EXPECT_EQ(MemoryText(t, 0), "L1");
         }},
        {"clear to end of line and of memory", "abcdef\r\nghi" + E + "&a0y3C" + E + "K" + E + "&a1y1C" + E + "J",
         0, 1, 1,
         [](const Term2392& t) {
             EXPECT_EQ(MemoryText(t, 0), "abc");
             EXPECT_EQ(MemoryText(t, 1), "g");
         }},
        {"insert and delete lines", "a\r\nb\r\nc" + E + "&a1Y" + E + "L" + "x" + E + "&a0Y" + E + "M", 0, 0, 0,
         [](const Term2392& t) {
             // ESC L and ESC M also take the cursor to column 0. &a1Y leaves it at column 1, after
             // the c, yet the x lands at the start of the line.
             EXPECT_EQ(MemoryText(t, 0), "x");
             EXPECT_EQ(MemoryText(t, 1), "b");
             EXPECT_EQ(MemoryText(t, 2), "c");
         }},
        {"delete character keeps an enhancement that has no mark beside it",
         "ab" + E + "&dBcd" + E + "&a2C" + E + "P", 0, 0, 2,
         [](const Term2392& t) {
             EXPECT_EQ(MemoryText(t, 0), "abd");
             // The mark at column 2 belonged to the deleted c. The d that moves in from column 3
             // has no mark of its own, so the old one stays and the d keeps its enhancement.
             EXPECT_EQ(MarkFlags(t, 0, 2), 0x22);
         }},
        {"format mode: tab goes to the next field start, wrapping in the window",
         E + "&a5C" + E + "[" + E + "&a10C" + E + "]" + E + "&a2y20C" + E + "[" + E + "&a3y0C" + E + "W" + E +
             "&a2y30C" + "\t",
         0, 0, 5, nullptr},
        {"format mode: ESC L, ESC M do nothing; ESC K outside a field does nothing",
         "abc" + E + "&a3C" + E + "[" + "de" + E + "]" + "fg" + E + "W" + E + "&a0y0C" + E + "L" + E + "M" + E +
             "K",
         0, 0, 0, [](const Term2392& t) { EXPECT_EQ(MemoryText(t, 0), "abcdefg"); }},
        {"format mode: ESC K clears the field to its end", "abc" + E + "&a3C" + E + "[" + "defg" + E + "]" + "hi" +
                                                               E + "W" + E + "&a4C" + E + "K",
         0, 0, 4, [](const Term2392& t) { EXPECT_EQ(MemoryText(t, 0), "abcd   hi"); }},
        {"format mode: delete character stays in the field", "ab" + E + "[" + "cdef" + E + "]" + "gh" + E + "W" +
                                                                  E + "&a3C" + E + "P",
         0, 0, 3, [](const Term2392& t) { EXPECT_EQ(MemoryText(t, 0), "abcef gh"); }},
        {"format mode: ESC J empties only unprotected fields", "ab" + E + "[" + "cd" + E + "]" + "ef\r\n" + E + "[" +
                                                                   "gh" + E + "]" + "ij" + E + "W" + E + "J",
         0, 0, 2,
         [](const Term2392& t) {
             // Only cd and gh lie between a field start and a field end. Text outside the fields
             // stays in its columns, so ef still begins at column 4 and ij at column 2.
             EXPECT_EQ(MemoryText(t, 0), "ab  ef");
             EXPECT_EQ(MemoryText(t, 1), "  ij");
         }},
        {"home down in format mode goes to the last line ending in a field start",
         E + "&a30R" + E + "&a70C" + E + "[" + E + "W" + E + "F", 30, 0, 70, nullptr},
        {"the alternate set is exchanged and a character switches back", E + "&a5y7C" + E + "j" + E + "&a3Y" + "x",
         0, 5, 8,
         [](const Term2392& t) {
             EXPECT_FALSE(t.alternateInUse);
             // &a3Y moved the cursor of the alternate set, so the x goes to row 5, column 7, where
             // the first set had been left.
             EXPECT_EQ(MemoryText(t, 3), "");
             EXPECT_EQ(MemoryText(t, 5), "       x");  // the set switched back before the character was written
         }},
        {"record mode swallows up to LF, the end character, LF", "A" + E + "&p13p20C" + "xyz\n\r\nB", 0, 0, 2,
         [](const Term2392& t) {
             // After the sequence, xyz and its LF are swallowed, then the CR (code 13, as in 13p)
             // and the LF behind it. The B is displayed right after the A.
             EXPECT_EQ(MemoryText(t, 0), "AB");
             EXPECT_EQ(t.RecordState(), 0);
         },
         "Record Mode"},
        {"reset", "abc" + E + "&k1B" + E + "&s1D" + E + "&a5y6C" + E + "E", 0, 0, 0,
         [](const Term2392& t) {
             EXPECT_EQ(MemoryText(t, 0), "");
             EXPECT_EQ(t.ModeFlags(), Term2392::KF_DEFAULT);
             EXPECT_EQ(t.Straps(), 0);
         }},
        {"bell", "\a", 0, 0, 0, [](const Term2392& t) { EXPECT_TRUE(t.bellPending); }},
        {"control bytes outside the accepted set are dropped", std::string("a\x01\x02\x0b\x0c\x0e\x1c\x1f" "b"), 0, 0,
         2, [](const Term2392& t) { EXPECT_EQ(MemoryText(t, 0), "ab"); }},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig2392 rig;
        rig.Feed(c.stream);
        EXPECT_EQ(rig.t.Top(), c.top);
        EXPECT_EQ(rig.t.Row(), c.row);
        EXPECT_EQ(rig.t.Column(), c.column);
        // The window ends at the last memory line at the latest. After a next page from top 72 the
        // top is 95, and so is the bottom, not 118: the window is then one line high.
        EXPECT_EQ(rig.t.Bottom(), std::min(rig.t.Top() + 23, 95));
        if (c.check) {
            c.check(rig.t);
        }
        if (c.reported) {
            // Only a part of the report has to match. On failure the whole debug text is printed,
            // to show what was reported instead.
            EXPECT_NE(rig.debug.text.find(c.reported), std::string::npos) << rig.debug.text;
        }
        EXPECT_TRUE(rig.link.sent.empty()) << "no straps: nothing is answered without DC1";
    }
}

TEST(Term2392, UserKeysStartAsTheTerminalsOwn)
{
    Rig2392 rig;
    for (int k = 0; k < 8; ++k) {
        const Term2392::UserKey& key = rig.t.Key(k);
        EXPECT_EQ(key.attribute, 2);
        // Three blanks, f, the digit and eleven blanks fill the 16 label bytes, which have no
        // terminating 0; that is why the length is given when the string is built.
        EXPECT_EQ(std::string(key.label, 16), std::string("   f") + static_cast<char>('1' + k) + "           ");
        // The keys send ESC p to ESC w in order: index 0 gives p and index 7 gives w.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(key.string), key.length),
                  std::string("\x1b") + static_cast<char>('p' + k));
    }
}

}  // namespace
