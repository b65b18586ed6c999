#pragma once
// Parses POP3 replies from bytes as they arrive: the status line, and for a
// multi-line reply the data lines up to the line "." with the byte-stuffing
// undone ("..x" becomes ".x"). Bytes after a reply stay for the next one.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/Result.h"
#include "net/ByteFedReader.h"
#include "net/ReplyBuffer.h"

namespace viv {

// One POP3 reply: the status line (without its line end) and, for a
// multi-line reply, the data lines each with its own line end, without the
// terminating ".".
struct Pop3Reply {
    std::string status;
    std::string body;
    // Bytes of data read but not kept because the body reached its keep limit.
    size_t dropped = 0;
};

class Pop3ReplyReader : public net::ByteFedReader {
  public:
    // Called with each data line of a listing (stuffing undone, no line end).
    // An error ends the read with it.
    using LineSink = std::function<Status(std::string_view line)>;

    // What the next reply is. The status line must start with "+OK" (any
    // case); a line starting otherwise ("-ERR") ends the reply at once,
    // whatever was asked for: error kWsaProtocolNotSupported, kind Refused,
    // text the server's line, and the bytes after it are kept.
    void expectStatus();
    // A multi-line reply keeping at most `keep` bytes of its data in the body
    // (whole lines where possible; the rest is counted in `dropped`).
    void expectMultiLine(size_t keep = size_t(-1));
    // A multi-line reply handed to `sink` line by line; nothing of the data
    // is kept. A data line longer than `lineCap` fails the read.
    void expectLines(size_t lineCap, LineSink sink);

    void append(std::string_view bytes) override { buffer_.append(bytes); }
    net::ReadStep next() override;
    const Error& error() const override { return error_; }
    size_t replyBytes() const override { return buffer_.replyBytes(); }
    bool hasPending() const override { return !buffer_.empty(); }
    void abandon() override { lastResponse_ = buffer_.abandon(); }

    // The reply read by the last next() that returned kItem.
    Pop3Reply& reply() { return reply_; }
    // Text of the last failed or partial reply (at most 64 KiB of it).
    const std::string& lastResponse() const { return lastResponse_; }
    // Drops every byte held (a new connection).
    void clear() { buffer_.clear(); }

  private:
    enum class Phase { kStatus, kBody, kLines, kDone };
    void expect(Phase after);
    net::ReadStep fail(Error error);
    net::ReadStep body();
    net::ReadStep lines();
    void keepData(std::string_view data);

    net::ReplyBuffer buffer_;
    Phase phase_ = Phase::kDone;
    Phase after_ = Phase::kDone;  // what follows a +OK status line
    size_t keep_ = size_t(-1);
    size_t lineCap_ = 0;
    LineSink sink_;
    size_t scanned_ = 0;  // unparsed bytes known to hold no line end
    bool lineStart_ = true;
    bool dropping_ = false;
    Pop3Reply reply_;
    Error error_;
    std::string lastResponse_;
};

}  // namespace viv
