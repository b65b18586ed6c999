/*
 * Plain-text helpers, each working in one pass: one rewrites every line end as CR LF, and the
 * other escapes the three characters that HTML markup would read.
 */
#include "mail/mime/MessageText.h"

namespace viv::mime {

std::string normaliseLineEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            // A CR directly followed by LF counts as one line end, so "\r\n" stays "\r\n" rather
            // than becoming two.
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out.append("\r\n");
        } else if (c == '\n') {
            out.append("\r\n");
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string escapeHtmlText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    // Quotes and apostrophes pass unchanged.
    for (char c : text) {
        switch (c) {
            case '&':
                out.append("&amp;");
                break;
            case '<':
                out.append("&lt;");
                break;
            case '>':
                out.append("&gt;");
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

}  // namespace viv::mime
