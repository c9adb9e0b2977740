// The platform half of the calendar helpers: time-zone information and the tick count.
#include "foundation/util/DateUtil.h"

#include <windows.h>

oslStatus Date_LocalTime(const int64_t* seconds, struct tm* out)
{
    if (!seconds || !out)
        return OSL_BAD_PARAMETER;
    // When the zone query fails, the bias is forced to 0 and the result is the unshifted time.
    TIME_ZONE_INFORMATION zone = {};
    const DWORD zoneId = GetTimeZoneInformation(&zone);
    if (zoneId == TIME_ZONE_ID_INVALID)
        zone.Bias = 0;

    // Bias is in minutes and is UTC minus local time: one hour east of UTC it is -60, so 3600
    // seconds are added.
    const int64_t local = *seconds - static_cast<int64_t>(zone.Bias) * 60;
    DateFields fields;
    const oslStatus status = Date_FromSeconds(local, &fields);
    if (status != OSL_OK)
        return status;
    // out is first written here, so a refused date leaves it untouched. The tm layout counts
    // months, weekdays and days of the year from 0 and years from 1900, hence the offsets.
    out->tm_sec = fields.seconds;
    out->tm_min = fields.minutes;
    out->tm_hour = fields.hours;
    out->tm_mday = fields.day;
    out->tm_mon = fields.month - 1;
    out->tm_year = fields.year - 1900;
    out->tm_yday = static_cast<int>(Date_DayOfYear(&fields)) - 1;
    out->tm_wday = static_cast<int>(Date_DayOfWeek(local)) - 1;
    if (zoneId == TIME_ZONE_ID_UNKNOWN)
        out->tm_isdst = -1;
    else if (zoneId == TIME_ZONE_ID_STANDARD)
        out->tm_isdst = 0;
    else if (zoneId == TIME_ZONE_ID_DAYLIGHT)
        out->tm_isdst = 1;
    return OSL_OK;
}

void Tick_Elapsed(uint32_t start, uint32_t* now, uint32_t* elapsed)
{
    const uint32_t tick = GetTickCount();
    if (now)
        *now = tick;
    if (elapsed)
        *elapsed = tick - start;  // unsigned: right across the wrap after 49.7 days
}
