/*
 * Compares and copies six-byte addresses, dealing with null pointers before any byte is read.
 */
#include "foundation/util/MacAddress.h"

#include "foundation/util/oslStatus.h"

#include <cstring>

int Mac_Compare(const uint8_t* a, const uint8_t* b)
{
    // Two null pointers count as equal.
    if (!a || !b)
        return a == b ? 0 : (a ? 1 : -1);
    for (uint32_t i = 0; i < MAC_ADDRESS_LENGTH; ++i)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return 0;
}

int Mac_Copy(const uint8_t* source, uint8_t* destination)
{
    if (!source || !destination)
        return OSL_BAD_PARAMETER;
    // memmove allows the two ranges to overlap.
    std::memmove(destination, source, MAC_ADDRESS_LENGTH);
    return OSL_OK;
}
