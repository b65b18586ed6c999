/*
 * Quoted-printable encoding and decoding in one pass each. The encoder copies line breaks
 * unchanged and escapes bytes outside 0x21 to 0x7E, "=", a blank just before a line end or at the
 * end of the input, and a dot alone on a CR LF line. It inserts "=" CR LF soft breaks so that no
 * line is longer than 75 characters plus the "=". The decoder turns "=XX" into one byte and
 * removes "=" followed by CR LF or LF.
 */
#include "mail/mime/QuotedPrintableCoder.h"

#include <cstring>

#include "base/Strings.h"
#include "mail/mime/MimeChars.h"

namespace viv::mime {

namespace {

constexpr size_t kMaxLine = 75;  // plus the "=" of a soft break makes 76

// True only for "\r\n.\r\n" around index i, so a dot at the very start of the text is not escaped.
bool loneDot(std::string_view in, size_t i) {
    return i >= 2 && in[i - 2] == '\r' && in[i - 1] == '\n' && i + 2 < in.size() && in[i + 1] == '\r' &&
           in[i + 2] == '\n';
}

}  // namespace

void QuotedPrintableCoder::encode(std::string_view in, std::string& out) const {
    out.reserve(out.size() + in.size() + in.size() / 8);
    size_t lineLength = 0;
    size_t softBreak = std::string::npos;  // output position just after remembered white space
    const size_t n = in.size();
    for (size_t i = 0; i < n; ++i) {
        char c = in[i];
        if (c == '\r' || c == '\n') {
            out.push_back(c);
            lineLength = 0;
            softBreak = std::string::npos;
            continue;
        }
        auto u = static_cast<unsigned char>(c);
        bool white = c == ' ' || c == '\t';
        bool encoded;
        if (white)
            encoded = i + 1 == n || in[i + 1] == '\r' || in[i + 1] == '\n';
        else if (c == '.')
            encoded = loneDot(in, i);
        else
            encoded = u < 0x21 || u > 0x7E || c == '=';
        size_t width = encoded ? 3 : 1;
        // Prefers to break after the last remembered blank, where the text already written after
        // it starts the new line. Otherwise it breaks here. Example: lineLength 74 and an escaped
        // byte of width 3 give 77 > 75, so a break.
        while (lineLength + width > kMaxLine) {
            if (softBreak != std::string::npos && softBreak < out.size()) {
                out.insert(softBreak, "=\r\n");
                // Counts the characters that moved to the new line, which follow the inserted
                // three bytes.
                lineLength = out.size() - (softBreak + 3);
                softBreak = std::string::npos;
            } else {
                out.append("=\r\n");
                lineLength = 0;
            }
        }
        // Only a blank with something before it on the line is remembered as a break point.
        bool lineStarted = lineLength > 0;
        if (encoded) {
            out.push_back('=');
            out.push_back(kHexDigits[u >> 4]);
            out.push_back(kHexDigits[u & 15]);
        } else {
            out.push_back(c);
        }
        lineLength += width;
        if (white && lineStarted)
            softBreak = out.size();
    }
}

void QuotedPrintableCoder::decode(std::string_view in, std::string& out) const {
    out.reserve(out.size() + in.size());
    const char* p = in.data();
    const char* end = p + in.size();
    while (p < end) {
        const void* eq = std::memchr(p, '=', static_cast<size_t>(end - p));
        if (!eq) {
            out.append(p, static_cast<size_t>(end - p));
            break;
        }
        const char* e = static_cast<const char*>(eq);
        out.append(p, static_cast<size_t>(e - p));
        p = e + 1;
        // An "=" at the very end of the input is dropped.
        if (p >= end)
            break;
        // Both a hex pair and CR LF need two more bytes; with one byte left only the bare LF check
        // applies.
        if (p + 1 < end) {
            int hi = hexDigitValue(p[0]), lo = hexDigitValue(p[1]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                p += 2;
                continue;
            }
            if (p[0] == '\r' && p[1] == '\n') {
                p += 2;
                continue;
            }
        }
        if (p[0] == '\n') {
            ++p;
            continue;
        }
        // "=" before anything else: drop it, keep the character.
    }
}

}  // namespace viv::mime
