#include "mail/MailText.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/Strings.h"

namespace viv {

namespace {

// Inline here: the line scan calls it once per header line.
inline char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

bool isFoldBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isWhite(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// True when a header line named `name` followed by ":" starts at `pos`.
bool nameAt(std::string_view header, size_t pos, std::string_view name) {
    if (header.size() - pos <= name.size())
        return false;
    if (header[pos + name.size()] != ':')
        return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (upper(header[pos + i]) != upper(name[i]))
            return false;
    return true;
}

// Start of the value of the occurrence-th header `name`, or npos.
size_t findValueStart(std::string_view header, std::string_view name, int occurrence) {
    size_t line = 0;
    int seen = 0;
    while (line < header.size()) {
        if (nameAt(header, line, name)) {
            if (seen == occurrence)
                return line + name.size() + 1;
            ++seen;
        }
        const void* nl = std::memchr(header.data() + line, '\n', header.size() - line);
        if (!nl)
            break;
        line = static_cast<size_t>(static_cast<const char*>(nl) - header.data()) + 1;
    }
    return std::string_view::npos;
}

// End of a value starting at `start`: the first line break not followed by a
// blank or tab, or the end of the header. `folded` tells whether a line break
// was passed on the way.
size_t findValueEnd(std::string_view h, size_t start, bool& folded) {
    folded = false;
    size_t i = start;
    while (i < h.size()) {
        const void* nl = std::memchr(h.data() + i, '\n', h.size() - i);
        if (!nl)
            return h.size();
        size_t p = static_cast<size_t>(static_cast<const char*>(nl) - h.data());
        if (p + 1 >= h.size() || !isFoldBlank(h[p + 1]))
            return (p > start && h[p - 1] == '\r') ? p - 1 : p;
        folded = true;
        i = p + 1;
    }
    return h.size();
}

// Joins folded lines: each line break (CR LF or LF) with the white space after
// it becomes one blank, or nothing when an encoded word follows and the value
// ends with one (so that a word split across lines is rejoined). Leading and
// trailing white space of the result is dropped.
std::string unfoldTrimmed(std::string_view v) {
    size_t b = 0, e = v.size();
    while (b < e && isWhite(v[b])) ++b;
    while (e > b && isWhite(v[e - 1])) --e;
    const bool endsWithWord = e - b >= 2 && v[e - 2] == '?' && v[e - 1] == '=';
    std::string out;
    out.reserve(e - b);
    // Leading white space (line breaks included) is dropped by the trim, so
    // the scan starts at the first visible byte.
    size_t i = b;
    while (i < e) {
        const void* nl = std::memchr(v.data() + i, '\n', e - i);
        if (!nl) {
            out.append(v.data() + i, e - i);
            break;
        }
        size_t p = static_cast<size_t>(static_cast<const char*>(nl) - v.data());
        size_t cut = (p > i && v[p - 1] == '\r') ? p - 1 : p;
        out.append(v.data() + i, cut - i);
        size_t next = p + 1;
        while (next < e && isWhite(v[next])) ++next;
        if (!(endsWithWord && next + 1 < e && v[next] == '=' && v[next + 1] == '?'))
            out.push_back(' ');
        i = next;
    }
    while (!out.empty() && isWhite(out.back())) out.pop_back();
    return out;
}

std::string trimmedCopy(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && isWhite(s[b])) ++b;
    while (e > b && isWhite(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

// The line scan below compares each block with itself one byte on, so a lane
// is set only where a line feed is followed by a wanted byte: most lines never
// reach a branch, and no mask bit has to be looked at one by one. The second
// load reads one byte past the block, so a block is taken only while that
// byte is inside the text. Returns the first hit, or npos with `i` moved past
// the blocks looked at.
#if defined(__x86_64__) || defined(__i386__)
#define VIV_LINE_SCAN_AVX2 1
__attribute__((target("avx2"))) size_t scanLinesAvx2(const char* data, size_t size, size_t& i, char a,
                                                     char b) {
    const __m256i lf = _mm256_set1_epi8('\n'), cr = _mm256_set1_epi8('\r');
    const __m256i wantA = _mm256_set1_epi8(a), wantB = _mm256_set1_epi8(b);
    while (i + 33 <= size) {
        const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 1));
        const __m256i wanted =
            _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(next, wantA), _mm256_cmpeq_epi8(next, wantB)),
                            _mm256_or_si256(_mm256_cmpeq_epi8(next, cr), _mm256_cmpeq_epi8(next, lf)));
        const unsigned mask = static_cast<unsigned>(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(here, lf), wanted)));
        if (mask != 0)
            return i + static_cast<size_t>(__builtin_ctz(mask)) + 1;
        i += 32;
    }
    return std::string_view::npos;
}

