#pragma once
// Dates of mail headers (Date, the date part of Received) as seconds since
// 1970-01-01 00:00:00 UTC.
#include <cstdint>
#include <string_view>

namespace viv {

constexpr int32_t kMailDateInvalid = -1;
constexpr int32_t kMailDateMax = 2147483647;

// Reads the first six tokens of a mail date, tolerant of the shapes mail
// software writes: optional weekday, day and month in either order, two- or
// four-digit years (0..70 -> 2000..2070, 71..1899 -> +1900), a compact
// yyyymmdd form, "hh:mm:ss", a named zone or a signed four-digit numeric zone
// ("+0900"; 1300 or more counts as 0). Text in parentheses is a comment and
// is skipped. A date without a zone is taken as UTC. The local time zone of
// the process plays no part.
// Returns kMailDateInvalid when the text cannot be read (empty, a word in no
// table, a second zone, a missing day, month or year, a result before
// 1901-12-13), and kMailDateMax for a year after 2037 or a result beyond the
// 32-bit range.
int32_t ParseMailDate(std::string_view text);

}  // namespace viv
