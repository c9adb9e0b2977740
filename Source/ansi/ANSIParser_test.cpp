/*
 * Checks the parser from the outside: bytes go in through a buffer source, and the calls it makes
 * on the control-function interface come out as lines of text to compare. Most tests are tables
 * run by RunTable, which gives each case a fresh Recorder through Parse. Tests that need other
 * settings set the Recorder's fields first and pass it to the other Parse, which also takes the
 * input in several receives. The order of the recorded lines is part of each expectation, and so
 * is the place where one text run ends and the next begins.
 */
#include "ansi/ANSIParser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// Printable ASCII stands for itself and anything else becomes \x with at least two hex digits, so
// 0x0D reads \x0d. A backslash in the input is also shown as itself.
std::string Shown(int c)
{
    if (c >= 0x20 && c < 0x7F)
        return std::string(1, static_cast<char>(c));
    // Room for the widest int: \x, eight digits and the terminator make 11.
    char hex[12];
    std::snprintf(hex, sizeof hex, "\\x%02x", c);
    return hex;
}

// Records every call of the parser as one line of text, so a case reads as bytes in, calls out.
class Recorder : public ANSIControlFunctions {
public:
    // One entry per call, with neighbouring runs left unmerged, so the cases can check where the
    // parser breaks a run.
    void PrintRun(const uint8_t* bytes, size_t count) override
    {
        std::string text = "text:";
        for (size_t i = 0; i < count; ++i)
            text += Shown(bytes[i]);
        calls.push_back(text);
    }
    void PrintUnit(uint16_t unit) override
    {
        char text[16];
        std::snprintf(text, sizeof text, "unit:%04x", unit);
        calls.push_back(text);
    }
    void Execute(int control) override
    {
        char text[16];
        std::snprintf(text, sizeof text, "ctl:%02x", control);
        calls.push_back(text);
    }
    void EscDispatch(int intermediate, int final) override
    {
        // An intermediate of 0 means there was none and is left out: ESC 7 gives esc:7, ESC % G
        // gives esc:%G.
        calls.push_back("esc:" + (intermediate ? Shown(intermediate) : "") + Shown(final));
    }
    void Designate(const ANSIDesignation& d) override
    {
        // Only the intermediate and the second final may be missing, marked by 0. ESC $ ) % 5 uses
        // all four fields and reads scs:$)%5.
        calls.push_back("scs:" + Shown(d.introducer) + (d.intermediate ? Shown(d.intermediate) : "") +
                        Shown(d.final) + (d.second ? Shown(d.second) : ""));
    }
    void CsiDispatch(const ANSIControlSequence& s) override
    {
        // Puts the parts back in the order the host sent them: leader, parameters, intermediate,
        // final. ESC [ 62;1 "p reads csi:62;1"p. Empty parameters show as 0, since only their
        // values are passed on.
        std::string text = "csi:" + (s.leader ? Shown(s.leader) : "");
        for (int i = 0; i < s.count; ++i)
            text += (i ? ";" : "") + std::to_string(s.params[i]);
        text += (s.intermediate ? Shown(s.intermediate) : "") + Shown(s.final);
        calls.push_back(text);
    }
    void DeviceControl(ANSIDeviceControl kind, const uint16_t* text, size_t length) override
    {
        // Indexed by the value of the kind, so the names must stay in the order of the
        // ANSIDeviceControl enumerators, and a new kind needs a name here.
        static const char* const names[] = {"supplemental1", "supplemental3", "identify", "status", "font"};
        std::string line = std::string("dcs:") + names[static_cast<int>(kind)] + ":";
        for (size_t i = 0; i < length; ++i)
            line += Shown(text[i]);
        calls.push_back(line);
    }
    void SetScanner(bool enabled) override { calls.push_back(enabled ? "scanner:on" : "scanner:off"); }
    bool C1ControlsRecognised() const override { return c1; }
    unsigned DebugFlags() const override { return debugFlags; }
    void Trace(const char* operation, const char* text) override
    {
        calls.push_back(std::string("trace:") + operation + ":" + text);
    }
    bool TransparentPrinting() const override { return transparent; }
    void PrintTransparent(int value) override { calls.push_back("printer:" + Shown(value)); }
    // Takes the front echo character away only when the host's character equals it; a mismatch
    // leaves the echo waiting. The cast to uint8_t keeps characters from 0x80 up comparable with
    // the parser's positive values where char is signed.
    bool ConsumeLocalEcho(int value) override
    {
        if (echo.empty() || static_cast<uint8_t>(echo[0]) != value)
            return false;
        echo.erase(0, 1);
        return true;
    }
    bool LocalEchoPending() const override { return !echo.empty(); }

