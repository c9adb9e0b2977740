/*
 * Puts fields into an SshBuffer and reads them back, checking size limits, wire encodings and the
 * two failure marks. The refusal cases matter most: they pin down the return value, the bytes left
 * in the buffer and in several tests the logged text. A shared list collects what the log sink
 * receives; the fixture empties it before each test, so a search for a message sees lines from
 * that test alone.
 */
#include "OpenApps/OpenSsh/SshBuffer.h"

#include "OpenApps/OpenSsh/SshSupport.h"

#include <openssl/bn.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {
std::vector<std::string> g_lines;
// The int argument is ignored, so Logged finds a message whatever number it was logged with.
void Capture(int, const char* line) { g_lines.push_back(line); }

class SshBufferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_lines.clear();
        ssh_log_set_sink(&Capture);
    }
    // Matches a substring, so a test can name just the start of a message, such as
    // "buffer_append_space: alloc", without fixing the numbers after it.
    bool Logged(const std::string& text)
    {
        for (const std::string& l : g_lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};

TEST_F(SshBufferTest, AppendLimits)
{
    SshBuffer b;
    EXPECT_EQ(b.AppendSpace(327681), nullptr);
    EXPECT_TRUE(Logged("buffer_append_space: len 327681 not supported"));
    // 327680 is the largest single request allowed, one less than the refused size above. Three of
    // them total 983040 bytes, still under 1048576; a fourth would make 1310720.
    ASSERT_NE(b.AppendSpace(327680), nullptr);
    ASSERT_NE(b.AppendSpace(327680), nullptr);
    ASSERT_NE(b.AppendSpace(327680), nullptr);
    // A fourth would grow the storage past 1 MiB.
    EXPECT_EQ(b.AppendSpace(327680), nullptr);
    EXPECT_TRUE(Logged("buffer_append_space: alloc"));
}

TEST_F(SshBufferTest, CompactsInsteadOfGrowingWhenMostIsConsumed)
{
    SshBuffer b;
    std::vector<unsigned char> chunk(3000, 'a');
    // 3000000 bytes pass through here, far more than the 1 MiB cap, so the appends can succeed
    // throughout only if consumed space is used again.
    for (int i = 0; i < 1000; i++) {
        ASSERT_TRUE(b.Append(chunk.data(), (uint32_t)chunk.size()));
        b.Consume(3000);
    }
    ASSERT_TRUE(b.Append(chunk.data(), 3000));
    unsigned char* first = b.Ptr();
    // Leaves 500 unread bytes, so the next append must end with 500 + 3000 = 3500 bytes readable.
    b.Consume(2500);
    ASSERT_TRUE(b.Append(chunk.data(), 3000));  // moves the rest to the front rather than growing
    EXPECT_LE(b.Ptr(), first + 2500);
    EXPECT_EQ(b.Length(), 3500u);
}

TEST_F(SshBufferTest, StringLengthLimit)
{
    struct Case {
        uint32_t len;
        bool read;
    };
    for (Case c : {Case{262144, true}, Case{262145, false}}) {
        SshBuffer b;
        b.PutInt(c.len);
        std::vector<unsigned char> body(c.len, 'z');
        // Only the bytes the buffer may hold: a string this long is refused before its body is looked at.
        b.Append(body.data(), c.len < 300000 ? c.len : 0);
        // Starts at a value no case expects, which shows that GetString sets the length on refusal
        // too.
        uint32_t got = 99;
        unsigned char* s = b.GetString(&got);
        EXPECT_EQ(s != nullptr, c.read) << c.len;
        EXPECT_EQ(got, c.read ? c.len : 0u);
        free(s);
    }
    EXPECT_TRUE(Logged("buffer_get_string: bad string length 262145"));
}

TEST_F(SshBufferTest, AShortReadCopiesNothingAndEveryLaterReadFails)
{
    SshBuffer b;
    b.PutByte(7);
    // An int needs 4 bytes and only 1 is there: the result is 0 and the byte stays unread.
    EXPECT_EQ(b.GetInt(), 0u);
    EXPECT_TRUE(b.ReadFailed());
    EXPECT_EQ(b.Length(), 1u);
    // The byte is there, but the message it belongs to is already known to be short.
    EXPECT_EQ(b.GetByte(), 0u);
    EXPECT_EQ(b.Length(), 1u);
    b.Clear();
    EXPECT_FALSE(b.ReadFailed());
    b.PutByte(7);
    EXPECT_EQ(b.GetByte(), 7u);
    // The buffer is already empty, so consuming 5 bytes must be logged and must not push the
    // length below zero.
    b.Consume(5);
    EXPECT_TRUE(Logged("buffer_consume: trying to get more bytes than in buffer"));
    EXPECT_EQ(b.Length(), 0u);

    // Each short field leaves the bytes where they were for every reader.
    struct Case {
        const char* name;
        std::vector<unsigned char> data;
        int field;  // 0 string, 1 mpint, 2 protocol-1 bignum, 3 get of 5 bytes
    };
    // Each entry ends inside its field. In "bignum body short" the count 0x0011 announces 17 bits,
    // which need 3 bytes, and 2 follow; "mpint body short" announces 2 bytes and holds 1.
    const Case cases[] = {
        {"string length short", {0, 0, 1}, 0},
        {"string body short", {0, 0, 0, 4, 'a', 'b'}, 0},
        {"mpint body short", {0, 0, 0, 2, 0x01}, 1},
        {"bignum bits short", {0x00}, 2},
        {"bignum body short", {0x00, 0x11, 0x01, 0x02}, 2},
        {"get short", {1, 2, 3, 4}, 3},
    };
    for (const Case& c : cases) {
        SshBuffer r;
        r.Append(c.data.data(), (uint32_t)c.data.size());
        BIGNUM* v = BN_new();
        // Starts at one, so that a zero afterwards proves the failed read set the value rather
        // than left it alone.
        BN_one(v);
        unsigned char out[5] = {9, 9, 9, 9, 9};
        uint32_t len = 77;
        if (c.field == 0) {
            EXPECT_EQ(r.GetString(&len), nullptr) << c.name;
            EXPECT_EQ(len, 0u) << c.name;
        } else if (c.field == 1) {
            r.GetBignum2(v);
        } else if (c.field == 2) {
            r.GetBignum1(v);
        } else {
            EXPECT_FALSE(r.Get(out, 5)) << c.name;
            EXPECT_EQ(out[0], 9) << c.name;
        }
        if (c.field == 1 || c.field == 2) EXPECT_TRUE(BN_is_zero(v)) << c.name;
        EXPECT_TRUE(r.ReadFailed()) << c.name;
        EXPECT_EQ(r.Length(), (uint32_t)c.data.size()) << c.name;
        EXPECT_EQ(r.GetByte(), 0u) << c.name;
        BN_free(v);
    }
}

TEST_F(SshBufferTest, AFailedPutMarksTheBufferUntilItIsCleared)
{
    BIGNUM* negative = nullptr;
    BN_hex2bn(&negative, "-5");
    BIGNUM* huge = BN_new();
    // Setting bit 70000 makes a number of 70001 bits, while a 16-bit count ends at 65535.
    BN_set_bit(huge, 70000);  // more bits than the 16-bit count of protocol 1 can say
    std::vector<unsigned char> big(0x50000, 'x');
    struct Case {
        const char* name;
        std::function<void(SshBuffer*)> put;
        bool emptied;  // the bignum writers clear what was built
    };
    // The 0x50000 data bytes plus a 4-byte length make 327684, over the 327680 limit. In the
    // wrapping case 0xFFFFFFFE + 4 would come out as 2 in 32 bits, so the check must not trust
    // that sum.
    const Case cases[] = {
        {"negative mpint", [&](SshBuffer* b) { b->PutBignum2(negative); }, true},
        {"null mpint", [&](SshBuffer* b) { b->PutBignum2(nullptr); }, true},
        {"protocol-1 bignum too large", [&](SshBuffer* b) { b->PutBignum1(huge); }, true},
        {"null text", [&](SshBuffer* b) { b->PutCString(nullptr); }, false},
        {"string above the append limit", [&](SshBuffer* b) { b->PutString(big.data(), (uint32_t)big.size()); }, false},
        {"string length that wraps", [&](SshBuffer* b) { b->PutString(big.data(), 0xFFFFFFFEu); }, false},
        {"append above the limit", [&](SshBuffer* b) { b->Append(big.data(), (uint32_t)big.size() + 1); }, false},
    };
    for (const Case& c : cases) {
        SshBuffer b;
        // One byte and one int make the 5 bytes that must survive a failed put, except for the
        // bignum writers, which empty the buffer.
        b.PutByte(94);
        b.PutInt(1);
        c.put(&b);
        EXPECT_TRUE(b.WriteFailed()) << c.name;
        EXPECT_EQ(b.Length(), c.emptied ? 0u : 5u) << c.name << ": nothing of the failed field is written";
        b.PutInt(2);  // later puts still land, the mark stays
        EXPECT_TRUE(b.WriteFailed()) << c.name;
        b.Clear();
        EXPECT_FALSE(b.WriteFailed()) << c.name;
    }
    SshBuffer ok;
    BIGNUM* one = BN_new();
    BN_one(one);
    ok.PutBignum2(one);
    ok.PutBignum1(one);
    // Empty text and a null pointer with length 0 are valid empty strings; a null text is what
    // PutCString refuses.
    ok.PutCString("");
    ok.PutString(nullptr, 0);
    EXPECT_FALSE(ok.WriteFailed());
    BN_free(one);
    BN_free(huge);
    BN_free(negative);
}

TEST_F(SshBufferTest, MpintEncoding)
{
    struct Case {
        const char* hex;
        std::vector<unsigned char> wire;
    };
    // An mpint is signed, so 80, whose top bit is set, gets a leading zero byte and a length of 2,
    // while 7F needs none. Zero is written as length 0 with no body.
    const Case cases[] = {
        {"0", {0, 0, 0, 0}},
        {"80", {0, 0, 0, 2, 0x00, 0x80}},
        {"7F", {0, 0, 0, 1, 0x7F}},
        {"123456", {0, 0, 0, 3, 0x12, 0x34, 0x56}},
    };
    for (const Case& c : cases) {
        BIGNUM* v = nullptr;
        BN_hex2bn(&v, c.hex);
        SshBuffer b;
        b.PutBignum2(v);
        EXPECT_EQ(std::vector<unsigned char>(b.Ptr(), b.Ptr() + b.Length()), c.wire) << c.hex;
        BIGNUM* back = BN_new();
        b.GetBignum2(back);
        EXPECT_EQ(BN_cmp(back, v), 0) << c.hex;
        BN_free(v);
        BN_free(back);
    }
}

TEST_F(SshBufferTest, MpintSizeLimit)
{
    for (uint32_t n : {8192u, 8193u}) {
        SshBuffer b;
        // 0x11 keeps the top bit clear, so only the size can decide the outcome, not the check for
        // negative numbers.
        std::vector<unsigned char> bytes(n, 0x11);
        b.PutString(bytes.data(), n);
        BIGNUM* v = BN_new();
        BN_one(v);
        b.GetBignum2(v);
        EXPECT_EQ(BN_is_zero(v), n > 8192) << n;
        BN_free(v);
    }
    EXPECT_TRUE(Logged("buffer_get_bignum2: cannot handle BN of size 8193"));
    SshBuffer neg;
    // As a one-byte mpint, 0x80 has its sign bit set and reads as negative.
    unsigned char high = 0x80;
    neg.PutString(&high, 1);
    BIGNUM* v = BN_new();
    BN_one(v);
    neg.GetBignum2(v);
    EXPECT_TRUE(BN_is_zero(v));
    EXPECT_TRUE(Logged("buffer_get_bignum2: negative numbers not supported"));
    BN_free(v);
}

TEST_F(SshBufferTest, ProtocolOneBignum)
{
    BIGNUM* v = nullptr;
    BN_hex2bn(&v, "1FF");
    SshBuffer b;
    b.PutBignum1(v);
    // 1FF has 9 bits: the count is 0x0009 and the body takes (9 + 7) / 8 = 2 bytes.
    std::vector<unsigned char> want = {0x00, 0x09, 0x01, 0xFF};
    EXPECT_EQ(std::vector<unsigned char>(b.Ptr(), b.Ptr() + b.Length()), want);
    BIGNUM* back = BN_new();
    b.GetBignum1(back);
    EXPECT_EQ(BN_cmp(back, v), 0);
    // Announced bits the buffer does not hold: zero, nothing consumed.
    SshBuffer shortb;
    // The count 0x0020 announces 32 bits, thus 4 bytes, but one body byte follows.
    unsigned char hdr[3] = {0x00, 0x20, 0x01};
    shortb.Append(hdr, 3);
    shortb.GetBignum1(back);
    EXPECT_TRUE(BN_is_zero(back));
    EXPECT_EQ(shortb.Length(), 3u);
    BN_free(v);
    BN_free(back);
}

TEST_F(SshBufferTest, NullTextIsRefused)
{
    SshBuffer b;
    b.PutCString(nullptr);
    EXPECT_EQ(b.Length(), 0u);
    EXPECT_TRUE(Logged("buffer_put_cstring: s == NULL"));
}
} // namespace
