#include "foundation/util/Copyright.h"

#include <cstdio>

const char* Copyright_BuildDate()
{
    return __DATE__;
}

uint32_t Copyright_BuildYear(const char* buildDate)
{
    if (!buildDate)
        return 0;
    char month[3], day[2];
    unsigned year = 0;
    // %c also accepts a blank, so the padded day in "Mar  7 2011" fills both day characters; fewer
    // than six conversions means another form.
    if (std::sscanf(buildDate, "%c%c%c %c%c %u", &month[0], &month[1], &month[2], &day[0], &day[1], &year) != 6)
        return 0;
    return year;
}

int Copyright_FormatLine(char* buffer, uint32_t size, uint32_t startYear, const char* holder,
                         const char* buildDate)
{
    if (!buffer || size == 0)
        return -1;
    uint32_t buildYear = Copyright_BuildYear(buildDate ? buildDate : Copyright_BuildDate());
    // With no readable build year the start year stands in, and the line shows that one year.
    if (buildYear == 0)
        buildYear = startYear;
    const char* separator = holder && *holder ? " " : "";
    const char* name = holder ? holder : "";
    if (startYear == 0 || startYear >= buildYear)
        return std::snprintf(buffer, size, "Copyright (C) %u%s%s", buildYear, separator, name);
    return std::snprintf(buffer, size, "Copyright (C) %u-%u%s%s", startYear, buildYear, separator, name);
}