    Calls calls;
    // The defaults apply to every table case: C1 controls are recognised and unknown input is
    // traced. Tests that want something else must change these before parsing.
    bool c1 = true;
    unsigned debugFlags = ANSI_DEBUG_UNKNOWN;
    bool transparent = false;
    std::string echo;
};

std::vector<uint16_t> Units(const std::string& bytes)
{
    std::vector<uint16_t> units;
    // Read as unsigned char, because a signed 0x9B would be widened to 0xFF9B and no longer be the
    // 8-bit CSI.
    for (unsigned char c : bytes)
        units.push_back(c);
    return units;
}

// Each string is one receive. The recorder keeps its calls between uses, so a second parse with
// the same one would return the earlier calls as well.
Calls Parse(Recorder& recorder, const std::vector<std::string>& receives)
{
    std::vector<std::vector<uint16_t>> batches;
    for (const std::string& r : receives)
        batches.push_back(Units(r));
    ANSIBufferSource source(batches);
    ANSIParser parser(source, recorder);
    parser.process();
    return recorder.calls;
}

Calls Parse(const std::string& bytes)
{
    Recorder recorder;
    return Parse(recorder, {bytes});
}

struct Case {
    const char* what;
    // A std::string so that input may hold a NUL, but a plain literal stops at the first one; such
    // a case has to build the string with a length.
    std::string in;
    Calls out;
};

void RunTable(const std::vector<Case>& cases)
{
    // EXPECT rather than ASSERT, so a failing case is named by its description and the rest of the
    // table still runs.
    for (const Case& c : cases)
        EXPECT_EQ(Parse(c.in), c.out) << c.what;
}

TEST(ANSIParser, ControlsOfC0AndC1)
{
    // A hex escape in a literal takes in every hex digit after it, so "\x9b" "2J" is written in
    // two pieces; joined, the 2 would become part of the escape. The other tables split their
    // literals for the same reason.
    RunTable({
        {"ENQ BEL BS HT", "\x05\x07\x08\x09", {"ctl:05", "ctl:07", "ctl:08", "ctl:09"}},
        {"LF VT CR SO SI", "\n\x0b\r\x0e\x0f", {"ctl:0a", "ctl:0b", "ctl:0d", "ctl:0e", "ctl:0f"}},
        {"FF is ignored without a trace", "\x0c", {}},
        {"NUL is not defined", std::string(1, '\0'), {"trace:process:ANSI: command not defined: 0"}},
        {"DEL is not defined", "\x7f", {"trace:process:ANSI: command not defined: 127"}},
        {"FS is not defined", "\x1c", {"trace:process:ANSI: command not defined: 28"}},
        {"IND NEL SSA ESA HTS HTJ VTS", "\x84\x85\x86\x87\x88\x89\x8a",
         {"ctl:84", "ctl:85", "ctl:86", "ctl:87", "ctl:88", "ctl:89", "ctl:8a"}},
        {"RI SS2 SS3 SPA EPA", "\x8d\x8e\x8f\x96\x97", {"ctl:8d", "ctl:8e", "ctl:8f", "ctl:96", "ctl:97"}},
        {"a lone ST is ignored", "\x9c", {}},
        {"undefined C1", "\x80\x8b\x98", {"trace:process:ANSI: command not defined: 128",
                                          "trace:process:ANSI: command not defined: 139",
                                          "trace:process:ANSI: command not defined: 152"}},
        {"8-bit CSI", "\x9b" "2J", {"csi:2J"}},
    });
}

TEST(ANSIParser, UnknownInputIsTracedOnlyWithTheDebugFlag)
{
    Recorder recorder;
    // Other debug bits are set, but not the one for unknown input. The NUL and 0x80 then leave
    // nothing behind, while the rejected characters of ESC ! x and CSI 1 q are still pushed back
    // and printed: dropping the trace must not change the parsing.
    recorder.debugFlags = 1 | 2 | 4 | 8;
    EXPECT_EQ(Parse(recorder, {std::string("\0\x80", 2) + "\x1b!x\x1b[1q"}), (Calls{"text:!x", "text:q"}));
}

