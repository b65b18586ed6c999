/*
 * Builds the size and date column texts: formatSize picks a unit from fixed byte thresholds, and
 * formatDate trims the header text, reads it with ParseMailDate, then compares the local calendar
 * day of the mail time with that of `now` to choose between a clock time and a date.
 */
#include "mail/ListFormat.h"

#include "base/Strings.h"
#include "mail/MailDate.h"

namespace viv {

std::string formatSize(int64_t bytes) {
    if (bytes < 1024)
        return format("%lld", static_cast<long long>(bytes));
    if (bytes <= 1048575)
        return format("%.1fK", static_cast<double>(bytes) / 1024.0);
    return format("%.1fM", static_cast<double>(bytes) / 1048576.0);
}

std::string formatDate(std::string_view headerText, std::time_t now) {
    std::string_view text = trimView(headerText);
    if (text.empty())
        return {};
    int32_t t = ParseMailDate(text);
    if (t == kMailDateInvalid)
        return "00:00:00";
    std::time_t when = t;
    std::tm local{}, today{};
    if (!localtime_r(&when, &local) || !localtime_r(&now, &today))
        return "00:00:00";
    // Year and day of year must both match, so a mail from 23:59 yesterday shows a date even when
    // it arrived only minutes ago.
    if (local.tm_year == today.tm_year && local.tm_yday == today.tm_yday)
        return format("%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return format("%04d.%02d.%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

std::string formatDate(std::string_view headerText) {
    return formatDate(headerText, std::time(nullptr));
}

}  // namespace viv
