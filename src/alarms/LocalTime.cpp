/*
 * Converts civil dates to day numbers counted from 1970-01-01, and builds LocalTime values from a
 * given date or from the system's local time.
 */
#include "alarms/LocalTime.h"

#include <ctime>

namespace viv::alarms {

// The year is shifted to start in March so the leap day falls last, and 400-year eras of 146097
// days keep the division exact for negative years. Example: 1970-01-01 gives y 1969, era 4, yoe
// 369, doy 306, doe 135080, and 584388 + 135080 - 719468 = 0.
int64_t daysFromCivil(int year, int month, int day) {
    int64_t y = static_cast<int64_t>(year) - (month <= 2 ? 1 : 0);
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t mp = (month + 9) % 12;
    int64_t doy = (153 * mp + 2) / 5 + day - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

LocalTime makeLocalTime(int year, int month, int day, int hour, int minute, int second) {
    LocalTime t{year, month, day, hour, minute, second, 0};
    int64_t d = daysFromCivil(year, month, day);
    // 1970-01-01 was a Thursday (4).
    t.weekday = static_cast<int>(((d % 7) + 7 + 4) % 7);
    return t;
}

LocalTime SystemLocalClock::now() const {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    LocalTime r;
    r.year = tm.tm_year + 1900;
    r.month = tm.tm_mon + 1;
    r.day = tm.tm_mday;
    r.hour = tm.tm_hour;
    r.minute = tm.tm_min;
    // A leap second (60) is reported as 59.
    r.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;
    r.weekday = tm.tm_wday;
    return r;
}

}  // namespace viv::alarms
