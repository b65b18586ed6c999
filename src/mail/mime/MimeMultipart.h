#pragma once
// Splitting the body of a multipart entity at its boundary.
#include <string_view>
#include <vector>

namespace viv::mime {

struct MultipartSplit {
    std::string_view preamble;            // text before the first delimiter line
    std::vector<std::string_view> parts;  // each part between two delimiter lines
};

// Finds the delimiter lines "--boundary" (at the start of the text or of a
// line, followed by blanks up to the line end) and "--boundary--". The line
// break before a delimiter belongs to it. Without a closing delimiter the last
// part runs to the end of the text. No delimiter at all: no parts.
MultipartSplit splitMultipart(std::string_view body, std::string_view boundary);

}  // namespace viv::mime
