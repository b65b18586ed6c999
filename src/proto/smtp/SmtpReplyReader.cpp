/*
 * Cuts the bytes from an SMTP server into whole replies. next(SmtpReply&) looks for line ends,
 * passes over lines whose fourth byte is "-", and at the first other line takes everything up to
 * it as one reply, erasing those bytes and keeping what follows. scanned_ and searched_ let a
 * reply arriving in pieces be searched only from where the last call stopped. The next() without
 * arguments turns this into the driver's ReadStep and builds the error for a reply that is too
 * long.
 */
#include "proto/smtp/SmtpReplyReader.h"

#include "base/CheckError.h"

namespace viv::smtp {

namespace {

// The code is the first three bytes as digits: "250 OK" gives 250, while "25x" or "25" gives 0.
int codeOf(std::string_view line) {
    if (line.size() < 3)
        return 0;
    int code = 0;
    for (int i = 0; i < 3; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return 0;
        code = code * 10 + (line[i] - '0');
    }
    return code;
}

// The reply text with each line end made CR LF and the last one removed.
std::string joinLines(std::string_view raw) {
    std::string text;
    text.reserve(raw.size());
    size_t pos = 0;
    while (pos < raw.size()) {
        size_t lf = raw.find('\n', pos);
        size_t end = lf == std::string_view::npos ? raw.size() : lf;
        // A CR in front of the LF is dropped, so a line ending in LF alone is joined the same way.
        size_t lineEnd = end > pos && raw[end - 1] == '\r' ? end - 1 : end;
        // Every line but the first is preceded by CR LF; the pos check keeps an empty first line.
        // For example, "250-a\r\n250 b\r" becomes "250-a\r\n250 b".
        if (!text.empty() || pos > 0)
            text.append("\r\n");
        text.append(raw.substr(pos, lineEnd - pos));
        pos = end + 1;
    }
    return text;
}

}  // namespace

void SmtpReplyReader::append(std::string_view bytes) {
    buffer_.append(bytes);
}

void SmtpReplyReader::clear() {
    buffer_.clear();
    scanned_ = 0;
    searched_ = 0;
}

net::ReadStep SmtpReplyReader::next() {
    switch (next(reply_)) {
        case Outcome::kReply:
            return net::ReadStep::kItem;
        case Outcome::kTooLong:
            error_ = makeError(kWsaProtocolNotSupported, "the server's reply is longer than 64 KiB",
                               ErrorKind::Malformed);
            return net::ReadStep::kError;
        case Outcome::kNeedMore:
            break;
    }
    return net::ReadStep::kNeedMore;
}

SmtpReplyReader::Outcome SmtpReplyReader::next(SmtpReply& reply) {
    while (true) {
        // Searching starts past any bytes already known to hold no LF, so a reply that arrives
        // byte by byte is not rescanned from its start.
        size_t from = searched_ > scanned_ ? searched_ : scanned_;
        size_t lf = buffer_.find('\n', from);
        // A line end at or past 64 KiB counts as not found; once the buffer holds more than that,
        // the reply is refused and its bytes stay in the buffer.
        if (lf == std::string::npos || lf >= kMaxReply) {
            searched_ = buffer_.size();  // bytes already known to hold no line end
            if (buffer_.size() > kMaxReply) {
                reply.code = 0;
                reply.text = joinLines(std::string_view(buffer_).substr(0, kMaxReply));
                return Outcome::kTooLong;
            }
            return Outcome::kNeedMore;
        }
        std::string_view line = std::string_view(buffer_).substr(scanned_, lf - scanned_);
        // A line such as "250-SIZE" continues the reply; scanned_ moves past it and the search
        // goes on.
        if (line.size() >= 4 && line[3] == '-') {  // a continuation line
            scanned_ = lf + 1;
            continue;
        }
        reply.code = codeOf(line);
        // The text spans every line from the buffer's start. With "250-x\r\n250 y\r\n220", the
        // reply is "250-x\r\n250 y" with code 250, and "220" stays in the buffer.
        reply.text = joinLines(std::string_view(buffer_).substr(0, lf));
        buffer_.erase(0, lf + 1);
        scanned_ = 0;
        searched_ = 0;
        return Outcome::kReply;
    }
}

}  // namespace viv::smtp
