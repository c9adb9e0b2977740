// The 5250 data stream: host records in, the field table and the screen they build, and the exact records the
// session sends back (reads, Save Screen, the query reply, attention keys); damaged records.
#include "hostemu/5250/Sess5250.h"
#include "hostemu/5250/Sess5250TestKit.h"

#include "foundation/console/DebugInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The byte that introduces a command in a host record. After a command it does not know, the
// session skips ahead to the next one of these.
constexpr uint8_t ESC = 0x04;
// The header opcode most records here are delivered with. It leaves the keyboard unlocked, and the
// reply to a read carries it back in its last header byte.
constexpr uint8_t PUT_GET = 3;

// Joins the parts in order. An empty part adds nothing, which is how Sf leaves out an optional
// word.
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// Set Buffer Address. Row and column count from 1, while the planes and the field table count
// cells from 0: (6,52) is 5 * 80 + 51 = 451.
Bytes Sba(int row, int column)
{
    return {0x11, static_cast<uint8_t>(row), static_cast<uint8_t>(column)};
}

Bytes Text(const std::string& s)
{
    return Ebcdic5250(s);
}

// Start Field: the format word (none for an output field), a field control word, the attribute, the length.
Bytes Sf(Bytes ffw, uint8_t attribute, uint16_t length, Bytes fcw = {})
{
    // The length goes out high byte first: format word 40 00, attribute 24 and length 10 give 1D
    // 40 00 24 00 0A. The attribute takes the cell at the current address, so the field's text
    // starts one cell later.
    return Cat({{0x1D}, ffw, fcw, {attribute, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)}});
}

// Comparing byte strings as hex text makes a failed expectation show both records readably. The
// cell holds two digits, a blank and the terminating null.
std::string Hex(const Bytes& b)
{
    std::string out;
    char cell[4];
    for (uint8_t c : b) {
        std::snprintf(cell, sizeof cell, "%02X ", c);
        out += cell;
    }
    return out;
}

// A copy by value of what the tests compare in a field table record, without the links to its
// neighbours. That lets a table be kept and compared after the session has rebuilt its own.
struct Field {
    uint32_t position;
    uint8_t number;
    uint8_t ffw0, ffw1;
    uint8_t attribute;
    uint8_t flags;
    bool operator==(const Field& o) const
    {
        return position == o.position && number == o.number && ffw0 == o.ffw0 && ffw1 == o.ffw1 &&
               attribute == o.attribute && flags == o.flags;
    }
};

// GoogleTest finds this operator through the type's namespace and uses it to print the fields when
// two tables differ.
std::ostream& operator<<(std::ostream& os, const Field& f)
{
    char text[64];
    std::snprintf(text, sizeof text, "{%u #%u %02X %02X a=%02X f=%u}", f.position, f.number, f.ffw0, f.ffw1,
                  f.attribute, f.flags);
    return os << text;
}

// GoogleTest builds a new fixture for each test, so every test starts with an empty screen, no
// read pending and nothing sent. Tests drive the session through Host and OnFromVorn, then look at
// its screen and status and at what the link recorded.
class Session : public ::testing::Test {
protected:
    Session() : sess(1, 1, &cfg, &link, nullptr) {}

    // Delivers a complete record with its end-of-record status, so the result is that of parsing
    // it, and any immediate reply is already in link.sent on return.
    int32_t Host(uint8_t opcode, const Bytes& data) { return Deliver5250(sess, Record5250(opcode, data)); }

    // Walks the table from the first record, which gives the fields in screen order. Only the two
    // low flag bits are kept, among them the mark of the attribute that ends an input field.
    std::vector<Field> Fields()
    {
        std::vector<Field> out;
        for (IBM5250_Attr* r = sess.m_screen.FirstField(); r; r = r->Next()) {
            out.push_back({r->position, r->number, r->ffw[0], r->ffw[1], r->attribute,
                           static_cast<uint8_t>(r->flags & 0x03)});
        }
        return out;
    }
    // One row of the screen in ASCII: attribute cells '#', empty cells ' '.
    std::string Row(int row)
    {
        // Trailing blanks are cut, so expected strings end at the last visible cell. A null and an
        // EBCDIC blank look the same here; tests that must tell them apart read the plane itself.
        std::string out;
        for (uint32_t p = static_cast<uint32_t>(row - 1) * 80; p < static_cast<uint32_t>(row) * 80; ++p) {
            const uint8_t c = sess.m_screen.Plane(0)[p];
            out += sess.m_screen.IsAttributeCell(p) ? '#' : c == 0 ? ' ' : static_cast<char>(Ebcdic_ToAscii(c));
        }
        while (!out.empty() && out.back() == ' ') {
            out.pop_back();
        }
        return out;
    }
    // What the operator typed, as the response converter leaves it: the text in EBCDIC and the MDT set.
    void Type(uint32_t fieldPosition, const std::string& text)
    {
        // The position is that of the field's attribute, and the text goes into the cells after
        // it. Nothing checks the text against the field's length, so the caller must keep it short
        // enough. The assertion leaves just this helper, not the calling test.
        IBM5250_Attr* f = sess.m_screen.FindFieldAt(fieldPosition);
        ASSERT_NE(f, nullptr);
        const Bytes e = Text(text);
        std::copy(e.begin(), e.end(), sess.m_screen.Plane(0) + fieldPosition + 1);
        // Both marks are needed to look like typed input: the MDT of this field and the master MDT
        // of the session.
        f->SetMdt(true);
        sess.m_status |= Sess5250::ST_MASTER_MDT;
    }
    Bytes LastData() { return link.sent.empty() ? Bytes() : link.sent.back().data; }

