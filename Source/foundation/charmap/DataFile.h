// Reader of the character-map data file KovData.bin: a sequence of typed, checksummed records, big-endian,
// loaded into memory once and never released.
#pragma once

#include <cstddef>
#include <cstdint>

// A record header with every numeric field in host order.
struct DataFileRecord {
    uint8_t version;
    uint8_t headerLength;   // bytes the header check covers; the data still starts 44 bytes after the header
    uint16_t reserved;
    uint32_t type;          // four characters, first character in the top byte
    uint32_t recordLength;
    uint32_t headerCheck;
    char sourceName[16];
    uint32_t dataLength;
    uint32_t creationTime;
    uint32_t dataSum;
};

enum : uint32_t {
    DATAFILE_HEADER_SIZE = 44,
    DATAFILE_TYPE_CMAP = 0x434D4150u,   // "CMAP"
};

// The next record of the given type whose header checks and whose data sum matches, or null at the end of the
// walk (also for a missing file). continueWalk false starts at the first record. The first call loads the file.
const DataFileRecord* FindDataFileRecord(uint32_t type, bool continueWalk);

// The data of the record last returned, or null: the header is not the reader's copy, no longer checks, or the
// record has no data.
const uint8_t* DataFileRecordData(const DataFileRecord* header);

// Sum of the big-endian 32-bit words over count bytes rounded up to a multiple of 4.
uint32_t DataFile_Sum(uint32_t count, const void* bytes);

// The checks of the current header copy.
bool DataFile_HeaderValid();

// Where the file is read from. By default KovData.bin beside the program's own executable; a path set here
// (tools, tests) replaces it and drops an image already loaded. Null goes back to the default.
void DataFile_SetPath(const char* path);

// Drops the loaded image. Only for a process that has stopped using every map (tests, exit).
void DataFile_Release();

// The default location: KovData.bin in the directory of the running executable (platform part).
bool DataFile_DefaultPath(char* path, size_t size);