bool hasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

#if defined(__SSE2__)
size_t scanLinesSse2(const char* data, size_t size, size_t& i, char a, char b) {
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
    const __m128i wantA = _mm_set1_epi8(a), wantB = _mm_set1_epi8(b);
    while (i + 17 <= size) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 1));
        const __m128i wanted =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(next, wantA), _mm_cmpeq_epi8(next, wantB)),
                         _mm_or_si128(_mm_cmpeq_epi8(next, cr), _mm_cmpeq_epi8(next, lf)));
        const unsigned mask =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, lf), wanted)));
        if (mask != 0)
            return i + static_cast<size_t>(__builtin_ctz(mask)) + 1;
        i += 16;
    }
    return std::string_view::npos;
}
#endif

// The first line start p >= from (text[p - 1] is LF) whose first byte is a,
// b, CR or LF; text.size() when there is none. Headers are scanned line by
// line for every lookup, so this runs a block of bytes at a time where it can.
size_t nextLineStartingWith(std::string_view text, size_t from, char a, char b) {
    if (from == 0)
        from = 1;
    size_t i = from - 1;  // candidate LF positions start here
#if defined(VIV_LINE_SCAN_AVX2)
    if (hasAvx2()) {
        const size_t hit = scanLinesAvx2(text.data(), text.size(), i, a, b);
        if (hit != std::string_view::npos)
            return hit;
    }
#endif
#if defined(__SSE2__)
    const size_t hit = scanLinesSse2(text.data(), text.size(), i, a, b);
    if (hit != std::string_view::npos)
        return hit;
#endif
    for (; i + 1 < text.size(); ++i) {
        if (text[i] != '\n')
            continue;
        const char c = text[i + 1];
        if (c == a || c == b || c == '\r' || c == '\n')
            return i + 1;
    }
    return text.size();
}

// The value of header `name` found in the header block header[0, end).
std::string valueAt(std::string_view header, size_t start) {
    if (start < header.size() && header[start] == ' ')
        ++start;
    bool folded;
    size_t end = findValueEnd(header, start, folded);
    std::string_view raw = header.substr(start, end - start);
    if (!folded)
        return trimmedCopy(raw);
    return unfoldTrimmed(raw);
}

}  // namespace

std::string_view headerPartOf(std::string_view text) {
    size_t p = text.find("\r\n\r\n");
    if (p != std::string_view::npos)
        return text.substr(0, p + 1);
    p = text.find("\n\n");
    if (p != std::string_view::npos)
        return text.substr(0, p + 1);
    return text;
}

std::string headerValue(std::string_view header, std::string_view name, int occurrence) {
    if (occurrence < 0)
        return {};
    size_t start = findValueStart(header, name, occurrence);
    if (start == std::string_view::npos)
        return {};
    return valueAt(header, start);
}

std::string messageHeaderValue(std::string_view text, std::string_view name, int occurrence) {
    if (occurrence < 0 || name.empty())
        return headerValue(headerPartOf(text), name, occurrence);
    // One pass over the lines, stopping at the first match: the header block
    // ends at the first CRLF blank line; an LF blank line ends it only when
    // no CRLF blank line follows anywhere (then the exact cut is taken the
    // slow way). A value never runs past a blank line, so a match before the
    // block's end can be read from the whole text. Only lines that start with
    // the name's first letter, CR or LF need a look.
    const char first = upper(name[0]);
    const char firstLower = (first >= 'A' && first <= 'Z') ? static_cast<char>(first + 32) : first;
    int seen = 0;
    size_t line = 0;
    while (line < text.size()) {
        if (line >= 2 && text[line] == '\r' && line + 1 < text.size() && text[line + 1] == '\n' &&
            text[line - 2] == '\r')
            return {};
        if (line >= 1 && text[line] == '\n') {
            if (text.find("\r\n\r\n", line) != std::string_view::npos)
                return headerValue(headerPartOf(text), name, occurrence);
            return {};
        }
        if (upper(text[line]) == first && nameAt(text, line, name)) {
            if (seen == occurrence)
                return valueAt(text, line + name.size() + 1);
            ++seen;
        }
        line = nextLineStartingWith(text, line + 1, first, firstLower);
    }
    return {};
}

std::string_view MailText::headerView() const {
    return headerPartOf(text());
}

std::string MailText::HeaderPart() const {
    return std::string(headerView());
}

std::string MailText::GetHeader(std::string_view name, int occurrence) const {
    return messageHeaderValue(text(), name, occurrence);
}

bool MailText::HasAttachments() const {
    return istartsWith(GetHeader("Content-Type", 0), "MULTIPART/MIXED");
}

}  // namespace viv
