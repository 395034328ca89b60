/*
 * Fills a tm, whose years start at 1900 and months at 0, for timegm, which ignores the local time
 * zone.
 */
#include "Common/Interchange/UtcSeconds.h"

#include <ctime>

int64_t utcSeconds(int year, int month, int day, int hour, int minute, int second) noexcept
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return static_cast<int64_t>(timegm(&tm));
}
