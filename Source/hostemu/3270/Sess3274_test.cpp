/*
 * Drives a Sess3274 with hand-built host records and operator keys, then checks return codes,
 * status bits, both screen planes and the bytes that reach a recording link. Write commands are
 * rows of one table: an optional set-up record, the record under test, then the cells, cursor and
 * status expected. The read, query, key, TN3270E and trace tests are written out singly; they
 * imitate typing by storing into plane 0, and get a reply from a host read or OnFromVorn. Session
 * and link keep their state inside a test, so loops over cases empty link.sent before each one.
 */
#include "hostemu/3270/Sess3274.h"
#include "hostemu/3270/Sess3274TestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/util/Ebcdic.h"
#include "foundation/util/Trace.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Converts byte by byte and adds no terminator, so E("AB") is exactly C1 C2 and can stand inside a
// record.
Bytes E(const std::string& text)
{
    Bytes out;
    for (char c : text) {
        out.push_back(Ebcdic_FromAscii(static_cast<uint8_t>(c)));
    }
    return out;
}

// Lets one record mix raw order bytes with E() text, as kTwoFields does.
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

using TestCfg = FixedSessionCfg3274;
using RecordingLink = RecordingLink3274;

// The session is given pointers to cfg and link, so both are declared before it and outlive it.
// Tests change either one after construction, and the session follows the new values at its next
// key or record.
class Session : public ::testing::Test {
protected:
    TestCfg cfg;
    RecordingLink link;
    Sess3274 sess{1, 1, &cfg, &link};

    // Goes straight to the command parser, past OnData and OnEndOfRecord, so the record starts at
    // the command byte and carries no TN3270E header.
    int32_t Parse(const Bytes& record) { return sess.Command_Parse(record.data(), static_cast<uint32_t>(record.size())); }
    // Plane 0 holds the character of a cell or, where a field starts, its attribute byte.
    uint8_t P0(uint32_t p) { return sess.m_screen.Plane(0)[p]; }
    // Plane 1 tells the two apart: 0x80 is set where plane 0 holds an attribute.
    uint8_t P1(uint32_t p) { return sess.m_screen.Plane(1)[p]; }
    Bytes Row(uint32_t from, uint32_t count) { return Bytes(sess.m_screen.Plane(0) + from, sess.m_screen.Plane(0) + from + count); }
};

// One outbound record (after a set-up record) and what the buffer holds afterwards.
struct Cell {
    uint32_t position;
    uint8_t plane0;
    // Beside 0x80 for an attribute, highlighting and character set show here. Highlight F4 on a
    // Start Field Extended gives C4, the same highlight from Set Attribute gives 44 on the
    // character's own cell, and character set F8 gives 88.
    uint8_t plane1;
};
// Empty members switch a check off: no setup leaves the new session as it is, and no cells leaves
// the buffer unchecked.
struct WriteCase {
    const char* name;
    Bytes setup;
    Bytes record;
    // The value Command_Parse returns. Cells are compared after a failure too, because what came
    // before the bad order stays written: C1, then an address of 3F FF, returns 9 with C1 still in
    // cell 0.
    int32_t result;
    std::vector<Cell> cells;
    // Signed and wider than a screen offset, so -1 can never be mistaken for a position.
    int64_t cursor;         // -1: not checked
    int64_t bufferAddress;  // -1: not checked
    // A mask of 0 with a status of 0 compares nothing. A bit in the mask but not in status must be
    // clear: the first row wants ST_FORMATTED set, and ST_LOCKED and ST_MODIFIED clear.
    uint32_t statusMask;
    uint32_t status;
};

// Each address byte gives its low six bits: 40 54 is 0 * 64 + 20 and 40 5E is 0 * 64 + 30. NAME
// fills cells 1 to 4 and ABCDE 6 to 10, which leaves 11 to 19 null inside the second field. Start
// Field keeps 0x60 as 0x20 and 0x40 as 0x00, the values the rows expect.
const Bytes kTwoFields = Cat({{0xF5, 0xC3, 0x11, 0x40, 0x40, 0x1D, 0x60}, E("NAME"), {0x1D, 0x40}, E("ABCDE"),
                              {0x11, 0x40, 0x54, 0x1D, 0x60, 0x11, 0x40, 0x5E, 0x1D, 0x40}});
// protected at 0 (NAME), unprotected at 5 (ABCDE), protected at 20, unprotected at 30

