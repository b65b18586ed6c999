/*
 * Writes header text as RFC 2047 encoded words and reads such words back. appendEncodedWords picks
 * the B or Q form from the share of 8-bit bytes. appendB and appendQ cut words only at character
 * boundaries given by charLengthAt. decodeEncodedWords scans for "=?" and lets parseWord check
 * each candidate. It decodes the text with decodeBase64 or decodeQWord and converts later words to
 * the first word's charset.
 */
#include "mail/mime/EncodedWords.h"

#include <cstring>

#include "base/Base64.h"
#include "base/Codepage.h"
#include "base/Strings.h"
#include "mail/mime/CharsetText.h"
#include "mail/mime/MimeChars.h"

namespace viv::mime {

namespace {

constexpr size_t kWordColumns = 68;  // room for the charset and the encoded text of one word
constexpr size_t kMaxCharsetName = 75;

// Bytes outside this set are written as =XX: space, '=', '?', '_', control bytes, 0x7F and 8-bit
// bytes.
bool plainInQ(unsigned char u, bool insideQuotes) {
    if (insideQuotes && (u == '"' || u == '\\'))
        return false;
    return (u >= 0x21 && u <= 0x3C) || u == 0x3E || (u >= 0x40 && u <= 0x5E) || (u >= 0x60 && u <= 0x7E);
}

size_t countEightBit(std::string_view s) {
    size_t k = 0;
    for (char c : s) k += isEightBit(c);
    return k;
}

void appendB(std::string_view seg, std::string_view charset, CharWidthRule rule, std::string& out) {
    // Bytes of input per word. For "utf-8" (5 characters), (68 - 5) / 4 * 3 = 45 bytes, which is
    // 60 base64 characters. A charset name of 56 characters or more gets 3 bytes.
    size_t chunk = charset.size() + 12 < kWordColumns ? (kWordColumns - charset.size()) / 4 * 3 : 3;
    size_t pos = 0;
    bool first = true;
    while (pos < seg.size()) {
        size_t end = pos;
        while (end < seg.size()) {
            size_t len = charLengthAt(rule, seg, end);
            // A character never straddles two words. The end > pos test lets a character longer
            // than chunk still fill a word by itself.
            if (end + len - pos > chunk && end > pos)
                break;
            end += len;
        }
        if (!first)
            out.push_back(' ');
        first = false;
        out.append("=?").append(charset).append("?B?");
        out.append(encodeBase64(seg.substr(pos, end - pos)));
        out.append("?=");
        pos = end;
    }
}

void appendQ(std::string_view seg, std::string_view charset, CharWidthRule rule, bool insideQuotes,
             std::string& out) {
    // Encoded-text columns per word; each byte costs 1 when plain and 3 as =XX.
    size_t limit = charset.size() + 12 < kWordColumns ? kWordColumns - charset.size() : 12;
    std::string prefix = "=?" + std::string(charset) + "?Q?";
    out.append(prefix);
    size_t used = 0;
    size_t pos = 0;
    while (pos < seg.size()) {
        size_t len = charLengthAt(rule, seg, pos);
        size_t width = 0;
        for (size_t k = 0; k < len; ++k)
            width += plainInQ(static_cast<unsigned char>(seg[pos + k]), insideQuotes) ? 1 : 3;
        // A word is closed only when it already holds something, so a single character wider than
        // the limit is never left out.
        if (used > 0 && used + width > limit) {
            out.append("?= ").append(prefix);
            used = 0;
        }
        for (size_t k = 0; k < len; ++k) {
            auto u = static_cast<unsigned char>(seg[pos + k]);
            if (plainInQ(u, insideQuotes)) {
                out.push_back(static_cast<char>(u));
            } else {
                out.push_back('=');
                out.push_back(kHexDigits[u >> 4]);
                out.push_back(kHexDigits[u & 15]);
            }
        }
        used += width;
        pos += len;
    }
    out.append("?=");
}

struct ParsedWord {
    bool ok = false;
    size_t end = 0;  // one past the word on success; where to resume copying on failure
    std::string_view charset;
    char encoding = 0;
    std::string_view text;
};

// Parses an encoded word starting at raw[p] ("=?").
ParsedWord parseWord(std::string_view raw, size_t p) {
    ParsedWord w;
    // Failure end by default: only "=?" is consumed, and the scan resumes right after it.
    w.end = p + 2;
    size_t q = p + 2;
    while (q < raw.size() && raw[q] != '?') {
        // A charset name ends at '?' and must be non-empty, free of blanks and shorter than
        // kMaxCharsetName.
        if (isMimeWhite(raw[q]) || q - (p + 2) >= kMaxCharsetName)
            return w;
        ++q;
    }
    if (q == p + 2 || q + 2 >= raw.size())
        return w;
    char enc = asciiUpper(raw[q + 1]);
    if ((enc != 'B' && enc != 'Q') || raw[q + 2] != '?')
        return w;
    size_t textStart = q + 3;
    size_t t = textStart;
    while (t < raw.size()) {
        char c = raw[t];
        if (isMimeWhite(c))
            break;
        if (c == '?' && t + 1 < raw.size() && raw[t + 1] == '=') {
            w.ok = true;
            w.charset = raw.substr(p + 2, q - (p + 2));
            size_t star = w.charset.find('*');  // RFC 2231 language suffix
            if (star != std::string_view::npos)
                w.charset = w.charset.substr(0, star);
            w.encoding = enc;
            w.text = raw.substr(textStart, t - textStart);
            w.end = t + 2;
            return w;
        }
        ++t;
    }
    // No "?=" before the next blank: no word can end inside this run, so the
    // whole run is copied as it is.
    w.end = t;
    return w;
}

bool allWhite(std::string_view s) {
    for (char c : s)
        if (!isMimeWhite(c))
            return false;
    return true;
}

}  // namespace

void appendEncodedWords(std::string_view segment, std::string_view charset, bool insideQuotes,
                        std::string& out) {
    size_t n = segment.size();
    size_t k = countEightBit(segment);
    CharWidthRule rule = charWidthRule(charset);
    // B costs (n+2)/3*4 bytes and Q about n+2k, where k is the count of 8-bit bytes. B is chosen
    // when it is shorter and more than a fifth of the bytes are 8-bit. With n=10 and k=4, 16 < 18
    // and 10 < 20, so B is chosen. With n=30 and k=5, 40 is not less than 40, so Q is chosen.
    if ((n + 2) / 3 * 4 < n + 2 * k && n < 5 * k)
        appendB(segment, charset, rule, out);
    else
        appendQ(segment, charset, rule, insideQuotes, out);
}

std::string decodeQWord(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '_') {
            out.push_back(' ');
        } else if (c == '=') {
            // An '=' not followed by two hex digits is dropped, and the bytes after it are kept.
            if (i + 2 < text.size() && hexDigitValue(text[i + 1]) >= 0 && hexDigitValue(text[i + 2]) >= 0) {
                out.push_back(
                    static_cast<char>(hexDigitValue(text[i + 1]) * 16 + hexDigitValue(text[i + 2])));
                i += 2;
            }
        } else {
            out.push_back(c);
        }
    }
    return out;
}

