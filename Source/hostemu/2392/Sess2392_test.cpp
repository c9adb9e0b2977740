// The host session: the replies to the host's requests and their order under each strap setting (the DC1/DC2
// ladder, status, cursor sense, identification), the five transmissions of the display, the function keys,
// the showing of the display, the read queue, and damaged or overlong host input.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "hostemu/2392/Sess2392.h"
#include "hostemu/2392/Sess2392TestKit.h"

namespace {

using Replies = std::vector<std::string>;

// Strings rather than literals, so that + joins them, and so that a hex escape cannot run on into
// a following letter: "\x1b" written directly before an "a" would be read as one longer escape.
const std::string E = "\x1b";
const std::string RS = "\x1e";
const std::string US = "\x1f";
const std::string DC1 = "\x11";
const std::string DC2 = "\x12";
const std::string GH = E + "&s1g1H";  // inhibit handshake and inhibit DC2
// Both parts are needed: block mode alone sends the cursor line, and the D strap turns that into a
// page ended by the block separator.
const std::string BLOCK_PAGE = E + "&k1B" + E + "&s1D";

// A memory line as the host reads it in a page transmission: 80 positions, empty ones as blanks.
std::string Line80(const std::string& text)
{
    // Longer text would be cut to 80. Cases that have already spelled out the start of a line take
    // the rest with substr: six characters sent leave substr(6), which is 74 blanks.
    std::string s = text;
    s.resize(80, ' ');
    return s;
}

// One exchange with a fresh session. Each block is processed before the next is fed, so a DC1 in a
// block of its own stands for one host prompt.
struct ReplyCase {
    const char* name;
    std::vector<std::string> blocks;  // host data blocks, in order
    Replies replies;                  // every send to the host, in order
    bool sendCr = false;
};

TEST(Sess2392, RequestsAreAnsweredByStrapAndMode)
{
    const ReplyCase cases[] = {
        // Without straps the terminal waits for the host's DC1 prompt.
        {"primary status waits for DC1", {E + "^", DC1}, {E + "\\4008020\r"}},
        {"primary status at once with G and H", {GH + E + "^"}, {E + "\\40<8020\r"}},
        {"primary status shows straps, modes and what else is pending",
         {E + "&s1a1D" + E + "&k1c1A" + E + "&p^" + E + "^", DC1}, {E + "\\490=021\r\n"}},
        {"the status order after DC1: primary, secondary, device, cursor, one per DC1",
         {E + "a" + E + "&p^" + E + "~" + E + "^", DC1, DC1, DC1, DC1, DC1},
         {E + "\\4008921\r", E + "|0400000\r", E + "p4080\r", E + "&a000c000R\r"}},
        {"cursor sense absolute and relative", {E + "&a33R" + E + "&a3y7C" + GH + E + "a" + E + "`"},
         {E + "&a007c013R\r", E + "&a007c003Y\r"}},
        {"identification", {E + "*s^", DC1}, {"2392A\r"}},
        {"identification with G and H, and in block page mode", {GH + BLOCK_PAGE + E + "*s^"}, {"2392A" + RS}},
        {"G alone: every request needs DC2 first", {E + "&s1G" + E + "^", DC1, DC1}, {DC2 + "\r", E + "\\40480" "20\r"}},
        {"DC2 in block page mode has no CR", {E + "&s1G" + BLOCK_PAGE + E + "~", DC1, DC1}, {DC2, E + "|0400000" + RS}},
        {"ESC d in character mode sends the cursor line from the left margin",
         {"  hello\r" + E + "&a2C" + E + "d", DC1}, {"  hello\r"}},
        {"ESC d with auto line feed", {E + "&k1A" + "abc" + E + "d", DC1}, {"abc\r\n"}},
        {"PASSTHRU ends with the block separator", {"PASSTHRU data"}, {RS}},
        {"DC1 with nothing pending sends nothing", {DC1 + "x" + DC1}, {}},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case, because straps, modes and pending requests last from block to
        // block.
        Rig2392 rig;
        rig.cfg.sendCr = c.sendCr;
        for (const std::string& block : c.blocks) {
            rig.Feed(block);
        }
        // Compares the separate sends, not just the joined bytes: a DC2 and the reply it announces
        // must not go out as one.
        EXPECT_EQ(rig.link.sent, c.replies);
        EXPECT_EQ(rig.t.ReplyLength(), 0);
    }
}

// The transmissions of Enter and ESC d, each mode with what it reads of memory.
TEST(Sess2392, TransmissionsByMode)
{
    const std::string fields =
        "ab" + E + "[" + "cd" + E + "]" + "ef" + E + "&a1y3C" + E + "[" + "g" + E + "]" + "\r\n" + E + "[" + E + "]";
    const ReplyCase cases[] = {
        {"block page, format mode: the unprotected fields from the cursor with field separators",
         {fields + BLOCK_PAGE + E + "W" + GH + E + "d"}, {"cd" + US + "g" + RS}},
        {"block page, format mode with H starts at home", {fields + BLOCK_PAGE + GH + E + "W" + E + "&a1y5C" + E + "d"},
         {"cd" + US + "g" + RS}},
        {"block page, format mode: a block separator in memory ends it",
         {"ab" + E + "[" + "c" + RS + "d" + E + "]" + "-" + E + "[" + "e" + E + "]" + BLOCK_PAGE + E + "W" + GH + E + "d"},
         {"c" + RS}},
        {"block page, no format: lines to the end of memory with the mark escapes",
         {E + "&a94R" + "ab" + E + "&dJ" + "cd" + E + "&ds@" + "e" + E + "[" + "f" + E + "]" + "\r\nlast" + E + "&a94r0C" +
          BLOCK_PAGE + E + "d", DC1},
         {"ab" + E + "&dJ" + "cd" + E + "&dS" + "e" + E + "[" + "f" + E + "]" + Line80("").substr(6) + "\r\n" +
          Line80("last") + RS}},
        {"block page, no format: the security escape with an enhancement",
         {E + "&a95R" + E + "&dsB" + "x" + RS + BLOCK_PAGE + E + "&a0C" + E + "d", DC1}, {E + "&dsBx" + RS}},
        {"block line mode: the cursor line from the cursor column, on DC1",
         {E + "&k1B" + "one two" + E + "&a4C" + E + "d", DC1}, {"two\r"}},
        {"block line mode with H: from column 0, a block separator ends the line",
         {E + "&k1B" + E + "&s1H" + "one" + RS + "two" + E + "&a5C" + E + "d", DC1}, {"one" + RS + "\r"}},
        {"character mode with margins: from the left margin", {"0123456789" + E + "&a3C" + E + "4" + E + "d", DC1},
         {"3456789\r"}},
        {"character format mode: the field from the cursor, then the cursor moves to its end",
         {"ab" + E + "[" + "cdef" + E + "]" + "gh" + E + "W" + E + "&a3C" + E + "d", DC1}, {"def\r"}},
        {"format mode outside a field goes to the next field",
         {"ab" + E + "&a5C" + E + "[" + "xyz" + E + "]" + E + "W" + E + "&a0C" + E + "d", DC1}, {"xyz\r"}},
        {"format mode with no field after the cursor: block separator and CR",
         {"ab" + E + "[" + "c" + E + "]" + E + "W" + E + "&a6C" + E + "d", DC1}, {RS + "\r"}},
        {"send cursor puts the cursor position first", {E + "&x1C" + "ab" + E + "d", DC1}, {E + "&a002c000Rab\r"}},
        {"the alternate display of the user keys sends the key definitions",
         {E + "&f2k1a3d1LKEYz" + E + "j" + E + "&a5Y" + E + "d", DC1},
         {E + "&f2k1a16d001LKEY             z\r\n"}},
        {"the key definitions in block page mode, from the cursor row's key to key 8",
         {BLOCK_PAGE + E + "j" + E + "&a24R" + E + "&a23Y" + GH + E + "d"},
         {E + "&f6k2a16d002L   f6           " + E + "u\r\n" + E + "&f7k2a16d002L   f7           " + E + "v\r\n" + E +
          "&f8k2a16d002L   f8           " + E + "w\r\n" + RS}},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig2392 rig;
        for (const std::string& block : c.blocks) {
            rig.Feed(block);
        }
        EXPECT_EQ(rig.link.sent, c.replies);
    }
}

TEST(Sess2392, CharacterFormatTransmissionLeavesTheCursorAtTheFieldEnd)
{
    Rig2392 rig;
    rig.Feed("ab" + E + "[" + "cdef" + E + "]" + "gh" + E + "W" + E + "&a3C" + E + "d");
    rig.Feed(DC1);
    // The field cdef covers columns 2 to 5. The reply def starts at column 3, and the cursor ends
    // on column 6, just behind the field.
    EXPECT_EQ(rig.t.Column(), 6);
}

// One key press between host data: setup brings the session into its mode, and after holds the
// prompts that follow the key. The function key number has no effect when the request is Enter.
struct KeyCase {
    const char* name;
    std::string setup;           // host data before the key
    uint16_t request;            // XP_ENTER or XP_FUNCTION_KEY
    uint8_t functionKey;
    std::vector<std::string> after;  // host data after the key, block by block
    Replies replies;
    bool sendCr = false;
};

TEST(Sess2392, KeysAndTheHandshakeLadder)
{
    // The first two cases differ only in when the prompt comes: a DC1 already given in the setup
    // lets DC2 go with the key itself, so a single later DC1 brings the line. The CR after the
    // text returns the cursor to column 0, from where line mode without H sends. Function keys in
    // character mode do not wait for a prompt, so the DC1 after them must bring nothing more. The
    // unknown key 42 sends nothing, not even the cursor position that was asked for.
    const KeyCase cases[] = {
        {"block mode without straps: DC1, DC2 with CR, DC1, then the line", E + "&k1B" + "data\r", Term2392::XP_ENTER, 0,
         {DC1, DC1}, {DC2 + "\r", "data\r"}},
        {"block mode, the host prompted first: DC2 at once", E + "&k1B" + "data\r" + DC1, Term2392::XP_ENTER, 0, {DC1},
         {DC2 + "\r", "data\r"}},
        {"block page mode without straps: DC2 alone, then the page", E + "&a95R" + "pg" + E + "&a0C" + BLOCK_PAGE,
         Term2392::XP_ENTER, 0, {DC1, DC1}, {DC2, "pg" + Line80("").substr(2) + RS}},
        {"block mode with H: the line goes at once", E + "&k1B" + E + "&s1H" + "now\r", Term2392::XP_ENTER, 0, {},
         {"now\r"}},
        {"block mode with G: DC2 on the first DC1, the line on the next", E + "&k1B" + E + "&s1G" + "g\r",
         Term2392::XP_ENTER, 0, {DC1, DC1},
         {DC2 + "\r", "g\r"}},
        {"function key in character mode goes at once", "", Term2392::XP_FUNCTION_KEY, 1, {DC1}, {E + "p"}},
        {"function key with CR configured, auto line feed", E + "&k1A", Term2392::XP_FUNCTION_KEY, 3, {DC1},
         {E + "r\r\n"}, true},
        {"function key with G and H goes at once", GH, Term2392::XP_FUNCTION_KEY, 8, {}, {E + "w"}},
        {"function key I and V", GH, Term2392::XP_FUNCTION_KEY, 'V', {}, {E + "V"}},
        {"a redefined key sends its string", GH + E + "&f4k0d2LAB", Term2392::XP_FUNCTION_KEY, 4, {}, {"AB"}},
        {"function key in block page mode needs DC2 and ends with the block separator", BLOCK_PAGE,
         Term2392::XP_FUNCTION_KEY, 2, {DC1, DC1}, {DC2, E + "q" + RS}},
        {"an unknown function key sends nothing", GH + E + "&x1C", Term2392::XP_FUNCTION_KEY, 42, {}, {}},
        {"send cursor before a function key", GH + E + "&x1C" + E + "&a2y9C", Term2392::XP_FUNCTION_KEY, 1, {},
         {E + "&a009c002R" + E + "p"}},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig2392 rig;
        rig.cfg.sendCr = c.sendCr;
        rig.Feed(c.setup);
        // Set after the setup, so that an unlock found below cannot stem from the setup data.
        rig.t.keyboardLocked = true;  // as the response converter leaves it
        rig.Key(c.request, c.functionKey);
        for (const std::string& block : c.after) {
            rig.Feed(block);
        }
        EXPECT_EQ(rig.link.sent, c.replies);
        // A key that sends nothing has no reply to unlock the keyboard, so the lock is not checked
        // for it.
        if (!c.replies.empty()) {
            EXPECT_FALSE(rig.t.keyboardLocked) << "the reply to a key unlocks the keyboard";
        }
        // Holds for the unknown key too: its request is dropped and does not wait for a later DC1.
        EXPECT_EQ(rig.t.Pending(), 0);
    }
}

TEST(Sess2392, DisplayIsShownAtOnceInBlockModeAndAfterTheTimerInCharacterMode)
{
    Rig2392 rig;
    rig.Feed("one");
    rig.Feed("two");
    EXPECT_EQ(rig.link.timerStarts, 1) << "a second block within the time does not start it again";
    EXPECT_TRUE(rig.link.shown.empty());
    rig.sess.OnDisplayTimer();
    // One showing covers both blocks. The flag is 1 for a showing in character mode and 0 for the
    // immediate ones in block mode.
    EXPECT_EQ(rig.link.shown, (std::vector<int>{1}));
    rig.sess.OnDisplayTimer();  // a late expiry shows nothing more
    EXPECT_EQ(rig.link.shown.size(), 1u);
    rig.Feed("three");
    // The expiry ended the first wait, so the next block starts the timer anew.
    EXPECT_EQ(rig.link.timerStarts, 2);

    Rig2392 block;
    block.Feed(E + "&k1B" + "x");
    block.Feed("y");
    EXPECT_EQ(block.link.shown, (std::vector<int>{0, 0}));
    EXPECT_EQ(block.link.timerStarts, 0);

    // Not shown: locked keyboard, a session that is not the terminal's active one, a block that was answered.
    Rig2392 locked;
    // ESC c locks the keyboard. The mode is set in the same block, so that block mode alone would
    // have shown the display at its end.
    locked.Feed(E + "&k1B" + E + "c" + "x");
    Rig2392 inactive;
    inactive.link.active = false;
    inactive.Feed(E + "&k1B" + "x");
    Rig2392 answered;
    answered.Feed(E + "&k1B" + GH + E + "^");
    for (Rig2392* r : {&locked, &inactive, &answered}) {
        EXPECT_TRUE(r->link.shown.empty());
    }
    // The one reply proves that the block was answered, which is the reason it is not shown.
    EXPECT_EQ(answered.link.sent.size(), 1u);

    // Without its timer the display is shown at once rather than never.
    Rig2392 noTimer;
    noTimer.link.timerResult = false;
    noTimer.Feed("x");
    EXPECT_EQ(noTimer.link.shown, (std::vector<int>{1}));
}

TEST(Sess2392, ControlSessionBlocksAreWholeScreens)
{
    Rig2392 rig(0);
    rig.Feed(E + "&a5y10C" + "first" + E + "1");
    rig.Feed("second");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rig.t.MemoryLine(0).text), 6), "second");
    EXPECT_EQ(rig.t.MemoryLine(5).text[10], 0);
    EXPECT_FALSE(rig.t.TabStop(15));
    EXPECT_EQ(rig.t.Column(), 6);
}