const WriteCase kWriteCases[] = {
    {"EraseWriteProtectedField", {}, {0xF5, 0xC3, 0x11, 0x40, 0x40, 0x1D, 0x60, 0xC1}, 0,
     {{0, 0x20, 0x80}, {1, 0xC1, 0x00}, {2, 0, 0}}, 0, 2,
     Sess3274::ST_LOCKED | Sess3274::ST_FORMATTED | Sess3274::ST_MODIFIED, Sess3274::ST_FORMATTED},
    {"WccZeroUnlocksAlarmsAndResetsMdt", {0xF5, 0x02, 0x1D, 0x41, 0x13}, {0xF1, 0x00, 0xC1}, 0,
     {{0, 0x00, 0x80}, {1, 0xC1, 0}}, -1, -1,
     Sess3274::ST_LOCKED | Sess3274::ST_ALARM | Sess3274::ST_MODIFIED, Sess3274::ST_ALARM},
    {"EraseWriteWithOnlyAWccKeepsTheScreen", {0xF5, 0xC3, 0xC8, 0xC9}, {0xF5, 0xC2}, 0, {{0, 0xC8, 0}, {1, 0xC9, 0}},
     -1, -1, Sess3274::ST_LOCKED, 0},
    {"EraseWriteAlternateAlwaysErases", {0xF5, 0xC3, 0xC8, 0xC9}, {0x7E, 0xC2}, 0, {{0, 0, 0}, {1, 0, 0}}, 0, 0, 0, 0},
    {"SetBufferAddress14And12Bit", {}, {0xF5, 0xC3, 0x11, 0x00, 0x50, 0xC1, 0x11, 0xC1, 0xC1, 0xC2, 0x11, 0x40, 0x50, 0xC3},
     0, {{80, 0xC1, 0}, {65, 0xC2, 0}, {16, 0xC3, 0}}, -1, 17, 0, 0},
    {"InsertCursorAtTheBufferAddress", {}, {0xF5, 0xC3, 0x11, 0x40, 0xC5, 0x13, 0xC1}, 0, {{5, 0xC1, 0}}, 5, 6, 0, 0},
    {"WriteStartsAtTheCursor", {0xF5, 0xC3, 0x11, 0x40, 0xC5, 0x13}, {0xF1, 0xC2, 0xC1}, 0, {{5, 0xC1, 0}}, 5, 6, 0, 0},
    {"StartFieldExtendedFieldAndHighlight", {}, {0xF5, 0xC3, 0x29, 0x02, 0xC0, 0x20, 0x41, 0xF2, 0xC1}, 0,
     {{0, 0x20, 0x82}, {1, 0xC1, 0}}, -1, 2, 0, 0},
    {"StartFieldExtendedHighlightOnlyStaysExtended", {}, {0xF5, 0xC3, 0x29, 0x01, 0x41, 0xF4}, 0, {{0, 0x00, 0xC4}}, -1, 1, 0, 0},
    {"StartFieldExtendedCharsetDbcs", {}, {0xF5, 0xC3, 0x29, 0x01, 0x43, 0xF8}, 0, {{0, 0x00, 0x88}}, -1, 1, 0, 0},
    {"StartFieldExtendedNoPairsIsBadData", {}, {0xF5, 0xC3, 0x29, 0x00, 0xC1}, 9, {}, -1, -1, 0, 0},
    {"StartFieldExtendedCutPairIsBadData", {}, {0xF5, 0xC3, 0x29, 0x02, 0xC0, 0x20, 0x41}, 9, {}, -1, -1, 0, 0},
    {"SetAttributeMarksThePositionForItsCharacter", {}, {0xF5, 0xC3, 0x28, 0x41, 0xF4, 0xC1}, 0, {{0, 0xC1, 0x44}}, -1, 1, 0, 0},
    {"SetAttributeShortIsBadParameter", {}, {0xF5, 0xC3, 0x28, 0x41}, 3, {}, -1, -1, 0, 0},
    {"ModifyFieldHighlightAndAttribute", {0xF5, 0xC3, 0x1D, 0x00}, {0xF1, 0xC3, 0x11, 0x40, 0x40, 0x2C, 0x02, 0x41, 0xF1, 0xC0, 0x20},
     0, {{0, 0x20, 0xC1}}, -1, 1, 0, 0},
    {"ModifyFieldWithoutAttributeIsNotFound", {}, {0xF5, 0xC3, 0x2C, 0x01, 0x41, 0xF1, 0xC1}, 4, {{1, 0xC1, 0}}, -1, 2, 0, 0},
    {"ProgramTabAfterDataNullsTheRestOfTheField", kTwoFields, {0xF1, 0xC3, 0x11, 0x40, 0xC7, 0xE7, 0x05, 0xE8}, 0,
     {{6, 0xC1, 0}, {7, 0xE7, 0}, {8, 0, 0}, {9, 0, 0}, {10, 0, 0}, {20, 0x20, 0x80}, {31, 0xE8, 0}}, -1, 32, 0, 0},
    {"ProgramTabAfterAnOrderKeepsTheField", kTwoFields, {0xF1, 0xC3, 0x11, 0x40, 0xC7, 0x05, 0xE8}, 0,
     {{7, 0xC2, 0}, {8, 0xC3, 0}, {10, 0xC5, 0}, {31, 0xE8, 0}}, -1, 32, 0, 0},
    {"ProgramTabFindsTheNextUnprotectedField", kTwoFields, {0xF1, 0xC3, 0x11, 0x40, 0x40, 0x05, 0xE8}, 0,
     {{6, 0xE8, 0}}, -1, 7, 0, 0},
    {"RepeatToAddress", {}, {0xF5, 0xC3, 0x11, 0x40, 0xC5, 0x3C, 0x40, 0xC8, 0x5C}, 0,
     {{4, 0, 0}, {5, 0x5C, 0}, {6, 0x5C, 0}, {7, 0x5C, 0}, {8, 0, 0}}, -1, 8, 0, 0},
    {"RepeatToAddressBackwardsWraps", {}, {0xF5, 0xC3, 0x11, 0x5D, 0x7B, 0x3C, 0x40, 0xC3, 0xC1}, 0,
     {{1914, 0, 0}, {1915, 0xC1, 0}, {1919, 0xC1, 0}, {0, 0xC1, 0}, {2, 0xC1, 0}, {3, 0, 0}}, -1, 3, 0, 0},
    {"RepeatToAddressInADbcsFieldRepeatsPairs", {}, {0xF5, 0xC3, 0x29, 0x01, 0x43, 0xF8, 0x3C, 0x40, 0xC5, 0x42, 0x43}, 0,
     {{1, 0x42, 0}, {2, 0x43, 0}, {3, 0x42, 0}, {4, 0x43, 0}, {5, 0, 0}}, -1, 5, 0, 0},
    {"EraseUnprotectedToAddress", kTwoFields, {0xF1, 0xC3, 0x11, 0x40, 0x40, 0x12, 0x40, 0xC8}, 0,
     {{1, 0xD5, 0}, {5, 0x00, 0x80}, {6, 0, 0}, {7, 0, 0}, {8, 0xC3, 0}}, -1, 8, 0, 0},
    {"EraseUnprotectedToAddressBadStopIsBadData", kTwoFields, {0xF1, 0xC3, 0x12, 0x3F, 0xFF, 0xC1}, 9, {{6, 0xC1, 0}}, -1, -1, 0, 0},
    {"EraseAllUnprotected", kTwoFields, {0x6F}, 0, {{1, 0xD5, 0}, {6, 0, 0}, {10, 0, 0}, {5, 0x00, 0x80}},
     6, -1, Sess3274::ST_LOCKED, 0},
    {"EraseAllUnprotectedWithoutFieldsClears", {0xF5, 0xC3, 0xC1}, {0x0F}, 0, {{0, 0, 0}}, 0, -1,
     Sess3274::ST_FORMATTED, 0},
    {"GraphicEscapeWritesTheNextByte", {}, {0xF5, 0xC3, 0x08, 0xAD, 0xC1}, 0, {{0, 0xAD, 0}, {1, 0xC1, 0}}, -1, 2, 0, 0},
    {"FormatControlsAreCharacters", {}, {0xF5, 0xC3, 0x1C, 0x1E, 0x0C, 0xFF}, 0,
     {{0, 0x5C, 0}, {1, 0x5E, 0}, {2, 0x0C, 0}, {3, 0xFF, 0}}, -1, 4, 0, 0},
    {"ShiftOutAndInAreProtectedAttributes", {}, {0xF5, 0xC3, 0x0E, 0x42, 0x43, 0x0F}, 0,
     {{0, 0x20, 0x88}, {1, 0x42, 0}, {3, 0x20, 0x80}}, -1, 4, 0, 0},
    {"UnknownOrderWritesABlank", {}, {0xF5, 0xC3, 0x07, 0xC1}, 0, {{0, 0x40, 0}, {1, 0xC1, 0}}, -1, 2, 0, 0},
    {"EndOrderStopsTheRecord", {}, {0xF5, 0xC3, 0xC1, 0x04, 0xC2}, 0, {{0, 0xC1, 0}, {1, 0, 0}}, -1, 1, 0, 0},
    {"UnknownCommandIsNotSupported", {}, {0x99, 0xF5, 0xC3, 0xC1}, 12, {{0, 0, 0}}, -1, -1, 0, 0},
    {"BadSetBufferAddressEndsTheRecord", {}, {0xF5, 0xC3, 0xC1, 0x11, 0x3F, 0xFF, 0xC2}, 9, {{0, 0xC1, 0}, {1, 0, 0}}, -1, 1, 0, 0},
    {"CutSetBufferAddressEndsTheRecord", {}, {0xF5, 0xC3, 0x11, 0x40}, 9, {}, -1, -1, 0, 0},
    {"WriteWithoutWccIsBadData", {}, {0xF1}, 9, {}, -1, -1, 0, 0},
    {"OutboundDataStreamInAStructuredField", {}, {0xF3, 0x00, 0x0A, 0x40, 0x00, 0xF5, 0xC3, 0x11, 0x40, 0xC1, 0xC1}, 0,
     {{1, 0xC1, 0}}, -1, -1, Sess3274::ST_LOCKED, 0},
    {"StructuredFieldLongerThanTheRecord", {}, {0xF3, 0x00, 0x40, 0x40, 0x00, 0xF5}, 8, {}, -1, -1, 0, 0},
};

