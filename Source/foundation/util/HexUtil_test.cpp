/*
 * Checks the hex conversions in both directions, including texts that must be refused, and then
 * the comparing and copying of MAC addresses. The converted results sit in unique_ptr objects
 * whose deleter calls free, so they are released even when a fatal check leaves the test early.
 */
#include "foundation/util/HexUtil.h"

#include "foundation/util/MacAddress.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {
// The results come from malloc, so the default delete would be wrong for them.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
}  // namespace

TEST(HexText, BytesToText)
{
    const uint8_t bytes[] = {0x0A, 0xFF, 0x00, 0x7B};
    std::unique_ptr<char, FreeDeleter> text(Hex_ToText(bytes, 4));
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ("0a,ff,00,7b", text.get());
    text.reset(Hex_ToText(bytes, 1));
    EXPECT_STREQ("0a", text.get());
    // No bytes must still give an allocated, empty text; null is kept for failure.
    text.reset(Hex_ToText(bytes, 0));
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ("", text.get());
    // The product is 0x80000001. The array has only four bytes, so the refusal must come before
    // any byte is read.
    EXPECT_EQ(nullptr, Hex_ToText(bytes, 0x2AAAAAABu));  // 3 * count passes 2^31 - 1
    EXPECT_EQ(nullptr, Hex_ToText(nullptr, 3));
}

TEST(HexText, TextToBytes)
{
    struct Case {
        const char* text;
        std::vector<uint8_t> bytes;  // empty: must fail
    };
    // "0a;ff" and "0a, f" have 5 characters and so pass the length rule; they fail on the
    // separator and on the digits. "0a,f" and "0aff" already fail on their length of 4.
    const Case cases[] = {
        {"0a,FF", {0x0A, 0xFF}},
        {"00", {0x00}},
        {"aB,cD,eF,10", {0xAB, 0xCD, 0xEF, 0x10}},
        {"0a,", {}},
        {"", {}},
        {"0a;ff", {}},
        {"0a,,ff", {}},
        {"a,ff", {}},
        {"0g", {}},
        {"0a,f", {}},
        {"0aff", {}},
        {",0a", {}},
        {"0a, f", {}},
    };
    for (const Case& c : cases) {
        // A recognisable start value shows that a failed conversion leaves the count alone.
        uint32_t count = 12345;
        std::unique_ptr<uint8_t, FreeDeleter> bytes(Hex_FromText(c.text, &count));
        if (c.bytes.empty()) {
            EXPECT_EQ(nullptr, bytes) << c.text;
            EXPECT_EQ(12345u, count) << c.text;
            continue;
        }
        ASSERT_NE(nullptr, bytes) << c.text;
        EXPECT_EQ(c.bytes.size(), count) << c.text;
        EXPECT_EQ(c.bytes, std::vector<uint8_t>(bytes.get(), bytes.get() + count)) << c.text;
    }
    EXPECT_EQ(nullptr, Hex_FromText(nullptr, nullptr));

    // Text made by Hex_ToText reads back as the same bytes.
    std::vector<uint8_t> all(256);
    // Covers each byte value once, which makes a text of 3 * 256 - 1 = 767 characters.
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<uint8_t>(i);
    std::unique_ptr<char, FreeDeleter> text(Hex_ToText(all.data(), 256));
    uint32_t count = 0;
    std::unique_ptr<uint8_t, FreeDeleter> back(Hex_FromText(text.get(), &count));
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(all, std::vector<uint8_t>(back.get(), back.get() + count));
}

TEST(MacAddress, CompareAndCopy)
{
    const uint8_t one[6] = {0, 0, 0, 0, 0, 1};
    const uint8_t two[6] = {0, 0, 0, 0, 0, 2};
    const uint8_t high[6] = {0x80, 0, 0, 0, 0, 0};
    EXPECT_EQ(-1, Mac_Compare(one, two));
    EXPECT_EQ(1, Mac_Compare(two, one));
    EXPECT_EQ(0, Mac_Compare(one, one));
    EXPECT_EQ(1, Mac_Compare(high, two));  // bytes compare unsigned

    uint8_t copy[6] = {};
    EXPECT_EQ(0, Mac_Copy(high, copy));
    EXPECT_EQ(0, Mac_Compare(high, copy));
    EXPECT_EQ(3, Mac_Copy(nullptr, copy));
    EXPECT_EQ(3, Mac_Copy(one, nullptr));
}