TEST(Sess2392, ReadQueueIsProcessedAtTheEndOfTheMessage)
{
    Rig2392 rig;
    auto status = [&](uint32_t type) {
        // The status type is the third 32-bit word, so a usable record has at least 12 bytes.
        const uint32_t record[3] = {0, 0, type};
        return rig.sess.OnStatus(reinterpret_cast<const uint8_t*>(record), sizeof record);
    };
    // Data without a pointer is refused with 3, while a length of zero is accepted and adds
    // nothing.
    EXPECT_EQ(rig.sess.QueueData(nullptr, 3), 3);
    EXPECT_EQ(rig.sess.QueueData(reinterpret_cast<const uint8_t*>("x"), 0), 0);
    // The cut falls inside an escape sequence, between a number and its letter. Only the joined
    // queue gives row 3, column 4; ab then fills columns 4 and 5 and leaves the cursor at 6.
    const std::string part1 = E + "&a3", part2 = "y4Cab";
    EXPECT_EQ(rig.sess.QueueData(reinterpret_cast<const uint8_t*>(part1.data()), part1.size()), 0);
    // Another status is accepted but neither processes nor drops the queue: part1 must still be
    // there when part2 follows.
    EXPECT_EQ(status(Sess2392::STATUS_NOT_ACTIVE), 0);
    EXPECT_EQ(rig.t.MemoryLine(3).text[4], 0) << "nothing is processed before the end of the message";
    EXPECT_EQ(rig.sess.QueueData(reinterpret_cast<const uint8_t*>(part2.data()), part2.size()), 0);
    EXPECT_EQ(status(Sess2392::STATUS_END_OF_MESSAGE), 0);
    EXPECT_EQ(rig.t.MemoryLine(3).text[4], 'a');
    EXPECT_EQ(rig.t.Column(), 6);
    EXPECT_EQ(status(Sess2392::STATUS_END_OF_MESSAGE), 0) << "an empty queue";
    const uint8_t shortRecord[8] = {};
    // Eight bytes end before the type word, so the record is refused for its size.
    EXPECT_EQ(rig.sess.OnStatus(shortRecord, sizeof shortRecord), 3);
    EXPECT_EQ(rig.sess.OnStatus(nullptr, 12), 3);
}

