/*
 * Holds the unread bytes of a line-protocol reader in buf_, starting at start_. Every offset
 * callers give or get is relative to rest(). take advances past parsed bytes, records the head of
 * the reply and compacts the buffer. abandon returns up to 64 KiB of reply text and drops
 * everything held.
 */
#include "net/ReplyBuffer.h"

#include <algorithm>
#include <cstring>

namespace viv::net {

namespace {
constexpr size_t kChunk = 64 * 1024;
constexpr size_t kKeptResponse = 64 * 1024;
}  // namespace

std::string_view lineBefore(std::string_view text, size_t nl) {
    size_t end = nl;
    if (end > 0 && text[end - 1] == '\r')
        --end;
    return text.substr(0, end);
}

size_t ReplyBuffer::findLineEnd(size_t from) const {
    // Relative offsets are turned into absolute ones and back. Example: with start_ 10 and '\n' at
    // index 15, the result is 5.
    size_t at = start_ + from;
    if (at >= buf_.size())
        return std::string::npos;
    const void* p = std::memchr(buf_.data() + at, '\n', buf_.size() - at);
    return p ? static_cast<size_t>(static_cast<const char*>(p) - buf_.data()) - start_ : std::string::npos;
}

// n is a count from the start of rest(), not an index into buf_, and must not exceed
// rest().size().
void ReplyBuffer::take(size_t n) {
    if (head_.size() < kKeptResponse)
        head_.append(buf_, start_, std::min(n, kKeptResponse - head_.size()));
    taken_ += n;
    start_ += n;
    if (start_ == buf_.size()) {
        // A long line or literal may have grown the buffer far beyond a
        // chunk; do not keep that memory for the rest of the session.
        if (buf_.capacity() > 4 * kChunk)
            std::string().swap(buf_);
        buf_.clear();
        start_ = 0;
    } else if (start_ > kChunk && start_ > buf_.size() / 2) {
        buf_.erase(0, start_);
        start_ = 0;
    }
}

std::string ReplyBuffer::abandon() {
    std::string text = head_;
    if (text.size() < kKeptResponse)
        text.append(buf_, start_, kKeptResponse - text.size());
    buf_.clear();
    start_ = 0;
    return text;
}

// Drops the held bytes as well as the reply counts, unlike beginReply().
void ReplyBuffer::clear() {
    buf_.clear();
    start_ = 0;
    beginReply();
}

}  // namespace viv::net