// Each row runs on its own fixture, so nothing written by one row is seen by the next.
class WriteTable : public Session, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteTable, GivesTheBuffer)
{
    const WriteCase& c = GetParam();
    if (!c.setup.empty()) {
        // Fatal, because the expected cells mean nothing on a screen that was not set up.
        ASSERT_EQ(Parse(c.setup), 0);
    }
    // Not fatal, so a wrong result still shows what was written to the buffer.
    EXPECT_EQ(Parse(c.record), c.result);
    for (const Cell& cell : c.cells) {
        EXPECT_EQ(P0(cell.position), cell.plane0) << "plane 0 at " << cell.position;
        EXPECT_EQ(P1(cell.position), cell.plane1) << "plane 1 at " << cell.position;
    }
    // Cursor and buffer address are checked apart because they part company: Insert Cursor at 5
    // followed by one character leaves the cursor at 5 and the buffer address at 6.
    if (c.cursor >= 0) {
        EXPECT_EQ(sess.m_screen.CursorOffset(), static_cast<uint32_t>(c.cursor));
    }
    if (c.bufferAddress >= 0) {
        EXPECT_EQ(sess.m_screen.BufferAddress(), static_cast<uint32_t>(c.bufferAddress));
    }
    EXPECT_EQ(sess.m_status & c.statusMask, c.status);
    // The rows hold no read or query, so anything sent would be an unasked reply.
    EXPECT_TRUE(link.sent.empty());
}

