/*
 * Checks the EBCDIC and ASCII tables against a reference file with 256 entries for each direction.
 * The fixture loads that file before each of its tests, and its teardown puts the start layout
 * back, because the selected layout is program-wide state that would otherwise leak into the next
 * test. The reference holds the bang layout, so the start layout is checked by exchanging two of
 * its entries.
 */
#include "foundation/util/Ebcdic.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

using Table = std::array<int, 256>;

// Reads the reference tables: sections "[name]" followed by rows "XX: b0 b1 ... b15".
std::map<std::string, Table> LoadReference()
{
    std::map<std::string, Table> tables;
    const std::string path = std::string(OLV_UTIL_TESTDATA) + "/ebcdic-dd-tables.txt";
    std::ifstream file(path);
    if (!file)
        file.open("Z:" + path);
    // A missing file is recorded as a failure, but an empty map is still returned; the assertions
    // in SetUp then end the test before its body runs.
    EXPECT_TRUE(file.good()) << "cannot open " << path;
    std::string line, section;
    while (std::getline(file, line)) {
        if (!line.empty() && line[0] == '[') {
            section = line.substr(1, line.find(']') - 1);
            // -1 cannot equal a byte, so a position the file leaves out fails its comparison.
            tables[section].fill(-1);
            continue;
        }
        if (section.empty() || line.size() < 3 || line[2] != ':')
            continue;
        std::istringstream row(line);
        std::string label;
        row >> label;
        // The label is the hexadecimal index of the row's first byte: "40:" gives 64, so that row
        // fills entries 64 to 79.
        const int start = std::stoi(label.substr(0, 2), nullptr, 16);
        std::string byte;
        for (int i = 0; i < 16 && row >> byte; ++i)
            tables[section][start + i] = std::stoi(byte, nullptr, 16);
    }
    return tables;
}

class EbcdicTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        reference_ = LoadReference();
        ASSERT_EQ(1u, reference_.count("ebcdic-to-ascii"));
        ASSERT_EQ(1u, reference_.count("ascii-to-ebcdic"));
    }
    void TearDown() override { Ebcdic_SelectBangLayout(0); }

    std::map<std::string, Table> reference_;
};

}  // namespace

TEST_F(EbcdicTables, BangLayoutIsTheReferenceTable)
{
    Ebcdic_SelectBangLayout(1);
    const Table& toAscii = reference_["ebcdic-to-ascii"];
    const Table& fromAscii = reference_["ascii-to-ebcdic"];
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(toAscii[i], Ebcdic_ToAscii(static_cast<uint8_t>(i))) << "EBCDIC " << i;
        EXPECT_EQ(fromAscii[i], Ebcdic_FromAscii(static_cast<uint8_t>(i))) << "ASCII " << i;
    }
    EXPECT_EQ('!', Ebcdic_ToAscii(0x4F));
    EXPECT_EQ(0x5A, Ebcdic_FromAscii(']'));
}

TEST_F(EbcdicTables, StartLayoutSwapsTwoPositions)
{
    // A fresh program uses the start layout; the fixture's teardown restores it after every test.
    const Table& toAscii = reference_["ebcdic-to-ascii"];
    const Table& fromAscii = reference_["ascii-to-ebcdic"];
    for (int i = 0; i < 256; ++i) {
        int expectedAscii = toAscii[i];
        if (i == 0x4F)
            expectedAscii = ']';
        else if (i == 0x5A)
            expectedAscii = '!';
        // This table is indexed by ASCII, so the exchange sits at the two characters, not at 0x4F
        // and 0x5A.
        int expectedEbcdic = fromAscii[i];
        if (i == ']')
            expectedEbcdic = 0x4F;
        else if (i == '!')
            expectedEbcdic = 0x5A;
        EXPECT_EQ(expectedAscii, Ebcdic_ToAscii(static_cast<uint8_t>(i))) << "EBCDIC " << i;
        EXPECT_EQ(expectedEbcdic, Ebcdic_FromAscii(static_cast<uint8_t>(i))) << "ASCII " << i;
        // Each table is the inverse of the other in either layout.
        EXPECT_EQ(i, Ebcdic_FromAscii(Ebcdic_ToAscii(static_cast<uint8_t>(i))));
    }
    Ebcdic_SelectBangLayout(1);
    Ebcdic_SelectBangLayout(0);
    EXPECT_EQ(']', Ebcdic_ToAscii(0x4F));
    EXPECT_EQ('!', Ebcdic_ToAscii(0x5A));
}

TEST_F(EbcdicTables, BufferTranslationInPlace)
{
    char text[] = "Hi! [x]";
    uint8_t out[sizeof text];
    Ebcdic_FromAsciiBuffer(text, out, 7);
    // In the start layout '!' becomes 0x5A and ']' becomes 0x4F. The count of 7 leaves out the
    // terminator.
    const uint8_t expected[] = {0xC8, 0x89, 0x5A, 0x40, 0x4A, 0xA7, 0x4F};
    EXPECT_EQ(0, std::memcmp(expected, out, 7));
    Ebcdic_FromAsciiBuffer(text, text, 7);
    EXPECT_EQ(0, std::memcmp(expected, text, 7));
    Ebcdic_FromAsciiBuffer(nullptr, out, 7);  // ignored
}

TEST(Ebcdic, ToUpperChangesOnlyLowerCaseLetters)
{
    for (int i = 0; i < 256; ++i) {
        const uint8_t byte = static_cast<uint8_t>(i);
        const bool lower = (i >= 0x81 && i <= 0x89) || (i >= 0x91 && i <= 0x99) || (i >= 0xA2 && i <= 0xA9);
        // EBCDIC capitals lie 0x40 above their small letters, so 0x81 becomes 0xC1. Bytes in the
        // gaps between the letter ranges, such as 0x8A, must stay as they are.
        EXPECT_EQ(lower ? i + 0x40 : i, Ebcdic_ToUpper(byte)) << i;
        if (lower) {
            // Upper-casing in EBCDIC agrees with upper-casing the ASCII letter.
            const int ascii = Ebcdic_ToAscii(byte);
            EXPECT_EQ(ascii - 'a' + 'A', Ebcdic_ToAscii(Ebcdic_ToUpper(byte))) << i;
        }
    }
    EXPECT_EQ(0xC1, Ebcdic_ToUpper(0x81));
    // 0xA1 lies just below the last letter range, which starts at 0xA2.
    EXPECT_EQ(0xA1, Ebcdic_ToUpper(0xA1));
}
