#pragma once
// An in-memory Stream that plays a server from a script, for tests of the
// protocol clients: each step waits for the client to send an expected text
// and then makes its reply readable. What the client sent is recorded.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "net/Stream.h"
#include "support/ManualClock.h"

namespace viv::net {

class ScriptedStream : public Stream {
  public:
    // A script from a transcript, one line each:
    //   "S: text"   the server sends text and CRLF
    //   "S| text"   the server sends text with no line end
    //   "C: text"   the client is expected to send text and CRLF
    //   "S: <close>" / "S: <reset>"  the server then closes / resets
    // Server lines before the first "C:" line are the greeting. In text,
    // "\\r" and "\\n" stand for CR and LF.
    static std::unique_ptr<ScriptedStream> fromTranscript(std::string_view transcript);

    enum class After { Nothing, Close, Reset };

    // Bytes readable before the client sends anything (a greeting).
    void greet(std::string bytes) { readable_ += bytes; }
    // When the client has sent `expect` (exactly, next in line), `reply`
    // becomes readable; then the stream closes or resets when `after` says so.
    void on(std::string expect, std::string reply, After after = After::Nothing);
    // After all that is readable has been read, the peer closes (or resets).
    void endWith(After after) { endAfterReadable_ = after; }
    // Deliver at most this many bytes per read (splits replies anywhere).
    void setChunk(size_t bytes) { chunk_ = bytes ? bytes : 1; }
    // The clock of this server's time, for the client under test. Once it is
    // taken, a read that finds nothing to deliver moves it on by the whole
    // wait at once instead of waiting, so silence lasts no real time.
    const net::Clock* useClock() {
        clockInUse_ = true;
        return &clock_;
    }
    test::ManualClock& clock() { return clock_; }

    Status sendAll(std::string_view data, int timeoutSeconds, const std::atomic<bool>* stop) override;
    Result<size_t> receiveSome(char* buffer, size_t cap, int waitMs) override;
    void close() override { closed_ = true; }

    // Everything the client sent, in order.
    const std::string& sent() const { return sent_; }
    bool closedByClient() const { return closed_; }
    // Bytes sent that matched no step (empty when the client kept to the script).
    std::string unexpected() const { return sent_.substr(matched_); }
    // What of the script did not run: the next expected client line, server
    // bytes never read, and client bytes that matched no step. Empty when the
    // whole script ran, so a test that stops early (or a client that reads
    // too little) shows up rather than passing on a prefix of the session.
    std::string unfinished() const;
    bool finished() const { return unfinished().empty(); }

  private:
    struct Step {
        std::string expect;
        std::string reply;
        After after;
    };
    void advance();

    std::deque<Step> steps_;
    std::string readable_;
    size_t readPos_ = 0;
    std::string sent_;
    size_t matched_ = 0;
    After endAfterReadable_ = After::Nothing;
    size_t chunk_ = size_t(-1);
    bool closed_ = false;
    test::ManualClock clock_;
    bool clockInUse_ = false;
};

// A Stream that forwards to one owned elsewhere (a test keeps the script
// while the client owns and closes this).
class StreamRef : public Stream {
  public:
    explicit StreamRef(Stream& target) : target_(target) {}
    Status sendAll(std::string_view data, int timeoutSeconds, const std::atomic<bool>* stop) override {
        return target_.sendAll(data, timeoutSeconds, stop);
    }
    Result<size_t> receiveSome(char* buffer, size_t cap, int waitMs) override {
        return target_.receiveSome(buffer, cap, waitMs);
    }
    void close() override { target_.close(); }

  private:
    Stream& target_;
};

}  // namespace viv::net
