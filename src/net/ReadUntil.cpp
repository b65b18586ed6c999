#include "net/ReadUntil.h"

#include <cstring>

#include "base/CheckError.h"
#include "base/Strings.h"
#include "net/ActivityTimer.h"
#include "net/NetReasons.h"

namespace viv::net {

namespace {
constexpr size_t kChunk = 64 * 1024;
constexpr size_t kKeptResponse = 64 * 1024;
constexpr int kWaitMs = 250;

std::string_view lineText(std::string_view buf, size_t begin, size_t nl) {
    size_t end = nl;
    if (end > begin && buf[end - 1] == '\r')
        --end;
    return buf.substr(begin, end - begin);
}
}  // namespace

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

void ReadUntil::consume(size_t upTo) {
    start_ = upTo;
    if (start_ == buf_.size()) {
        buf_.clear();
        start_ = 0;
    } else if (start_ > kChunk && start_ > buf_.size() / 2) {
        buf_.erase(0, start_);
        start_ = 0;
    }
}

Error ReadUntil::fail(size_t replyStart, Error error) {
    size_t n = buf_.size() > replyStart ? buf_.size() - replyStart : 0;
    lastResponse_.assign(buf_, replyStart, n < kKeptResponse ? n : kKeptResponse);
    // What is left belongs to a reply we gave up on: the connection is no
    // longer in step, so nothing of it is kept for the next reply.
    buf_.clear();
    start_ = 0;
    return error;
}

Status ReadUntil::fill(size_t replyStart, size_t cap) {
    if (!stream_)
        return makeError(kErrConnect, "not connected");
    ActivityTimer timer;
    for (;;) {
        if (stop_ && stop_->load())
            return makeError(kErrOperation, "stopped");
        size_t have = buf_.size() - replyStart;
        if (have >= cap)
            return makeError(kErrOperation, format("reply larger than %zu bytes", cap));
        size_t want = cap - have < kChunk ? cap - have : kChunk;
        size_t old = buf_.size();
        // std::string grows geometrically, so repeated fills stay linear.
        buf_.resize(old + want);
        Result<size_t> got = stream_->receiveSome(buf_.data() + old, want, kWaitMs);
        if (!got) {
            buf_.resize(old);
            return got.error();
        }
        buf_.resize(old + *got);
        if (*got > 0)
            return Status::success();
        if (timer.elapsed() > timeoutSeconds_)
            return makeError(kWsaTimedOut, silenceReason(timeoutSeconds_));
    }
}

size_t ReadUntil::findLineEnd(size_t from) const {
    if (from >= buf_.size())
        return std::string::npos;
    const void* p = std::memchr(buf_.data() + from, '\n', buf_.size() - from);
    return p ? static_cast<size_t>(static_cast<const char*>(p) - buf_.data()) : std::string::npos;
}

Result<std::string> ReadUntil::line(size_t cap) {
    const size_t begin = start_;
    size_t scan = begin;
    for (;;) {
        size_t nl = findLineEnd(scan);
        if (nl != std::string::npos) {
            std::string text(lineText(buf_, begin, nl));
            consume(nl + 1);
            return text;
        }
        scan = buf_.size();
        Status st = fill(begin, cap);
        if (!st)
            return fail(begin, st.error());
    }
}

Result<Pop3Reply> ReadUntil::pop3(bool multiLine, size_t cap) {
    const size_t begin = start_;
    Pop3Reply reply;
    size_t scan = begin;  // start of the next line not yet examined
    bool haveStatus = false;
    for (;;) {
        size_t nl;
        while ((nl = findLineEnd(scan)) != std::string::npos) {
            std::string_view text = lineText(buf_, scan, nl);
            if (!haveStatus) {
                haveStatus = true;
                reply.status.assign(text);
                if (!istartsWith(text, "+OK")) {
                    consume(nl + 1);
                    lastResponse_ = reply.status;
                    return makeError(kWsaProtocolNotSupported, reply.status);
                }
                if (!multiLine) {
                    consume(nl + 1);
                    return reply;
                }
            } else if (text == ".") {
                consume(nl + 1);
                return reply;
            } else {
                size_t from = scan;
                if (buf_[from] == '.')
                    ++from;  // undo the byte-stuffing
                reply.body.append(buf_, from, nl + 1 - from);
            }
            scan = nl + 1;
        }
        Status st = fill(begin, cap);
        if (!st)
            return fail(begin, st.error());
    }
}

Result<ImapReply> ReadUntil::imap(std::string_view tag, size_t cap) {
    const size_t begin = start_;
    ImapReply reply;
    ImapResponse current;
    bool inResponse = false;
    size_t scan = begin;
    for (;;) {
        size_t nl;
        while ((nl = findLineEnd(scan)) != std::string::npos) {
            std::string_view text = lineText(buf_, scan, nl);
            if (!inResponse && text.size() > tag.size() && text.substr(0, tag.size()) == tag &&
                text[tag.size()] == ' ') {
                reply.tagged.assign(text);
                consume(nl + 1);
                return reply;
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
                    if (!digits.empty() && digits.size() <= 19 &&
                        digits.find_first_not_of("0123456789") == std::string_view::npos) {
                        uint64_t n = 0;
                        for (char c : digits) n = n * 10 + static_cast<uint64_t>(c - '0');
                        if (n > cap) {
                            return fail(begin,
                                        makeError(kErrOperation, format("reply larger than %zu bytes", cap)));
                        }
                        literal = static_cast<size_t>(n);
                        hasLiteral = true;
                    }
                }
            }
            current.text.append(text);
            if (!hasLiteral) {
                reply.untagged.push_back(std::move(current));
                current = ImapResponse{};
                inResponse = false;
                scan = nl + 1;
                continue;
            }
            // Wait for the whole literal, then continue the same response
            // after it.
            inResponse = true;
            while (buf_.size() - (nl + 1) < literal) {
                Status st = fill(begin, cap);
                if (!st)
                    return fail(begin, st.error());
            }
            current.literals.emplace_back(buf_, nl + 1, literal);
            scan = nl + 1 + literal;
            // The text after the literal continues the same response; it
            // cannot be taken for the tagged line because inResponse is set.
        }
        Status st = fill(begin, cap);
        if (!st)
            return fail(begin, st.error());
    }
}

}  // namespace viv::net
