/*
 * Copies text, breaking any line that grows past 75 columns with CR LF before its last white
 * space, which then begins the next line.
 */
#include "mail/mime/LineFoldCoder.h"

#include "mail/mime/MimeChars.h"

namespace viv::mime {

void LineFoldCoder::encode(std::string_view in, std::string& out) const {
    out.reserve(out.size() + in.size() + in.size() / 64);
    size_t column = 0;
    size_t candidate = std::string::npos;  // position in out of the last fold point
    for (char c : in) {
        out.push_back(c);
        if (c == '\r' || c == '\n') {
            column = 0;
            candidate = std::string::npos;
            continue;
        }
        if (isMimeWhite(c) && column > 0)
            candidate = out.size() - 1;
        ++column;
        // Column becomes the count of bytes after the inserted CR LF. A line with no white space
        // after its first byte is never broken.
        if (column > 75 && candidate != std::string::npos) {
            out.insert(candidate, "\r\n");
            column = out.size() - (candidate + 2);
            candidate = std::string::npos;
        }
    }
}

}  // namespace viv::mime
