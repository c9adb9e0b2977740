/*
 * Pins down the exact capacities, contents and return values of the byte buffer functions and
 * their holder class. Make builds a filled buffer, Bytes turns the content into a string for
 * comparison, and BufferPtr frees the buffer even when an ASSERT leaves the test early. Many steps
 * work on the result of the step before, so reordering them changes the expected values. The
 * expected capacities follow from the numbers in the two policies and must change with them.
 */
#include "foundation/util/ByteBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// A plain delete would release the record but not the block that data points to.
struct BufferDeleter {
    void operator()(ByteBuffer* buffer) const { ByteBuffer_Free(buffer); }
};
using BufferPtr = std::unique_ptr<ByteBuffer, BufferDeleter>;

// Null text gives an empty buffer. The checks are EXPECT because ASSERT needs a function that
// returns void.
BufferPtr Make(const char* text, const ByteBufferPolicy* policy = nullptr)
{
    BufferPtr buffer(ByteBuffer_New(policy, 0));
    EXPECT_NE(nullptr, buffer);
    if (buffer && text) {
        EXPECT_EQ(1, ByteBuffer_Insert(buffer.get(), 0, text, static_cast<uint32_t>(std::strlen(text))));
    }
    return buffer;
}

std::string Bytes(const ByteBuffer* buffer)
{
    // Built from the length and not from a terminator, as the buffer has none and UTF-16 text
    // contains zero bytes.
    return std::string(reinterpret_cast<const char*>(ByteBuffer_Data(buffer)), ByteBuffer_Length(buffer));
}

}  // namespace

TEST(ByteBuffer, NewRoundsTheCapacityByPolicy)
{
    struct Case {
        const ByteBufferPolicy* policy;
        uint32_t initial;
        uint32_t capacity;
    };
    // A first capacity is rounded to the granularity of 16, not to the grow step: 33 gives 48
    // under the UTF-16 policy, although growing to 33 later gives 64.
    const Case cases[] = {
        {nullptr, 0, 16},  {&ByteBuffer_Utf16Policy, 0, 32}, {nullptr, 17, 32},
        {nullptr, 1, 16},  {nullptr, 256, 256},              {&ByteBuffer_Utf16Policy, 33, 48},
    };
    for (const Case& c : cases) {
        BufferPtr buffer(ByteBuffer_New(c.policy, c.initial));
        ASSERT_NE(nullptr, buffer);
        EXPECT_EQ(c.capacity, buffer->capacity) << "initial " << c.initial;
        EXPECT_EQ(0u, buffer->length);
        EXPECT_EQ(c.policy ? c.policy : &ByteBuffer_DefaultPolicy, buffer->policy);
    }
    EXPECT_EQ(nullptr, ByteBuffer_New(nullptr, 0xFFFFFFF9u));  // rounding would pass 4 GB
}

TEST(ByteBuffer, GrowsInStepsAndShrinksPastTheThreshold)
{
    BufferPtr buffer(ByteBuffer_New(nullptr, 0));
    ASSERT_EQ(1, ByteBuffer_Reserve(buffer.get(), 40));
    EXPECT_EQ(48u, buffer->capacity);  // 16 plus two steps of 16
    ASSERT_EQ(1, ByteBuffer_Reserve(buffer.get(), 20));
    EXPECT_EQ(48u, buffer->capacity);  // reserving less never shrinks

    BufferPtr big(ByteBuffer_New(nullptr, 256));
    ASSERT_EQ(1, ByteBuffer_Reserve(big.get(), 256));
    ByteBuffer_SetLength(big.get(), 200);
    EXPECT_EQ(256u, big->capacity);  // 56 unused is below the threshold
    EXPECT_EQ(200u, big->length);
    ByteBuffer_SetLength(big.get(), 100);
    EXPECT_EQ(112u, big->capacity);  // 100 + slack 8, raised to the granularity
    EXPECT_EQ(100u, big->length);
    ByteBuffer_SetLength(big.get(), 113);
    EXPECT_EQ(100u, big->length);  // beyond the capacity: nothing changes
    EXPECT_EQ(112u, big->capacity);

    BufferPtr text(ByteBuffer_New(&ByteBuffer_Utf16Policy, 0));
    // One byte past the initial 32 costs a whole step of 32.
    ASSERT_EQ(1, ByteBuffer_Reserve(text.get(), 33));
    EXPECT_EQ(64u, text->capacity);  // UTF-16 text grows by 32

    EXPECT_EQ(0, ByteBuffer_Reserve(nullptr, 1));
    EXPECT_EQ(0, ByteBuffer_Reserve(buffer.get(), 0xFFFFFFFFu));  // cannot be allocated
    EXPECT_EQ(48u, buffer->capacity);
}

