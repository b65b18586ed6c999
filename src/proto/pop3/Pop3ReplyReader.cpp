/*
 * Parses one POP3 reply at a time from bytes appended to buffer_. An expect call sets the kind of
 * reply and resets per-reply state, then next() is called after each append until it returns kItem
 * or kError. Each reply starts in kStatus; a +OK line moves the phase to after_: kDone for a
 * status reply, kBody to collect data into reply_.body, or kLines to hand each data line to sink_.
 * scanned_ lets the search for a line end skip bytes already searched.
 */
#include "proto/pop3/Pop3ReplyReader.h"

#include "base/CheckError.h"
#include "base/Strings.h"

namespace viv {

namespace {
Error tooLarge(const char* what, size_t cap) {
    return makeError(kErrOperation, format("%s larger than %zu bytes", what, cap), ErrorKind::Malformed);
}
}  // namespace

// keep_, lineCap_ and sink_ are set by the callers before this runs; everything else a previous
// reply left is reset here.
void Pop3ReplyReader::expect(Phase after) {
    buffer_.beginReply();
    phase_ = Phase::kStatus;
    after_ = after;
    scanned_ = 0;
    lineStart_ = true;
    dropping_ = false;
    reply_ = Pop3Reply{};
    error_ = Error{};
}

void Pop3ReplyReader::expectStatus() {
    expect(Phase::kDone);
}

void Pop3ReplyReader::expectMultiLine(size_t keep) {
    keep_ = keep;
    expect(Phase::kBody);
}

void Pop3ReplyReader::expectLines(size_t lineCap, LineSink sink) {
    lineCap_ = lineCap;
    sink_ = std::move(sink);
    expect(Phase::kLines);
}

net::ReadStep Pop3ReplyReader::fail(Error error) {
    error_ = std::move(error);
    // abandon() hands the buffer's reply text to lastResponse_. It is used when a reply cannot be
    // parsed to its end, unlike -ERR, whose following bytes are kept.
    abandon();
    phase_ = Phase::kDone;
    return net::ReadStep::kError;
}

net::ReadStep Pop3ReplyReader::next() {
    if (phase_ == Phase::kStatus) {
        size_t nl = buffer_.findLineEnd(scanned_);
        if (nl == std::string::npos) {
            // The next call searches only the bytes that arrive after these; once a line is taken,
            // scanned_ returns to 0 because rest() starts anew.
            scanned_ = buffer_.rest().size();
            return net::ReadStep::kNeedMore;
        }
        reply_.status = std::string(net::lineBefore(buffer_.rest(), nl));
        buffer_.take(nl + 1);
        scanned_ = 0;
        // The comparison ignores case, so "+ok" is accepted as well.
        if (!istartsWith(reply_.status, "+OK")) {
            // The server's answer is whole: what follows it is the next reply.
            lastResponse_ = reply_.status;
            error_ = makeError(kWsaProtocolNotSupported, reply_.status, ErrorKind::Refused);
            phase_ = Phase::kDone;
            return net::ReadStep::kError;
        }
        phase_ = after_;
    }
    if (phase_ == Phase::kBody)
        return body();
    if (phase_ == Phase::kLines)
        return lines();
    return net::ReadStep::kItem;
}

// Appends data bytes to a body that keeps at most keep_ of them. Once the
// limit is passed the body is cut back to its last whole line and every
// later byte is only counted.
void Pop3ReplyReader::keepData(std::string_view data) {
    // The cut happens once. For example, with keep_ 10, body "ab\ncdefg" (8 bytes) and data
    // "hij\n", the body becomes "ab\n", dropped becomes 5, and then 9.
    if (!dropping_ && reply_.body.size() + data.size() > keep_) {
        dropping_ = true;
        size_t nl = reply_.body.rfind('\n');
        size_t kept = nl == std::string::npos ? 0 : nl + 1;
        reply_.dropped += reply_.body.size() - kept;
        reply_.body.resize(kept);
    }
    if (dropping_)
        reply_.dropped += data.size();
    else
        reply_.body.append(data);
}

net::ReadStep Pop3ReplyReader::body() {
    for (;;) {
        std::string_view rest = buffer_.rest();
        if (rest.empty())
            return net::ReadStep::kNeedMore;
        if (lineStart_) {
            // When too few bytes have arrived to tell the terminator from a stuffed dot, nothing
            // is consumed and lineStart_ stays set, so the check runs again on the next call.
            if (rest[0] == '.') {
                // "." alone on a line ends the reply; any other line starting
                // with a dot has had one added (byte-stuffing).
                if (rest.size() < 2)
                    return net::ReadStep::kNeedMore;
                if (rest[1] == '\n') {
                    buffer_.take(2);
                    phase_ = Phase::kDone;
                    return net::ReadStep::kItem;
                }
                if (rest[1] == '\r') {
                    if (rest.size() < 3)
                        return net::ReadStep::kNeedMore;
                    if (rest[2] == '\n') {
                        buffer_.take(3);
                        phase_ = Phase::kDone;
                        return net::ReadStep::kItem;
                    }
                }
                // Only the first dot is removed: "..x" becomes ".x", and ".x" becomes "x".
                buffer_.take(1);
                rest = buffer_.rest();
            }
            lineStart_ = false;
        }
        // Without a line end, all of rest() is kept and lineStart_ turns false, so the next bytes
        // continue the same line.
        size_t nl = buffer_.findLineEnd(0);
        size_t end = nl == std::string::npos ? rest.size() : nl + 1;
        keepData(rest.substr(0, end));
        buffer_.take(end);
        lineStart_ = nl != std::string::npos;
    }
}

net::ReadStep Pop3ReplyReader::lines() {
    for (;;) {
        size_t nl = buffer_.findLineEnd(scanned_);
        if (nl == std::string::npos)
            break;
        std::string_view text = net::lineBefore(buffer_.rest(), nl);
        // A line over the cap fails even when it is complete.
        if (text.size() > lineCap_)
            return fail(tooLarge("line", lineCap_));
        if (text == ".") {
            buffer_.take(nl + 1);
            scanned_ = 0;
            phase_ = Phase::kDone;
            return net::ReadStep::kItem;
        }
        if (!text.empty() && text[0] == '.')
            text.remove_prefix(1);  // undo the byte-stuffing
        // The line is taken from the buffer only after sink_ accepts it; a sink error fails the
        // whole read.
        Status taken = sink_(text);
        if (!taken)
            return fail(taken.error());
        buffer_.take(nl + 1);
        scanned_ = 0;
    }
    // Room for the line end after the longest line.
    if (buffer_.rest().size() > lineCap_ + 2)
        return fail(tooLarge("line", lineCap_));
    scanned_ = buffer_.rest().size();
    return net::ReadStep::kNeedMore;
}

}  // namespace viv
