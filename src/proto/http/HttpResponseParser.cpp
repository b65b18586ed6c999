/*
 * Parses a response incrementally. feed appends the bytes to buf_ and runs consume, a loop over
 * phases that takes lines or body bytes starting at pos_; afterwards the consumed prefix is
 * dropped, so buf_ keeps only the unread tail. After the status line and headers, headersDone
 * chooses the framing (none, Content-Length, chunked, or up to the close) and sets the next phase.
 * Chunked bodies cycle through size line, data and trailing CRLF until a zero size leads to the
 * trailer. finish, called once the peer has closed, settles whatever phase is left; once state_
 * leaves Incomplete it never changes again.
 */
#include "proto/http/HttpResponseParser.h"

#include "base/Strings.h"

namespace viv::http {

namespace {
// Longest pending line without an LF that is tolerated: 64 KiB.
constexpr size_t kMaxLine = 64u << 10;

}  // namespace

const std::string* HttpResponseParser::header(std::string_view name) const {
    for (const auto& h : headers_)
        if (iequals(h.name, name))
            return &h.value;
    return nullptr;
}

HttpResponseParser::State HttpResponseParser::fail(std::string text) {
    state_ = State::Failed;
    error_ = std::move(text);
    return state_;
}

// Used when an interim 100 ends; headerBytes_ and interim_ are kept, so their limits cover all
// responses of the stream together.
void HttpResponseParser::resetResponse() {
    status_ = -1;
    statusLine_.clear();
    headers_.clear();
    body_.clear();
    chunked_ = haveLength_ = false;
    remaining_ = 0;
}

// One line from the buffer, without its LF and a CR before it. False when no
// whole line is there yet.
bool HttpResponseParser::takeLine(std::string& line) {
    // A bare LF also ends a line, and only one CR before it is stripped; end > pos_ keeps an empty
    // line from stepping back before its start.
    size_t lf = buf_.find('\n', pos_);
    if (lf == std::string::npos)
        return false;
    size_t end = lf;
    if (end > pos_ && buf_[end - 1] == '\r')
        --end;
    line.assign(buf_, pos_, end - pos_);
    pos_ = lf + 1;
    return true;
}

HttpResponseParser::State HttpResponseParser::parseStatusLine(const std::string& line) {
    // The line is trimmed before the checks. For "HTTP/1.1 200 OK" the code is the text between
    // the first and second space, "200"; a line with no reason phrase, "HTTP/1.1 200", is accepted
    // because the code then runs to the end.
    statusLine_ = std::string(trimView(line));
    if (!statusLine_.starts_with("HTTP/"))
        return fail("no status line");
    size_t sp = statusLine_.find(' ');
    if (sp == std::string::npos)
        return fail("no status code");
    std::string_view rest = std::string_view(statusLine_).substr(sp + 1);
    size_t end = rest.find(' ');
    std::string_view code = rest.substr(0, end);
    // Exactly three digits and at least 100, so the status is always in 100..999.
    if (code.size() != 3)
        return fail("bad status code");
    int n = 0;
    for (char c : code) {
        if (c < '0' || c > '9')
            return fail("bad status code");
        n = n * 10 + (c - '0');
    }
    if (n < 100)
        return fail("bad status code");
    status_ = n;
    phase_ = Phase::Headers;
    return State::Incomplete;
}

HttpResponseParser::State HttpResponseParser::headersDone() {
    // Only 100 is skipped; another 1xx such as 101 is treated as the final response and ends
    // without a body (see noBody below). The 17th interim response fails.
    if (status_ == 100) {
        if (++interim_ > kMaxInterim)
            return fail("too many interim responses");
        resetResponse();
        phase_ = Phase::StatusLine;
        return State::Incomplete;
    }
    // "chunked" anywhere in the value, case ignored, selects chunked coding, and then any
    // Content-Length is not consulted.
    if (const std::string* te = header("Transfer-Encoding"); te && ifind(*te, "chunked") != std::string::npos)
        chunked_ = true;
    if (!chunked_) {
        if (const std::string* cl = header("Content-Length")) {
            // Only the first Content-Length header counts; a negative value, one that does not
            // parse, or one over 64 MiB fails here, before any body byte is read.
            auto n = parseInt64(trimView(*cl));
            if (!n || *n < 0)
                return fail("bad Content-Length");
            if (static_cast<uint64_t>(*n) > kMaxBody)
                return fail("response too large");
            haveLength_ = true;
            remaining_ = static_cast<uint64_t>(*n);
        }
    }
    // For example, a HEAD reply with "Content-Length: 500" is Done right after its blank line.
    bool noBody = head_ || status_ == 204 || status_ == 304 || (status_ >= 100 && status_ < 200);
    if (noBody || (haveLength_ && remaining_ == 0)) {
        phase_ = Phase::Finished;
        state_ = State::Done;
        return state_;
    }
    // Without chunked coding or a length, Body reads until finish() is called on close.
    phase_ = chunked_ ? Phase::ChunkSize : Phase::Body;
    return State::Incomplete;
}

HttpResponseParser::State HttpResponseParser::feed(std::string_view bytes) {
    if (state_ != State::Incomplete)
        return state_;
    // Once Done or Failed, feed returned above, so later bytes are never buffered.
    buf_.append(bytes);
    State s = consume();
    // Drops what consume used, so pos_ is always 0 between calls.
    buf_.erase(0, pos_);
    pos_ = 0;
    return s;
}

HttpResponseParser::State HttpResponseParser::consume() {
    std::string line;
    for (;;) {
        switch (phase_) {
            case Phase::StatusLine:
            case Phase::Headers: {
                if (!takeLine(line)) {
                    // No LF yet and more than 64 KiB pending: the line can no longer fit.
                    if (unread() > kMaxLine)
                        return fail("header line too long");
                    return state_;
                }
                // Two bytes are counted for the line end even when it was a bare LF.
                headerBytes_ += line.size() + 2;
                if (headerBytes_ > kMaxHeaderBytes)
                    return fail("header too large");
                if (phase_ == Phase::StatusLine) {
                    if (parseStatusLine(line) == State::Failed)
                        return state_;
                    break;
                }
                if (line.empty()) {
                    if (headersDone() != State::Incomplete)
                        return state_;
                    break;
                }
                // A line without a colon is kept as a header whose name is the whole trimmed line
                // and whose value is empty.
                std::string_view l = trimView(line);
                size_t colon = l.find(':');
                HeaderField f;
                f.name = std::string(trimView(l.substr(0, colon)));
                if (colon != std::string_view::npos)
                    f.value = std::string(trimView(l.substr(colon + 1)));
                headers_.push_back(std::move(f));
                break;
            }
            case Phase::Body: {
                if (haveLength_) {
                    // Bytes beyond Content-Length stay in buf_ and are ignored once Done.
                    size_t take = static_cast<size_t>(std::min<uint64_t>(remaining_, unread()));
                    body_.append(buf_, pos_, take);
                    pos_ += take;
                    remaining_ -= take;
                    if (remaining_ == 0) {
                        phase_ = Phase::Finished;
                        state_ = State::Done;
                    }
                    return state_;
                }
                // A body running to the close is capped at kMaxBody (64 MiB) in total.
                if (body_.size() + unread() > kMaxBody)
                    return fail("response too large");
                body_.append(buf_, pos_, unread());
                pos_ = buf_.size();
                return state_;
            }
            case Phase::ChunkSize: {
                if (!takeLine(line)) {
                    if (unread() > kMaxLine)
                        return fail("chunk size line too long");
                    return state_;
                }
                uint64_t size = 0;
                size_t i = 0;
                // Digits stop at the first non-hex character, so a chunk extension after ";" is
                // ignored. A 16th digit fails; 15 digits stay below 2^60, so size never overflows.
                for (; i < line.size() && hexDigitValue(line[i]) >= 0; ++i) {
                    if (i >= 15)
                        return fail("chunk size too large");
                    size = size * 16 + static_cast<uint64_t>(hexDigitValue(line[i]));
                }
                if (i == 0)
                    return fail("bad chunk size");
                // The cap applies to the sum of all chunks, not to each chunk alone.
                if (size > kMaxBody || body_.size() + size > kMaxBody)
                    return fail("response too large");
                if (size == 0) {
                    phase_ = Phase::Trailer;
                } else {
                    remaining_ = size;
                    phase_ = Phase::ChunkData;
                }
                break;
            }
            case Phase::ChunkData: {
                size_t take = static_cast<size_t>(std::min<uint64_t>(remaining_, unread()));
                body_.append(buf_, pos_, take);
                pos_ += take;
                remaining_ -= take;
                if (remaining_ > 0)
                    return state_;
                phase_ = Phase::ChunkDataEnd;
                break;
            }
            case Phase::ChunkDataEnd: {
                if (!takeLine(line)) {
                    // More than two bytes without an LF cannot be the CRLF that must follow the
                    // chunk data.
                    if (unread() > 2)
                        return fail("chunk not followed by CRLF");
                    return state_;
                }
                if (!line.empty())
                    return fail("chunk not followed by CRLF");
                phase_ = Phase::ChunkSize;
                break;
            }
            case Phase::Trailer: {
                if (!takeLine(line)) {
                    if (unread() > kMaxLine)
                        return fail("trailer line too long");
                    return state_;
                }
                // Trailer lines count against the same header budget; their contents are
                // discarded.
                headerBytes_ += line.size() + 2;
                if (headerBytes_ > kMaxHeaderBytes)
                    return fail("trailer too large");
                if (line.empty()) {
                    phase_ = Phase::Finished;
                    state_ = State::Done;
                    return state_;
                }
                break;
            }
            case Phase::Finished:
                return state_;
        }
    }
}

HttpResponseParser::State HttpResponseParser::finish() {
    if (state_ != State::Incomplete)
        return state_;
    switch (phase_) {
        case Phase::StatusLine:
            // Nothing was received at all, not even an interim response.
            if (status_ < 0 && buf_.empty() && interim_ == 0)
                return fail("no response");
            // A last line without LF is parsed as the status line; on success the response is Done
            // with no headers and an empty body, e.g. "HTTP/1.1 200 OK" followed by a close.
            if (!buf_.empty()) {
                std::string last = buf_;
                buf_.clear();
                if (parseStatusLine(last) == State::Failed)
                    return state_;
                break;
            }
            return fail("no response");
        case Phase::Headers:
            if (!buf_.empty()) {
                // Ends the unfinished last line. If it was a header the phase stays Headers and
                // the response counts as complete; if it was the blank line, headersDone may move
                // on to Body, which the recursive finish then settles.
                if (feed("\n") != State::Incomplete)
                    return state_;
                if (phase_ != Phase::Headers)
                    return finish();
            }
            break;
        // A body read up to the close ends normally here; only a declared length that was not
        // reached fails.
        case Phase::Body:
            if (haveLength_ && remaining_ > 0)
                return fail("body shorter than Content-Length");
            break;
        case Phase::Trailer:
            break;  // the last chunk came; a missing blank line after it is harmless
        // Every chunk phase other than Trailer means the chunked body was cut off.
        default:
            return fail("chunked body cut short");
    }
    // The stream ended after an interim 100 and before its final response.
    if (status_ == 100)
        return fail("no final response");
    phase_ = Phase::Finished;
    state_ = State::Done;
    return state_;
}

}  // namespace viv::http