// ---- bad input --------------------------------------------------------------------------------------------

struct BadCase {
    // Only trailing blanks are cut from the compared line, so the expected text must also start in
    // column 0: a cursor moved by the damaged sequence would make the case fail.
    const char* name;
    std::string stream;
    std::string shown;  // what memory line 0 must read afterwards (trailing blanks cut)
};

TEST(Sess2392, DamagedAndOverlongSequencesEndWhereTheHostEndsThem)
{
    // A data count is used up in full even where less is stored: after f1k600L all 600 bytes
    // belong to the definition, and only "after" reaches the display. With a count of 0 the
    // definition stays open, so the small letters are swallowed, the H ends it and z is the first
    // character shown.
    const BadCase cases[] = {
        // The command keeps its first 511 bytes; what is cut (here the letters) is lost, and the command
        // still ends at its terminator.
        {"thousands of digits in a cursor address", E + "&a" + std::string(3000, '9') + "c2Yx", "x"},
        {"a parameter list longer than the command buffer", E + "&a" + std::string(600, '1') + "r" + "3Cx", "x"},
        {"a key definition announcing more data than the buffer holds",
         E + "&f1k600L" + std::string(600, 'd') + "after", "after"},
        {"a data count beyond any screen is cut", E + "&f1k99999d99999L" + std::string(1920, 'q') + "shown", "shown"},
        {"a key definition without data stays open to the next other terminator", E + "&f1k0L" + "swallowed" + "Hz",
         "z"},
        {"an open ESC & never ended by the host swallows the rest of the block",
         E + "&a12345" + std::string(10, '\x1b') + "12", ""},
        {"escape followed by escape", E + E + "ab", "ab"},
        {"ESC * with something other than s", E + "*x@" + "ok", "ok"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig2392 rig;
        rig.Feed(c.stream);
        EXPECT_EQ(MemoryText(rig.t, 0), c.shown);
        EXPECT_LT(rig.t.commandLength, Term2392::kCommandSize);
        // Damaged input must not set off a reply that the host did not ask for.
        EXPECT_TRUE(rig.link.sent.empty());
    }
    // The first 80 bytes of the long key definition became the key's string.
    Rig2392 rig;
    // Key numbers in the sequence start at 1 and those of the model at 0, so f1 is Key(0). Of the
    // 600 bytes the last 520 are used up but not stored.
    rig.Feed(E + "&f1k600L" + std::string(600, 'd'));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rig.t.Key(0).string), rig.t.Key(0).length),
              std::string(80, 'd'));
}

