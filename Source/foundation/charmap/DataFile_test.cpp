/*
 * Builds small data files byte by byte, walks them with the reader and compares the records that
 * come back, for sound files as well as damaged ones. The walking tests share one helper that
 * writes an image, points the reader at it and collects the data of one type. The last tests use
 * the shipped file, to check the default location and to compare its record count with a reference
 * file. The reader's state is global, so each test ends by setting the default path, which also
 * drops the image.
 */
#include "foundation/charmap/DataFile.h"

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/charmap/charmapTestSupport.h"

using namespace charmap_test;

namespace {

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    b[at] = (uint8_t)(v >> 24);
    b[at + 1] = (uint8_t)(v >> 16);
    b[at + 2] = (uint8_t)(v >> 8);
    b[at + 3] = (uint8_t)v;
}

// A record of the given type and data, its sums right, its header check over headerLength bytes.
void AddRecord(std::vector<uint8_t>& file, const char* type, const std::vector<uint8_t>& data,
               uint8_t headerLength = 44)
{
    // The offset is kept instead of a pointer, because the resize and insert below may move the
    // vector's storage.
    size_t h = file.size();
    std::vector<uint8_t> padded(data);
    while (padded.size() % 4)
        padded.push_back(0);
    file.resize(h + 44, 0);
    file[h + 1] = headerLength;
    file[h + 2] = file[h + 3] = 0xFF;
    memcpy(&file[h + 4], type, 4);
    // The record length counts the padded data, while the data length at offset 32 keeps the true
    // size: "first" gives 44 + 8 = 52 and 5.
    Put32(file, h + 8, 44 + (uint32_t)padded.size());
    memcpy(&file[h + 16], "test", 4);
    Put32(file, h + 32, (uint32_t)data.size());
    Put32(file, h + 40, DataFile_Sum((uint32_t)padded.size(), padded.data()));
    // Must come after all other header fields, since it covers them. The check field itself is
    // still 0 from the resize, so storing the negated sum makes the covered words add up to 0.
    Put32(file, h + 12, 0u - DataFile_Sum(headerLength, &file[h]));
    file.insert(file.end(), padded.begin(), padded.end());
}

// An end record is a header of 44 bytes of 0xFF; its length byte of 255 is not a multiple of 4, so
// the reader rejects it and stops.
void AddEnd(std::vector<uint8_t>& file) { file.insert(file.end(), 44, 0xFF); }

class DataFileTest : public ::testing::Test {
protected:
    void SetUp() override { fin_chs(); }
    void TearDown() override { DataFile_SetPath(nullptr); }

    // Writes the image and walks it for one type; returns the first bytes of each record's data.
    std::vector<std::string> Walk(const std::vector<uint8_t>& image, const char* type = "CMAP")
    {
        std::string path = ExeDir() + "datafile_walk.bin";
        EXPECT_TRUE(WriteAll(path, image));
        DataFile_SetPath(path.c_str());
        uint32_t t = (uint32_t)type[0] << 24 | (uint32_t)type[1] << 16 | (uint32_t)type[2] << 8 | (uint8_t)type[3];
        std::vector<std::string> seen;
        for (const DataFileRecord* r = FindDataFileRecord(t, false); r; r = FindDataFileRecord(t, true)) {
            const uint8_t* d = DataFileRecordData(r);
            // The string is copied out of the image, so the results outlive the release of the
            // image below.
            seen.push_back(d ? std::string((const char*)d, r->dataLength) : std::string("<none>"));
        }
        DataFile_SetPath(nullptr);
        remove(path.c_str());
        return seen;
    }
};

std::vector<uint8_t> Bytes(const char* text) { return std::vector<uint8_t>(text, text + strlen(text)); }

TEST_F(DataFileTest, SumCountsBigEndianWordsOverThePaddedCount)
{
    // Two words, 0x00000102 and 0x80000000. A count of 5 is rounded up to 8 and so includes the
    // second word in full, which is why callers must have readable bytes up to the next multiple
    // of 4.
    const uint8_t b[8] = {0x00, 0x00, 0x01, 0x02, 0x80, 0x00, 0x00, 0x00};
    EXPECT_EQ(DataFile_Sum(0, b), 0u);
    EXPECT_EQ(DataFile_Sum(4, b), 0x0102u);
    EXPECT_EQ(DataFile_Sum(5, b), 0x80000102u);   // 5 bytes count as two words
    EXPECT_EQ(DataFile_Sum(8, b), 0x80000102u);
}

