#pragma once
// The reply reader of the POP3 and IMAP clients. It keeps the bytes that
// arrive after a reply for the next one (so pipelined replies are never
// lost), waits for data at most 250 ms at a time so that the stop flag and
// the silence limit are checked while a reply is still read the moment it
// arrives, and refuses replies larger than the caller's cap.
#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "net/Stream.h"

namespace viv::net {

// Caps of one reply: a whole message, and a status or list reply.
inline constexpr size_t kMessageCap = size_t{64} << 20;
inline constexpr size_t kListCap = size_t{8} << 20;

// One POP3 reply: the status line (without its line end) and, for a
// multi-line reply, the data lines with the byte-stuffing undone ("..x"
// becomes ".x"), each with its own line end, without the terminating ".".
struct Pop3Reply {
    std::string status;
    std::string body;
};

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

class ReadUntil {
  public:
    explicit ReadUntil(Stream* stream = nullptr) : stream_(stream) {}

    // The stream to read; also drops any bytes kept from the previous stream.
    void setStream(Stream* stream);
    void setTimeout(int seconds) { timeoutSeconds_ = seconds; }
    int timeout() const { return timeoutSeconds_; }
    void setStop(const std::atomic<bool>* stop) { stop_ = stop; }

    // POP3 reply. The status line must start with "+OK" (any case); a line
    // starting with "-ERR" ends the reply at once, whatever was asked for.
    // multiLine reads the data lines up to the line ".". Errors (the text is
    // the reason in plain words, lastResponse() the text received so far):
    //   kWsaProtocolNotSupported  a negative or unknown status; text is the server's line
    //   kWsaTimedOut              silence longer than the time-out ("no reply for <n> s")
    //   kErrOperation             stop, peer closed, reset, reply over `cap`
    Result<Pop3Reply> pop3(bool multiLine, size_t cap);

    // One line (an IMAP greeting), without its line end.
    Result<std::string> line(size_t cap);

    // IMAP responses up to the line that starts with `tag` and a blank,
    // honouring literals ("{n}" at a line's end, then exactly n bytes, which
    // may contain anything, the tag included). The tagged status is not
    // judged here: see ImapReply::ok(). Errors as for pop3().
    Result<ImapReply> imap(std::string_view tag, size_t cap);

    // Text of the last failed or partial reply (at most 64 KiB of it).
    const std::string& lastResponse() const { return lastResponse_; }

  private:
    // Receives more bytes into the buffer. `replyStart` is where the current
    // reply began (for the cap and for lastResponse on failure).
    Status fill(size_t replyStart, size_t cap);
    // Finds the next line end at or after `from`: index of '\n' or npos.
    size_t findLineEnd(size_t from) const;
    Error fail(size_t replyStart, Error error);
    void consume(size_t upTo);

    Stream* stream_ = nullptr;
    int timeoutSeconds_ = 50;
    const std::atomic<bool>* stop_ = nullptr;
    std::string buf_;
    size_t start_ = 0;  // bytes of buf_ before start_ are consumed
    std::string lastResponse_;
};

}  // namespace viv::net
