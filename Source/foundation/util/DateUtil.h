// Calendar conversion of seconds since 1970-01-01 00:00 and the millisecond tick.
#pragma once

#include <cstdint>
#include <ctime>

#include "foundation/util/oslStatus.h"

// Calendar fields record.
struct DateFields {
    uint8_t hundredths;  // always 0
    uint8_t seconds;
    uint8_t minutes;
    uint8_t hours;
    uint8_t day;    // of the month, from 1
    uint8_t month;  // 1 to 12
    uint16_t year;
};

// "Jan" .. "Dec" for 1 to 12 (only the low 8 bits count); null otherwise.
const char* Date_MonthAbbrev(uint32_t month);

// Gregorian date and time of a second count (negative counts lie before 1970). Every signed 32-bit count
// converts, and so does any later count up to the end of year 65535; a count outside years 1 to 65535 gives
// OSL_BAD_PARAMETER and zeroed fields.
oslStatus Date_FromSeconds(int64_t seconds, DateFields* fields);

// 1-based day of the year; 0 when the month is not 1-12 or the day not 1-31.
uint32_t Date_DayOfYear(const DateFields* fields);

// 1 = Sunday .. 7 = Saturday; 1970-01-01 is 5 (Thursday).
uint32_t Date_DayOfWeek(int64_t seconds);

// Local time in the C run-time's tm layout: seconds shifted by the platform's standard bias (also while
// daylight saving is in force; tm_isdst tells callers when to add the hour themselves). tm_isdst is -1 when
// the platform reports no time-zone id, 0 for standard and 1 for daylight time, and left unchanged when the
// platform call fails.
oslStatus Date_LocalTime(const int64_t* seconds, struct tm* out);

// Reads the platform's millisecond tick; stores it and (now - start, wrapping) when the outputs are given.
void Tick_Elapsed(uint32_t start, uint32_t* now, uint32_t* elapsed);
