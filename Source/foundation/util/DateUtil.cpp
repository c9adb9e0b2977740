#include "foundation/util/DateUtil.h"

#include <cstring>

namespace {

const char* const kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

const int64_t kSecondsPerDay = 86400;

int64_t FloorDiv(int64_t value, int64_t divisor)
{
    int64_t quotient = value / divisor;
    if ((value % divisor != 0) && ((value < 0) != (divisor < 0)))
        --quotient;
    return quotient;
}

bool IsLeapYear(int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

uint32_t MonthLength(uint32_t month, int64_t year)
{
    static const uint8_t kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return (month == 2 && IsLeapYear(year)) ? 29 : kLengths[month - 1];
}

}  // namespace

const char* Date_MonthAbbrev(uint32_t month)
{
    month &= 0xFF;
    return (month >= 1 && month <= 12) ? kMonthNames[month - 1] : nullptr;
}

oslStatus Date_FromSeconds(int64_t seconds, DateFields* fields)
{
    if (!fields)
        return OSL_BAD_PARAMETER;
    std::memset(fields, 0, sizeof *fields);

    // Days since 1970-01-01 and the time of that day, rounded towards the past for negative counts. The
    // bound keeps the arithmetic below far from overflow; the year check below is the real limit.
    const int64_t kLimit = INT64_C(1) << 50;
    if (seconds > kLimit || seconds < -kLimit)
        return OSL_BAD_PARAMETER;
    const int64_t days = FloorDiv(seconds, kSecondsPerDay);
    const int64_t timeOfDay = seconds - days * kSecondsPerDay;

    // Civil date from a day count in 400-year eras of the Gregorian calendar, counted from 0000-03-01 so
    // that the leap day ends each era year.
    const int64_t shifted = days + 719468;
    const int64_t era = FloorDiv(shifted, 146097);
    const int64_t dayOfEra = shifted - era * 146097;                                            // 0..146096
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;  // 0..399
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);  // from March 1
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;                                      // 0 = March
    const int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    if (year < 1 || year > 65535)
        return OSL_BAD_PARAMETER;

    fields->seconds = static_cast<uint8_t>(timeOfDay % 60);
    fields->minutes = static_cast<uint8_t>(timeOfDay / 60 % 60);
    fields->hours = static_cast<uint8_t>(timeOfDay / 3600);
    fields->day = static_cast<uint8_t>(day);
    fields->month = static_cast<uint8_t>(month);
    fields->year = static_cast<uint16_t>(year);
    return OSL_OK;
}

uint32_t Date_DayOfYear(const DateFields* fields)
{
    if (!fields || fields->month < 1 || fields->month > 12 || fields->day < 1 || fields->day > 31)
        return 0;
    uint32_t day = fields->day;
    for (uint32_t month = 1; month < fields->month; ++month)
        day += MonthLength(month, fields->year);
    return day;
}

uint32_t Date_DayOfWeek(int64_t seconds)
{
    const int64_t weekday = (FloorDiv(seconds, kSecondsPerDay) + 4) % 7;
    return static_cast<uint32_t>((weekday + 7) % 7) + 1;
}
