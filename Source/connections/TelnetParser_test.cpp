/*
 * Drives TelnetParser and TelnetNegOpt with raw host bytes and checks what comes out: text for the
 * terminal, negotiation answers and bytes for the host. RecordingParser overrides the parser's
 * output calls, appends each buffer to a vector and returns a result the test sets beforehand. The
 * option bits and parseState live in the TelnetNegOpt passed to each parse, so a test that cuts a
 * stream keeps one parser and one table across its feeds, while separate cases take fresh ones.
 * The random test at the end compares sizes where exact bytes cannot be predicted.
 */
#include "connections/TelnetParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Collects what the parser hands to its owner.
class RecordingParser : public TelnetParser {
public:
    // The bytes are recorded before the preset result is returned, so a test of a failing send
    // still sees what was handed over.
    oslStatus SendOutBuffer() override
    {
        toHost.insert(toHost.end(), m_hostBuffer, m_hostBuffer + m_hostLength);
        return sendResult;
    }
    oslStatus SendNegBuffer() override
    {
        negotiation.insert(negotiation.end(), m_negBuffer, m_negBuffer + m_negLength);
        // Counts handovers, not bytes: a full buffer sent mid-pass and the remainder sent at its
        // end give 2.
        ++negFlushes;
        return negResult;
    }
    oslStatus DeliverData() override
    {
        terminal.insert(terminal.end(), m_termBuffer, m_termBuffer + m_termLength);
        ++deliveries;
        return deliverResult;
    }
    // The table goes in by pointer and is changed by the parse, so feeding the same opt again
    // continues a sequence the last receive left half done.
    oslStatus Feed(TelnetNegOpt& opt, const Bytes& data) { return Parse(&opt, data.data(), data.size()); }

    Bytes toHost, negotiation, terminal;
    int negFlushes = 0, deliveries = 0;
    // Each override returns its own value here; a test changes one before feeding to play a
    // failure on that path.
    oslStatus sendResult = OSL_OK;
    oslStatus negResult = OSL_OK;
    oslStatus deliverResult = OSL_OK;
};

