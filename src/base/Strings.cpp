/*
 * Byte-string helpers that treat text as raw bytes. Case folding and case-insensitive search touch
 * only ASCII letters, trimming and splitting work byte by byte, and only cutAtCharacter looks at
 * UTF-8 structure. parseInt64 reports bad or overflowing input as nullopt, and format builds on
 * vsnprintf.
 */
#include "base/Strings.h"

#include <cstdarg>
#include <cstdio>
#include <limits>

namespace viv {

char asciiLower(char c) {
    // Only A-Z change; bytes of multi-byte characters are above 0x7F and are never altered.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
char asciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

std::string toLower(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = asciiLower(c);
    return r;
}

std::string toUpper(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = asciiUpper(c);
    return r;
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    return true;
}

bool istartsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && iequals(s.substr(0, prefix.size()), prefix);
}

bool iendsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && iequals(s.substr(s.size() - suffix.size()), suffix);
}

size_t ifind(std::string_view hay, std::string_view needle, size_t from) {
    // An empty needle matches at from itself, or nowhere when from is past the end.
    if (needle.empty())
        return from <= hay.size() ? from : std::string_view::npos;
    if (hay.size() < needle.size())
        return std::string_view::npos;
    const char first = asciiLower(needle[0]);
    // The first byte is compared cheaply before the full case-insensitive match; the loop bound
    // keeps each candidate inside hay.
    for (size_t i = from; i + needle.size() <= hay.size(); ++i) {
        if (asciiLower(hay[i]) != first)
            continue;
        if (iequals(hay.substr(i, needle.size()), needle))
            return i;
    }
    return std::string_view::npos;
}

static bool isTrimmed(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trimView(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && isTrimmed(s[b])) ++b;
    while (e > b && isTrimmed(s[e - 1])) --e;
    return s.substr(b, e - b);
}

std::string trim(std::string_view s) {
    return std::string(trimView(s));
}

// Empty pieces are kept: "a,,b" gives "a", "", "b", and "" gives one empty piece.
std::vector<std::string> split(std::string_view s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t p = s.find(sep, start);
        if (p == std::string_view::npos) {
            out.emplace_back(s.substr(start));
            return out;
        }
        out.emplace_back(s.substr(start, p - start));
        start = p + 1;
    }
}

std::optional<int64_t> parseInt64(std::string_view s) {
    if (s.empty())
        return std::nullopt;
    size_t i = 0;
    bool neg = false;
    if (s[0] == '+' || s[0] == '-') {
        neg = s[0] == '-';
        i = 1;
    }
    if (i == s.size())
        return std::nullopt;
    uint64_t v = 0;
    // A negative value may reach one past INT64_MAX, which is the magnitude of INT64_MIN; that
    // value is returned directly because it cannot be negated as int64_t.
    const uint64_t limit = neg ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                               : uint64_t(std::numeric_limits<int64_t>::max());
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return std::nullopt;
        uint64_t d = uint64_t(s[i] - '0');
        // Tests whether v*10+d stays within limit without overflowing. For the positive limit and
        // d = 8, v may be at most 922337203685477579.
        if (v > (limit - d) / 10)
            return std::nullopt;
        v = v * 10 + d;
    }
    if (neg)
        return v == limit ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(v);
    return static_cast<int64_t>(v);
}

std::string format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    // The first vsnprintf consumes ap, so a copy is kept for the second call, which writes.
    va_copy(ap2, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::string out;
    if (n > 0) {
        out.resize(static_cast<size_t>(n));
        // The size plus one lets vsnprintf write its terminator into the slot std::string keeps
        // after its last character. A length of zero or below leaves out empty.
        std::vsnprintf(out.data(), out.size() + 1, fmt, ap2);
    }
    va_end(ap2);
    return out;
}

std::string blankControls(std::string_view s) {
    std::string r(s);
    for (char& c : r) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            c = ' ';
    }
    return r;
}

namespace {

bool isContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Length of the sequence a lead byte announces; 1 for anything else.
size_t sequenceLength(char c) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b >= 0xF0 && b <= 0xF4)
        return 4;
    if (b >= 0xE0)
        return b <= 0xEF ? 3 : 1;
    if (b >= 0xC2)
        return 2;
    return 1;
}

}  // namespace

std::string_view cutAtCharacter(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    // Find the lead byte of the character the limit falls into: at most three
    // continuation bytes back. When the limit cuts that character, end before it.
    size_t start = maxBytes;
    // Steps back over at most three continuation bytes, starting from the first byte past the
    // limit, to find the lead byte of the character that straddles the limit.
    for (int back = 0; back < 3 && start > 0 && isContinuation(text[start]); ++back) --start;
    // If the byte is still a continuation, the text is not UTF-8 here, so it is cut at the limit.
    if (isContinuation(text[start]))
        return text.substr(0, maxBytes);
    // Example: "aé" is 61 C3 A9. With maxBytes 2, start backs up to 1, and the two-byte character
    // would end at 3, past 2, so only "a" is kept.
    size_t end =
        start + sequenceLength(text[start]) <= maxBytes ? start + sequenceLength(text[start]) : start;
    return text.substr(0, end);
}

}  // namespace viv
