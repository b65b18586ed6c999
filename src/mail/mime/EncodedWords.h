#pragma once
// RFC 2047 encoded words: writing a segment of header text and reading a
// header value that holds them.
#include <string>
#include <string_view>

namespace viv::mime {

// Appends `segment` (bytes of `charset`) as encoded words separated by one
// blank. "B" when base64 is shorter than Q for these bytes, else "Q". Words
// are cut only between characters of the charset. With insideQuotes set the
// Q form also encodes '"' and '\', so the words can stand in a quoted string.
void appendEncodedWords(std::string_view segment, std::string_view charset, bool insideQuotes,
                        std::string& out);

struct DecodedText {
    std::string value;    // decoded bytes, in `charset` when one was met
    std::string charset;  // charset of the first encoded word, empty when none
};

// Decodes every well-formed encoded word ("=?cs?B?...?=" or "=?cs?Q?...?=", the
// letter in either case) of a raw header value. Blank space (line breaks
// included) that lies only between two encoded words is dropped; other text
// is copied. Words in a charset other than the first are converted to it.
// Linear in the size of the input.
DecodedText decodeEncodedWords(std::string_view raw);

// The Q form's decoding: "_" is a blank, "=XX" a byte (hex in either case).
std::string decodeQWord(std::string_view text);

}  // namespace viv::mime