// The row's name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(Records, WriteTable, ::testing::ValuesIn(kWriteCases),
                         [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

TEST_F(Session, AttributeTestsOfAnIntensifiedProtectedField)
{
    sess.m_screen.Plane(0)[10] = 0xC0;
    // 0xE8 has 0x20 for protected and 0x08 without 0x04 for intensified; 0x10 for numeric and 0x01
    // for modified are clear. The tests below read these bits one by one.
    sess.m_screen.SetFieldAttribute(0xE8, 10);
    EXPECT_EQ(P0(10), 0xE8);
    EXPECT_TRUE(sess.m_screen.IsProtected(10));
    EXPECT_TRUE(sess.m_screen.IsIntensified(10));
    EXPECT_FALSE(sess.m_screen.IsNumeric(10));
    EXPECT_FALSE(sess.m_screen.IsMdt(10));
    // Only plane 0 was written, so cell 10 does not count as the start of a field. With no
    // attribute to find, NextAttribute gives the buffer size and LastAttribute gives 0.
    EXPECT_EQ(sess.m_screen.NextAttribute(0), 1920u);
    EXPECT_EQ(sess.m_screen.LastAttribute(), 0u);
    // The top two bits of the first byte choose the form. 40 50 is six bits from each byte, 0 * 64
    // + 16; 00 50 has them clear and is plain binary, 80; C1 C1 is 1 * 64 + 1.
    EXPECT_EQ(IBM3274_Screen::DecodeAddress(0x40, 0x50), 16u);
    EXPECT_EQ(IBM3274_Screen::DecodeAddress(0x00, 0x50), 80u);
    EXPECT_EQ(IBM3274_Screen::DecodeAddress(0xC1, 0xC1), 65u);
}

// A screen with a protected label at 0 and an input field at 80 (its data from 81) holding AB, modified.
void TypeIntoField(Sess3274& sess)
{
    // C1 50 is 64 + 16 = 80 and C1 E5 is 64 + 37 = 101, so the input field's data runs from 81 to
    // 100, closed by a protected attribute.
    const Bytes screen = {0xF5, 0xC3, 0x11, 0x40, 0x40, 0x1D, 0x60, 0xD5, 0x11, 0xC1, 0x50, 0x1D, 0x40, 0x11, 0xC1, 0xE5, 0x1D, 0x60};
    // A fatal assertion needs a function that returns void, and it leaves only this helper, not
    // the test that called it.
    ASSERT_EQ(sess.Command_Parse(screen.data(), static_cast<uint32_t>(screen.size())), 0);
    sess.m_screen.Plane(0)[81] = 0xC1;
    sess.m_screen.Plane(0)[82] = 0xC2;
    // Storing into the plane does not mark the field, and Read Modified passes over a field whose
    // modified bit is clear.
    sess.m_screen.SetMdt(80, true);
    sess.m_screen.SetCursor(83);
}

// Cells 83 to 100 of the field are null and are left out of the reply, as is the label at 0, whose
// modified bit is clear.
TEST_F(Session, ReadModifiedAfterEnterSendsTheModifiedField)
{
    TypeIntoField(sess);
    ASSERT_EQ(sess.OnFromVorn(0x7D), 0);
    ASSERT_EQ(link.sent.size(), 1u);
    // 7D, cursor 83 (C1 D3), SBA, address 81 (C1 D1), A B.
    EXPECT_EQ(link.sent[0], (Bytes{0x7D, 0xC1, 0xD3, 0x11, 0xC1, 0xD1, 0xC1, 0xC2}));
}

TEST_F(Session, ShortReadAidsSendTheAidAlone)
{
    TypeIntoField(sess);
    // These are PA1, PA2, PA3 and Clear. The modified field is there to be sent, yet neither it
    // nor the cursor address may follow the AID.
    for (uint8_t aid : {0x6C, 0x6E, 0x6B, 0x6D}) {
        link.sent.clear();
        ASSERT_EQ(sess.OnFromVorn(aid), 0);
        ASSERT_EQ(link.sent.size(), 1u);
        EXPECT_EQ(link.sent[0], Bytes{aid});
    }
}

TEST_F(Session, ReadModifiedOfTheWrappingLastFieldAndAnUnformattedBuffer)
{
    // Unprotected field at 1900 that runs through the end of the buffer into 0..4 (first attribute at 5).
    const Bytes screen = {0xF5, 0xC3, 0x11, 0x40, 0xC5, 0x1D, 0x60, 0x11, 0x5D, 0x6C, 0x1D, 0x41};
    // 5D 6C is 29 * 64 + 44 = 1900, and attribute 0x41 already carries the modified bit, so the
    // field is sent without a SetMdt.
    ASSERT_EQ(Parse(screen), 0);
    // One character on each side of the buffer's end shows that the field is read on past 1919, in
    // field order and not by cell number.
    sess.m_screen.Plane(0)[1919] = 0xC1;
    sess.m_screen.Plane(0)[2] = 0xC2;
    ASSERT_EQ(Parse({0xF6}), 0);  // host's Read Modified, no AID yet
    ASSERT_EQ(link.sent.size(), 1u);
    // With no AID set the reply has neither AID nor cursor and opens with the field's address,
    // 1901 as 5D 6D.
    EXPECT_EQ(link.sent[0], (Bytes{0x11, 0x5D, 0x6D, 0xC1, 0xC2}));

    // A second session on the same link gives a screen without attributes. Its reply has no
    // addresses: the characters at 0, 1 and 16 follow the cursor directly, with the nulls between
    // them dropped.
    Sess3274 plain(1, 1, &cfg, &link);
    const Bytes text = {0xF5, 0xC3, 0xC8, 0xC9, 0x11, 0x40, 0x50, 0xC1};
    ASSERT_EQ(plain.Command_Parse(text.data(), static_cast<uint32_t>(text.size())), 0);
    // Drops the first session's reply, so that index 0 below is this session's.
    link.sent.clear();
    plain.m_screen.SetCursor(3);
    ASSERT_EQ(plain.OnFromVorn(0x7D), 0);
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0], (Bytes{0x7D, 0x40, 0xC3, 0xC8, 0xC9, 0xC1}));
}

