#pragma once
// RFC 2045 Base64, shared by header words, MIME bodies and protocol logins.
#include <string>
#include <string_view>

namespace viv {

// Decodes Base64 text. Characters outside the alphabet (line breaks, blanks,
// stray bytes) are skipped; the first "=" ends the data. A final group of two
// or three characters yields one or two bytes; a lone final character yields
// nothing. Never fails: hostile input only gives fewer bytes.
std::string decodeBase64(std::string_view text);
// The same, appending the bytes to `out`.
void decodeBase64Into(std::string_view text, std::string& out);

// Encodes bytes as one line of Base64 with "=" padding and no line breaks.
std::string encodeBase64(std::string_view bytes);

}  // namespace viv