    // A sign-on screen: a title, two prompts, a user field (6,52) and a non-display password field (7,52), the
    // cursor in the user field, and Read MDT Fields after it.
    Bytes SignOn()
    {
        // The read command must stay the last four bytes: ReadsByCommandAndKey replaces its
        // command byte, and ControlCharacters cuts it off. The insert cursor at (6,53) is the user
        // field's first text cell, 452.
        return Cat({{ESC, 0x40, ESC, 0x11, 0x00, 0x18},
                    {0x01, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
                    Sba(1, 30), {0x22}, Text("Sign On"), {0x20},
                    Sba(6, 20), {0x20}, Text("User"),
                    Sba(6, 52), Sf({0x40, 0x00}, 0x24, 10),
                    Sba(7, 20), {0x20}, Text("Password"),
                    Sba(7, 52), Sf({0x40, 0x00}, 0x27, 10),
                    {0x13, 6, 53},
                    {ESC, 0x52, 0x00, 0x00}});
    }

    // The configuration and the link stand before the session because it is constructed with their
    // addresses; they are built first and destroyed last.
    FixedSessionCfg5250 cfg;
    RecordingLink5250 link;
    Sess5250 sess;
};

// Checks positions, numbers, cursor and status after one screen; other tests rely on these
// offsets, such as 451 and 531 for the two input fields.
TEST_F(Session, SignOnScreenBuildsItsFieldTable)
{
    ASSERT_EQ(sess.Status(), OSL_OK);
    ASSERT_EQ(Host(PUT_GET, SignOn()), OSL_OK);
    // The record at 0 comes from Clear Unit. Each plain attribute makes an output record numbered
    // 0, while Start Field numbers its fields 1 and 2. Start Field also writes an attribute behind
    // the field: 451 + 10 + 1 = 462, and 531 + 10 + 1 = 542, both flagged as ends.
    EXPECT_EQ(Fields(), (std::vector<Field>{
                            {0, 0, 0x60, 0x00, 0x20, 0},
                            {29, 0, 0x60, 0x00, 0x22, 0},
                            {37, 0, 0x60, 0x00, 0x20, 0},
                            {419, 0, 0x60, 0x00, 0x20, 0},
                            {451, 1, 0x40, 0x00, 0x24, 0},
                            {462, 0, 0x60, 0x00, 0x20, IBM5250_Attr::FLAG_END},
                            {499, 0, 0x60, 0x00, 0x20, 0},
                            {531, 2, 0x40, 0x00, 0x27, 0},
                            {542, 0, 0x60, 0x00, 0x20, IBM5250_Attr::FLAG_END},
                        }));
    EXPECT_EQ(Row(1), "#" + std::string(28, ' ') + "#Sign On#");
    // Row 6 starts at cell 400: the prompt's attribute at 419, four letters, 27 empty cells up to
    // 450, then the ten input cells between the attributes at 451 and 462.
    EXPECT_EQ(Row(6), std::string(19, ' ') + "#User" + std::string(27, ' ') + "#" + std::string(10, ' ') + "#");
    EXPECT_EQ(Row(7), std::string(19, ' ') + "#Password" + std::string(23, ' ') + "#" + std::string(10, ' ') + "#");
    EXPECT_EQ(sess.m_screen.CursorOffset(), 452u);
    const uint32_t expected = Sess5250::ST_FORM | Sess5250::ST_PENDING_READ | Sess5250::ST_PENDING_RM |
                              Sess5250::ST_UPDATE | Sess5250::ST_ALLDATA;
    // The whole status word is compared, so an unexpected bit fails as well; a keyboard still
    // locked would be one.
    EXPECT_EQ(sess.m_status, expected);
    EXPECT_EQ(link.screens, 1);
    // Read MDT Fields waits for a key, so the record by itself causes no reply.
    EXPECT_TRUE(link.sent.empty());
}

// Covers a full reply to ENTER: header, cursor address, AID, the modified fields and the secret
// mask.
TEST_F(Session, ReadMdtSendsEachModifiedFieldBehindItsAddress)
{
    ASSERT_EQ(Host(PUT_GET, SignOn()), OSL_OK);
    Type(451, "QSECOFR");
    Type(531, "SECRET");
    // Cell 538 is row 7, column 538 - 480 + 1 = 59, which the reply carries as 07 3B. It is set
    // apart from the typed fields to show that the cursor, not a field, supplies these bytes.
    sess.m_screen.SetCursor(538);
    ASSERT_EQ(sess.OnFromVorn(Sess5250::AID_ENTER, 0), OSL_OK);
    ASSERT_EQ(link.sent.size(), 1u);
    const auto& s = link.sent[0];
    // The length counts the ten header bytes too: 10 + 22 = 32, or 0x20. The data is 3 bytes of
    // cursor and AID, 3 + 7 for the user and 3 + 6 for the password.
    EXPECT_EQ(Hex(s.header), Hex({0x00, 0x20, 0x12, 0xA0, 0x00, 0x00, 0x04, 0x00, 0x00, 0x03}));
    // Each address points at the field's first text cell, one past its attribute. The nulls left
    // behind the typed text are not sent, so ten-cell fields give 7 and 6 bytes.
    EXPECT_EQ(Hex(s.data), Hex(Cat({{0x07, 0x3B, 0xF1}, Sba(6, 53), Text("QSECOFR"), Sba(7, 53), Text("SECRET")})));
    // The password's bytes, and only they, are marked secret for the traces.
    ASSERT_EQ(s.mask.size(), s.data.size());
    // The password starts at 3 + 3 + 7 + 3 = 16, behind the cursor and AID, the first address, the
    // user and the second address. Its field is the one with the non-display attribute 0x27.
    for (size_t i = 0; i < s.mask.size(); ++i) {
        EXPECT_EQ(s.mask[i] != 0, i >= 16) << i;
    }
    // The reply uses up the read; the host must send another one before a key can send data again.
    EXPECT_FALSE(sess.m_status & Sess5250::ST_PENDING_READ);
    // No read pending any more: the next key only unlocks.
    ASSERT_EQ(sess.OnFromVorn(Sess5250::AID_ENTER, 0), OSL_OK);
    EXPECT_EQ(link.sent.size(), 1u);
}

// Sends the same screen with different read commands and keys, and compares the whole reply data
// each time.
TEST_F(Session, ReadsByCommandAndKey)
{
    // The expected bytes start with the cursor (6,53) as 06 35, followed by the AID. Each bit in
    // keySwitches keeps one function key from sending field data: 0x000004 is bit 2, for F3.
    struct Case {
        const char* name;
        uint8_t command;
        bool typed;
        uint32_t aid, functionKey;
        uint32_t keySwitches;
        Bytes expected;
    };
    // Read Input Fields sends a field at its full length with nulls turned into blanks, so "AB" in
    // the ten-cell user field is followed by eight of them.
    const Bytes blanks8(8, 0x40);
    const Case cases[] = {
        {"Read MDT, nothing typed", 0x52, false, 0xF1, 0, 0, {0x06, 0x35, 0xF1}},
        {"Read MDT, F3 with data", 0x52, true, 0x33, 3, 0, Cat({{0x06, 0x35, 0x33}, Sba(6, 53), Text("AB")})},
        {"Read MDT, F3 switched off", 0x52, true, 0x33, 3, 0x000004, {0x06, 0x35, 0x33}},
        {"Read MDT, roll up ignores the switches", 0x52, true, 0xF5, 29, 0xFFFFFF,
         Cat({{0x06, 0x35, 0xF5}, Sba(6, 53), Text("AB")})},
        {"Read Input Fields: every field, blank filled", 0x42, true, 0xF1, 0, 0,
         Cat({{0x06, 0x35, 0xF1}, Text("AB"), blanks8, Bytes(10, 0x40)})},
        {"Read MDT Alternate", 0x82, true, 0xF1, 0, 0, Cat({{0x06, 0x35, 0xF1}, Sba(6, 53), Text("AB")})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One session runs through all the cases. Clearing the list lets each case find its own
        // reply at index 0, and the Clear Unit in the screen removes what the previous case typed.
        link.sent.clear();
        Bytes screen = SignOn();
        // The screen ends with escape, command and two control characters, so the command is the
        // third byte from the end.
        screen[screen.size() - 3] = c.command;
        ASSERT_EQ(Host(PUT_GET, screen), OSL_OK);
        // Set after the screen is delivered, so that whatever the record leaves there does not
        // decide the case.
        sess.m_keySwitches = c.keySwitches;
        if (c.typed) {
            Type(451, "AB");
        }
        ASSERT_EQ(sess.OnFromVorn(c.aid, c.functionKey), OSL_OK);
        ASSERT_EQ(link.sent.size(), 1u);
        EXPECT_EQ(Hex(link.sent[0].data), Hex(c.expected));
    }
}

// These two reads do not wait for a key: the reply is sent while the host's record is being
// parsed.
TEST_F(Session, ReadImmediateAndReadScreenAnswerAtOnce)
{
    ASSERT_EQ(Host(PUT_GET, SignOn()), OSL_OK);
    Type(451, "AB");
    ASSERT_EQ(Host(0, {ESC, 0x72}), OSL_OK);
    ASSERT_EQ(link.sent.size(), 1u);
    // No key was pressed, so the AID is 0. Both input fields follow without addresses, blank
    // filled to ten cells each.
    EXPECT_EQ(Hex(link.sent[0].data), Hex(Cat({{0x06, 0x35, 0x00}, Text("AB"), Bytes(8, 0x40), Bytes(10, 0x40)})));
    ASSERT_EQ(Host(0, {ESC, 0x62}), OSL_OK);
    ASSERT_EQ(link.sent.size(), 2u);
    const Bytes& plane = link.sent[1].data;
    // Read Screen returns the plane alone, 24 * 80 = 1920 bytes with no cursor or AID in front.
    ASSERT_EQ(plane.size(), 1920u);
    // The cells come as they are: the attribute 0x24 stands in its place, and the null after "AB"
    // is not turned into a blank.
    EXPECT_EQ(Bytes(plane.begin() + 451, plane.begin() + 455), Cat({{0x24}, Text("AB"), {0x00}}));
}

// A format word starting with 0x47 makes the field signed numeric. On sending, its digits are
// closed up and moved right, and the last of the five cells is kept for the sign and not sent.
TEST_F(Session, SignedNumericFieldIsRewrittenAndSentWithTheSignInItsZone)
{
    // The fill value is the second byte of the format word: 5 pads with zeros on the left, 0 with
    // blanks. The cells are what the operator typed, and the other two are the bytes sent and the
    // cells left on the screen.
    struct Case {
        uint8_t fill;
        Bytes cells, sent, after;
    };
    // In the first case 1, blank, 2, minus closes up to 1 2, right-aligned in four cells. The
    // minus moves to the fifth cell, and the last digit F2 goes out as D2. Without a minus the
    // digit keeps its F zone, as in the third case; a minus without digits sends four blanks.
    const Case cases[] = {
        {0x00, {0xF1, 0x40, 0xF2, 0x60, 0x40}, {0x40, 0x40, 0xF1, 0xD2}, {0x40, 0x40, 0xF1, 0xF2, 0x60}},
        {0x05, {0xF1, 0x40, 0xF2, 0x60, 0x40}, {0xF0, 0xF0, 0xF1, 0xD2}, {0xF0, 0xF0, 0xF1, 0xF2, 0x60}},
        {0x00, {0xF9, 0x00, 0x00, 0xF8, 0x00}, {0x40, 0x40, 0xF9, 0xF8}, {0x40, 0x40, 0xF9, 0xF8, 0x40}},
        {0x00, {0x00, 0x00, 0x00, 0x00, 0x60}, {0x40, 0x40, 0x40, 0x40}, {0x40, 0x40, 0x40, 0x40, 0x60}},
    };
    for (const Case& c : cases) {
        link.sent.clear();
        ASSERT_EQ(Host(PUT_GET, Cat({{ESC, 0x40, ESC, 0x11, 0x00, 0x00}, Sba(3, 10),
                                     Sf({0x47, c.fill}, 0x20, 5), {ESC, 0x52, 0x00, 0x00}})),
                  OSL_OK);
        // The attribute is at (3,10), so the five field cells are 170 to 174.
        const uint32_t at = 2 * 80 + 9;
        std::copy(c.cells.begin(), c.cells.end(), sess.m_screen.Plane(0) + at + 1);
        sess.m_screen.FindFieldAt(at)->SetMdt(true);
        sess.m_status |= Sess5250::ST_MASTER_MDT;
        ASSERT_EQ(sess.OnFromVorn(0xF1, 0), OSL_OK);
        ASSERT_EQ(link.sent.size(), 1u);
        const Bytes& d = link.sent[0].data;
        // The first six bytes are cursor, AID and the field's address. This check must stop the
        // test before an iterator is moved past the end of a shorter reply.
        ASSERT_GE(d.size(), 6u);
        EXPECT_EQ(Hex(Bytes(d.begin() + 6, d.end())), Hex(c.sent));
        // The rearranged cells are written back to the screen too, so the operator sees the number
        // as it was understood.
        EXPECT_EQ(Hex(Bytes(sess.m_screen.Plane(0) + at + 1, sess.m_screen.Plane(0) + at + 6)), Hex(c.after));
    }
}

// Checks that a read can take the fields in the order the host chained them, and that a chain
// leading back to itself ends.
TEST_F(Session, ResequencedReadFollowsTheChainAndStopsAtALoop)
{
    // SOH: resequence from field 2; field 2 goes on to 3 and field 3 back to 2. The fields follow each other
    // without addresses.
    ASSERT_EQ(Host(PUT_GET, Cat({{ESC, 0x40, ESC, 0x11, 0x00, 0x00, 0x01, 0x03, 0x00, 0x00, 0x02}, Sba(2, 1),
                                 Sf({0x40, 0x00}, 0x20, 2), Sf({0x40, 0x00}, 0x20, 2, {0x80, 0x03}),
                                 Sf({0x40, 0x00}, 0x20, 2, {0x80, 0x02}), {ESC, 0x42, 0x00, 0x00}})),
              OSL_OK);
    // Clear Unit gives one record and each of the three fields two, its own and its ending
    // attribute, hence seven. A two-cell field at 80 ends at 83, so the next ones start at 84 and
    // 88, at the odd indexes.
    std::vector<Field> f = Fields();
    ASSERT_EQ(f.size(), 7u);
    EXPECT_EQ(f[1], (Field{80, 1, 0x40, 0x00, 0x20, 0}));
    EXPECT_EQ(f[3], (Field{84, 2, 0x40, 0x00, 0x20, 0}));
    EXPECT_EQ(f[5], (Field{88, 3, 0x40, 0x00, 0x20, 0}));
    // The field control word 80 03 on field 2 names the field to read after it.
    EXPECT_EQ(sess.m_screen.FindFieldAt(84)->resequence, 3);
    Type(80, "A");
    Type(84, "B");
    Type(88, "C");
    ASSERT_EQ(sess.OnFromVorn(0xF1, 0), OSL_OK);
    ASSERT_EQ(link.sent.size(), 1u);
    // Field 1 was typed into but is not on the chain, so "A" is missing. Fields 2 and 3 are sent
    // once each, blank filled to two cells, and the step back to 2 ends the reply.
    EXPECT_EQ(Hex(link.sent[0].data), Hex(Cat({{0x01, 0x01, 0xF1}, Text("B "), Text("C ")})));
}

// The reply to Save Screen is itself a host data stream, so the host can send it back later to
// restore the screen.
TEST_F(Session, SaveScreenRebuildsTheScreen)
{
    ASSERT_EQ(Host(PUT_GET, Cat({{ESC, 0x40, ESC, 0x11, 0x00, 0x00}, Sba(1, 3), Text("AB"), Sba(2, 1),
                                 Sf({0x40, 0x00}, 0x24, 5), {0x13, 2, 2}, {ESC, 0x52, 0x00, 0x08}})),
              OSL_OK);
    ASSERT_EQ(Host(4, {ESC, 0x02}), OSL_OK);
    ASSERT_EQ(link.sent.size(), 1u);
    // The reply takes the opcode of the record that asked for it, here 4.
    EXPECT_EQ(link.sent[0].header[9], 4);
    // The order of the stream matters: clear and header first, then the cells with their
    // attributes, then Start Field for the input field, and finally the buffer address and the
    // pending read. The field at cell 80 is saved as (2,1) and its ending attribute at 86 as
    // (2,7). The read comes back with control characters 00 00, although the host sent 00 08.
    EXPECT_EQ(Hex(link.sent[0].data),
              Hex({0x04, 0x40, 0x04, 0x11, 0x00, 0x00, 0x01, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
                   0x13, 0x02, 0x02, 0x11, 0x01, 0x01, 0x00, 0x00, 0xC1, 0xC2, 0x11, 0x02, 0x01, 0x24,        //
                   0x11, 0x02, 0x07, 0x20,                                                                    //
                   0x11, 0x02, 0x01, 0x1D, 0x40, 0x00, 0x24, 0x00, 0x05,                                      //
                   0x11, 0x02, 0x02, 0x04, 0x52, 0x00, 0x00}));
    // The keyboard stays locked after a save, even though a read was pending.
    EXPECT_TRUE(sess.m_status & Sess5250::ST_LOCKED);

    // The saved stream, sent back, gives the same fields and text (the null it writes at the first cell takes
    // the place of the start record Clear Unit made there).
    std::vector<Field> before = Fields();
    before.erase(before.begin());
    const Bytes saved = link.sent[0].data;
    // The restoring record has opcode 5 and puts the escape and 0x12 in front of the saved stream.
    ASSERT_EQ(Host(5, Cat({{ESC, 0x12}, saved})), OSL_OK);
    EXPECT_EQ(Fields(), before);
    EXPECT_EQ(Row(1), "  AB");
}

// A query is answered at once, without a key, and any other structured field is skipped by its own
// length.
TEST_F(Session, QueryIsAnsweredWithTheFixedReply)
{
    ASSERT_EQ(Host(0, {ESC, 0xF3, 0x00, 0x05, 0xD9, 0x70, 0x00}), OSL_OK);
    ASSERT_EQ(link.sent.size(), 1u);
    const Bytes& d = link.sent[0].data;
    ASSERT_EQ(d.size(), 61u);
    // Cursor 00 00 and AID 88 come first. The length 00 3A counts itself and all that follows it:
    // 61 - 3 = 58.
    EXPECT_EQ(Hex(Bytes(d.begin(), d.begin() + 7)), Hex({0x00, 0x00, 0x88, 0x00, 0x3A, 0xD9, 0x70}));
    EXPECT_EQ(Hex(Bytes(d.begin() + 30, d.begin() + 37)), Hex(Text("5251011")));
    // The header adds its own ten bytes: 61 + 10 = 71, or 0x47.
    EXPECT_EQ(Hex(link.sent[0].header), Hex({0x00, 0x47, 0x12, 0xA0, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00}));
    EXPECT_TRUE(sess.m_status & Sess5250::ST_LOCKED);
    // Any other structured field is refused and answered with nothing.
    ASSERT_EQ(Host(0, {ESC, 0xF3, 0x00, 0x07, 0xD9, 0x71, 0x00, 0xAA, 0xBB, ESC, 0x40}), OSL_OK);
    EXPECT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(Fields().size(), 1u) << "the Clear Unit after it still ran";
}

// These keys send a bare header whose flag byte tells the host which key it was. What is sent also
// depends on whether the system request screen is up.
TEST_F(Session, AttentionKeysAreHeaderOnlyRecords)
{
    ASSERT_EQ(Host(0, {ESC, 0x40}), OSL_OK);
    ASSERT_EQ(sess.OnFromVorn(Sess5250::AID_ATTN, 26), OSL_OK);
    ASSERT_EQ(sess.OnFromVorn(Sess5250::AID_SYSREQ, 0), OSL_OK);
    EXPECT_TRUE(sess.m_sysReqScreen);
    // On the system request screen attention is not sent again.
    ASSERT_EQ(sess.OnFromVorn(Sess5250::AID_ATTN, 26), OSL_OK);
    ASSERT_EQ(sess.OnFromVorn(Sess5250::AID_TESTREQ, 0), OSL_OK);
    // Two records from four keys: test request is held back on the system request screen as well.
    ASSERT_EQ(link.sent.size(), 2u);
    EXPECT_TRUE(link.sent[0].headerOnly);
    // The length is 10, the header alone. Byte 7 is the flag: 40 for attention, 04 for system
    // request and, further down, 02 for test request. The opcode is 3, although the host's record
    // had 0.
    EXPECT_EQ(Hex(link.sent[0].header), Hex({0x00, 0x0A, 0x12, 0xA0, 0x00, 0x00, 0x04, 0x40, 0x00, 0x03}));
    EXPECT_EQ(Hex(link.sent[1].header), Hex({0x00, 0x0A, 0x12, 0xA0, 0x00, 0x00, 0x04, 0x04, 0x00, 0x03}));
    // The flag must not stay in the session's header, or the next ordinary reply would carry it
    // too.
    EXPECT_EQ(sess.m_header.flags1, 0);
    // An ordinary key leaves the system request screen; test request is sent again.
    ASSERT_EQ(sess.OnFromVorn(0xF1, 0), OSL_OK);
    EXPECT_FALSE(sess.m_sysReqScreen);
    ASSERT_EQ(sess.OnFromVorn(Sess5250::AID_TESTREQ, 0), OSL_OK);
    ASSERT_EQ(link.sent.size(), 3u);
    EXPECT_EQ(link.sent[2].header[7], 0x02);
    // Reset only unlocks.
    sess.m_status |= Sess5250::ST_LOCKED;
    ASSERT_EQ(sess.OnFromVorn(Sess5250::AID_RESET, 0), OSL_OK);
    EXPECT_FALSE(sess.m_status & Sess5250::ST_LOCKED);
    EXPECT_EQ(link.sent.size(), 3u);
    // A failed send is reported.
    link.sendResult = 1;
    EXPECT_NE(sess.OnFromVorn(Sess5250::AID_ATTN, 26), OSL_OK);
}

// Records without any data, so whatever changes comes from the header's opcode.
TEST_F(Session, HeaderOpcodesSetTheKeyboard)
{
    struct Case {
        // The bits in clear are set before the record and must be gone after it; those in set
        // start at zero and must appear. Opcode 10 also sends one record.
        uint8_t opcode;
        uint32_t set, clear;
        size_t sent;
    };
    const Case cases[] = {
        {1, 0, Sess5250::ST_LOCKED, 0},
        {3, 0, Sess5250::ST_LOCKED, 0},
        {2, Sess5250::ST_LOCKED, 0, 0},
        {10, Sess5250::ST_LOCKED, 0, 1},
        {11, Sess5250::ST_LOCKED | Sess5250::ST_ALARM, 0, 0},
        {12, Sess5250::ST_LOCKED | Sess5250::ST_ALARM, 0, 0},
    };
    for (const Case& c : cases) {
        link.sent.clear();
        sess.m_status = c.clear;
        Bytes record = Record5250(c.opcode, {});
        // Parses the record directly, without the receive queue and the end-of-record status that
        // Host goes through.
        ASSERT_EQ(sess.command_Parse(record.data(), static_cast<uint32_t>(record.size())), OSL_OK);
        EXPECT_EQ(sess.m_status & (c.set | c.clear), c.set) << int(c.opcode);
        EXPECT_EQ(link.sent.size(), c.sent) << int(c.opcode);
    }
}

// Sends Write to Display with nothing but its two control characters, one value after another. The
// steps build on each other, so their order must be kept.
TEST_F(Session, ControlCharacters)
{
    Bytes screen = SignOn();
    screen.resize(screen.size() - 4);  // no read pending: it would unlock the keyboard at the record's end
    ASSERT_EQ(Host(PUT_GET, screen), OSL_OK);
    Type(451, "AB");
    // CC1 0x00: nothing about the keyboard changes.
    sess.m_status &= ~Sess5250::ST_LOCKED;
    ASSERT_EQ(Host(0, {ESC, 0x11, 0x00, 0x00}), OSL_OK);
    EXPECT_FALSE(sess.m_status & Sess5250::ST_LOCKED);
    // CC1 0x20: locked, the AID reset, the MDTs kept.
    sess.m_aid = 0x33;
    ASSERT_EQ(Host(0, {ESC, 0x11, 0x20, 0x00}), OSL_OK);
    EXPECT_TRUE(sess.m_status & Sess5250::ST_LOCKED);
    EXPECT_EQ(sess.m_aid, 0u);
    EXPECT_TRUE(sess.m_screen.FindFieldAt(451)->IsMdt());
    // CC1 0x40: MDTs of the unbypassed fields reset; 0xA0 also nulls their data.
    ASSERT_EQ(Host(0, {ESC, 0x11, 0x40, 0x00}), OSL_OK);
    EXPECT_FALSE(sess.m_screen.FindFieldAt(451)->IsMdt());
    // Resetting the MDT leaves the text alone. Index 52 in row 6 is cell 452, the first one of the
    // user field.
    EXPECT_EQ(Row(6).substr(52, 2), "AB");
    ASSERT_EQ(Host(0, {ESC, 0x11, 0xA0, 0x00}), OSL_OK);
    // The MDT was already off at this point, so nulling is not limited to modified fields. The
    // ending attribute at 462 keeps the row long enough for the substring.
    EXPECT_EQ(Row(6).substr(52, 2), "  ");
    // CC2 0x08 unlocks and puts the cursor in the first input field when no insert cursor is set; 0x04 alarm.
    sess.m_screen.SetInsertCursor(sess.m_screen.Size());
    sess.m_screen.SetCursor(0);
    // CC1 0x20 locks and CC2 0x0C, which is 0x08 and 0x04 together, unlocks and sounds the alarm.
    // The unlock has to win within the same command.
    const Bytes unlock = Record5250(0, {ESC, 0x11, 0x20, 0x0C});
    ASSERT_EQ(sess.command_Parse(unlock.data(), static_cast<uint32_t>(unlock.size())), OSL_OK);
    EXPECT_FALSE(sess.m_status & Sess5250::ST_LOCKED);
    EXPECT_TRUE(sess.m_status & Sess5250::ST_ALARM);
    // The first input field has its attribute at 451, so the cursor goes to 452.
    EXPECT_EQ(sess.m_screen.CursorOffset(), 452u);
}

// The old form keeps the message as text beside the screen. The enhanced one writes it into the
// bottom row and must be able to put back what was there.
TEST_F(Session, WriteErrorCodeOldAndEnhanced)
{
    ASSERT_EQ(Host(PUT_GET, SignOn()), OSL_OK);
    ASSERT_EQ(Host(0, Cat({{ESC, 0x21}, Text("Field  required   ")})), OSL_OK);
    // Trailing blanks are cut from the message, while the two blanks inside it are kept.
    EXPECT_STREQ(sess.m_screen.ErrorText(), "Field  required");
    EXPECT_EQ(link.lastStatus, "Field  required");
    // Save Screen carries the message back.
    ASSERT_EQ(Host(0, {ESC, 0x02}), OSL_OK);
    const Bytes& saved = link.sent.back().data;
    const Bytes wec = Cat({{ESC, 0x21}, Text("Field  required")});
    EXPECT_NE(std::search(saved.begin(), saved.end(), wec.begin(), wec.end()), saved.end());

    // Switched on after the session was built, so the session has to ask the configuration when
    // the command arrives.
    cfg.enhancedWec = true;
    const uint32_t line = 23 * 80;
    // Something for the message to cover, so that ResetWec has a cell to restore. The insert
    // cursor set next is where the cursor must return.
    sess.m_screen.Plane(0)[line + 1] = 0xC1;
    sess.m_screen.SetInsertCursor(452);
    ASSERT_EQ(Host(0, Cat({{ESC, 0x21, 0x00}, Text("Bad"), {0x13, 24, 9}, Text("X"), Bytes(100, 0xC2)})), OSL_OK);
    // An attribute, the null, "Bad" and "X" take six cells, and 74 of the hundred further letters
    // fill the row to 80; the rest are dropped. The cursor order in the middle does not move the
    // writing position, so "X" follows "Bad" directly.
    EXPECT_EQ(Row(24), "# BadX" + std::string(74, 'B')) << "the message stays on its line";
    EXPECT_TRUE(sess.m_status & Sess5250::ST_ENHANCED_WEC);
    EXPECT_TRUE(sess.m_status & Sess5250::ST_LOCKED);
    // The order 13 24 9 places the cursor at (24,9), which is 1840 + 8.
    EXPECT_EQ(sess.m_screen.CursorOffset(), line + 8);
    sess.ResetWec();
    EXPECT_FALSE(sess.m_status & Sess5250::ST_ENHANCED_WEC);
    EXPECT_EQ(sess.m_screen.Plane(0)[line + 1], 0xC1);
    EXPECT_EQ(sess.m_screen.CursorOffset(), 452u);
    // The attribute that started the message line made a table record, and this has to go as well.
    EXPECT_EQ(sess.m_screen.FindFieldAt(line), nullptr);
}

// Runs the password through each way it can pass, in a key reply, two immediate reads and a
// restored screen, with full dumps switched on.
TEST_F(Session, TypedPasswordNeverReachesATrace)
{
    std::string trace;
    RecordingLink5250 tracedLink;
    // The session takes over the printer, which writes into the string. The string is therefore
    // declared first, so that it outlives the session.
    Sess5250 traced(1, 1, &cfg, &tracedLink, new CapturingDebug(&trace));
    ASSERT_EQ(Deliver5250(traced, Record5250(PUT_GET, SignOn())), OSL_OK);
    IBM5250_Attr* password = traced.m_screen.FindFieldAt(531);
    ASSERT_NE(password, nullptr);
    const Bytes secret = Text("ZQXJWK");
    std::copy(secret.begin(), secret.end(), traced.m_screen.Plane(0) + 532);
    password->SetMdt(true);
    traced.m_status |= Sess5250::ST_MASTER_MDT;
    ASSERT_EQ(traced.OnFromVorn(Sess5250::AID_ENTER, 0), OSL_OK);
    // One record with two commands, Read Screen and Save Screen. Each sends its own reply, which
    // makes three with the one to ENTER.
    ASSERT_EQ(Deliver5250(traced, Record5250(0, {ESC, 0x62, ESC, 0x02})), OSL_OK);
    ASSERT_EQ(tracedLink.sent.size(), 3u);
    // The host gives the saved screen back: the restored record is not dumped either.
    ASSERT_EQ(Deliver5250(traced, Record5250(5, Cat({{ESC, 0x12}, tracedLink.sent[2].data}))), OSL_OK);
    // Shows that the restored record really brought the password back, so its text did pass
    // through the receiving side.
    EXPECT_EQ(traced.m_screen.Plane(0)[532], secret[0]);
    for (const auto& s : tracedLink.sent) {
        // Each reply holds the password once, marked secret.
        const auto at = std::search(s.data.begin(), s.data.end(), secret.begin(), secret.end());
        ASSERT_NE(at, s.data.end());
        ASSERT_EQ(s.mask.size(), s.data.size());
        // The position found in the data is also the index in the mask, as the two have equal
        // length.
        EXPECT_TRUE(s.mask[static_cast<size_t>(at - s.data.begin())]);
    }
    // Without this the checks below would also pass if nothing had been dumped at all.
    EXPECT_NE(trace.find("Send Queue"), std::string::npos) << "the dumps ran";
    EXPECT_EQ(trace.find("ZQXJWK"), std::string::npos);
    // The same six letters in EBCDIC, in the lower-case hex form that the capturing printer
    // writes.
    EXPECT_EQ(trace.find("e9 d8 e7 d1 e6 d2"), std::string::npos);
    // The first two bytes alone, to catch a dump that shows part of the password.
    EXPECT_EQ(trace.find("e9 d8 "), std::string::npos);
}

// Each case gives a damaged or unusual record to a new session. Most are accepted with the bad
// part skipped; a header that cannot be trusted rejects the whole record.
TEST_F(Session, DamagedRecordsGiveTheirErrorAndWriteNothingOutside)
{
    // The check may be null; such a case relies on the result and on the bounds tested for every
    // case.
    struct Case {
        const char* name;
        Bytes record;  // the whole record, header included
        int32_t result;
        std::function<void(Sess5250&, RecordingLink5250&)> check;
    };
    auto rec = [](const Bytes& data) { return Record5250(PUT_GET, data); };
    Bytes longLength = rec({ESC, 0x40});
    // Byte 1 is the low half of the length. The record is 12 bytes long, so 60 is refused and its
    // Clear Unit must not run.
    longLength[1] = 60;  // the header counts more bytes than arrived
    Bytes shortLength = rec({ESC, 0x40});
    // Here the length leaves out the command, yet the Clear Unit still runs and makes its one
    // record.
    shortLength[1] = 10;  // the header alone, as the control screens' template says
    Bytes pip = rec({ESC, 0x40});
    // Byte 6 is the length of the variable header, normally 4. With 5 the record is dropped
    // without an error, while 6 is an error.
    pip[6] = 5;
    Bytes badVar = rec({ESC, 0x40});
    badVar[6] = 6;
    Bytes badType = rec({ESC, 0x40});
    badType[3] = 0xA1;
    const Case cases[] = {
        {"header length past the data", longLength, OSL_BAD_DATA,
         [](Sess5250& t, RecordingLink5250& l) { EXPECT_EQ(t.m_screen.FieldCount(), 0); }},
        {"header length below the record's: the end of record bounds it", shortLength, OSL_OK,
         [](Sess5250& t, RecordingLink5250& l) { EXPECT_EQ(t.m_screen.FieldCount(), 1); }},
        {"truncated header", {0x00, 0x0A, 0x12, 0xA0, 0x00}, OSL_BAD_DATA, nullptr},
        {"pass-through response dropped", pip, OSL_OK, [](Sess5250& t, RecordingLink5250& l) { EXPECT_EQ(t.m_screen.FieldCount(), 0); }},
        {"variable header length 6", badVar, OSL_BAD_DATA, nullptr},
        {"record type", badType, OSL_BAD_DATA, nullptr},
        {"a header that counts fewer bytes than arrived", Cat({Record5250(PUT_GET, {ESC, 0x50}), {ESC, 0x40}}),
         OSL_OK, [](Sess5250& t, RecordingLink5250& l) { EXPECT_EQ(t.m_screen.FieldCount(), 1); }},
        {"unknown command skipped to the next escape", rec({ESC, 0x99, 0x11, 0x01, ESC, 0x40}), OSL_OK,
         [](Sess5250& t, RecordingLink5250& l) { EXPECT_EQ(t.m_screen.FieldCount(), 1); }},
        {"Start Field without attribute", rec(Cat({{ESC, 0x40, ESC, 0x11, 0, 0}, Sba(2, 1), {0x1D, 0x40, 0x00, 0x00, 0x00, 0x05}})),
         OSL_OK, [](Sess5250& t, RecordingLink5250& l) { EXPECT_EQ(t.m_screen.FieldCount(), 1); }},
        {"Start Field cut short", rec(Cat({{ESC, 0x40, ESC, 0x11, 0, 0}, Sba(2, 1), {0x1D, 0x40, 0x00, 0x24, 0x00}})),
         OSL_OK, [](Sess5250& t, RecordingLink5250& l) { EXPECT_EQ(t.m_screen.FieldCount(), 1); }},
        {"Start Field of length 0 reaches the end", rec(Cat({{ESC, 0x40, ESC, 0x11, 0, 0}, Sba(24, 70), Sf({0x40, 0x00}, 0x20, 0)})),
         OSL_OK, [](Sess5250& t, RecordingLink5250& l) {
             // Clear Unit's record and the field itself. A field that runs to the end of the
             // screen has no cell left for an ending attribute, so there is no third one.
             EXPECT_EQ(t.m_screen.FieldCount(), 2);
             EXPECT_EQ(t.m_screen.LastField()->position, 1909u);
         }},
        {"address beyond the screen", rec(Cat({{ESC, 0x11, 0, 0}, Sba(30, 90), Text("XY")})), OSL_OK,
         [](Sess5250& t, RecordingLink5250& l) {
             // The address is held at the last cell. "X" is written there and then overwritten by
             // "Y", because the address does not move past 1919.
             EXPECT_EQ(t.m_screen.Plane(0)[1919], Ebcdic_FromAscii('Y'));
             EXPECT_EQ(t.m_screen.BufferAddress(), 1919u);
         }},
        {"column 0", rec(Cat({{ESC, 0x11, 0, 0}, Sba(5, 0), Text("Z"), Sba(1, 0), Text("W")})), OSL_OK,
         [](Sess5250& t, RecordingLink5250& l) {
             // Column 0 means the cell before the row's first: (5,0) is 320 - 1 = 319. For (1,0)
             // that would be -1, so it becomes cell 0.
             EXPECT_EQ(t.m_screen.Plane(0)[4 * 80 - 1], Ebcdic_FromAscii('Z'));
             EXPECT_EQ(t.m_screen.Plane(0)[0], Ebcdic_FromAscii('W'));
         }},
        {"address cut short", rec({ESC, 0x11, 0, 0, 0x11, 0x05}), OSL_OK, nullptr},
        {"unknown order written as data", rec({ESC, 0x11, 0, 0, 0x11, 1, 1, 0x05, 0xC1}), OSL_OK,
         [](Sess5250& t, RecordingLink5250& l) { EXPECT_EQ(t.m_screen.Plane(0)[1], 0xC1); }},
        {"SOH of illegal length", rec({ESC, 0x11, 0, 0, 0x01, 0x09, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xC1}), OSL_OK,
         [](Sess5250& t, RecordingLink5250& l) { EXPECT_EQ(t.m_screen.Plane(0)[0], 0xC1); }},
        {"SOH longer than the record", rec({ESC, 0x11, 0, 0, 0x01, 0x07, 0, 0}), OSL_OK, nullptr},
        {"repeat backwards", rec(Cat({{ESC, 0x11, 0, 0}, Sba(2, 1), {0x02, 1, 1, 0xC1, 0xC2}})), OSL_OK,
         [](Sess5250& t, RecordingLink5250& l) {
             // The end address lies before the current one, so nothing is repeated, but the
             // order's four bytes are still consumed. The next byte, C2, goes to cell 80, where
             // the address stayed.
             EXPECT_EQ(t.m_screen.Plane(0)[80], 0xC2);
             EXPECT_EQ(t.m_screen.Plane(0)[0], 0);
         }},
        {"repeat to the last cell", rec(Cat({{ESC, 0x11, 0, 0}, Sba(24, 75), {0x02, 24, 80, 0xC1}})), OSL_OK,
         [](Sess5250& t, RecordingLink5250& l) {
             EXPECT_EQ(t.m_screen.Plane(0)[1919], 0xC1);
             // The plane has one null behind its 1920 cells, which a repeat up to the last cell
             // must not overwrite.
             EXPECT_EQ(t.m_screen.Plane(0)[1920], 0);
         }},
        {"repeat of an attribute is a null", rec(Cat({{ESC, 0x11, 0, 0}, Sba(3, 1), {0x02, 3, 3, 0x22}})), OSL_OK,
         [](Sess5250& t, RecordingLink5250& l) {
             // A repeated attribute would otherwise put a table record in every cell. Nulls are
             // written instead; 161 is (3,2), inside the range.
             EXPECT_EQ(t.m_screen.FieldCount(), 0);
             EXPECT_EQ(t.m_screen.Plane(0)[161], 0);
         }},
        {"transparent data longer than the record", rec({ESC, 0x11, 0, 0, 0x10, 0x7F, 0xFF, 0x22, 0x23}), OSL_OK,
         [](Sess5250& t, RecordingLink5250& l) {
             // The count 7F FF is cut to the two bytes that are left. Both are stored as data, so
             // 22 and 23 make no fields although they are attribute values elsewhere.
             EXPECT_EQ(t.m_screen.FieldCount(), 0);
             EXPECT_EQ(t.m_screen.Plane(0)[1], 0x23);
         }},
        {"erase to address unsupported", rec({ESC, 0x11, 0, 0, 0x03, 2, 2, 3, 0x20, 0x22, 0xC1}), OSL_OK,
         [](Sess5250& t, RecordingLink5250& l) { EXPECT_EQ(t.m_screen.Plane(0)[0], 0xC1); }},
        {"write to display without control characters", rec({ESC, 0x11, 0x00}), OSL_OK, nullptr},
        {"Write Error Code without data", rec({ESC, 0x21, ESC, 0x40}), OSL_OK,
         [](Sess5250& t, RecordingLink5250& l) { EXPECT_EQ(t.m_screen.FieldCount(), 1); }},
        {"roll without lines", rec({ESC, 0x23, 0x81}), OSL_OK, nullptr},
        {"roll over an input field", rec(Cat({{ESC, 0x40, ESC, 0x11, 0, 0}, Sba(5, 1), Sf({0x40, 0}, 0x20, 3), {ESC, 0x23, 0x81, 2, 10}})),
         OSL_OK, [](Sess5250& t, RecordingLink5250& l) { EXPECT_EQ(t.m_screen.FindFieldAt(320)->number, 1); }},
        {"single structured field", rec({ESC, 0xF4, 0x00, 0x04, 0xAA, 0xBB, ESC, 0x40}), OSL_OK,
         [](Sess5250& t, RecordingLink5250& l) { EXPECT_EQ(t.m_screen.FieldCount(), 1); }},
        {"structured field longer than the record", rec({ESC, 0xF3, 0xFF, 0xFF, 0xD9, 0x70, 0x00}), OSL_OK,
         [](Sess5250& t, RecordingLink5250& l) { EXPECT_EQ(l.sent.size(), 1u); }},
        {"structured field cut short", rec({ESC, 0xF3, 0x00}), OSL_OK, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingLink5250 caseLink;
        // A new session for each case, so that damage from one record cannot hide or cause a
        // failure in the next.
        Sess5250 fresh(1, 1, &cfg, &caseLink, nullptr);
        EXPECT_EQ(Deliver5250(fresh, c.record), c.result);
        EXPECT_LT(fresh.m_screen.BufferAddress(), 1920u);
        EXPECT_LT(fresh.m_screen.CursorOffset(), 1920u);
        // The insert cursor alone may equal 1920, the value that stands for none set.
        EXPECT_LE(fresh.m_screen.InsertCursor(), 1920u);
        EXPECT_EQ(fresh.m_screen.Plane(0)[1920], 0);
        EXPECT_EQ(fresh.m_screen.Plane(1)[1920], 0);
        if (c.check) {
            c.check(fresh, caseLink);
        }
    }
}

// Received bytes just collect in the read queue; the end-of-record status is what starts parsing.
TEST_F(Session, RecordsArriveInPiecesAndOnlyTheEndParses)
{
    const Bytes record = Record5250(PUT_GET, SignOn());
    for (size_t at = 0; at < record.size(); at += 7) {
        // Pieces of seven bytes also cut through the ten-byte header; the last piece may be
        // shorter.
        const size_t n = std::min<size_t>(7, record.size() - at);
        ASSERT_EQ(sess.OnHostData(record.data() + at, static_cast<uint32_t>(n)), OSL_OK);
    }
    const Bytes inactive = StatusRecord5250(Sess5250::STATUS_NOT_ACTIVE);
    ASSERT_EQ(sess.OnStatus(inactive.data(), static_cast<uint32_t>(inactive.size())), OSL_OK);
    // A status of another type parses nothing and keeps the queue, so the end-of-record status
    // after it still finds the whole record.
    EXPECT_EQ(sess.m_screen.FieldCount(), 0);
    const Bytes end = StatusRecord5250(Sess5250::STATUS_END_OF_RECORD);
    ASSERT_EQ(sess.OnStatus(end.data(), static_cast<uint32_t>(end.size())), OSL_OK);
    EXPECT_EQ(sess.m_screen.FieldCount(), 9);
    // The queue must be empty after parsing, or the next record would be appended to this one.
    EXPECT_EQ(ByteBuffer_Length(sess.m_readQueue), 0u);
    // A status needs a pointer and its full twelve bytes; the type sits in the last four, so eight
    // bytes are too few to read it.
    EXPECT_EQ(sess.OnStatus(nullptr, 12), OSL_BAD_PARAMETER);
    EXPECT_EQ(sess.OnStatus(end.data(), 8), OSL_BAD_PARAMETER);
    EXPECT_EQ(sess.OnError(end.data(), 12), OSL_OK);
    EXPECT_EQ(sess.ParseHostRecord(nullptr, 0), OSL_BAD_PARAMETER);
    // A record longer than any header can count is dropped at its end.
    const Bytes big(40000, 0x40);
    EXPECT_EQ(sess.OnHostData(big.data(), static_cast<uint32_t>(big.size())), OSL_OK);
    // The first 40000 bytes fit, but 80000 are more than a 16-bit length can express. The refusal
    // is remembered until the end of the record, which then reports corrupt data and leaves the
    // nine fields as they were.
    EXPECT_NE(sess.OnHostData(big.data(), static_cast<uint32_t>(big.size())), OSL_OK);
    EXPECT_EQ(sess.OnStatus(end.data(), static_cast<uint32_t>(end.size())), OSL_CORRUPT_DATA);
    EXPECT_EQ(sess.m_screen.FieldCount(), 9);
    // The next record must parse normally, which shows that neither the oversized bytes nor the
    // error state stayed behind.
    EXPECT_EQ(Deliver5250(sess, Record5250(PUT_GET, {ESC, 0x40})), OSL_OK);
    EXPECT_EQ(sess.m_screen.FieldCount(), 1);
}

}  // namespace