TEST(ByteBuffer, InsertPlacesBytesAndAppendsBeyondTheEnd)
{
    BufferPtr buffer = Make("held");
    EXPECT_EQ(1, ByteBuffer_Insert(buffer.get(), 0xFFFFFFFFu, "!", 1));
    EXPECT_EQ("held!", Bytes(buffer.get()));
    EXPECT_EQ(1, ByteBuffer_Insert(buffer.get(), 2, "llo wor", 7));
    EXPECT_EQ("hello world!", Bytes(buffer.get()));
    EXPECT_EQ(1, ByteBuffer_Insert(buffer.get(), 0, ">", 1));
    EXPECT_EQ(">hello world!", Bytes(buffer.get()));
    EXPECT_EQ(0, ByteBuffer_Insert(buffer.get(), 0, nullptr, 1));
    EXPECT_EQ(0, ByteBuffer_Insert(nullptr, 0, "x", 1));
    EXPECT_EQ(0, ByteBuffer_Insert(buffer.get(), 0, "x", 0xFFFFFFFFu));  // length would wrap
    EXPECT_EQ(">hello world!", Bytes(buffer.get()));

    // Inserting part of the buffer into itself across a growth keeps the right bytes.
    std::string expected = Bytes(buffer.get());
    // The source bytes 1 to 5 span the insert position 3, so moving the tail would spoil them
    // without the copy made aside. The length goes from 13 to 38, and the capacity grows twice: to
    // 32 in the first pass and to 48 in the fourth.
    for (int i = 0; i < 5; ++i) {
        const std::string part = expected.substr(1, 5);
        ASSERT_EQ(1, ByteBuffer_Insert(buffer.get(), 3, buffer->data + 1, 5));
        expected.insert(3, part);
    }
    EXPECT_EQ(expected, Bytes(buffer.get()));

    BufferPtr wide(ByteBuffer_New(&ByteBuffer_Utf16Policy, 0));
    EXPECT_EQ(1, ByteBuffer_InsertWideChar(wide.get(), 0, 0x0042));
    EXPECT_EQ(1, ByteBuffer_InsertWideChar(wide.get(), 0, 0x0041));
    // Index 99 means byte 198, far past the 4 bytes in use, so the unit is appended.
    EXPECT_EQ(1, ByteBuffer_InsertWideChar(wide.get(), 99, 0x20AC));
    // The count of 6 keeps the zero bytes in the expected string. The low byte comes first, as on
    // a little-endian host.
    EXPECT_EQ(std::string("A\0B\0\xAC\x20", 6), Bytes(wide.get()));
}

TEST(ByteBuffer, DeleteClipsAndShrinks)
{
    BufferPtr buffer = Make("abcdef");
    ByteBuffer_Delete(buffer.get(), 6, 1);  // at the length: nothing
    EXPECT_EQ("abcdef", Bytes(buffer.get()));
    ByteBuffer_Delete(buffer.get(), 9, 1);
    ByteBuffer_Delete(buffer.get(), 1, 0);
    EXPECT_EQ("abcdef", Bytes(buffer.get()));
    ByteBuffer_Delete(buffer.get(), 1, 2);
    EXPECT_EQ("adef", Bytes(buffer.get()));
    // Only 2 bytes follow position 2, so the count of 100 is cut to 2.
    ByteBuffer_Delete(buffer.get(), 2, 100);
    EXPECT_EQ("ad", Bytes(buffer.get()));
    ByteBuffer_Delete(buffer.get(), 0, 0xFFFFFFFFu);
    EXPECT_EQ(0u, ByteBuffer_Length(buffer.get()));
    ByteBuffer_Delete(nullptr, 0, 1);

    BufferPtr big(ByteBuffer_New(nullptr, 0));
    const std::string text(300, 'x');
    ASSERT_EQ(1, ByteBuffer_Insert(big.get(), 0, text.data(), 300));
    // 284 bytes are missing from the initial 16, which makes 18 steps of 16: 16 + 288.
    EXPECT_EQ(304u, big->capacity);
    ByteBuffer_Delete(big.get(), 10, 280);
    EXPECT_EQ(20u, big->length);
    EXPECT_EQ(32u, big->capacity);  // 20 + 8, raised to 32
    EXPECT_EQ(std::string(20, 'x'), Bytes(big.get()));
}