TEST_F(Session, ReadBufferOfAnEmptyBuffer)
{
    ASSERT_EQ(Parse({0xF2}), 0);
    ASSERT_EQ(link.sent.size(), 1u);
    Bytes expected = {0x60, 0x40, 0x40};
    // Unlike Read Modified, Read Buffer sends nulls as well, one byte for each of the 1920 cells
    // after the AID (0x60 for none) and the cursor address.
    expected.resize(3 + 1920, 0);
    EXPECT_EQ(link.sent[0], expected);
}

TEST_F(Session, ReadBufferSendsAttributesAsStartField)
{
    ASSERT_EQ(Parse({0xF5, 0xC3, 0x1D, 0x60, 0xC1}), 0);
    ASSERT_EQ(Parse({0x02}), 0);
    ASSERT_EQ(link.sent.size(), 1u);
    // The one attribute takes two bytes, the order 1D and its value, so the reply is one byte
    // longer than that of a screen without fields.
    ASSERT_EQ(link.sent[0].size(), 3u + 1 + 1920);
    EXPECT_EQ(Bytes(link.sent[0].begin(), link.sent[0].begin() + 7), (Bytes{0x60, 0x40, 0x40, 0x1D, 0x20, 0xC1, 0x00}));
}

// One 0x88 and then every reply in the order sent. Each reply opens with a two-byte length that
// counts itself, as in 00 06 81 99 00 00, so a changed reply needs its length changed too.
Bytes AllQueryReplies()
{
    return {0x88,
            0x00, 0x06, 0x81, 0x99, 0x00, 0x00,
            0x00, 0x23, 0x81, 0x85, 0x06, 0x00, 0x08, 0x10, 0x00, 0x00, 0x00, 0x00, 0x0B, 0x00, 0x00, 0x00, 0x00, 0x00,
            0x00, 0x00, 0x00, 0x65, 0x00, 0x25, 0x80, 0x20, 0xF8, 0x10, 0x10, 0x41, 0x7F, 0x01, 0x72, 0x01, 0x2C,
            0x00, 0x16, 0x81, 0x86, 0x00, 0x08, 0x00, 0xF4, 0xF1, 0xF1, 0xF2, 0xF2, 0xF3, 0xF3, 0xF4, 0xF4, 0xF5, 0xF5,
            0xF6, 0xF6, 0xF7, 0xF7,
            0x00, 0x0B, 0x81, 0x91, 0x00, 0x03, 0x01, 0x80, 0x03, 0x02, 0x01,
            0x00, 0x0D, 0x81, 0x87, 0x04, 0x00, 0xF0, 0xF1, 0xF1, 0xF2, 0xF2, 0xF4, 0xF4,
            0x00, 0x08, 0x81, 0x84, 0x00, 0x0A, 0x00, 0x04,
            0x00, 0x11, 0x81, 0xA6, 0x00, 0x00, 0x0B, 0x01, 0x00, 0x00, 0x50, 0x00, 0x18, 0x00, 0x50, 0x00, 0x18,
            0x00, 0x07, 0x81, 0x88, 0x00, 0x01, 0x00,
            0x00, 0x09, 0x81, 0x80, 0x80, 0x81, 0x85, 0x88, 0x91,
            0x00, 0x17, 0x81, 0x81, 0x21, 0x00, 0x00, 0x50, 0x00, 0x18, 0x00, 0x00, 0x02, 0x00, 0x89, 0x00, 0x02, 0x00,
            0x85, 0x09, 0x10, 0x07, 0x80,
            0x00, 0x04, 0x81, 0xFF};
}

// The usable area alone: 0x88 and a reply of 0x17 = 23 bytes. Its 00 50 and 00 18 are 80 columns
// by 24 rows, which must agree with the 1920-cell buffer.
const Bytes kUsableArea = {0x88, 0x00, 0x17, 0x81, 0x81, 0x21, 0x00, 0x00, 0x50, 0x00, 0x18, 0x00, 0x00, 0x02,
                           0x00, 0x89, 0x00, 0x02, 0x00, 0x85, 0x09, 0x10, 0x07, 0x80};

