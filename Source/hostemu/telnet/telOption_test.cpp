/*
 * Checks the host side of the telnet negotiation and its receive parser byte by byte, without a
 * network. A Harness ties option bits, device name state, a fake engine and a reply buffer into
 * one session. Tests then either call tel_nego, dowill or subOption directly, or pass blocks
 * through rec_telnet, which reaches the same answers from raw input. Answers gather in the shared
 * reply buffer until Replies() takes them out, so a test has to drain it between steps whose
 * answers it wants to tell apart. Option bits, letters and the skipping flag carry over from call
 * to call within a Harness.
 */
#include "hostemu/telnet/telOption.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;
using namespace tel;

namespace {

// The negotiation's view of its engine: letters of the terminal's other sessions, messages and traces kept.
class FakeEngine : public telNegotiationCbIntf {
public:
    void Trace(uint8_t level, const char* format, ...) override
    {
        char line[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        // Lines are joined without a separator and cut to 511 characters, so tests search this
        // string for a fragment instead of comparing it whole.
        traces += line;
    }
    uint16_t DeviceNumberBase() override { return base; }
    bool MultipleSessionsAllowed() override { return multiple; }
    uint32_t LettersInUse(uint16_t, uint8_t) override { return otherLetters; }
    void MessageToTerminal(uint16_t, const char* text) override { messages.push_back(text); }

    uint16_t base = 0;
    bool multiple = true;
    // Bit n stands for the nth letter, with bit 0 unused: A is 1u << 1, C is 1u << 3, and
    // 0x7FFFFFE has all 26 set.
    uint32_t otherLetters = 0;
    std::vector<std::string> messages;
    std::string traces;
};

// The 3270 telnet host's template.
telOption Template3270(const char* type)
{
    // The options keep a pointer to these two bytes, so they must outlive the function; a plain
    // local array would leave it dangling.
    static const uint8_t window[2] = {80, 24};
    telOption o{};
    o.echo = o.sga = TELOPT_ASK;
    o.terminalTypeOpt = o.naws = TELOPT_OFFER;
    o.binary = o.eor = TELOPT_OFFER | TELOPT_ASK;
    o.terminalType = type;
    o.windowSize = window;
    // The std::string makes this a comparison of text; two const char pointers would be compared
    // by address. A type other than this one gets no TN3270E bits, so the option is neither
    // offered nor asked for.
    o.tn3270e = std::string(type) == "IBM-3278-2-E" ? (TELOPT_OFFER | TELOPT_ASK) : 0;
    return o;
}

// The session and the reply buffer hold pointers to members of this same object. A copied or moved
// Harness would go on using the members of its source, so tests build one in place and leave it
// there.
struct Harness {
    explicit Harness(const telOption& o, uint16_t terminal = 1) : options(o)
    {
        out = {buffer, 0, sizeof buffer, 0};
        session = {&options, &names, terminal, 1, &engine, &skipping};
    }
    // Returns what was answered since the last call and empties the buffer. Without the reset, the
    // next comparison would see the old answers again in front of the new ones.
    Bytes Replies()
    {
        Bytes r(buffer, buffer + out.length);
        out.length = 0;
        return r;
    }
    // Feeds a block through the receive parser; returns the user data.
    Bytes Receive(const Bytes& block, telReceiveResult* result = nullptr, oslStatus* status = nullptr)
    {
        // The extra byte gives the parser a real buffer even when the block is empty. User data is
        // never longer than the block, so this size is enough.
        Bytes user(block.size() + 1);
        telReceiveResult r{};
        oslStatus st = rec_telnet(block.data(), static_cast<uint32_t>(block.size()), user.data(), &out, session, &r);
        if (result)
            *result = r;
        if (status)
            *status = st;
        user.resize(r.userLength);
        return user;
    }

