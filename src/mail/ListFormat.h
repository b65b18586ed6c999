#pragma once
// Texts of the size and date columns of the checker's mail lists.
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace viv {

// "%d" below 1024 bytes, "%.1fK" of bytes/1024 up to 1048575, "%.1fM" of
// bytes/1048576 above ("1023", "1.0K", "1024.0K", "1.0M").
std::string formatSize(int64_t bytes);

// A mail's Date header text for the list: empty for an empty (or blank) text;
// "00:00:00" when it cannot be read; the local time "hh:mm:ss" when it falls
// on the local date of `now`; the local date "yyyy.mm.dd" otherwise.
std::string formatDate(std::string_view headerText, std::time_t now);
// The same against the current time.
std::string formatDate(std::string_view headerText);

}  // namespace viv
