/*
 * Loads the whole data file at the first search and then walks its records inside that image. The
 * position, the decoded header and the data pointer are shared module state, so there is one walk
 * at a time, and the next search overwrites the header a caller was given. A bad header ends the
 * walk, because the next record could not be located, while a bad data sum skips just that record.
 */
#include "foundation/charmap/DataFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Module-wide state. Used only by the mapping library's start-up, on one thread.
uint8_t* g_image = nullptr;
uint32_t g_size = 0;
uint32_t g_cursor = 0;
const uint8_t* g_stored = nullptr;   // the current header as stored in the image
DataFileRecord g_header;
const uint8_t* g_data = nullptr;
std::string g_path;

uint32_t Be32(const uint8_t* p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

bool Load()
{
    char path[1024];
    if (!g_path.empty()) {
        if (g_path.size() >= sizeof path)
            return false;
        memcpy(path, g_path.c_str(), g_path.size() + 1);
    } else if (!DataFile_DefaultPath(path, sizeof path)) {
        return false;
    }
    FILE* f = fopen(path, "rb");
    if (!f)
        return false;
    long size = -1;
    if (fseek(f, 0, SEEK_END) == 0)
        size = ftell(f);
    // Catches a failed ftell (-1) and an empty file, and keeps the size within what the 32-bit
    // size and cursor can hold.
    if (size <= 0 || size > 0x7FFFFFFF || fseek(f, 0, SEEK_SET) != 0) {
        fclose(f);
        return false;
    }
    uint8_t* image = (uint8_t*)malloc((size_t)size);
    if (!image) {
        fclose(f);
        return false;
    }
    size_t got = fread(image, 1, (size_t)size, f);
    fclose(f);
    if (got != (size_t)size) {
        free(image);
        return false;
    }
    // Set only after a complete read, so after a failure the image stays null and the next search
    // tries to load again.
    g_image = image;
    g_size = (uint32_t)size;
    return true;
}

void CopyHeader(const uint8_t* p)
{
    g_stored = p;
    g_header.version = p[0];
    g_header.headerLength = p[1];
    g_header.reserved = (uint16_t)(p[2] << 8 | p[3]);
    g_header.type = Be32(p + 4);
    g_header.recordLength = Be32(p + 8);
    g_header.headerCheck = Be32(p + 12);
    memcpy(g_header.sourceName, p + 16, 16);
    g_header.dataLength = Be32(p + 32);
    g_header.creationTime = Be32(p + 36);
    g_header.dataSum = Be32(p + 40);
}

} // namespace

uint32_t DataFile_Sum(uint32_t count, const void* bytes)
{
    const uint8_t* p = (const uint8_t*)bytes;
    uint32_t sum = 0;
    uint64_t padded = ((uint64_t)count + 3) & ~(uint64_t)3;
    for (uint64_t i = 0; i < padded; i += 4)
        sum += Be32(p + i);
    return sum;
}

// The stored check value makes all words of the header add up to 0 modulo 2^32, so no field has to
// be left out of the sum. The end record of 0xFF bytes already fails on its length, as 255 is not
// a multiple of 4.
bool DataFile_HeaderValid()
{
    if (!g_stored)
        return false;
    const DataFileRecord& h = g_header;
    if (h.headerLength == 0 || h.headerLength % 4 != 0 || h.recordLength % 4 != 0)
        return false;
    // The check covers headerLength bytes of the header as stored; they must lie inside the image.
    if ((uint64_t)(g_stored - g_image) + h.headerLength > g_size)
        return false;
    if (DataFile_Sum(h.headerLength, g_stored) != 0)
        return false;
    return (uint64_t)h.recordLength >= (uint64_t)h.headerLength + h.dataLength;
}

const DataFileRecord* FindDataFileRecord(uint32_t type, bool continueWalk)
{
    if (!g_image && !Load())
        return nullptr;
    if (!continueWalk)
        g_cursor = 0;
    g_data = nullptr;
    while ((uint64_t)g_cursor + DATAFILE_HEADER_SIZE <= g_size) {
        CopyHeader(g_image + g_cursor);
        g_cursor += DATAFILE_HEADER_SIZE;
        if (!DataFile_HeaderValid()) {
            g_cursor = g_size;   // a bad header (the end record too) ends the walk
            return nullptr;
        }
        // Computed in 64 bits, since a length near 0xFFFFFFFF would wrap to a small number in 32
        // bits and pass the size check below.
        uint64_t padded = ((uint64_t)g_header.dataLength + 3) & ~(uint64_t)3;
        if ((uint64_t)g_cursor + padded > g_size) {
            g_cursor = g_size;
            return nullptr;
        }
        const uint8_t* data = g_image + g_cursor;
        if (g_header.type != type) {
            g_cursor += (uint32_t)padded;
            continue;
        }
        if (g_header.dataLength == 0)
            return &g_header;
        // Moves past the data before checking its sum, so the loop goes on with the next record if
        // the sum is wrong.
        g_cursor += (uint32_t)padded;
        if (DataFile_Sum((uint32_t)padded, data) == g_header.dataSum) {
            g_data = data;
            return &g_header;
        }
    }
    g_stored = nullptr;
    return nullptr;
}

const uint8_t* DataFileRecordData(const DataFileRecord* header)
{
    if (header != &g_header || !DataFile_HeaderValid())
        return nullptr;
    return g_data;
}

void DataFile_SetPath(const char* path)
{
    DataFile_Release();
    g_path = path ? path : "";
}

// Keeps the path, so a later search loads the same file again. Headers and data pointers handed
// out earlier must no longer be used.
void DataFile_Release()
{
    free(g_image);
    g_image = nullptr;
    g_size = 0;
    g_cursor = 0;
    g_stored = nullptr;
    g_data = nullptr;
}
