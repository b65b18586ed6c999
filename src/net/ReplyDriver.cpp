/*
 * Feeds a ByteFedReader from the stream until the reader yields an item or an error. read() asks
 * the reader for its next step first. Only when the reader needs bytes does it receive one chunk
 * into the reused chunk_ and append it. Between waits it checks the stream, the stop flag, the
 * reply cap, an optional per-line deadline, the low-speed limit and the silence limit. failure_
 * records which check ended the read, and the reader abandons its bytes. poll() takes whatever is
 * already there without waiting.
 */
#include "net/ReplyDriver.h"

#include <algorithm>

#include "base/CheckError.h"
#include "base/Strings.h"
#include "net/NetReasons.h"

namespace viv::net {

namespace {
constexpr size_t kChunk = 64 * 1024;
constexpr long long kWaitMs = 250;

int wholeSeconds(std::chrono::milliseconds ms) {
    // Rounds up: 1500 ms gives 2 and 0 ms gives 0.
    return static_cast<int>((ms.count() + 999) / 1000);
}

Error transport(Error error) {
    // Only errors of unknown kind become Transport; a more specific kind is kept.
    if (error.kind == ErrorKind::Unknown)
        error.kind = ErrorKind::Transport;
    return error;
}
}  // namespace

Error ReplyDriver::fail(ByteFedReader& reader, ReadFailure why, Error error) {
    failure_ = why;
    reader.abandon();
    return error;
}

Status ReplyDriver::read(ByteFedReader& reader, size_t cap) {
    failure_ = ReadFailure::kNone;
    if (chunk_.empty())
        chunk_.resize(kChunk);
    Clock::time_point now = nowOn(clock_);
    Clock::time_point silenceDeadline = now + timeout_;
    Clock::time_point lineStart{};
    bool inLine = false;
    // The low-speed window opens with the reply's first byte, so that a
    // server thinking before it answers is judged by the silence limit.
    LowSpeedLimit speed(lowSpeed_);
    // Bytes left over from the previous reply open the low-speed window at once.
    bool begun = reader.hasPending();
    if (begun)
        speed.start(now);
    for (;;) {
        // The reader is asked first, so an item already complete in buffered bytes returns without
        // any receive.
        ReadStep step = reader.next();
        if (step == ReadStep::kItem)
            return Status::success();
        if (step == ReadStep::kError) {
            failure_ = ReadFailure::kReader;
            return reader.error();
        }
        if (!stream_)
            return fail(reader, ReadFailure::kStream,
                        makeError(kErrConnect, "not connected", ErrorKind::Transport));
        if (stop_ && stop_->load())
            return fail(reader, ReadFailure::kStopped,
                        makeError(kErrOperation, "stopped", ErrorKind::Stopped));
        size_t have = reader.replyBytes();
        if (have >= cap)
            return fail(
                reader, ReadFailure::kTooLarge,
                makeError(kErrOperation, format("reply larger than %zu bytes", cap), ErrorKind::Malformed));
        now = nowOn(clock_);
        // With lineDeadline_ set, one line may take at most timeout_ even while bytes keep
        // arriving.
        if (lineDeadline_ && inLine && now - lineStart >= timeout_)
            return fail(reader, ReadFailure::kLineTooSlow,
                        makeError(kWsaTimedOut, format("a line took more than %d s", wholeSeconds(timeout_)),
                                  ErrorKind::Transport));
        if (begun && speed.tooSlow(now))
            return fail(reader, ReadFailure::kTooSlow,
                        makeError(kWsaTimedOut,
                                  format("too slow: fewer than %zu bytes in %g s", lowSpeed_.minBytes,
                                         static_cast<double>(lowSpeed_.window.count()) / 1000.0),
                                  ErrorKind::Transport));
        if (now >= silenceDeadline)
            return fail(reader, ReadFailure::kSilence,
                        makeError(kWsaTimedOut, silenceReason(wholeSeconds(timeout_)), ErrorKind::Transport));
        Clock::time_point deadline = silenceDeadline;
        if (lineDeadline_ && inLine && lineStart + timeout_ < deadline)
            deadline = lineStart + timeout_;
        long long left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        // The wait never goes past the nearer deadline by more than 1 ms. Example: 100 ms left
        // waits 101 ms and 400 ms left waits 250, so the deadline check above fires on the next
        // pass.
        int waitMs = static_cast<int>(left < kWaitMs ? left + 1 : kWaitMs);
        // The request never takes the reply past the cap.
        size_t want = std::min(cap - have, kChunk);
        Result<size_t> got = stream_->receiveSome(chunk_.data(), want, waitMs);
        if (!got)
            return fail(reader, ReadFailure::kStream, transport(got.error()));
        if (*got == 0)
            continue;
        std::string_view bytes(chunk_.data(), *got);
        reader.append(bytes);
        now = nowOn(clock_);
        // Silence is measured from the last chunk received, not from the start of the read.
        silenceDeadline = now + timeout_;
        if (!begun) {
            begun = true;
            speed.start(now);
        }
        speed.add(*got);
        // A line is under way when bytes follow the last line end; it
        // started now unless it was already under way without ending.
        size_t lf = bytes.rfind('\n');
        // Example: "abc" starts a line now. "de" continues it and keeps lineStart. "f\ng" ends it
        // and starts another now. "h\n" leaves no line under way.
        bool continues = lf == std::string_view::npos && inLine;
        inLine = lf == std::string_view::npos || lf + 1 < bytes.size();
        if (inLine && !continues)
            lineStart = now;
    }
}

Status ReplyDriver::poll(ByteFedReader& reader, size_t max) {
    failure_ = ReadFailure::kNone;
    if (!stream_)
        return makeError(kErrConnect, "not connected", ErrorKind::Transport);
    // A fresh buffer of max bytes is used on each call with a zero wait. An empty receive appends
    // nothing, and the reader is never abandoned here.
    std::vector<char> buffer(max);
    Result<size_t> got = stream_->receiveSome(buffer.data(), max, 0);
    if (!got) {
        failure_ = ReadFailure::kStream;
        return transport(got.error());
    }
    reader.append(std::string_view(buffer.data(), *got));
    return Status::success();
}

}  // namespace viv::net
