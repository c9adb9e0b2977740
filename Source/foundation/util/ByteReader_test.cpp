/*
 * Checks big-endian reading and writing of fields in a fixed span of memory, above all that the
 * first failure sticks. The reader cases are tables of steps that RunSteps plays in order on one
 * reader, so an early failure carries into the later steps of the same case. The writer cases run
 * one series of puts into buffers of different capacity and compare the whole buffer, the length
 * and the failure state. The last test writes a record and reads it back in the same field order,
 * which matters because the bytes carry no tags.
 */
#include "foundation/util/ByteReader.h"

#include "foundation/util/ByteWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// One field read of a record: what the reader is asked for and what it must give.
enum class Op { U8, U16, U32, Skip, Copy3, String, StringMax2 };
// Copy3 steps do not compare value. A String step that must fail carries 0, because the reader has
// to clear the length it reports.
struct Step {
    Op op;
    uint32_t value;      // number read, bytes skipped, or string length
    bool good;           // the reader has not failed after this step
    const char* text;    // copied or string bytes (null: none)
};

// Only EXPECT checks are used, so the remaining steps still run after a mismatch; the case name
// and step index in the message tell which one broke.
void RunSteps(const std::vector<uint8_t>& data, const std::vector<Step>& steps, const char* name)
{
    ByteReader r(data.data(), data.size());
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        // Kept so that a failed step can be shown to leave the position where it was.
        const size_t before = r.Position();
        uint32_t got = 0;
        std::string bytes;
        switch (s.op) {
        case Op::U8: got = r.U8(); break;
        case Op::U16: got = r.U16(); break;
        case Op::U32: got = r.U32(); break;
        case Op::Skip: r.Skip(s.value); break;
        case Op::Copy3: {
            // The filler makes a partial copy visible: a failed Copy must leave all three bytes as
            // they were.
            char buf[3] = {'x', 'x', 'x'};
            if (r.Copy(buf, 3)) {
                bytes.assign(buf, 3);
            } else {
                EXPECT_EQ(std::string("xxx"), std::string(buf, 3)) << name << " step " << i;
            }
            break;
        }
        case Op::String:
        case Op::StringMax2: {
            // No case expects 99, so a String call that leaves the length unset is noticed.
            uint32_t len = 99;
            const uint8_t* p = s.op == Op::String ? r.String(&len) : r.String(&len, 2);
            got = len;
            if (p) {
                bytes.assign(reinterpret_cast<const char*>(p), len);
            } else {
                EXPECT_EQ(0u, len) << name << " step " << i;
            }
            break;
        }
        }
        EXPECT_EQ(s.good, !r.Failed()) << name << " step " << i;
        // Skip and Copy3 return no number and leave got at 0; for Skip the value is the input, not
        // a result.
        if (s.op == Op::U8 || s.op == Op::U16 || s.op == Op::U32 || s.op == Op::String ||
            s.op == Op::StringMax2) {
            EXPECT_EQ(s.value, got) << name << " step " << i;
        }
        // A null text and an empty one compare alike here, so steps that yield no bytes need no
        // branch of their own.
        EXPECT_EQ(s.text ? std::string(s.text) : std::string(), bytes) << name << " step " << i;
        // A failed string must also give back its length prefix: with length 5 and two bytes of
        // data, the position stays at 0 although the four length bytes were readable. Remaining is
        // 0 after a failure even when unread bytes exist.
        if (!s.good) {
            EXPECT_EQ(before, r.Position()) << name << " step " << i << ": a failed read took bytes";
            EXPECT_EQ(0u, r.Remaining()) << name << " step " << i;
        }
    }
}
}  // namespace

TEST(ByteReader, ReadsFieldsBigEndianAndFailsStickyOnTheFirstShortField)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        std::vector<Step> steps;
    };
    // In "strings" the 15 bytes hold 4+2, 4+0 and 4+1, so the fourth String finds nothing. In
    // "string length near 2^32" a 32-bit sum of prefix and length would wrap to 3 and seem to fit
    // the five bytes.
    const Case cases[] = {
        {"numbers",
         {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07},
         {{Op::U8, 0x01, true, nullptr}, {Op::U16, 0x0203, true, nullptr}, {Op::U32, 0x04050607, true, nullptr}}},
        {"high bits are not sign-extended",
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         {{Op::U8, 0xFF, true, nullptr}, {Op::U16, 0xFFFF, true, nullptr}, {Op::U32, 0xFFFFFFFF, true, nullptr}}},
        {"u32 short by one",
         {0x01, 0x02, 0x03},
         {{Op::U32, 0, false, nullptr}, {Op::U8, 0, false, nullptr}}},
        {"u16 short, then bytes that are there still fail",
         {0x01, 0x02, 0x03},
         {{Op::U8, 1, true, nullptr}, {Op::Skip, 1, true, nullptr}, {Op::U16, 0, false, nullptr},
          {Op::U8, 0, false, nullptr}}},
        {"empty",
         {},
         {{Op::Skip, 0, true, nullptr}, {Op::U8, 0, false, nullptr}}},
        {"skip past the end",
         {1, 2, 3},
         {{Op::Skip, 4, false, nullptr}, {Op::U8, 0, false, nullptr}}},
        {"skip huge does not wrap",
         {1, 2, 3},
         {{Op::U8, 1, true, nullptr}, {Op::Skip, 0xFFFFFFFF, false, nullptr}}},
        {"copy",
         {'a', 'b', 'c', 'd'},
         {{Op::Copy3, 0, true, "abc"}, {Op::Copy3, 0, false, nullptr}}},
        {"strings",
         {0, 0, 0, 2, 'h', 'i', 0, 0, 0, 0, 0, 0, 0, 1, 'x'},
         {{Op::String, 2, true, "hi"}, {Op::String, 0, true, ""}, {Op::String, 1, true, "x"},
          {Op::String, 0, false, nullptr}}},
        {"string length longer than the data",
         {0, 0, 0, 5, 'a', 'b'},
         {{Op::String, 0, false, nullptr}, {Op::U8, 0, false, nullptr}}},
        {"string length near 2^32",
         {0xFF, 0xFF, 0xFF, 0xFF, 'a'},
         {{Op::String, 0, false, nullptr}}},
        {"string length above the caller's bound",
         {0, 0, 0, 3, 'a', 'b', 'c'},
         {{Op::StringMax2, 0, false, nullptr}, {Op::U8, 0, false, nullptr}}},
        {"string at the caller's bound",
         {0, 0, 0, 2, 'a', 'b'},
         {{Op::StringMax2, 2, true, "ab"}}},
    };
    for (const Case& c : cases) {
        RunSteps(c.data, c.steps, c.name);
    }
}

