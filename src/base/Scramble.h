#pragma once
// The keyless password scrambling both programs use for every password kept
// in a settings file. It hides a password from a casual glance, nothing more.
#include <string>
#include <string_view>

namespace viv {

// Byte i (from 0) plus i, modulo 256, as two upper-case hex digits. "abc" -> "616365".
std::string scramblePassword(std::string_view text);

// Inverse of scramblePassword. Digits are valued as code-'0' when not above
// '9', else code-55, so other characters give arbitrary bytes (no error). An
// odd-length text takes a NUL as its missing last digit.
std::string unscramblePassword(std::string_view text);

}  // namespace viv