DecodedText decodeEncodedWords(std::string_view raw) {
    DecodedText result;
    result.value.reserve(raw.size());
    size_t i = 0;
    bool afterWord = false;
    while (i < raw.size()) {
        size_t p = raw.find("=?", i);
        if (p == std::string_view::npos) {
            result.value.append(raw.substr(i));
            break;
        }
        std::string_view gap = raw.substr(i, p - i);
        // A blank-only gap between two decoded words is dropped. After a failed word afterWord is
        // cleared, so the next gap is kept.
        if (!(afterWord && allWhite(gap)))
            result.value.append(gap);
        ParsedWord w = parseWord(raw, p);
        if (!w.ok) {
            // Raw bytes up to w.end are copied unchanged. Since w.end always lies past p, every
            // pass advances.
            result.value.append(raw.substr(p, w.end - p));
            afterWord = false;
            i = w.end;
            continue;
        }
        std::string bytes = w.encoding == 'B' ? decodeBase64(w.text) : decodeQWord(w.text);
        // The first word fixes the result's charset. A later word in another charset (case
        // ignored) is converted lossily into it.
        if (result.charset.empty())
            result.charset = std::string(w.charset);
        else if (!iequals(result.charset, w.charset))
            bytes = convertLossy(bytes, w.charset, result.charset);
        result.value.append(bytes);
        afterWord = true;
        i = w.end;
    }
    return result;
}

}  // namespace viv::mime