TEST_F(Session, QueryAndQueryListReplies)
{
    // Each structured field is a two-byte length that counts itself, 01 FF, then 02 for Query or
    // 03 for Query List. The byte after 03 says what is wanted: 80 for all, 40 for the equivalent,
    // 00 for the codes listed behind it.
    struct {
        Bytes record;
        Bytes reply;
    } cases[] = {
        {{0xF3, 0x00, 0x05, 0x01, 0xFF, 0x02}, kUsableArea},                     // Query
        {{0xF3, 0x00, 0x06, 0x01, 0xFF, 0x03, 0x80}, AllQueryReplies()},         // Query List, all
        {{0xF3, 0x00, 0x06, 0x01, 0xFF, 0x03, 0x40}, kUsableArea},               // Query List, equivalent
        {{0xF3, 0x00, 0x08, 0x01, 0xFF, 0x03, 0x00, 0x99, 0x88}, {0x88, 0x00, 0x06, 0x81, 0x99, 0x00, 0x00, 0x00, 0x07, 0x81, 0x88, 0x00, 0x01, 0x00}},
        {{0x11, 0x00, 0x00, 0x01, 0xFF, 0x02}, kUsableArea},                     // length 0: the rest of the record
    };
    for (const auto& c : cases) {
        link.sent.clear();
        EXPECT_EQ(Parse(c.record), 0);
        ASSERT_EQ(link.sent.size(), 1u);
        EXPECT_EQ(link.sent[0], c.reply);
    }
    link.sent.clear();
    // An ignored request is not an error: it returns 0 and sends nothing, not even the 0x88.
    EXPECT_EQ(Parse({0xF3, 0x00, 0x06, 0x01, 0xFF, 0x03, 0xC0}), 0);  // reserved request: no reply
    EXPECT_EQ(Parse({0xF3, 0x00, 0x05, 0x01, 0xFF, 0x7F}), 0);        // unknown type
    EXPECT_TRUE(link.sent.empty());
}

TEST_F(Session, SysReqSendsTheTestRequestFormOrTelnetIp)
{
    TypeIntoField(sess);
    ASSERT_EQ(sess.OnFromVorn(0xF0), 0);
    ASSERT_EQ(link.sent.size(), 1u);
    // The test request opens with 01 6C 61 02 and closes with 03; between them stands the modified
    // field with its address, but no AID and no cursor.
    EXPECT_EQ(link.sent[0], (Bytes{0x01, 0x6C, 0x61, 0x02, 0x11, 0xC1, 0xD1, 0xC1, 0xC2, 0x03}));
    cfg.ipForSysReq = true;
    cfg.brkForAttn = true;
    ASSERT_EQ(sess.OnFromVorn(0xF0), 0);
    ASSERT_EQ(sess.OnFromVorn(0x02), 0);
    // 244 and 243 are telnet's Interrupt Process and Break. They go out as commands, so the count
    // of data replies stays at one.
    EXPECT_EQ(link.commands, (Bytes{244, 243}));
    EXPECT_EQ(link.sent.size(), 1u);
    cfg.brkForAttn = false;
    ASSERT_EQ(sess.OnFromVorn(0x02), 0);  // Attn without BREAK is ENTER
    ASSERT_EQ(link.sent.size(), 2u);
    EXPECT_EQ(link.sent[1][0], 0x7D);
}

TEST_F(Session, ResetAndUnsetKeysSendNothing)
{
    // A new session starts locked; Reset unlocks it without telling the host.
    EXPECT_EQ(sess.m_status & Sess3274::ST_LOCKED, Sess3274::ST_LOCKED);
    EXPECT_EQ(sess.OnFromVorn(0x06), 0);
    EXPECT_EQ(sess.m_status & Sess3274::ST_LOCKED, 0u);
    EXPECT_EQ(sess.OnFromVorn(0xFE), 0);
    EXPECT_TRUE(link.sent.empty());
}

TEST_F(Session, SelectorPenOnTheDesignatorCharacter)
{
    // Detectable fields at 0 ("?" designator), 10 ("&") and 20 (blank).
    ASSERT_EQ(Parse({0xF5, 0xC3, 0x1D, 0x44, 0x6F, 0x11, 0x40, 0x4A, 0x1D, 0x44, 0x50, 0x11, 0x40, 0x54, 0x1D, 0x44, 0x40}), 0);
    // The pen works from any cell of the field: the cursor is on 3, while the designator it acts
    // on is in cell 1, just after the attribute.
    sess.m_screen.SetCursor(3);
    EXPECT_EQ(sess.OnFromVorn(0x7E), 0);
    EXPECT_EQ(P0(1), 0x6E);  // ? became >
    EXPECT_TRUE(sess.m_screen.IsMdt(0));
    EXPECT_TRUE(link.sent.empty());
    sess.m_screen.SetCursor(12);
    EXPECT_EQ(sess.OnFromVorn(0x7E), 0);
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0][0], 0x7D);  // & sends ENTER
    sess.m_screen.SetCursor(25);
    // A blank designator sends as "&" does, but under the pen's own AID 7E instead of ENTER.
    EXPECT_EQ(sess.OnFromVorn(0x7E), 0);
    ASSERT_EQ(link.sent.size(), 2u);
    EXPECT_EQ(link.sent[1][0], 0x7E);
}

