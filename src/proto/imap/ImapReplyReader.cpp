/*
 * Parses replies incrementally as the driver feeds bytes. expectLine reads a single line such as
 * the greeting; expectTagged reads untagged responses until the line that starts with the tag.
 * next is called repeatedly and returns kNeedMore until a whole line or literal is buffered, kItem
 * when done, and kError after fail. Each untagged response, meaning its text lines joined plus its
 * literals, goes to the sink as soon as it is complete. Size limits are checked as bytes arrive,
 * so an oversized reply fails before it is held.
 */
#include "proto/imap/ImapReplyReader.h"

#include <algorithm>
#include <cstdint>

#include "base/CheckError.h"
#include "base/Strings.h"

namespace viv {

namespace {
Error tooLarge(const char* what, size_t cap) {
    return makeError(kErrOperation, format("%s larger than %zu bytes", what, cap), ErrorKind::Malformed);
}
}  // namespace

bool ImapReply::ok() const {
    size_t sp = tagged.find(' ');
    if (sp == std::string::npos)
        return false;
    std::string_view rest = std::string_view(tagged).substr(sp + 1);
    // The word after the first blank must be OK in any case, standing alone or followed by a blank
    // or CR: "A001 OK done" passes, while "A001 OKAY" and "A001 NO" do not.
    return istartsWith(rest, "OK") && (rest.size() == 2 || rest[2] == ' ' || rest[2] == '\r');
}

void ImapReplyReader::expectLine() {
    buffer_.beginReply();
    phase_ = Phase::kLine;
    scanned_ = 0;
    line_.clear();
    error_ = Error{};
}

void ImapReplyReader::expectTagged(std::string tag, const ImapLimits& limits, ResponseSink sink) {
    buffer_.beginReply();
    phase_ = Phase::kLines;
    tag_ = std::move(tag);
    limits_ = limits;
    sink_ = std::move(sink);
    scanned_ = 0;
    // A response left partial by an earlier, abandoned reply is dropped here.
    current_ = ImapResponse{};
    responseBytes_ = 0;
    inResponse_ = false;
    line_.clear();
    error_ = Error{};
}

net::ReadStep ImapReplyReader::fail(Error error) {
    error_ = std::move(error);
    abandon();
    phase_ = Phase::kDone;
    return net::ReadStep::kError;
}

net::ReadStep ImapReplyReader::next() {
    if (phase_ == Phase::kLine) {
        size_t nl = buffer_.findLineEnd(scanned_);
        if (nl == std::string::npos) {
            // scanned_ remembers how far the buffer was searched, so a later call does not rescan
            // bytes already seen.
            scanned_ = buffer_.rest().size();
            return net::ReadStep::kNeedMore;
        }
        line_ = std::string(net::lineBefore(buffer_.rest(), nl));
        buffer_.take(nl + 1);
        phase_ = Phase::kDone;
        return net::ReadStep::kItem;
    }
    // Once done, further calls keep answering kItem without touching the buffer.
    if (phase_ == Phase::kDone)
        return net::ReadStep::kItem;
    return lines();
}

net::ReadStep ImapReplyReader::lines() {
    for (;;) {
        if (phase_ == Phase::kLiteral) {
            // The literal goes straight from the buffer into its own string
            // (at most literalKeep of it), so it is never held twice.
            if (literalNeed_ > 0) {
                std::string_view rest = buffer_.rest();
                size_t n = std::min(rest.size(), literalNeed_);
                if (n == 0)
                    return net::ReadStep::kNeedMore;
                // Bytes beyond literalKeep are still taken from the buffer, so the stream stays in
                // step. For example, a {5000} literal with literalKeep 1000 stores 1000 bytes and
                // skips 4000.
                if (literal_.size() < limits_.literalKeep)
                    literal_.append(rest.substr(0, std::min(n, limits_.literalKeep - literal_.size())));
                buffer_.take(n);
                literalNeed_ -= n;
                if (literalNeed_ > 0)
                    return net::ReadStep::kNeedMore;
            }
            // An empty literal "{0}" comes straight here and adds an empty string.
            current_.literals.push_back(std::move(literal_));
            literal_.clear();
            phase_ = Phase::kLines;
            scanned_ = 0;
        }
        size_t nl = buffer_.findLineEnd(scanned_);
        if (nl == std::string::npos)
            break;
        std::string_view text = net::lineBefore(buffer_.rest(), nl);
        // The tag must be followed by a blank, so "A0011 OK" is not taken as the reply to A001;
        // text that continues a response after a literal is never taken as the tagged line.
        if (!inResponse_ && text.size() > tag_.size() && text.substr(0, tag_.size()) == tag_ &&
            text[tag_.size()] == ' ') {
            line_ = std::string(text);
            buffer_.take(nl + 1);
            phase_ = Phase::kDone;
            return net::ReadStep::kItem;
        }
        // A literal announced at the line's end: "{n}" (or "{n+}").
        size_t literal = 0;
        bool hasLiteral = false;
        if (!text.empty() && text.back() == '}') {
            size_t open = text.rfind('{');
            if (open != std::string_view::npos) {
                std::string_view digits = text.substr(open + 1, text.size() - open - 2);
                if (!digits.empty() && digits.back() == '+')
                    digits.remove_suffix(1);
                // The limit of 19 digits keeps n within uint64_t. "* 3 FETCH (BODY[] {1234}"
                // announces 1234 bytes, and "{1234+}" is read the same way.
                if (!digits.empty() && digits.size() <= 19 &&
                    digits.find_first_not_of("0123456789") == std::string_view::npos) {
                    uint64_t n = 0;
                    for (char c : digits) n = n * 10 + static_cast<uint64_t>(c - '0');
                    // The announced size is checked before any of it is read, so a huge claim
                    // fails at once.
                    if (n > limits_.response || n > limits_.total)
                        return fail(tooLarge("reply", std::min(limits_.response, limits_.total)));
                    literal = static_cast<size_t>(n);
                    hasLiteral = true;
                }
            }
        }
        // responseBytes_ sums the text lines and announced literals of one response across its
        // lines.
        responseBytes_ += text.size();
        if (responseBytes_ + literal > limits_.response)
            return fail(tooLarge("response", limits_.response));
        // Lines are joined without their line ends, so the text before and after a literal runs
        // together.
        current_.text.append(text);
        buffer_.take(nl + 1);
        scanned_ = 0;
        if (!hasLiteral) {
            // A line without a literal ends the response: it goes to the sink, and the counters
            // start again for the next one.
            sink_(current_);
            current_ = ImapResponse{};
            responseBytes_ = 0;
            inResponse_ = false;
            continue;
        }
        // The text after the literal continues the same response; it cannot
        // be taken for the tagged line because inResponse_ is set.
        inResponse_ = true;
        responseBytes_ += literal;
        literalNeed_ = literal;
        literal_.clear();
        phase_ = Phase::kLiteral;
    }
    // No complete line is buffered at this point. The total cap covers every byte of this reply,
    // and the second check stops a line that never ends from growing past the per-response cap.
    if (buffer_.replyBytes() >= limits_.total)
        return fail(tooLarge("reply", limits_.total));
    if (responseBytes_ + buffer_.rest().size() > limits_.response)
        return fail(tooLarge("response", limits_.response));
    // The next search starts at the bytes that have not been looked at yet.
    scanned_ = buffer_.rest().size();
    return net::ReadStep::kNeedMore;
}

}  // namespace viv
