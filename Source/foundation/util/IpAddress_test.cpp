/*
 * Checks the address class, its free functions and the device model lookup. The class is filled
 * once from text and once from a value, and each time the other forms are compared, so a form that
 * is not updated along with the rest shows up.
 */
#include "foundation/util/IpAddress.h"

#include "foundation/util/DeviceModel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(IpAddress, SetTextKeepsValidAddresses)
{
    struct Case {
        const char* text;
        uint32_t value;
        bool valid;
        const char* kept;
    };
    // "010.001.002.0003" has 16 characters, one more than is kept; cut to 15 it would end in 000
    // and name another address.
    const Case cases[] = {
        {"10.1.2.3", 0x0A010203u, true, "10.1.2.3"},
        {"0.0.0.0", 0, false, "0.0.0.0"},
        {"no address", 0, false, "0.0.0.0"},
        {"", 0, false, "0.0.0.0"},
        {"255.255.255.255", 0xFFFFFFFFu, true, "255.255.255.255"},
        {"192.168.100.200", 0xC0A864C8u, true, "192.168.100.200"},
        {"010.001.002.0003", 0, false, "0.0.0.0"},  // too long to keep without changing its meaning
    };
    for (const Case& c : cases) {
        IpAddress address(c.text);
        EXPECT_EQ(c.value, address.Value()) << c.text;
        EXPECT_EQ(c.valid, address.IsValid()) << c.text;
        EXPECT_STREQ(c.kept, address.Text()) << c.text;
        uint8_t network[4];
        const uint32_t networkValue = address.NetworkValue();
        std::memcpy(network, &networkValue, 4);
        EXPECT_EQ(c.value >> 24, network[0]) << c.text;
        EXPECT_EQ(c.value & 0xFF, network[3]) << c.text;
    }
    IpAddress fromNull(nullptr);
    EXPECT_FALSE(fromNull.IsValid());
}

TEST(IpAddress, SetValueFormatsTheText)
{
    IpAddress address;
    EXPECT_STREQ("0.0.0.0", address.Text());
    EXPECT_FALSE(address.IsValid());
    address.SetValue(0xC0A80001u);
    EXPECT_STREQ("192.168.0.1", address.Text());
    EXPECT_TRUE(address.IsValid());
    // Converting the network-order value back must give the host-order value that was set.
    EXPECT_EQ(0xC0A80001u, NetToHost32(address.NetworkValue()));

    IpAddress copy;
    copy = address;
    EXPECT_TRUE(copy == address);
    EXPECT_STREQ("192.168.0.1", copy.Text());
    EXPECT_EQ(address.NetworkValue(), copy.NetworkValue());
    // Self-assignment must leave the text intact.
    copy = copy;
    EXPECT_STREQ("192.168.0.1", copy.Text());
    copy.SetValue(0x7F000001u);
    EXPECT_TRUE(copy != address);

    const uint32_t value = 0x7F000001u;
    EXPECT_EQ(1, IpAddress_EqualsValue(&value, copy));
    EXPECT_EQ(0, IpAddress_EqualsValue(&value, address));
    EXPECT_EQ(0, IpAddress_EqualsValue(nullptr, address));
}

TEST(IpAddress, ParseAndFormat)
{
    EXPECT_EQ(0u, IpAddress_Parse(nullptr));
    EXPECT_EQ(0u, IpAddress_Parse("x.y"));
    // This address has the same bits as the platform conversion's error value, yet must not come
    // back as 0.
    EXPECT_EQ(0xFFFFFFFFu, IpAddress_Parse("255.255.255.255"));
    EXPECT_EQ(0x7F000001u, IpAddress_Parse("127.0.0.1"));
    char text[16];
    EXPECT_EQ(text, IpAddress_Format(0x0A000001u, text));
    EXPECT_STREQ("10.0.0.1", text);
    EXPECT_EQ(nullptr, IpAddress_Format(1, nullptr));
}

TEST(GetModelName, LooksUpTheLowByte)
{
    EXPECT_STREQ("PC", GetModelName(206));
    // 206 is 0xCE, so the sum is 0x12CE, and its upper byte must not affect the lookup.
    EXPECT_STREQ("PC", GetModelName(0x1200 + 206));
    EXPECT_STRNE("Unknown", GetModelName(89));
    EXPECT_STRNE("Unknown", GetModelName(90));
    EXPECT_STRNE(GetModelName(89), GetModelName(90));
    EXPECT_STREQ("Unknown", GetModelName(0));
    EXPECT_STREQ("Unknown", GetModelName(91));
    // Holds the known names to at most 8 characters, terminator not counted.
    for (uint32_t code : {89u, 90u, 206u})
        EXPECT_LE(std::strlen(GetModelName(code)), 8u);
}