TEST_F(Session, Tn3270eRecordsAndTheirResponses)
{
    link.tn3270e = true;
    // The bit 0x04 stands for RESPONSES; the end of the test takes it away and leaves 0x80.
    link.functions = 0x84;
    // The header is five bytes: data type, request flag, response flag (0 none, 1 on error, 2
    // always) and a two-byte sequence number. A response starts 02 00, then 0 for good or 1 for
    // failed, repeats the sequence number and ends in a code: 00 for command reject, 02 for
    // operation check.
    struct {
        Bytes record;
        Bytes response;  // empty: none
    } cases[] = {
        {{0x00, 0x00, 0x02, 0x00, 0x07, 0xF5, 0xC3, 0xC1}, {0x02, 0x00, 0x00, 0x00, 0x07, 0x00}},  // always, good
        {{0x00, 0x00, 0x02, 0x01, 0x02, 0x99}, {0x02, 0x00, 0x01, 0x01, 0x02, 0x00}},              // command reject
        {{0x00, 0x00, 0x01, 0x00, 0x09, 0xF5, 0xC3, 0x11, 0x3F}, {0x02, 0x00, 0x01, 0x00, 0x09, 0x02}},  // operation check
        {{0x00, 0x00, 0x01, 0x00, 0x08, 0xF5, 0xC3, 0xC1}, {}},                                     // error-response, good
        {{0x00, 0x00, 0x00, 0x00, 0x0A, 0x99}, {}},                                                 // no response asked
        {{0x03, 0x00, 0x02, 0x00, 0x0B, 0x31, 0x01}, {}},                                           // BIND-IMAGE: not parsed
    };
    for (const auto& c : cases) {
        link.sent.clear();
        sess.OnData(c.record.data(), static_cast<uint32_t>(c.record.size()));
        // The result is not compared, because some of these records are meant to fail.
        sess.OnEndOfRecord();
        if (c.response.empty()) {
            EXPECT_TRUE(link.sent.empty());
        } else {
            ASSERT_EQ(link.sent.size(), 1u);
            EXPECT_EQ(link.sent[0], c.response);
        }
    }
    // C1 comes from the last good write, so neither the rejected command nor the BIND-IMAGE after
    // it touched the screen.
    EXPECT_EQ(P0(0), 0xC1);
    // A header cut short is bad data and nothing is parsed.
    sess.OnData(Bytes{0x00, 0x00}.data(), 2);
    EXPECT_EQ(sess.OnEndOfRecord(), 9);
    // Without RESPONSES agreed nothing is answered.
    link.functions = 0x80;
    link.sent.clear();
    // The same header drew a response in the first case, so only the missing function bit can
    // silence it here.
    const Bytes always = {0x00, 0x00, 0x02, 0x00, 0x07, 0xF1, 0xC3};
    sess.OnData(always.data(), static_cast<uint32_t>(always.size()));
    EXPECT_EQ(sess.OnEndOfRecord(), 0);
    EXPECT_TRUE(link.sent.empty());
}

TEST_F(Session, RecordsArriveInPiecesAndAnOverlongRecordIsDropped)
{
    const Bytes record = {0xF5, 0xC3, 0x11, 0x40, 0x40, 0xC8, 0xC9};
    for (uint8_t b : record) {
        // b is overwritten on every turn, so the record can come out right only if OnData keeps
        // its own copy of the bytes.
        ASSERT_EQ(sess.OnData(&b, 1), 0);
    }
    // The third 32-bit word carries the status code. OnStatus then ends the record just as a call
    // to OnEndOfRecord would.
    const uint32_t status[3] = {0, 0, Sess3274::STATUS_END_OF_RECORD};
    EXPECT_EQ(sess.OnStatus(reinterpret_cast<const uint8_t*>(status), sizeof status), 0);
    EXPECT_EQ(Row(0, 2), (Bytes{0xC8, 0xC9}));

    // Exactly kMaxRecord bytes are still accepted; one more makes OnData return 7, and the end of
    // the record returns 7 again instead of parsing. It is a valid Write of blanks, so parsing it
    // would overwrite H and I.
    Bytes big(Sess3274::kMaxRecord, 0x40);
    big[0] = 0xF1;
    big[1] = 0xC3;
    ASSERT_EQ(sess.OnData(big.data(), static_cast<uint32_t>(big.size())), 0);
    EXPECT_EQ(sess.OnData(big.data(), 1), 7);
    EXPECT_EQ(sess.OnEndOfRecord(), 7);
    EXPECT_EQ(Row(0, 2), (Bytes{0xC8, 0xC9}));  // nothing of it was written
    // The next record is read again.
    ASSERT_EQ(sess.OnData(record.data(), static_cast<uint32_t>(record.size())), 0);
    EXPECT_EQ(sess.OnEndOfRecord(), 0);
}

TEST_F(Session, AFailedSendIsReported)
{
    // The link's failure has to come back on both paths that send: a host read through the parser
    // and an operator key.
    link.sendResult = 1;
    EXPECT_EQ(Parse({0xF2}), 1);
    TypeIntoField(sess);
    EXPECT_EQ(sess.OnFromVorn(0x7D), 1);
}

// The trace callback has no argument for a context, so the text it collects cannot live in the
// fixture.
std::string g_traced;
void CaptureTrace(const char*, int, const char* text)
{
    g_traced += text;
}

