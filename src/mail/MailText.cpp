#include "mail/MailText.h"

#include <cstring>

#include "base/Strings.h"

namespace viv {

namespace {

bool isFoldBlank(char c) { return c == ' ' || c == '\t'; }
bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// True when a header line named `name` followed by ":" starts at `pos`.
bool nameAt(std::string_view header, size_t pos, std::string_view name) {
    if (header.size() - pos <= name.size()) return false;
    if (header[pos + name.size()] != ':') return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (asciiUpper(header[pos + i]) != asciiUpper(name[i])) return false;
    return true;
}

// Start of the value of the occurrence-th header `name`, or npos.
size_t findValueStart(std::string_view header, std::string_view name, int occurrence) {
    size_t line = 0;
    int seen = 0;
    while (line < header.size()) {
        if (nameAt(header, line, name)) {
            if (seen == occurrence) return line + name.size() + 1;
            ++seen;
        }
        const void* nl = std::memchr(header.data() + line, '\n', header.size() - line);
        if (!nl) break;
        line = static_cast<size_t>(static_cast<const char*>(nl) - header.data()) + 1;
    }
    return std::string_view::npos;
}

// End of a value starting at `start`: the first line break not followed by a
// blank or tab, or the end of the header.
size_t findValueEnd(std::string_view h, size_t start) {
    size_t i = start;
    while (i < h.size()) {
        const void* nl = std::memchr(h.data() + i, '\n', h.size() - i);
        if (!nl) return h.size();
        size_t p = static_cast<size_t>(static_cast<const char*>(nl) - h.data());
        if (p + 1 >= h.size() || !isFoldBlank(h[p + 1])) return (p > start && h[p - 1] == '\r') ? p - 1 : p;
        i = p + 1;
    }
    return h.size();
}

// Joins folded lines: each line break (CR LF or LF) with the white space after
// it becomes one blank, or nothing when an encoded word follows and the value
// ends with one (so that a word split across lines is rejoined).
std::string unfold(std::string_view v) {
    std::string out;
    out.reserve(v.size());
    std::string_view tail = trimView(v);
    const bool endsWithWord = tail.size() >= 2 && tail.substr(tail.size() - 2) == "?=";
    size_t i = 0;
    while (i < v.size()) {
        const void* nl = std::memchr(v.data() + i, '\n', v.size() - i);
        if (!nl) {
            out.append(v.substr(i));
            break;
        }
        size_t p = static_cast<size_t>(static_cast<const char*>(nl) - v.data());
        size_t cut = (p > i && v[p - 1] == '\r') ? p - 1 : p;
        out.append(v.substr(i, cut - i));
        size_t next = p + 1;
        while (next < v.size() && isWhite(v[next])) ++next;
        std::string_view rest = v.substr(next);
        if (!(endsWithWord && rest.size() >= 2 && rest[0] == '=' && rest[1] == '?')) out.push_back(' ');
        i = next;
    }
    return out;
}

std::string trimmedCopy(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && isWhite(s[b])) ++b;
    while (e > b && isWhite(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

}  // namespace

std::string_view headerPartOf(std::string_view text) {
    size_t p = text.find("\r\n\r\n");
    if (p != std::string_view::npos) return text.substr(0, p + 1);
    p = text.find("\n\n");
    if (p != std::string_view::npos) return text.substr(0, p + 1);
    return text;
}

std::string headerValue(std::string_view header, std::string_view name, int occurrence) {
    if (occurrence < 0) return {};
    size_t start = findValueStart(header, name, occurrence);
    if (start == std::string_view::npos) return {};
    if (start < header.size() && header[start] == ' ') ++start;
    size_t end = findValueEnd(header, start);
    std::string_view raw = header.substr(start, end - start);
    if (raw.find('\n') == std::string_view::npos) return trimmedCopy(raw);
    return trimmedCopy(unfold(raw));
}

std::string_view MailText::headerView() const { return headerPartOf(text()); }

std::string MailText::HeaderPart() const { return std::string(headerView()); }

std::string MailText::GetHeader(std::string_view name, int occurrence) const {
    return headerValue(headerView(), name, occurrence);
}

bool MailText::HasAttachments() const { return istartsWith(GetHeader("Content-Type", 0), "MULTIPART/MIXED"); }

}  // namespace viv
