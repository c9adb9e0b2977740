// The local clock as the native build answers it: UTC, no daylight saving time.
#include "foundation/util/DateUtil.h"

#include <cstring>
#include <ctime>

oslStatus Date_LocalTime(const int64_t* seconds, struct tm* out)
{
    if (!seconds || !out) {
        return OSL_BAD_PARAMETER;
    }
    time_t t = static_cast<time_t>(*seconds);
    struct tm fields;
    if (!gmtime_r(&t, &fields)) {
        return OSL_BAD_PARAMETER;
    }
    fields.tm_isdst = 0;
    *out = fields;
    return OSL_OK;
}