TEST(ByteBuffer, CopyAndConcat)
{
    BufferPtr a = Make("front-");
    BufferPtr b = Make("back", &ByteBuffer_Utf16Policy);

    BufferPtr copy(ByteBuffer_Copy(nullptr, b.get()));
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ("back", Bytes(copy.get()));
    EXPECT_EQ(&ByteBuffer_Utf16Policy, copy->policy);
    // The result is the target itself, already owned by copy, so it is only compared; a second
    // BufferPtr would free it twice.
    EXPECT_EQ(copy.get(), ByteBuffer_Copy(copy.get(), a.get()));
    EXPECT_EQ("front-", Bytes(copy.get()));
    // Copying a buffer onto itself returns at once and leaves the content alone.
    EXPECT_EQ(copy.get(), ByteBuffer_Copy(copy.get(), copy.get()));
    EXPECT_EQ(nullptr, ByteBuffer_Copy(copy.get(), nullptr));

    BufferPtr joined(ByteBuffer_Concat(nullptr, a.get(), b.get()));
    ASSERT_NE(nullptr, joined);
    EXPECT_EQ("front-back", Bytes(joined.get()));
    // The new buffer takes its policy from a, although b has the UTF-16 one.
    EXPECT_EQ(&ByteBuffer_DefaultPolicy, joined->policy);

    // b as the target: its former bytes move behind a's.
    EXPECT_EQ(b.get(), ByteBuffer_Concat(b.get(), a.get(), b.get()));
    EXPECT_EQ("front-back", Bytes(b.get()));
    // a as the target appends; a with itself doubles.
    EXPECT_EQ(a.get(), ByteBuffer_Concat(a.get(), a.get(), a.get()));
    EXPECT_EQ("front-front-", Bytes(a.get()));
    EXPECT_EQ(a.get(), ByteBuffer_Concat(a.get(), a.get(), b.get()));
    // b already holds "front-back" from the step above, hence the third "front-".
    EXPECT_EQ("front-front-front-back", Bytes(a.get()));
    // An unrelated target is overwritten.
    EXPECT_EQ(joined.get(), ByteBuffer_Concat(joined.get(), b.get(), copy.get()));
    EXPECT_EQ("front-backfront-", Bytes(joined.get()));

    EXPECT_EQ(nullptr, ByteBuffer_Concat(nullptr, nullptr, b.get()));
    EXPECT_EQ(nullptr, ByteBuffer_Concat(joined.get(), a.get(), nullptr));
}

TEST(ByteBuffer, PrintfReplacesTheContent)
{
    BufferPtr buffer = Make("old content that goes");
    EXPECT_EQ(3, ByteBuffer_Printf(buffer.get(), "%d-%s", 7, "x"));
    EXPECT_EQ("7-x", Bytes(buffer.get()));

    BufferPtr wide(ByteBuffer_New(&ByteBuffer_Utf16Policy, 0));
    const uint16_t units[] = {'o', 0x263A, 'k'};
    ASSERT_EQ(1, ByteBuffer_Insert(wide.get(), 0, units, sizeof units));
    // Three units of two bytes each give three characters, so with the brackets the count is 5,
    // not 8.
    EXPECT_EQ(5, ByteBuffer_Printf(buffer.get(), "[%S]", wide.get()));
    EXPECT_EQ("[o.k]", Bytes(buffer.get()));  // units of 256 and above become '.'

    const std::string longText(1000, 'y');
    // Characters arrive one by one, so this passes through many growth steps and would show bytes
    // lost in a move.
    EXPECT_EQ(1002, ByteBuffer_Printf(buffer.get(), "<%s>", longText.c_str()));
    EXPECT_EQ("<" + longText + ">", Bytes(buffer.get()));
    EXPECT_EQ(-1, ByteBuffer_Printf(nullptr, "x"));
}

TEST(ByteBufferHolder, ReportsItsResults)
{
    ByteBufferHolder holder;
    ASSERT_NE(nullptr, holder.Buffer());
    EXPECT_EQ(0u, holder.Length());
    EXPECT_EQ(0, holder.Reserve(100));
    // Reserve(100) has raised the capacity to 112, so this length fits.
    EXPECT_EQ(0, holder.SetLength(100));
    EXPECT_EQ(100u, holder.Length());
    // One above the capacity is refused, because SetLength does not grow the buffer.
    EXPECT_EQ(1, holder.SetLength(holder.Buffer()->capacity + 1));
    // Rounding takes this request past 32 bits, so it fails before any allocation is tried.
    EXPECT_EQ(1, holder.Reserve(0xFFFFFFFFu));
}
