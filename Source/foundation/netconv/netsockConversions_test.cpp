/*
 * Checks the netsock conversions against fixed host-order values, including the failure paths,
 * where the outputs must still hold defined contents.
 */
#include "foundation/netconv/netsockConversions.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(netsock_inet_addr, ConvertsDottedTextToHostOrder)
{
    struct Case {
        const char* text;
        int result;
        uint32_t address;
    };
    const Case cases[] = {
        {"10.1.2.3", 0, 0x0A010203u},
        {"127.0.0.1", 0, 0x7F000001u},
        {"0.0.0.0", 0, 0},
        {"255.255.255.254", 0, 0xFFFFFFFEu},
        {"255.255.255.255", -1, 0},  // indistinguishable from the platform's error value
        {"not an address", -1, 0},
        {"", -1, 0},
        {"1.2.3.256", -1, 0},
    };
    for (const Case& c : cases) {
        // Starting from junk values proves that both outputs are written even when the text is
        // refused.
        uint32_t address = 0xDEADBEEF;
        uint32_t length = 99;
        EXPECT_EQ(c.result, netsock_inet_addr(c.text, &address, &length)) << c.text;
        EXPECT_EQ(c.address, address) << c.text;
        EXPECT_EQ(4u, length) << c.text;
    }
    uint32_t address = 1;
    uint32_t length = 1;
    EXPECT_EQ(-1, netsock_inet_addr(nullptr, &address, &length));
    EXPECT_EQ(0u, address);
    EXPECT_EQ(4u, length);
}

TEST(netsock_inet_ntoa, FormatsHostOrderAddresses)
{
    char text[16];
    const uint32_t address = 0xC0A80001u;
    EXPECT_EQ(0, netsock_inet_ntoa(&address, 4, text));
    EXPECT_STREQ("192.168.0.1", text);

    // This address formats normally although the parser refuses its text, so the two conversions
    // are not full inverses.
    const uint32_t broadcast = 0xFFFFFFFFu;
    EXPECT_EQ(0, netsock_inet_ntoa(&broadcast, 4, text));
    EXPECT_STREQ("255.255.255.255", text);

    std::strcpy(text, "stale");
    // A wrong length or a null address must leave an empty string, not the old text, because the
    // buffer is emptied before those arguments are checked.
    EXPECT_EQ(-1, netsock_inet_ntoa(&address, 6, text));
    EXPECT_STREQ("", text);
    std::strcpy(text, "stale");
    EXPECT_EQ(-1, netsock_inet_ntoa(nullptr, 4, text));
    EXPECT_STREQ("", text);
}

TEST(netsock_byteorder, SwapsToNetworkOrderAndBack)
{
    const uint32_t value = 0x0A010203u;
    const uint32_t network = netsock_htonl(value);
    const uint8_t expected[4] = {0x0A, 0x01, 0x02, 0x03};
    // Comparing bytes in memory keeps the check independent of the host: on a little-endian
    // machine the swapped word itself reads 0x0302010A.
    EXPECT_EQ(0, std::memcmp(expected, &network, 4));
    EXPECT_EQ(value, netsock_ntohl(network));
}
