/*
 * Checks the conversion of second counts to calendar fields against fixed instants, against the
 * limits of the year field and against a calendar walked day by day. Matches does the comparison
 * for the first and the last of these. The local-time test queries the platform's zone itself and
 * derives its expected values from Date_FromSeconds, so it relies on the conversion that the
 * earlier tests cover. The tick test allows wide upper bounds because real time passes between its
 * calls.
 */
#include "foundation/util/DateUtil.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <climits>
#include <cstring>

namespace {

// Six ints without padding, which is what lets Matches compare two of these with memcmp.
struct Civil {
    int year, month, day, hours, minutes, seconds;
};

::testing::AssertionResult Matches(const Civil& expected, int64_t seconds)
{
    DateFields fields;
    // The fill makes a field that the conversion forgets to set stand out, hundredths included.
    std::memset(&fields, 0xEE, sizeof fields);
    const oslStatus status = Date_FromSeconds(seconds, &fields);
    if (status != OSL_OK)
        return ::testing::AssertionFailure() << seconds << ": status " << status;
    const Civil got = {fields.year, fields.month, fields.day, fields.hours, fields.minutes, fields.seconds};
    if (std::memcmp(&got, &expected, sizeof got) != 0 || fields.hundredths != 0)
        return ::testing::AssertionFailure() << seconds << " gave " << got.year << "-" << got.month << "-" << got.day
                                             << " " << got.hours << ":" << got.minutes << ":" << got.seconds;
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(DateFromSeconds, KnownInstants)
{
    struct Case {
        int64_t seconds;
        Civil civil;
    };
    // 2000-02-29 is the last day of a 400-year era: day 11016 shifted by 719468 gives 730484,
    // which is day 146096 of era 4. The two 32-bit limits and the first and last representable
    // second are here as well.
    const Case cases[] = {
        {0, {1970, 1, 1, 0, 0, 0}},
        {951782400, {2000, 2, 29, 0, 0, 0}},
        {978220800, {2000, 12, 31, 0, 0, 0}},
        {-1, {1969, 12, 31, 23, 59, 59}},
        {INT32_MIN, {1901, 12, 13, 20, 45, 52}},
        {INT32_MAX, {2038, 1, 19, 3, 14, 7}},
        {4102444800, {2100, 1, 1, 0, 0, 0}},
        {4107456000, {2100, 2, 28, 0, 0, 0}},
        {4107542400, {2100, 3, 1, 0, 0, 0}},  // 2100 is no leap year
        {13574563200, {2400, 2, 29, 0, 0, 0}},  // 2400 is one
        {253402300799, {9999, 12, 31, 23, 59, 59}},
        {INT64_C(2005949145599), {65535, 12, 31, 23, 59, 59}},
        {INT64_C(-62135596800), {1, 1, 1, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(Matches(c.civil, c.seconds));
}

TEST(DateFromSeconds, RefusesYearsOutsideTheField)
{
    // Left uninitialised: the year of 0 checked below must come from the clearing that precedes
    // the range check.
    DateFields fields;
    EXPECT_EQ(OSL_BAD_PARAMETER, Date_FromSeconds(INT64_C(2005949145600), &fields));
    EXPECT_EQ(0, fields.year);
    EXPECT_EQ(OSL_BAD_PARAMETER, Date_FromSeconds(INT64_C(-62135596801), &fields));
    // The extreme counts are turned away by the 2^50 bound, before any date arithmetic; the two
    // counts above pass that bound and are refused by their year.
    EXPECT_EQ(OSL_BAD_PARAMETER, Date_FromSeconds(INT64_MAX, &fields));
    EXPECT_EQ(OSL_BAD_PARAMETER, Date_FromSeconds(INT64_MIN, &fields));
    EXPECT_EQ(OSL_BAD_PARAMETER, Date_FromSeconds(0, nullptr));
}

TEST(DateFromSeconds, AgreesWithADayByDayCalendarFrom1901To2500)
{
    // Walk the calendar one day at a time with the Gregorian rule and compare every midnight and noon.
    auto monthLength = [](int year, int month) {
        static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return month == 2 && leap ? 29 : lengths[month - 1];
    };
    // These variables are the independent calendar. They must all describe the same day at the top
    // of each round, so they advance together at the end of the loop.
    int year = 1901, month = 1, day = 1, dayOfYear = 1;
    int64_t seconds = INT64_C(-2177452800);  // 1901-01-01
    uint32_t weekday = 3;                   // a Tuesday
    int failures = 0;
    // Stops after 2499-12-31, or after five failures so that a broken conversion does not flood
    // the log.
    while (year < 2500 && failures < 5) {
        // 43201 is one second past noon, so hours and seconds are checked with non-zero values
        // too.
        if (!Matches({year, month, day, 0, 0, 0}, seconds) || !Matches({year, month, day, 12, 0, 1}, seconds + 43201))
            ++failures;
        DateFields fields;
        Date_FromSeconds(seconds, &fields);
        // The last second of a day, 86399, must still give the same weekday. Before 1970 that
        // holds only if the division rounds down, not towards zero.
        if (Date_DayOfYear(&fields) != static_cast<uint32_t>(dayOfYear) || Date_DayOfWeek(seconds) != weekday ||
            Date_DayOfWeek(seconds + 86399) != weekday) {
            ADD_FAILURE() << year << "-" << month << "-" << day << ": day of year " << Date_DayOfYear(&fields)
                          << ", weekday " << Date_DayOfWeek(seconds);
            ++failures;
        }
        seconds += 86400;
        // Weekdays run from 1 to 7, so 7 goes back to 1.
        weekday = weekday % 7 + 1;
        ++dayOfYear;
        if (++day > monthLength(year, month)) {
            day = 1;
            if (++month > 12) {
                month = 1;
                ++year;
                dayOfYear = 1;
            }
        }
    }
    EXPECT_EQ(0, failures);
}

TEST(DateHelpers, DayOfWeekDayOfYearAndMonthNames)
{
    EXPECT_EQ(5u, Date_DayOfWeek(0));
    // Day 3 is 1970-01-04: (3 + 4) % 7 is 0, and adding 1 gives 1, Sunday.
    EXPECT_EQ(1u, Date_DayOfWeek(86400 * 3));
    EXPECT_EQ(4u, Date_DayOfWeek(-1));  // Wednesday 1969-12-31

    DateFields fields = {0, 0, 0, 0, 31, 12, 2000};
    EXPECT_EQ(366u, Date_DayOfYear(&fields));
    // The same date in 2100 is one day less, because a century year not divisible by 400 has no
    // leap day.
    fields.year = 2100;
    EXPECT_EQ(365u, Date_DayOfYear(&fields));
    fields.month = 13;
    EXPECT_EQ(0u, Date_DayOfYear(&fields));
    fields.month = 1;
    fields.day = 0;
    EXPECT_EQ(0u, Date_DayOfYear(&fields));
    fields.day = 32;
    EXPECT_EQ(0u, Date_DayOfYear(&fields));

    EXPECT_STREQ("Jan", Date_MonthAbbrev(1));
    EXPECT_STREQ("Dec", Date_MonthAbbrev(12));
    EXPECT_STREQ("Mar", Date_MonthAbbrev(0x103));  // only the low 8 bits count
    EXPECT_EQ(nullptr, Date_MonthAbbrev(0));
    EXPECT_EQ(nullptr, Date_MonthAbbrev(13));
}

TEST(DateLocalTime, ShiftsByTheStandardBiasAndFillsTheRecord)
{
    TIME_ZONE_INFORMATION zone = {};
    const DWORD zoneId = GetTimeZoneInformation(&zone);
    // On failure Date_LocalTime leaves tm_isdst alone, so the flag could not be compared.
    ASSERT_NE(TIME_ZONE_ID_INVALID, zoneId);
    const int expectedFlag = zoneId == TIME_ZONE_ID_UNKNOWN ? -1 : zoneId == TIME_ZONE_ID_DAYLIGHT ? 1 : 0;

    // In UTC these are 2000-02-29 05:06:07, 2100-03-01 00:00:59 and the epoch. With a positive
    // bias the last two fall on the day before, and the epoch then lands in 1969.
    for (int64_t seconds : {INT64_C(951782400) + 5 * 3600 + 6 * 60 + 7, INT64_C(4107542400) + 59, INT64_C(0)}) {
        struct tm local;
        // An unwritten member would keep the fill pattern and fail its comparison.
        std::memset(&local, 0x55, sizeof local);
        ASSERT_EQ(OSL_OK, Date_LocalTime(&seconds, &local));
        // Only Bias is applied, also in daylight time; DaylightBias is left out on purpose of the
        // function's contract.
        const int64_t shifted = seconds - static_cast<int64_t>(zone.Bias) * 60;
        DateFields fields;
        ASSERT_EQ(OSL_OK, Date_FromSeconds(shifted, &fields));
        EXPECT_EQ(fields.seconds, local.tm_sec);
        EXPECT_EQ(fields.minutes, local.tm_min);
        EXPECT_EQ(fields.hours, local.tm_hour);
        EXPECT_EQ(fields.day, local.tm_mday);
        EXPECT_EQ(fields.month - 1, local.tm_mon);
        EXPECT_EQ(fields.year - 1900, local.tm_year);
        EXPECT_EQ(static_cast<int>(Date_DayOfYear(&fields)) - 1, local.tm_yday);
        EXPECT_EQ(static_cast<int>(Date_DayOfWeek(shifted)) - 1, local.tm_wday);
        EXPECT_EQ(expectedFlag, local.tm_isdst);
    }
    struct tm local;
    EXPECT_EQ(OSL_BAD_PARAMETER, Date_LocalTime(nullptr, &local));
}

TEST(TickElapsed, MeasuresAndWraps)
{
    uint32_t now = 0;
    // Starts at the maximum, so an elapsed value that is never stored fails the upper bound.
    uint32_t elapsed = 0xFFFFFFFF;
    // Each call passes null for one output, which also checks that either may be left out.
    Tick_Elapsed(0, &now, nullptr);
    Tick_Elapsed(now, nullptr, &elapsed);
    EXPECT_LT(elapsed, 10000u);
    // A start just before the wrap still gives a small elapsed time.
    Tick_Elapsed(now - 5, nullptr, &elapsed);
    EXPECT_GE(elapsed, 5u);
    EXPECT_LT(elapsed, 10005u);
}
