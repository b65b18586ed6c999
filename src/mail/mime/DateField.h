#pragma once
// The Date field of a composed message.
#include <ctime>
#include <optional>
#include <string>

namespace viv::mime {

// "Tue, 5 Mar 2002 14:07:09 +0900": local time of `when` with its true offset
// from UTC (daylight saving included). nullopt when the local time cannot be
// determined.
std::optional<std::string> formatDateField(std::time_t when);

}  // namespace viv::mime
