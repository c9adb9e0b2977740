// Result codes returned by nearly every operation of the system; 0 is success.
#pragma once

#include <cstdint>

typedef int32_t oslStatus;

enum : oslStatus {
    OSL_OK = 0,
    OSL_ERROR = 1,
    OSL_OUT_OF_MEMORY = 2,
    OSL_BAD_PARAMETER = 3,
    OSL_NOT_FOUND = 4,
    OSL_TIMED_OUT = 5,
    OSL_REACHED_LIMIT = 6,
    OSL_OUT_OF_SPACE = 7,
    OSL_CORRUPT_DATA = 8,
    OSL_BAD_DATA = 9,
    OSL_BAD_DATA_TYPE = 10,
    OSL_UNKNOWN_VERSION = 11,
    OSL_NOT_SUPPORTED = 12,
    OSL_SOFTWARE_ERROR = 13,
    OSL_HARDWARE_ERROR = 14,
    OSL_ACCESS_DENIED = 15,
    OSL_INITIALIZING = 16,
    OSL_SERVICE_UNAVAILABLE = 17,
    OSL_NOT_ENABLED = 18,
    OSL_NOT_CONFIGURED = 19,
    OSL_WRONG_SIZE = 20,
    OSL_SETPRIORITY_FAILED = 21,
    OSL_CONNECTION_ATTEMPT_FAILED = 22,
    OSL_CONNECTION_CLOSED = 23,
    OSL_MESSAGE_UNDELIVERABLE = 24,
    OSL_WRITE_FAILED = 25,
    OSL_OPERATION_CANCELLED = 26,
    OSL_BUS_ERROR = 27,
    OSL_INCOMING_MESSAGE_DETECTED = 28,
    OSL_SERIAL_ACCESS_ONLY = 29,
    OSL_TEST_FAILED = 30,
    OSL_TEST_INCOMPLETE = 31,
    OSL_READ_FAILED = 32,
    OSL_STILL_IN_PROGRESS = 33,
    OSL_CANNOT_BE_SHARED = 34,
    OSL_NOT_READY = 35,
};

// Printable name of a result code; "Undefined Error" for anything beyond the table.
const char* oslStatusName(oslStatus code);