TEST(ANSIParser, C1BytesAreGraphicWhenControlsAreNotRecognised)
{
    Recorder recorder;
    // 0x84 breaks the run in the same way, so these five bytes come out as three runs.
    recorder.c1 = false;
    // 0x9B still ends the run it meets (it might be a control), then starts a run of its own.
    EXPECT_EQ(Parse(recorder, {"a\x9b" "5A\x84"}), (Calls{"text:a", "text:\\x9b5A", "text:\\x84"}));
}

TEST(ANSIParser, EscapeFinals)
{
    // For the C1 equivalents the control is the final plus 0x40: ESC D is 0x44 and gives 0x84. A
    // sequence that is consumed swallows its final, so ESC SP X y prints only y, while an
    // unrecognised one gives the character back to the loop: ESC ! x prints !x, and ESC CR
    // performs the CR. The trace holds the character raw, not in the form Shown gives it.
    RunTable({
        {"DECSC DECRC", "\x1b" "7\x1b" "8", {"esc:7", "esc:8"}},
        {"C1 equivalents", "\x1b" "D\x1b" "E\x1b" "F\x1b" "G\x1bH\x1bI\x1bJ\x1bM\x1bN\x1bO\x1bV\x1bW",
         {"ctl:84", "ctl:85", "ctl:86", "ctl:87", "ctl:88", "ctl:89", "ctl:8a", "ctl:8d", "ctl:8e", "ctl:8f",
          "ctl:96", "ctl:97"}},
        {"DECID RIS DMI EMI", "\x1bZ\x1b" "c\x1b`\x1b" "b", {"esc:Z", "esc:c", "esc:`", "esc:b"}},
        {"locking shifts", "\x1bn\x1bo\x1b|\x1b}\x1b~", {"esc:n", "esc:o", "esc:|", "esc:}", "esc:~"}},
        {"ESC ESC x is ESC x", "\x1b\x1b\x1b" "7", {"esc:7"}},
        {"S7C1T S8C1T and the level sets", "\x1b F\x1b G\x1b L\x1b M\x1b N",
         {"esc: F", "esc: G", "esc: L", "esc: M", "esc: N"}},
        {"ESC SP with another final is consumed", "\x1b Xy", {"text:y"}},
        {"line sizes and alignment are consumed", "\x1b#3\x1b#8z", {"text:z"}},
        {"ESC # with another character pushes it back", "\x1b#x", {"text:x"}},
        {"UTF-8 and back", "\x1b%G\x1b%@", {"esc:%G", "esc:%@"}},
        {"scanner on and off", "\x1b%1S\x1b%0S\x1b%1T", {"scanner:on", "scanner:off"}},
        {"ESC % skips intermediates up to the next byte", "\x1b% !xy", {"text:y"}},
        {"designations", "\x1b(B\x1b)0\x1b*<\x1b+A\x1b-A\x1b.A\x1b/A",
         {"scs:(B", "scs:)0", "scs:*<", "scs:+A", "scs:-A", "scs:.A", "scs:/A"}},
        {"designation with a second final", "\x1b(%5", {"scs:(%5"}},
        {"multi-byte designation", "\x1b$(B\x1b$)%5", {"scs:$(B", "scs:$)%5"}},
        {"consumed and ignored", "\x1b<\x1b=\x1b>\x1bK\x1bL\x1bQ\x1bR\x1bS\x1bT\x1bU\x1b\\\x1b" "a", {}},
        {"unrecognised final is pushed back and printed", "\x1b!x",
         {"trace:do_esc:ANSI: Unrecognized escape sequence ESC ! (33)", "text:!x"}},
        {"ESC followed by a control performs it", "\x1b\r",
         {"trace:do_esc:ANSI: Unrecognized escape sequence ESC \r (13)", "ctl:0d"}},
    });
}