TEST_F(DataFileTest, WalksRecordsOfOneTypeAndStopsAtTheEndRecord)
{
    std::vector<uint8_t> f;
    AddRecord(f, "CMAP", Bytes("first"));
    AddRecord(f, "XXXX", Bytes("other type"));
    AddRecord(f, "CMAP", Bytes("second"));
    AddEnd(f);
    // This record is sound, but it lies behind the end record and must not show up.
    AddRecord(f, "CMAP", Bytes("after end"));
    EXPECT_EQ(Walk(f), (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(Walk(f, "NONE").empty());
}

TEST_F(DataFileTest, DamagedFilesYieldTheGoodRecordsBeforeTheDamage)
{
    std::vector<uint8_t> f;
    AddRecord(f, "CMAP", Bytes("one"));
    AddRecord(f, "CMAP", Bytes("two!"));
    AddRecord(f, "CMAP", Bytes("three"));
    AddEnd(f);

    std::vector<uint8_t> flipped(f);
    // "one" is padded to 4 bytes, so the second header starts at 48 and its data at 92; this
    // changes byte 93, the "w". The header is intact, so the reader can step over the record and
    // still finds "three".
    flipped[44 + 4 + 44 + 1] ^= 0x01;   // a data byte of "two!": its sum no longer matches
    EXPECT_EQ(Walk(flipped), (std::vector<std::string>{"one", "three"}));

    // Cuts the file at 94 bytes: the second header is complete, but its data would need to reach
    // 96.
    std::vector<uint8_t> truncated(f.begin(), f.begin() + 44 + 4 + 44 + 2);
    EXPECT_EQ(Walk(truncated), (std::vector<std::string>{"one"}));

    std::vector<uint8_t> badHeader(f);
    badHeader[44 + 4 + 20] ^= 0x40;   // the source name of the second header: its check fails
    EXPECT_EQ(Walk(badHeader), (std::vector<std::string>{"one"}));

    // A data length that runs past the end of the file, with the header's own check still right.
    std::vector<uint8_t> overlong(f);
    Put32(overlong, 48 + 32, 0x7FFFFFF0);
    // The record length must grow as well, or the header would be rejected before its data length
    // is compared with the file. It becomes 0x80000028, just above 44 + 0x7FFFFFF0 = 0x8000001C,
    // and is a multiple of 4.
    Put32(overlong, 48 + 8, 0x7FFFFFFCu + 44);
    // The old check value has to be cleared before the sum is taken, as it lies within the 44
    // bytes being summed.
    Put32(overlong, 48 + 12, 0);
    Put32(overlong, 48 + 12, 0u - DataFile_Sum(44, &overlong[48]));
    EXPECT_EQ(Walk(overlong), (std::vector<std::string>{"one"}));
}

TEST_F(DataFileTest, HeaderLengthFortyIsCheckedOverFortyBytesAndDataStillStartsAt44)
{
    std::vector<uint8_t> f;
    // With 40 bytes covered, the data sum at offset 40 is outside the header check. The record
    // after it is found only if the reader still steps 44 bytes from header to data.
    AddRecord(f, "CMAP", Bytes("short header"), 40);
    AddRecord(f, "CMAP", Bytes("normal"));
    AddEnd(f);
    EXPECT_EQ(Walk(f), (std::vector<std::string>{"short header", "normal"}));

    std::vector<uint8_t> zero;
    // With a length of 0 the sum covers nothing and is trivially 0, so only the explicit test for
    // 0 rejects this header.
    AddRecord(zero, "CMAP", Bytes("x"), 0);
    AddEnd(zero);
    EXPECT_TRUE(Walk(zero).empty());
}

TEST_F(DataFileTest, RecordWithoutDataIsReturnedWithoutData)
{
    std::vector<uint8_t> f;
    AddRecord(f, "CMAP", {});
    AddEnd(f);
    EXPECT_EQ(Walk(f), (std::vector<std::string>{"<none>"}));
}

TEST_F(DataFileTest, MissingFileGivesNullAndALaterCallTriesAgain)
{
    std::string path = ExeDir() + "datafile_missing.bin";
    remove(path.c_str());
    DataFile_SetPath(path.c_str());
    EXPECT_EQ(FindDataFileRecord(DATAFILE_TYPE_CMAP, false), nullptr);
    std::vector<uint8_t> f;
    AddRecord(f, "CMAP", Bytes("late"));
    AddEnd(f);
    ASSERT_TRUE(WriteAll(path, f));
    // The path is not set again, so this succeeds only because the failed search left no image
    // behind and loading is tried anew.
    const DataFileRecord* r = FindDataFileRecord(DATAFILE_TYPE_CMAP, false);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->dataLength, 4u);
    // Only the header the reader itself returned gives access to the data; any other pointer, null
    // included, gives null.
    EXPECT_EQ(DataFileRecordData(nullptr), nullptr);
    DataFile_SetPath(nullptr);
    remove(path.c_str());
}

TEST_F(DataFileTest, DefaultLocationIsBesideTheExecutableNotTheCurrentDirectory)
{
    char path[1024];
    ASSERT_TRUE(DataFile_DefaultPath(path, sizeof path));
    std::string beside = ExeDir() + "KovData.bin";
    EXPECT_EQ(std::string(path), beside);
    // The name with its terminator takes 12 bytes, so 8 are too few even without a directory.
    EXPECT_FALSE(DataFile_DefaultPath(path, 8));   // too small a buffer is refused, not overrun

    // The current directory holds a data file; one beside this executable is the only one that counts.
    std::string cwdCopy = "KovData.bin";
    std::vector<uint8_t> shipped = ReadAll(ShippedFile());
    ASSERT_FALSE(shipped.empty());
    // Writes the copy only where no file, or an empty one, is present, and remembers it, so that
    // an existing data file is neither overwritten nor removed at the end.
    bool madeCwdCopy = ReadAll(cwdCopy).empty() && WriteAll(cwdCopy, shipped);
    remove(beside.c_str());
    DataFile_SetPath(nullptr);
    // Nothing lies beside the executable yet, so a hit here would mean that the current directory
    // was searched.
    EXPECT_EQ(FindDataFileRecord(DATAFILE_TYPE_CMAP, false), nullptr);
    ASSERT_TRUE(WriteAll(beside, shipped));
    EXPECT_NE(FindDataFileRecord(DATAFILE_TYPE_CMAP, false), nullptr);
    DataFile_Release();
    remove(beside.c_str());
    if (madeCwdCopy)
        remove(cwdCopy.c_str());
}

TEST_F(DataFileTest, ShippedFileHoldsOneRecordPerGeneratedMap)
{
    DataFile_SetPath(ShippedFile().c_str());
    int count = 0;
    uint32_t created = 0;
    for (const DataFileRecord* r = FindDataFileRecord(DATAFILE_TYPE_CMAP, false); r;
         r = FindDataFileRecord(DATAFILE_TYPE_CMAP, true)) {
        ASSERT_NE(DataFileRecordData(r), nullptr);
        EXPECT_EQ(r->version, 0);
        EXPECT_EQ(r->headerLength, 44);
        // The first record sets the creation time that all the others must share.
        if (count == 0)
            created = r->creationTime;
        EXPECT_EQ(r->creationTime, created);
        ++count;
    }
    std::vector<uint8_t> ref = ReadAll(ReferenceFile("KovDataRef.bin"));
    int maps = 0;
    // Counts the reference maps by stepping over them: each has a 20-byte head with its entry
    // count at offset 16, followed by 12 bytes per entry. A map of 10 entries thus takes 140
    // bytes.
    for (size_t at = 0; at + 20 <= ref.size(); ++maps) {
        uint32_t entries;
        memcpy(&entries, &ref[at + 16], 4);
        at += 20 + 12 * (size_t)entries;
    }
    // Guards the comparison below, which would also hold if both files were empty or unreadable
    // and both counts were 0.
    EXPECT_GT(maps, 80);
    EXPECT_EQ(count, maps);
    DataFile_SetPath(nullptr);
}

} // namespace
