#pragma once
// The one blocking loop of the line protocols (POP3, IMAP, SMTP): it feeds a
// ByteFedReader from a Stream until the reader has an item or fails. It waits
// for data at most 250 ms at a time so that the stop flag, the silence limit
// and the low-speed limit are checked while a reply is still read the moment
// it arrives, and it refuses replies larger than the caller's cap.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "base/Result.h"
#include "net/ByteFedReader.h"
#include "net/Clock.h"
#include "net/LowSpeedLimit.h"
#include "net/Stream.h"

namespace viv::net {

// What ended a read that failed, so a client can word the reason its own way.
enum class ReadFailure {
    kNone,
    kReader,       // the reader refused the bytes (its error is returned)
    kStream,       // closed, reset, TLS failure, not connected
    kStopped,      // the stop flag was set
    kTooLarge,     // the reply passed the cap
    kSilence,      // nothing arrived within the time-out
    kTooSlow,      // a begun reply fell below the low-speed limit
    kLineTooSlow,  // a begun line did not end within the time-out (when asked)
};

class ReplyDriver {
  public:
    explicit ReplyDriver(Stream* stream = nullptr) : stream_(stream) {}

    void setStream(Stream* stream) { stream_ = stream; }
    void setTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }
    std::chrono::milliseconds timeout() const { return timeout_; }
    void setStop(const std::atomic<bool>* stop) { stop_ = stop; }
    // A reply that, once it started arriving, brings fewer than minBytes in a
    // whole window fails as too slow (minBytes 0 turns the limit off).
    void setLowSpeed(LowSpeedSettings settings) { lowSpeed_ = settings; }
    const LowSpeedSettings& lowSpeed() const { return lowSpeed_; }
    // A line that has begun must also end within the time-out of its first
    // byte (silence alone restarts on every byte).
    void setLineDeadline(bool on) { lineDeadline_ = on; }
    // Null: the steady clock.
    void setClock(const Clock* clock) { clock_ = clock; }

    // Reads until `reader` has an item. Errors: the reader's own, or
    //   kWsaTimedOut   "no reply for <n> s", "too slow: fewer than <n> bytes in <s> s",
    //                  "a line took more than <n> s"             (Transport)
    //   kErrOperation  "stopped" (Stopped), "reply larger than <cap> bytes" (Malformed)
    //   the stream's code and reason when it closed or failed      (Transport)
    // After a failure of the driver's own the reader's reply is abandoned.
    Status read(ByteFedReader& reader, size_t cap = size_t(-1));
    // One look without waiting: bytes already on the connection (at most
    // `max`) go to the reader.
    Status poll(ByteFedReader& reader, size_t max);
    ReadFailure lastFailure() const { return failure_; }

  private:
    Error fail(ByteFedReader& reader, ReadFailure why, Error error);

    Stream* stream_ = nullptr;
    std::chrono::milliseconds timeout_{50000};
    const std::atomic<bool>* stop_ = nullptr;
    LowSpeedSettings lowSpeed_;
    bool lineDeadline_ = false;
    const Clock* clock_ = nullptr;
    ReadFailure failure_ = ReadFailure::kNone;
    std::vector<char> chunk_;
};

}  // namespace viv::net