TEST(ANSIParser, ControlSequenceParameters)
{
    // There is one parameter more than there are semicolons: 5;10;;;; has five and gives six
    // parameters, the last four 0. With no semicolon and no digits there is still a single 0, so a
    // handler can always read the first parameter.
    RunTable({
        {"two parameters", "\x1b[5;10H", {"csi:5;10H"}},
        {"trailing empty parameters", "\x1b[5;10;;;;H", {"csi:5;10;0;0;0;0H"}},
        {"no digits is one parameter 0", "\x1b[H", {"csi:0H"}},
        {"empty first parameter", "\x1b[;7f", {"csi:0;7f"}},
        {"every acted final",
         "\x1b[@\x1b[A\x1b[B\x1b[C\x1b[D\x1b[E\x1b[F\x1b[G\x1b[I\x1b[J\x1b[K\x1b[L\x1b[M\x1b[N\x1b[O\x1b[P"
         "\x1b[Q\x1b[U\x1b[V\x1b[W\x1b[X\x1b[Y\x1b[Z\x1b[`\x1b[a\x1b[c\x1b[d\x1b[e\x1b[g\x1b[h\x1b[l\x1b[m"
         "\x1b[n\x1b[o\x1b[r",
         {"csi:0@", "csi:0A", "csi:0B", "csi:0C", "csi:0D", "csi:0E", "csi:0F", "csi:0G", "csi:0I", "csi:0J",
          "csi:0K", "csi:0L", "csi:0M", "csi:0N", "csi:0O", "csi:0P", "csi:0Q", "csi:0U", "csi:0V", "csi:0W",
          "csi:0X", "csi:0Y", "csi:0Z", "csi:0`", "csi:0a", "csi:0c", "csi:0d", "csi:0e", "csi:0g", "csi:0h",
          "csi:0l", "csi:0m", "csi:0n", "csi:0o", "csi:0r"}},
        {"consumed and ignored finals", "\x1b[2S\x1b[T\x1b[3b\x1b[0i\x1b[y", {}},
        {"SGR list", "\x1b[1;31;44m", {"csi:1;31;44m"}},
        {"DECSTR", "\x1b[!p", {"csi:0!p"}},
        {"DECSCA and DECSCL", "\x1b[1\"q\x1b[62;1\"p", {"csi:1\"q", "csi:62;1\"p"}},
        {"CSI SP with a final from @ to H is consumed", "\x1b[1 @\x1b[ H", {}},
    });
}

TEST(ANSIParser, PrivateMarkers)
{
    // A marker after a parameter starts the list afresh: in CSI 1 ? h the 1 is lost and the mode
    // arrives as 0. Unknown finals behind ? or > are swallowed with no trace, unlike the unmarked
    // ones in the next test, so only the A after them is printed.
    RunTable({
        {"DECTCEM", "\x1b[?25l", {"csi:?25l"}},
        {"several modes", "\x1b[?1;7;42h", {"csi:?1;7;42h"}},
        {"the marker after a parameter reads again", "\x1b[1?h", {"csi:?0h"}},
        {"selective erase and printer status", "\x1b[?2J\x1b[?K\x1b[?15n", {"csi:?2J", "csi:?0K", "csi:?15n"}},
        {"unknown DEC private final is dropped silently", "\x1b[?5xA", {"text:A"}},
        {"terminal's own finals", "\x1b[>1s\x1b[>2c\x1b[>2J\x1b[>5;1m\x1b[>o\x1b[>1p\x1b[>0t\x1b[>9f",
         {"csi:>1s", "csi:>2c", "csi:>2J", "csi:>5;1m", "csi:>0o", "csi:>1p", "csi:>0t", "csi:>9f"}},
        {"unknown private final is dropped silently", "\x1b[>3zA", {"text:A"}},
    });
}

TEST(ANSIParser, UnknownFinalsArePushedBack)
{
    // The loop reads the pushed-back final as if it had just arrived, so a letter is printed, a CR
    // performed, and an ESC opens the next sequence. An intermediate already read is not given
    // back: CSI SP q prints q without the space.
    RunTable({
        {"CSI 1 q prints the q", "\x1b[1q", {"trace:do_csi:ANSI: Unrecognized control sequence CSI q (113)",
                                             "text:q"}},
        {"CSI R", "\x1b[R", {"trace:do_csi:ANSI: Unrecognized control sequence CSI R (82)", "text:R"}},
        {"a CR inside a sequence is its final and is performed", "\x1b[5\rA",
         {"trace:do_csi:ANSI: Unrecognized control sequence CSI \r (13)", "ctl:0d", "text:A"}},
        {"an ESC inside a sequence starts the next one", "\x1b[5\x1b[2J",
         {"trace:do_csi:ANSI: Unrecognized control sequence CSI \x1b (27)", "csi:2J"}},
        {"CSI SP with another final", "\x1b[ q", {"trace:do_csi:ANSI: Unrecognized control sequence CSI SP q (113)",
                                                  "text:q"}},
        {"CSI ! with another final", "\x1b[!x", {"trace:do_csi:ANSI: Unrecognized control sequence CSI ! x (120)",
                                                 "text:x"}},
        {"CSI quote with another final", "\x1b[\"x",
         {"trace:do_csi:ANSI: Unrecognized control sequence CSI \" x (120)", "text:x"}},
    });
}