TEST(Sess2392, ReplyLongerThanItsBufferGoesOutWhole)
{
    Rig2392 rig;
    // Every position of the last 40 lines with an enhancement and a field mark: each sends 5 escape bytes
    // and its character, far beyond the reply buffer.
    std::string page = E + "&a55R";
    for (int line = 0; line < 40; ++line) {
        for (int col = 0; col < 80; ++col) {
            page += E + "&dB" + E + "[" + "x";
        }
    }
    rig.Feed(page + BLOCK_PAGE + E + "&a55r0C" + E + "d");
    // No straps are set, so the page waits for this prompt.
    rig.Feed(DC1);
    // At least two sends show that the buffer really overflowed; otherwise the joined text would
    // prove nothing about the pieces.
    ASSERT_GE(rig.link.sent.size(), 2u);
    for (const std::string& piece : rig.link.sent) {
        EXPECT_LE(piece.size(), Term2392::kReplySize);
    }
    std::string expected;
    for (int line = 55; line < 95; ++line) {
        if (line != 55) {
            expected += "\r\n";
        }
        for (int col = 0; col < 80; ++col) {
            expected += E + "&dB" + E + "[" + "x";
        }
    }
    expected += "\r\n" + Line80("") + RS;
    EXPECT_EQ(rig.link.All(), expected);
}