// Joins byte runs in order, so a stream can mix commands and text: {255, 250, 24, 0}, "VT220" and
// {255, 240} give 4 + 5 + 2 = 11 bytes.
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The will bit decides the answer to DO and the do bit the answer to WILL. DO 24 (255 253 24) gets
// WILL (251) with the bit set and WONT (252) without it; WILL 5 without a do bit gets DONT (254).
TEST(TelnetParser, AnswersNegotiationFromTheOptionTable)
{
    struct Case {
        const char* what;
        int will;   // options given the will bit beforehand
        int doo;    // options given the do bit beforehand
        Bytes in;
        Bytes answer;
    } cases[] = {
        {"DO with will bit", 24, -1, {255, 253, 24}, {255, 251, 24}},
        {"DO without will bit", -1, -1, {255, 253, 24}, {255, 252, 24}},
        {"WILL without do bit", -1, -1, {255, 251, 5}, {255, 254, 5}},
        {"WILL with do bit", -1, 3, {255, 251, 3}, {255, 253, 3}},
        {"WONT clears and answers DONT", -1, 1, {255, 252, 1}, {255, 254, 1}},
        {"DONT clears and answers WONT", 0, -1, {255, 254, 0}, {255, 252, 0}},
        {"unknown option DO", -1, -1, {255, 253, 40}, {255, 252, 40}},
        {"unknown option WILL", -1, -1, {255, 251, 100}, {255, 254, 100}},
        {"negative option gets no answer", -1, -1, {255, 251, 200}, {}},
        {"NAWS agreed sends window size", 31, -1, {255, 253, 31},
         {255, 251, 31, 255, 250, 31, 0, 80, 0, 24, 255, 240}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Bits and parse state left by one case would change the next answer, so each case has its
        // own parser and table.
        RecordingParser p;
        TelnetNegOpt opt;
        // -1 means no bit. Option 0 is a real option that one case uses, hence the comparison
        // instead of a plain truth test.
        if (c.will >= 0)
            opt.SetOptionState(c.will, 251);
        if (c.doo >= 0)
            opt.SetOptionState(c.doo, 253);
        p.Feed(opt, c.in);
        // In the window case the agreement is followed at once by the size: 0 80 is 80 columns and
        // 0 24 is 24 rows, high byte first.
        EXPECT_EQ(p.negotiation, c.answer);
        // Negotiation must leave nothing on the screen, whether or not it got an answer.
        EXPECT_TRUE(p.terminal.empty());
    }
}

TEST(TelnetParser, WontAndDontChangeTheTableForLaterRequests)
{
    RecordingParser p;
    TelnetNegOpt opt;
    // The first 3 sets both the will and the do bit, 1 is the number of options that follow, and
    // the last 3 is the option itself.
    opt.SetOptions(3, 1, 3);
    // DONT 3 clears the will bit, so the DO 3 after it is refused with WONT although the bit was
    // set at the start. WONT 3 then clears the do bit, and WILL 3 is refused with DONT.
    p.Feed(opt, {255, 254, 3, 255, 253, 3, 255, 252, 3, 255, 251, 3});
    EXPECT_EQ(p.negotiation, (Bytes{255, 252, 3, 255, 252, 3, 255, 254, 3, 255, 254, 3}));
}

TEST(TelnetParser, TerminalTypeAndEnvironSuboptions)
{
    RecordingParser p;
    TelnetNegOpt opt;
    // A lone 'x' between two suboptions shows that the parser returns to plain data after the
    // first SE.
    p.Feed(opt, {255, 250, 24, 1, 255, 240, 'x', 255, 250, 36, 1, 255, 240});
    // A 1 after the option asks for the value and a 0 marks the reply. The terminal type comes
    // back by name, the environment as an empty list.
    EXPECT_EQ(p.negotiation, Cat({{255, 250, 24, 0}, Text("VT220"), {255, 240, 255, 250, 36, 0, 255, 240}}));
    EXPECT_EQ(p.terminal, Text("x"));

    RecordingParser q;
    TelnetNegOpt custom;
    ASSERT_EQ(custom.SetTerminalType("XTERM"), OSL_OK);
    q.Feed(custom, {255, 250, 24, 1, 255, 240});
    EXPECT_EQ(q.negotiation, Cat({{255, 250, 24, 0}, Text("XTERM"), {255, 240}}));
    // Other suboptions and TERMINAL-TYPE IS get no answer.
    RecordingParser r;
    // The 'a' and the bytes 1 2 belong to suboption bodies, so 'z' is the one byte left for the
    // terminal.
    r.Feed(custom, {255, 250, 24, 0, 'a', 255, 240, 255, 250, 32, 1, 2, 255, 240, 'z'});
    EXPECT_TRUE(r.negotiation.empty());
    EXPECT_EQ(r.terminal, Text("z"));
}

TEST(TelnetParser, OnlyIacSeEndsASuboptionAndItsLengthIsBounded)
{
    const uint8_t IAC = 255, SB = 250, SE = 240, DO = 253;
    const Bytes ttypeIs = Cat({{IAC, SB, 24, 0}, Text("VT220"), {IAC, SE}});
    struct Case {
        const char* what;
        std::vector<Bytes> receives;
        Bytes terminal;
        Bytes negotiation;
        oslStatus last;  // result of the last receive
    } cases[] = {
        {"a data byte 240 (a window of 240 columns) stays inside",
         {{IAC, SB, 31, 0, 240, 0, 24, IAC, SE, 't', 'x'}}, Text("tx"), {}, OSL_OK},
        {"IAC IAC is a data byte, then a lone 240", {{IAC, SB, 24, 0, 'a', IAC, IAC, 240, 'b', IAC, SE, 'z'}},
         Text("z"), {}, OSL_OK},
        {"240 and IAC SE split over three receives", {{IAC, SB, 24, 0, 'v', 240}, {'t', IAC}, {SE, 'q'}},
         Text("q"), {}, OSL_OK},
        {"TERMINAL-TYPE SEND answered, 240 in its body", {{IAC, SB, 24, 1, 240, IAC, SE, 'k'}}, Text("k"), ttypeIs,
         OSL_OK},
        {"empty suboption", {{IAC, SB, IAC, SE, 'e'}}, Text("e"), {}, OSL_OK},
        {"IAC and a command inside an unended suboption is read as a command",
         {{IAC, SB, 32, 'x', IAC, DO, 40, 'k'}}, Text("k"), {IAC, 252, 40}, OSL_CORRUPT_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingParser p;
        TelnetNegOpt opt;
        // No case expects this value, so it cannot be mistaken for the result of a receive.
        oslStatus last = OSL_ERROR;
        // The same parser and table see all the pieces; in the three-receive case the IAC ends one
        // piece and its SE starts the next.
        for (const Bytes& r : c.receives)
            last = p.Feed(opt, r);
        EXPECT_EQ(p.terminal, c.terminal);
        EXPECT_EQ(p.negotiation, c.negotiation);
        EXPECT_EQ(last, c.last);
        // 0 is the state outside any sequence. It must be reached even after the suboption that a
        // command broke off.
        EXPECT_EQ(opt.parseState, 0);
    }

    // A suboption past its bound is reported once and discarded up to its IAC SE, in any cutting into receives:
    // none of its body reaches the session, only what follows IAC SE does.
    const Bytes overlong = Cat({{IAC, SB, 32}, Bytes(600, 'a'), {IAC, IAC, 240}, Bytes(400, 'b'), {IAC, SE}});
    // Option byte, body and the IAC of IAC SE count: this one is exactly SUBOPTION_MAX bytes long.
    const Bytes atBound = Cat({{IAC, SB, 32}, Bytes(TelnetParser::SUBOPTION_MAX - 2, 'a'), {IAC, SE}});
    // One 'a' more than atBound: 1 option byte + (SUBOPTION_MAX - 1) + 1 IAC = SUBOPTION_MAX + 1.
    const Bytes pastBound = Cat({{IAC, SB, 32}, Bytes(TelnetParser::SUBOPTION_MAX - 1, 'a'), {IAC, SE}});
    struct LongCase {
        const char* what;
        Bytes stream;
        size_t split;  // 0: one receive
        // The error belongs to the receive in which the bound is crossed. Cut at 100, the first
        // piece holds 3 header bytes and 97 of the body, so the second one reports it.
        oslStatus first, second;
        Bytes terminal;
        Bytes negotiation;
        uint32_t overlong;
    } longCases[] = {
        {"overlong, one receive", Cat({overlong, Text("tail")}), 0, OSL_CORRUPT_DATA, OSL_OK, Text("tail"), {}, 1},
        {"overlong, cut before the bound", Cat({overlong, Text("tail")}), 100, OSL_OK, OSL_CORRUPT_DATA, Text("tail"),
         {}, 1},
        {"overlong, cut past the bound", Cat({overlong, Text("tail")}), 700, OSL_CORRUPT_DATA, OSL_OK, Text("tail"),
         {}, 1},
        {"overlong, cut between IAC and SE", Cat({overlong, Text("tail")}), overlong.size() - 1, OSL_CORRUPT_DATA,
         OSL_OK, Text("tail"), {}, 1},
        {"overlong and never ended: nothing of it shows", Cat({{'h', IAC, SB, 24, 0}, Bytes(5000, 'x')}), 2500,
         OSL_CORRUPT_DATA, OSL_OK, Text("h"), {}, 1},
        {"overlong, then IAC and a command ends it", Cat({{IAC, SB, 32}, Bytes(600, 'a'), {IAC, DO, 40, 'k'}}), 0,
         OSL_CORRUPT_DATA, OSL_OK, Text("k"), {IAC, 252, 40}, 1},
        {"exactly at the bound is accepted", Cat({atBound, Text("t")}), 0, OSL_OK, OSL_OK, Text("t"), {}, 0},
        {"one byte past the bound is overlong", Cat({pastBound, Text("t")}), 0, OSL_CORRUPT_DATA, OSL_OK, Text("t"),
         {}, 1},
        {"two overlong suboptions are counted twice", Cat({overlong, Text("m"), overlong, Text("n")}), 0,
         OSL_CORRUPT_DATA, OSL_OK, Text("mn"), {}, 2},
    };
    for (const LongCase& c : longCases) {
        SCOPED_TRACE(c.what);
        RecordingParser p;
        TelnetNegOpt opt;
        // A split of 0 becomes the full length: all goes into the first feed, and the second is
        // skipped and counted as OSL_OK.
        const size_t split = c.split ? c.split : c.stream.size();
        oslStatus first = p.Feed(opt, Bytes(c.stream.begin(), c.stream.begin() + split));
        oslStatus second = split < c.stream.size() ? p.Feed(opt, Bytes(c.stream.begin() + split, c.stream.end()))
                                                   : OSL_OK;
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
        EXPECT_EQ(p.terminal, c.terminal);
        EXPECT_EQ(p.negotiation, c.negotiation);
        // Counts suboptions, not receives or excess bytes: one that is cut in two still adds 1.
        EXPECT_EQ(p.OverlongSubOptions(), c.overlong);
    }
}

// A failure does not stop the pass: the remaining bytes are still parsed and shown, and later
// failures do not replace the first result.
TEST(TelnetParser, APassReportsItsFirstFailure)
{
    struct Case {
        const char* what;
        Bytes in;
        // What the overridden negotiation send and delivery return during the pass.
        oslStatus negResult, deliverResult;
        oslStatus result;
        Bytes terminal;
    } cases[] = {
        {"an unsupported command before a good negotiation", {255, 241, 'a', 255, 253, 24}, OSL_OK, OSL_OK,
         OSL_NOT_SUPPORTED, Text("a")},
        {"negotiation answer that could not be sent; the data is still shown", {255, 253, 24, 'a'}, OSL_ERROR,
         OSL_OK, OSL_ERROR, Text("a")},
        {"a failed negotiation send before a failed delivery", {'b', 255, 253, 24}, OSL_CONNECTION_CLOSED,
         OSL_ERROR, OSL_CONNECTION_CLOSED, Text("b")},
        {"delivery refused", Text("abc"), OSL_OK, OSL_ERROR, OSL_ERROR, Text("abc")},
        {"all well", {'x', 255, 253, 24}, OSL_OK, OSL_OK, OSL_OK, Text("x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingParser p;
        p.negResult = c.negResult;
        p.deliverResult = c.deliverResult;
        TelnetNegOpt opt;
        // With both calls failing, the negotiation's result wins although 'b' came first in the
        // stream, so answers have to go out before the text is delivered.
        EXPECT_EQ(p.Feed(opt, c.in), c.result);
        EXPECT_EQ(p.terminal, c.terminal);
    }
    // A negotiation buffer that fills up mid-pass is sent at once; its failure is the pass's result too.
    RecordingParser p;
    p.negResult = OSL_ERROR;
    TelnetNegOpt opt;
    Bytes many;
    // Each refused DO yields 3 answer bytes. BUFFER_SIZE / 3 + 10 of them exceed the buffer by 28
    // to 30 bytes, enough to force one send in mid-pass.
    for (uint32_t i = 0; i < TelnetParser::BUFFER_SIZE / 3 + 10; ++i)
        many.insert(many.end(), {255, 253, 40});
    EXPECT_EQ(p.Feed(opt, many), OSL_ERROR);
    // One send when the buffer filled and one at the end: the first failure does not suppress the
    // second.
    EXPECT_EQ(p.negFlushes, 2);
}

// Cuts a 20-byte stream at each of its 19 inner positions, so a cut falls inside every command,
// suboption and doubled IAC in it.
TEST(TelnetParser, SequencesSplitAcrossReceivesAreCompleted)
{
    const Bytes whole = Cat({Text("ab"), {255, 253, 24}, Text("cd"), {255, 250, 24, 1, 255, 240},
                             Text("e"), {255, 255}, Text("f"), {255, 251, 1}});
    RecordingParser reference;
    TelnetNegOpt refOpt;
    refOpt.SetOptions(3, 1, 24);
    reference.Feed(refOpt, whole);
    // Without this, two empty answers would compare equal and the loop would prove nothing.
    ASSERT_FALSE(reference.negotiation.empty());
    // Every split point gives the same terminal bytes and the same answers.
    for (size_t split = 1; split < whole.size(); ++split) {
        SCOPED_TRACE(split);
        // A parser that had already seen the stream would carry over its output, so each split
        // starts anew with the same option bits.
        RecordingParser p;
        TelnetNegOpt opt;
        opt.SetOptions(3, 1, 24);
        p.Feed(opt, Bytes(whole.begin(), whole.begin() + split));
        p.Feed(opt, Bytes(whole.begin() + split, whole.end()));
        EXPECT_EQ(p.terminal, reference.terminal);
        EXPECT_EQ(p.negotiation, reference.negotiation);
    }
    // The doubled IAC arrives as one 0xFF. The literal is broken before "f" because \xfff would be
    // read as a single escape.
    EXPECT_EQ(reference.terminal, Text("abcde\xff" "f"));
}

TEST(TelnetParser, ByteByByteInputIsParsedLikeOneBlock)
{
    // A terminal type request, DO 31, two text bytes and a command without an option, fed below as
    // 13 receives of one byte.
    const Bytes whole = {255, 250, 24, 1, 255, 240, 255, 253, 31, 'o', 'k', 255, 241};
    RecordingParser p;
    TelnetNegOpt opt;
    opt.SetOptions(3, 2, 24, 31);
    for (uint8_t b : whole)
        p.Feed(opt, {b});
    EXPECT_EQ(p.terminal, Text("ok"));
    // The answers keep the order of the requests: terminal type first, then WILL 31 and the window
    // size.
    EXPECT_EQ(p.negotiation, Cat({{255, 250, 24, 0}, Text("VT220"), {255, 240},
                                  {255, 251, 31, 255, 250, 31, 0, 80, 0, 24, 255, 240}}));
}

TEST(TelnetParser, CommandsFromTheHostAreConsumed)
{
    RecordingParser p;
    TelnetNegOpt opt;
    // 241 and 249 vanish from the text between and after the letters, yet the pass reports that it
    // met commands it does not act on.
    EXPECT_EQ(p.Feed(opt, {'a', 255, 241, 'b', 255, 249}), OSL_NOT_SUPPORTED);
    EXPECT_EQ(p.terminal, Text("ab"));
    // Null data with a length is refused before anything is read.
    EXPECT_EQ(p.Parse(&opt, nullptr, 3), OSL_BAD_PARAMETER);
    // Commands to the host go out at once.
    EXPECT_EQ(p.OnAYT(false), OSL_OK);
    EXPECT_EQ(p.toHost, (Bytes{255, 246}));
}

TEST(TelnetParser, LongHostDataIsDeliveredWithoutOverrun)
{
    RecordingParser p;
    TelnetNegOpt opt;
    // Three full buffers and 5 bytes more, so delivery has to happen several times within one
    // parse.
    Bytes big(3 * TelnetParser::BUFFER_SIZE + 5, 'q');
    p.Feed(opt, big);
    EXPECT_EQ(p.terminal, big);
}

TEST(TelnetParser, EncodesSessionDataForTheHost)
{
    struct Case {
        const char* what;
        // sga and eor set the will bit of options 3 and 25, meaning that our side agreed to them.
        bool sga, eor;
        Bytes in, out;
    } cases[] = {
        {"IAC doubled, GA without SGA", false, false, {0xFF, 0x41}, {0xFF, 0xFF, 0x41, 0xFF, 0xF9}},
        {"SGA agreed: no GA", true, false, {'l', 's', '\r'}, {'l', 's', '\r'}},
        {"EOR agreed", true, true, {'x'}, {'x', 0xFF, 0xEF}},
        {"EOR and GA", false, true, {'x'}, {'x', 0xFF, 0xEF, 0xFF, 0xF9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingParser p;
        TelnetNegOpt opt;
        if (c.sga)
            opt.SetOptionState(3, 251);
        if (c.eor)
            opt.SetOptionState(25, 251);
        // Each call closes its data with the agreed marks: IAC EOR (FF EF) if EOR is on, then IAC
        // GA (FF F9) unless SGA is on. So 'x' with EOR alone becomes 78 FF EF FF F9.
        EXPECT_EQ(p.ConvertDataStreamToTelnet(&opt, c.in.data(), c.in.size()), OSL_OK);
        EXPECT_EQ(p.toHost, c.out);
    }
    RecordingParser p;
    TelnetNegOpt opt;
    // The worst case for growth: each byte doubles, and the final GA adds 2.
    Bytes all(TelnetParser::BUFFER_SIZE, 0xFF);
    EXPECT_EQ(p.ConvertDataStreamToTelnet(&opt, all.data(), all.size()), OSL_OK);
    EXPECT_EQ(p.toHost.size(), 2 * all.size() + 2);
    // The accepted length runs from 1 to BUFFER_SIZE; 0 and BUFFER_SIZE + 1 are both refused.
    EXPECT_EQ(p.ConvertDataStreamToTelnet(&opt, all.data(), 0), OSL_BAD_PARAMETER);
    Bytes tooLong(TelnetParser::BUFFER_SIZE + 1, 'a');
    EXPECT_EQ(p.ConvertDataStreamToTelnet(&opt, tooLong.data(), tooLong.size()), OSL_BAD_PARAMETER);
    // A send that fails is reported, not taken for delivered.
    p.sendResult = OSL_ERROR;
    EXPECT_EQ(p.ConvertDataStreamToTelnet(&opt, all.data(), 1), OSL_ERROR);
}

TEST(TelnetNegOpt, SettersCheckTheirArguments)
{
    TelnetNegOpt opt;
    // Option 37 lies past the table, 250 is not one of the negotiation verbs, and an option count
    // of 0 is refused too.
    EXPECT_EQ(opt.SetOptionState(37, 251), OSL_BAD_PARAMETER);
    EXPECT_EQ(opt.SetOptionState(3, 250), OSL_BAD_PARAMETER);
    EXPECT_EQ(opt.SetOptions(3, 0), OSL_BAD_PARAMETER);
    EXPECT_EQ(opt.SetTerminalType(""), OSL_BAD_PARAMETER);
    EXPECT_EQ(opt.SetTerminalType(nullptr), OSL_BAD_PARAMETER);
    // 31 characters are one too many; the 30 further down are accepted.
    EXPECT_EQ(opt.SetTerminalType("0123456789012345678901234567890"), OSL_BAD_PARAMETER);
    // Refused names leave the default in place.
    EXPECT_STREQ(opt.GetTerminalType(), "VT220");
    EXPECT_EQ(opt.SetTerminalType("012345678901234567890123456789"), OSL_OK);
    // Rows come first in the call, but columns come first in the bytes: (60, 132) is stored as 0
    // 132 0 60.
    opt.SetWindowSize(60, 132);
    const uint8_t* ws = opt.GetWindowSize();
    EXPECT_EQ((Bytes{ws[0], ws[1], ws[2], ws[3]}), (Bytes{0, 132, 0, 60}));
    // 1 sets the will bit and 2 the do bit. The later call replaces both bits of the option, so
    // will goes away when do is set.
    opt.SetOptions(1, 2, 3, 24);
    EXPECT_TRUE(opt.HasWill(3));
    EXPECT_FALSE(opt.HasDo(3));
    opt.SetOptions(2, 1, 3);
    EXPECT_FALSE(opt.HasWill(3));
    EXPECT_TRUE(opt.HasDo(3));
}

}  // namespace

#include <random>

namespace {
TEST(TelnetParser, RandomHostStreamsStayWithinTheBuffers)
{
    // Host streams dense with IAC, negotiation verbs, suboptions and SE, cut at random points: every
    // buffer the parser hands over stays within its size, and plain data outside commands arrives intact.
    std::mt19937 rng(854);
    // Weighted towards bytes that start, steer or end a sequence, with a few options and plain
    // values between them.
    const uint8_t pool[] = {Telnet::IAC, Telnet::SB, Telnet::SE, Telnet::WILL, Telnet::WONT, Telnet::DO, Telnet::DONT,
                            Telnet::GA, Telnet::NOP, 24, 31, 36, 1, 0, 'a', 200, 127};
    for (int round = 0; round < 300; round++) {
        RecordingParser p;
        TelnetNegOpt opt;
        opt.SetOptions(3, 3, Telnet::OPT_NAWS, Telnet::OPT_TTYPE, Telnet::OPT_SGA);
        Bytes stream(1 + rng() % 20000);
        // About two bytes in three come from the pool; the rest take any value from 0 to 255.
        for (uint8_t& b : stream) b = rng() % 3 ? pool[rng() % sizeof pool] : (uint8_t)rng();
        size_t at = 0;
        while (at < stream.size()) {
            size_t n = 1 + rng() % 700;
            if (n > stream.size() - at) n = stream.size() - at;
            // Sizes and counts before the feed, so the limits below apply to this one pass; with
            // no handover, nothing may have been added.
            size_t before = p.negotiation.size(), termBefore = p.terminal.size();
            int flushesBefore = p.negFlushes, deliveriesBefore = p.deliveries;
            p.Feed(opt, Bytes(stream.begin() + at, stream.begin() + at + n));
            // Each handover is at most one buffer.
            EXPECT_LE(p.negotiation.size() - before, (size_t)(p.negFlushes - flushesBefore) * TelnetParser::BUFFER_SIZE);
            EXPECT_LE(p.terminal.size() - termBefore, (size_t)(p.deliveries - deliveriesBefore) * TelnetParser::BUFFER_SIZE);
            at += n;
        }
        // Each byte shown uses up at least one byte of input, so the text can never outgrow the
        // stream.
        EXPECT_LE(p.terminal.size(), stream.size());
    }
    // Plain data with no IAC passes through unchanged in any split.
    RecordingParser p;
    TelnetNegOpt opt;
    Bytes plain(30000);
    // % 255 yields 0 to 254, which keeps IAC (255) out of the data.
    for (uint8_t& b : plain) b = (uint8_t)(rng() % 255);
    for (size_t at = 0; at < plain.size();) {
        size_t n = 1 + rng() % 9000;
        if (n > plain.size() - at) n = plain.size() - at;
        p.Feed(opt, Bytes(plain.begin() + at, plain.begin() + at + n));
        at += n;
    }
    EXPECT_EQ(p.terminal, plain);
}
} // namespace
