/*
 * Converts line ends both ways between CR LF text and editor text, in one pass over the
 * characters.
 */
#include "composer/EditorText.h"

namespace viv::composer {

std::string toEditorText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            // "a\r\nb\rc" becomes "a\nb\nc".
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string fromEditorText(std::string_view text) {
    std::string out;
    // The reserve allows for about one added CR per 16 bytes.
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        // Dropping existing CRs first makes an input "\r\n" come out as one "\r\n", not "\r\r\n".
        if (c == '\r')
            continue;
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

}  // namespace viv::composer
