#pragma once
// Byte-string helpers. Text is bytes in the local code page; case folding is
// ASCII-only so that multi-byte characters are never altered.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace viv {

char asciiLower(char c);
char asciiUpper(char c);
std::string toLower(std::string_view s);
std::string toUpper(std::string_view s);
bool iequals(std::string_view a, std::string_view b);
bool istartsWith(std::string_view s, std::string_view prefix);
bool iendsWith(std::string_view s, std::string_view suffix);
// Position of needle in hay ignoring ASCII case, or npos.
size_t ifind(std::string_view hay, std::string_view needle, size_t from = 0);

// Blanks, tabs, CR and LF at either end removed.
std::string_view trimView(std::string_view s);
std::string trim(std::string_view s);

// Split at every occurrence of sep (empty pieces kept).
std::vector<std::string> split(std::string_view s, char sep);

// Value of a hexadecimal digit of either case, or -1.
inline int hexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Decimal integer with optional sign; nullopt when not all of s is a number
// or it does not fit.
std::optional<int64_t> parseInt64(std::string_view s);

// printf into a std::string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Control characters (below 0x20 and 0x7F) replaced by a blank.
std::string blankControls(std::string_view s);

// The longest prefix of `text` of at most maxBytes bytes that does not end
// inside a UTF-8 character, for fields and texts with a byte limit. Text that
// is not UTF-8 where the limit falls is cut at the limit.
std::string_view cutAtCharacter(std::string_view text, size_t maxBytes);

}  // namespace viv
