#pragma once
// The reply reader of the POP3 and IMAP clients. It keeps the bytes that
// arrive after a reply for the next one (so pipelined replies are never
// lost), waits for data at most 250 ms at a time so that the stop flag, the
// silence limit and the low-speed limit are checked while a reply is still
// read the moment it arrives, and refuses replies larger than the caller's
// cap. Bytes are handed on as they are parsed and dropped from the buffer,
// so what a reply costs in memory is what the caller keeps of it, never the
// raw text of the whole reply.
#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "net/ActivityTimer.h"
#include "net/LowSpeedLimit.h"
#include "net/Stream.h"

namespace viv::net {

// Caps of one reply: a whole message, and a status or list reply.
inline constexpr size_t kMessageCap = size_t{64} << 20;
inline constexpr size_t kListCap = size_t{8} << 20;
// A listing of every message (UIDL, LIST, the IMAP UID fetch) is read line by
// line, so it may be long: ten million entries of a hundred bytes.
inline constexpr size_t kLongListCap = size_t{1} << 30;
// Longest line of such a listing (identifiers are at most 70 characters by
// the protocol, but some servers use longer ones).
inline constexpr size_t kListLineCap = 4096;
// Header text kept of one mail; the rest of an oversized header is read and
// dropped (no real mail has a header this long).
inline constexpr size_t kHeaderKeep = size_t{1} << 20;

// One POP3 reply: the status line (without its line end) and, for a
// multi-line reply, the data lines with the byte-stuffing undone ("..x"
// becomes ".x"), each with its own line end, without the terminating ".".
struct Pop3Reply {
    std::string status;
    std::string body;
    // Bytes of data read but not kept because the body reached its keep limit.
    size_t dropped = 0;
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

// Bounds of one IMAP reply read response by response.
struct ImapLimits {
    size_t total = kListCap;        // every byte of the reply
    size_t response = kListCap;     // one response: its text and literals
    size_t literalKeep = kListCap;  // bytes kept of each literal; the rest is dropped
};

class ReadUntil {
  public:
    // Called with each data line of a POP3 listing (stuffing undone, no line
    // end). An error ends the read with it; the rest of the reply is then
    // unread, so the connection is out of step.
    using LineSink = std::function<Status(std::string_view line)>;
    // Called with each untagged response as soon as it is complete.
    using ResponseSink = std::function<void(ImapResponse& response)>;

    explicit ReadUntil(Stream* stream = nullptr) : stream_(stream) {}

    // The stream to read; also drops any bytes kept from the previous stream.
    void setStream(Stream* stream);
    void setTimeout(int seconds) { timeoutSeconds_ = seconds; }
    int timeout() const { return timeoutSeconds_; }
    void setStop(const std::atomic<bool>* stop) { stop_ = stop; }
    // A reply that, once it started arriving, brings fewer than minBytes in a
    // whole window fails as too slow (minBytes 0 turns the limit off).
    void setLowSpeed(LowSpeedSettings settings) { speed_.setSettings(settings); }
    const LowSpeedSettings& lowSpeed() const { return speed_.settings(); }

    // POP3 reply. The status line must start with "+OK" (any case); a line
    // starting with "-ERR" ends the reply at once, whatever was asked for.
    // multiLine reads the data lines up to the line ".", keeping at most
    // `keep` bytes of them in the body (whole lines where possible; the rest
    // is read and counted in `dropped`). Errors (the text is the reason in
    // plain words, lastResponse() the text received so far):
    //   kWsaProtocolNotSupported  a negative or unknown status; text is the server's line
    //   kWsaTimedOut              silence longer than the time-out ("no reply for <n> s"),
    //                             or a trickle ("too slow: fewer than <n> bytes in <s> s")
    //   kErrOperation             stop, peer closed, reset, reply over `cap`
    Result<Pop3Reply> pop3(bool multiLine, size_t cap, size_t keep = size_t(-1));

    // A multi-line POP3 reply handed to `sink` line by line; nothing of the
    // data is kept. A data line longer than `lineCap` fails the read. Returns
    // the status line. Errors as for pop3().
    Result<std::string> pop3Lines(size_t cap, size_t lineCap, const LineSink& sink);

    // One line (an IMAP greeting), without its line end.
    Result<std::string> line(size_t cap);

    // IMAP responses up to the line that starts with `tag` and a blank,
    // honouring literals ("{n}" at a line's end, then exactly n bytes, which
    // may contain anything, the tag included). The tagged status is not
    // judged here: see ImapReply::ok(). Errors as for pop3().
    Result<ImapReply> imap(std::string_view tag, size_t cap);
    // The same, handing each untagged response to `sink` as it completes
    // instead of collecting them; returns the tagged line.
    Result<std::string> imap(std::string_view tag, const ImapLimits& limits, const ResponseSink& sink);

    // Text of the last failed or partial reply (at most 64 KiB of it).
    const std::string& lastResponse() const { return lastResponse_; }

  private:
    // Starts a reply: the counts of the cap and the low-speed window.
    void begin();
    // Receives more bytes into the buffer; fails when the reply would pass `cap`.
    Status fill(size_t cap);
    // Finds the next line end at or after `from`: index of '\n' or npos.
    size_t findLineEnd(size_t from) const;
    // Bytes of the current reply received so far (parsed or waiting).
    size_t replyBytes() const { return taken_ + (buf_.size() - start_); }
    Error fail(Error error);
    // Marks buf_[start_, upTo) as parsed: part of the reply, no longer held.
    void take(size_t upTo);

    Stream* stream_ = nullptr;
    int timeoutSeconds_ = 50;
    const std::atomic<bool>* stop_ = nullptr;
    LowSpeedLimit speed_;
    bool speedStarted_ = false;
    std::string buf_;
    size_t start_ = 0;  // bytes of buf_ before start_ are consumed
    size_t taken_ = 0;  // bytes of the current reply already parsed
    std::string head_;  // the first bytes of the current reply, for lastResponse
    std::string lastResponse_;
};

}  // namespace viv::net