    telOption options;
    telDeviceNameState names{};
    uint8_t skipping = 0;
    FakeEngine engine;
    uint8_t buffer[4096];
    telReplyBuffer out;
    telNegotiationSession session;
};

// The body is copied as it is, so a 255 in it would not be doubled and would read as a command;
// callers pass bodies without one.
Bytes Sb(uint8_t option, Bytes body)
{
    Bytes b = {IAC, SB, option};
    b.insert(b.end(), body.begin(), body.end());
    b.push_back(IAC);
    b.push_back(SE);
    return b;
}

Bytes Text(const char* t) { return Bytes(t, t + std::char_traits<char>::length(t)); }

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Order matters here as well as content, since the whole byte sequence is compared. The second
// call shows that the bits set by sending an offer keep it from being repeated.
TEST(TelnetNegotiation, FirstOffersOfThe3270TemplateInOrder)
{
    Harness h(Template3270("IBM-3278-2-E"));
    uint32_t negotiated = 0;
    tel_nego(h.session, &negotiated, &h.out);
    EXPECT_EQ(negotiated, 1u);
    const Bytes want = {IAC, WILL, BINARY, IAC, DO, BINARY, IAC, DO, ECHO, IAC, DO, SGA, IAC, WILL, TERMINAL_TYPE,
                        IAC, WILL, END_OF_RECORD, IAC, DO, END_OF_RECORD, IAC, WILL, NAWS, IAC, WILL, TN3270E,
                        IAC, DO, TN3270E};
    EXPECT_EQ(h.Replies(), want);
    // Offers already outstanding are not sent again.
    tel_nego(h.session, &negotiated, &h.out);
    EXPECT_TRUE(h.Replies().empty());

    Harness plain(Template3270("IBM-3278-2"));
    tel_nego(plain.session, &negotiated, &plain.out);
    Bytes r = plain.Replies();
    // Without the -E type the WILL and DO for TN3270E fall away. That leaves eight commands of
    // three bytes, 24 in all, with NAWS now the last.
    EXPECT_EQ(r.size(), 8u * 3);
    EXPECT_EQ(Bytes(r.end() - 3, r.end()), (Bytes{IAC, WILL, NAWS}));
}

// The rows call dowill with no tel_nego before it, so the answer rests on the template's offer and
// ask bits alone. An option outside the template is refused in the matching direction: WILL or
// WONT gets DONT, DO or DONT gets WONT. NAWS is the one row with two parts, because agreeing to it
// also sends the size as two-byte numbers, high byte first: 80 becomes 0, 80.
TEST(TelnetNegotiation, AnswersToEachVerb)
{
    struct Case {
        const char* what;
        uint8_t verb, option;
        Bytes reply;
    } cases[] = {
        {"WILL ECHO asked for", WILL, ECHO, {IAC, DO, ECHO}},
        {"WILL TERMINAL-TYPE not asked for", WILL, TERMINAL_TYPE, {IAC, DONT, TERMINAL_TYPE}},
        {"DO STATUS not offered", DO, STATUS, {IAC, WONT, STATUS}},
        {"DO TERMINAL-TYPE offered", DO, TERMINAL_TYPE, {IAC, WILL, TERMINAL_TYPE}},
        {"DO NAWS with the size", DO, NAWS, {IAC, WILL, NAWS, IAC, SB, NAWS, 0, 80, 0, 24, IAC, SE}},
        {"WONT BINARY", WONT, BINARY, {IAC, DONT, BINARY}},
        {"DONT EOR", DONT, END_OF_RECORD, {IAC, WONT, END_OF_RECORD}},
        {"WILL unknown 200", WILL, 200, {IAC, DONT, 200}},
        {"DO unknown 200", DO, 200, {IAC, WONT, 200}},
        {"DONT unknown 200", DONT, 200, {IAC, WONT, 200}},
        {"WONT unknown 200", WONT, 200, {IAC, DONT, 200}},
        {"DO NEW-ENVIRON refused by the 3270 template", DO, NEW_ENVIRON, {IAC, WONT, NEW_ENVIRON}},
        {"DO TN3270E with the -E type", DO, TN3270E, {IAC, WILL, TN3270E}},
    };
    for (const Case& c : cases) {
        // A new Harness for each row keeps the option bits and the command count of one answer
        // from changing the next.
        Harness h(Template3270("IBM-3278-2-E"));
        dowill(c.verb, c.option, &h.out, h.session);
        EXPECT_EQ(h.Replies(), c.reply) << c.what;
    }
    Harness plain(Template3270("IBM-3278-2"));
    dowill(DO, TN3270E, &plain.out, plain.session);
    EXPECT_EQ(plain.Replies(), (Bytes{IAC, WONT, TN3270E}));
}

TEST(TelnetNegotiation, OptionBitsFollowTheAnswers)
{
    Harness h(Template3270("IBM-3278-2-E"));
    uint32_t negotiated = 0;
    tel_nego(h.session, &negotiated, &h.out);
    EXPECT_EQ(h.options.binary, TELOPT_OFFER | TELOPT_ASK | TELOPT_WILL_SENT | TELOPT_DO_SENT);
    dowill(DO, BINARY, &h.out, h.session);
    dowill(WILL, BINARY, &h.out, h.session);
    // The host's DO turns WILL_SENT into PERFORMED, and its WILL turns DO_SENT into HOST_PERFORMS.
    // The two directions are tracked apart, so both commands are needed to reach this value.
    EXPECT_EQ(h.options.binary, TELOPT_OFFER | TELOPT_ASK | TELOPT_PERFORMED | TELOPT_HOST_PERFORMS);
    dowill(DONT, BINARY, &h.out, h.session);
    dowill(WONT, BINARY, &h.out, h.session);
    // DONT and WONT clear the state but leave the template bits, so what the option may do is
    // still known afterwards.
    EXPECT_EQ(h.options.binary, TELOPT_OFFER | TELOPT_ASK);
}

// The count guards against two sides answering each other without end. Commands 1 to 26 get three
// bytes each; the next gets only a trace, until user data sets the count back to 0.
TEST(TelnetNegotiation, TheTwentySeventhCommandWithoutDataIsIgnored)
{
    Harness h(Template3270("IBM-3278-2"));
    for (int i = 0; i < 26; ++i)
        dowill(DO, TERMINAL_TYPE, &h.out, h.session);
    EXPECT_EQ(h.Replies().size(), 26u * 3);
    dowill(DO, TERMINAL_TYPE, &h.out, h.session);
    EXPECT_TRUE(h.Replies().empty());
    EXPECT_NE(h.engine.traces.find("Maximum Negotiation Count exceeded"), std::string::npos);
    h.options.negotiationCount = 0;  // what the engine does on user data
    dowill(DO, TERMINAL_TYPE, &h.out, h.session);
    EXPECT_EQ(h.Replies().size(), 3u);
}

// A terminal's own table entry comes first; if it is null, the name is built from the prefix in
// entry 0. In the TERMINALS row the number is base 4 + terminal 2 = 6, written with five digits,
// and the prefix is cut to five characters so that TERMI00006 keeps to the limit of 10.
TEST(TelnetNegotiation, TerminalTypeWithDeviceName)
{
    struct Case {
        const char* type;
        std::vector<const char*> table;  // entry 0 prefix, then terminals
        uint16_t terminal, base;
        const char* want;
    } cases[] = {
        {"IBM-3278-2-E", {nullptr, "LU01"}, 1, 0, "IBM-3278-2-E@LU01"},
        {"IBM-3278-2-E", {nullptr, "LONGDEVICENAME"}, 1, 0, "IBM-3278-2-E@LONGDEVICE"},  // cut to 10
        {"IBM-3278-2", {"TERMINALS", nullptr, nullptr}, 2, 4, "IBM-3278-2@TERMI00006"},
        {"IBM-3278-2", {nullptr, nullptr}, 1, 0, "IBM-3278-2"},   // an empty name adds nothing
        {"IBM-5555-C", {nullptr, "LU01"}, 1, 0, "IBM-5555-C"},    // only IBM-32 types carry a name
    };
    for (const Case& c : cases) {
        Harness h(Template3270(c.type), c.terminal);
        h.options.deviceNames = c.table.data();
        h.options.deviceNameCount = static_cast<uint32_t>(c.table.size());
        h.engine.base = c.base;
        Bytes sb = Sb(TERMINAL_TYPE, {SUB_SEND});
        // The return value is the length used, counted from the opening IAC through the closing
        // IAC SE, so a caller can step over the whole sub-negotiation.
        EXPECT_EQ(subOption(sb.data(), static_cast<uint32_t>(sb.size()), &h.out, h.session), sb.size());
        EXPECT_EQ(h.Replies(), Sb(TERMINAL_TYPE, Cat({{SUB_IS}, Text(c.want)}))) << c.want;
    }
    Harness none(Template3270("IBM-3278-2"));
    Bytes sb = Sb(TERMINAL_TYPE, {SUB_SEND});
    subOption(sb.data(), static_cast<uint32_t>(sb.size()), &none.out, none.session);
    EXPECT_EQ(none.Replies(), Sb(TERMINAL_TYPE, Cat({{SUB_IS}, Text("IBM-3278-2")})));
    // TERMINAL-TYPE IS from the host is no request: nothing.
    Bytes is = Sb(TERMINAL_TYPE, {SUB_IS, 'X'});
    EXPECT_EQ(subOption(is.data(), static_cast<uint32_t>(is.size()), &none.out, none.session), is.size());
    EXPECT_TRUE(none.Replies().empty());
}

// Builds the expected answer to a NEW-ENVIRON SEND, which is two sub-negotiations: the variables,
// then the terminal type without a device name. A null name leaves a bare IS with no DEVNAME
// variable.
Bytes NewEnvironReply(const char* name, const char* type)
{
    Bytes vars = name ? Cat({{ENV_USERVAR}, Text("DEVNAME"), {ENV_VALUE}, Text(name)}) : Bytes{};
    return Cat({Sb(NEW_ENVIRON, Cat({{SUB_IS}, vars})), Sb(TERMINAL_TYPE, Cat({{SUB_IS}, Text(type)}))});
}

// Walks through the sources of a device name: table prefix, own table entry, none at all, virtual
// name and virtual prefix. The table is indexed by terminal number, so terminal 2 needs three
// entries even though its own is null.
TEST(TelnetNegotiation, NewEnvironDeviceNames)
{
    const Bytes send = Sb(NEW_ENVIRON, {SUB_SEND});
    {
        // Prefix DEV, second terminal, letters off.
        std::vector<const char*> table = {"DEV", nullptr, nullptr};
        Harness h(Template3270("IBM-3278-2"), 2);
        h.options.deviceNames = table.data();
        h.options.deviceNameCount = 3;
        subOption(send.data(), static_cast<uint32_t>(send.size()), &h.out, h.session);
        EXPECT_EQ(h.Replies(), NewEnvironReply("DEV00002", "IBM-3278-2"));
    }
    {
        // Own entry, cut to 10.
        std::vector<const char*> table = {"DEV", "ABCDEFGHIJKL"};
        Harness h(Template3270("IBM-3278-2"), 1);
        h.options.deviceNames = table.data();
        h.options.deviceNameCount = 2;
        subOption(send.data(), static_cast<uint32_t>(send.size()), &h.out, h.session);
        EXPECT_EQ(h.Replies(), NewEnvironReply("ABCDEFGHIJ", "IBM-3278-2"));
    }
    {
        // No table, no name: IS without variables.
        Harness h(Template3270("IBM-3278-2"));
        subOption(send.data(), static_cast<uint32_t>(send.size()), &h.out, h.session);
        EXPECT_EQ(h.Replies(), NewEnvironReply(nullptr, "IBM-3278-2"));
        EXPECT_NE(h.engine.traces.find("Virtual Device Prefix or Name missing"), std::string::npos);
    }
    {
        // Virtual device name cut at its first blank; prefix with a letter.
        Harness h(Template3270("IBM-3278-2"));
        h.options.virtualDeviceName = "VDEV1 rest";
        subOption(send.data(), static_cast<uint32_t>(send.size()), &h.out, h.session);
        EXPECT_EQ(h.Replies(), NewEnvironReply("VDEV1", "IBM-3278-2"));
        Harness p(Template3270("IBM-3278-2"), 3);
        p.options.virtualDevicePrefix = "PFXLONG x";
        p.options.deviceNameLetters = 1;
        subOption(send.data(), static_cast<uint32_t>(send.size()), &p.out, p.session);
        // The prefix ends at its blank and is then cut to five characters. With a letter the
        // number shrinks from five digits to four, so PFXLO + 0003 + A still makes 10. The letter
        // is A because no other session holds one.
        EXPECT_EQ(p.Replies(), NewEnvironReply("PFXLO0003A", "IBM-3278-2"));
    }
}

// A plain SEND asks for a name; a SEND that names DEVNAME tells that the last one was refused. The
// search takes the lowest letter that is neither held by another session nor already refused.
TEST(TelnetNegotiation, SessionLettersSkipUsedAndRefusedOnes)
{
    std::vector<const char*> table = {"DEV", nullptr};
    const Bytes send = Sb(NEW_ENVIRON, {SUB_SEND});
    const Bytes inUse = Sb(NEW_ENVIRON, Cat({{SUB_SEND, ENV_USERVAR}, Text("DEVNAME")}));
    // Sessions A and C exist; this one gets B; the host refuses B: it asks with D.
    Harness h(Template3270("IBM-3278-2"));
    h.options.deviceNames = table.data();
    h.options.deviceNameCount = 2;
    h.options.deviceNameLetters = 1;
    h.engine.otherLetters = (1u << 1) | (1u << 3);
    subOption(send.data(), static_cast<uint32_t>(send.size()), &h.out, h.session);
    EXPECT_EQ(h.Replies(), NewEnvironReply("DEV0001B", "IBM-3278-2"));
    subOption(inUse.data(), static_cast<uint32_t>(inUse.size()), &h.out, h.session);
    // The engine still reports only A and C as taken, so skipping B has to come from the session's
    // own state. C is in use, which leaves D.
    EXPECT_EQ(h.Replies(), NewEnvironReply("DEV0001D", "IBM-3278-2"));
    EXPECT_EQ(h.names.nameInUse, 1);

    // All 26 taken: no letter, the prefix name without one, and the terminal is told.
    Harness full(Template3270("IBM-3278-2"));
    full.options.deviceNames = table.data();
    full.options.deviceNameCount = 2;
    full.options.deviceNameLetters = 1;
    full.engine.otherLetters = 0x7FFFFFEu;
    subOption(send.data(), static_cast<uint32_t>(send.size()), &full.out, full.session);
    // With no letter to append the number goes back to five digits, so the name is DEV00001 and
    // not DEV0001.
    EXPECT_EQ(full.Replies(), NewEnvironReply("DEV00001", "IBM-3278-2"));
    ASSERT_EQ(full.engine.messages.size(), 1u);
    EXPECT_EQ(full.engine.messages[0], "No device name not available\n");

    // A single session per terminal without letters-for-single: no letter.
    Harness single(Template3270("IBM-3278-2"));
    single.options.deviceNames = table.data();
    single.options.deviceNameCount = 2;
    single.options.deviceNameLetters = 1;
    // Letters are switched on here, but lettersForSingleSession is still 0 from the template, and
    // that keeps the letter away when a terminal can have just one session.
    single.engine.multiple = false;
    subOption(send.data(), static_cast<uint32_t>(send.size()), &single.out, single.session);
    EXPECT_EQ(single.Replies(), NewEnvironReply("DEV00001", "IBM-3278-2"));
}

// Follows one session through the exchange: SEND DEVICE-TYPE brings a request with the name, the
// host's IS binds the session and brings a request for functions, and FUNCTIONS IS ends it. The
// table after that starts from a bound session and checks single messages on their own.
TEST(TelnetNegotiation, Tn3270eDeviceTypeAndFunctions)
{
    std::vector<const char*> table = {nullptr, "LU3270ABCDEF"};
    Harness h(Template3270("IBM-3278-2-E"));
    h.options.deviceNames = table.data();
    h.options.deviceNameCount = 2;
    Bytes send = Sb(TN3270E, {E_SEND, E_DEVICE_TYPE});
    EXPECT_EQ(subOption(send.data(), static_cast<uint32_t>(send.size()), &h.out, h.session), send.size());
    // The CONNECT name is cut to 8.
    EXPECT_EQ(h.Replies(), Sb(TN3270E, Cat({{E_DEVICE_TYPE, E_REQUEST}, Text("IBM-3278-2-E"), {E_CONNECT},
                                            Text("LU3270AB")})));
    // Having asked is not enough; the session counts as TN3270E once the host has confirmed the
    // device type.
    EXPECT_FALSE(tel_isTN3270e(h.options));

    Bytes is = Sb(TN3270E, Cat({{E_DEVICE_TYPE, E_IS}, Text("IBM-3278-2-E"), {E_CONNECT}, Text("LU3270AB")}));
    subOption(is.data(), static_cast<uint32_t>(is.size()), &h.out, h.session);
    EXPECT_EQ(h.Replies(), Sb(TN3270E, {E_FUNCTIONS, E_REQUEST, E_FN_RESPONSES}));
    EXPECT_EQ(h.options.tn3270eFunctions, TN3270E_BOUND);
    // No DO or WILL for BINARY or EOR has reached this session. Both options change because the
    // device type was accepted.
    EXPECT_EQ(h.options.binary, 0x22);
    EXPECT_EQ(h.options.eor, 0x22);
    EXPECT_TRUE(tel_isTN3270e(h.options));

    Bytes fis = Sb(TN3270E, {E_FUNCTIONS, E_IS, E_FN_RESPONSES});
    subOption(fis.data(), static_cast<uint32_t>(fis.size()), &h.out, h.session);
    EXPECT_TRUE(h.Replies().empty());
    // RESPONSES is added to the bound bit instead of replacing it, so tel_isTN3270e would still
    // hold.
    EXPECT_EQ(h.options.tn3270eFunctions, TN3270E_BOUND | TN3270E_RESPONSES);

    // None of these rows changes the function bits. An empty FUNCTIONS IS is taken without an
    // answer, while a list that lacks RESPONSES, or asks for more than it, is met with a new
    // request for RESPONSES alone.
    struct Case {
        const char* what;
        Bytes body;
        Bytes reply;
        uint8_t functionsAfter;
    } cases[] = {
        {"FUNCTIONS IS empty", {E_FUNCTIONS, E_IS}, {}, TN3270E_BOUND},
        {"FUNCTIONS IS without RESPONSES", {E_FUNCTIONS, E_IS, E_FN_BIND_IMAGE},
         Sb(TN3270E, {E_FUNCTIONS, E_REQUEST, E_FN_RESPONSES}), TN3270E_BOUND},
        {"FUNCTIONS REQUEST of others", {E_FUNCTIONS, E_REQUEST, E_FN_SYSREQ, E_FN_RESPONSES},
         Sb(TN3270E, {E_FUNCTIONS, E_REQUEST, E_FN_RESPONSES}), TN3270E_BOUND},
        {"FUNCTIONS REQUEST of RESPONSES only", {E_FUNCTIONS, E_REQUEST, E_FN_RESPONSES}, {}, TN3270E_BOUND},
        {"DEVICE-TYPE REJECT", {E_DEVICE_TYPE, E_REJECT, E_REASON, 1}, {}, TN3270E_BOUND},
        {"SEND other", {E_SEND, E_FUNCTIONS}, {}, TN3270E_BOUND},
        {"unexpected", {9, 9, 9}, {}, TN3270E_BOUND},
    };
    for (const Case& c : cases) {
        Harness k(Template3270("IBM-3278-2-E"));
        k.options.tn3270eFunctions = TN3270E_BOUND;
        Bytes sb = Sb(TN3270E, c.body);
        EXPECT_EQ(subOption(sb.data(), static_cast<uint32_t>(sb.size()), &k.out, k.session), sb.size()) << c.what;
        EXPECT_EQ(k.Replies(), c.reply) << c.what;
        EXPECT_EQ(k.options.tn3270eFunctions, c.functionsAfter) << c.what;
    }
    // This session was never bound, so the reject must leave it that way, and the reason code 4
    // has to show up in the trace by name.
    Harness reject(Template3270("IBM-3278-2-E"));
    Bytes rj = Sb(TN3270E, {E_DEVICE_TYPE, E_REJECT, E_REASON, 4});
    subOption(rj.data(), static_cast<uint32_t>(rj.size()), &reject.out, reject.session);
    EXPECT_NE(reject.engine.traces.find("INV_DEVICE_TYPE"), std::string::npos);
    EXPECT_FALSE(tel_isTN3270e(reject.options));
}

// The consumed count and the user data length are separate results. For {1, IAC, IAC, 2} four
// bytes are consumed and three come out. An unfinished command at the end is left unconsumed and
// the status is still OSL_OK, which tells the caller to wait for more input. OSL_REACHED_LIMIT
// appears only where data follows an EOR, and there the caller has to call again.
TEST(TelnetReceiveParser, SplitsDataCommandsAndRemainders)
{
    struct Case {
        const char* what;
        Bytes block;
        oslStatus status;
        Bytes user;
        uint32_t consumed;
        bool eor;
    } cases[] = {
        {"plain", {1, 2, 3}, OSL_OK, {1, 2, 3}, 3, false},
        {"IAC IAC is one 255", {1, IAC, IAC, 2}, OSL_OK, {1, 255, 2}, 4, false},
        {"lone IAC at the end waits", {1, IAC}, OSL_OK, {1}, 1, false},
        {"IAC DO at the end waits", {1, IAC, DO}, OSL_OK, {1}, 1, false},
        {"EOR at the end", {1, IAC, EOR}, OSL_OK, {1}, 3, true},
        {"data after EOR is a second record", {1, IAC, EOR, 2}, OSL_REACHED_LIMIT, {1}, 3, true},
        {"incomplete sub-negotiation waits", {1, IAC, SB, TERMINAL_TYPE, SUB_SEND, IAC}, OSL_OK, {1}, 1, false},
        {"unsupported command skipped", {1, IAC, 200, 2}, OSL_OK, {1, 2}, 4, false},
        {"NOP skipped", {IAC, NOP, 7}, OSL_OK, {7}, 3, false},
    };
    for (const Case& c : cases) {
        Harness h(Template3270("IBM-3278-2"));
        telReceiveResult r{};
        // No row expects this value, so a status that was not filled in would fail the comparison.
        oslStatus st = OSL_ERROR;
        Bytes user = h.Receive(c.block, &r, &st);
        EXPECT_EQ(st, c.status) << c.what;
        EXPECT_EQ(user, c.user) << c.what;
        EXPECT_EQ(r.consumed, c.consumed) << c.what;
        EXPECT_EQ(r.eorSeen, c.eor) << c.what;
    }
}

// The ten bytes hold a DO, a sub-negotiation and one data byte. With a cut at 5, the first call
// consumes the three bytes of the DO and leaves IAC SB; these two plus the last five make the
// seven bytes of the second call.
TEST(TelnetReceiveParser, ANegotiationSplitAcrossBlocksIsAnsweredOnce)
{
    Bytes all = Cat({{IAC, DO, TERMINAL_TYPE}, Sb(TERMINAL_TYPE, {SUB_SEND}), {0xC1}});
    // Feed it cut at every position, carrying the remainder as the engine does.
    for (size_t cut = 1; cut < all.size(); ++cut) {
        Harness k(Template3270("IBM-3278-2"));
        Bytes pending(all.begin(), all.begin() + cut);
        telReceiveResult r{};
        Bytes user = k.Receive(pending, &r);
        Bytes rest(pending.begin() + r.consumed, pending.end());
        rest.insert(rest.end(), all.begin() + cut, all.end());
        Bytes user2 = k.Receive(rest, &r);
        EXPECT_EQ(r.consumed, rest.size()) << cut;
        user.insert(user.end(), user2.begin(), user2.end());
        EXPECT_EQ(user, Bytes{0xC1}) << cut;
        // Receive does not empty the reply buffer, so this holds the answers of both calls. A
        // command parsed twice would show up here as an extra reply.
        EXPECT_EQ(k.Replies(), Cat({{IAC, WILL, TERMINAL_TYPE}, Sb(TERMINAL_TYPE, Cat({{SUB_IS}, Text("IBM-3278-2")}))}))
            << cut;
    }
}

TEST(TelnetReceiveParser, AnOverlongSubNegotiationIsSkippedNotKept)
{
    Harness h(Template3270("IBM-3278-2"));
    Bytes block = {IAC, SB, 99};
    // The block has no IAC SE and is longer than the limit, so waiting for the end would make the
    // kept remainder grow with every read. The parser consumes it all and notes in the skipping
    // flag that the end is still to come.
    block.resize(kTelMaxSubnegotiation + 100, 'x');
    telReceiveResult r{};
    oslStatus st;
    Bytes user = h.Receive(block, &r, &st);
    EXPECT_EQ(st, OSL_OK);
    EXPECT_TRUE(user.empty());
    EXPECT_EQ(r.consumed, block.size());
    EXPECT_EQ(h.skipping, 1);
    // The rest, its end and data behind it.
    user = h.Receive({'x', 'x', IAC, SE, 0xC1}, &r);
    EXPECT_EQ(user, Bytes{0xC1});
    EXPECT_EQ(h.skipping, 0);
}

// Each answer needs three bytes. The second would end at 6, past the capacity of 5, so the length
// stays at 3 and no partial command is left in the buffer. The dropped field counts answers, not
// bytes.
TEST(TelnetReceiveParser, RepliesThatDoNotFitAreDroppedWhole)
{
    Harness h(Template3270("IBM-3278-2"));
    h.out.capacity = 5;
    dowill(DO, TERMINAL_TYPE, &h.out, h.session);
    dowill(DO, TERMINAL_TYPE, &h.out, h.session);
    EXPECT_EQ(h.out.length, 3u);
    EXPECT_EQ(h.out.dropped, 1u);
}

// One table serves options and verbs alike, so code 0 carries both of its meanings in one name.
// The unknown cases include the number just past the last named entry, 9 for commands and 8 for
// reasons, where the lookup must return a fallback text and not read beyond its table.
TEST(TelnetNames, TraceNames)
{
    EXPECT_STREQ(tel_name(0), "Transmit Binary Mode/IS verb");
    EXPECT_STREQ(tel_name(239), "IAC_EOR");
    EXPECT_STREQ(tel_name(40), "TN3270E");
    EXPECT_STREQ(tel_name(2), "UNKNOWN");
    EXPECT_STREQ(tel_tn3270eCommandName(8), "SEND");
    EXPECT_STREQ(tel_tn3270eCommandName(9), "UNKNOWN_COMMAND");
    EXPECT_STREQ(tel_tn3270eReasonName(7), "UNSUPPORTE_REQ");
    EXPECT_STREQ(tel_tn3270eReasonName(8), "UNKNOWN_REASON");
}

}  // namespace
