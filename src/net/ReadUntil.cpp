/*
 * Reads POP3 and IMAP replies from a Stream into one buffer, whose unparsed bytes begin at start_.
 * Each reply starts its counts through begin(), which line() and the streaming imap() call. It
 * then finds line ends with findLineEnd, consumes bytes with take, and calls fill whenever it
 * needs more. fill checks the stop flag, the reply cap, the low-speed limit and the silence limit
 * between waits of at most 250 ms. Any failure goes through fail(), which saves up to 64 KiB of
 * the reply as lastResponse_ and drops the buffer. Bytes past the end of a reply stay in buf_ for
 * the next call.
 */
#include "net/ReadUntil.h"

#include <cstring>

#include "base/CheckError.h"
#include "base/Strings.h"
#include "net/NetReasons.h"

namespace viv::net {

namespace {
constexpr size_t kChunk = 64 * 1024;
constexpr size_t kKeptResponse = 64 * 1024;
constexpr int kWaitMs = 250;

// The end > begin test keeps the CR check inside this line. For "\r\n" the CR is trimmed and the
// text is empty; for an empty range, the byte before begin belongs to the previous line and is not
// looked at.
std::string_view lineText(std::string_view buf, size_t begin, size_t nl) {
    size_t end = nl;
    if (end > begin && buf[end - 1] == '\r')
        --end;
    return buf.substr(begin, end - begin);
}

Error tooLarge(const char* what, size_t cap) {
    return makeError(kErrOperation, format("%s larger than %zu bytes", what, cap));
}

std::string tooSlowReason(const LowSpeedSettings& s) {
    return format("too slow: fewer than %zu bytes in %g s", s.minBytes,
                  static_cast<double>(s.window.count()) / 1000.0);
}

// Appends data bytes to a body that keeps at most `keep` of them. Once the
// limit is passed the body is cut back to its last whole line and every
// later byte is only counted.
void keepData(Pop3Reply& reply, std::string_view data, size_t keep, bool& dropping) {
    // Example: body "a\nbc", keep 5 and data "de" make 6 > 5. The body is cut back to "a\n", the
    // partial "bc" counts 2 as dropped, and "de" adds 2 more, so dropped becomes 4.
    if (!dropping && reply.body.size() + data.size() > keep) {
        dropping = true;
        size_t nl = reply.body.rfind('\n');
        size_t kept = nl == std::string::npos ? 0 : nl + 1;
        reply.dropped += reply.body.size() - kept;
        reply.body.resize(kept);
    }
    if (dropping)
        reply.dropped += data.size();
    else
        reply.body.append(data);
}
}  // namespace

// The status word follows the first blank and is compared without regard to case, but it must be
// exactly OK. "A1 ok done" passes and "A1 OKAY" fails. A line with no blank has no status word and
// is never OK.
bool ImapReply::ok() const {
    size_t sp = tagged.find(' ');
    if (sp == std::string::npos)
        return false;
    std::string_view rest = std::string_view(tagged).substr(sp + 1);
    return istartsWith(rest, "OK") && (rest.size() == 2 || rest[2] == ' ' || rest[2] == '\r');
}

void ReadUntil::setStream(Stream* stream) {
    stream_ = stream;
    buf_.clear();
    start_ = 0;
}

// buf_ and start_ are left alone. Bytes already received after the previous reply therefore count
// toward this reply through replyBytes().
void ReadUntil::begin() {
    taken_ = 0;
    head_.clear();
    speedStarted_ = false;
}

// upTo is an absolute index into buf_, not a count. head_ collects the first 64 KiB of the reply
// for fail().
void ReadUntil::take(size_t upTo) {
    if (head_.size() < kKeptResponse)
        head_.append(buf_, start_, std::min(upTo - start_, kKeptResponse - head_.size()));
    taken_ += upTo - start_;
    start_ = upTo;
    if (start_ == buf_.size()) {
        // A long line or literal may have grown the buffer far beyond a
        // chunk; do not keep that memory for the rest of the session.
        if (buf_.capacity() > 4 * kChunk)
            std::string().swap(buf_);
        buf_.clear();
        start_ = 0;
    } else if (start_ > kChunk && start_ > buf_.size() / 2) {
        // The consumed prefix is erased only once it is over 64 KiB and more than half the buffer.
        // Each erase therefore moves fewer bytes than it frees, which keeps copying linear in the
        // reply size.
        buf_.erase(0, start_);
        start_ = 0;
    }
}

Error ReadUntil::fail(Error error) {
    // lastResponse_ becomes the parsed head followed by the unparsed bytes, up to 64 KiB in all.
    lastResponse_ = head_;
    if (lastResponse_.size() < kKeptResponse)
        lastResponse_.append(buf_, start_, kKeptResponse - lastResponse_.size());
    // What is left belongs to a reply we gave up on: the connection is no
    // longer in step, so nothing of it is kept for the next reply.
    buf_.clear();
    start_ = 0;
    return error;
}

Status ReadUntil::fill(size_t cap) {
    if (!stream_)
        return makeError(kErrConnect, "not connected");
    ActivityTimer timer;
    // The loop returns as soon as any bytes arrive. Receives that bring nothing loop back, so the
    // stop flag and the limits are checked every wait.
    for (;;) {
        if (stop_ && stop_->load())
            return makeError(kErrOperation, "stopped");
        size_t have = replyBytes();
        if (have >= cap)
            return tooLarge("reply", cap);
        // Example: with cap 8 MiB and have 100 bytes below it, want is 100. A receive never pushes
        // the reply past the cap, and the next fill then fails on have >= cap.
        size_t want = cap - have < kChunk ? cap - have : kChunk;
        size_t old = buf_.size();
        // std::string grows geometrically, so repeated fills stay linear.
        buf_.resize(old + want);
        Result<size_t> got = stream_->receiveSome(buf_.data() + old, want, kWaitMs);
        if (!got) {
            // On error the buffer shrinks back to its received bytes, so no unfilled space is ever
            // parsed.
            buf_.resize(old);
            return got.error();
        }
        buf_.resize(old + *got);
        // The low-speed window opens with the reply's first byte, so that a
        // server thinking before it answers is judged by the silence limit.
        LowSpeedLimit::Clock::time_point now = LowSpeedLimit::Clock::now();
        if (*got > 0) {
            if (!speedStarted_) {
                speed_.start(now);
                speedStarted_ = true;
            }
            speed_.add(*got);
        }
        // The speed check comes before the return on data. A trickle that keeps bringing a few
        // bytes still fails instead of looping forever.
        if (speedStarted_ && speed_.tooSlow(now))
            return makeError(kWsaTimedOut, tooSlowReason(speed_.settings()));
        if (*got > 0)
            return Status::success();
        if (timer.elapsed() > timeoutSeconds_)
            return makeError(kWsaTimedOut, silenceReason(timeoutSeconds_));
    }
}

// The result is an absolute index into buf_, not an offset from `from`.
size_t ReadUntil::findLineEnd(size_t from) const {
    if (from >= buf_.size())
        return std::string::npos;
    const void* p = std::memchr(buf_.data() + from, '\n', buf_.size() - from);
    return p ? static_cast<size_t>(static_cast<const char*>(p) - buf_.data()) : std::string::npos;
}

Result<std::string> ReadUntil::line(size_t cap) {
    begin();
    size_t scan = start_;
    for (;;) {
        size_t nl = findLineEnd(scan);
        if (nl != std::string::npos) {
            std::string text(lineText(buf_, start_, nl));
            take(nl + 1);
            return text;
        }
        // The next search starts at the old end of the buffer, so bytes already scanned for '\n'
        // are not scanned again.
        scan = buf_.size();
        Status st = fill(cap);
        if (!st)
            return fail(st.error());
    }
}

Result<Pop3Reply> ReadUntil::pop3(bool multiLine, size_t cap, size_t keep) {
    Pop3Reply reply;
    {
        auto status = line(cap);
        if (!status)
            return status.error();
        reply.status = std::move(*status);
    }
    // line() has already called begin(), so the data lines count toward the same cap. A negative
    // status is kept whole as lastResponse_ and becomes the error text.
    if (!istartsWith(reply.status, "+OK")) {
        lastResponse_ = reply.status;
        return makeError(kWsaProtocolNotSupported, reply.status);
    }
    if (!multiLine)
        return reply;
    // lineStart says whether start_ is at the start of a data line. Only there is a leading dot
    // special.
    bool lineStart = true;
    bool dropping = false;
    for (;;) {
        while (start_ < buf_.size()) {
            if (lineStart) {
                if (buf_[start_] == '.') {
                    // "." alone on a line ends the reply; any other line
                    // starting with a dot has had one added (byte-stuffing).
                    size_t avail = buf_.size() - start_;
                    // Too few bytes to decide whether the dot is the terminator. Example: ".\r"
                    // with avail 2 breaks out to fill and tries again.
                    if (avail < 2)
                        break;
                    char next = buf_[start_ + 1];
                    if (next == '\n') {
                        take(start_ + 2);
                        return reply;
                    }
                    if (next == '\r') {
                        if (avail < 3)
                            break;
                        if (buf_[start_ + 2] == '\n') {
                            take(start_ + 3);
                            return reply;
                        }
                    }
                    // Any other line starting with a dot loses that dot, so ".." becomes ".".
                    take(start_ + 1);
                }
                lineStart = false;
            }
            // A line with no '\n' yet is copied into the body at once and lineStart turns false.
            // Partial lines are never held in the buffer.
            size_t nl = findLineEnd(start_);
            size_t end = nl == std::string::npos ? buf_.size() : nl + 1;
            keepData(reply, std::string_view(buf_).substr(start_, end - start_), keep, dropping);
            take(end);
            lineStart = nl != std::string::npos;
        }
        Status st = fill(cap);
        if (!st)
            return fail(st.error());
    }
}

Result<std::string> ReadUntil::pop3Lines(size_t cap, size_t lineCap, const LineSink& sink) {
    // line() also runs begin() for this reply.
    auto status = line(cap);
    if (!status)
        return status.error();
    if (!istartsWith(*status, "+OK")) {
        lastResponse_ = *status;
        return makeError(kWsaProtocolNotSupported, *status);
    }
    size_t scan = start_;
    for (;;) {
        size_t nl;
        while ((nl = findLineEnd(scan)) != std::string::npos) {
            std::string_view text = lineText(buf_, start_, nl);
            // text excludes the CR, so a full line may hold lineCap bytes plus CRLF. The
            // unfinished-tail check below allows for this. With lineCap 4096, a tail of 4099 bytes
            // with no '\n' fails without waiting for its end.
            if (text.size() > lineCap)
                return fail(tooLarge("line", lineCap));
            if (text == ".") {
                take(nl + 1);
                return status;
            }
            if (!text.empty() && text[0] == '.')
                text.remove_prefix(1);  // undo the byte-stuffing
            // The line is taken only after the sink accepts it. A sink error goes through fail(),
            // which drops the buffer, and the stuffing has already been undone.
            Status taken = sink(text);
            if (!taken)
                return fail(taken.error());
            take(nl + 1);
            scan = start_;
        }
        // Room for the line end after the longest line.
        if (buf_.size() - start_ > lineCap + 2)
            return fail(tooLarge("line", lineCap));
        scan = buf_.size();
        Status st = fill(cap);
        if (!st)
            return fail(st.error());
    }
}

Result<ImapReply> ReadUntil::imap(std::string_view tag, size_t cap) {
    ImapReply reply;
    // All three limits are the one cap, and the untagged responses are collected in order.
    auto tagged = imap(tag, ImapLimits{cap, cap, cap},
                       [&reply](ImapResponse& r) { reply.untagged.push_back(std::move(r)); });
    if (!tagged)
        return tagged.error();
    reply.tagged = std::move(*tagged);
    return reply;
}

Result<std::string> ReadUntil::imap(std::string_view tag, const ImapLimits& limits,
                                    const ResponseSink& sink) {
    begin();
    ImapResponse current;
    size_t responseBytes = 0;  // text and literals of `current` so far
    bool inResponse = false;
    size_t scan = start_;
    for (;;) {
        size_t nl;
        while ((nl = findLineEnd(scan)) != std::string::npos) {
            std::string_view text = lineText(buf_, start_, nl);
            // A tagged line is recognised only between responses and only when the tag is followed
            // by a blank. For tag "A1", "A10 OK" does not match.
            if (!inResponse && text.size() > tag.size() && text.substr(0, tag.size()) == tag &&
                text[tag.size()] == ' ') {
                std::string tagged(text);
                take(nl + 1);
                return tagged;
            }
            // A literal announced at the line's end: "{n}" (or "{n+}").
            size_t literal = 0;
            bool hasLiteral = false;
            if (!text.empty() && text.back() == '}') {
                size_t open = text.rfind('{');
                if (open != std::string_view::npos) {
                    // For "{12}" at the start, the digits are "12". "{12+}" strips the '+'. "{}"
                    // or non-digits leave the line as plain text with no literal.
                    std::string_view digits = text.substr(open + 1, text.size() - open - 2);
                    if (!digits.empty() && digits.back() == '+')
                        digits.remove_suffix(1);
                    // At most 19 digits keeps n * 10 + digit within uint64_t. The size is checked
                    // against the limits before any byte of the literal is read.
                    if (!digits.empty() && digits.size() <= 19 &&
                        digits.find_first_not_of("0123456789") == std::string_view::npos) {
                        uint64_t n = 0;
                        for (char c : digits) n = n * 10 + static_cast<uint64_t>(c - '0');
                        if (n > limits.response || n > limits.total)
                            return fail(tooLarge("reply", std::min(limits.response, limits.total)));
                        literal = static_cast<size_t>(n);
                        hasLiteral = true;
                    }
                }
            }
            responseBytes += text.size();
            // The announced literal counts before it arrives, so an oversized response fails
            // early.
            if (responseBytes + literal > limits.response)
                return fail(tooLarge("response", limits.response));
            current.text.append(text);
            take(nl + 1);
            // A line with no literal ends the response. It goes to the sink, and a fresh response
            // starts.
            if (!hasLiteral) {
                sink(current);
                current = ImapResponse{};
                responseBytes = 0;
                inResponse = false;
                scan = start_;
                continue;
            }
            // The literal goes straight from the buffer into its own string
            // (at most literalKeep of it), so it is never held twice. The
            // text after it continues the same response; it cannot be taken
            // for the tagged line because inResponse is set.
            inResponse = true;
            responseBytes += literal;
            std::string bytes;
            size_t need = literal;
            while (need > 0) {
                size_t n = std::min(buf_.size() - start_, need);
                // Once the buffer is empty, fill is held to the total cap, which still counts the
                // literal bytes that are dropped.
                if (n == 0) {
                    Status st = fill(limits.total);
                    if (!st)
                        return fail(st.error());
                    continue;
                }
                // Bytes beyond literalKeep are taken and counted but not stored.
                if (bytes.size() < limits.literalKeep)
                    bytes.append(buf_, start_, std::min(n, limits.literalKeep - bytes.size()));
                take(start_ + n);
                need -= n;
            }
            current.literals.push_back(std::move(bytes));
            // The text after a literal continues the same response, so scanning resumes at start_.
            scan = start_;
        }
        // Before waiting for more, both the whole reply and the current response, with its waiting
        // bytes, must stay under their limits.
        if (replyBytes() >= limits.total)
            return fail(tooLarge("reply", limits.total));
        if (responseBytes + (buf_.size() - start_) > limits.response)
            return fail(tooLarge("response", limits.response));
        scan = buf_.size();
        Status st = fill(limits.total);
        if (!st)
            return fail(st.error());
    }
}

}  // namespace viv::net