TEST(Sess2392, RandomStreamsKeepTheModelInItsBounds)
{
    // A fixed seed: the same million bytes on every run, in random blocks, with the straps and modes the
    // stream itself sets; the model's bounds are checked after every block.
    std::mt19937 random(2392);
    // ESC stands here three times and the ampersand twice, which makes the start of a command more
    // frequent than other characters.
    const std::string alphabet = "\x1b\x1b\x1b&&*)[]{}^~`abcdfijklmpsxAaBbCcDdEFGHIJKLMPQRSTUVWXYZ0123456789+-\r\n\t\b\x11\x1e@_\xfa";
    // One session takes the whole stream, so straps, margins, marks and half-finished commands
    // pile up from block to block.
    Rig2392 rig;
    rig.link.keep = false;
    uint64_t fed = 0;
    while (fed < 1000000) {
        std::string block(1 + random() % 512, ' ');
        for (char& c : block) {
            // Three of four bytes come from the alphabet, the rest are any value, NUL and high
            // bytes included.
            c = (random() % 4) ? alphabet[random() % alphabet.size()] : static_cast<char>(random() % 256);
        }
        rig.Feed(block);
        fed += block.size();
        const Term2392& t = rig.t;
        ASSERT_TRUE(t.Top() >= 0 && t.Top() <= 95);
        ASSERT_EQ(t.Bottom(), std::min(t.Top() + 23, 95));
        ASSERT_TRUE(t.Row() >= 0 && t.Row() <= t.Bottom() - t.Top());
        ASSERT_TRUE(t.Column() >= 0 && t.Column() <= 79);
        ASSERT_TRUE(t.LeftMargin() >= 0 && t.RightMargin() <= 79);
        ASSERT_LE(t.LockedLines(), 24);
        ASSERT_LT(t.commandLength, Term2392::kCommandSize);
        for (int line = 0; line < 96; ++line) {
            const Term2392::Line& l = t.MemoryLine(line);
            ASSERT_LE(l.markCount, 80);
            for (int i = 1; i < l.markCount; ++i) {
                ASSERT_LT(l.marks[i - 1].column, l.marks[i].column);
            }
        }
        // About one block in 16 is followed by a key, so requests from the terminal also meet
        // commands left open by the host.
        if (random() % 16 == 0) {
            rig.Key(random() % 2 ? Term2392::XP_ENTER : Term2392::XP_FUNCTION_KEY, random() % 12);
        }
    }
    // Guards against an idle run: bounds that hold while the session never sends a reply would say
    // little.
    EXPECT_GT(rig.link.bytes, 0u);
}

}  // namespace
