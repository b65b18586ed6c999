/*
 * Builds the text of a Date field from a time value in local time, as localtime_r gives it.
 */
#include "mail/mime/DateField.h"

#include <cstdlib>

#include "base/Strings.h"

namespace viv::mime {

std::optional<std::string> formatDateField(std::time_t when) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm local{};
    if (!localtime_r(&when, &local))
        return std::nullopt;
    // A copy goes through mktime only to check that the local time converts back; the result of
    // mktime is discarded.
    std::tm check = local;
    check.tm_isdst = -1;
    if (std::mktime(&check) == static_cast<std::time_t>(-1))
        return std::nullopt;
    if (local.tm_wday < 0 || local.tm_wday > 6 || local.tm_mon < 0 || local.tm_mon > 11)
        return std::nullopt;
    // tm_gmtoff is seconds east of UTC with daylight saving included. 32400 gives 540 minutes,
    // written +0900; -19800 gives -330, written -0530.
    long offsetMinutes = local.tm_gmtoff / 60;
    long absolute = std::labs(offsetMinutes);
    return format("%s, %d %s %d %02d:%02d:%02d %c%02ld%02ld", kDays[local.tm_wday], local.tm_mday,
                  kMonths[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec,
                  offsetMinutes < 0 ? '-' : '+', absolute / 60, absolute % 60);
}

}  // namespace viv::mime
