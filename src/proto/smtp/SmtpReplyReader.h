#pragma once
// Splits the bytes from an SMTP server into replies (RFC 5321 4.2): a reply
// is one or more lines; every line but the last has "-" after its code, and
// the reply ends with the first line that does not. Bytes after a reply are
// kept for the next one, so a multi-line reply never shifts later replies.
#include <cstddef>
#include <string>
#include <string_view>

#include "net/ByteFedReader.h"

namespace viv::smtp {

struct SmtpReply {
    int code = 0;      // of the last line; 0 when it does not start with three digits
    std::string text;  // every line of the reply, joined by CR LF, without the final CR LF
};

class SmtpReplyReader : public net::ByteFedReader {
  public:
    // A reply (all its lines) longer than this is refused.
    static constexpr size_t kMaxReply = 64 * 1024;

    enum class Outcome { kNeedMore, kReply, kTooLong };

    // Adds bytes received from the server.
    void append(std::string_view bytes) override;

    // The next complete reply, if the bytes hold one: kReply with `reply`
    // set (and its bytes taken off). kNeedMore when the reply is not complete
    // yet; kTooLong when it has passed kMaxReply (reply.text holds its start).
    Outcome next(SmtpReply& reply);

    // Bytes of the reply in progress (for the last text on a failure).
    std::string_view pending() const { return std::string_view(buffer_).substr(0, kMaxReply); }
    void clear();

    // The same as a reader the reply driver feeds: kItem with reply() set,
    // kError when the reply passed kMaxReply (reply() holds its start).
    net::ReadStep next() override;
    SmtpReply& reply() { return reply_; }
    const Error& error() const override { return error_; }
    // The size bound is the reader's own (kMaxReply), not the driver's.
    size_t replyBytes() const override { return 0; }
    bool hasPending() const override { return !buffer_.empty(); }
    // Bytes of a reply given up are kept: a later command first finds them
    // waiting and fails as answered unasked rather than taking them as its reply.
    void abandon() override {}

  private:
    std::string buffer_;
    SmtpReply reply_;
    Error error_;
    size_t scanned_ = 0;   // lines before this offset are complete continuation lines
    size_t searched_ = 0;  // no line end before this offset after scanned_
};

}  // namespace viv::smtp
