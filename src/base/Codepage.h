#pragma once
// Character-set conversion over iconv. The local code page is the locale's
// code set; a plain C/POSIX locale counts as UTF-8, which is what a modern
// system means by it.
#include <optional>
#include <string>
#include <string_view>

namespace viv {

// Name of the local code page as iconv knows it, e.g. "UTF-8" or "EUC-KR".
const std::string& localCharset();
// Replaces the local code page for this process (tests; a program never calls it).
void setLocalCharset(std::string_view name);

// The name iconv knows a mail charset by: upper case, with the aliases mail
// software writes that iconv spells differently mapped ("ks_c_5601-1987" is CP949).
std::string iconvCharsetName(std::string_view charset);

// True when iconv can convert from this charset name.
bool isKnownCharset(std::string_view charset);

// Converts bytes from one charset to another. Invalid input bytes and
// characters without a form in the target become "?". An unknown charset on
// either side leaves the bytes unchanged.
std::string convertLossy(std::string_view bytes, std::string_view from, std::string_view to);

// Converts only when every character has a form in the target and the input is
// valid; nullopt otherwise (also for unknown charsets).
std::optional<std::string> convertExact(std::string_view bytes, std::string_view from, std::string_view to);

// Text of a mail charset into the local code page (lossy, "?" for what has no form).
inline std::string toLocal(std::string_view bytes, std::string_view charset) {
    return convertLossy(bytes, charset, localCharset());
}

}  // namespace viv
