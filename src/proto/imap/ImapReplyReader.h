#pragma once
// Parses IMAP replies from bytes as they arrive: untagged responses with
// their literals ("{n}" at a line's end, then exactly n bytes, which may hold
// anything, the tag included) up to the line that starts with the command's
// tag. Bytes after a reply stay for the next one.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "net/ByteFedReader.h"
#include "net/ReplyBuffer.h"
#include "net/ReplyCaps.h"

namespace viv {

// One untagged IMAP response ("* ..."), or a continuation: its text with the
// literal markers "{n}" left in place, and the literals' bytes in order.
struct ImapResponse {
    std::string text;
    std::vector<std::string> literals;
};

// A whole IMAP command reply: the untagged responses and the tagged line.
struct ImapReply {
    std::vector<ImapResponse> untagged;
    std::string tagged;  // "A001 OK ..." without the line end
    // True when the tagged line's status word is OK.
    bool ok() const;
};

// Bounds of one IMAP reply read response by response.
struct ImapLimits {
    size_t total = net::kListCap;        // every byte of the reply
    size_t response = net::kListCap;     // one response: its text and literals
    size_t literalKeep = net::kListCap;  // bytes kept of each literal; the rest is dropped
};

class ImapReplyReader : public net::ByteFedReader {
  public:
    // Called with each untagged response as soon as it is complete.
    using ResponseSink = std::function<void(ImapResponse& response)>;

    // One line (the greeting), without its line end: line().
    void expectLine();
    // Responses up to the tagged line, each handed to `sink`; the tagged
    // status is not judged here (see ImapReply::ok()). A response or reply
    // over its limit fails the read (kErrOperation, kind Malformed).
    void expectTagged(std::string tag, const ImapLimits& limits, ResponseSink sink);

    void append(std::string_view bytes) override { buffer_.append(bytes); }
    net::ReadStep next() override;
    const Error& error() const override { return error_; }
    size_t replyBytes() const override { return buffer_.replyBytes(); }
    bool hasPending() const override { return !buffer_.empty(); }
    void abandon() override { lastResponse_ = buffer_.abandon(); }

    // The greeting line, or the tagged line, of the last complete reply.
    std::string& line() { return line_; }
    // Text of the last failed or partial reply (at most 64 KiB of it).
    const std::string& lastResponse() const { return lastResponse_; }
    void clear() { buffer_.clear(); }

  private:
    enum class Phase { kLine, kLines, kLiteral, kDone };
    net::ReadStep fail(Error error);
    net::ReadStep lines();

    net::ReplyBuffer buffer_;
    Phase phase_ = Phase::kDone;
    std::string tag_;
    ImapLimits limits_;
    ResponseSink sink_;
    size_t scanned_ = 0;  // unparsed bytes known to hold no line end
    ImapResponse current_;
    size_t responseBytes_ = 0;  // text and literals of current_ so far
    bool inResponse_ = false;   // a literal was read: the next line continues current_
    size_t literalNeed_ = 0;
    std::string literal_;
    std::string line_;
    Error error_;
    std::string lastResponse_;
};

}  // namespace viv
