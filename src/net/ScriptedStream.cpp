/*
 * Plays a server in memory. on() queues steps, each pairing the bytes the client must send with
 * the reply those bytes release. sendAll appends what the client writes, and advance() matches it
 * against the queue in order. receiveSome hands out released replies at most chunk_ bytes at a
 * time. A matched step that ends in a close or reset stops all later matching, and once its reply
 * is read, both sending and receiving fail with the server-side reason.
 */
#include "net/ScriptedStream.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "base/CheckError.h"

namespace viv::net {

void ScriptedStream::on(std::string expect, std::string reply, After after) {
    steps_.push_back(Step{std::move(expect), std::move(reply), after});
}

void ScriptedStream::advance() {
    while (!steps_.empty() && endAfterReadable_ == After::Nothing) {
        const Step& s = steps_.front();
        // A step matches only when all its expected bytes have arrived after the previous match,
        // so a command split over several sendAll calls waits for the rest; for example, with
        // expect "USER a\r\n" and only "USER" sent, the step stays queued.
        if (sent_.size() - matched_ < s.expect.size() || sent_.compare(matched_, s.expect.size(), s.expect) != 0)
            return;
        matched_ += s.expect.size();
        readable_ += s.reply;
        endAfterReadable_ = s.after;
        steps_.pop_front();
    }
}

Status ScriptedStream::sendAll(std::string_view data, int, const std::atomic<bool>*) {
    if (closed_) return makeError(kErrOperation, "not connected");
    if (readPos_ >= readable_.size() && endAfterReadable_ != After::Nothing)
        return makeError(kErrOperation, endAfterReadable_ == After::Reset ? "connection reset by the server"
                                                                          : "connection closed by the server");
    sent_.append(data);
    advance();
    return Status::success();
}

Result<size_t> ScriptedStream::receiveSome(char* buffer, size_t cap, int waitMs) {
    if (closed_) return makeError(kErrOperation, "not connected");
    if (readPos_ < readable_.size()) {
        size_t n = readable_.size() - readPos_;
        if (n > cap) n = cap;
        if (n > chunk_) n = chunk_;
        std::memcpy(buffer, readable_.data() + readPos_, n);
        readPos_ += n;
        return n;
    }
    if (endAfterReadable_ == After::Close) return makeError(kErrOperation, "connection closed by the server");
    if (endAfterReadable_ == After::Reset) return makeError(kErrOperation, "connection reset by the server");
    // Silence: wait a little, as a socket would, so time-outs are reached
    // without spinning.
    std::this_thread::sleep_for(std::chrono::milliseconds(waitMs < 20 ? waitMs : 20));
    return size_t{0};
}

}  // namespace viv::net
