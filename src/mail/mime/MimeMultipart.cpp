#include "mail/mime/MimeMultipart.h"

#include <string.h>

#include <string>

namespace viv::mime {

namespace {

struct Delimiter {
    size_t lineStart;  // where the line break before it (or the delimiter) starts
    size_t next;       // first byte after the delimiter line
    bool closing;
};

// The next delimiter line at or after `from`; lineStart is npos when none.
Delimiter findDelimiter(std::string_view body, std::string_view marker, size_t from) {
    size_t pos = from;
    while (true) {
        if (pos >= body.size())
            return {std::string_view::npos, 0, false};
        // memmem is linear even for long, repetitive boundaries.
        const void* found = ::memmem(body.data() + pos, body.size() - pos, marker.data(), marker.size());
        if (!found)
            return {std::string_view::npos, 0, false};
        size_t hit = static_cast<size_t>(static_cast<const char*>(found) - body.data());
        pos = hit + 1;
        if (hit > 0 && body[hit - 1] != '\n')
            continue;
        size_t after = hit + marker.size();
        bool closing = body.substr(after, 2) == "--";
        size_t p = closing ? after + 2 : after;
        while (p < body.size() && (body[p] == ' ' || body[p] == '\t')) ++p;
        if (p < body.size() && body[p] != '\r' && body[p] != '\n' && !closing)
            continue;
        // A closing delimiter may be followed by anything on its line.
        while (p < body.size() && body[p] != '\n') ++p;
        size_t next = p < body.size() ? p + 1 : p;
        size_t lineStart = hit;
        if (lineStart > 0 && body[lineStart - 1] == '\n') {
            --lineStart;
            if (lineStart > 0 && body[lineStart - 1] == '\r')
                --lineStart;
        }
        return {lineStart, next, closing};
    }
}

}  // namespace

MultipartSplit splitMultipart(std::string_view body, std::string_view boundary) {
    MultipartSplit split;
    std::string marker = "--" + std::string(boundary);
    Delimiter d = findDelimiter(body, marker, 0);
    if (d.lineStart == std::string_view::npos)
        return split;
    split.preamble = body.substr(0, d.lineStart);
    while (!d.closing) {
        size_t start = d.next;
        Delimiter n = findDelimiter(body, marker, start);
        if (n.lineStart == std::string_view::npos) {
            split.parts.push_back(body.substr(start));
            break;
        }
        // A delimiter right at the part's start has no line break of its own before it.
        size_t end = n.lineStart < start ? start : n.lineStart;
        split.parts.push_back(body.substr(start, end - start));
        d = n;
    }
    return split;
}

}  // namespace viv::mime