TEST(ANSIParser, OverflowingParameters)
{
    std::string forty = "\x1b[";
    std::string thirtyTwo;
    // Single digits keep each parameter one character long, which makes the text left over easy to
    // work out.
    for (int i = 0; i < 40; ++i)
        forty += std::to_string(i % 10) + ";";
    // Exactly 32 parameters with 31 semicolons between them: the longest list that is still
    // dispatched whole.
    for (int i = 0; i < 32; ++i)
        thirtyTwo += (i ? ";" : "") + std::to_string(i % 10);
    std::string rest;
    // What follows the 32nd semicolon: the values numbered 32 to 39, written 2;3;4;5;6;7;8;9; with
    // a semicolon after each.
    for (int i = 32; i < 40; ++i)
        rest += std::to_string(i % 10) + ";";
    // The 32nd semicolon would open a 33rd parameter, so it is treated as an unknown final and the
    // whole sequence is lost, its remainder printed as text. Values stop at 65535 instead of
    // wrapping: 4294967297 is 2^32 + 1 and would come out as 1 in 32 bits. Leading zeros do not
    // count towards the limit.
    RunTable({
        {"the 32nd ';' ends the reading and is pushed back", forty + "H",
         {"trace:do_csi:ANSI: Unrecognized control sequence CSI ; (59)", "text:;" + rest + "H"}},
        {"a huge value is clamped", "\x1b[99999999999999999999999A", {"csi:65535A"}},
        {"the limit itself", "\x1b[65535;65536;65530;0065535B", {"csi:65535;65535;65530;65535B"}},
        {"a value past the 32-bit range stays positive", "\x1b[4294967297C", {"csi:65535C"}},
    });
    // One trace and one run: the pushed-back semicolon and the text after it are printed together.
    EXPECT_EQ(Parse(forty + "H").size(), 2u);
    Recorder recorder;
    const Calls calls = Parse(recorder, {"\x1b[" + thirtyTwo + "m"});
    EXPECT_EQ(calls, (Calls{"csi:" + thirtyTwo + "m"}));
}

TEST(ANSIParser, SequencesSplitAcrossReceives)
{
    // A sequence carries on over the end of a receive, even between the ESC and the backslash that
    // close a string. A printable run does not: it is handed over when the receive is used up, so
    // abc and def stay two runs.
    struct Split {
        const char* what;
        std::vector<std::string> receives;
        Calls out;
    } cases[] = {
        {"CSI in three receives", {"\x1b", "[5", ";10H"}, {"csi:5;10H"}},
        {"a run ends where a receive ends", {"abc", "def"}, {"text:abc", "text:def"}},
        {"text, then a sequence split after its introducer", {"ab\x1b[", "1mcd"}, {"text:ab", "csi:1m", "text:cd"}},
        {"a device control string in pieces", {"\x1bP!", "ab\x1b", "\\x"}, {"dcs:identify:ab", "text:x"}},
        {"a skipped string in pieces", {"\x1b]0;ti", "tle\x9c", "z"}, {"text:z"}},
        {"a designation split before its final", {"\x1b(", "0"}, {"scs:(0"}},
    };
    for (const Split& c : cases) {
        Recorder recorder;
        EXPECT_EQ(Parse(recorder, c.receives), c.out) << c.what;
    }
}

TEST(ANSIParser, Strings)
{
    // The ! that selects the kind counts among the 255 characters kept, which leaves 254 of the
    // 300 letters in the body. The rest is dropped but still read up to the terminator, so none of
    // it is printed.
    const std::string longDcs = "\x1bP!" + std::string(300, 'a') + "\x1b\\";
    // A string ends only at ST or at ESC directly followed by a backslash; BEL does not end an
    // OSC. The character after an ESC is taken as ordinary content even when it is ST, so that
    // string runs on to the next terminator. For an APC only its last characters matter: #S0 turns
    // the scanner on, #SF turns it off, and anything after them cancels the command.
    RunTable({
        {"OSC skipped to ESC backslash", "\x1b]0;title\x07more\x1b\\x", {"text:x"}},
        {"OSC and PM in 8 bits", "\x9d" "abc\x9c\x9e" "def\x9cy", {"text:y"}},
        {"ESC inside OSC does not end it", "\x1b]a\x1b" "b\x1b\x1b\\z", {"text:z"}},
        {"preferred supplemental sets", "\x1bP0!u%5\x1b\\\x90" "1!uA\x9c",
         {"dcs:supplemental1:", "dcs:supplemental3:"}},
        {"identification, status and font", "\x1bP!|\x9c\x1bP?1;2\x9c\x1bP" "F12\x1b\\",
         {"dcs:identify:|", "dcs:status:1;2", "dcs:font:12"}},
        {"other strings are ignored", "\x1bPxyz\x9c\x1bP\x9c" "0!u%5x", {"text:0!u%5x"}},
        {"an ESC in a DCS is dropped, the next character kept", "\x1bP!a\x1bxb\x9c", {"dcs:identify:axb"}},
        {"an ST after ESC is kept, not an end", "\x1bP!a\x1b\x9c" "b\x9c", {"dcs:identify:a\\x9cb"}},
        {"nor does it end a skipped string", "\x1b]a\x1b\x9c" "b\x9c" "c", {"text:c"}},
        {"a long DCS keeps 255 characters", longDcs, {"dcs:identify:" + std::string(254, 'a')}},
        {"APC enables the scanner", "\x1b_abc#S0\x1b\\", {"scanner:on"}},
        {"APC disables it", "\x9f#SF\x9c", {"scanner:off"}},
        {"APC must end with the command", "\x1b_#S0x\x1b\\\x1b_#S\x1b\\", {}},
        {"an ESC in an APC is dropped, the next character kept", "\x1b_#S\x1b\x1b" "0\x1b\\", {"scanner:on"}},
    });
}