TEST_F(Session, DumpsNeverShowWhatWasTypedIntoANonDisplayField)
{
    // A password field (nondisplay, 0x0C) at 80.
    ASSERT_EQ(Parse({0xF5, 0xC3, 0x11, 0xC1, 0x50, 0x1D, 0x4C, 0x11, 0xC1, 0x5A, 0x1D, 0x60}), 0);
    // These letters are E7 D8 E9 E8 E6 in EBCDIC, codes that nothing else in the two replies uses,
    // so each can be searched for by itself.
    const Bytes secret = E("XQZYW");
    std::memcpy(sess.m_screen.Plane(0) + 81, secret.data(), secret.size());
    sess.m_screen.SetMdt(80, true);
    sess.SetDebugLevel(9);
    g_traced.clear();
    Trace_SetOutput(CaptureTrace);
    EXPECT_EQ(sess.OnFromVorn(0x7D), 0);
    EXPECT_EQ(Parse({0xF2}), 0);
    // The sink is shared by the whole process and is put back before the first fatal assertion,
    // which would otherwise leave the test with the capture still installed.
    Trace_SetOutput(nullptr);
    ASSERT_EQ(link.sent.size(), 2u);
    // Only the trace is masked; the host must still receive the real characters.
    EXPECT_NE(std::search(link.sent[0].begin(), link.sent[0].end(), secret.begin(), secret.end()), link.sent[0].end());
    // The engine is told which bytes not to trace: exactly the typed ones.
    ASSERT_EQ(link.masks[0].size(), link.sent[0].size());
    Bytes marked;
    for (size_t i = 0; i < link.sent[0].size(); ++i) {
        if (link.masks[0][i]) {
            marked.push_back(link.sent[0][i]);
        }
    }
    EXPECT_EQ(marked, secret);
    EXPECT_NE(g_traced.find("Send Queue"), std::string::npos);
    EXPECT_NE(g_traced.find("** ** ** ** **"), std::string::npos);
    for (uint8_t c : secret) {
        char hex[4];
        // Lower case and a trailing space match how a dump row prints a byte, and the four chars
        // hold two digits, the space and the terminator.
        std::snprintf(hex, sizeof hex, "%02x ", c);
        EXPECT_EQ(g_traced.find(hex), std::string::npos) << hex;
    }
}

// Read Buffer marks the text of every non-display field secret for the dumps and the engine's trace, the part
// of a last field that runs on from the start of the buffer too.
TEST_F(Session, ReadBufferMarksTheTextOfNonDisplayFieldsWhereverTheyRun)
{
    struct Field {
        uint32_t at;
        uint8_t attribute;  // 0x4C non-display, 0x60 protected
    };
    struct Case {
        const char* name;
        std::vector<Field> fields;
        std::vector<uint32_t> hidden;  // cells that must be marked (each holds a typed byte)
        std::vector<uint32_t> shown;   // cells that must not be
    };
    const Case cases[] = {
        {"a field in the middle", {{80, 0x4C}, {90, 0x60}}, {81, 85, 89}, {0, 79, 91, 1919}},
        {"the last field wraps to the start", {{40, 0x60}, {1900, 0x4C}}, {0, 10, 39, 1901, 1919}, {41, 1899}},
        {"a field in the last cell", {{40, 0x60}, {1919, 0x4C}}, {0, 39}, {41, 1918}},
        {"a shown last field wraps", {{40, 0x4C}, {1900, 0x60}}, {41, 1899}, {0, 39, 1901}},
    };
    for (const Case& c : cases) {
        // With orders after its control character, F5 erases the buffer, so fields and typed cells
        // of the previous case are gone. A bare F5 C3 would keep them.
        Bytes record = {0xF5, 0xC3};
        for (const Field& f : c.fields) {
            uint8_t address[2];
            Sess3274::EncodeAddress(f.at, address);
            record.insert(record.end(), {0x11, address[0], address[1], 0x1D, f.attribute});
        }
        link.sent.clear();
        link.masks.clear();
        ASSERT_EQ(Parse(record), 0) << c.name;
        // Hidden cells get E7 and shown ones C1, stored after the record so they sit in finished
        // fields. The lists must not name an attribute's own cell, or the store would overwrite
        // the attribute.
        for (uint32_t p : c.hidden) {
            sess.m_screen.Plane(0)[p] = 0xE7;
        }
        for (uint32_t p : c.shown) {
            sess.m_screen.Plane(0)[p] = 0xC1;
        }
        ASSERT_EQ(Parse({0xF2}), 0) << c.name;
        ASSERT_EQ(link.sent.size(), 1u) << c.name;
        const Bytes& reply = link.sent[0];
        const Bytes& mask = link.masks[0];
        ASSERT_EQ(mask.size(), reply.size()) << c.name;
        // The reply's byte of each cell: after the AID and the cursor, an attribute takes two.
        auto at = [&](uint32_t cell) {
            // Three bytes come first, then one per character cell and two per attribute. For cell
            // 81 with an attribute at 80 that is 3 + 80 + 2 = 85.
            size_t i = 3;
            for (uint32_t p = 0; p < cell; ++p) {
                i += (sess.m_screen.Plane(1)[p] & 0x80) ? 2 : 1;
            }
            return i;
        };
        for (uint32_t p : c.hidden) {
            // Finding the stored byte first proves that the index is right, so the mask check
            // below looks at the intended cell.
            EXPECT_EQ(reply[at(p)], 0xE7) << c.name << " cell " << p;
            EXPECT_NE(mask[at(p)], 0) << c.name << " cell " << p;
        }
        for (uint32_t p : c.shown) {
            EXPECT_EQ(reply[at(p)], 0xC1) << c.name << " cell " << p;
            EXPECT_EQ(mask[at(p)], 0) << c.name << " cell " << p;
        }
    }
}

}  // namespace
