/*
 * Finds, extracts, decodes and escapes text in web pages. The two searches, FindNoCase and
 * FindExact, both go through findGuarded. It jumps between candidate first bytes with memchr and
 * switches to a Knuth-Morris-Pratt scan once its comparison budget runs out, so every search stays
 * linear. The extractors find a rule's finder with these searches and cut the text up to a
 * delimiter. The decoders undo percent escapes and HTML entities, and convert between UTF-8 and
 * the local code page through Codepage.
 */
#include "webmail/HtmlText.h"

#include <cstring>
#include <type_traits>
#include <vector>

#include "base/Codepage.h"
#include "base/Strings.h"

namespace viv::webmail {

namespace {

constexpr size_t npos = std::string_view::npos;

// Turns FindNoCase's -1 into npos, so callers can compare against npos like
// std::string_view::find.
size_t findNoCase(std::string_view text, std::string_view pattern, size_t start) {
    long r = FindNoCase(text, pattern, start);
    return r < 0 ? npos : static_cast<size_t>(r);
}

// Makes a single pass into a new string, and inserted text is not searched again. With
// "&amp;amp;", from "&amp;" and to "&", the hit at 0 appends "&", pos moves to 5, and the rest
// "amp;" is copied, giving "&amp;".
void replaceAll(std::string& s, std::string_view from, std::string_view to) {
    if (from.empty() || s.find(from) == std::string::npos)
        return;
    std::string out;
    out.reserve(s.size());
    size_t pos = 0;
    for (;;) {
        size_t hit = s.find(from, pos);
        if (hit == std::string::npos)
            break;
        out.append(s, pos, hit - pos);
        out.append(to);
        pos = hit + from.size();
    }
    out.append(s, pos, npos);
    s.swap(out);
}

bool isUtf8Local() {
    const std::string& cs = localCharset();
    return iequals(cs, "UTF-8") || iequals(cs, "UTF8");
}

// Writes cp as 1 to 4 UTF-8 bytes. For example cp 0xE9 gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 |
// 0x29). Callers pass only values up to 0x10FFFF that are not surrogates.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

namespace {

// The fold policy is picked at compile time. Folded compares ASCII letters without case, and Exact
// compares bytes as they are.
struct Folded {
    static char map(char c) { return asciiLower(c); }
};
struct Exact {
    static char map(char c) { return c; }
};

// Knuth-Morris-Pratt: linear whatever the pattern.
template <class Fold>
long findLinear(std::string_view text, std::string_view pattern, size_t start) {
    const size_t m = pattern.size();
    // fail[q] is the length of the longest proper prefix of pattern[0..q] that is also its suffix.
    // For "abab" it is 0,0,1,2. After a mismatch, k falls back along fail without moving i, so
    // each text byte is read a bounded number of times.
    std::vector<size_t> fail(m, 0);
    for (size_t q = 1, k = 0; q < m; ++q) {
        while (k > 0 && Fold::map(pattern[q]) != Fold::map(pattern[k])) k = fail[k - 1];
        if (Fold::map(pattern[q]) == Fold::map(pattern[k]))
            ++k;
        fail[q] = k;
    }
    for (size_t i = start, k = 0; i < text.size(); ++i) {
        while (k > 0 && Fold::map(text[i]) != Fold::map(pattern[k])) k = fail[k - 1];
        if (Fold::map(text[i]) == Fold::map(pattern[k]))
            ++k;
        if (k == m)
            return static_cast<long>(i + 1 - m);
    }
    return -1;
}

// Jumps between candidate first bytes with memchr and compares there. The
// next position of each case of the first byte is remembered, so no stretch
// is scanned twice for it; and when the comparisons have cost more than a
// few times the text (a pattern that nearly matches everywhere), the linear
// search takes over.
template <class Fold>
long findGuarded(std::string_view text, std::string_view pattern, size_t start) {
    // Also returns -1 when the pattern cannot fit after start. For example, text of size 5, start
    // 3 and a pattern of length 3 gives 3 > 2, so -1. This check keeps last and every text[p + k]
    // read inside the text.
    if (pattern.empty() || start > text.size() || pattern.size() > text.size() - start)
        return -1;
    const size_t m = pattern.size();
    constexpr bool folded = std::is_same_v<Fold, Folded>;
    const char first = folded ? asciiLower(pattern[0]) : pattern[0];
    // For a non-letter, or in Exact mode, up equals first and only one memchr stream runs.
    const char up = folded ? asciiUpper(pattern[0]) : first;
    // last is the last position where a match can start. memchr is limited to it, so a candidate
    // always has m bytes after it.
    const size_t last = text.size() - m;
    const char* base = text.data();
    // The budget allows about four comparisons per remaining byte, plus 64. For 1000 bytes from
    // start that is 4064 compared bytes before the KMP scan takes over. The scan restarts at p,
    // and no earlier candidate matched, so it finds the same first match.
    size_t budget = 4 * (text.size() - start) + 64;
    auto next = [&](char c, size_t from) {
        const void* hit = std::memchr(base + from, c, last - from + 1);
        return hit ? static_cast<size_t>(static_cast<const char*>(hit) - base) : npos;
    };
    size_t nextLo = next(first, start);
    size_t nextUp = up == first ? npos : next(up, start);
    while (nextLo != npos || nextUp != npos) {
        // npos is the largest size_t, so an exhausted stream never wins the min.
        size_t p = std::min(nextLo, nextUp);
        // The byte at p already matches the first pattern byte in the folded sense, so the
        // comparison starts at index 1.
        size_t k = 1;
        while (k < m && Fold::map(text[p + k]) == Fold::map(pattern[k])) ++k;
        if (k == m)
            return static_cast<long>(p);
        if (k > budget)
            return findLinear<Fold>(text, pattern, p);
        budget -= k;
        // Only the stream that produced p moves on. The other keeps its remembered position, so
        // its stretch is not scanned again.
        if (p == nextLo)
            nextLo = p + 1 <= last ? next(first, p + 1) : npos;
        else
            nextUp = p + 1 <= last ? next(up, p + 1) : npos;
    }
    return -1;
}

}  // namespace

long FindNoCase(std::string_view text, std::string_view pattern, size_t start) {
    return findGuarded<Folded>(text, pattern, start);
}

size_t FindExact(std::string_view text, std::string_view pattern, size_t start) {
    // An empty pattern matches at start, as std::string_view::find does.
    if (pattern.empty())
        return start <= text.size() ? start : npos;
    long r = findGuarded<Exact>(text, pattern, start);
    return r < 0 ? npos : static_cast<size_t>(r);
}

std::string FindValue(std::string_view text, std::string_view finder) {
    size_t at = findNoCase(text, finder, 0);
    if (at == npos)
        return {};
    size_t v = at + finder.size();
    std::string_view value;
    const char last = finder.back();
    bool done = false;
    // For finder "value=" in `value= "abc"`, blanks are skipped and the quoted "abc" is returned.
    // An opening quote that is never closed gives empty text rather than the rest of the page.
    if (last == '=') {
        while (v < text.size() && text[v] == ' ') ++v;
        if (v < text.size() && (text[v] == '"' || text[v] == '\'')) {
            size_t close = text.find(text[v], v + 1);
            if (close == npos)
                return {};
            value = text.substr(v + 1, close - v - 1);
            done = true;
        }
    }
    if (!done && (last == '"' || last == '\'')) {
        size_t close = text.find(last, v);
        if (close == npos)
            return {};
        value = text.substr(v, close - v);
        done = true;
    }
    // The tag name ends at the first blank or ">". Finder "<td class=x>" therefore looks for
    // "</td", case-insensitively, after the finder.
    if (!done && finder.size() >= 2 && finder.front() == '<' && last == '>') {
        size_t nameEnd = finder.find_first_of(" >", 1);
        std::string closing = "</" + std::string(finder.substr(1, nameEnd - 1));
        size_t close = findNoCase(text, closing, v);
        if (close == npos)
            return {};
        value = text.substr(v, close - v);
        done = true;
    }
    // With finder "id=" in "id=42&x=1", the value stops at "&" and gives "42". In "a&gt;b", "&gt;"
    // does not end the value.
    if (!done) {
        size_t end = text.find_first_of(" '><\"\n", v);
        size_t amp = text.find('&', v);
        if (amp != npos) {
            std::string_view rest = text.substr(amp);
            bool entity = rest.starts_with("&gt;") || rest.starts_with("&lt;") || rest.starts_with("&nbsp;");
            if (!entity && amp < end)
                end = amp;
        }
        value = text.substr(v, end == npos ? npos : end - v);
    }
    return trim(value);
}

std::string FindUrl(std::string_view text, std::string_view finder) {
    size_t at = findNoCase(text, finder, 0);
    if (at == npos)
        return {};
    size_t v = at + finder.size();
    if (v < text.size() && (text[v] == '"' || text[v] == '\''))
        ++v;
    // A quote ends the value if there is one. Only when none follows is ">" used, so
    // `href="a.php?x=1&amp;y=2"` gives "a.php?x=1&y=2".
    size_t end = text.find_first_of("\"'", v);
    if (end == npos)
        end = text.find('>', v);
    if (end == npos)
        return {};
    std::string value;
    for (char c : text.substr(v, end - v))
        if (c != ' ' && c != '\r' && c != '\n')
            value += c;
    value = trim(value);
    replaceAll(value, "&amp;", "&");
    return value;
}

std::string FindQuoted(std::string_view page, std::string_view text) {
    if (text.empty())
        return {};
    size_t at = FindExact(page, text);
    if (at == npos)
        return {};
    // rfind starts at position at itself. The value runs from the nearest double quote at or
    // before the match to the next one after the matched text. A quote at position 0 yields empty
    // text.
    size_t open = page.rfind('"', at);
    size_t close = page.find('"', at + text.size());
    if (open == npos || open == 0 || close == npos)
        return {};
    return std::string(page.substr(open + 1, close - open - 1));
}

std::string FindLinkHref(std::string_view page, std::string_view text) {
    size_t at = findNoCase(page, text, 0);
    if (at == npos)
        return {};
    auto isLink = [&](size_t lt) { return istartsWith(page.substr(lt), "<a href="); };
    size_t lt = page.rfind('<', at);
    if (lt == npos)
        return {};
    // Tries the "<" that holds the text, then the one before it. This covers text wrapped in one
    // inner tag, such as `<a href=x><b>text</b>`.
    if (!isLink(lt)) {
        if (lt == 0)
            return {};
        lt = page.rfind('<', lt - 1);
        if (lt == npos || !isLink(lt))
            return {};
    }
    // 8 is the length of "<a href=". The href is quoted by " or ', or else runs to ">". With no
    // closing delimiter it runs to the page end.
    size_t v = lt + 8;
    if (v >= page.size())
        return {};
    char q = page[v];
    size_t end;
    if (q == '"' || q == '\'') {
        ++v;
        end = page.find(q, v);
    } else {
        end = page.find('>', v);
    }
    if (end == npos)
        end = page.size();
    return std::string(page.substr(v, end - v));
}

bool FindDownKey(std::string_view page, std::string_view finder, std::string& key) {
    key.clear();
    if (finder.empty())
        return false;
    size_t at = FindExact(page, finder);
    if (at == npos)
        return false;
    size_t v = at + finder.size();
    size_t end = page.find_first_of("\"'& ", v);
    if (end != npos)
        key = std::string(page.substr(v, end - v));
    return true;
}

std::string StripScriptsAndComments(std::string_view text) {
    // One pass per kind: text joined around a removed block is not searched
    // again, so each byte is looked at a bounded number of times.
    std::string noScripts;
    size_t pos = 0;
    for (;;) {
        size_t open = findNoCase(text, "<script>", pos);
        // An opening tag without a closing one keeps the rest of the text. 8 and 9 are the lengths
        // of "<script>" and "</script>".
        size_t close = open == npos ? npos : findNoCase(text, "</script>", open + 8);
        if (close == npos)
            break;
        noScripts.append(text.substr(pos, open - pos));
        pos = close + 9;
    }
    noScripts.append(text.substr(pos));
    std::string out;
    out.reserve(noScripts.size());
    pos = 0;
    for (;;) {
        size_t open = noScripts.find("<!--", pos);
        size_t close = open == npos ? npos : noScripts.find("-->", open + 4);
        if (close == npos)
            break;
        out.append(noScripts, pos, open - pos);
        pos = close + 3;
    }
    out.append(noScripts, pos, npos);
    return out;
}

std::string StripTags(std::string_view text) {
    std::string out;
    if (text.find('<') != npos) {
        out.reserve(text.size());
        size_t pos = 0;
        for (;;) {
            size_t lt = text.find('<', pos);
            if (lt == npos) {
                out.append(text.substr(pos));
                break;
            }
            out.append(text.substr(pos, lt - pos));
            size_t gt = text.find('>', lt + 1);
            if (gt == npos)
                break;
            pos = gt + 1;
        }
    } else {
        out = std::string(text);
    }
    std::string_view t = trimView(out);
    // `<b>"Hi"</b>` becomes `"Hi"` and then `Hi`.
    if (!t.empty() && t.back() == '"')
        t.remove_suffix(1);
    if (!t.empty() && t.front() == '"')
        t.remove_prefix(1);
    return trim(t);
}

std::string PercentDecode(std::string_view text, bool* decoded) {
    if (decoded)
        *decoded = false;
    if (text.find('%') == npos)
        return std::string(text);
    std::string s(text);
    // "%25" is replaced first, so "%2541" becomes "%41" and then "A".
    replaceAll(s, "%25", "%");
    if (s.size() <= 2)
        return s;
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            int hi = hexDigitValue(s[i + 1]), lo = hexDigitValue(s[i + 2]);
            // A digit that is not hex counts as 0. A result of 0 keeps the "%" as ordinary text.
            int byte = (hi < 0 ? 0 : hi) * 16 + (lo < 0 ? 0 : lo);
            if (byte != 0) {
                out += static_cast<char>(byte);
                i += 2;
                if (decoded)
                    *decoded = true;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

bool DecodeText(std::string& text, bool trimIt) {
    bool decoded = false;
    text = PercentDecode(text, &decoded);
    // "&amp;" goes first, so "&amp;lt;" ends as "<". DecodeCharEntities would give "&lt;" here.
    replaceAll(text, "&amp;", "&");
    replaceAll(text, "&nbsp;", " ");
    replaceAll(text, "&quot;", "\"");
    replaceAll(text, "&gt;", ">");
    replaceAll(text, "&lt;", "<");
    if (trimIt)
        text = trim(text);
    return decoded;
}

std::string DecodeNumericEntities(std::string_view text) {
    if (text.find("&#") == npos)
        return std::string(text);
    const bool utf8 = isUtf8Local();
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    for (;;) {
        size_t amp = text.find("&#", pos);
        if (amp == npos)
            break;
        out.append(text.substr(pos, amp - pos));
        size_t i = amp + 2;
        size_t semi = npos;
        // Looks at no more than nine bytes after "&#" for the ";". "#" or "&" ends the search.
        // Without a ";" the "&#" is copied and the scan resumes right after it.
        for (size_t n = 0; i < text.size() && n <= 8; ++i, ++n) {
            char c = text[i];
            if (c == ';') {
                semi = i;
                break;
            }
            if (c == '#' || c == '&')
                break;
        }
        if (semi == npos) {
            out += "&#";
            pos = amp + 2;
            continue;
        }
        std::string_view num = text.substr(amp + 2, semi - amp - 2);
        uint32_t cp = 0;
        // Digits are read up to the first non-digit, so "&#65abc;" gives 65 ("A").
        if (!num.empty() && (num[0] == 'x' || num[0] == 'X')) {
            for (size_t k = 1; k < num.size() && hexDigitValue(num[k]) >= 0; ++k)
                cp = cp * 16 + hexDigitValue(num[k]);
        } else {
            for (size_t k = 0; k < num.size() && num[k] >= '0' && num[k] <= '9'; ++k)
                cp = cp * 10 + (num[k] - '0');
        }
        pos = semi + 1;
        // Tab and line breaks are control characters too, so "&#10;" is dropped.
        bool control = cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
        bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
        if (control || surrogate || cp > 0x10FFFF)
            continue;
        std::string ch;
        appendUtf8(ch, cp);
        if (utf8) {
            out += ch;
        } else if (auto local = convertExact(ch, "UTF-8", localCharset())) {
            out += *local;
        }
    }
    out.append(text.substr(pos));
    return out;
}

std::string Utf8ToAnsi(std::string_view text) {
    if (isUtf8Local()) {
        // Same code page: only invalid sequences need replacing.
        return convertLossy(text, "UTF-8", "UTF-8");
    }
    return convertLossy(text, "UTF-8", localCharset());
}

std::string EscapeUrl(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    // Each byte is handled unsigned, so "é" in UTF-8 becomes "%C3%A9" and a space becomes "%20".
    for (unsigned char c : text) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '.' || c == '~';
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string DecodeCharEntities(std::string_view text) {
    if (text.find('&') == npos)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    static const std::pair<std::string_view, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&apos;", '\''}};
    // One pass from left to right. The output is not scanned again, so "&amp;lt;" becomes "&lt;".
    for (size_t i = 0; i < text.size(); ++i) {
        bool hit = false;
        if (text[i] == '&') {
            for (const auto& [name, ch] : entities) {
                if (text.substr(i).starts_with(name)) {
                    out += ch;
                    i += name.size() - 1;
                    hit = true;
                    break;
                }
            }
        }
        if (!hit)
            out += text[i];
    }
    return out;
}

std::string EscapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            // The apostrophe is escaped as well, so neither quote style can end an attribute
            // value.
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace viv::webmail