TEST(ByteReader, NullDataAndOutsideFailure)
{
    // Null data cancels the stated size of 10. Asking for zero bytes still succeeds with a
    // non-null pointer, which keeps null as the sign of failure.
    ByteReader none(nullptr, 10);
    EXPECT_EQ(0u, none.Remaining());
    EXPECT_NE(nullptr, none.Bytes(0));
    EXPECT_EQ(nullptr, none.Bytes(1));
    EXPECT_TRUE(none.Failed());

    const uint8_t data[] = {1, 2};
    ByteReader r(data, sizeof data);
    EXPECT_TRUE(r.Has(2));
    EXPECT_FALSE(r.Has(3));
    EXPECT_FALSE(r.Failed());  // Has never fails the reader
    // After an outside failure even Has(0) is false, and U8 gives 0 although both bytes are
    // unread.
    r.Fail();
    EXPECT_FALSE(r.Has(0));
    EXPECT_EQ(0, r.U8());
}

// The full series needs 1 + 2 + 4 + (4 + 2) + 2 = 15 bytes. Capacity 6 leaves 3 for the four-byte
// U32, 12 leaves 5 for the six-byte string, and 14 leaves 1 for the two-byte fill.
TEST(ByteWriter, PutsFieldsBigEndianAndFailsStickyWithoutWritingPartOfAField)
{
    struct Case {
        const char* name;
        size_t capacity;
        std::vector<uint8_t> expected;  // the buffer afterwards (0xEE: untouched)
        size_t length;
        bool good;
    };
    // Each case runs the same puts: U8 0x11, U16 0x2233, U32 0x44556677, String "ab", Fill 0x00 x2.
    const Case cases[] = {
        {"all fit", 15, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0, 0, 0, 2, 'a', 'b', 0, 0}, 15, true},
        {"u32 does not fit", 6, {0x11, 0x22, 0x33, 0xEE, 0xEE, 0xEE}, 3, false},
        {"string does not fit whole", 12, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE},
         7, false},
        {"fill short", 14, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0, 0, 0, 2, 'a', 'b', 0xEE}, 13, false},
        {"no room", 0, {}, 0, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> buf(c.capacity, 0xEE);
        // data() of an empty vector may or may not be null, so the case without room passes null
        // explicitly.
        ByteWriter w(buf.empty() ? nullptr : buf.data(), buf.size());
        w.U8(0x11);
        w.U16(0x2233);
        w.U32(0x44556677);
        w.String("ab", 2);
        w.Fill(0, 2);
        EXPECT_EQ(c.expected, buf) << c.name;
        EXPECT_EQ(c.length, w.Length()) << c.name;
        EXPECT_EQ(c.good, !w.Failed()) << c.name;
        // Sticky: a put that would fit after the failure still writes nothing.
        if (!c.good) {
            // Zero bytes need no room, so only the sticky failure can make this put return false.
            EXPECT_FALSE(w.Bytes("", 0)) << c.name;
            EXPECT_FALSE(w.U8(0)) << c.name;
            EXPECT_EQ(c.length, w.Length()) << c.name;
        }
    }
}

TEST(ByteWriter, WhatItWritesTheReaderReadsBack)
{
    uint8_t buf[64];
    ByteWriter w(buf, sizeof buf);
    w.U32(7);
    w.String("hello", 5);
    w.Bytes("\x01\x02", 2);
    w.U16(0xBEEF);
    ASSERT_FALSE(w.Failed());

    // Bounded by what was written, 4 + (4 + 5) + 2 + 2 = 17 bytes, not by the buffer size;
    // otherwise Remaining() could not reach 0 at the end.
    ByteReader r(buf, w.Length());
    EXPECT_EQ(7u, r.U32());
    uint32_t len = 0;
    const uint8_t* s = r.String(&len);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(std::string("hello"), std::string(reinterpret_cast<const char*>(s), len));
    const uint8_t* b = r.Bytes(2);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(0x01, b[0]);
    EXPECT_EQ(0xBEEFu, r.U16());
    EXPECT_EQ(0u, r.Remaining());
    EXPECT_FALSE(r.Failed());

    ByteWriter bad(buf, sizeof buf);
    // A null source with a count fails the writer before any room is considered.
    EXPECT_FALSE(bad.Bytes(nullptr, 1));
    EXPECT_TRUE(bad.Failed());
    ByteWriter marked(buf, sizeof buf);
    marked.Fail();
    EXPECT_FALSE(marked.U8(1));
    EXPECT_EQ(0u, marked.Length());
}
