/*
 * Turns a result code into printable text by using the code itself as an index into a fixed table
 * of names.
 */
#include "foundation/util/oslStatus.h"

namespace {
// The position is the code: entry 21 is "SetPriority Failed" because OSL_SETPRIORITY_FAILED is 21.
// A new code needs its name at the same position, or later names shift.
const char* const kStatusNames[] = {
    "OK",
    "ERROR",
    "Out Of Memory",
    "Bad Parameter",
    "Not Found",
    "Timed Out",
    "Reached Limit",
    "Out Of Space",
    "Corrupt Data",
    "Bad Data",
    "Bad Data Type",
    "Unknown Version",
    "Not Supported",
    "Software Error",
    "Hardware Error",
    "Access Denied",
    "Initializing",
    "Service Unavailable",
    "Not Enabled",
    "Not Configured",
    "Wrong Size",
    "SetPriority Failed",
    "Connection Attempt Failed",
    "Connection Closed",
    "Message Undeliverable",
    "Write Failed",
    "Operation Cancelled",
    "Bus Error",
    "Incoming Message Detected",
    "Serial Access Only",
    "Test Failed",
    "Test Incomplete",
    "Read Failed",
    "Still In Progress",
    "Cannot Be Shared",
    "Not Ready",
};
}  // namespace

const char* oslStatusName(oslStatus code)
{
    // As unsigned, -1 becomes 0xFFFFFFFF, so one comparison rejects negative codes too.
    const uint32_t index = static_cast<uint32_t>(code);
    if (index >= sizeof(kStatusNames) / sizeof(kStatusNames[0]))
        return "Undefined Error";
    return kStatusNames[index];
}