TEST(ANSIParser, PrintableRuns)
{
    const std::string text(500, 'x');
    // The input arrives in one receive, so the breaks at 200 and 400 come from the bound on a run
    // alone.
    RunTable({
        {"500 bytes in pieces of 200", text,
         {"text:" + std::string(200, 'x'), "text:" + std::string(200, 'x'), "text:" + std::string(100, 'x')}},
        {"a control ends the run", "ab\rcd", {"text:ab", "ctl:0d", "text:cd"}},
        {"DEL and C1 end the run", "a\x7f" "b\x85" "c",
         {"text:a", "trace:process:ANSI: command not defined: 127", "text:b", "ctl:85", "text:c"}},
        {"8-bit graphic characters stay in the run", "a\xa0\xff" "b", {"text:a\\xa0\\xffb"}},
    });
}

TEST(ANSIParser, UnitsFromADecodingSource)
{
    Recorder recorder;
    // From a decoding source each graphic character arrives through PrintUnit, even a plain z, and
    // no runs are formed. Controls and sequences are recognised as before, with 0x85 still a C1
    // control.
    ANSIBufferSource source({{0x00E9, 0x1B, '[', '2', 'A', 0x4E2D, 0x85, 'z'}}, true);
    ANSIParser parser(source, recorder);
    parser.process();
    EXPECT_EQ(recorder.calls, (Calls{"unit:00e9", "csi:2A", "unit:4e2d", "ctl:85", "unit:007a"}));
}

TEST(ANSIParser, LocalEchoAndTransparentPrinting)
{
    Recorder echoing;
    // The a and b match the waiting echo in order and are dropped as already shown; only c is new.
    echoing.echo = "ab";
    EXPECT_EQ(Parse(echoing, {"abc"}), (Calls{"text:c"}));
    Recorder typed;
    typed.echo = "b";  // consumed inside a run, which it ends
    EXPECT_EQ(Parse(typed, {"abc"}), (Calls{"text:a", "text:c"}));

    Recorder printing;
    // While transparent printing is on, each character goes to the printer uninterpreted, so the
    // ESC and the rest of CSI 5 i are passed on one by one and nothing is dispatched.
    printing.transparent = true;
    EXPECT_EQ(Parse(printing, {"a\x1b[5i"}),
              (Calls{"printer:a", "printer:\\x1b", "printer:[", "printer:5", "printer:i"}));
}

TEST(ANSIParser, StopsWhereverTheSourceStops)
{
    // The host thread may be stopped in the middle of any sequence: the parser returns without acting on it.
    const char* partial[] = {"\x1b", "\x1b[12;", "\x1b[?", "\x1b[>", "\x1b[ ", "\x1b[!", "\x1b(", "\x1b(%",
                             "\x1b$(", "\x1b#", "\x1b%", "\x1b%1", "\x1bPab\x1b", "\x1b]x", "\x1b_#S"};
    // The ESC ends the ok run, so that text has been delivered before the source stops; not even a
    // trace may follow it. The message shows the character after the ESC, which for the lone ESC
    // is the literal's terminating NUL.
    for (const char* p : partial)
        EXPECT_EQ(Parse(std::string("ok") + p), (Calls{"text:ok"})) << Shown(p[1]);
}

}  // namespace
